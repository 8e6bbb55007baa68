"""The views over a column of each kind pandas holds, beside a number, a category and a date:
every widget of every tab and accordion page they build can be sent to the page (its
messages packed as the kernel packs them), no view shows an error in its place (a kind
that a view has no drawing for gets its notice, saying what to do), and no warning of pandas' or numpy's reaches the output."""
import datetime
import decimal
import uuid
import warnings

import numpy as np
import pandas as pd
import pytest

import quorvex as qvx
from page_packing import packed_as_the_kernel_does
from quorvex.setup import user_symbols
from quorvex.vistrel import __modules__ as views
from test_labels import build_every_page, notices
from widget_tree import walk

ROWS = 12


def few(values):
    """``ROWS`` entries that repeat ``values`` (a few distinct ones, as a class column holds)."""
    return [values[i % len(values)] for i in range(ROWS)]


def missing(array):
    """``array`` with every fourth entry missing."""
    series = pd.Series(array)
    return series.mask(np.arange(ROWS) % 4 == 1)


HOURS = pd.to_timedelta(few([0, 1, 2]), unit="h")
KINDS = [
    pytest.param(HOURS, id="timedelta"),
    pytest.param(missing(HOURS), id="timedelta-missing"),
    pytest.param(pd.to_timedelta(np.arange(ROWS), unit="min"), id="timedelta-many"),
    pytest.param(pd.Categorical(HOURS), id="categorical-of-timedeltas"),
    pytest.param(pd.period_range("2020-01", periods=ROWS, freq="M"), id="period"),
    pytest.param(pd.Series(few(list(pd.period_range("2020-01", periods=3, freq="D")))), id="period-few"),
    pytest.param(pd.cut(np.arange(ROWS), 3), id="cut-intervals"),
    pytest.param(pd.Series(few([pd.Interval(0, 1), pd.Interval(1, 2)]), dtype=object), id="object-intervals"),
    pytest.param(few([decimal.Decimal("0.5"), decimal.Decimal("1"), decimal.Decimal("2.25")]), id="decimal"),
    pytest.param(few([datetime.time(8), datetime.time(12, 30), None]), id="time"),
    pytest.param(few([uuid.UUID(int=1), uuid.UUID(int=2), uuid.UUID(int=3)]), id="uuid"),
    pytest.param(few([1 + 1j, 2 - 1j, 3j]), id="complex"),
    pytest.param(np.array(few([1 + 1j, 2 - 1j, 3j]), dtype="complex64"), id="complex64"),
    pytest.param(few([b"a", b"b", b"c"]), id="bytes"),
    pytest.param(few([[1], [2, 3], [1]]), id="lists"),
    pytest.param(few([{"a": 1}, {"b": 2}]), id="dicts"),
    pytest.param(missing(pd.array(few(["a", "b", "c"]), dtype="string")), id="string-missing"),
    pytest.param(missing(pd.array(few([True, False]), dtype="boolean")), id="boolean-missing"),
    pytest.param(missing(pd.array(few([1, 2, 3]), dtype="Int64")), id="Int64-missing"),
    pytest.param(missing(pd.array(np.linspace(0, 1, ROWS), dtype="Float32")), id="Float32-missing"),
    pytest.param(missing(pd.array(few([1, 200, 3]), dtype="UInt8")), id="UInt8-missing"),
    pytest.param(missing(pd.Categorical(few(["x", "y", "z"]))), id="categorical-missing"),
    pytest.param(np.linspace(0, 60000, ROWS).astype("float16"), id="float16"),
    pytest.param(np.linspace(0, 60000, ROWS).astype("longdouble"), id="longdouble"),
    pytest.param(pd.date_range("2020-01-01", periods=ROWS, tz="Europe/Berlin"), id="datetime-tz"),
    pytest.param(few([1, "a", None]), id="mixed-objects"),
]

CALLS = [
    pytest.param(lambda df: qvx.plot(df, "k", "num"), id="k-and-a-number"),
    pytest.param(lambda df: qvx.plot(df, "cat", "k"), id="a-category-and-k"),
    pytest.param(lambda df: qvx.plot(df, "k"), id="summary"),
    pytest.param(lambda df: qvx.plot(df), id="overview"),
]


@pytest.fixture
def notebook(monkeypatch):
    namespace = {}
    monkeypatch.setattr(user_symbols, "get_user_symbols", lambda: namespace)
    return namespace


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("values", KINDS)
def test_every_view_over_a_column_of_each_kind_reaches_the_page(notebook, held, monkeypatch, values, call):
    refused = packed_as_the_kernel_does(monkeypatch)
    df = pd.DataFrame({"k": values, "num": np.linspace(1.0, 9.0, ROWS), "cat": few(["a", "b", "c"]),
                       "date": pd.date_range("2021-03-01", periods=ROWS, freq="D")})
    notebook["df"] = df
    before = df.copy()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        shown = call(df)
        build_every_page(shown, held)
    assert refused == []
    # a kind a view has no drawing for gets its notice, which says how to convert the column
    assert [said for said in notices(shown) if "To see its values, " not in said] == []
    # a kernel hides the deprecation notes of library code; every other warning shows in the cell
    assert [f"{w.filename}:{w.lineno}: {w.message}" for w in caught
            if not issubclass(w.category, DeprecationWarning)] == []
    pd.testing.assert_frame_equal(df, before)


@pytest.mark.parametrize("values, drawn", [
    pytest.param([decimal.Decimal("0.5"), None, decimal.Decimal("2")], [0.5, np.nan, 2.0], id="decimals"),
    pytest.param(pd.array([1, None], dtype="Int64"), [1.0, np.nan], id="nullable-integers"),
    pytest.param(np.array([0.5, 1.5], dtype="float16"), [0.5, 1.5], id="float16"),
    pytest.param(np.array([0.5, np.nan], dtype="longdouble"), [0.5, np.nan], id="longdouble"),
    pytest.param(pd.array(["a", None], dtype="string"), ["a", None], id="texts"),
    pytest.param(pd.array([True, None], dtype="boolean"), [True, None], id="booleans"),
    pytest.param(pd.to_timedelta([0, None, 90], unit="min"), ["0 days 00:00:00", None, "0 days 01:30:00"],
                 id="durations"),
    pytest.param([datetime.time(8), datetime.time(12, 30)], ["08:00:00", "12:30:00"], id="times"),
    pytest.param(pd.cut([1, 2, 3], [0, 2, 4]), ["(0, 2]", "(0, 2]", "(2, 4]"], id="intervals"),
    pytest.param(pd.period_range("2020-01", periods=2, freq="M"), ["2020-01", "2020-02"], id="periods"),
    pytest.param([uuid.UUID(int=1), np.nan], ["00000000-0000-0000-0000-000000000001", None], id="uuids"),
    pytest.param([[1], {"a": 2}, b"c"], ["[1]", "{'a': 2}", "b'c'"], id="containers-and-bytes"),
])
def test_a_column_is_given_to_plotly_as_it_draws_it(values, drawn):
    from quorvex.vistrel.utils import plotly_values

    column = pd.Series(values)
    before = column.copy()
    given = plotly_values(column)
    assert isinstance(given, np.ndarray)
    if given.dtype.kind == "f":
        np.testing.assert_array_equal(given, np.asarray(drawn, dtype=float))
    else:
        assert given.tolist() == drawn and all(type(v) in (str, bool, type(None)) for v in given)
    pd.testing.assert_series_equal(column, before)  # the user's column stays as it was


NEAR_THE_LARGEST_DOUBLES = [0.5, 1e308, 1.0, -1e308]

SUMMARY_CALLS = CALLS + [
    pytest.param(lambda df: qvx.plot(df, "k", "k"), id="k-with-itself"),
    pytest.param(lambda df: qvx.glimpse(df), id="glimpse"),
    pytest.param(lambda df: qvx.columns(df), id="columns"),
    pytest.param(lambda df: views.compare(df, "k", "num"), id="compare"),
    pytest.param(lambda df: views.column_summary(df, "k"), id="column-summary"),
    pytest.param(lambda df: qvx.over_time(df, "k"), id="over-time"),
]


@pytest.mark.parametrize("call", SUMMARY_CALLS)
def test_a_summary_of_values_near_the_largest_doubles_warns_of_nothing(notebook, held, call):
    """Every view that shows the column's summary: the histogram's bars and pandas' bars in the table of its
    statistics, which span more than the largest double, print no warning of an overflow into the view
    (IPython's formatter would show a warning raised as an error while it writes the table as its own
    traceback: recorded, every warning is seen)."""
    from quorvex.vistrel.interactive_histogram import InteractiveHistogram

    df = pd.DataFrame({"k": few(NEAR_THE_LARGEST_DOUBLES), "num": np.linspace(1.0, 9.0, ROWS),
                       "cat": few(["a", "b", "c"]), "date": pd.date_range("2021-03-01", periods=ROWS, freq="D")})
    notebook["df"] = df
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        shown = call(df)
        build_every_page(shown, held, depth=3)  # a glimpse's row opens the summary below it
    assert [f"{w.filename}:{w.lineno}: {w.message}" for w in caught
            if not issubclass(w.category, DeprecationWarning)] == []
    assert notices(shown) == []
    histograms = [w for w in walk(shown) if isinstance(w, InteractiveHistogram) and w._label == "k"]
    assert histograms and all(sum(h.figure.data[0].y) == ROWS for h in histograms)
