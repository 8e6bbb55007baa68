"""A step through the interface against the exported pandas line alone.

Every step runs as a user's click on "Execute" does: an interface over the frame
(data frame manager and wrangler), a transformation form, then its execution. The
baseline runs the code that the step exports, on the same frame, in a fresh
namespace. The forms are made outside the timed part; a new interface is made for
every repeat, so each timed step is the first step of its manager.
"""
import numpy as np
import pandas as pd

from common import mb, peak_memory, row, run_exported, side_by_side

ROWS, QUICK_ROWS = 1_000_000, 20_000


def wide_frame(rows, columns, seed=0):
    """Half int64 and half float64 columns c0, c1, ...; with ``text`` also a date
    column "when" (text such as 2021-03-04) and two name columns."""
    rng = np.random.default_rng(seed)
    data = {}
    for i in range(columns):
        data[f"c{i}"] = rng.integers(0, 1_000, rows) if i % 2 == 0 else rng.random(rows)
    return pd.DataFrame(data)


def mixed_frame(rows):
    """50 columns: dates as text, two name columns, 47 numeric columns."""
    rng = np.random.default_rng(1)
    df = wide_frame(rows, 47)
    days = np.datetime64("2000-01-01") + rng.integers(0, 9_000, rows).astype("timedelta64[D]")
    df["when"] = pd.Series(np.datetime_as_string(days, unit="D"), dtype="str")
    names = np.array(["ann", "bo", "cy", "dee", "eli", "fay", "gus", "hal"])
    df["first"] = pd.Series(names[rng.integers(0, len(names), rows)], dtype="str")
    df["last"] = pd.Series(names[rng.integers(0, len(names), rows)], dtype="str")
    return df


def interface(df):
    from quorvex.wrangler import create_dataframe_ui

    return create_dataframe_ui(df, symbols={"df": df}, df_name="df").hobrick


def close_widgets(_=None):
    """Closes every widget made so far: an interface left behind by one repeat
    would otherwise stay registered, with its frames, and weigh on the next."""
    import ipywidgets

    ipywidgets.Widget.close_all()


def bare_manager(df):
    """The data frame manager alone: the step pipeline without the wrangler's views."""
    from quorvex.hobrick import Hobrick

    return Hobrick(df, symbols={"df": df}, df_name="df")


def to_float(hobrick, column):
    from quorvex.transformations.vantreel import Vantreel

    form = Vantreel(hobrick=hobrick, column=column)
    form.test_set_target_dtype("float64")
    return form


def to_datetime(hobrick, column):
    from quorvex.transformations.vantreel import ToDatetimeTransformer

    form = ToDatetimeTransformer(hobrick=hobrick, column=column)
    form.test_set_string_format("%Y-%m-%d")
    return form


def formula(hobrick, new_column, text):
    from quorvex.transformations.pellory import Pellory

    form = Pellory(hobrick=hobrick)
    form.new_column_input.value, form.formula_input.value = new_column, text
    return form


def exported_line(df, make_form):
    """The code that the step exports, run once through the interface."""
    form = make_form(interface(df))
    form.execute()
    return form.get_final_code()


def measure_step(name, df, make_form, goal, repeats, changed, memory=True, note=""):
    """One row: the step's median time against its exported line's, and the peak
    memory of the step beyond what existed before it, in MB, against the new
    column's size."""
    code = exported_line(df, make_form)
    quorvex = (lambda: make_form(interface(df)), lambda form: form.execute(), close_widgets)
    baseline = (lambda: None, lambda _: run_exported(code, df))
    q, b = side_by_side(quorvex, baseline, repeats)
    peak = None
    if memory:
        close_widgets()
        step_peak, _ = peak_memory(lambda form: form.execute(), setup=lambda: make_form(interface(df)))
        alone_peak, _ = peak_memory(lambda form: form.execute(), setup=lambda: make_form(bare_manager(df)))
        line_peak, _ = peak_memory(lambda _: run_exported(code, df))
        column = run_exported(code, df)[changed].memory_usage(index=False, deep=True)
        peak = mb(step_peak)
        note = (note + " " if note else "") + (
            f"extra peak memory {step_peak / column:.2f}x the changed column ({mb(column):.1f} MB; "
            f"the step pipeline without the wrangler's views {alone_peak / column:.2f}x, "
            f"the line alone {line_peak / column:.2f}x)")
    return row(name, q, b, goal, peak_mb=peak, note=note)


def own_cost(make_form, code, repeats, teardown=None):
    """The median time of a step beyond running its exported ``code``: each repeat times
    ``form.execute()`` and, inside it, every run of ``code`` (builtins.exec is wrapped
    while the step runs), and keeps the difference. It is the cost of the step's own
    calls, measured within one run, so it cannot come out below zero as the
    difference of two separately measured medians can."""
    import builtins
    import statistics
    import time

    real_exec = builtins.exec
    costs = []
    for _ in range(repeats):
        form = make_form()
        inside = []

        def timed_exec(source, *args, **kwargs):
            if source != code:
                return real_exec(source, *args, **kwargs)
            start = time.perf_counter()
            try:
                return real_exec(source, *args, **kwargs)
            finally:
                inside.append(time.perf_counter() - start)

        builtins.exec = timed_exec
        try:
            start = time.perf_counter()
            form.execute()
            total = time.perf_counter() - start
        finally:
            builtins.exec = real_exec
        if len(inside) != 1:
            raise RuntimeError(f"the step ran its code {len(inside)} times, not once")
        costs.append(total - inside[0])
        if teardown is not None:
            teardown()
    return statistics.median(costs)


def renders_and_grids(make_steps):
    """(wrangler renders, data grids still open) of an interface built and stepped by ``make_steps``."""
    from ipydatagrid import DataGrid
    from ipywidgets.widgets.widget import _instances

    from quorvex.wrangler import Wrangler

    close_widgets()
    renders = []
    render = Wrangler.render
    Wrangler.render = lambda self: (renders.append(1), render(self))[-1]
    try:
        make_steps()
    finally:
        Wrangler.render = render
    return len(renders), sum(isinstance(w, DataGrid) for w in list(_instances.values()))


def ten_steps(df, repeats):
    """Ten int-to-float steps on ten columns with the default undo window: time of
    the ten executions against the ten exported lines, and the memory the manager
    still holds afterwards beyond the user's frame."""
    columns = [c for c in df.columns if df[c].dtype == np.int64][:10]

    def steps(_, make=interface, codes=None):
        hobrick = make(df)
        for column in columns:
            form = to_float(hobrick, column)
            form.execute()
            if codes is not None:
                codes.append(form.get_final_code())
        return hobrick

    codes = []
    steps(None, make=bare_manager, codes=codes)

    def lines(_):
        namespace = {"df": df.copy(deep=False), "pd": pd, "np": np}
        for code in codes:
            exec(code, namespace)
        return namespace["df"]

    q, b = side_by_side((None, steps, close_widgets), (None, lines), repeats)
    close_widgets()
    _, held = peak_memory(steps)
    renders, grids = renders_and_grids(lambda: steps(None))
    close_widgets()
    _, held_alone = peak_memory(lambda _: steps(_, make=bare_manager))
    frame = df.memory_usage(index=True, deep=True).sum()
    changed = len(columns) * len(df) * 8
    note = (f"the interface holds {mb(held):.0f} MB beyond the user's frame ({mb(frame):.0f} MB), "
            f"{held / changed:.2f}x the ten changed columns ({mb(changed):.1f} MB); "
            f"the manager without the wrangler's views {held_alone / changed:.2f}x; "
            f"{renders} renders of the wrangler and {grids} data grid(s) open after the ten steps")
    return row("10 steps int to float (undo window 5)", q, b, "held <= changed columns", peak_mb=mb(held), note=note)


def run(quick):
    from quorvex import _environment

    _environment.DEACTIVATE_ASYNC_CALLS = True  # the step finishes before execute() returns
    rows = QUICK_ROWS if quick else ROWS
    repeats = 2 if quick else 7
    cheap = 3 if quick else 21  # a cheap step is a few ms: more repeats against the machine's noise
    df = mixed_frame(rows)
    label = f"{rows:,} x {df.shape[1]}"
    result = [
        measure_step(f"step text to datetime, {label}", df, lambda h: to_datetime(h, "when"), "ratio <= 1.05",
                     repeats, "when"),
        measure_step(f"step formula over two columns, {label}", df,
                     lambda h: formula(h, "full", 'first + " " + last'), "ratio <= 1.05", repeats, "full"),
        measure_step(f"step int to float, {label}", df, lambda h: to_float(h, "c0"), "extra peak <= 2x column",
                     cheap, "c0"),
    ]
    overheads = []
    for columns in (10, 100):
        narrow = wide_frame(rows, columns)
        entry = measure_step(f"step int to float, {rows:,} x {columns}", narrow, lambda h: to_float(h, "c0"),
                             "cost beyond the line: same at 10 and 100 columns", cheap, "c0",
                             memory=columns == 100)
        code = exported_line(narrow, lambda h: to_float(h, "c0"))
        with_views = own_cost(lambda: to_float(interface(narrow), "c0"), code, cheap, teardown=close_widgets)
        alone = own_cost(lambda: to_float(bare_manager(narrow), "c0"), code, cheap)
        overheads.append((with_views, alone))
        result.append(entry)
        del narrow
    (ui10, alone10), (ui100, alone100) = overheads
    result[-1]["note"] = (
        f"cost beyond the line (the step's time less the run of its code inside it, median of {cheap}) "
        f"{ui10 * 1e3:.1f} ms at 10 columns, {ui100 * 1e3:.1f} ms at 100 columns; "
        f"of it the step pipeline without the wrangler's views {alone10 * 1e3:.1f} ms and {alone100 * 1e3:.1f} ms; "
        + result[-1].get("note", ""))
    result.append(ten_steps(df, 1 if quick else 5))
    return result
