"""A cell run again and again: 20 runs of a cell that makes a frame and shows it, as a
kernel runs them (each execution a request naming the cell, IPython's "pre_run_cell"
event, the interface built on the background worker). The live widgets and the memory
the process holds stay where the first run left them; the time of a run against the
bare pandas work of the cell (making the frame)."""
import gc
import itertools
import statistics
import time
import tracemalloc

from bench_pipeline import QUICK_ROWS, ROWS, mixed_frame
from common import mb, row

RUNS = 20


def rss_bytes():
    with open("/proc/self/statm") as statm:
        import os

        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


class _Kernel:
    """What quorvex reads of the kernel: the request it handles now."""

    def __init__(self):
        self.parent = {}

    def get_parent(self, channel="shell"):
        return self.parent


def run(quick):
    from IPython.core.interactiveshell import InteractiveShell
    from ipywidgets.widgets.widget import _instances

    from quorvex.helper.utils import async_jobs
    from quorvex.setup import kelderin

    rows = QUICK_ROWS if quick else ROWS
    runs = 5 if quick else RUNS
    shell = InteractiveShell.instance()
    shell.kernel = _Kernel()  # the interface is built on the worker thread, as in a kernel
    kelderin.display = lambda bundle, **kwargs: None  # no front end: the bundles go nowhere
    kelderin.extend_pandas_kelderin()
    shell.user_ns.update(mixed_frame=mixed_frame, rows=rows)
    requests = itertools.count()

    def run_cell(source, cell_id="cell"):
        shell.kernel.parent = {"header": {"msg_type": "execute_request", "msg_id": f"request-{next(requests)}"},
                               "metadata": {"cellId": cell_id}}
        start = time.perf_counter()
        shell.run_cell(source).raise_error()
        async_jobs.wait(600)  # the interface is ready
        return time.perf_counter() - start

    def held():
        gc.collect()
        return len(_instances), tracemalloc.get_traced_memory()[0], rss_bytes()

    cell = "df = mixed_frame(rows)\ndisplay(df)"
    frame_size = mixed_frame(rows).memory_usage(deep=True).sum()
    run_cell("import pandas as pd", cell_id="imports")
    tracemalloc.start()
    try:
        run_times, frame_times, levels = [], [], []
        for _ in range(runs):
            run_times.append(run_cell(cell))
            levels.append(held())
            frame_times.append(run_cell("df = mixed_frame(rows)", cell_id="bare pandas"))
            run_cell("del df", cell_id="bare pandas")
    finally:
        tracemalloc.stop()
    (widgets_1, memory_1, rss_1), (widgets_2, memory_2, _) = levels[:2]
    widgets_last, memory_last, rss_last = levels[-1]
    grown = memory_last - memory_2
    note = (f"live widgets {widgets_1:,} after run 1, {widgets_2:,} after run 2, {widgets_last:,} after run {runs}; "
            f"memory held (tracemalloc) {mb(memory_1):.1f} MB after run 1, {mb(memory_2):.1f} MB after run 2, "
            f"{mb(memory_last):.1f} MB after run {runs} ({grown / frame_size:+.2f} frames from run 2); "
            f"RSS {mb(rss_1):.0f} MB after run 1, {mb(rss_last):.0f} MB after run {runs}; "
            f"the frame {mb(frame_size):.1f} MB; baseline: making the frame")
    size = f"{rows:,} x 50"
    return [row(f"cell run {runs} times, {size}", statistics.median(run_times), statistics.median(frame_times),
                "widgets and memory flat", peak_mb=mb(memory_last), note=note)]
