"""A cell run again closes what its earlier run showed: the frame's toggle row, static
table and interface, an exploratory view, a loader's form or a step's interface, and
with them the frames they hold. What another cell showed, the outputs of one run,
outputs of no known cell (a console) and a view the user keeps in a variable and shows
elsewhere stay open. A step shown by two cells has two interfaces over one manager: each
shows what is done through the other, and the one left works on once the other closed.

The cells run in an IPython shell as the kernel runs them: each execution is a request
whose metadata names the cell ("cellId"), and the shell's "pre_run_cell" event fires."""
import gc
import itertools
import weakref

import numpy as np
import pandas as pd
import ipywidgets as widgets
import pytest
from ipywidgets.widgets.widget import _instances

import quorvex
import quorvex.setup.kelderin as kelderin
from quorvex.plugins import DF_NEW, DF_OLD, LoaderPlugin, Singleselect, TransformationPlugin
from quorvex.helper.closing import widgets_shown_by, close_output, settle
from quorvex.helper.seldane import TabSection
from quorvex.helper.utils import async_jobs


def live_widgets():
    settle()  # as the kernel's event loop does once it has handled a message
    gc.collect()
    return len(_instances)


def make_frame(rows=200, dated=False):
    df = pd.DataFrame({"price": np.arange(rows) * 0.5, "units": np.arange(rows) % 7,
                       "city": np.array(["Lyon", "Oslo", "Quito", "Pune"])[np.arange(rows) % 4]})
    if dated:
        df["day"] = pd.date_range("2024-01-01", periods=rows, freq="D")
    return df


def user_plugins():
    """A loader and a step of the user's, defined when a test runs: classes defined when this
    module is collected would be among the plugins that other test modules list as offered
    when they are collected (the hostile-name corpus has a form for each of those)."""

    class CityLoader(LoaderPlugin):
        """A loader whose code makes a small frame."""

        name = "Cities"

        def render(self):
            self.set_title("Cities")
            self.set_content(self.new_df_name_group, self.execute_button)

        def get_code(self):
            return f"{DF_NEW} = make_frame()"

    class DropMissing(TransformationPlugin):
        """A step with a column select."""

        name = "Drop missing"

        def __init__(self, **kwargs):
            super().__init__(**kwargs)
            self.column_input = Singleselect(options=list(self.get_df().columns), set_soft_value=True)

        def render(self):
            self.set_title(self.name)
            self.set_content(self.column_input, self.rename_df_group)

        def get_code(self):
            return f"{DF_NEW} = {DF_OLD}.dropna(subset=[{self.column_input.value!r}])"

    return CityLoader, DropMissing


class Notebook:
    """An IPython shell whose executions come from notebook cells: ``run(cell_id, source)``
    runs ``source`` as the kernel runs that cell (``cell_id`` None: a console's prompt)."""

    def __init__(self, shell, parent, plugins):
        self.shell, self.parent, self.requests = shell, parent, itertools.count()
        self.frames = []  # weak references to the frames that the cells made
        self.shown = []  # weak references to the widget view of every frame shown, in order
        shell.user_ns.update(make_frame=self.make_frame, display=__import__("IPython").display.display, qvx=quorvex,
                             **{plugin.__name__: plugin for plugin in plugins})

    def make_frame(self, rows=200, dated=False):
        df = make_frame(rows, dated)
        self.frames.append(weakref.ref(df))
        return df

    def run(self, cell_id, source):
        self.parent.clear()
        self.parent.update(header={"msg_type": "execute_request", "msg_id": f"request-{next(self.requests)}"},
                           metadata={"cellId": cell_id} if cell_id else {})
        result = self.shell.run_cell(source)
        settle()  # the kernel's event loop, once the execution is handled
        result.raise_error()

    @property
    def apps(self):
        """The widget views shown that are still in memory (None: freed)."""
        gc.collect()
        return [app() for app in self.shown]

    def interface(self, app):
        return app.children[0].quorvex_ui

    def kept_frames(self, collect=True):
        """The frames still in memory (their positions in the order made); ``collect=False``:
        freed by reference counting alone, without a garbage collection."""
        if collect:
            gc.collect()
        return [index for index, frame in enumerate(self.frames) if frame() is not None]

    def run_kept_frames(self, cell_id, source):
        """``run`` with no garbage collection; the frames still in memory then: those that
        reference counting alone did not free."""
        gc.collect()
        gc.disable()
        try:
            self.run(cell_id, source)
            return self.kept_frames(collect=False)
        finally:
            gc.enable()


@pytest.fixture
def notebook(monkeypatch, sync):
    from IPython.core.interactiveshell import InteractiveShell

    parent = {}
    monkeypatch.setattr("quorvex.helper.utils.current_parent", lambda: parent)
    monkeypatch.setattr(kelderin, "display", lambda bundle, raw=False: None)
    monkeypatch.setattr(kelderin._config, "SHOW_QUORVEX_UI", False)
    plugins = user_plugins()
    notebook = Notebook(InteractiveShell.instance(), parent, plugins)
    real_display_rich_df = kelderin.display_rich_df

    def display_rich_df(df, app):
        notebook.shown.append(weakref.ref(app))
        real_display_rich_df(df, app)

    monkeypatch.setattr(kelderin, "display_rich_df", display_rich_df)
    format_ = notebook.shell.display_formatter.format

    def format(obj, *args, **kwargs):  # every other widget the cells show (a view, a loader's form)
        data = format_(obj, *args, **kwargs)
        if isinstance(obj, widgets.Widget):
            notebook.shown.append(weakref.ref(obj))
        return data

    monkeypatch.setattr(notebook.shell.display_formatter, "format", format)
    saved = pd.DataFrame.__dict__.get("_ipython_display_")
    kelderin.extend_pandas_kelderin()
    yield notebook
    pd.DataFrame._ipython_display_ = saved
    for plugin in plugins:
        notebook.shell.user_ns.pop(plugin.__name__, None)

def all_open(app, notebook):
    """Every widget that the output shows (its interface with every tab) is live."""
    return all(widget.comm is not None for widget in widgets_shown_by([app]))


SHOW_FRAME = "df = make_frame()\ndisplay(df)"


def click_show_ui(app, notebook):
    row = app.children[0]
    if row.children[0].description == "Show quorvex UI":  # the next frame opens in the mode clicked last
        row.children[0].click()
    assert row.children[0].description == "Show static HTML"


def open_view(app, notebook):
    from quorvex.wrangler import available_views

    section = notebook.interface(app)
    assert section.hobrick.wrangler.open_view(dict(available_views())["Glimpse"]) is not None
    assert len(section.tab_windows) == 2


def execute_step(app, notebook):
    from quorvex.transformations.pellory import Pellory

    hobrick = notebook.interface(app).hobrick
    step = hobrick.wrangler.open_transformation(Pellory)
    step.new_column_input.value, step.formula_input.value = "total", "price * units"
    step.execute()
    assert len(hobrick.transformations) == 1


@pytest.mark.parametrize("use", [None, click_show_ui, open_view, execute_step],
                         ids=["static table", "shown interface", "view opened", "step executed"])
def test_a_cell_run_again_keeps_one_interface(notebook, use):
    uses = [use] if use is not None else []
    notebook.run("warm-up", SHOW_FRAME)  # the first interface, view and step make what the process shares
    for use in uses:
        use(notebook.apps[0], notebook)
    notebook.run("cell", SHOW_FRAME)
    level = live_widgets()
    for _ in range(3):
        for use in uses:
            use(notebook.apps[-1], notebook)
        notebook.run("cell", SHOW_FRAME)
        assert live_widgets() == level
    assert notebook.kept_frames() == [0, 4]  # the warm-up's frame and the last run's
    assert all_open(notebook.apps[0], notebook) and all_open(notebook.apps[-1], notebook)
    assert notebook.apps[1:-1] == [None] * 3  # the earlier runs' outputs are closed and freed


def test_outputs_of_other_cells_and_of_one_run_stay_open(notebook):
    notebook.run("other", SHOW_FRAME)
    notebook.run(None, SHOW_FRAME)  # a console: no cell id
    notebook.run("cell", "display(make_frame())\ndisplay(make_frame())")
    assert all(all_open(app, notebook) for app in notebook.apps)
    interfaces = [weakref.ref(notebook.interface(app)) for app in notebook.apps[2:]]

    notebook.run("cell", "x = 1")  # run again without showing anything
    assert notebook.apps[2:] == [None, None] and [interface() for interface in interfaces] == [None, None]
    assert all_open(notebook.apps[0], notebook) and all_open(notebook.apps[1], notebook)
    assert notebook.kept_frames() == [0, 1]


def run_again_while_building(notebook, cell_id):
    """The cell runs again while the interface of its earlier run is being built."""
    import quorvex.wrangler

    create = quorvex.wrangler.create_dataframe_ui

    def create_while_the_cell_runs_again(*args, **kwargs):
        interface = create(*args, **kwargs)
        quorvex.wrangler.create_dataframe_ui = create
        notebook.run(cell_id, "x = 1")
        return interface

    quorvex.wrangler.create_dataframe_ui = create_while_the_cell_runs_again
    try:
        notebook.run(cell_id, SHOW_FRAME)
    finally:
        quorvex.wrangler.create_dataframe_ui = create


def test_an_interface_built_after_its_cell_ran_again_is_closed(notebook):
    notebook.run("warm-up", SHOW_FRAME)
    level = live_widgets()
    notebook.run("cell", SHOW_FRAME)
    one_output = live_widgets() - level

    run_again_while_building(notebook, "cell")
    assert live_widgets() == level
    with async_jobs.hold():  # the builds wait behind the runs, as behind a busy kernel
        notebook.run("cell", SHOW_FRAME)
        notebook.run("cell", SHOW_FRAME)
        async_jobs.drain()
    assert live_widgets() == level + one_output
    earlier, shown = notebook.apps[-2:]
    assert earlier is None and isinstance(notebook.interface(shown), TabSection) and all_open(shown, notebook)
    assert notebook.kept_frames() == [0, 4]






# What cells show besides frames: each exploratory view called from a cell, a loader's
# form and a step's interface (shown as a cell's value through their display method).
CELL_OUTPUTS = {
    "plot of a column": "display(qvx.plot(make_frame(), 'price'))",
    "overview": "display(qvx.plot(make_frame()))",
    "as the cell's value": "qvx.plot(make_frame(), 'units')",
    "glimpse": "display(qvx.glimpse(make_frame()))",
    "columns": "display(qvx.columns(make_frame()))",
    "predictors": "display(qvx.predictors(make_frame(), 'price'))",
    "patterns": "display(qvx.patterns(make_frame()))",
    "correlations": "display(qvx.correlations(make_frame()))",
    "over time": "display(qvx.over_time(make_frame(dated=True), 'price'))",
    "two columns": "display(qvx.bivariate_plot(make_frame(), 'price', 'city'))",
    "loader executed": "display(loader := CityLoader())\nloader.execute()\ndel loader",
    "step": "display(DropMissing(df=make_frame()))",
}


@pytest.mark.parametrize("cell", CELL_OUTPUTS.values(), ids=CELL_OUTPUTS.keys())
def test_a_cell_run_again_closes_the_view_it_showed(notebook, cell):
    notebook.run("warm-up", cell)
    notebook.run("cell", cell)
    level = live_widgets()
    for _ in range(3):
        notebook.run("cell", cell)
        assert live_widgets() == level
    assert all_open(notebook.apps[0], notebook) and all_open(notebook.apps[-1], notebook)
    if cell.startswith("display"):
        assert set(notebook.kept_frames()) <= {0, 4}  # the warm-up's and the last run's, if the view keeps it
        assert notebook.apps[1:-1] == [None] * 3
    else:  # IPython's "_", "__" and "___" keep the last three values, closed
        assert set(notebook.kept_frames()) <= {0, 2, 3, 4} and notebook.apps[1] is None
        assert not any(widget.comm for widget in widgets_shown_by(notebook.apps[2:4]))


# (cell, what the user does with its output before the cell runs again)
BY_REFERENCE_COUNTING = [
    pytest.param(SHOW_FRAME, None, id="static table"),
    pytest.param(SHOW_FRAME, click_show_ui, id="shown interface"),
    pytest.param(SHOW_FRAME, open_view, id="view opened"),
    pytest.param(SHOW_FRAME, execute_step, id="step executed"),
    *[pytest.param(cell, None, id=name) for name, cell in CELL_OUTPUTS.items() if cell.startswith("display")],
]


@pytest.mark.parametrize("cell, use", BY_REFERENCE_COUNTING)
def test_a_cell_run_again_frees_the_frames_of_its_earlier_run_at_once(notebook, cell, use):
    """Closing what the earlier run showed breaks the reference cycles it was part of: its
    frames are freed by reference counting alone, not only at the next full collection
    (which a kernel seldom runs)."""
    notebook.run("warm-up", cell)
    notebook.run("cell", cell)
    if use is not None:
        use(notebook.apps[-1], notebook)
    assert 1 not in notebook.run_kept_frames("cell", cell)


def test_a_grid_held_after_its_cell_ran_again_stays_usable_until_let_go(notebook):
    """The interface's data grid, held by a reference the notebook does not see (a callback,
    a plugin), stays open with the frame it shows while it is held: it keeps its sort, still
    filters and answers. Once let go of, the next cell run closes it and frees the frame."""
    notebook.run("warm-up", SHOW_FRAME)
    notebook.run("cell", SHOW_FRAME)
    click_show_ui(notebook.apps[-1], notebook)
    grid = notebook.interface(notebook.apps[-1]).hobrick.wrangler.frame_grid
    grid.sort("price", ascending=False)
    assert 1 in notebook.run_kept_frames("cell", SHOW_FRAME) and grid.comm is not None
    assert grid.filter("units", ">", 4) is True
    shown = grid.get_changed_df()
    expected = make_frame()
    expected = expected[expected["units"] > 4].sort_values("price", ascending=False)
    assert shown.index.tolist() == expected.index.tolist()

    grid, shown = weakref.ref(grid), None
    assert 1 not in notebook.run_kept_frames("another cell", "x = 1")
    assert grid() is None or grid().comm is None


def test_a_view_shown_by_another_cell_or_kept_in_a_variable_stays_open(notebook):
    make = "v = qvx.plot(make_frame(), 'price')\nw = qvx.glimpse(make_frame())"
    notebook.run("warm-up", make + "\ndisplay(v, w)")
    notebook.run("maker", make)
    level = live_widgets()
    notebook.run("maker", make)  # made and never shown: the earlier run's views are closed
    assert live_widgets() == level and notebook.kept_frames() == [0, 1, 4, 5]

    notebook.run("shower", "display(v, w)")
    notebook.run("maker", make)  # the views the other cell shows stay open
    assert all(all_open(app, notebook) for app in notebook.apps)
    notebook.run("shower", "display(v, w)")  # shows the new views: the old ones are closed
    assert notebook.apps[2:4] == [None, None] and notebook.kept_frames() == [0, 1, 6, 7]

    notebook.run("shower", "display(v)")  # v and w stay bound: both stay open and usable
    glimpse = notebook.apps[5]
    assert all(all_open(app, notebook) for app in notebook.apps[4:])
    button = next(widget for widget in widgets_shown_by([glimpse])
                  if isinstance(widget, widgets.Button) and widget.description == "units")
    button.click()  # opens the column's summary below the glimpse
    (below,) = [widget for widget in widgets_shown_by([glimpse]) if "quorvex-summary-below" in getattr(widget, "_dom_classes", ())]
    assert below.children and all_open(glimpse, notebook)


def test_a_cell_run_again_closes_its_earlier_view_once_the_page_has_let_go_of_it(notebook, monkeypatch):
    """The page clears a cell's output as the cell runs again, and takes away with it the
    release watch beside the view. The watch's model still answers for what the output
    showed: the earlier view closes once the page has let go of it (a figure drawn late
    sends its sizes until then), and the watch with it."""
    from quorvex.widgets import ReleaseWatch, page_watchers

    sent = []
    monkeypatch.setattr(page_watchers, "waiting_for_the_page_release", {})
    monkeypatch.setattr(ReleaseWatch, "send", lambda watch, message: sent.append((watch.model_id, message)))
    before = set(_instances)
    notebook.run("cell", "qvx.plot(make_frame(), 'price')")
    (watch,) = [widget for key, widget in list(_instances.items())
                if key not in before and isinstance(widget, ReleaseWatch)]
    view = notebook.apps[-1]
    watch._view_count = 1  # the page shows the output
    watch._view_count = 0  # and clears it as the cell runs again
    notebook.run("cell", "qvx.plot(make_frame(), 'price')")
    ((asked, question),) = sent
    assert asked == watch.model_id and question["type"] == "release?"
    assert view.model_id in question["models"] and watch.model_id not in question["models"]
    assert all_open(view, notebook)
    view, answer = view.model_id, watch._receive
    del watch, sent[:]  # nothing of the test's holds the earlier view once the page has answered
    answer(None, {"type": "released", "token": question["token"]}, [])
    del answer
    settle()  # as the kernel's event loop does once it has handled the answer
    assert view not in _instances and asked not in _instances and all_open(notebook.apps[-1], notebook)


def test_what_a_view_builds_after_its_cell_ran_again_is_closed(notebook):
    cell = "display(qvx.patterns(make_frame()))"  # filled by a background job
    notebook.run("warm-up", cell)
    notebook.run("cell", cell)
    level = live_widgets()
    with async_jobs.hold():  # the jobs wait behind the runs, as behind a busy kernel
        notebook.run("cell", cell)
        notebook.run("cell", cell)
        async_jobs.drain()
    assert live_widgets() == level
    assert notebook.apps[1:3] == [None, None] and all_open(notebook.apps[-1], notebook)


# ---------------------------------------------------------------- what is still in use stays as it is

def run_steps(hobrick):
    """Execute a formula step through the manager's own picker."""
    from quorvex.transformations.pellory import Pellory

    step = hobrick.wrangler.open_transformation(Pellory)
    step.new_column_input.value, step.formula_input.value = "twice", "price * 2"
    step.execute()
    return step


def assert_history_whole(hobrick, steps):
    assert len(hobrick.transformations) == steps
    assert "twice" in hobrick.get_current_df().columns
    assert "twice" in hobrick.get_transformations_code()
    assert all(step.result.get("result_df") is not None for step in hobrick.transformations)


START = ["price", "units", "city"]  # the columns of make_frame()


def show_a_step_in(notebook, *cells):
    """``t``, a formula step bound in the notebook, shown as the value of each of ``cells``."""
    from quorvex.transformations.pellory import Pellory

    notebook.shell.user_ns["Pellory"] = Pellory
    notebook.run("maker", "t = Pellory(df=make_frame())")
    for cell in cells:
        notebook.run(cell, "t")
    return notebook.shell.user_ns["t"]


def wrangler_shown_by(app):
    """The wrangler of the interface that a cell's output shows."""
    from quorvex.wrangler import Wrangler

    (section,) = [widget for widget in widgets_shown_by([app]) if isinstance(widget, TabSection)]
    return next(window.viewable for window in section.tab_windows if isinstance(window.viewable, Wrangler))


def shown_by(wrangler):
    """What a wrangler shows of its manager: the header's step count, the columns of the
    frame in its grid, whether its Undo and its Redo are enabled."""
    return (wrangler.steps_html.value, list(wrangler.frame_grid.get_changed_df().columns),
            not wrangler.undo_button.disabled, not wrangler.redo_button.disabled)


def execute_from(wrangler, column, formula):
    """Open a formula step in the wrangler's side window, fill it and click its Execute."""
    from quorvex.transformations.pellory import Pellory

    wrangler.transformation_select.value = Pellory
    wrangler.open_button.click()
    step = wrangler.side_window_outlet.views()[-1]
    step.new_column_input.value, step.formula_input.value = column, formula
    step.execute_button.click()
    return step


def edit_last_step_from(wrangler):
    """Close the wrangler's side window, then click "Edit last step" in its history."""
    wrangler.close_side_window()
    (button,) = [widget for widget in widgets_shown_by([wrangler.history_box])
                 if isinstance(widget, widgets.Button) and widget.description == "Edit last step"]
    button.click()


def code_sent_to(wrangler):
    """The live code that the wrangler's cell received last (None: nothing yet)."""
    return wrangler.grid.messages[-1]["code_export"] if wrangler.grid.messages else None


def test_a_step_the_user_keeps_keeps_its_history_when_the_cell_showing_it_runs_again(notebook):
    from quorvex.transformations.pellory import Pellory

    notebook.shell.user_ns["Pellory"] = Pellory
    notebook.run("maker", "t = Pellory(df=make_frame())")
    notebook.run("shower", "t")
    t = notebook.shell.user_ns["t"]
    t.new_column_input.value, t.formula_input.value = "total", "price * units"
    t.execute()
    run_steps(t.hobrick)
    notebook.run("shower", "t")  # shows t anew; the earlier interface closes
    assert_history_whole(t.hobrick, 2)
    assert notebook.apps[-2] is None or not all_open(notebook.apps[-2], notebook)
    assert all_open(notebook.apps[-1], notebook)
    t.hobrick.undo()
    assert len(t.hobrick.transformations) == 1


def test_a_step_shown_by_two_cells_stays_whole_when_one_runs_again(notebook):
    t = show_a_step_in(notebook, "first", "second")
    first, second = (wrangler_shown_by(app) for app in notebook.apps[-2:])
    t.new_column_input.value, t.formula_input.value = "total", "price * units"
    t.execute_button.click()  # from the second cell's side window, which shows t last
    execute_from(first, "twice", "price * 2")
    other = notebook.apps[-1]
    notebook.run("first", "t")  # shows t anew; the first cell's earlier interface closes
    again = wrangler_shown_by(notebook.apps[-1])
    assert all_open(other, notebook)
    assert_history_whole(t.hobrick, 2)
    second.undo_button.click()
    assert len(t.hobrick.transformations) == 1 and all_open(other, notebook)
    assert shown_by(second) == shown_by(again) == ("1 step", START + ["total"], True, True)


def test_a_manager_the_user_keeps_stays_whole_when_its_cell_runs_again(notebook):
    notebook.run("warm-up", SHOW_FRAME)
    notebook.run("cell", SHOW_FRAME)
    click_show_ui(notebook.apps[-1], notebook)
    hobrick = notebook.interface(notebook.apps[-1]).hobrick
    run_steps(hobrick)
    notebook.shell.user_ns["m"] = hobrick
    del hobrick
    notebook.run("cell", SHOW_FRAME)
    m = notebook.shell.user_ns.pop("m")
    assert_history_whole(m, 1)


@pytest.mark.parametrize("make, again", [
    ("vs = [qvx.glimpse(make_frame())]", "n = len(vs)"),
    ("holder = {'kept': {'view': qvx.plot(make_frame(), 'price')}}", "n = len(holder)"),
    ("cache = {}\ndef view(c):\n    cache[c] = cache.get(c) or qvx.plot(make_frame(), c)\n    return cache[c]\n"
     "view('price')\nview('price')", "view('price')\nview('price')"),
    ("class Holder:\n    pass\nh = Holder()\nh.view = qvx.plot(make_frame(), 'price')", "n = 1"),
], ids=["in a list", "in a nested dict", "in a memoising helper's cache", "on an attribute of the user's object"])
def test_a_view_kept_at_any_depth_stays_open_when_its_cell_runs_again(notebook, make, again):
    notebook.run("cell", make)
    ns = notebook.shell.user_ns
    kept = (ns["vs"][0] if "vs" in ns else ns["holder"]["kept"]["view"] if "holder" in ns
            else ns["h"].view if "h" in ns else ns["cache"]["price"])
    before = widgets_shown_by([kept])
    notebook.run("cell", again)
    assert all(widget.comm is not None for widget in before)
    for name in ("vs", "holder", "cache", "view", "n", "h", "Holder"):
        ns.pop(name, None)
    close_output(kept)  # bound no more: the view closes, and leaves nothing to the tests after it


@pytest.mark.parametrize("cell", ["vs = [qvx.glimpse(make_frame())]", "holder = {'view': qvx.plot(make_frame(), 'price')}"],
                         ids=["a list", "a dict"])
def test_a_view_kept_at_depth_closes_once_its_cell_binds_the_name_anew(notebook, cell):
    notebook.run("warm-up", cell)
    notebook.run("cell", cell)
    level = live_widgets()
    for _ in range(3):
        notebook.run("cell", cell)  # the view kept before is bound no more once the run ends
    assert live_widgets() == level and notebook.kept_frames()[-1:] == [len(notebook.frames) - 1]
    assert len(notebook.kept_frames()) == 2
    for name in ("vs", "holder"):
        notebook.shell.user_ns.pop(name, None)


# ---------------------------------------------------------------- one step, shown by two cells

def test_two_cells_showing_a_step_both_show_what_either_does(notebook):
    show_a_step_in(notebook, "first", "second")
    first, second = (wrangler_shown_by(app) for app in notebook.apps[-2:])

    step = execute_from(first, "total", "price * units")
    assert shown_by(first) == shown_by(second) == ("1 step", START + ["total"], True, False)
    assert "total" in code_sent_to(first) and code_sent_to(second) is None  # into the cell it came from

    second.undo_button.click()
    assert shown_by(first) == shown_by(second) == ("0 steps", START, False, True)
    assert code_sent_to(second) == ""
    first.redo_button.click()
    assert shown_by(first) == shown_by(second) == ("1 step", START + ["total"], True, False)

    edit_last_step_from(first)
    assert first.side_window_outlet.is_visible() and first.side_window_outlet.does_display(step)
    assert not second.side_window_outlet.does_display(step)


@pytest.mark.parametrize("closes, stays", [("second", 0), ("first", 1)],
                         ids=["the one shown last", "the one shown first"])
def test_the_interface_left_over_a_step_works_once_the_other_cell_runs_again(notebook, closes, stays):
    show_a_step_in(notebook, "first", "second")
    wranglers = [wrangler_shown_by(app) for app in notebook.apps[-2:]]
    left, closed = wranglers[stays], weakref.ref(wranglers[1 - stays])
    execute_from(left, "total", "price * units")
    del wranglers
    notebook.run(closes, "n = 1")
    gc.collect()
    assert closed() is None  # closed, and not kept by the manager

    left.undo_button.click()
    assert shown_by(left) == ("0 steps", START, False, True) and left.side_window_outlet.error_message is None
    left.redo_button.click()
    assert shown_by(left) == ("1 step", START + ["total"], True, False)
    step = execute_from(left, "twice", "price * 2")
    assert shown_by(left) == ("2 steps", START + ["total", "twice"], True, False)
    assert "twice" in code_sent_to(left) and left.side_window_outlet.error_message is None
    edit_last_step_from(left)
    assert left.side_window_outlet.does_display(step) and left.side_window_outlet.error_message is None


def test_a_manager_kept_after_its_interface_closed_undoes_and_redoes_on_its_own(notebook):
    show_a_step_in(notebook, "shower")
    wrangler = wrangler_shown_by(notebook.apps[-1])
    execute_from(wrangler, "total", "price * units")
    closed = weakref.ref(wrangler)
    del wrangler
    notebook.run("keeper", "m = t.hobrick")
    notebook.run("shower", "n = 1")
    m = notebook.shell.user_ns.pop("m")
    gc.collect()
    assert closed() is None and m.wrangler is None and m.tab_section is None  # the interface took itself off

    m.undo()
    assert list(m.get_current_df().columns) == START
    m.redo()
    assert list(m.get_current_df().columns) == START + ["total"]
    assert len(m.transformations) == 1 and "total" in m.get_transformations_code()
