"""Memory as a user meets it: a cell run again and again, and undo followed by a new step.

The cell makes a frame and shows it, 20 times, as a kernel runs it (each execution a
request naming the cell, IPython's "pre_run_cell" event, the interface built on the
background worker): with pandas' own display (the bare cell), with quorvex's toggle row
and interface, and with the interface opened. Then 10 rounds of a new step and its
undo over the frame's interface: each new step discards the step undone before it. The
process's RSS is read after every run and round with no explicit garbage collection,
since a kernel seldom runs a full one: what quorvex closes must free its frames by
reference counting alone. The times are a run's (a round's) against the bare pandas
work (the bare cell; making the step's column on a copy of the frame)."""
import itertools
import os
import statistics
import time

from bench_pipeline import QUICK_ROWS, ROWS, mixed_frame
from common import mb, row

RUNS, QUICK_RUNS = 20, 5
ROUNDS, QUICK_ROUNDS = 10, 3


def rss_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


class _Kernel:
    """What quorvex reads of the kernel: the request it handles now."""

    def __init__(self):
        self.parent = {}

    def get_parent(self, channel="shell"):
        return self.parent


def settled_cells(shell):
    """``run_cell(source, cell_id)``: ``source`` run in ``shell`` (whose ``kernel`` is a ``_Kernel``)
    as the kernel runs the notebook cell ``cell_id``, its background jobs waited for and what
    its closings set aside settled, as the kernel's event loop does once it has handled it."""
    from quorvex.helper.closing import settle
    from quorvex.helper.utils import async_jobs

    requests = itertools.count()

    def run_cell(source, cell_id="cell"):
        shell.kernel.parent = {"header": {"msg_type": "execute_request", "msg_id": f"request-{next(requests)}"},
                               "metadata": {"cellId": cell_id}}
        shell.run_cell(source).raise_error()
        async_jobs.wait(600)
        settle()

    return run_cell


def _levels(values):
    """The RSS after each run, as text: first, median and last, in MB."""
    return f"{mb(values[0]):,.0f} / {mb(statistics.median(values)):,.0f} / {mb(values[-1]):,.0f} MB"


def run(quick):
    from IPython.core.interactiveshell import InteractiveShell
    from ipywidgets.widgets.widget import _instances

    from quorvex import config
    from quorvex.helper.utils import async_jobs
    from quorvex.setup import kelderin

    rows = QUICK_ROWS if quick else ROWS
    runs = QUICK_RUNS if quick else RUNS
    rounds = QUICK_ROUNDS if quick else ROUNDS
    shell = InteractiveShell.instance()
    shell.kernel = _Kernel()  # the interface is built on the worker thread, as in a kernel
    kelderin.display = lambda bundle, **kwargs: None  # no front end: the bundles go nowhere
    shell.user_ns.update(mixed_frame=mixed_frame, rows=rows)
    requests = itertools.count()

    def run_cell(source, cell_id="cell"):
        shell.kernel.parent = {"header": {"msg_type": "execute_request", "msg_id": f"request-{next(requests)}"},
                               "metadata": {"cellId": cell_id}}
        start = time.perf_counter()
        shell.run_cell(source).raise_error()
        async_jobs.wait(600)  # the interface is ready
        return time.perf_counter() - start

    def cell_runs(cell_id):
        """(times, RSS after each run, live widgets after the last run) of the cell run again."""
        times, levels = [], []
        for _ in range(runs):
            times.append(run_cell("df = mixed_frame(rows)\ndisplay(df)", cell_id=cell_id))
            levels.append(rss_bytes())
        widgets = len(_instances)
        run_cell("del df", cell_id=cell_id)  # the cell's last run: its output closes
        return times, levels, widgets

    kelderin.extend_pandas_kelderin()
    run_cell("import pandas as pd\ndisplay(mixed_frame(100))", cell_id="warm-up")  # what every run imports
    kelderin.reset_pandas_kelderin()
    bare_times, bare_levels, _ = cell_runs("bare pandas")
    kelderin.extend_pandas_kelderin()
    size = f"{rows:,} x 50"
    table = []
    for opened in (False, True):
        config.SHOW_QUORVEX_UI = opened
        times, levels, widgets = cell_runs("interface opened" if opened else "toggle row")
        note = (f"RSS after each run (first / median / last): {_levels(levels)}, the bare cell "
                f"{_levels(bare_levels)}; median {statistics.median(levels) / statistics.median(bare_levels):.2f} x "
                f"the bare cell's; {widgets:,} live widgets after the last run; baseline: the cell with pandas' "
                f"own display")
        name = f"cell run {runs} times, {size}" + (", interface opened" if opened else "")
        table.append(row(name, statistics.median(times), statistics.median(bare_times),
                         "RSS within a few percent of the bare cell", peak_mb=mb(max(levels)), note=note))
    table.append(_undo_rounds(rows, rounds))
    return table


def _undo_rounds(rows, rounds):
    """Rounds of a new step and its undo over the interface of a frame: RSS after each."""
    from quorvex.helper.utils import async_jobs
    from quorvex.transformations.pellory import Pellory
    from quorvex.wrangler import create_dataframe_ui

    df = mixed_frame(rows)
    column = "c0"  # numeric
    section = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    section.show_ui()
    wrangler = section.hobrick.wrangler
    times, bare_times, levels = [], [], []
    with async_jobs.use("inline"):
        for number in range(rounds + 1):
            start = time.perf_counter()
            step = wrangler.open_transformation(Pellory)
            step.new_column_input.value, step.formula_input.value = f"step_{number}", f"{column} * 2"
            step.execute()
            del step
            wrangler.undo()
            times.append(time.perf_counter() - start)
            levels.append(rss_bytes())
            start = time.perf_counter()
            bare = df.copy()
            bare[f"step_{number}"] = df[column] * 2
            del bare
            bare_times.append(time.perf_counter() - start)
    levels = levels[1:]  # after the first round: one undone step keeps its frame for redo
    note = (f"RSS after each round (first / median / last): {_levels(levels)}, "
            f"{mb(levels[-1] - levels[0]):+,.0f} MB from the first; "
            f"the frame {mb(df.memory_usage(deep=True).sum()):,.0f} MB; baseline: the step's column on a copy")
    return row(f"undo, then a new step, {rounds} rounds, {rows:,} x 50", statistics.median(times[1:]),
               statistics.median(bare_times[1:]), "RSS flat over the rounds", peak_mb=mb(max(levels)), note=note)
