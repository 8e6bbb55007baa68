"""A build that does not complete (a form, a view's or a loader's tab, a frame's interface, a view
built in a cell, a form's new render after a pick, a shown view that a cell's code renders anew),
whatever stopped it (an error of a plugin's, the kernel's Interrupt), closes what it made: once the
user lets go, the kernel keeps what it keeps after the same actions without the stop, and no step
manager. The interface shows what
stopped the build as it shows other errors (a view's job that the Interrupt stopped says that the
view stopped). In a real kernel driven as JupyterLab drives it (see
``kernel_session``); the Interrupt is raised as a chosen widget of the build is made, or where a
stage of the build calls a function, as the signal raises it there."""
import pytest

from kernel_user import SETUP, let_go, open_view, show_interface

FRAME = "df = pd.DataFrame({'a': np.arange(300) % 7, 'b': np.arange(300) * 0.5, 'c': list('xyz') * 100})\n"

PLUGINS = '''
from quorvex.plugins import LoaderPlugin, Text, TransformationPlugin

class Broken(TransformationPlugin):
    name = "Broken form"
    description = "fails as it opens"

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.value = Text(description="Value", on_submit=lambda _: self.execute())
        raise ValueError("no form today")

class Numbers(LoaderPlugin):
    name = "Numbers"
    description = "a small frame"

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.size = Text(description="Rows", value="3")

    def get_code(self):
        return "import pandas as pd\\n{{DF_NEW}} = pd.DataFrame({'n': range(3)})"
'''


def interrupt_at_widget(kernel, count, worker=False):
    kernel.probe(f"probe.interrupt_at_widget({count}, worker={worker})")


def interrupt_at(kernel, module, function, call=1):
    kernel.probe(f"probe.interrupt_once({module!r}, {function!r}, {call})")


def interrupted(kernel):
    """Whether every Interrupt arranged has landed."""
    return kernel.probe("probe.still_interrupting()") == []


def jobs_done(kernel):
    assert kernel.probe("probe.jobs_done()")


def nothing_left(kernel, once, *names, cell="show"):
    """The user lets go: the same is left as after the same actions without the stop."""
    jobs_done(kernel)
    left, managers = let_go(kernel, cell, "df", *names)
    assert (left["widgets"] <= once["widgets"], left["frames"] <= once["frames"], managers) == (True, True, 0), \
        f"{left} and {managers} managers left, against {once} once let go without a stop"
    assert kernel.probe("probe.waiting()") == 0


def without_a_stop(kernel, actions=lambda ui: None):
    """What is left once an interface was shown, ``actions`` were done on it whole, and the user
    let go of it (what views share between them, such as glimpse's layouts, stays)."""
    kernel.run(SETUP + FRAME + PLUGINS, cell="setup")
    actions(show_interface(kernel, "first"))
    jobs_done(kernel)
    left, _ = let_go(kernel, "first")
    return left


@pytest.fixture
def once(kernel):
    return without_a_stop(kernel)


def test_a_plugins_form_that_raises_as_it_opens_shows_its_error_and_leaves_nothing(kernel, once):
    ui = show_interface(kernel)
    for _ in range(3):
        kernel.pick(kernel.one(ui, description="Transformation"), "Broken form")
        kernel.click(kernel.one(ui, description="Open"))
        kernel.wait(lambda: "no form today" in kernel.text(ui), "the form's error")
        assert kernel.find(ui, description="Value") == []  # the failed form is shown nowhere
    nothing_left(kernel, once)


def open_form(kernel, ui, label):
    kernel.pick(kernel.one(ui, description="Transformation"), label)
    kernel.click(kernel.one(ui, description="Open"))


def open_loader(kernel, ui, label):
    kernel.pick(kernel.one(ui, description="New data"), label)
    kernel.click(kernel.one(ui, description="Load"))


# The builds the user starts from an interface, and where the Interrupt lands in them: as the
# count-th widget made in the kernel's thread is made.
OPENS = [
    pytest.param(open_form, "Custom code", 1, id="custom code's form, at its first widget"),
    pytest.param(open_form, "Custom code", 12, id="custom code's form, midway"),
    pytest.param(open_form, "Change data type", 20, id="the type change form, midway"),
    pytest.param(open_view, "Pivot table", 1, id="the pivot table's tab, at its first widget"),
    pytest.param(open_view, "Pivot table", 20, id="the pivot table's tab, midway"),
    pytest.param(open_view, "Create plot", 80, id="the plot creator's tab, midway"),
    pytest.param(open_view, "Overview", 3, id="the overview's tab, early"),
    pytest.param(open_loader, "Numbers", 1, id="a loader's tab, at its first widget"),
    pytest.param(open_loader, "Numbers", 6, id="a loader's tab, midway"),
]


@pytest.mark.parametrize("action, label, count", OPENS)
def test_an_interrupt_while_a_form_view_or_loader_opens_shows_that_it_stopped_and_leaves_nothing(
        kernel, action, label, count):
    once = without_a_stop(kernel, lambda ui: action(kernel, ui, label))
    ui = show_interface(kernel)
    tabs = len(kernel.find(ui, _dom_classes=["quorvex-tab-close"]))
    interrupt_at_widget(kernel, count)
    action(kernel, ui, label)
    assert interrupted(kernel)
    kernel.wait(lambda: "KeyboardInterrupt" in kernel.text(ui), "the Interrupt shown")
    what = {open_form: "form", open_view: "view", open_loader: "loader"}[action]
    shown = kernel.text(ui)
    assert f"The {what} stopped: the kernel's Interrupt ended it before it opened." in shown, shown[-500:]
    assert "Sorry, something went wrong" not in shown  # it stopped on purpose, it did not fail
    assert len(kernel.find(ui, _dom_classes=["quorvex-tab-close"])) == tabs  # no half-built tab
    nothing_left(kernel, once)


def test_a_second_interrupt_while_the_stop_is_shown_leaves_the_notice_whole(kernel):
    """The user presses Interrupt twice: the second lands as the notice that the form stopped
    is being made. The notice is made whole and shown; nothing of it is left half made."""
    once = without_a_stop(kernel, lambda ui: open_form(kernel, ui, "Custom code"))
    ui = show_interface(kernel)
    interrupt_at_widget(kernel, 1)
    kernel.probe("probe.signal_at(__import__('sys').modules['quorvex.widgets'], 'notification', '__init__', "
                 "returning=True)")
    open_form(kernel, ui, "Custom code")
    assert interrupted(kernel)
    kernel.wait(lambda: "The form stopped" in kernel.text(ui), "the notice that the form stopped")
    assert kernel.probe("__import__('sys').modules['quorvex.widgets'].notification.__name__") == "notification", \
        "the second Interrupt did not come"
    kernel.click(kernel.one(ui, description="Dismiss"))
    nothing_left(kernel, once)


def column_picker(kernel, ui):
    """The type change form's column picker (the newest picker of a column)."""
    return [model for model in kernel.find(ui, _model_name="AnyModel")
            if ["0:c", "c"] in kernel.models[model].get("entries", ())][-1]


def type_change_form(kernel, ui):
    open_form(kernel, ui, "Change data type")
    kernel.wait(lambda: kernel.find(ui, description="Execute"), "the form")
    kernel.pick(column_picker(kernel, ui), "c")


@pytest.mark.parametrize("count", [pytest.param(5, id="midway"), pytest.param(10, id="later")])
def test_an_interrupt_while_a_picked_column_renders_the_type_change_form_anew_leaves_nothing(kernel, count):
    once = without_a_stop(kernel, lambda ui: type_change_form(kernel, ui))
    ui = show_interface(kernel)
    open_form(kernel, ui, "Change data type")
    kernel.wait(lambda: kernel.find(ui, description="Execute"), "the form")
    interrupt_at_widget(kernel, count)
    kernel.pick(column_picker(kernel, ui), "c")
    assert interrupted(kernel)
    nothing_left(kernel, once)


def test_a_frame_whose_cell_ran_again_before_its_stopped_build_said_so_keeps_nothing(kernel, once):
    """The worker's build of a frame's interface stops (the Interrupt at one of its widgets); the
    user runs the frame's cell again before the row shows that it stopped: the row of the earlier
    run is closed, and the notice with its button is not made for it."""
    interrupt_at_widget(kernel, 40, worker=True)
    kernel.probe("probe.hold_at(__import__('sys').modules['quorvex.setup.kelderin'], 'unless_closed')")
    kernel.run("df", cell="show")
    row = kernel.shown("show")[0]
    kernel.wait(lambda: kernel.probe("probe.held()"), "the stop on its way to the row")
    kernel.run("pass", cell="show")
    kernel.wait(lambda: row not in kernel.models, "the earlier run's row to close")
    kernel.probe("probe.release()")
    assert interrupted(kernel)
    nothing_left(kernel, once)


# Where the Interrupt lands in the worker's job that builds the interface of a frame a cell shows.
INTERFACE_STAGES = [
    pytest.param("quorvex.wrangler", "create_dataframe_ui", None, id="as the build starts"),
    pytest.param(None, None, 1, id="at its first widget"),
    pytest.param(None, None, 40, id="midway"),
    pytest.param("quorvex.setup.kelderin", "hand_over_ui", None, id="as it is handed over"),
]


@pytest.mark.parametrize("module, function, count", INTERFACE_STAGES)
def test_an_interrupt_while_a_frames_interface_is_built_shows_that_it_stopped_and_it_shows_again(
        kernel, once, module, function, count):
    if count is None:
        interrupt_at(kernel, module, function)
    else:
        interrupt_at_widget(kernel, count, worker=True)
    kernel.run("df", cell="show")
    row = kernel.shown("show")[0]
    kernel.wait(lambda: "quorvex stopped while it built the interface" in kernel.text(row), "the stop shown")
    assert interrupted(kernel)
    assert "KeyboardInterrupt" in kernel.text(row) and "quorvex is loading" not in kernel.text(row)
    kernel.click(kernel.find(row, description="Show quorvex UI")[0])
    kernel.wait(lambda: kernel.find(row, description="Open"), "the interface built again")
    assert "quorvex stopped" not in kernel.text(row)
    nothing_left(kernel, once)


# A view built in a cell, and where the Interrupt lands: in the cell's own thread as it builds
# the view, or in the worker's job that fills it (which then says that the view stopped).
CELL_VIEWS = [
    pytest.param("qvx.plot(df, 'b', 'a')", 8, False, id="a plot, as the cell builds it"),
    # its first tab, loaded as the tabs are built: the frames of that loader, a closure over the
    # tab's placeholder, stay in the traceback IPython keeps
    pytest.param("qvx.plot(df, 'b', 'a')", 20, False, id="a plot, as the cell loads its first tab"),
    pytest.param("qvx.plot(df, 'b', 'a')", 3, True, id="a plot, in its job"),
    pytest.param("qvx.glimpse(df)", 4, False, id="a glimpse, as the cell builds it"),
    pytest.param("qvx.glimpse(df)", 20, True, id="a glimpse, in its job"),
]


@pytest.mark.parametrize("view, count, worker", CELL_VIEWS)
def test_an_interrupt_while_a_cell_builds_a_view_leaves_nothing_and_a_stopped_job_shows_it(
        kernel, view, count, worker):
    kernel.run(SETUP + FRAME, cell="setup")
    kernel.run(f"keep = [{view}]\ndisplay(keep[-1])", cell="first")
    jobs_done(kernel)
    once, _ = let_go(kernel, "first", "keep")
    kernel.run("keep = []", cell="keep")
    interrupt_at_widget(kernel, count, worker=worker)
    kernel.run(f"keep.append({view})\ndisplay(keep[-1])", cell="view", check=worker)
    assert interrupted(kernel)
    if worker:
        shown = kernel.shown("view")[0]
        kernel.wait(lambda: "The view stopped" in kernel.text(shown), "the view's notice that it stopped")
        assert "KeyboardInterrupt" in kernel.text(shown) and "Loading" not in kernel.text(shown)
    nothing_left(kernel, once, "keep", cell="view")


@pytest.mark.parametrize("count", [
    pytest.param(24, id="before the table shows its first row"),
    pytest.param(32, id="at the last widget the table makes"),
])
def test_an_interrupt_in_the_job_that_fills_a_glimpses_table_shows_there(kernel, count):
    """A glimpse a cell shows fills its table in a job of its own, once the job that built the
    view has shown the frame's shape: the Interrupt that ends it shows in the table, which is
    left neither loading for good nor empty."""
    kernel.run(SETUP + FRAME, cell="setup")
    interrupt_at_widget(kernel, count, worker=True)
    kernel.run("qvx.glimpse(df)", cell="view")
    jobs_done(kernel)
    assert interrupted(kernel)
    shown = kernel.text(kernel.shown("view")[0])
    assert "300 rows and 3 columns" in shown  # the view was built: the Interrupt ended the table's job
    assert ("KeyboardInterrupt" in shown, "Loading ..." in shown) == (True, False), shown


@pytest.mark.parametrize("cell, count, kept", [
    pytest.param("qvx.plot(42, 'a', 'b')", None, True, id="an error keeps them for %debug"),
    pytest.param("qvx.plot(df, 'b', 'a')", 8, False, id="the Interrupt lets go of them"),
])
def test_the_frames_of_a_view_a_cell_builds_in_the_traceback_ipython_keeps(kernel, cell, count, kept):
    """The traceback IPython keeps of the cell: the frames of the build (from the one that builds
    and notes the view down) hold their variables after an error, for the user to inspect, and
    none after the Interrupt, so that they keep nothing the build made in use."""
    kernel.run(SETUP + FRAME, cell="setup")
    if count is not None:
        interrupt_at_widget(kernel, count)
    kernel.run(cell, cell="view", check=False)
    assert interrupted(kernel)
    frames = kernel.probe("probe.kept_traceback('_built_and_noted')")
    assert frames and [name for name, whole in frames if whole is not kept] == [], frames


# Where the Interrupt stops a figure's construction: as anywidget has tied the figure to its
# front-end file's change signal and adds its traits, before ipywidgets knows it or a build has
# noted it; as the figure is about to open its comm, noted but never opened; and once it opened,
# as plotly makes its traces or its layout, which the figure then lacks as the closing of what the
# build made lets go of it, before or among the rest. ``when``: which call, from its ``self``.
_VALIDATORS = "__import__('_plotly_utils.basevalidators').basevalidators"
_A_FIGURE_WIDGETS = "probe.inside(__import__('plotly.basewidget').basewidget.BaseFigureWidget.__init__)"
FIGURE_STOPS = [
    pytest.param("__import__('traitlets').HasTraits", "add_traits", "type(self).__name__ == 'FigureWidget'",
                 id="before it is a widget"),
    pytest.param("__import__('ipywidgets').Widget", "open", "type(self).__name__ == 'FigureWidget'", id="as it opens"),
    pytest.param(f"{_VALIDATORS}.BaseDataValidator", "validate_coerce",
                 f"self.plotly_name == 'data' and {_A_FIGURE_WIDGETS}", id="once it opened, as its traces are made"),
    pytest.param(f"{_VALIDATORS}.CompoundValidator", "validate_coerce",
                 f"self.plotly_name == 'layout' and {_A_FIGURE_WIDGETS}", id="once it opened, as its layout is made"),
]


@pytest.mark.parametrize("owner, method, when", FIGURE_STOPS)
@pytest.mark.parametrize("view, tab", [
    pytest.param("qvx.plot(df, 'b', 'a')", None, id="a two-column plot's first tab, loaded as the cell builds it"),
    pytest.param("qvx.plot(df, 'b', 'a')", 1, id="a two-column plot's tab, loaded as the page opens it"),
    pytest.param("qvx.plot(df, 'b')", None, id="a column's summary"),
])
def test_a_figure_whose_construction_the_interrupt_stopped_leaves_nothing_alive(kernel, view, tab, owner, method,
                                                                              when):
    """The figure half made is no widget that a count sees, and anywidget's file watch holds it
    with its data; or it opened, and lacks its traces or its layout as it closes with the rest of
    what the build made: once the user let go, as many widgets are open and figures in memory as
    without the stop. A tab that the page opens is loaded by the tabs' observer, as the kernel
    handles the page's message."""
    kernel.run(SETUP + FRAME, cell="setup")

    def show():
        kernel.run(view, cell="view", check=tab is not None)
        jobs_done(kernel)
        if tab is not None:
            kernel.set(kernel.one(*kernel.shown("view"), _model_name="TabModel"), selected_index=tab)
            jobs_done(kernel)

    show()
    once, _ = let_go(kernel, "view")
    arm = f"probe.interrupt_in({owner}, {method!r}, when=lambda self, *args, **kwargs: {when})"
    if tab is None:
        kernel.probe(arm)
        show()
    else:
        kernel.run(view, cell="view")
        jobs_done(kernel)
        kernel.probe(arm)
        kernel.set(kernel.one(*kernel.shown("view"), _model_name="TabModel"), selected_index=tab)
        jobs_done(kernel)
    assert kernel.probe("probe.interrupted_in()")
    left, managers = let_go(kernel, "view")
    assert (left, managers) == (once, 0)


# What a cell's code constructs and IPython then shows as the cell's value, of every kind: a tab
# view, a step's form (quorvex's own and a plugin's), a loader plugin.
IMPORTS = ("from quorvex.views.tollbrin import Tollbrin\nfrom quorvex.views.plot_creator import PlotCreator\n"
           "from quorvex.transformations.pellory import Pellory\nfrom quorvex.transformations.vantreel import Vantreel\n"
           "from quorvex.transformation_plugins.quillap import FindAndReplaceText\n")
CELL_VALUES = [
    pytest.param("Tollbrin(df=df)", 12, id="the pivot table"),
    pytest.param("PlotCreator(df=df)", 60, id="the plot creator"),
    pytest.param("Pellory(df=df)", 12, id="the formula step"),
    pytest.param("Vantreel(df=df)", 8, id="the type change step"),
    pytest.param("FindAndReplaceText(df=df)", 8, id="a string plugin"),
    pytest.param("Numbers()", 2, id="a loader plugin"),
]
# Where the Interrupt lands: in the constructor, at its first widget or midway (the count of the
# table), in IPython's display of the value, as its interface is built (the window of a loader), or
# in IPython's display hook before it asks the value for its display (which never records it as
# the cell's value).
IN_THE_DISPLAY = ("__import__('ipywidgets').Widget", "open", "probe.running('_ipython_display_')")
IN_THE_HOOK = ("__import__('IPython.core.displayhook').core.displayhook.DisplayHook", "compute_format_data", "True")
WHERE = [
    pytest.param(1, False, id="at the constructor's first widget"),
    pytest.param(None, False, id="midway through the constructor"),
    pytest.param(None, True, id="midway through the constructor, by the signal"),
    pytest.param("display", False, id="in IPython's display"),
    pytest.param("display", True, id="in IPython's display, by the signal"),
    pytest.param("hook", False, id="in IPython's display hook, before the display"),
    pytest.param("hook", True, id="in IPython's display hook, by the signal"),
]


@pytest.mark.parametrize("value, midway", CELL_VALUES)
@pytest.mark.parametrize("where, signal", WHERE)
def test_an_interrupt_while_a_cell_constructs_or_shows_a_view_step_or_loader_leaves_nothing(
        kernel, value, midway, where, signal):
    """The viewable's own widgets refer back to it through their callbacks (a copy button, a
    field that executes the step), and it to its manager: once the user let go, the kernel keeps
    what the same cell keeps without the Interrupt, and no manager, whether the Interrupt stopped
    the constructor or the display of the value that the constructor had made whole."""
    kernel.run(SETUP + FRAME + PLUGINS + IMPORTS, cell="setup")
    kernel.run(value, cell="value")
    jobs_done(kernel)
    once, _ = let_go(kernel, "value")
    if where in ("display", "hook"):
        owner, method, when = IN_THE_DISPLAY if where == "display" else IN_THE_HOOK
        stop = "signal_at" if signal else "interrupt_in"
        kernel.probe(f"probe.{stop}({owner}, {method!r}, when=lambda *args, **kwargs: {when})")
    else:
        kernel.probe(f"probe.interrupt_at_widget({where or midway}, signal={signal})")
    kernel.run(value, cell="value", check=False)
    assert kernel.probe("__import__('sys').last_value.__class__.__name__") == "KeyboardInterrupt"
    if where == "hook" and not signal:
        assert kernel.probe("probe.interrupted_in()")
    elif where not in ("display", "hook"):
        assert interrupted(kernel)
    nothing_left(kernel, once, cell="value")


@pytest.mark.parametrize("value", ["Tollbrin(df=df)", "Pellory(df=df)"])
def test_a_viewable_the_user_holds_whose_display_the_interrupt_stopped_stays_whole(kernel, value):
    """Stopped in IPython's display hook before the value is asked for its display, the viewable is
    the cell's output all the same: held by the user's name, it stays whole when the cell runs
    again and shows again; once let go, it closes with its manager."""
    kernel.run(SETUP + FRAME + PLUGINS + IMPORTS, cell="setup")
    owner, method, when = IN_THE_HOOK
    kernel.probe(f"probe.interrupt_in({owner}, {method!r}, when=lambda *args, **kwargs: {when})")
    kernel.run(f"view = {value}\nview", cell="value", check=False)
    assert kernel.probe("probe.interrupted_in()")
    kernel.run("pass", cell="value")
    kernel.run("1")
    parts = "__import__('quorvex.helper.closing', fromlist=['parts']).parts(user['view'])"
    assert kernel.probe(f"[w.comm is not None for w in {parts}]") == [True] * kernel.probe(f"len({parts})") != []
    kernel.run("view", cell="again")
    jobs_done(kernel)
    assert kernel.shown("again") and kernel.probe("probe.alive('Hobrick')") == 1
    left, managers = let_go(kernel, "again", "view", "df")
    assert managers == 0


# A view or a step's form that a cell shows, and the code of another cell that renders it anew,
# as the user's choices in the page do; and where the Interrupt lands in that render: as the
# count-th widget of it is made in the kernel's thread (a property's row half made, the figure's
# notice, the options of the type picked).
RENDERS_ANEW = [
    pytest.param("Tollbrin(df=df)", "view.test_set_rows(['c']); view.test_set_columns(['a'])", (1, 12, 26, 40),
                 id="the pivot table's rows and columns set"),
    pytest.param("PlotCreator(df=df)", "view.configs[0].singleselect.value = 'b'\n"
                 "view.configs[1].singleselect.value = 'a'", (1, 3, 5), id="the plot creator's x and y picked"),
    pytest.param("Vantreel(df=df)", "view.test_set_column_name('c'); view.test_set_target_dtype('float64')", (1, 8),
                 id="the type change form's column and type picked"),
    pytest.param("PlotCreator(df=df, figure_type='Line plot')", "view.configs[0].sort_column.value = False", (1, 2, 3),
                 id="the plot creator's sort column toggled"),
]


@pytest.mark.parametrize("value, change, counts", RENDERS_ANEW)
def test_an_interrupt_while_a_cells_code_renders_a_shown_view_anew_leaves_nothing(kernel, value, change, counts):
    """The widgets of the render refer back to the view through their callbacks (a property's
    row to its view, the view to its manager): once the user let go of the view and of both cells,
    the kernel keeps what the same cells keep without the Interrupt, and no manager, wherever
    the kernel's real Interrupt stopped the render."""
    kernel.run(SETUP + FRAME + IMPORTS, cell="setup")

    def shown_and_changed(count=None):
        kernel.run(f"view = {value}\nview", cell="value")
        jobs_done(kernel)
        if count is not None:
            kernel.probe(f"probe.interrupt_at_widget({count}, signal=True)")
        kernel.run(change, cell="change", check=count is None)
        jobs_done(kernel)
        kernel.run("pass", cell="change")
        return let_go(kernel, "value", "view")

    once, _ = shown_and_changed()
    for count in counts:
        left, managers = shown_and_changed(count)
        assert interrupted(kernel), f"the render made fewer than {count} widgets"
        assert kernel.probe("__import__('sys').last_value.__class__.__name__") == "KeyboardInterrupt"
        assert (left["widgets"] <= once["widgets"], managers, kernel.probe("probe.waiting()")) == (True, 0, 0), \
            f"stopped at its widget {count}: {left} and {managers} managers left, against {once} without the stop"


@pytest.mark.parametrize("count", (1, 3, 6, 10))
def test_a_property_that_the_interrupt_stops_is_added_whole_or_not_at_all(kernel, count):
    """Wherever the kernel's real Interrupt lands as a property's row is made, the pivot table
    shows a row for each property it holds and offers every other one: a class noted without its
    row would be offered no more."""
    kernel.run(SETUP + FRAME + IMPORTS, cell="setup")
    kernel.run("view = Tollbrin(df=df)\nview", cell="value")
    jobs_done(kernel)
    kernel.probe(f"probe.interrupt_at_widget({count}, signal=True)")
    kernel.run("view.test_set_rows(['c'])", cell="change", check=False)
    jobs_done(kernel)
    assert interrupted(kernel), f"adding the row made fewer than {count} widgets"
    held = kernel.probe("(lambda view: ([type(item).__name__ for item in view.config_items], "
                        "[cls.__name__ for cls in view.rendered_config_classes], "
                        "list(view.config_outlet_for_items.children) == list(view.config_items), "
                        "[cls.__name__ for _, cls in view.config_search.options]))(user['view'])")
    items, classes, rows_shown, offered = held
    assert (items == classes, rows_shown, set(classes) & set(offered)) == (True, True, set()), held
