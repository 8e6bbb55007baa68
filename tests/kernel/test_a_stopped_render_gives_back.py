"""A render that the kernel's Interrupt stops, as a cell's code renders anew a view that another
cell shows, gives back what it made: once the user let go of the view and of both cells, and of
the traceback IPython keeps, the kernel keeps as many open widgets and plotly figures in memory
as after the same cells without the Interrupt, and no data frame manager. In a real kernel driven
as JupyterLab drives it (see ``kernel_session``); the Interrupt is the kernel's real SIGINT, sent
as a chosen widget of the render is made, or raised where a stage of a figure's construction in
quorvex's worker begins."""
import pytest

from kernel_user import SETUP, let_go, let_go_of_the_kept_traceback

FRAME = ("df = pd.DataFrame({'price': np.arange(300) * 0.5, 'units': np.arange(300) % 7,\n"
         "                   'name': [' Ann', 'bob ', 'Cy'] * 100, 'cat': [f'c{i % 40}' for i in range(300)]})\n"
         "from quorvex.views.tollbrin import Tollbrin\nfrom quorvex.views.plot_creator import PlotCreator\n")


def shown_and_rendered(kernel, value, change, stop=None, stopped=None):
    """The view that ``value`` makes (as ``view``) shown by a cell, ``change`` run in another cell
    with the Interrupt that ``stop`` (a probe's call) arranges, the view then showing ``stopped``
    where it is given (a job the Interrupt ended, before the kernel is asked anything that the
    signal could stop), then the let-go: what is left, and the managers."""
    kernel.run(f"{value}\nview", cell="value")
    assert kernel.probe("probe.jobs_done()")
    if stop is not None:
        kernel.probe(stop)
    if callable(change):  # the page's
        change(kernel)
    else:
        kernel.run(change, cell="change", check=stop is None)
    if stop is not None and stopped is not None:
        kernel.wait(lambda: stopped in kernel.text(*kernel.shown("value")), f"{stopped!r} shown")
    assert kernel.probe("probe.jobs_done()")
    kernel.run("pass", cell="change")
    let_go(kernel, "value", "view")
    kernel.run("%reset -f out")
    let_go_of_the_kept_traceback(kernel)
    return kernel.probe("probe.left()"), kernel.probe("probe.alive('Hobrick')")


def assert_gives_back(kernel, value, change, stops, stopped=None):
    kernel.run(SETUP + FRAME, cell="setup")
    once, _ = shown_and_rendered(kernel, value, change)
    for stop, came in stops:
        left, managers = shown_and_rendered(kernel, value, change, stop, stopped)
        assert kernel.probe(came) in ([], True), f"{stop} never came"
        assert (left["widgets"], left["figures"], managers) == (once["widgets"], once["figures"], 0), \
            f"stopped by {stop}: {left} and {managers} managers left, against {once} without the stop"


_A_FIGURE_WIDGETS = "probe.inside(__import__('plotly.basewidget').basewidget.BaseFigureWidget.__init__)"
_VALIDATORS = "__import__('_plotly_utils.basevalidators').basevalidators"


def _in(owner, method, when):
    return (f"probe.interrupt_in({owner}, {method!r}, when=lambda self, *args, **kwargs: {when})",
            "probe.interrupted_in()")


# Where the Interrupt stops the drawing of the plot creator's figure, in quorvex's worker: the
# kernel's SIGINT as the figure is made (which ends the worker's job wherever its next line is),
# and each stage of the figure's construction: before it is a widget, as it opens, as plotly
# makes its traces, its layout.
FIGURE_STOPS = [
    ("probe.interrupt_at_widget(1, worker=True, signal=True)", "probe.still_interrupting()"),
    _in("__import__('traitlets').HasTraits", "add_traits", "type(self).__name__ == 'FigureWidget'"),
    _in("__import__('ipywidgets').Widget", "open", "type(self).__name__ == 'FigureWidget'"),
    _in(f"{_VALIDATORS}.BaseDataValidator", "validate_coerce", f"self.plotly_name == 'data' and {_A_FIGURE_WIDGETS}"),
    _in(f"{_VALIDATORS}.CompoundValidator", "validate_coerce",
        f"self.plotly_name == 'layout' and {_A_FIGURE_WIDGETS}"),
]


X_AND_Y = "view.configs[0].singleselect.value = 'price'\nview.configs[1].singleselect.value = 'units'"


@pytest.mark.parametrize("value, change", [
    pytest.param("view = PlotCreator(df=df)", X_AND_Y, id="x and y picked"),
    pytest.param("view = PlotCreator(df=df, figure_type='Line plot')\nview.configs[0].singleselect.value = 'price'\n"
                 "view.configs[1].columns.value = ['units']",
                 "view.configs[0].sort_column.value = False", id="sort column toggled"),
    pytest.param(f"view = PlotCreator(df=df)\n{X_AND_Y}", "view.set_figure_type('Bar chart')",
                 id="figure type changed"),
])
def test_a_figure_drawing_that_the_interrupt_stops_gives_back_its_figure(kernel, value, change):
    assert_gives_back(kernel, value, change, FIGURE_STOPS, stopped="The figure stopped")


PIVOT = ("view = Tollbrin(df=df)\nview.test_set_rows(['name']); view.test_set_columns(['units'])\n"
         "view.config_search.value = __import__('quorvex.views.tollbrin').views.tollbrin.Values\n"
         "view.config_items[-1].dropdown.value = 'price'")


def test_a_pivot_tables_reset_that_the_interrupt_stops_gives_back_its_old_and_new_parts(kernel):
    """The pivot table with rows, columns and values starts over with new parts as a cell's code
    resets it (its "Reset UI"): the kernel's real SIGINT as its first new widget is made, and
    later ones, up to its last rows."""
    assert_gives_back(kernel, PIVOT, "view.reset_view()",
                      [(f"probe.interrupt_at_widget({count}, signal=True)", "probe.still_interrupting()")
                       for count in (1, 3, 8, 16, 30)])


def _move_the_slider(kernel):
    kernel.set(kernel.one(*kernel.shown("value"), _model_name="IntSliderModel"), value=20)


@pytest.mark.parametrize("change", [
    pytest.param(_move_the_slider, id="by the page"),
    pytest.param("[widget for widget in list(__import__('ipywidgets').widgets.widget._instances.values())\n"
                 " if type(widget).__name__ == 'IntSlider'][-1].value = 20", id="by a cell's code"),
])
def test_a_drilldown_bin_change_that_the_interrupt_stops_gives_back_its_table(kernel, change):
    """The drilldown of a number over a category draws its table of bins anew as its slider
    moves: the kernel's real SIGINT as the new table's widgets are made, at the first, midway, and
    at its grid's pager."""
    assert_gives_back(kernel, "view = qvx.plot(df, 'price', 'cat')", change,
                      [(f"probe.interrupt_at_widget({count}, signal=True)", "probe.still_interrupting()")
                       for count in (1, 5, 15, 27)])


_ADD_TITLE = "view.config_got_selected(__import__('quorvex.views.marrowick').views.marrowick.FigureTitle)"


@pytest.mark.parametrize("change, count", [
    *[pytest.param("view.set_figure_type('Bar chart')", count, id=f"figure type, widget {count}")
      for count in (2, 8, 17, 26, 38)],
    *[pytest.param(_ADD_TITLE, count, id=f"title added, widget {count}") for count in (3, 9, 15, 20)],
])
def test_a_render_that_a_cells_code_calls_and_the_interrupt_stops_gives_back_the_view(kernel, change, count):
    """A cell's code renders the plot creator anew by calling it, not through a control whose
    callback encloses the render: its figure type changed, a property added. The kernel's real
    SIGINT as a chosen widget of the render is made in the kernel's thread, among them a row's
    new box made before the row shows it."""
    assert_gives_back(kernel, f"view = PlotCreator(df=df)\n{X_AND_Y}", change,
                      [(f"probe.interrupt_at_widget({count}, signal=True)", "probe.still_interrupting()")])
