"""The glimpse table over a long, wide frame of mixed types, against the bare pandas
passes its exact figures need (one missing count and one distinct count per column);
and the wrangler's grid over that frame, which sends one page of rows to the page."""
import numpy as np
import pandas as pd

from common import row, side_by_side

ROWS, QUICK_ROWS = 1_000_000, 50_000
COLUMNS = 50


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


def run(quick):
    from quorvex.helper.utils import async_jobs
    from quorvex.vistrel import __modules__ as views

    df = mixed_types_frame(QUICK_ROWS if quick else ROWS)
    columns = list(df.columns)
    repeats = 3 if quick else 5

    def glimpse_table(_):
        views.GlimpseTable(df, df_column_indices=columns)

    def bare_passes(_):
        for column in columns:
            df[column].isna().sum()
            df[column].nunique()

    with async_jobs.use("inline"):
        table, baseline = side_by_side((None, glimpse_table), (None, bare_passes), repeats)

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
        row(f"wrangler grid, {size}", grid, one_page, f"rows sent <= {100:,}",
            note=f"rows sent to the page: {sent:,} of {len(df):,}; baseline: a bare grid over 100 rows"),
    ]
