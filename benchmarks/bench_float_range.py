"""The range check of "Change data type" to a float type narrower than float64: before
the step runs, the column's numbers are read for a finite value that the type would turn
into infinity (a refusal names the column and the range). The check reads the column in
place, in one pass; the baseline is the conversion it precedes, the step's exported code
for the column, run on the same column. Peak memory is the check's own: no copy of the
column (numpy reports its buffers to tracemalloc).
"""
import numpy as np
import pandas as pd

from common import MB, peak_memory, row, side_by_side

ROWS, QUICK_ROWS = 1_000_000, 20_000


def sources(rows):
    """(name, column, target, exported conversion of df["n"]): columns whose values fit."""
    rng = np.random.default_rng(7)
    seconds = pd.Series(pd.to_timedelta(rng.integers(-60_000, 60_000, rows), unit="s")).astype("timedelta64[s]")
    seconds[::10] = pd.NaT
    return [
        ("float64 to float32", pd.Series(rng.normal(size=rows) * 1e30), "float32", "df['n'].astype('float32')"),
        ("float64 to float16", pd.Series(rng.normal(size=rows) * 1e3), "float16", "df['n'].astype('float16')"),
        ("int64 to float16", pd.Series(rng.integers(-60_000, 60_000, rows)), "float16", "df['n'].astype('float16')"),
        ("durations in seconds, 10% missing, to float16", seconds, "float16",
         "pd.to_numeric(df['n'], errors='coerce').mask(df['n'].isna()).astype('float16')"),
        ("nullable Float64 to float32", pd.Series(rng.normal(size=rows), dtype="Float64"), "float32",
         "df['n'].astype('float32')"),
    ]


def run(quick):
    from quorvex.transformations.vantreel import DTYPE_TRANSFORMATION

    rows = QUICK_ROWS if quick else ROWS
    repeats = 5 if quick else 21
    results = []
    for name, column, target, code in sources(rows):
        df = pd.DataFrame({"n": column})
        handler = DTYPE_TRANSFORMATION[target]["handler"]("n", column.dtype, bool(column.isna().any()))
        check = (None, lambda _: handler.check_values(df["n"]))
        cast = (None, lambda _: eval(code, {"pd": pd, "df": df}))
        quorvex_s, baseline_s = side_by_side(check, cast, repeats)
        peak, _ = peak_memory(lambda _: handler.check_values(df["n"]))
        results.append(row(f"float range check, {name}: {rows:,} rows, against the cast", quorvex_s, baseline_s,
                           "ratio <= 1 and no copy (peak well under the column's size)", peak_mb=peak / MB,
                           note=f"the column holds {column.memory_usage(index=False) / MB:.1f} MB"))
    return results
