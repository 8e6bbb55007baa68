"""The comparison of two columns (`qvx.plot(df, a, b)`) over every pair of column kinds: the
classes of the relation views (numbers, two classes, a few, many, ids, dates, constants, only
missing values), containers (lists, dicts, sets), the other kinds pandas holds, on a frame long
enough for the views of many distinct values, under plain labels and under MultiIndex ones.
Every tab is built (the relation views build theirs when first opened), a row of every subset
table is selected, every message reaches the page as the kernel packs it, no view shows an
error or a traceback in its place, and the code the views show runs as pasted."""
import datetime
import decimal
import html
import itertools
import uuid

import ipywidgets
import numpy as np
import pandas as pd
import pytest
import weftpane

import quorvex as qvx
from page_packing import packed_as_the_kernel_does
from quorvex.setup import user_symbols
from quorvex.vistrel.base import FunctionHint
from test_labels import drain, notices, run_hint
from widget_tree import walk

ROWS = 400
MANY = 300  # distinct values of a many-valued column: more than a class column holds, fewer than its rows
at = np.arange(ROWS)


def few(values):
    return [values[i % len(values)] for i in range(ROWS)]


def missing(values):
    """``values`` with every fourth entry missing."""
    return pd.Series(values).mask(at % 4 == 1)


# name, entries; the relation classes first, then containers, then the other kinds
KINDS = [
    ("number", np.linspace(-3.0, 96.0, ROWS)),
    ("two", few(["yes", "no"])),
    ("few", few(list("abcde"))),
    ("many", [f"id{i % MANY}" for i in at]),
    ("id", [f"u{i}" for i in at]),
    ("date", pd.date_range("2020-01-01", periods=ROWS, freq="D")),
    ("constant", ["k"] * ROWS),
    ("only-missing", [np.nan] * ROWS),
    ("lists-few", [[i % 3] for i in at]),
    ("lists-many", [[i % MANY] for i in at]),
    ("dicts-few", [{"a": i % 3} for i in at]),
    ("dicts-many", [{"a": i % MANY} for i in at]),
    ("sets-many", [{i % MANY} for i in at]),
    ("containers-mixed", few([[1], {"a": 1}, {2}, (1, [2]), None, "t"])),
    ("bool", at % 2 == 0),
    ("timedelta", pd.to_timedelta(at % 3, unit="h")),
    ("period", pd.period_range("2020-01", periods=ROWS, freq="D")),
    ("intervals", pd.cut(at, 3)),
    ("decimal", few([decimal.Decimal("0.5"), decimal.Decimal("1"), decimal.Decimal("2.25")])),
    ("time", few([datetime.time(8), datetime.time(12, 30), None])),
    ("uuid", [uuid.UUID(int=int(i % MANY)) for i in at]),
    ("complex", few([1 + 1j, 2 - 1j, 3j])),
    ("bytes-many", [f"b{i % MANY}".encode() for i in at]),
    ("string-missing", missing(pd.array(few(["a", "b", "c"]), dtype="string"))),
    ("Int64-missing", missing(pd.array(at % 7, dtype="Int64"))),
    ("categorical-many", pd.Categorical([f"c{i % MANY}" for i in at])),
    ("float16", np.linspace(0, 600, ROWS).astype("float16")),
    ("datetime-tz", pd.date_range("2020-01-01", periods=ROWS, freq="h", tz="Europe/Berlin")),
    ("mixed-objects", few([1, "a", None])),
]
NAMES = [name for name, _ in KINDS]
# under MultiIndex labels, the kinds whose views differ by class (labels are read the same whatever the values)
LEVELLED = NAMES[:14]


def flat_frame():
    return pd.DataFrame({name: entries for name, entries in KINDS})


def levelled_frame():
    """The kinds under MultiIndex labels whose second level is "x" or "" (as a column made by a
    label of one level gets it)."""
    df = flat_frame()[LEVELLED]
    df.columns = pd.MultiIndex.from_tuples([(name, "x" if i % 2 else "") for i, name in enumerate(LEVELLED)])
    return df


FRAMES = {"flat": flat_frame(), "levelled": levelled_frame()}
PAIRS = [pytest.param("flat", a, b, id=f"{a}-{b}") for a, b in itertools.combinations(NAMES, 2)] + [
    pytest.param("levelled", a, b, id=f"levelled-{a}-{b}") for a, b in itertools.combinations(LEVELLED, 2)]


@pytest.fixture
def notebook(monkeypatch):
    namespace = {}
    monkeypatch.setattr(user_symbols, "get_user_symbols", lambda: namespace)
    return namespace


@pytest.fixture
def reported(monkeypatch):
    """The errors a widget callback reported (in a kernel: its traceback in the output)."""
    from quorvex.widgets import widget_core

    errors = []
    monkeypatch.setattr(widget_core, "_report_callback_error", lambda widget, callback, exc: errors.append(exc))
    return errors


def build_every_tab(shown, jobs, depth=2, skip=(), only=lambda tabs: True):
    """Builds every tab and accordion page below ``shown`` (of the tab sets ``only`` takes,
    the pages not titled in ``skip``), ``depth`` levels down: the comparison's tabs, then those
    of the relation views they hold."""
    opened = set()
    for _ in range(depth):
        drain(jobs)
        for widget in [w for w in walk(shown) if isinstance(w, (ipywidgets.Tab, ipywidgets.Accordion))]:
            if widget in opened or not only(widget):
                continue
            opened.add(widget)
            for index, title in enumerate(widget.titles):
                if title not in skip:
                    widget.selected_index = index  # a lazy page fills at its first selection
    drain(jobs)


def subset_tables(shown):
    return [w for w in walk(shown) if isinstance(w, weftpane.Grid) and w._handlers["selection_changed"]
            and "Subset row count" in list(w.get_changed_df().columns)]


def label_of(df, name):
    return next(label for label in df.columns if (label[0] if isinstance(label, tuple) else label) == name)


@pytest.mark.parametrize("frame, a, b", PAIRS)
def test_every_pair_of_kinds_is_compared_without_a_traceback(notebook, held, monkeypatch, reported, frame, a, b):
    """Both ways of a pair are built: the comparison's "A predicts B" and "B predicts A" tabs."""
    refused = packed_as_the_kernel_does(monkeypatch)
    df = FRAMES[frame]
    notebook["df"] = df
    before = df.copy()
    x, y = label_of(df, a), label_of(df, b)
    shown = qvx.plot(df, x, y)
    # the column summaries' tabs are the views of each column alone (test_every_column_is_summarized)
    build_every_tab(shown, held, skip={format(x), format(y)})
    tables = subset_tables(shown)
    for table in tables:
        table.select([0])  # the subset of a row, with its own tabs
    build_every_tab(shown, held, depth=1, only=lambda tabs: "Raw data view" in tabs.titles)
    assert reported == [] and refused == []
    # a kind a view has no drawing for gets its notice, which says how to convert the column
    assert [said for said in notices(shown) if "To see its values, " not in said] == []
    # the hints run as pasted and name the columns compared; a subset's expression selects rows of the frame
    hints = [run_hint(w.code, df) for w in walk(shown) if isinstance(w, FunctionHint)]
    assert [(name, args[0] is df, args[1:]) for name, args, _ in hints][:1] == [("plot", True, (x, y))]
    headers = [w.value for w in walk(shown) if str(getattr(w, "value", "")).startswith("<h3>Selected subset:</h3>")]
    assert len(headers) == len(tables)
    for header in headers if frame == "levelled" else ():  # the labels of MultiIndex columns
        for code in [html.unescape(part) for part in header.split("<br>")[1:]]:
            selected = eval(code, {"df": df, "pd": pd})
            assert len(selected) > 0 and selected.index.isin(df.index).all()
    pd.testing.assert_frame_equal(df, before)


@pytest.mark.parametrize("frame, name", [pytest.param("flat", n, id=n) for n in NAMES] +
                         [pytest.param("levelled", n, id=f"levelled-{n}") for n in LEVELLED])
def test_every_column_is_summarized(notebook, held, monkeypatch, reported, frame, name):
    """The summary of each column, as the comparison's tab of the column shows it."""
    refused = packed_as_the_kernel_does(monkeypatch)
    df = FRAMES[frame]
    notebook["df"] = df
    shown = qvx.plot(df, label_of(df, name))
    build_every_tab(shown, held)
    assert reported == [] and refused == []
    assert [said for said in notices(shown) if "To see its values, " not in said] == []
