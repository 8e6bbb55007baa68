"""What quorvex keeps of what ended (an error it showed, a closed view that IPython's output
cache still names) holds nothing heavy: once the user has let go of everything (the cell run
again showing nothing, the names deleted, two more cells run), the widgets, managers and
frames are gone, as they are after the same work succeeded. In a real kernel, driven as
JupyterLab drives it (see ``kernel_session``)."""
import pytest

from kernel_user import SETUP, formula_step, let_go


@pytest.mark.parametrize("formula, shown", [
    pytest.param("a + 1", "1 step", id="succeeds"),
    pytest.param("nosuchname + 1", "NameError", id="fails"),
])
def test_a_formula_step_that_fails_keeps_nothing_once_let_go(kernel, formula, shown):
    kernel.run(SETUP + "df = pd.DataFrame({'a': np.arange(3), 'b': list('xyz')})", cell="setup")
    assert shown in formula_step(kernel, "show", formula)
    left, managers = let_go(kernel, "show", "df")
    assert (managers, left["widgets"] <= 10) == (0, True), left


def test_the_memory_of_a_failed_step_over_a_large_frame_comes_back_once_let_go(kernel):
    rows = 1_000_000
    kernel.run(SETUP + f"df = pd.DataFrame({{'a': np.arange({rows}), 'b': np.arange({rows}) * 0.5}})", cell="setup")
    # shown with display(): the output cache, IPython's, would keep the frame
    assert "NameError" in formula_step(kernel, "show", "nosuchname + 1", show="display(df)")
    held = kernel.probe("probe.memory()")
    let_go(kernel, "show", "df")
    freed = held - kernel.probe("probe.memory()")
    assert freed > 16 * rows, f"{freed / 1e6:.0f} MB freed of {held / 1e6:.0f} MB in use"  # the frame alone is 16 MB


@pytest.mark.parametrize("show", [
    pytest.param("qvx.plot(df, 'price', 'units')", id="cell-value"),
    pytest.param("display(qvx.plot(df, 'price', 'units'))", id="display"),
])
def test_a_closed_view_that_the_output_cache_names_keeps_no_figure(kernel, show):
    kernel.run(SETUP + "df = pd.DataFrame({'price': np.arange(200) * 0.5, 'units': np.arange(200) % 7})", cell="setup")
    figures = []
    for _ in range(4):
        kernel.run(show, cell="plot")
        view = kernel.shown("plot")[0]
        kernel.wait(lambda: kernel.figures(view), "the view's figure")
        figures.append(kernel.probe("probe.left()")["figures"])
    left, _ = let_go(kernel, "plot")
    assert (figures, left["figures"], left["widgets"] <= 5) == ([1, 1, 1, 1], 0, True), left


@pytest.mark.parametrize("later_values", [
    pytest.param(0, id="as _"),
    pytest.param(1, id="as __"),
    pytest.param(2, id="as ___"),
    pytest.param(3, id="in Out alone"),
])
def test_a_view_that_the_output_cache_names_closes_with_its_figure_when_its_cell_runs_again(kernel, later_values):
    """The cell's value is pushed down IPython's ``_``, ``__`` and ``___`` by the values of the cells
    run after it: wherever it is, the output cache's names hold it, not the user."""
    kernel.run(SETUP + "df = pd.DataFrame({'price': np.arange(200) * 0.5, 'units': np.arange(200) % 7})", cell="setup")
    kernel.run("qvx.plot(df, 'price', 'units')", cell="plot")
    view = kernel.shown("plot")[0]
    kernel.wait(lambda: kernel.figures(view), "the view's figure")
    parts = kernel.below(view)
    for value in range(later_values):
        kernel.run(str(value))
    kernel.run("pass", cell="plot")
    kernel.settled()
    figures = kernel.probe("probe.left()")["figures"]  # what the kernel sent meanwhile read, as the page reads it
    still_open = [kernel.models[model]["_model_name"] for model in parts if model in kernel.models]
    assert (len(still_open), figures) == (0, 0), f"{len(still_open)} of the view's widgets open, {figures} figures"


# What a cell shows as its value, of every kind: a tab view, a step's form, a loader's form, an
# exploratory view, and the object view, which has no display of its own (IPython shows its text).
KINDS = ("from quorvex.views.tollbrin import Tollbrin\nfrom quorvex.transformations.pellory import Pellory\n"
         "from quorvex.views.rusket import Rusket\nfrom quorvex.plugins import LoaderPlugin\n"
         "class Numbers(LoaderPlugin):\n"
         "    name = 'Numbers'\n\n"
         "    def get_code(self):\n"
         "        return \"import pandas as pd\\n{{DF_NEW}} = pd.DataFrame({'n': range(3)})\"\n")
CELL_VALUES = [
    pytest.param("Tollbrin(df=df)", id="the pivot table"),
    pytest.param("Pellory(df=df)", id="a step's form"),
    pytest.param("Numbers()", id="a loader's form"),
    pytest.param("qvx.glimpse(df)", id="an exploratory view"),
    pytest.param("Rusket(len(df))", id="the object view"),
]


@pytest.mark.parametrize("value", CELL_VALUES)
def test_a_cell_whose_value_is_a_view_keeps_as_many_widgets_open_at_each_run(module_kernel, value):
    """What the cell's earlier run showed closes as it runs again: the count of open widgets stays
    where the first run left it (the widgets that the views of a kind share made then)."""
    kernel = module_kernel
    kernel.run(SETUP + KINDS + "df = pd.DataFrame({'a': np.arange(30) % 7, 'b': list('xyz') * 10})", cell="setup")
    counts = []
    for _ in range(4):
        kernel.run(value, cell=f"value of {value}")
        assert kernel.probe("probe.jobs_done()")
        counts.append(kernel.probe("probe.widgets()"))
    assert counts[1:] == counts[:1] * 3, counts
