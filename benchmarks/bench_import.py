"""`import quorvex` against importing what it cannot do without: pandas,
ipywidgets and IPython. Each import runs in a fresh interpreter (the time of the
import statement alone, not the interpreter's start)."""
from common import python_timing, row

TIMED = "import time\nt = time.perf_counter()\n{}\nprint(time.perf_counter() - t)"


def run(quick):
    repeats = 2 if quick else 15
    quorvex = TIMED.format("import quorvex")
    baseline = TIMED.format("import pandas, ipywidgets, IPython")
    if not quick:
        python_timing(quorvex, 1), python_timing(baseline, 1)  # warm the file cache
    q_times, b_times = [], []
    # alternate, so that the disk cache and a busy machine treat both alike
    for _ in range(repeats):
        q_times.append(python_timing(quorvex, 1))
        b_times.append(python_timing(baseline, 1))
    q_times.sort()
    b_times.sort()
    return [row("import quorvex", q_times[len(q_times) // 2], b_times[len(b_times) // 2], "ratio <= 1.1")]
