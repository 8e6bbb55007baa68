import threading

import pytest

import quorvex.helper as helper
from quorvex import _environment
from quorvex.helper import utils
from waits import TIMEOUT

jobs = utils.async_jobs


def test_without_a_kernel_jobs_run_inline_and_errors_reach_the_caller():
    calls = []
    assert helper.execute_asynchronously(calls.append, 1) is None
    assert calls == [1]
    with pytest.raises(ZeroDivisionError):
        helper.execute_asynchronously(lambda: 1 / 0)


def test_deactivated_async_calls_run_inline_even_in_thread_mode(monkeypatch):
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", True)
    seen = []
    with jobs.use("thread"):
        helper.execute_asynchronously(lambda: seen.append(threading.current_thread()))
    assert seen == [threading.current_thread()]


def test_held_jobs_run_in_the_order_the_test_chooses():
    order = []
    with jobs.hold():
        for name in ("first", "second", "third"):
            helper.execute_asynchronously(order.append, name)
        assert order == [] and len(jobs.pending()) == 3
        jobs.run(2)
        jobs.drain()
    assert order == ["third", "first", "second"]
    assert jobs.pending() == []


def test_drain_with_an_order_and_jobs_added_while_draining():
    order = []

    def first():
        order.append("first")
        helper.execute_asynchronously(order.append, "added")

    with jobs.hold():
        helper.execute_asynchronously(first)
        helper.execute_asynchronously(order.append, "second")
        assert jobs.drain(order=[1, 0]) == 3
    assert order == ["second", "first", "added"]


def test_a_held_job_error_is_recorded_logged_and_raised():
    with jobs.hold():
        helper.execute_asynchronously(lambda: {}["missing"])
        with pytest.raises(KeyError):
            jobs.drain()
    assert len(jobs.errors) == 1
    assert utils.usage_log[-1][0] == "log_error"


def test_thread_mode_runs_jobs_one_at_a_time_on_one_worker_thread():
    threads, order = [], []
    gate = threading.Event()
    with jobs.use("thread"):
        helper.execute_asynchronously(gate.wait, TIMEOUT)
        for number in range(5):
            helper.execute_asynchronously(lambda n: (order.append(n), threads.append(threading.current_thread())), number)
        assert order == []  # the first job blocks the worker
        gate.set()
        assert jobs.wait(TIMEOUT)
    assert order == [0, 1, 2, 3, 4]
    assert len(set(threads)) == 1 and threads[0] is not threading.current_thread()


def test_thread_mode_errors_are_recorded_logged_and_shown_and_the_worker_goes_on(capsys):
    done = []
    with jobs.use("thread"):
        helper.execute_asynchronously(lambda: 1 / 0)
        helper.execute_asynchronously(done.append, True)
        assert jobs.wait(TIMEOUT)
    assert done == [True]
    assert isinstance(jobs.errors[0][1], ZeroDivisionError)
    assert any(entry[0] == "log_error" and "ZeroDivisionError" in entry[4]["error"] for entry in utils.usage_log)
    assert "ZeroDivisionError" in capsys.readouterr().err


def test_auto_mode_uses_the_thread_inside_a_kernel(monkeypatch):
    monkeypatch.setattr(utils, "_in_kernel", lambda: True)
    assert jobs.effective_mode() == "thread"
    monkeypatch.setattr(utils, "_in_kernel", lambda: False)
    assert jobs.effective_mode() == "inline"


def raise_it(exception):
    raise exception


@pytest.mark.parametrize("exception", [SystemExit, SystemExit(2), KeyboardInterrupt, GeneratorExit])
def test_a_job_that_raises_what_is_no_exception_is_reported_and_the_worker_serves_the_jobs_behind_it(
        capsys, exception):
    done, gate = [], threading.Event()
    with jobs.use("thread"):
        helper.execute_asynchronously(gate.wait, TIMEOUT)  # the jobs below queue up behind it
        helper.execute_asynchronously(raise_it, exception)
        helper.execute_asynchronously(done.append, True)
        gate.set()
        assert jobs.wait(TIMEOUT)
    assert done == [True]
    (job, error), = jobs.errors
    kind = exception if isinstance(exception, type) else type(exception)
    # what is kept of a failed job is its name and its error, which holds no frame
    assert type(error) is kind and job == "raise_it" and error.__traceback__ is None
    # the kernel's Interrupt stopped the job on purpose: its view says so, and no traceback is written
    assert (kind.__name__ in capsys.readouterr().err) is (kind is not KeyboardInterrupt)


class Held:
    """Stands for a frame that a job reads."""


def fail_with(held):
    raise ValueError("no result")


@pytest.mark.parametrize("fails", [False, True], ids=["done", "failed"])
def test_the_worker_lets_go_of_what_its_jobs_held(fails):
    import gc
    import weakref

    job = fail_with if fails else (lambda held: None)
    with jobs.use("thread"):
        held = Held()
        kept = weakref.ref(held)
        helper.execute_asynchronously(job, held)
        del held
        assert jobs.wait(TIMEOUT)
        gc.collect()
        if fails:  # the error is on record, and so is what it was raised with
            assert len(jobs.errors) == 1
            jobs.errors.clear()
            gc.collect()
        assert kept() is None, "the finished job's arguments are still held"


def test_the_record_of_errors_keeps_only_the_latest():
    with jobs.use("thread"):
        for number in range(utils.ERRORS_KEPT + 5):
            helper.execute_asynchronously(raise_it, ValueError(number))
        assert jobs.wait(TIMEOUT)
    assert [str(error) for _, error in jobs.errors] == [str(n) for n in range(5, utils.ERRORS_KEPT + 5)]
