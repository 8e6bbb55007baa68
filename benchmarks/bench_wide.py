"""Wide frames: a step and the interface's showing at 50, 1,000 and 3,000 columns.

The grid writes and sends the texts of one page of rows and columns, so what a step or
a showing costs beyond pandas' own work does not grow with the width of the frame.

- A step (int to float on one column, as a click on "Execute" runs it): its cost beyond
  its exported line (the step's time less the run of its code inside it), at 1,000 and
  3,000 columns against the same at 50 columns; goal: about the same. The 50-column row
  gives that cost against the line's own time.
- The interface's showing (``create_dataframe_ui``) against pandas' own HTML of the
  frame (``_repr_html_``, what a cell shows of it without quorvex); goal: ready within
  half a second of it. Its peak memory is the showing's, beyond the frame.
"""
import time

from bench_pipeline import close_widgets, exported_line, interface, own_cost, to_float, wide_frame
from common import mb, peak_memory, row, run_exported, side_by_side

ROWS, QUICK_ROWS = 30_000, 2_000
WIDTHS = (50, 1_000, 3_000)


def line_time(code, df, repeats):
    """The median time of the exported line alone, on a shallow copy of the frame."""
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run_exported(code, df)
        times.append(time.perf_counter() - start)
    return sorted(times)[len(times) // 2]


def run(quick):
    from quorvex import _environment

    _environment.DEACTIVATE_ASYNC_CALLS = True  # the step finishes before execute() returns
    rows = QUICK_ROWS if quick else ROWS
    repeats = 2 if quick else 9
    close_widgets(interface(wide_frame(10, 2)))  # the imports, outside every timing
    result, narrow = [], None
    for columns in WIDTHS:
        df = wide_frame(rows, columns)
        label = f"{rows:,} x {columns:,}"
        code = exported_line(df, lambda h: to_float(h, "c0"))
        close_widgets()
        cost = own_cost(lambda: to_float(interface(df), "c0"), code, repeats, teardown=close_widgets)
        if narrow is None:
            narrow = cost
            result.append(row(f"step int to float, {label}: cost beyond the line", cost,
                              line_time(code, df, repeats), "the wider rows' baseline",
                              note="quorvex: the step's time less the run of its code inside it; "
                                   "baseline: the exported line alone"))
        else:
            result.append(row(f"step int to float, {label}: cost beyond the line", cost, narrow, "ratio <= 1.5",
                              note=f"quorvex: the step's time less the run of its code inside it; "
                                   f"baseline: the same at {WIDTHS[0]} columns"))
        shown, html = side_by_side((None, lambda _: interface(df), close_widgets), (None, lambda _: df._repr_html_()),
                                   repeats)
        peak, _ = peak_memory(lambda _: interface(df))
        close_widgets()
        result.append(row(f"interface shown, {label}", shown, html, "quorvex <= baseline + 0.5 s", peak_mb=mb(peak),
                          note=f"quorvex: create_dataframe_ui, {shown - html:.2f} s beyond the baseline; "
                               f"baseline: pandas' own HTML of the frame"))
        del df
    return result
