"""Column classing for plots: each column gets one of nine plotting classes."""
import numpy as np
import pandas as pd
import pytest

N = np.nan
MANY_TEXT = [f"v{i}" for i in range(12)]  # more distinct values than the breakpoint (10)

CASES = [
    # values (or a Series), exclude_numeric, class
    pytest.param(pd.Series([], dtype="int64"), False, "empty", id="no-rows-int"),
    pytest.param(pd.Series([], dtype="datetime64[ns]"), False, "empty", id="no-rows-datetime"),
    pytest.param([N, N], False, "only_nans", id="all-missing-float"),
    pytest.param(pd.Series([pd.NaT, pd.NaT], dtype="datetime64[ns]"), False, "only_nans", id="all-missing-datetime"),
    pytest.param([5, 5, N], False, "constant", id="one-value-and-missing"),
    pytest.param([N, "k", "k"], False, "constant", id="constant-first-missing"),
    # a filtered categorical column still lists the categories it no longer holds
    pytest.param(pd.Series(["a", "b", "c"], dtype="category")[:1], False, "constant", id="category-one-left"),
    pytest.param(pd.Series(list("abcab"), dtype="category")[:2], False, "cat2", id="category-two-left"),
    pytest.param([True, True], False, "constant", id="bool-one-value"),
    pytest.param([True, False], False, "cat2", id="bool-two-values"),
    pytest.param(pd.to_datetime(["2024-01-01", "2024-02-01"]), False, "datetime", id="datetime"),
    pytest.param(pd.to_datetime(["2024-01-01", "2024-02-01"]), True, "datetime", id="datetime-excluding-numeric"),
    pytest.param([0, 1, 0], False, "numeric", id="int-0-1-is-numeric"),
    pytest.param([0, 1, 0], True, "cat2", id="int-0-1-excluding-numeric"),
    pytest.param(["a", "b", "c"], False, "cat10", id="text-three-values"),
    pytest.param(MANY_TEXT, False, "id", id="text-all-different"),
    pytest.param(MANY_TEXT + [None], False, "cat300", id="text-all-different-one-missing"),
    pytest.param(MANY_TEXT * 2, False, "cat300", id="text-many-repeated"),
    pytest.param(list(np.linspace(0, 1, 50)), False, "numeric", id="float-many"),
    pytest.param(list(np.linspace(0, 1, 50)), True, "id", id="float-many-excluding-numeric"),
]


@pytest.mark.parametrize("values, exclude_numeric, expected", CASES)
def test_semantic_column_class(views, values, exclude_numeric, expected):
    series = values if isinstance(values, pd.Series) else pd.Series(values)
    assert views.semantic_column_class(series, exclude_numeric=exclude_numeric, hobrick=object()) == expected


def test_module_values_are_read_at_every_call(views, monkeypatch):
    series = pd.Series(MANY_TEXT)
    monkeypatch.setattr(views, "EXCLUDE_ID_TYPE", True)
    assert views.semantic_column_class(series) == "cat300"
    monkeypatch.setattr(views, "CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT", 12)
    assert views.semantic_column_class(series) == "cat10"


def test_count_tests(views):
    assert views.category_count(pd.Series([1, 1, 2, N]), hobrick=None) == 2
    # the count tests look at the count only, not at the series
    assert views.is_cat2_for_plot(None, 2) and not views.is_cat2_for_plot(None, 3)
    # the id test compares with every row, missing ones included
    assert not views.is_id_for_plot(pd.Series(["a", "b", None]), 2)
    assert views.is_datetime_for_plot(pd.Series(pd.to_datetime(["2024-01-01"])))
    with pytest.raises(TypeError):
        views.is_datetime_for_plot(pd.Series([1]), hobrick=None)


def test_numeric_test_is_skipped_when_excluded(views, monkeypatch):
    def fail(series):
        raise AssertionError("is_numeric_dtype called")

    monkeypatch.setattr(views, "is_numeric_dtype", fail)
    assert views.semantic_column_class(pd.Series([1, 2, 1]), exclude_numeric=True) == "cat2"
