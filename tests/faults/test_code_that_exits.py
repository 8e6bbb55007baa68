"""User code that raises SystemExit (a typed `exit()`, a step that calls `sys.exit()`) fails
like any other code: the view that ran it shows the error in place of its loading indicator,
and the work after it goes on, whether the jobs run on the worker thread or inline. A
KeyboardInterrupt is the kernel's Interrupt landing there: the view says that it stopped, not
that it failed, and the work after it goes on too. Inline, in the main thread, an interrupt
may be the user's own (the kernel's interrupt of a running cell): it is shown and then stops
the caller, as Python stops any code it interrupts.

In a notebook `exit` and `quit` are the kernel's (an IPython shell's): called, they would
end the kernel once the request at hand returns, with every frame and step of the session.
Typed where quorvex runs it, each is a SystemExit like Python's, and the shell is asked
nothing; a cell's own `exit()` still ends the kernel, even while a step runs."""
import contextlib
import threading

import pytest

from code_runs import PLACES, Step
from quorvex.helper.utils import async_jobs
from waits import TIMEOUT

# the code the user types: what it raises, and whether `exit` and `quit` are the kernel's
CODE = {
    "sys.exit()": (SystemExit, False),
    "interrupt()": (KeyboardInterrupt, False),
    "exit()": (SystemExit, True),
    "quit()": (SystemExit, True),
}


# what each place says of a run that failed, and of one that the kernel's Interrupt stopped
FAILURE_TEXTS = {
    place: ("There was an error",) if place == "pivot" else ("Full stack trace",) if place == "plot creator"
    else ("Sorry, something went wrong",)
    for place in PLACES
}
STOPPED_TEXTS = {
    place: "The step stopped: the kernel's Interrupt ended it before it finished. The data frame is unchanged."
    for place in PLACES
}
STOPPED_TEXTS.update({
    "pivot": "The pivot table stopped: the kernel's Interrupt ended its computation. Change a property to compute it "
             "again.",
    "plot creator": "The figure stopped: the kernel's Interrupt ended its drawing. Change a property to draw it again.",
    "loader": "The loader stopped: the kernel's Interrupt ended it before it finished.",
})


@pytest.fixture
def shell():
    """The kernel's shell: the namespace's `exit` and `quit` call its `ask_exit`, which, as
    ipykernel's does, ends the kernel once the request at hand returns and asks the page to
    close it."""
    import atexit

    from IPython.core.interactiveshell import InteractiveShell

    class KernelShell(InteractiveShell):
        def ask_exit(self):
            self.exit_now = True
            self.payload_manager.write_payload({"source": "ask_exit", "keepkernel": False})

    shell = KernelShell.instance()
    yield shell
    atexit.unregister(shell.atexit_operations)
    KernelShell.clear_instance()


def kernel_names(shell):
    return {"exit": shell.user_ns["exit"], "quit": shell.user_ns["quit"]}


@pytest.mark.parametrize("mode", ["thread", "inline"])
@pytest.mark.parametrize("code", CODE)
@pytest.mark.parametrize("place", PLACES)
def test_code_that_exits_shows_as_the_views_error_and_the_next_run_works(monkeypatch, request, place, code, mode):
    import quorvex._environment as env

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    exception, kernels = CODE[code]
    shell = request.getfixturevalue("shell") if kernels else None
    make, working_code = PLACES[place]
    view = make(**(kernel_names(shell) if kernels else {}))
    # inline, in the main thread, the interrupt goes on to the caller once it is shown
    passes_on = mode == "inline" and exception is KeyboardInterrupt
    with async_jobs.use(mode):
        assert async_jobs.wait(TIMEOUT)
        async_jobs.errors.clear()
        with pytest.raises(exception) if passes_on else contextlib.nullcontext():
            view.run(code)
        assert async_jobs.wait(TIMEOUT)
        shown = view.error() or ""
        assert exception.__name__ in shown
        failed = [text for text in FAILURE_TEXTS[place] if text in shown]
        stopped = shown.startswith(STOPPED_TEXTS[place] + "<pre")
        assert (stopped, failed == []) == ((True, True) if exception is KeyboardInterrupt else (False, False))
        view.run(working_code)
        assert async_jobs.wait(TIMEOUT)
        assert view.succeeded()
    assert async_jobs.errors == []  # every failure was the view's to show
    if kernels:
        assert not shell.exit_now and shell.payload_manager.read_payload() == []  # the kernel goes on
        assert "ask_exit" not in vars(shell)  # the shell's own again


def test_a_cells_exit_ends_the_kernel_while_a_step_runs_on_the_worker(monkeypatch, shell):
    import quorvex._environment as env

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    running, go_on = threading.Event(), threading.Event()

    def hold():
        running.set()
        assert go_on.wait(TIMEOUT)
        return view.hobrick.get_current_df().head(1)

    view = Step("custom code", hold=hold, **kernel_names(shell))
    with async_jobs.use("thread"):
        view.run("hold()")
        assert running.wait(TIMEOUT)
        shell.user_ns["exit"]()  # the cell's own, in the main thread
        assert shell.exit_now
        go_on.set()
        assert async_jobs.wait(TIMEOUT)
    assert view.succeeded() and async_jobs.errors == []
    assert "ask_exit" not in vars(shell)
