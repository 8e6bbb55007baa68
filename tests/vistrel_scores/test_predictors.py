"""The predictors list: the column reducer, progress, rows best first, failed columns, the detail button."""
import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

from scores_kit import find, recording_bar

LINK = '<a href="https://pypi.org/project/ranvik/" target="_blank" class="quorvex-link">Predictive Power Score</a>'


def predictors_list(views, reducer):
    (found,) = find(reducer, views.PredictorsList)
    return found


def shown(views, reducer):
    """The list's content: the hint's code, then the text of every other widget (a row: label and button)."""
    hint, *rest = predictors_list(views, reducer).children
    out = [hint.code]
    for w in rest:
        if isinstance(w, widgets.HBox):
            out.append(tuple(c.value if isinstance(c, widgets.HTML) else c.description for c in w.children))
        else:
            out.append(w.value)
    return out


@pytest.fixture
def opened(monkeypatch):
    """Records every comparison that a "show details" click opens: (x, y, hobrick, parent_tabs, rendered in)."""
    import quorvex.viz

    calls = []

    class RecordingRelateColumns:
        def __init__(self, x=None, y=None, hobrick=None, parent_tabs=None):
            self.args = (x, y, hobrick, parent_tabs)

        def render_in(self, tabs):
            calls.append((*self.args, tabs))

    monkeypatch.setattr(quorvex.viz, "RelateColumns", RecordingRelateColumns)
    return calls


def test_the_list_shows_valid_scores_best_first_and_names_the_failed_columns(views, calls_of_score, opened):
    df = pd.DataFrame({"t<1>": [1], "low": [2], "high": [3], "bad<b>": [4], "tie": [5], 0: [6]})
    calls_of_score.answers = {("high", "t<1>"): 0.75, ("tie", "t<1>"): 0.25, ("low", "t<1>"): 0.25,
                              ("bad<b>", "t<1>"): None, (0, "t<1>"): None}
    hobrick, tabs = object(), object()
    reducer = views.predictors(df, "t<1>", hobrick=hobrick, parent_tabs=tabs)
    assert shown(views, reducer) == [
        "qvx.predictors(df, target='t<1>')",
        "<h3>'t&lt;1&gt;' is predicted with 1 feature</h3><p>Score metric: <b>" + LINK + "</b></p>",
        ("0.750 using 'high'", "show details"),
        ("0.250 using 'low'", "show details"),
        ("0.250 using 'tie'", "show details"),
        "It was not possible to calculate a score for the following columns: <b>bad&lt;b&gt;</b>, <b>0</b>",
    ]
    # the frame goes by keyword, the target is never scored, the seed is the option's
    assert [c[0] for c in calls_of_score.calls] == [()] * 5
    assert {c[1]["df"] is df for c in calls_of_score.calls} == {True}
    assert calls_of_score.calls[0][1] == {"df": df, "x": "low", "y": "t<1>", "random_seed": 42, "catch_errors": True}
    buttons = [w for w in find(reducer, widgets.Button) if w.description == "show details"]
    buttons[0].click()
    buttons[0].click()
    assert opened == [("high", "t<1>", hobrick, tabs, tabs)] * 2


def test_the_reducer_offers_the_other_columns_and_the_bar_counts_the_target(views, calls_of_score, monkeypatch):
    bars = []
    Bar = recording_bar()
    monkeypatch.setattr(views.widgets, "FloatProgress", lambda **kw: bars.append(Bar(**kw)) or bars[-1])
    df = pd.DataFrame({"a": range(20), "t": range(20), "b": range(20), "c": range(20)})
    reducer = views.predictors(df, "t")
    assert list(reducer.df.columns) == ["a", "b", "c"] and len(reducer.df) == 10
    assert [bar.values for bar in bars] == [[0.0, 0.25, 0.5, 0.75]]
    assert {c[1]["df"] is df for c in calls_of_score.calls} == {True}  # scores use every row


@pytest.mark.parametrize(
    "answers, content",
    [
        pytest.param({}, [], id="empty-selection"),
        pytest.param({("a", 7): None, ("b", 7): None}, ["It was not possible to calculate a score for the following "
                                                       "columns: <b>a</b>, <b>b</b>"], id="all-fail"),
    ],
)
def test_no_valid_score(views, calls_of_score, answers, content):
    calls_of_score.answers = answers
    df = pd.DataFrame({7: [1], "a": [2], "b": [3]})
    reducer = views.predictors(df, 7)
    if not answers:
        reducer.render_selection([])
    assert shown(views, reducer) == ["qvx.predictors(df, target=7)", "It was not possible to calculate predictors.",
                                     *content]


def test_called_directly_the_rows_have_no_details_button(views):
    rng = np.random.default_rng(1)
    x = rng.normal(size=200)
    df = pd.DataFrame({"x": x, "y": x * 3, "z": rng.normal(size=200)})
    reducer = views.predictors(df, "y")
    rows = shown(views, reducer)[2:]
    assert [r[0].split(" using ")[1] for r in rows] == ["'x'", "'z'"] and all(len(r) == 1 for r in rows)


@pytest.mark.parametrize("target, named", [("zz", "zz"), ("<b>", "&lt;b&gt;"), (0, "0")])
def test_a_target_that_is_no_column_shows_the_notice(views, calls_of_score, target, named):
    import quorvex as qvx

    df = pd.DataFrame({"a": [1], "b": [2]})
    for entry in (views.predictors, qvx.predictors):
        notices = [w for w in find(entry(df, target), widgets.Widget) if hasattr(w, "message")]
        assert [(n.type, n.message) for n in notices] == [("error", (
            "<b>Error when trying to show the Predictors:</b><br>The column '" + named +
            "' does not exist in the dataframe (anymore)."))]
    assert calls_of_score.calls == []
