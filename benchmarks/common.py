"""Shared helpers of the benchmarks: medians of repeated timings, peak and held
memory, and the row every benchmark returns.

A benchmark file ``benchmarks/bench_<topic>.py`` exposes ``run(quick: bool) ->
list[dict]``; each dict is made by ``row`` (keys "name", "quorvex_s", "baseline_s",
"goal", and optionally "peak_mb" and "note"). quorvex and the bare pandas/numpy
work it drives are measured side by side in the same run, so the ratio holds from
one machine to the next while the absolute times do not.
"""
import contextlib
import gc
import os
import statistics
import subprocess
import sys
import time
import tracemalloc

import numpy as np
import pandas as pd

MB = 1024 * 1024


def row(name, quorvex_s, baseline_s, goal, peak_mb=None, note=None):
    entry = {"name": name, "quorvex_s": quorvex_s, "baseline_s": baseline_s, "goal": goal}
    if peak_mb is not None:
        entry["peak_mb"] = peak_mb
    if note:
        entry["note"] = note
    return entry


def median_time(function, repeats, setup=None):
    """The median wall time of ``function(state)`` over ``repeats`` runs, where
    ``state`` is what ``setup()`` returned before each run (not timed)."""
    times = []
    for _ in range(repeats):
        state = setup() if setup else None
        gc.collect()
        start = time.perf_counter()
        function(state)
        times.append(time.perf_counter() - start)
        del state
    return statistics.median(times)


def side_by_side(quorvex, baseline, repeats):
    """Median times of quorvex's and the baseline's ``(setup, function)`` or
    ``(setup, function, teardown)``: each run times ``function(state)`` with
    ``state = setup()`` (setup None: ``function(None)``), then calls
    ``teardown(state)`` untimed; the two are taken in alternation so that a slow
    phase of the machine hits both alike."""
    results = {0: [], 1: []}
    for _ in range(repeats):
        for key, (setup, function, *teardown) in enumerate((quorvex, baseline)):
            state = setup() if setup else None
            gc.collect()
            start = time.perf_counter()
            function(state)
            results[key].append(time.perf_counter() - start)
            for finish in teardown:
                finish(state)
            del state
    return statistics.median(results[0]), statistics.median(results[1])


def peak_memory(function, setup=None):
    """(peak, held) bytes allocated by ``function(state)`` beyond what existed
    before it: the highest point during the call and what is still allocated
    after it. numpy reports its buffers to tracemalloc, so frame data counts."""
    state = setup() if setup else None
    gc.collect()
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        tracemalloc.reset_peak()
        kept = function(state)
        gc.collect()
        current, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    del kept
    return peak - before, current - before


def python_timing(code, repeats, env=None):
    """Median of the time that ``code`` reports (it prints a float) in fresh
    interpreters, one per repeat."""
    times = []
    environment = dict(os.environ, **(env or {}))
    for _ in range(repeats):
        output = subprocess.run(
            [sys.executable, "-c", code], check=True, capture_output=True, text=True, env=environment
        ).stdout
        times.append(float(output.strip().splitlines()[-1]))
    return statistics.median(times)


def mb(size_bytes):
    return size_bytes / MB


@contextlib.contextmanager
def jobs_in_caller():
    """quorvex's background jobs run in the calling thread while inside, so that a timed
    call includes the work it starts; the former setting is restored at the end."""
    from quorvex import _environment

    former = _environment.DEACTIVATE_ASYNC_CALLS
    _environment.DEACTIVATE_ASYNC_CALLS = True
    try:
        yield
    finally:
        _environment.DEACTIVATE_ASYNC_CALLS = former


def run_exported(code, df):
    """The frame ``df`` after running exported ``code`` on a shallow copy of it, in a
    fresh namespace that holds ``df``, ``pd`` and ``np``."""
    namespace = {"df": df.copy(deep=False), "pd": pd, "np": np}
    exec(code, namespace)
    return namespace["df"]


def scatter_frame(rows, seed=0):
    """Two float columns "a" and "b" and a column "c" of five integers."""
    rng = np.random.default_rng(seed)
    return pd.DataFrame({"a": rng.random(rows), "b": rng.normal(size=rows), "c": rng.integers(0, 5, rows)})


def scatter_creator(df, sampling=True):
    """The plot creator over ``df`` set up as a user builds a scatter plot of "a" against
    "b"; ``sampling=False`` switches its automatic row sampling off."""
    from quorvex.hobrick import Hobrick
    from quorvex.views.plot_creator import PlotCreator

    creator = PlotCreator(hobrick=Hobrick(df, symbols={"df": df}, df_name="df"))
    if not sampling:
        creator.sampling = None
    for config in creator.configs:
        column = {"x": "a", "y": "b"}[config.kwarg]
        if hasattr(config, "singleselect"):
            config.singleselect.value = column
        else:
            config.columns.value = [column]
    return creator
