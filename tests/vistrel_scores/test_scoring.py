"""Scores of every column for a target, the score sentences and the sentence widget."""
import numpy as np
import pandas as pd
import pytest

from scores_kit import Recorder

LINK = '<a href="https://pypi.org/project/ranvik/" target="_blank" class="quorvex-link">RVK</a>'
KEYS = {"x", "y", "ranvik", "case", "is_valid_score", "metric", "baseline_score", "model_score"}


@pytest.fixture(scope="module")
def frame():
    rng = np.random.default_rng(3)
    n = 600
    a = rng.normal(size=n)
    return pd.DataFrame({
        "a": a,
        "double": a * 2,                              # a perfect predictor of a
        "noise": rng.normal(size=n),                  # independent of everything
        "const": 7,
        "name": [f"p{i}" for i in range(n)],          # an id column
        "sign": np.where(a > 0, "pos", "neg"),
    })


@pytest.mark.parametrize(
    "x, y, case, low, high, sentence",
    [
        pytest.param("double", "a", "regression", 0.99, 1,
                     "double predicts a with {score} " + LINK
                     + " ({model} mean absolute error with {baseline} baseline) ",
                     id="perfect-numeric"),
        pytest.param("a", "sign", "classification", 0.95, 1,
                     "a predicts sign with {score} " + LINK + " ({model} weighted F1 with {baseline} baseline) ",
                     id="perfect-class"),
        pytest.param("noise", "a", "regression", 0, 0.05, None, id="independent"),
        pytest.param("a", "a", "predict_itself", 1, 1, "", id="itself"),
        pytest.param("a", "const", "target_is_constant", 1, 1,
                     "const can always be predicted perfectly because it only has a single value", id="constant"),
        pytest.param("name", "a", "feature_is_id", 0, 0, "name cannot predict a because name is an ID column",
                     id="id-feature"),
        pytest.param("a", "name", "target_is_id", 0, 0, "a cannot predict name because name is an ID column",
                     id="id-target"),
    ],
)
def test_hand_checked_scores_and_their_sentences(views, frame, x, y, case, low, high, sentence):
    record = views.rvk.score(frame, x=x, y=y, random_seed=42, catch_errors=True)
    assert KEYS <= set(record) and record["case"] == case and record["is_valid_score"]
    assert low <= record["ranvik"] <= high
    if sentence is not None:
        expected = sentence.format(**{k: format(record[v], ".3f") for k, v in
                                      [("score", "ranvik"), ("model", "model_score"), ("baseline", "baseline_score")]})
        assert views.model_score_sentence(record) == expected


def test_every_column_is_scored_best_first_and_seeded_runs_repeat(views, frame):
    from quorvex.config import option_context

    scores = views.pp_score_features(frame, "a")
    assert [list(s) for s in scores] == [["score", "feature"]] * 6
    # the target is scored against itself; 0-scored columns keep the frame's order
    assert [s["feature"] for s in scores][:2] in (["a", "double"], ["double", "a"])
    assert [s["feature"] for s in scores if s["score"] == 0] == [c for c in frame.columns
                                                                 if c in {s["feature"] for s in scores
                                                                          if s["score"] == 0}]
    assert views.pp_score_features(frame, "a") == scores
    with option_context("global.random_seed", 5):
        again = views.pp_score_features(frame, "a")
        assert views.pp_score_features(frame, "a") == again


def test_scoring_calls_the_library_once_per_column_with_the_seed_and_reports_progress(views, calls_of_score):
    from quorvex.config import option_context

    df = pd.DataFrame({"p": [1], "q": [2], "r": [3], "s": [4]})
    calls_of_score.answers = {("p", "r"): 0.2, ("q", "r"): 0.7, ("r", "r"): 1, ("s", "r"): None}
    bar = Recorder()
    with option_context("global.random_seed", 9):
        scores = views.pp_score_features(df, "r", progress=bar, hobrick="ignored")
    assert scores == [{"score": 1, "feature": "r"}, {"score": 0.7, "feature": "q"},
                      {"score": 0.2, "feature": "p"}, {"score": 0, "feature": "s"}]
    assert bar.values == [0, 0.25, 0.5, 0.75]
    assert [c[0][0] is df for c in calls_of_score.calls] == [True] * 4
    assert [c[1] for c in calls_of_score.calls][0] == {"x": "p", "y": "r", "invalid_score": 0, "random_seed": 9,
                                                       "catch_errors": True}


def test_equal_scores_keep_the_column_order(views, calls_of_score):
    df = pd.DataFrame(columns=["c", "a", "b", "t"], data=[[1, 2, 3, 4]])
    calls_of_score.answers = {("t", "t"): 1}
    assert [s["feature"] for s in views.pp_score_features(df, "t")] == ["t", "c", "a", "b"]


@pytest.mark.parametrize(
    "record, sentence",
    [
        pytest.param({"case": "regression", "x": 0, "y": "<y>", "ranvik": 1, "model_score": 2.5, "metric": "mae",
                      "baseline_score": np.float64(3)},
                     "0 predicts &lt;y&gt; with 1.000 " + LINK + " (2.500 mae with 3.000 baseline) ", id="escaped-int"),
        pytest.param({"case": "feature_is_id", "x": "a&b", "y": "t"},
                     "a&amp;b cannot predict t because a&amp;b is an ID column", id="only-used-keys"),
        pytest.param({"case": "lucky<guess>", "x": "a", "y": "b", "ranvik": 0.25},
                     "a predicts b with 0.250 " + LINK + " (lucky&lt;guess&gt;) ", id="other-case"),
        pytest.param({"case": None, "x": "a", "y": "b", "ranvik": 0},
                     "a predicts b with 0.000 " + LINK + " (None) ", id="case-not-text"),
    ],
)
def test_sentence_rows(views, record, sentence):
    assert views.model_score_sentence(record) == sentence


def test_the_statement_widget(views, frame):
    import ipywidgets as widgets

    def statement(df, target, feature):
        (html,) = views._model_score_html_statement(df, target, feature=feature).children
        assert isinstance(html, widgets.HTML)
        return html.value

    record = views.rvk.score(frame, x="double", y="a", random_seed=42)
    assert statement(frame, "a", "double") == views.model_score_sentence(record) != ""
    assert statement(frame, "a", "a") == ""
    bad = pd.DataFrame({"<f>": [None, None], "t": [1.0, 2.0]})  # no row with both values
    assert statement(bad, "t", "<f>") == "<p>We could not compute a score for '&lt;f&gt;' predicting 't'</p>"
