"""Bulk change data types: the exported loop against a hand-written astype.

The step converts every chosen column with one loop, a column assignment per
column. The baseline is what a pandas user writes for the same columns: one astype
of the column subset, assigned back. Both run on a shallow copy of the same frame
in a fresh namespace; the loop is the code that the step exports through the
interface. pandas assigns one column at a time more slowly than it casts the
subset at once, so the goal is the ratio of the same assignments written out line
by line, measured in the same run.
"""
import gc
import statistics
import time

import numpy as np
import pandas as pd

from common import row, run_exported

ROWS, COLUMNS = 100_000, 200
QUICK_ROWS, QUICK_COLUMNS = 10_000, 50


def numeric_frame(rows, columns, seed=0):
    """Half int64 and half float64 columns c0, c1, ... without missing values."""
    rng = np.random.default_rng(seed)
    data = {}
    for i in range(columns):
        data[f"c{i}"] = rng.integers(0, 1_000, rows) if i % 2 == 0 else rng.random(rows) * 1_000
    return pd.DataFrame(data)


def exported_loop(df, target):
    """The code of one bulk step over every column, executed once through the interface."""
    from quorvex.transformation_plugins.ostmere import Ostmere
    from quorvex.wrangler import create_dataframe_ui

    hobrick = create_dataframe_ui(df, symbols={"df": df}, df_name="df").hobrick
    form = Ostmere(hobrick=hobrick)
    form.test_set_column_names(list(df.columns))
    form.test_set_target_dtype(target)
    form.execute()
    return form.get_final_code()


def measure(df, target, astype_arg, repeats):
    loop = exported_loop(df, target)
    columns = list(df.columns)
    by_hand = f"df[{columns!r}] = df[{columns!r}].astype({astype_arg!r})"
    pd.testing.assert_frame_equal(run_exported(loop, df), run_exported(by_hand, df))  # the same result
    # the same assignments written out one line per column: what the loop itself costs
    lines = "\n".join(f"df[{c!r}] = df[{c!r}].astype({astype_arg!r})" for c in columns)
    # the three in alternation, so that a slow phase of the machine hits all alike
    times = {"loop": [], "astype": [], "lines": []}
    for _ in range(repeats):
        for name, code in (("loop", loop), ("astype", by_hand), ("lines", lines)):
            gc.collect()
            start = time.perf_counter()
            run_exported(code, df)
            times[name].append(time.perf_counter() - start)
    q, b, per_line = (statistics.median(times[name]) for name in ("loop", "astype", "lines"))
    rows, cols = df.shape
    # pandas itself takes longer to assign the columns one at a time than to cast them at
    # once: the loop's goal is what the same assignments cost written out line by line
    goal = f"ratio <= {per_line / b:.2f} (the assignments line by line)"
    note = (f"the loop assigns one column at a time; the baseline casts the subset at once; the same "
            f"assignments written out line by line take {per_line * 1e3:.1f} ms ({per_line / b:.2f}x the "
            f"astype; the loop {q / per_line:.2f}x the lines)")
    return row(f"bulk {target}: {cols} columns of {rows:,} rows, exported loop vs one astype", q, b, goal, note=note)


def run(quick):
    from quorvex import _environment

    _environment.DEACTIVATE_ASYNC_CALLS = True
    rows, columns = (QUICK_ROWS, QUICK_COLUMNS) if quick else (ROWS, COLUMNS)
    repeats = 3 if quick else 11
    df = numeric_frame(rows, columns)
    return [
        measure(df, "float32", "float32", repeats),
        measure(df, "int64", "int", repeats),
    ]
