"""In a real kernel, driven as JupyterLab drives it (see ``kernel_session``), `exit()` or
`quit()` typed into a custom code step is that step's error: the kernel goes on, with every
frame and step of the session. There `exit` and `quit` are the kernel's own (they ask the
kernel to end once the request at hand returns), not Python's. A cell's `exit()` still ends
the kernel."""
import pytest

from kernel_session import KernelDied
from kernel_user import open_custom_code


def execute(kernel, ui, field, code):
    """Type ``code`` and click Execute; once the step's work is done: whether the kernel is to
    end, and what the next execute reply takes to the page."""
    kernel.set(field, value=code)
    kernel.click(kernel.one(ui, description="Execute"))
    done, ends, payloads = kernel.probe("(probe.jobs_done(), probe.kernel_ends(), probe.payloads())")
    assert done
    return ends, payloads


def test_exit_typed_into_a_custom_code_step_is_its_error_and_the_kernel_goes_on(kernel):
    kernel.run("import pandas as pd, quorvex as qvx\ndf = pd.DataFrame({'a': [1, 2, 3]})", cell="setup")
    kernel.run("df", cell="show")
    ui = kernel.shown("show")[0]
    kernel.wait(lambda: kernel.find(ui, description="Open"), "the interface")
    assert execute(kernel, ui, open_custom_code(kernel, ui), "df = df.assign(ok=1)") == (False, [])
    kernel.wait(lambda: "1 step" in kernel.text(ui), "the step")

    field = open_custom_code(kernel, ui)
    for code in ["exit()", "quit()", "exit(keep_kernel=True)"]:
        ends, payloads = execute(kernel, ui, field, code)
        assert (ends, payloads) == (False, []), f"{code} typed into a custom code step ends the kernel"
        assert "SystemExit" in kernel.text(ui)  # the form shows the error
        kernel.run("assert list(df.columns) == ['a', 'ok']")  # the next cell runs, with the earlier step
        assert "1 step" in kernel.text(ui)

    assert execute(kernel, ui, field, "df = df.assign(more=2)") == (False, [])
    kernel.wait(lambda: "2 steps" in kernel.text(ui), "the next step")
    kernel.run("assert list(df.columns) == ['a', 'ok', 'more']")

    # the user's own exit() in a cell ends the kernel, as asked
    kernel.run("exit()")
    with pytest.raises(KernelDied):
        kernel.wait(lambda: False, "the kernel to end")
