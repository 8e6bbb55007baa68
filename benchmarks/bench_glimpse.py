"""The glimpse table over a long, wide frame of mixed types, against the bare pandas
passes its exact figures need (one missing count and one distinct count per column):
the whole table, and its exact pass alone on a pool of 1, 2 and 8 threads; the whole
table at 100,000 rows, where the widgets' fixed cost weighs most; and the wrangler's
grid over the frame, which sends one page of rows to the page."""
import os
import statistics
import time

import numpy as np
import pandas as pd

from common import row, side_by_side

ROWS, QUICK_ROWS = 1_000_000, 50_000
COLUMNS = 50
THREADS = (1, 2, 8)


def mixed_types_frame(rows, columns=COLUMNS):
    """Integers, floats with missing values, short texts, booleans, datetimes and categories."""
    rng = np.random.default_rng(3)
    names = np.array(["ann", "bo", "cy", "dee", "eli", "fay", "gus", "hal"])
    makers = [
        lambda: rng.integers(0, 1_000, rows),
        lambda: np.where(rng.random(rows) < 0.1, np.nan, rng.random(rows)),
        lambda: pd.Series(names[rng.integers(0, len(names), rows)], dtype="str"),
        lambda: rng.random(rows) < 0.5,
        lambda: np.datetime64("2000-01-01") + rng.integers(0, 9_000, rows).astype("timedelta64[D]"),
        lambda: pd.Categorical(names[rng.integers(0, len(names), rows)]),
    ]
    return pd.DataFrame({f"c{i}": makers[i % len(makers)]() for i in range(columns)})


def counting_frame(rows):
    """50 columns: 20 float with missing values, 15 int, 10 text of 5 to ``rows``
    distinct values (str dtype, some missing), 3 datetime, 2 bool."""
    rng = np.random.default_rng(5)
    data = {}
    for i in range(20):
        data[f"f{i}"] = np.where(rng.random(rows) < 0.1, np.nan, rng.random(rows).round(i % 6 + 1))
    for i in range(15):
        data[f"i{i}"] = rng.integers(0, 10 ** (i % 7 + 1), rows)
    for i, distinct in enumerate(np.geomspace(5, rows, 10).astype(int)):
        texts = np.char.add("t", rng.integers(0, distinct, rows).astype(str)).astype(object)
        texts[rng.random(rows) < 0.05] = None
        data[f"t{i}"] = pd.Series(texts, dtype="str")
    for i in range(3):
        data[f"d{i}"] = np.datetime64("2000-01-01") + rng.integers(0, 10 ** (i + 3), rows).astype("timedelta64[s]")
    for i in range(2):
        data[f"b{i}"] = rng.random(rows) < 0.3
    return pd.DataFrame(data)


def bare_pass(df, columns):
    for column in columns:
        df[column].isna().sum()
        df[column].nunique()


def exact_pass(df, threads, repeats):
    """Median times of the table's exact pass on a pool of ``threads`` and of the bare
    pandas pass, in alternation. The exact pass runs from the table's last showing of its
    rows (the end of the sampled first pass) to the end of the table: the counting of
    every column and the rows' new figures."""
    from quorvex.vistrel import __modules__ as views

    class Timed(views.GlimpseTable):
        def set_content(self, *widgets):
            self.shown = time.perf_counter()
            super().set_content(*widgets)

    columns = list(df.columns)
    table_times, bare_times = [], []
    former = os.environ.get("QUORVEX_GLIMPSE_THREADS")
    os.environ["QUORVEX_GLIMPSE_THREADS"] = str(threads)
    try:
        for _ in range(repeats):
            table = Timed(df, df_column_indices=columns)
            table_times.append(time.perf_counter() - table.shown)
            table.close()
            start = time.perf_counter()
            bare_pass(df, columns)
            bare_times.append(time.perf_counter() - start)
    finally:
        if former is None:
            del os.environ["QUORVEX_GLIMPSE_THREADS"]
        else:
            os.environ["QUORVEX_GLIMPSE_THREADS"] = former
    return statistics.median(table_times), statistics.median(bare_times)


def run(quick):
    from quorvex.helper.utils import async_jobs
    from quorvex.vistrel import __modules__ as views

    df = mixed_types_frame(QUICK_ROWS if quick else ROWS)
    columns = list(df.columns)
    repeats = 3 if quick else 5

    def glimpse_table(_):
        views.GlimpseTable(df, df_column_indices=columns)

    def bare_passes(_):
        bare_pass(df, columns)

    with async_jobs.use("inline"):
        table, baseline = side_by_side((None, glimpse_table), (None, bare_passes), repeats)

        counted = counting_frame(QUICK_ROWS if quick else ROWS)
        counted_size = f"{len(counted):,} x {counted.shape[1]}"
        cpus = os.cpu_count()
        goals = {1: "none (one thread)", 2: "ratio <= 1.0", 8: "ratio <= 0.5"}
        passes = []
        for threads in THREADS:
            exact, bare = exact_pass(counted, threads, repeats)
            passes.append(row(
                f"glimpse exact pass, {counted_size}, {threads} thread{'s' if threads > 1 else ''}", exact, bare,
                goals[threads],
                note=f"pool of {threads} thread(s) (QUORVEX_GLIMPSE_THREADS) on {cpus} CPUs; 20 float, 15 int, "
                     f"10 str of 5 to {len(counted):,} distinct values, 3 datetime, 2 bool columns; baseline: "
                     f"isna().sum() and nunique() per column"))
        del counted

        small = mixed_types_frame(100_000)
        small_columns = list(small.columns)
        small_table, small_baseline = side_by_side(
            (None, lambda _: views.GlimpseTable(small, df_column_indices=small_columns).close()),
            (None, lambda _: bare_pass(small, small_columns)), 3 if quick else 9)

        from ipydatagrid import DataGrid

        from quorvex.wrangler import _frame_view

        made = []

        def wrangler_grid(_):
            made.append(_frame_view(df, "df"))  # the wrangler's grid itself

        def bare_grid(_):
            made.append(DataGrid(df.head(100)))

        def close_grids(_=None):
            while made:
                made.pop().close()

        grid, one_page = side_by_side((None, wrangler_grid, close_grids), (None, bare_grid, close_grids), repeats)
        wrangler_grid(None)
    sent = len(made[-1].page_frame())
    size = f"{len(df):,} x {df.shape[1]}"
    return [
        row(f"glimpse exact figures, {size}", table, baseline, "ratio <= 1.5",
            note="quorvex: the glimpse table (sampled first pass, then exact); baseline: isna().sum() and "
                 "nunique() per column"),
        *passes,
        row(f"glimpse table, {len(small):,} x {small.shape[1]}", small_table, small_baseline, "ratio <= 1.3",
            note="the whole table, its widgets included (50 rows), against the bare pandas pass"),
        row(f"wrangler grid, {size}", grid, one_page, f"rows sent <= {100:,}",
            note=f"rows sent to the page: {sent:,} of {len(df):,}; baseline: a bare grid over 100 rows"),
    ]
