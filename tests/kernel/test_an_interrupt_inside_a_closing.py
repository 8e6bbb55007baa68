"""The kernel's Interrupt landing inside a closing loses nothing: what the closing had not ended
yet stays set aside, or runs again, and closes at a later cell's end. In a real kernel driven as
JupyterLab drives it (see ``kernel_session``); the Interrupt is raised where each stage of the
closing calls a function, as the signal raises it there."""
import pytest

from kernel_user import SETUP, let_go

FRAME = "df = pd.DataFrame({'a': np.arange(3000) % 7, 'b': np.arange(3000) * 0.5, 'c': list('xyz') * 1000})\n"

# Where the Interrupt lands: (module, function, which call raises). The cell that showed the
# interface runs again: its earlier outputs are handed to the closing, which walks what they
# hold, asks what is in use at the cell's end and closes the rest, widget by widget.
STAGES = [
    pytest.param("quorvex.helper.replaced", "close_once_released", 1, id="handing over the earlier outputs"),
    pytest.param("quorvex.helper.closing", "close_output", 1, id="gathering the earlier outputs"),
    pytest.param("quorvex.helper.closing.ending", "tree_of", 1, id="walking what they hold"),
    pytest.param("quorvex.helper.closing.settling", "tree_of", 1, id="walking again at the cell's end"),
    pytest.param("quorvex.helper.closing.settling", "in_use", 1, id="asking what is in use"),
    pytest.param("quorvex.helper.closing.settling", "close_widget", 20, id="closing widget by widget"),
    pytest.param("quorvex.helper.closing.settling", "let_go", 1, id="letting go of the steps and views"),
]


def interrupt_at(kernel, module, function, call):
    kernel.probe(f"probe.interrupt_once({module!r}, {function!r}, {call})")


def interrupted(kernel):
    """Whether every Interrupt arranged with ``interrupt_at`` has landed."""
    return kernel.probe("probe.still_interrupting()") == []


def show_interface(kernel, cell, show="df", shown="Open"):
    kernel.run(show, cell=cell)
    ui = kernel.shown(cell)[0]
    kernel.wait(lambda: kernel.find(ui, description=shown), "the interface")
    return ui


def nothing_left(kernel, left, managers, once):
    assert (left["widgets"] <= once["widgets"], managers) == (True, 0), \
        f"{left} and {managers} managers left, against {once} once let go without an Interrupt"
    assert kernel.probe("probe.waiting()") == 0


@pytest.fixture
def once(kernel):
    """What is left once an interface was shown and let go of, with no Interrupt."""
    kernel.run(SETUP + FRAME, cell="setup")
    show_interface(kernel, "first")
    left, _ = let_go(kernel, "first")
    return left


@pytest.mark.parametrize("module, function, call", STAGES)
def test_an_interrupt_inside_the_closing_of_a_cells_earlier_run_loses_nothing(kernel, once, module, function, call):
    show_interface(kernel, "show")
    interrupt_at(kernel, module, function, call)
    kernel.run("pass", cell="show", check=False)
    assert interrupted(kernel)
    left, managers = let_go(kernel, "show", "df")
    nothing_left(kernel, left, managers, once)


KEPT = "from quorvex.transformations.pellory import Pellory\nv = Pellory(df=df)\ndisplay(v)"


@pytest.mark.parametrize("module, function, call", STAGES[3:])
def test_an_interrupt_inside_the_closing_of_what_the_user_let_go_loses_nothing(kernel, once, module, function, call):
    show_interface(kernel, "show", show=KEPT, shown="New column name")
    kernel.run("pass", cell="show")
    kernel.run("1")
    interrupt_at(kernel, module, function, call)
    kernel.run("v = None", check=False)
    assert interrupted(kernel)
    left, managers = let_go(kernel, "show", "df")
    nothing_left(kernel, left, managers, once)
