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
    import weakref

    import ipywidgets as widgets

    from quorvex.helper.closing import settle

    section, wrangler = interface
    slider, buttons = widgets.IntSlider(), [widgets.Button(description="mine")]
    section.hobrick.symbols.update(slider=slider, buttons=buttons)
    try:
        view = wrangler.open_view(dict(available_views())[label])
        window = next(w for w in section.tab_windows if w.viewable is view)
        window.tab.click_close()
        window, view = weakref.ref(window), None
        settle()  # as the kernel's event loop does once it has handled the click
        assert window() is None or window().comm is None  # the tab did close
        assert slider.comm is not None and slider.layout.comm is not None and buttons[0].comm is not None
    finally:
        for name in ("slider", "buttons"):
            section.hobrick.symbols.pop(name)


def live_figures():
    import gc

    from plotly.basewidget import BaseFigureWidget

    gc.collect()
    return sum(isinstance(thing, BaseFigureWidget) for thing in gc.get_objects())


def opening_and_closing(interface, label):
    """What opens the view ``label`` in a tab of ``interface`` and closes that tab."""
    section, wrangler = interface
    view_class = dict(available_views())[label]

    def open_and_close():
        view = wrangler.open_view(view_class)
        window = next(w for w in section.tab_windows if w.viewable is view)
        window.tab.click_close()

    return open_and_close


def live_frames():
    import gc

    return sum(isinstance(thing, pd.DataFrame) for thing in gc.get_objects())


@pytest.mark.parametrize("label", ["Correlations", "Compare two columns"])
def test_closed_figures_leave_memory(interface, label):
    """The figures of a closed tab are freed: over many openings and closings the live
    figures stay where they were, and the memory the process holds once the garbage is
    collected does not grow with each closed tab.

    The growth is the median of the rounds': a dict that holds every live widget or comm
    now and then moves its whole table to a new one, and only the new table is traced
    (the old one was made before tracing began), a one-off step of some 200 kB that
    says nothing of what a closed tab keeps."""
    import gc
    import tracemalloc

    open_and_close = opening_and_closing(interface, label)
    for _ in range(2):  # the first openings fill what the process caches
        open_and_close()
    figures = live_figures()
    tracemalloc.start()
    try:
        held = [tracemalloc.get_traced_memory()[0]]
        for _ in range(20):
            open_and_close()
            gc.collect()
            held.append(tracemalloc.get_traced_memory()[0])
        assert live_figures() == figures
    finally:
        tracemalloc.stop()
    grown = sorted(after - before for before, after in zip(held, held[1:]))
    assert grown[len(grown) // 2] < 25_000, f"{grown[len(grown) // 2]:,} bytes kept for each closed tab ({grown})"


@pytest.mark.parametrize("label", VIEWS)
def test_a_closed_tab_frees_its_frames_at_once(interface, label):
    """With the cyclic collector off, closing a view's tab frees every frame the view made
    (a figure's click handler holds the frame it compares, and plotly's figure parts refer
    back to the figure): they go at once, by reference counting."""
    import gc

    open_and_close = opening_and_closing(interface, label)
    open_and_close()  # the first opening fills what the process caches
    gc.collect()
    gc.disable()
    try:
        frames = live_frames()
        open_and_close()
        assert live_frames() == frames
    finally:
        gc.enable()


def _shown_below(widget):
    """The widgets ``widget`` shows, breadth first (the outer tabs before the inner)."""
    queue, seen = [widget], set()
    while queue:
        widget = queue.pop(0)
        if id(widget) not in seen:
            seen.add(id(widget))
            yield widget
            queue.extend(getattr(widget, "children", ()) or ())


def _open_inner(window, name):
    """Do what a user does to see ``name``: select the first inner tab (or accordion page)
    so titled, click the first toggle button so labelled, or, for "choose <column>",
    choose the column in the first select that offers it."""
    import ipywidgets as widgets

    from quorvex.widgets import Singleselect

    for widget in _shown_below(window.outlet):
        if name.startswith("choose "):
            values = [o[1] if isinstance(o, tuple) else o for o in getattr(widget, "options", ())]
            if isinstance(widget, Singleselect) and name[7:] in values:
                widget.select(name[7:])
                return
            continue
        if isinstance(widget, (widgets.Tab, widgets.Accordion)) and name in widget.titles:
            widget.selected_index = widget.titles.index(name)
            return
        if isinstance(widget, widgets.Button) and widget.description == name:
            widget.click()
            return
    raise AssertionError(f"no inner tab or toggle {name!r}")


# (view, what the user opens inside it in order, whether the view closes while the
# background worker still builds what the last opening asked for); "show ..." and
# "hide ..." name toggle buttons, "choose ..." a column in a select
INNER = [
    ("Compare two columns", ["price"], False),
    ("Compare two columns", ["B predicts A"], False),
    ("Compare two columns", ["size", "Bivariate plots"], False),
    ("Compare two columns", ["price", "Over time", "day"], False),
    ("Compare two columns", ["size", "Categoric overview", "show all value counts"], False),
    ("Compare two columns", ["size", "Categoric overview", "show all value counts", "hide all value counts"], False),
    ("Overview", ["Predictor patterns"], False),
    ("Overview", ["Correlation Matrix"], False),
    ("Compare two columns", ["choose kind"], False),
    ("Predictors", ["choose kind", "choose price"], False),
    ("Compare two columns", ["B predicts A"], True),
    ("Compare two columns", ["size", "Bivariate plots"], True),
    ("Compare two columns", ["size", "Categoric overview", "show all value counts"], True),
    ("Overview", ["Predictor patterns"], True),
    ("Overview", ["Correlation Matrix"], True),
]


@pytest.mark.parametrize("label, opened, late", INNER,
                         ids=[" > ".join([v, *o]) + (" (closed while building)" if late else "") for v, o, late in INNER])
def test_closing_a_view_closes_the_inner_tabs_the_user_opened(interface, label, opened, late):
    """What a view builds when the user opens one of its inner tabs, toggles or chooses
    another column closes with the view, also what the background worker builds for it
    after the close."""
    from quorvex.helper.utils import async_jobs

    section, wrangler = interface
    view_class = dict(available_views())[label]

    def open_and_close():
        with async_jobs.hold() as jobs:
            view = wrangler.open_view(view_class)
            jobs.drain()
            window = next(w for w in section.tab_windows if w.viewable is view)
            for step, name in enumerate(opened, 1):
                _open_inner(window, name)
                if step < len(opened) or not late:
                    jobs.drain()
            assert bool(jobs.pending()) == late
            window.tab.click_close()
            jobs.drain()

    open_and_close()  # the first opening may make what the process shares
    level = live_widgets()
    for _ in range(2):
        open_and_close()
        assert live_widgets() == level
    assert all(w.comm is not None for w in below(section))


@pytest.mark.parametrize("label", ["Pivot table", "Create plot"])
def test_a_view_the_user_binds_shows_again_after_its_tab_closed(label, monkeypatch):
    """Closing a tab leaves a view that the user binds as it was: shown again in a cell, it
    opens whole in an interface of its own."""
    import quorvex.helper.seldane as seldane
    from quorvex.helper.closing import widgets_shown_by
    from quorvex.setup.user_symbols import get_user_symbols

    shown = []
    monkeypatch.setattr(seldane, "display", lambda widget: shown.append(widget))
    df = pd.DataFrame({"price": np.arange(30) % 7 * 1.5, "kind": list("abc") * 10})
    section = create_dataframe_ui(df, symbols={"sales": df}, df_name="sales")
    section.show_ui()
    view = section.hobrick.wrangler.open_view(dict(available_views())[label])
    monkeypatch.setitem(get_user_symbols(), "kept", view)
    next(window for window in section.tab_windows if window.viewable is view).tab.click_close()
    view._ipython_display_()  # a cell `kept`
    assert [widget for widget in widgets_shown_by(shown) if widget.comm is None] == []


def live(kind):
    """The objects of ``kind`` in memory, garbage not yet collected among them."""
    import gc

    return sum(isinstance(thing, kind) for thing in gc.get_objects())


def category_orders_of_a_figure(view):
    """The plot creator drawing a figure, with "Figure: category orders" picked in the
    property search: its editor."""
    from quorvex.views.marrowick import FigureCategoryOrders

    axes = {config.kwarg: config for config in view.configs if getattr(config, "kwarg", None) in ("x", "y")}
    axes["x"].singleselect.value, axes["y"].singleselect.value = "price", "size"
    view.selector.config_type.value = [FigureCategoryOrders]
    return view.configs[-1].category_orders


def typed(text_input, value):
    text_input.value = value
    text_input.submit()


def category_order_typed(view):
    orders = category_orders_of_a_figure(view)
    typed(orders.rows[0].key_widget, "kind")
    typed(orders.rows[0].value_widget.items[-1], "a")  # Enter opens the next entry


def category_orders_column_removed(view):
    from quorvex.widgets import CloseButton

    orders = category_orders_of_a_figure(view)
    typed(orders.rows[0].key_widget, "kind")
    orders.add_button.click()
    typed(orders.rows[-1].key_widget, "size")
    (remove,) = [button for button in below(orders.rows[-1]) if isinstance(button, CloseButton)
                 and button.tooltip == "Remove row"]
    remove.click()


@pytest.mark.parametrize("label, use", [
    pytest.param("Create plot", category_order_typed, id="plot creator: a category order typed"),
    pytest.param("Create plot", category_orders_column_removed, id="plot creator: a category order's column removed"),
])
def test_a_closed_tab_leaves_nothing_of_what_the_user_did_in_it(interface, label, use):
    """What the user typed, added and removed in a view leaves nothing behind once its tab
    closes: the live widgets, figures and frames are where they were, freed by reference
    counting alone (the cyclic collector off)."""
    import gc

    from ipywidgets.widgets.widget import _instances
    from plotly.basewidget import BaseFigureWidget

    section, wrangler = interface

    def open_use_and_close():
        view = wrangler.open_view(dict(available_views())[label])
        use(view)
        next(window for window in section.tab_windows if window.viewable is view).tab.click_close()

    open_use_and_close()  # the first opening may make what the process shares
    gc.collect()
    gc.disable()
    try:
        level = (len(_instances), live(BaseFigureWidget), live(pd.DataFrame))
        for _ in range(10):
            open_use_and_close()
        after = (len(_instances), live(BaseFigureWidget), live(pd.DataFrame))
    finally:
        gc.enable()
    left = [now - before for before, now in zip(level, after)]
    assert left == [0, 0, 0], f"widgets, figures and frames that ten closed tabs left: {left}, of {after}"
    assert all(widget.comm is not None for widget in below(section))
