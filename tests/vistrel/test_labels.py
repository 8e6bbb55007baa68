"""The public views on frames whose column labels are no plain names: booleans, dates (as
`pivot` and `unstack` make them), tuples, levels of MultiIndex columns, NaN, numbers,
intervals (as `pd.cut` makes them), numpy's dates and decimals. Each view shows the column,
each of its tabs is built, and the code it shows runs as pasted into a notebook and reads the
column; a label of several columns, or a Series where a frame is needed, gets a notice that
says so. A label that is a missing value (None, NaN, pandas' NA and NaT, in a tuple too) reaches
the page as its text, as a text label does."""
import decimal
import threading

import ipywidgets
import numpy as np
import pandas as pd
import plotly.graph_objs as go
import pytest
from plotly.callbacks import Points

import quorvex as qvx
from page_packing import packed_as_the_kernel_does
from quorvex.helper import string_to_code
from quorvex.setup import user_symbols
from quorvex.vistrel.base import FunctionHint
from quorvex.widgets import GlimpseRow
from widget_tree import walk

ROWS = 24


def frame(labels):
    """Four columns under `labels`: numbers with missing values, three classes, dates, and
    texts with missing values (so that the first and last have a "Missing values" tab)."""
    df = pd.DataFrame({
        0: np.where(np.arange(ROWS) % 7 == 0, np.nan, np.linspace(-3.0, 5.0, ROWS)),
        1: (np.arange(ROWS) % 3).astype(float),
        2: pd.date_range("2020-01-01", periods=ROWS, freq="D"),
        3: pd.Series(list("abcd") * (ROWS // 4)).mask(np.arange(ROWS) % 5 == 0),
    })
    df.columns = labels
    return df


# labels, the label of the first column (the one the views show)
LABELS = [
    pytest.param([True, False, "x", "w"], True, id="booleans"),
    pytest.param(list(pd.date_range("2021-01-01", periods=4)), pd.Timestamp("2021-01-01"), id="dates"),
    pytest.param([("a", 1), "b", "c", "d"], ("a", 1), id="tuple"),
    pytest.param(pd.MultiIndex.from_tuples([("a", 1), ("a", 2), ("b", 1), ("b", 2)]), ("a", 1), id="levels"),
    pytest.param([np.nan, 1.0, "t", "u"], np.nan, id="nan"),
    pytest.param([0.5, 1.0, 2.5, np.nan], 0.5, id="floats-and-nan"),
    pytest.param([0, 1, 2, 3], 0, id="integers"),
    pytest.param(pd.interval_range(0, 4), pd.Interval(0, 1), id="intervals"),
    pytest.param(pd.CategoricalIndex(pd.interval_range(0, 4)), pd.Interval(0, 1), id="intervals-as-crosstab-makes"),
    pytest.param([np.datetime64("2020-01-01"), "b", "c", "d"], np.datetime64("2020-01-01"), id="numpy-date"),
    pytest.param([decimal.Decimal("0.1"), decimal.Decimal("2"), "c", "d"], decimal.Decimal("0.1"), id="decimals"),
]

# the calls of every public view: df is the frame, col the first column's label, and
# label(i) the label of column i
CALLS = [
    pytest.param(lambda df, col, label: qvx.plot(df), id="overview"),
    pytest.param(lambda df, col, label: qvx.plot(df, col), id="column-summary"),
    pytest.param(lambda df, col, label: qvx.plot(df, label(3)), id="column-summary-with-missing-texts"),
    pytest.param(lambda df, col, label: qvx.plot(df, col, label(1)), id="numbers-and-classes"),
    pytest.param(lambda df, col, label: qvx.plot(df, label(3), col), id="texts-and-numbers"),
    pytest.param(lambda df, col, label: qvx.plot(df, col, label(2)), id="numbers-over-time"),
    pytest.param(lambda df, col, label: qvx.glimpse(df), id="glimpse"),
    pytest.param(lambda df, col, label: qvx.columns(df, target=col), id="columns"),
    pytest.param(lambda df, col, label: qvx.bivariate_plot(df, label(1), label(3)), id="bivariate-plot"),
    pytest.param(lambda df, col, label: qvx.predictors(df, col), id="predictors"),
    pytest.param(lambda df, col, label: qvx.patterns(df), id="patterns"),
    pytest.param(lambda df, col, label: qvx.correlations(df), id="correlations"),
    pytest.param(lambda df, col, label: qvx.over_time(df, col), id="over-time"),
]


@pytest.fixture
def notebook(monkeypatch):
    """The user's namespace, where `df` holds the frame the test shows."""
    namespace = {}
    monkeypatch.setattr(user_symbols, "get_user_symbols", lambda: namespace)
    return namespace


def drain(jobs):
    # views that are built later are built on the kernel's background worker
    worker = threading.Thread(target=jobs.drain)
    worker.start()
    worker.join()


def build_every_page(shown, jobs, depth=2):
    """Builds the pages a user opens: every tab and accordion page, the "Show" button of a
    column choice, a column button of the glimpse and the columns list; `depth` levels down."""
    opened = set()
    for _ in range(depth):
        drain(jobs)
        for widget in list(walk(shown)):
            if id(widget) in opened:
                continue
            opened.add(id(widget))
            if isinstance(widget, (ipywidgets.Tab, ipywidgets.Accordion)):
                for index in range(len(widget.children)):
                    widget.selected_index = index  # a lazy page fills at its first selection
            elif isinstance(widget, GlimpseRow) or (
                    isinstance(widget, ipywidgets.Button) and widget.description.startswith(("Show", "show"))):
                widget.click()
    drain(jobs)


def notices(shown):
    return [w.message for w in walk(shown) if getattr(w, "type", None) == "error" and hasattr(w, "message")]


def compare_from_every_score_heatmap(shown, jobs, labels, col):
    """Clicks, in each heatmap of the frame's columns (patterns, correlations), the cell of the
    column `col` against another of `labels`, as the page reports it: by the cell's categories,
    the labels' texts. The comparison shows those two columns, its tabs built."""
    heatmaps = [w for w in walk(shown) if isinstance(w, go.FigureWidget) and w.data
                and isinstance(w.data[0], go.Heatmap) and w.layout.xaxis.tickmode == "array"]
    before = {id(w) for w in walk(shown)}
    compared = set()
    for heatmap in heatmaps:
        trace = heatmap.data[0]
        assert str(col) in trace.x and all(isinstance(category, str) for category in trace.x + trace.y)
        assert list(heatmap.layout.xaxis.tickvals) == list(trace.x)
        if col is None:  # `plot` reads None as no column given: it compares no column labelled None
            continue
        other = next(label for label in labels if str(label) in trace.y and str(label) != str(col))
        trace._dispatch_on_click(Points(point_inds=[[0, 0]], xs=[str(col)], ys=[str(other)], trace_index=0), None)
        compared.add(f"qvx.plot(df, {string_to_code(col)}, {string_to_code(other)})")
    drain(jobs)
    for tabs in [w for w in walk(shown) if id(w) not in before and isinstance(w, ipywidgets.Tab)]:
        build_every_page(tabs, jobs)
    calls = {w.code.splitlines()[-1] for w in walk(shown) if isinstance(w, FunctionHint) and id(w) not in before}
    assert compared <= calls  # a hint's last line is its call, below the imports it needs


class Recorder:
    """Stands for `qvx` when a hint runs: records the arguments of each view call."""

    def __getattr__(self, name):
        return lambda *args, **kwargs: (name, args, kwargs)


def run_hint(code, df):
    """Runs a hint as pasted into a notebook that imported pandas as `pd` and quorvex as
    `qvx` and holds the frame as `df`: its imports, then its call, whose arguments it gives."""
    *imports, call = code.splitlines()
    namespace = {"qvx": Recorder(), "pd": pd, "df": df}
    assert all(line.startswith(("import ", "from ")) for line in imports), code
    exec("\n".join(imports), namespace)
    return eval(call, namespace)


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("labels, col", LABELS)
def test_every_view_shows_a_column_whatever_its_label(notebook, held, labels, col, call):
    df = frame(labels)
    notebook["df"] = df
    label = lambda i: df.columns[i]  # noqa: E731
    shown = call(df, col, label)
    build_every_page(shown, held)
    compare_from_every_score_heatmap(shown, held, df.columns, col)
    assert notices(shown) == []
    assert not [w for w in walk(shown) if "quorvex-loading" in getattr(w, "_dom_classes", ())]
    # every hint runs, and each label it names reads one column of the frame
    codes = [w.code for w in walk(shown) if isinstance(w, FunctionHint)]
    assert codes
    for code in codes:
        name, args, kwargs = run_hint(code, df)
        for given in [*args[1:], *kwargs.values()]:
            assert isinstance(df[given], pd.Series)


@pytest.mark.parametrize(
    "labels, call, said",
    [
        pytest.param(["a", "a", "c"], lambda df: qvx.plot(df, "a"), "The column 'a' is not one column: 2 columns",
                     id="a-repeated-text"),
        pytest.param([1, 1.0, "c"], lambda df: qvx.plot(df, 1), "The column '1' is not one column: 2 columns",
                     id="an-integer-and-its-float"),
        pytest.param(["a", "a", "c"], lambda df: qvx.plot(df, "c", "a"), "The column 'a' is not one column",
                     id="a-comparison"),
        pytest.param(["a", "a", "c"], lambda df: qvx.predictors(df, "a"), "The column 'a' is not one column",
                     id="predictors"),
        pytest.param(["a", "a", "c"], lambda df: qvx.over_time(df, "a"), "The column 'a' is not one column",
                     id="over-time"),
    ],
)
def test_a_label_of_several_columns_is_said_to_be_one(notebook, held, labels, call, said):
    df = pd.DataFrame([[1.0, 2.0, 3.0], [4.0, 5.0, 6.0], [7.0, 8.0, 8.0]], columns=labels)
    df["when"] = pd.date_range("2020-01-01", periods=3)
    notebook["df"] = df
    shown = call(df)
    build_every_page(shown, held, depth=1)
    found = notices(shown)
    assert found and said in found[0] and "Give each column a label of its own" in found[0]


@pytest.mark.parametrize("call", [
    pytest.param(lambda df: qvx.plot(df), id="overview"),
    pytest.param(lambda df: qvx.glimpse(df), id="glimpse"),
    pytest.param(lambda df: qvx.columns(df), id="columns"),
    pytest.param(lambda df: qvx.plot(df, "gaps"), id="summary-with-missing-values"),
    pytest.param(lambda df: qvx.plot(df, "id"), id="summary-of-an-identifier"),
    pytest.param(lambda df: qvx.plot(df, "when"), id="summary-of-dates"),
    pytest.param(lambda df: qvx.plot(df, "gaps", "when"), id="comparison-over-time"),
])
def test_a_frame_with_repeated_labels_says_what_to_do_and_keeps_nothing_loading(notebook, held, call):
    """Every page a user opens shows its content or says what is wrong and what to do."""
    df = frame(["a", "a", "when", "gaps"])
    df["id"] = [f"row {i}" for i in range(ROWS)]
    df["gaps"] = df["gaps"].map({"a": 1.0, "b": 2.0, "c": 3.0, "d": 4.0})
    notebook["df"] = df
    shown = call(df)
    build_every_page(shown, held, depth=3)
    assert not [w for w in walk(shown) if "quorvex-loading" in getattr(w, "_dom_classes", ())]
    for said in notices(shown):
        assert "'a'" in said and "Give each column a label of its own" in said


@pytest.mark.parametrize("name", ["glimpse", "columns", "correlations", "patterns", "bivariate_plot"])
def test_a_series_given_where_a_frame_is_needed_is_said_to_be_one(notebook, held, name):
    series = pd.Series([1.0, 2.0, 3.0], name="x")
    shown = getattr(qvx, name)(series)
    drain(held)
    (said,) = notices(shown)
    assert f"qvx.{name} shows a DataFrame, and it was given a Series" in said
    assert f"qvx.{name}(series.to_frame())" in said


PANDAS_2 = int(pd.__version__.split(".")[0]) < 3

# a label that is a missing value: JSON has no NaN, and a None category is no category
MISSING_LABELS = [
    pytest.param(None, id="None"),  # pandas 3 labels the column NaN, pandas 2 None
    pytest.param(float("nan"), id="nan"),
    pytest.param(np.float64("nan"), id="numpy-nan", marks=pytest.mark.skipif(
        PANDAS_2, reason="pandas 2 finds no column by a label numpy's NaN: df[label] raises KeyError")),
    pytest.param(pd.NA, id="NA", marks=pytest.mark.skipif(
        PANDAS_2, reason="on pandas 2 the views fail over a label NA: boolean value of NA is ambiguous")),
    pytest.param(pd.NaT, id="NaT"),
    pytest.param(("a", np.nan), id="levels-ending-in-nan"),
    pytest.param((None, "x"), id="levels-starting-with-None"),
]


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("missing", MISSING_LABELS)
def test_a_label_that_is_a_missing_value_reaches_the_page_as_its_text(notebook, held, monkeypatch, missing, call):
    """Every message of every page a user opens is packed as the kernel packs it, warnings
    being errors (in a kernel the packer's warning is printed into the cell), on a frame with
    dates and texts of many values; a heatmap of the columns shows the label's text where it
    shows a text label's, and a click on its cell compares the column itself."""
    refused = packed_as_the_kernel_does(monkeypatch)
    if isinstance(missing, tuple):
        labels = pd.MultiIndex.from_tuples([missing, ("b", ""), ("c", ""), ("d", "")])
    else:
        labels = [missing, "b", "c", "d"]
    df = frame(labels)
    df[df.columns[3]] = [f"t{i % (ROWS // 2)}" for i in range(ROWS)]  # more values than a class column holds
    col = df.columns[0]
    notebook["df"] = df
    shown = call(df, col, lambda i: df.columns[i])
    build_every_page(shown, held, depth=2)
    compare_from_every_score_heatmap(shown, held, df.columns, col)
    assert refused == []
    assert notices(shown) == []
    # the code shown names the label itself
    for code in [w.code for w in walk(shown) if isinstance(w, FunctionHint)]:
        name, args, kwargs = run_hint(code, df)
        for given in [*args[1:], *kwargs.values()]:
            assert isinstance(df[given], pd.Series)
