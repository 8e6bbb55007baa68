"""The glimpse's missing and distinct counts for every kind of column: the same
figures as pandas' `isna().sum()` and `nunique()` (an object column: the distinct
texts of its present entries, as the same texts of pandas' str dtype count), on short frames and on long ones
whose exact figures follow the sample's."""
import datetime
import decimal
import os
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import quorvex

SRC = os.path.dirname(os.path.dirname(os.path.abspath(quorvex.__file__)))

N = 10_021  # longer than the glimpse's sample: the table shows the exact figures of the whole frame
# long enough that the pass takes every thread it is given (it takes one per quarter million values at most)
POOLED = 100_000


def nan_payloads():
    bits = np.array([0x7FF8000000000001, 0x7FF8000000000002, 0xFFF8000000000000, 0x7FF0000000000001], np.uint64)
    return bits.view(np.float64)


def cycle(values, dtype=None, n=12):
    """``values`` repeated over ``n`` rows."""
    if isinstance(values, pd.api.extensions.ExtensionArray):
        return pd.Series(values.take(np.arange(n) % len(values)))
    return pd.Series([values[i % len(values)] for i in range(n)], dtype=dtype)


paris = pd.DatetimeIndex(["2021-10-31 00:30", "2021-10-31 01:30", None], tz="UTC").tz_convert("Europe/Paris")
KINDS = [
    # float: NaN missing, -0.0 equal to 0.0, every NaN payload missing
    ("float64", lambda n: cycle([1.5, np.nan, -0.0, 0.0, np.inf, -np.inf, *nan_payloads()], n=n)),
    ("float32", lambda n: cycle(np.array([0.1, np.nan, -0.0, 0.0, 3e38], np.float32), n=n)),
    ("float64 distinct", lambda n: pd.Series(np.where(np.arange(n) % 7 == 0, np.nan, np.arange(n) / 3))),
    ("int64 narrow", lambda n: pd.Series(np.arange(n) % 97 - 40)),
    ("int64 wide", lambda n: pd.Series(np.arange(n, dtype=np.int64) * 7_919_000_000_003)),
    ("int64 extremes", lambda n: cycle([np.iinfo(np.int64).min, np.iinfo(np.int64).max, 0, -1], "int64", n)),
    ("uint64 beyond int64", lambda n: cycle([2**64 - 1, 2**63, 0, 5], "uint64", n)),
    ("int8", lambda n: cycle([-128, 127, 0], "int8", n)),
    ("uint16", lambda n: pd.Series((np.arange(n) % 65536).astype(np.uint16))),
    ("int32 strided", lambda n: pd.DataFrame(np.arange(2 * n, dtype=np.int32).reshape(n, 2) % 1000)[1]),
    ("bool", lambda n: cycle([True, False, True], "bool", n)),
    ("datetime", lambda n: cycle([pd.Timestamp("2020-01-01"), pd.NaT, pd.Timestamp("2020-01-01 00:00:01")], n=n)),
    ("datetime seconds", lambda n: cycle(np.array(["2000-01-01", "NaT", "1970-01-01"], "datetime64[s]"), n=n)),
    # two instants with the same wall time (the clock goes back) stay two values
    ("datetime with time zone", lambda n: cycle(paris.array, n=n)),
    ("timedelta", lambda n: cycle(pd.to_timedelta([1, None, 2, 1], unit="s").array, n=n)),
    ("categorical", lambda n: cycle(pd.Categorical(["a", None, "b"], categories=["a", "b", "unused"]), n=n)),
    ("Int64", lambda n: cycle(pd.array([1, None, -5], dtype="Int64"), n=n)),
    ("UInt8", lambda n: cycle(pd.array([255, None, 0], dtype="UInt8"), n=n)),
    ("Float64", lambda n: cycle(pd.array([0.0, -0.0, None, 2.5], dtype="Float64"), n=n)),
    ("boolean", lambda n: cycle(pd.array([True, None, False], dtype="boolean"), n=n)),
    ("str", lambda n: cycle(["a", None, "é", "€", "😀", "nan", "a\x00b", "sur\ud800", ""], "str", n)),
    ("str distinct", lambda n: pd.Series([f"v{i}" if i % 5 else None for i in range(n)], dtype="str")),
    ("string", lambda n: cycle(["x", None, "X", "ẋ"], "string", n)),
    # missing entries are no values; the text "None" is one
    ("object texts", lambda n: cycle(["a", None, np.nan, pd.NA, pd.NaT, "None", "b", "Ā"], object, n)),
    ("object texts, no missing", lambda n: cycle(["a", "b"], object, n)),
    ("object float NaN only", lambda n: cycle([np.nan, np.float64("nan")], object, n)),
    ("object mixed", lambda n: cycle([1, "1", 1.0, None, True], object, n)),
    ("object lists", lambda n: cycle([[1], [1], {"a": 1}, None, (1,)], object, n)),
    ("object decimals", lambda n: cycle([decimal.Decimal("NaN"), decimal.Decimal(1), "NaN"], object, n)),
    ("object dates", lambda n: cycle([datetime.date(2020, 1, 1), None], object, n)),
    ("object str subclass", lambda n: cycle([np.str_("a"), "a", None], object, n)),
    ("interval", lambda n: cycle(pd.arrays.IntervalArray.from_breaks([0, 1, 3]), n=n)),
    ("period", lambda n: cycle(pd.period_range("2020-01", periods=3, freq="M").array, n=n)),
    ("complex", lambda n: cycle([1 + 1j, np.nan, 1 + 1j], "complex128", n)),
    ("float16", lambda n: cycle([1.0, np.nan, -0.0, 0.0], "float16", n)),
]


def hashable_or_text(value):
    try:
        hash(value)
    except TypeError:
        return str(value)
    return value


def pandas_figures(series):
    """(missing count, distinct count) as pandas gives them; entries that cannot be hashed
    count by their text."""
    distinct = series.map(hashable_or_text, na_action="ignore").nunique() if series.dtype == object else series.nunique()
    return series.isna().sum(), distinct


def kinds_frame(n):
    return pd.DataFrame({name: make(n) for name, make in KINDS})


def shown_figures(views, df):
    from quorvex.widgets import GlimpseRow

    table = views.GlimpseTable(df, df_column_indices=list(df.columns))
    return {row.name: (row.missings_count, row.unique_count, row.loading)
            for row in table.children if isinstance(row, GlimpseRow)}


@pytest.mark.parametrize("rows", [12, N, POOLED], ids=["short", "long", "pooled"])
@pytest.mark.parametrize("threads", ["1", "3"])
def test_every_kind_of_column_is_counted_as_pandas_counts_it(views, monkeypatch, rows, threads):
    monkeypatch.setenv("QUORVEX_GLIMPSE_THREADS", threads)
    df = kinds_frame(rows)
    shown = shown_figures(views, df)
    expected = {name: (*pandas_figures(df[name]), False) for name in df.columns}
    assert shown == expected


@pytest.mark.parametrize("name, make", KINDS, ids=[k for k, _ in KINDS])
def test_the_figure_methods_count_one_column_as_pandas(views, name, make):
    from quorvex.vistrel.__modules__ import GlimpseTable

    df = pd.DataFrame({"col": make(30)})
    table = GlimpseTable(df, df_column_indices=[])
    missing, distinct = pandas_figures(df["col"])
    assert table.missings(df, "col") == (missing, missing / 30 * 100)
    assert type(table.missings(df, "col")[0]) is type(missing)  # a numpy integer, as pandas' sum gives it
    assert table.uniques(df, "col") == (distinct, distinct / 30 * 100)


# pandas' own dtype of texts: "str" from pandas 3; before it, "str" writes None and NaN as texts
TEXT_DTYPE = "str" if int(pd.__version__.split(".")[0]) >= 3 else "string"


@pytest.mark.parametrize("rows", [8, N], ids=["short", "long"])
def test_an_object_column_reads_as_the_same_texts_of_str_dtype(views, rows):
    entries = cycle(["a", "b", None, None, np.nan, "a", "a", "b"], object, rows)
    df = pd.DataFrame({"object": entries, "str": entries.astype(TEXT_DTYPE), "lists": entries.map(lambda v: [v])})
    df.loc[df["object"].isna(), "lists"] = None
    shown = shown_figures(views, df)
    assert shown["object"] == shown["str"] == (entries.isna().sum(), 2, False)
    assert shown["lists"][1] == 2  # entries that cannot be hashed count by their text, missing ones not
    table = views.GlimpseTable(df.iloc[:8], df_column_indices=[])
    assert [table.uniques(df.iloc[:8], c)[0] for c in df] == [2, 2, 2]


def test_the_user_frame_is_read_not_changed(views):
    df = kinds_frame(40)
    before = df.copy(deep=True)
    shown_figures(views, df)
    pd.testing.assert_frame_equal(df, before)


@pytest.mark.parametrize("threads", ["0", "many", "-2", "1"])
def test_a_thread_setting_that_is_no_positive_number_counts_with_the_default(views, monkeypatch, threads):
    monkeypatch.setenv("QUORVEX_GLIMPSE_THREADS", threads)
    df = pd.DataFrame({"a": np.arange(100_000) % 13, "b": pd.Series(np.arange(100_000) % 7).astype(str)})
    assert shown_figures(views, df) == {"a": (0, 13, False), "b": (0, 7, False)}



@pytest.mark.parametrize("width", [8, 200], ids=["short texts", "long texts"])
def test_texts_written_over_in_place_during_the_pass_are_counted_as_read(views, monkeypatch, width):
    # the user's code may write into a column while the glimpse counts in the background: the texts it
    # replaces are freed and their memory taken by new texts, yet the pass counts the texts it read
    entries = np.array([f"{i:0{width}d}" for i in range(POOLED)], dtype=object)
    df = pd.DataFrame({"col": entries}, copy=False)  # the frame's column is the user's own array
    table = views.GlimpseTable(df, df_column_indices=[])
    refill = []

    def write_in_place():  # once the texts are read, before they are counted
        entries[:] = "new"  # the frame no longer holds the texts read: they are freed
        refill.extend("".join(["z"] * width) for _ in range(POOLED))  # new texts, all alike, in their memory

    monkeypatch.setattr(views, "_texts_read_hook", write_in_place, raising=False)
    assert table.uniques(df, "col") == (POOLED, 100.0)
    assert df["col"].eq("new").all() and len(refill) == POOLED


@pytest.mark.parametrize("values", [
    pytest.param(np.r_[np.arange(79_999) % 59_999, 4_500_000], id="a bit per possible value"),
    pytest.param(np.arange(80_000) % 60_000 * 7_919, id="hashed"),
    pytest.param(np.arange(80_000) % 60_000 * 0.37, id="floats, counted part by part"),
    pytest.param(np.array([f"t{i % 60_000}" for i in range(80_000)], dtype=object), id="texts"),
])
def test_many_distinct_values_are_counted_exactly(views, values):
    df = pd.DataFrame({"col": values})
    assert shown_figures(views, df) == {"col": (0, 60_000, False)}


PEAK_OF_A_PASS = """
import numpy as np, pandas as pd
from quorvex.vistrel.__modules__ import GlimpseTable

def status(key):
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith(key)) * 1024

entries = np.full({rows}, "a", dtype=object)
entries[-1] = 1  # the last entry is no text: each column is left to pandas' path
df = pd.DataFrame({{f"c{{i}}": entries.copy() for i in range({columns})}})
GlimpseTable(df.head(50), df_column_indices=list(df.columns))
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")  # the peak starts anew from here
before = status("VmRSS")
GlimpseTable(df, df_column_indices=list(df.columns))
print(status("VmHWM") - before)
"""


@pytest.mark.skipif(not os.path.exists("/proc/self/clear_refs"), reason="needs Linux' peak memory reset")
@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer's own bookkeeping outweighs the memory measured")
def test_object_columns_left_to_pandas_do_not_keep_their_texts_read_for_the_pass(tmp_path):
    # each column's texts are read (16 bytes a row) before its one non-text entry shows it is pandas' to count;
    # they are let go at once, not kept until all columns are counted
    rows, columns = 300_000, 16
    env = dict(os.environ, PYTHONPATH=SRC, QUORVEX_GLIMPSE_THREADS="1")
    done = subprocess.run([sys.executable, "-c", PEAK_OF_A_PASS.format(rows=rows, columns=columns)], cwd=tmp_path,
                          env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) < 16 * rows * columns / 2
