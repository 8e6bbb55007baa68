"""However a job of quorvex's worker ended, the kernel's own tools that set a trace or profile
function (the profiler here; the debugger and coverage work the same way) run as they do
without quorvex: a cell profiling a small function ends. In a real kernel driven as JupyterLab
drives it (see ``kernel_session``)."""
import pytest

from kernel_user import SETUP, formula_step, interrupt_a_hand_over, interrupt_an_endless_step

PROFILED = "def f():\n    return sum(range(1000))\n\n%prun -q f()"


def a_view_shown(kernel):
    kernel.run("qvx.glimpse(df)", cell="show")
    assert kernel.probe("probe.jobs_done()")


def a_step_ended_by_the_interrupt(kernel):
    assert "1 step" in formula_step(kernel, "show", "a + 1")
    interrupt_an_endless_step(kernel, kernel.shown("show")[0])


def an_interrupt_while_a_step_hands_over(kernel):
    assert "1 step" in formula_step(kernel, "show", "a + 1")
    interrupt_a_hand_over(kernel, kernel.shown("show")[0], "df = df.assign(b=2)", shows="2 steps")


@pytest.mark.parametrize("job", [a_view_shown, a_step_ended_by_the_interrupt, an_interrupt_while_a_step_hands_over],
                         ids=lambda job: job.__name__.replace("_", " "))
def test_a_profiled_cell_ends_after(kernel, job):
    kernel.run(SETUP + "df = pd.DataFrame({'a': range(50), 'c': list('xy') * 25})", cell="setup")
    kernel.run(PROFILED)  # before any job
    job(kernel)
    kernel.run(PROFILED)
    kernel.run("assert f() == 499500")
