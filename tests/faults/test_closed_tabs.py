"""Closing a view's tab closes its widgets: opening and closing every view the wrangler
offers, again and again, leaves the live widgets (each a comm in the kernel) where
they were, and the interface and a view opened again keep working."""
import numpy as np
import pandas as pd
import pytest

from quorvex.wrangler import available_views, create_dataframe_ui

pytestmark = pytest.mark.usefixtures("sync")

VIEWS = [
    "Pivot table",
    "Create plot",
    "Overview",
    "Glimpse",
    "Columns",
    "Predictors",
    "Score heatmap",
    "Correlations",
    "Compare two columns",
]


def live_widgets():
    from ipywidgets.widgets.widget import _instances

    return len(_instances)


def below(widget):
    yield widget
    for child in getattr(widget, "children", ()) or ():
        yield from below(child)


@pytest.fixture(scope="module")
def interface():
    df = pd.DataFrame({
        "price": np.arange(30) % 7 * 1.5,
        "size": np.arange(30) ** 2,
        "kind": list("abc") * 10,
        "day": pd.date_range("2024-01-01", periods=30),
    })
    section = create_dataframe_ui(df, symbols={"sales": df}, df_name="sales")
    section.show_ui()
    return section, section.hobrick.wrangler


def test_every_view_is_listed():
    assert [label for label, _ in available_views()] == VIEWS


@pytest.mark.parametrize("label", VIEWS)
def test_open_close_cycles_leave_no_widgets_behind(interface, label):
    section, wrangler = interface
    view_class = dict(available_views())[label]

    def open_and_close():
        view = wrangler.open_view(view_class)
        assert view is not None and wrangler.side_window_outlet.error_message is None
        window = next(w for w in section.tab_windows if w.viewable is view)
        assert section.active_window is window and window.outlet.children
        assert all(w.comm is not None for w in below(window.outlet))  # built anew, all live
        window.tab.click_close()
        assert window not in section.tab_windows and section.active_window is section.tab_windows[0]

    open_and_close()  # the first opening may make what the process shares (glimpse rows' layouts)
    level = live_widgets()
    for _ in range(3):
        open_and_close()
        assert live_widgets() == level
    assert all(w.comm is not None for w in below(section))  # the wrangler and its grid stay open
    assert wrangler.frame_grid.comm is not None


@pytest.mark.parametrize("label", VIEWS)
def test_closing_a_view_leaves_the_users_own_widgets_open(interface, label):
    """A view that keeps the user's namespace (to evaluate typed code) does not hand the
    widgets the user bound there to its tab: they are shown in the user's own cells."""
    import ipywidgets as widgets

    section, wrangler = interface
    slider, buttons = widgets.IntSlider(), [widgets.Button(description="mine")]
    section.hobrick.symbols.update(slider=slider, buttons=buttons)
    try:
        view = wrangler.open_view(dict(available_views())[label])
        window = next(w for w in section.tab_windows if w.viewable is view)
        window.tab.click_close()
        assert window.comm is None  # the tab did close
        assert slider.comm is not None and slider.layout.comm is not None and buttons[0].comm is not None
    finally:
        for name in ("slider", "buttons"):
            section.hobrick.symbols.pop(name)


def live_figures():
    import gc

    from plotly.basewidget import BaseFigureWidget

    gc.collect()
    return sum(isinstance(thing, BaseFigureWidget) for thing in gc.get_objects())


@pytest.mark.parametrize("label", ["Correlations", "Compare two columns"])
def test_closed_figures_leave_memory(interface, label):
    """The figures of a closed tab are freed: over many openings and closings the live
    figures and the memory the process holds stay where they were."""
    import tracemalloc

    section, wrangler = interface
    view_class = dict(available_views())[label]

    def open_and_close():
        view = wrangler.open_view(view_class)
        window = next(w for w in section.tab_windows if w.viewable is view)
        window.tab.click_close()

    for _ in range(2):  # the first openings fill what the process caches
        open_and_close()
    figures = live_figures()
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        for _ in range(20):
            open_and_close()
        assert live_figures() == figures
        grown = tracemalloc.get_traced_memory()[0] - before
    finally:
        tracemalloc.stop()
    assert grown < 20 * 25_000, f"{grown:,} bytes kept over 20 closed tabs"
