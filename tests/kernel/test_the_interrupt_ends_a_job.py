"""The kernel's Interrupt, pressed while a job of the user's runs on quorvex's worker (a step
whose code never ends), ends that job, which shows the KeyboardInterrupt as its error, and the
next step runs; pressed while no job runs, it changes nothing for quorvex. In a real kernel
driven as JupyterLab drives it (see ``kernel_session``)."""
import queue
import time

import pytest

from kernel_user import SETUP, formula_step, interrupt_a_hand_over, interrupt_an_endless_step, open_custom_code
from waits import TIMEOUT


def interrupt_by_signal(kernel):
    kernel.manager.interrupt_kernel()


def interrupt_by_message(kernel):
    msg = kernel.client.session.msg("interrupt_request", {})
    kernel.client.control_channel.send(msg)


@pytest.mark.parametrize("interrupt", [interrupt_by_signal, interrupt_by_message], ids=["signal", "message"])
def test_the_interrupt_ends_a_step_that_never_ends_and_the_next_step_runs(kernel, interrupt):
    kernel.run(SETUP + "df = pd.DataFrame({'a': [1, 2, 3]})", cell="setup")
    assert "1 step" in formula_step(kernel, "show", "a + 1")
    ui = kernel.shown("show")[0]
    interrupt_an_endless_step(kernel, ui, send=interrupt)
    assert "1 step" in kernel.text(ui)  # the earlier step is kept

    kernel.set(kernel.one(ui, _model_name="ComboboxModel"), value="df = df.assign(b=2)")
    kernel.click(kernel.one(ui, description="Execute"))
    kernel.wait(lambda: "2 steps" in kernel.text(ui), "the next step")
    # the count shows before the step's frame is bound under its name: the step's end is awaited
    assert kernel.probe("probe.jobs_done()")
    kernel.run("assert list(df.columns) == ['a', 'n', 'b']")


def test_an_interrupt_while_no_job_runs_changes_nothing_for_quorvex(kernel):
    kernel.run(SETUP + "df = pd.DataFrame({'a': [1, 2, 3]})", cell="setup")
    assert "1 step" in formula_step(kernel, "show", "a + 1")
    interrupt_by_signal(kernel)
    kernel.settled()
    # a cell's own interrupt stops the cell, as it does without quorvex
    msg_id = kernel._send("execute_request", dict(code="import time\nprint('started')\nfor _ in range(600): time.sleep(0.1)",
                                                  silent=False, store_history=True, user_expressions={},
                                                  allow_stdin=False, stop_on_error=True),
                          metadata={"cellId": "sleep", "deletedCells": []})
    started(kernel, msg_id)
    interrupt_by_signal(kernel)
    assert kernel._reply(msg_id)["ename"] == "KeyboardInterrupt"
    kernel.run("assert list(df.columns) == ['a', 'n']")
    ui = kernel.shown("show")[0]
    kernel.set(open_custom_code(kernel, ui), value="df = df.assign(m=2)")
    kernel.click(kernel.one(ui, description="Execute"))
    kernel.wait(lambda: "2 steps" in kernel.text(ui), "the next step")


def started(kernel, msg_id):
    """Read what the kernel sends until the cell ``msg_id`` has printed."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        try:
            message = kernel.client.get_iopub_msg(timeout=1.0)
        except queue.Empty:
            continue
        kernel._keep(message)
        if message["parent_header"].get("msg_id") == msg_id and message["msg_type"] == "stream":
            return
    raise TimeoutError("the cell did not start")


def test_an_interrupt_while_a_step_hands_over_is_held_off_and_the_step_lands_whole(kernel):
    kernel.run(SETUP + "df = pd.DataFrame({'a': [1, 2, 3]})", cell="setup")
    assert "1 step" in formula_step(kernel, "show", "a + 1")
    ui = kernel.shown("show")[0]
    interrupt_a_hand_over(kernel, ui, "df = df.assign(b=2)", shows="2 steps")
    assert "2 steps" in kernel.text(ui)
    assert "KeyboardInterrupt" not in kernel.text(ui) and "Traceback" not in kernel.text(ui)
    assert kernel.probe("probe.job_errors()") == []
    kernel.run("assert list(df.columns) == ['a', 'n', 'b']")
