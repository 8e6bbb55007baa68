"""A cell run again closes what its earlier run showed: the frame's toggle row, static
table and interface, and with them the frames they hold. What another cell showed, the
outputs of one run, and outputs of no known cell (a console) stay open.

The cells run in an IPython shell as the kernel runs them: each execution is a request
whose metadata names the cell ("cellId"), and the shell's "pre_run_cell" event fires."""
import gc
import itertools
import weakref

import numpy as np
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

import quorvex.setup.kelderin as kelderin
from quorvex.helper.gui_outlets import _widgets_shown_by
from quorvex.helper.seldane import TabSection
from quorvex.helper.utils import async_jobs


def live_widgets():
    gc.collect()
    return len(_instances)


def make_frame(rows=200):
    return pd.DataFrame({"price": np.arange(rows) * 0.5, "units": np.arange(rows) % 7,
                         "city": np.array(["Lyon", "Oslo", "Quito", "Pune"])[np.arange(rows) % 4]})


class Notebook:
    """An IPython shell whose executions come from notebook cells: ``run(cell_id, source)``
    runs ``source`` as the kernel runs that cell (``cell_id`` None: a console's prompt)."""

    def __init__(self, shell, parent):
        self.shell, self.parent, self.requests = shell, parent, itertools.count()
        self.frames = []  # weak references to the frames that the cells made
        self.shown = []  # weak references to the widget view of every frame shown, in order
        shell.user_ns.update(make_frame=self.make_frame, display=__import__("IPython").display.display)

    def make_frame(self, rows=200):
        df = make_frame(rows)
        self.frames.append(weakref.ref(df))
        return df

    def run(self, cell_id, source):
        self.parent.clear()
        self.parent.update(header={"msg_type": "execute_request", "msg_id": f"request-{next(self.requests)}"},
                           metadata={"cellId": cell_id} if cell_id else {})
        result = self.shell.run_cell(source)
        result.raise_error()

    @property
    def apps(self):
        """The widget views shown that are still in memory (None: freed)."""
        gc.collect()
        return [app() for app in self.shown]

    def interface(self, app):
        return app.children[0].quorvex_ui

    def kept_frames(self):
        gc.collect()
        return [index for index, frame in enumerate(self.frames) if frame() is not None]


@pytest.fixture
def notebook(monkeypatch, sync):
    from IPython.core.interactiveshell import InteractiveShell

    parent = {}
    monkeypatch.setattr("quorvex.helper.utils.current_parent", lambda: parent)
    monkeypatch.setattr(kelderin, "display", lambda bundle, raw=False: None)
    monkeypatch.setattr(kelderin._config, "SHOW_QUORVEX_UI", False)
    notebook = Notebook(InteractiveShell.instance(), parent)
    real_display_rich_df = kelderin.display_rich_df

    def display_rich_df(df, app):
        notebook.shown.append(weakref.ref(app))
        real_display_rich_df(df, app)

    monkeypatch.setattr(kelderin, "display_rich_df", display_rich_df)
    saved = pd.DataFrame.__dict__.get("_ipython_display_")
    kelderin.extend_pandas_kelderin()
    yield notebook
    pd.DataFrame._ipython_display_ = saved


def all_open(app, notebook):
    """Every widget that the output shows (its interface with every tab) is live."""
    return all(widget.comm is not None for widget in _widgets_shown_by([app]))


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




