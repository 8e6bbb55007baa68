"""However a job of quorvex's worker ends (finished, failed, ended by the kernel's Interrupt, or
with an Interrupt sent just as it ended), the interpreter is left as it was: a trace or profile
function set afterwards (a debugger, a profiler, coverage) lets the code it watches run on.
Each case runs in a process of its own, which the test ends if it hangs."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

import quorvex

SCRIPT = r"""
import bdb, sys, threading, time
from quorvex.helper.utils import async_jobs, execute_asynchronously
from quorvex.helper.seldane import interrupt_the_worker, run_interruptibly

def f():
    return sum(range(1000))

def failing():
    raise ValueError("failed")

started = threading.Event()

def endless():
    started.set()
    while True:
        pass

def sent_as_it_ends():
    # the job waits in C for a lock, open to the Interrupt, and ends once it is sent: no line of
    # Python of it is left to raise the Interrupt in
    lock, ended = threading.Lock(), []
    lock.acquire()
    threading.excepthook = lambda args: ended.append(args.exc_type)
    thread = threading.Thread(target=run_interruptibly, args=(lock.acquire,))
    thread.start()
    while not interrupt_the_worker():
        time.sleep(0.001)
    lock.release()
    thread.join()
    assert ended == [], ended  # dropped, never raised after the job

case = sys.argv[1]
with async_jobs.use("thread"):
    execute_asynchronously(f)  # the worker runs
    assert async_jobs.wait(60)
    if case == "failed":
        execute_asynchronously(failing)
    elif case == "interrupted":
        execute_asynchronously(endless)
        started.wait(60)
        assert interrupt_the_worker()
    elif case == "interrupt sent as it ends":
        sent_as_it_ends()
    assert async_jobs.wait(60)
errors = [type(error).__name__ for _, error in async_jobs.errors]
assert errors == {"failed": ["ValueError"], "interrupted": ["KeyboardInterrupt"]}.get(case, []), errors

def tracer(frame, event, arg):
    return tracer

for tool in ("settrace", "setprofile", "bdb"):
    print(tool, flush=True)
    if tool == "bdb":
        assert bdb.Bdb().runcall(f) == 499500
    else:
        getattr(sys, tool)(tracer)
        assert f() == 499500
        getattr(sys, tool)(None)
print("returned", flush=True)
"""


@pytest.mark.parametrize("case", ["finished", "failed", "interrupted", "interrupt sent as it ends"])
def test_tracing_and_profiling_return_after_a_job(case):
    env = dict(os.environ, PYTHONPATH=str(Path(quorvex.__file__).resolve().parent.parent))
    try:
        run = subprocess.run([sys.executable, "-c", SCRIPT, case], env=env, capture_output=True, text=True,
                             timeout=120)
    except subprocess.TimeoutExpired as hung:
        run = None
        output = hung.stdout or b""  # what it printed so far, undecoded
        started = (output.decode() if isinstance(output, bytes) else output).split()
    if run is None:
        pytest.fail(f"hung in {started[-1] if started else 'the job'}")
    assert run.returncode == 0, run.stderr
    assert run.stdout.split()[-1] == "returned"
