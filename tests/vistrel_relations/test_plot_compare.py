"""`plot` and `compare`: which view a call shows, labels of any kind, and the code hint."""
import ipywidgets
import pandas as pd
import pandas.testing as pdt
import pytest

import quorvex as qvx
from quorvex.config import option_context
from quorvex.helper import string_to_code
from relations_kit import find, recorded, walk

H, T = object(), object()


@pytest.fixture
def views_recorded(record):
    return record("_column_summary", "overview", "_model_score_html_statement", "hexbin", "boxplot",
                  "stacked_histogram")


@pytest.mark.parametrize("call, expected", [
    ((), ("overview", ())),
    (("a",), ("_column_summary", ("a",))),
    ((None, "a"), ("_column_summary", ("a",))),
    (("a", "b"), ("compare", ("a", "b"))),
    # integer labels are labels: 0 is given
    ((0,), ("_column_summary", (0,))),
    ((0, 1), ("compare", (0, 1))),
    ((None, 0), ("_column_summary", (0,))),
    (("", 1), ("compare", ("", 1))),
])
def test_plot_chooses_the_view(views, record, call, expected):
    recorders = record("overview", "_column_summary", "compare")
    df = pd.DataFrame({"a": [1], "b": [2], 0: [3], 1: [4], "": [5]})
    views.plot(df, *call, hobrick=H, parent_tabs=T)
    name, columns = expected
    [(args, kwargs)] = recorders[name].calls
    assert args == (df, *columns) and kwargs == {"hobrick": H, "parent_tabs": T}


NAMED = pd.Series([1.5, 2.0, 2.0], name="a")
UNNAMED = pd.Series(["u", "v", "u"])


@pytest.mark.parametrize("series, call, expected", [
    pytest.param(NAMED, (), ("overview", ()), id="named-overview"),
    pytest.param(NAMED, ("a",), ("_column_summary", ("a",)), id="named-summary"),
    pytest.param(NAMED, ("a", "a"), ("compare", ("a", "a")), id="named-compare"),
    pytest.param(UNNAMED, (), ("overview", ()), id="unnamed-overview"),
    pytest.param(UNNAMED, (0,), ("_column_summary", (0,)), id="unnamed-is-column-0"),
])
def test_plot_of_a_series_shows_it_as_a_one_column_frame(views, record, series, call, expected):
    recorders = record("overview", "_column_summary", "compare")
    before = series.copy()
    views.plot(series, *call, hobrick=H, parent_tabs=T)
    name, columns = expected
    [(args, kwargs)] = recorders[name].calls
    pdt.assert_frame_equal(args[0], series.to_frame())
    assert args[1:] == columns and kwargs == {"hobrick": H, "parent_tabs": T}
    pdt.assert_series_equal(series, before)


def test_plot_of_a_series_builds_the_glimpse_of_its_column(sync):
    result = qvx.plot(pd.Series([1, 2, 3, 2], name="<b>n</b>"))
    texts = [getattr(w, "value", "") for w in walk(result)]
    assert "<h4>4 rows and 1 columns</h4>" in texts
    assert [w.description for w in walk(result) if isinstance(w, ipywidgets.Button)] == ["<b>n</b>"]


def hint_code(result):
    return [w.code for w in walk(result) if hasattr(w, "code")]


LABELS = [
    pytest.param(0, 1, id="integer-labels"),
    pytest.param("<b>x</b>", "it's \"y\"\\", id="markup-and-quotes"),
]


@pytest.mark.parametrize("x, y", LABELS)
def test_compare_labels_of_any_kind(views, views_recorded, x, y):
    df = pd.DataFrame({x: [1.0, 2.5, 3.0, 4.5], y: [0.5, 1.0, 7.0, 2.0]})
    result = qvx.plot(df, x, y, hobrick=None)
    assert hint_code(result) == [f"qvx.plot(df, {string_to_code(x)}, {string_to_code(y)})"]
    tabs = find(result, ipywidgets.Tab)[0]
    assert tabs.titles == ("A predicts B", "B predicts A", str(x), str(y))
    assert views_recorded["hexbin"].calls[0][0][1:] == (x, y)
    # the hint run as code shows the same comparison
    namespace = {"qvx": qvx, "df": df.copy()}
    again = eval(hint_code(result)[0], namespace)
    assert find(again, ipywidgets.Tab)[0].titles == tabs.titles
    assert list(df.columns) == [x, y]


def test_compare_missing_column_shows_only_the_error(views, record):
    hints = record("get_function_hint")["get_function_hint"]
    df = pd.DataFrame({"a": [1, 2]})
    result = views.compare(df, "a", "<i>gone</i>")
    assert hints.calls  # made all the same
    [notice] = [w for w in walk(result) if hasattr(w, "message")]
    assert notice.type == "error" and "Error when trying to show the Bivariate Plot:" in notice.message
    assert "&lt;i&gt;gone&lt;/i&gt;" in notice.message and not recorded(result)


def test_compare_same_column_shows_its_summary(views, views_recorded):
    df = pd.DataFrame({"a": [1, 2]})
    result = views.compare(df, "a", "a", hobrick=H)
    assert recorded(result) == ["_column_summary"]
    assert views_recorded["_column_summary"].calls == [((df, "a"), {"hobrick": H})]


def test_views_get_a_sample_and_the_keywords(views, views_recorded, monkeypatch):
    samplers = []
    original = views.RowsSampler

    def sampler(**kwargs):
        samplers.append(kwargs)
        return original(**kwargs)

    monkeypatch.setattr(views, "RowsSampler", sampler)
    df = pd.DataFrame({"n": range(50), "m": [i * 1.5 for i in range(50)]})
    with option_context("plotly.row_limit", 20):
        tabs = find(views.compare(df, "n", "m", hobrick=H, parent_tabs=T), ipywidgets.Tab)[0]
    assert [sorted(k) for k in samplers] == [["df", "max_rows", "on_render"]] and samplers[0]["max_rows"] == 20
    [(args, kwargs)] = views_recorded["hexbin"].calls
    assert len(args[0]) == 20 and kwargs == {"kind": "hex", "hobrick": H, "parent_tabs": T}
    tabs.selected_index = 2
    [(args, kwargs)] = views_recorded["_column_summary"].calls
    assert len(args[0]) == 20 and args[1] == "n" and kwargs == {"hobrick": H, "parent_tabs": T}


def test_replacing_a_relation_function_changes_the_view(views, frame, monkeypatch):
    monkeypatch.setattr(views, "relation_numeric_to_cat2", lambda df, x, y, **kw: ipywidgets.HTML("mine"))
    tabs = find(views.compare(frame, "num", "flag"), ipywidgets.Tab)[0]
    assert tabs.children[0].children[0].value == "mine"


@pytest.mark.parametrize("missing", ["_model_score_html_statement", "stacked_histogram"])
def test_a_missing_neighbour_view_is_a_name_error(views, frame, monkeypatch, missing):
    monkeypatch.delattr(views, missing)
    with pytest.raises(NameError, match=f"name '{missing}' is not defined"):
        views.compare(frame, "num", "flag")
