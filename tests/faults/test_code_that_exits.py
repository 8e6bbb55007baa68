"""User code that raises SystemExit or KeyboardInterrupt (a typed `exit()`, a step that
calls `sys.exit()`) fails like any other code: the view that ran it shows the error in
place of its loading indicator, and the work after it goes on, whether the jobs run on
the worker thread or inline. Inline, in the main thread, an interrupt may be the user's
own (the kernel's interrupt of a running cell): it is shown and then stops the caller,
as Python stops any code it interrupts."""
import contextlib

import pytest

from code_runs import PLACES
from quorvex.helper.utils import async_jobs

# the code the user types, by the exception it raises
CODE = {SystemExit: "sys.exit()", KeyboardInterrupt: "interrupt()"}


@pytest.mark.parametrize("mode", ["thread", "inline"])
@pytest.mark.parametrize("exception", [SystemExit, KeyboardInterrupt])
@pytest.mark.parametrize("place", PLACES)
def test_code_that_exits_shows_as_the_views_error_and_the_next_run_works(monkeypatch, place, exception, mode):
    import quorvex._environment as env

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    make, working_code = PLACES[place]
    view = make()
    # inline, in the main thread, the interrupt goes on to the caller once it is shown
    passes_on = mode == "inline" and exception is KeyboardInterrupt
    with async_jobs.use(mode):
        assert async_jobs.wait(5)
        async_jobs.errors.clear()
        with pytest.raises(exception) if passes_on else contextlib.nullcontext():
            view.run(CODE[exception])
        assert async_jobs.wait(5)
        assert exception.__name__ in (view.error() or "")
        view.run(working_code)
        assert async_jobs.wait(5)
        assert view.succeeded()
    assert async_jobs.errors == []  # every failure was the view's to show
