"""What a background job and an edit of the last step leave behind, once the user has let go
of everything: a job that fails or is overtaken ends like one that succeeds, and every part an
edit replaces is given back. Each test does its work once and lets go (what stays then stays
for any number of runs: widgets the modules make once), does it again and again, lets go
again, and finds no more widgets open than after the first time. In a real kernel, driven as
JupyterLab drives it (see ``kernel_session``)."""
import pytest

from kernel_user import SETUP, formula_step, let_go


def assert_nothing_more(once, left, managers):
    """What is left once the user let go after many runs (``left``, ``managers``) is no more
    than what was left after one (``once``): the widgets the modules make once, no figure more, the frames
    that pandas and the grid keep as defaults."""
    assert (left["widgets"] <= once["widgets"], left["figures"] <= once["figures"], left["frames"] <= once["frames"],
            managers) == (True, True, True, 0), \
        f"after one run {once}, after many {left}, {managers} managers"


FRAME = "df = pd.DataFrame({'a': np.arange(30) % 7, 'b': np.arange(30) * 0.5, 'c': list('xyz') * 10})\n"

# a frame whose attrs pandas cannot copy: every view's work on it fails in the background
UNCOPYABLE = """
class Uncopyable:
    def __deepcopy__(self, memo):
        raise TypeError("this value cannot be copied")

df.attrs["x"] = Uncopyable()
"""


@pytest.mark.parametrize("attrs, shown", [
    pytest.param("", "Unique values", id="succeeds"),
    pytest.param(UNCOPYABLE, "The view could not be shown", id="fails"),
])
def test_a_view_whose_job_fails_keeps_nothing_once_let_go(kernel, attrs, shown):
    kernel.run(SETUP + FRAME + attrs, cell="setup")

    def glimpse():
        kernel.run("qvx.glimpse(df)", cell="show")
        view = kernel.shown("show")[0]
        kernel.wait(lambda: shown in kernel.text(view), "the view's end")

    glimpse()
    once, _ = let_go(kernel, "show")
    for _ in range(3):
        glimpse()
    left, managers = let_go(kernel, "show", "df")
    assert_nothing_more(once, left, managers)


def test_editing_the_last_step_gives_back_what_each_edit_replaced(kernel):
    kernel.run(SETUP + FRAME, cell="setup")

    def edit(formula):
        ui = kernel.shown("show")[0]
        kernel.click(kernel.one(ui, description="Edit last step"))
        kernel.set(kernel.one(ui, _model_name="ComboboxModel"), value=formula)
        kernel.click(kernel.one(ui, description="Execute"))
        kernel.wait(lambda: f"from formula '{formula}'" in kernel.text(ui), "the edited step")

    def widgets_shown():
        kernel.run("pass")
        return kernel.probe("probe.widgets()")

    assert "1 step" in formula_step(kernel, "show", "a + 1", show="display(df)")
    edit("a + 2")
    shown = widgets_shown()
    for number in (3, 4):  # while the interface is shown, each edit gives back what it replaced
        edit(f"a + {number}")
        assert widgets_shown() == shown
    once, _ = let_go(kernel, "show")
    assert "1 step" in formula_step(kernel, "show", "a + 1", show="display(df)")
    for number in range(2, 5):
        edit(f"a + {number}")
    left, managers = let_go(kernel, "show", "df")
    assert_nothing_more(once, left, managers)


# The worker is busy with a job of the user's until the gate opens.
BUSY = "import threading\nfrom quorvex.helper import execute_asynchronously\ngate = threading.Event()\n" \
       "execute_asynchronously(gate.wait)\n"


def test_views_whose_jobs_a_busy_worker_overtakes_keep_nothing_once_let_go(kernel):
    kernel.run(SETUP + FRAME, cell="setup")

    def plot():
        kernel.run("qvx.plot(df, 'a', 'b')", cell="plot")
        return kernel.shown("plot")[0]

    view = plot()
    kernel.wait(lambda: "a predicts b" in kernel.text(view), "the score, which a job fills in")
    once, _ = let_go(kernel, "plot")
    kernel.run(BUSY)
    for _ in range(10):
        view = plot()  # the job of its score waits behind the user's
    kernel.run("1")
    # the jobs that wait for the worker keep none of the earlier runs' views in use
    assert kernel.probe("probe.waiting()") == 0
    kernel.run("gate.set()")
    kernel.wait(lambda: "a predicts b" in kernel.text(view), "the score of the last run")
    left, managers = let_go(kernel, "plot", "df", "gate")
    assert_nothing_more(once, left, managers)


HOLD = "__import__('quorvex.helper.utils').helper.utils.execute_asynchronously(lambda held=view: gate.wait(60))\n"


def a_view_and_a_gate(kernel):
    """A glimpse bound to ``view`` and shown by the cell "view", its own jobs ended (so that no job
    of its own asks about it later), with a gate for a job; what is left once the user let go of
    the same view without a job."""
    kernel.run(SETUP + FRAME + "import threading\ngate = threading.Event()\n", cell="setup")
    kernel.run("view = qvx.glimpse(df)\nview", cell="view")
    once, _ = let_go(kernel, "view", "view")
    kernel.run("view = qvx.glimpse(df)\nview", cell="view")
    assert kernel.probe("probe.jobs_done(60)")
    return once


def test_a_view_a_job_still_holds_as_the_user_lets_go_closes_as_the_job_ends(kernel):
    """The user lets go of a view (its cell run again, its name deleted) while a job on quorvex's
    worker still holds it: the view waits while the job runs, and closes as the job ends, with no
    further cell to ask about it."""
    once = a_view_and_a_gate(kernel)
    kernel.run(HOLD + "del view", cell="view")
    kernel.run("1")
    assert kernel.probe("probe.waiting()") > 0  # the job holds it
    kernel.probe("user['gate'].set()")
    kernel.wait(lambda: kernel.probe("probe.waiting()") == 0, "the view closed as the job ended")
    assert kernel.probe("probe.left()")["widgets"] <= once["widgets"]


@pytest.mark.parametrize("cells", [
    pytest.param(["del view"], id="its cell run again as its name is deleted"),
    # what the cell's earlier run showed ends first: the second question finds only the view's
    # own group, and nothing that ends then lets go of a reference to it
    pytest.param(["pass", "del view"], id="its cell run again first"),
])
def test_a_view_a_job_lets_go_of_while_closing_asks_about_it_closes_all_the_same(kernel, cells):
    """The job that holds the view ends while closing asks whether the view is in use: after the
    question found the job holding it, before closing watches what refers to it (quorvex's worker
    runs between any two lines of the kernel's thread). The view closes with no further cell."""
    once = a_view_and_a_gate(kernel)
    kernel.run(HOLD, cell="hold")
    for cell in cells[:-1]:
        kernel.run(cell, cell="view")
    kernel.probe("probe.jobs_end_at(__import__('quorvex.helper.closing.settling', fromlist=['_']), '_grouped', user['gate'])")
    kernel.run(cells[-1], cell="view")
    kernel.wait(lambda: kernel.probe("probe.waiting()") == 0, "the view closed as the job ended")
    assert kernel.probe("user['gate'].is_set()")  # the job ended there, not at its own timeout
    assert kernel.probe("probe.left()")["widgets"] <= once["widgets"]
