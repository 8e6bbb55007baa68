import importlib.util
import math
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import ranvik as rvk

KEYS = ["x", "y", "ranvik", "case", "is_valid_score", "metric", "baseline_score", "model_score"]


@pytest.fixture(scope="module")
def df():
    rng = np.random.default_rng(7)
    n = 1200
    group = rng.choice(["red", "green", "blue"], size=n)
    steps = rng.integers(0, 12, size=n)
    a = rng.normal(size=n)
    return pd.DataFrame(
        {
            "steps": steps,                                   # few distinct numbers
            "triple": steps * 3.0,                            # a function of steps
            "group": group,
            "group_value": pd.Series(group).map({"red": 1.5, "green": -2.0, "blue": 9.0}),
            "a": a,
            "sign": np.where(a > 0, "pos", "neg"),
            "noise": rng.normal(size=n),
            "coin": rng.choice(["h", "t"], size=n),
            "const": "same",
            "id": [f"row{i}" for i in range(n)],
        }
    )


@pytest.mark.parametrize(
    "x, y, case, low, high",
    [
        pytest.param("steps", "triple", "regression", 1, 1, id="numeric-function-of-numeric"),
        pytest.param("group", "group_value", "regression", 1, 1, id="category-determines-number"),
        # a held-out value between the last "neg" and the first "pos" may fall on the wrong side
        pytest.param("a", "sign", "classification", 0.99, 1, id="threshold-determines-class"),
        pytest.param("noise", "a", "regression", 0, 0.02, id="independent-numbers"),
        pytest.param("noise", "coin", "classification", 0, 0.05, id="independent-class"),
        pytest.param("group", "coin", "classification", 0, 0.05, id="independent-categories"),
        pytest.param("a", "a", "predict_itself", 1, 1, id="itself"),
        pytest.param("a", "const", "target_is_constant", 1, 1, id="constant-target"),
        pytest.param("id", "a", "feature_is_id", 0, 0, id="id-feature"),
        pytest.param("a", "id", "target_is_id", 0, 0, id="id-target"),
    ],
)
def test_hand_checked_cases(df, x, y, case, low, high):
    record = rvk.score(df=df, x=x, y=y)  # the frame by keyword, as the predictors list passes it
    assert list(record) == KEYS
    assert (record["x"], record["y"], record["case"], record["is_valid_score"]) == (x, y, case, True)
    assert low <= record["ranvik"] <= high
    # every number a sentence shows formats with three decimals
    for key in ("ranvik", "model_score", "baseline_score"):
        format(record[key], ".3f")
    if case in ("regression", "classification"):
        assert record["metric"] == {"regression": "mean absolute error", "classification": "weighted F1"}[case]


def test_baselines_and_model_scores_mean_what_they_say():
    # regression baseline: mean absolute error of always predicting the median, 3
    tiny = pd.DataFrame({"x": [1, 2, 3, 4, 5], "y": [1.0, 2.0, 3.0, 4.0, 100.0]})
    record = rvk.score(tiny, "x", "y")
    assert record["baseline_score"] == pytest.approx((2 + 1 + 0 + 1 + 97) / 5)
    # classification: a model no better than always answering "a" scores 0, and the
    # baseline is at least that answer's weighted F1 (6/8 * 12/14)
    classes = pd.DataFrame({"x": ["u"] * 8, "y": ["a"] * 6 + ["b"] * 2})
    record = rvk.score(classes, "x", "y")
    assert record["case"] == "classification"
    assert record["baseline_score"] >= 6 / 8 * 12 / 14 - 1e-12
    assert record["ranvik"] == 0


@pytest.mark.parametrize(
    "feature, target, case",
    [
        pytest.param(pd.array([1, 2, None, 4] * 50, dtype="Int64"), [0.5, 1.0, 7.0, 2.0] * 50, "regression",
                     id="nullable-int-feature"),
        pytest.param(pd.to_datetime(["2024-01-01", "2024-06-01", None, "2025-01-01"] * 50), ["a", "b", "c", "d"] * 50,
                     "classification", id="datetime-feature"),
        pytest.param(pd.to_datetime(["2024-01-01", "2024-06-01", None, "2025-01-01"] * 50).tz_localize("UTC"),
                     [0.5, 1.0, 7.0, 2.0] * 50, "regression", id="zoned-datetime-feature"),
        pytest.param(pd.Categorical(["x", "y", "z", "x"] * 50), [True, False, True, True] * 50, "classification",
                     id="categorical-feature-bool-target"),
        pytest.param(pd.array(["p", "q", None, "r"] * 50, dtype="string"), pd.Categorical(["k", "l", "m", "n"] * 50),
                     "classification", id="string-feature-categorical-target"),
        pytest.param([1.0, 2.0, np.inf, 4.0] * 50, [3.0, -1.0, 8.0, 0.0] * 50, "regression", id="infinite-is-missing"),
        # complex numbers are classes (pandas 2.2 warned of factorizing the array pandas keeps them in)
        pytest.param([1 + 1j, 2j, None, 10 + 0j] * 50, ["a", "b", "c", "d"] * 50, "classification",
                     id="complex-feature"),
        pytest.param(["a", "b", "c", "d"] * 50, [1 + 1j, 2j, 2 + 0j, 10 + 0j] * 50, "classification",
                     id="complex-target"),
    ],
)
def test_feature_and_target_types(feature, target, case):
    # in each frame the target is a function of the feature where the feature has a value
    frame = pd.DataFrame({"f": feature, "t": target})
    record = rvk.score(frame, "f", "t")
    assert (record["case"], record["is_valid_score"]) == (case, True)
    assert record["ranvik"] == pytest.approx(1)


def test_seeded_runs_repeat_and_seeds_choose_the_rows(df):
    big = pd.concat([df] * 5, ignore_index=True)  # more rows than the default sample
    first = rvk.score(big, "noise", "a", random_seed=3)
    assert rvk.score(big, "noise", "a", random_seed=3) == first
    assert rvk.score(big, "noise", "a", random_seed=4) != first
    xs, ys, draw = rvk.sampled_pair(big, "noise", "a", random_seed=3)
    assert len(xs) == len(ys) == len(draw) == rvk.SAMPLE
    assert sorted(draw) == list(range(rvk.SAMPLE))


@pytest.fixture(scope="module")
def holes(df):
    holes = df.copy()
    holes.loc[::7, "a"] = np.nan
    holes.loc[::5, "sign"] = None
    holes["rare"] = holes["noise"].where(np.arange(len(holes)) % 12 == 0)  # one row in twelve
    return holes


# a small sample makes the matrix read far more rows of each column than one pair uses
@pytest.mark.parametrize("sample", [500, 40])
def test_matrix_agrees_with_single_scores(holes, sample):
    columns = ["a", "sign", "steps", "group", "id", "const", "rare"]
    table = rvk.matrix(holes, columns, sample=sample, random_seed=11)
    assert list(table.columns) == KEYS
    assert list(zip(table["x"], table["y"]))[:8] == [(c, "a") for c in columns] + [("a", "sign")]
    for row in table.to_dict("records"):
        assert row == rvk.score(holes, row["x"], row["y"], sample=sample, random_seed=11)


def test_predictors_rank_the_single_scores(holes):
    columns = ["a", "sign", "steps", "group", "id", "const"]

    ranked = rvk.predictors(holes, "triple", columns + ["triple"], sample=500, random_seed=11)
    # its exact source and itself both score 1 and keep the columns' order
    assert [(r["x"], r["ranvik"]) for r in ranked][:2] == [("steps", 1.0), ("triple", 1.0)]
    assert [r["ranvik"] for r in ranked] == sorted((r["ranvik"] for r in ranked), reverse=True)
    assert ranked == sorted(
        (rvk.score(holes, c, "triple", sample=500, random_seed=11) for c in columns + ["triple"]),
        key=lambda r: r["ranvik"], reverse=True,
    )


def test_integer_column_labels(df):
    frame = df[["steps", "triple", "sign"]].set_axis([0, 1, 2], axis=1)
    assert rvk.score(frame, 0, 1)["ranvik"] == pytest.approx(1)
    assert rvk.matrix(frame)["x"].tolist() == [0, 1, 2] * 3


@pytest.mark.parametrize(
    "frame, x, y, error",
    [
        pytest.param(pd.DataFrame({"a": [1, 2]}), "missing", "a", KeyError, id="missing-column"),
        pytest.param(pd.DataFrame({"a": [1, None], "b": [None, 2]}), "a", "b", ValueError, id="no-row-with-both"),
        pytest.param(pd.DataFrame([[1, 2]], columns=["a", "a"]), "a", "a", ValueError, id="duplicate-label"),
    ],
)
def test_pairs_that_cannot_be_scored(frame, x, y, error):
    with pytest.raises(error):
        rvk.score(frame, x, y, catch_errors=False)
    record = rvk.score(frame, x, y, invalid_score=-1)
    assert (record["is_valid_score"], record["case"], record["ranvik"]) == (False, "error", -1)
    assert record["error"].startswith(error.__name__)
    assert rvk.score(frame, x, y)["ranvik"] == 0  # the default invalid score
    pair = rvk.matrix(frame, [x, y], invalid_score=None).query("x != y")
    assert not pair["is_valid_score"].any() and pair["ranvik"].isna().all()


@pytest.mark.parametrize(
    "keywords", [{"random_seed": -1}, {"random_seed": "seed"}, {"sample": 0}, {"folds": 1}], ids=str
)
def test_bad_settings_are_refused(df, keywords):
    with pytest.raises(ValueError):
        rvk.score(df, "a", "noise", catch_errors=False, **keywords)


def test_the_core_agrees_with_a_textbook_decision_tree():
    pytest.importorskip("sklearn")
    path = Path(__file__).parents[2] / "benchmarks" / "bench_scores.py"
    spec = importlib.util.spec_from_file_location("bench_scores", path)
    bench = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(bench)
    frame = bench.make_frame(600, 5, seed=3)
    table = rvk.matrix(frame, random_seed=bench.SEED)
    for row in table.itertuples():
        assert math.isclose(row.ranvik, bench.textbook_score(frame, row.x, row.y), abs_tol=0.02), (row.x, row.y)
