"""What a render replaces is given back at once, without a page.

A view that shows a part anew builds new widgets in place of the old ones: the plot
creator its properties' rows and a figure for each figure type picked, "Compare two
columns" a comparison for each pair chosen, the pivot table all its parts on "Reset UI",
"Correlations" a heatmap for the columns shown and a comparison for each cell clicked,
"Predictors" a list for each target, a glimpse in a cell a summary for each column clicked,
a tab drawn anew (its frame changed) all its content, the drilldown of a number by a
category a table for each number of bins and a subset for each row clicked, the plot
creator's lists of values and styles a row for each entry, and a view whose frame changed
its whole content once its tab is selected again. So does a form: "Change data type" and
"Bulk change data types" a selector for each column chosen and options for each type
chosen. A widget left open stays in ipywidgets' registry for good, with the figure, the
frames and the callbacks it holds. Repeating such a render leaves the live widgets, the
live figures and the frames where they were, freed by reference counting alone (the
cyclic collector off), and everything the interface shows stays open."""
import gc

import numpy as np
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances
from plotly.basewidget import BaseFigureWidget

from quorvex.wrangler import available_views, create_dataframe_ui
from quorvex.widgets import Singleselect
from widget_tree import find, walk

pytestmark = pytest.mark.usefixtures("sync")

VIEWS = dict(available_views())


@pytest.fixture
def section():
    rows = 400
    df = pd.DataFrame({"price": np.arange(rows) * 0.5, "units": np.arange(rows) % 7,
                       "city": np.array(["Lyon", "Oslo", "Quito", "Pune"])[np.arange(rows) % 4],
                       "sku": np.array([f"sku-{code}" for code in range(40)])[np.arange(rows) % 40]})
    section = create_dataframe_ui(df, symbols={"sales": df}, df_name="sales")
    section.show_ui()
    return section


def plot_creator_with_both_axes(wrangler):
    view = wrangler.open_view(VIEWS["Create plot"])
    axes = {config.kwarg: config for config in view.configs if getattr(config, "kwarg", None) in ("x", "y")}
    axes["x"].singleselect.value, axes["y"].singleselect.value = "price", "units"
    return view


def figure_type_switched(view, turn):
    view.figure_type_select.value = view.figure_types[1 - turn % 2]  # Line plot, Scatter plot, ...


def plot_creator_with_category_orders(wrangler):
    """The plot creator drawing a figure, with the property "Figure: category orders" picked
    in the property search and the column `city` typed in it."""
    from quorvex.views.marrowick import FigureCategoryOrders

    view = plot_creator_with_both_axes(wrangler)
    view.selector.config_type.value = [FigureCategoryOrders]
    key = category_orders(view).rows[0].key_widget
    key.value = "city"
    key.submit()
    return view


def category_orders(view):
    from quorvex.views.marrowick import FigureCategoryOrders

    (orders,) = [config for config in view.configs if isinstance(config, FigureCategoryOrders)]
    return orders.category_orders


def remove_button(row, tooltip):
    from quorvex.widgets import CloseButton

    (button,) = [button for button in find(row, CloseButton) if button.tooltip == tooltip]
    return button


def order_entry_typed_or_removed(view, turn):
    values = category_orders(view).rows[0].value_widget
    if turn % 2 == 0:
        entry = values.items[-1]
        entry.value = "Oslo"
        entry.submit()  # Enter opens the next entry
    else:
        remove_button(values._rows.children[0], "Remove entry").click()


def order_column_added_or_removed(view, turn):
    orders = category_orders(view)
    if turn % 2 == 0:
        orders.add_button.click()
    else:
        remove_button(orders.rows[-1], "Remove row").click()


def style_list_added_or_removed(view, turn):
    """"Mark theme", a list of selects, picked in the property search or removed again."""
    from quorvex.views.marrowick import MarkTheme

    if turn % 2 == 0:
        view.selector.config_type.value = [MarkTheme]
    else:
        (theme,) = [config for config in view.configs if isinstance(config, MarkTheme)]
        theme.delete_button.click()


def after_a_step_undone(label):
    """What opens the view ``label`` in an interface whose last step is undone, so that
    redoing and undoing it changes the frame's columns."""
    def open_view(wrangler):
        from quorvex.transformations.pellory import Pellory

        step = Pellory(hobrick=wrangler.hobrick)
        step.new_column_input.value, step.formula_input.value = "total", "price * units"
        step.execute()
        wrangler.undo()
        return wrangler.open_view(VIEWS[label])

    return open_view


def frame_changed_and_tab_selected_again(view, turn):
    """The step redone or undone in the wrangler's tab, then the view's tab selected: the view
    renders anew over the frame of now."""
    wrangler, section = view.hobrick.wrangler, view.parent_tabs
    (wrangler.redo if turn % 2 == 0 else wrangler.undo)()
    section.activate_tab(section.tab_windows[0])
    section.activate_tab(next(window for window in section.tab_windows if window.viewable is view))


def pivot_table_with_columns_after_a_step_undone(wrangler):
    from quorvex.views.tollbrin import Columns

    view = after_a_step_undone("Pivot table")(wrangler)
    view.config_search.value = Columns
    view.config_items[-1].columns_list.value = ["city"]
    return view


def reset_ui_of_the_changed_columns_banner(view, turn):
    import ipywidgets as widgets

    from quorvex.views.tollbrin import Columns

    frame_changed_and_tab_selected_again(view, turn)
    (button,) = [button for button in find(view.top_notification_outlet, widgets.Button)
                 if button.description == "Reset UI"]
    button.click()
    view.config_search.value = Columns
    view.config_items[-1].columns_list.value = ["city"]


def compare_two_columns(wrangler):
    return wrangler.open_view(VIEWS["Compare two columns"])


def second_column_changed(view, turn):
    find(view.outlet.get_content(), Singleselect)[1].value = ("city", "units")[turn % 2]


def pivot_table_with_columns(wrangler):
    from quorvex.views.tollbrin import Columns

    view = wrangler.open_view(VIEWS["Pivot table"])
    view.config_search.value = Columns
    view.config_items[-1].columns_list.value = ["city"]
    return view


def reset_ui(view, turn):
    from quorvex.views.tollbrin import Columns

    view.reset_view()  # what "Reset UI" does
    view.config_search.value = Columns  # and a property chosen again
    view.config_items[-1].columns_list.value = ["city"]


def correlations(wrangler):
    return wrangler.open_view(VIEWS["Correlations"])


def columns_shown_again(view, turn):
    from quorvex.vistrel.base import ColumnsReducer

    (reducer,) = find(view.outlet.get_content(), ColumnsReducer)
    reducer.render_selection([["price", "units"], ["units", "price"]][turn % 2])  # what "Show" does


def heatmap_cell_clicked(view, turn):
    from plotly.callbacks import Points
    from plotly.graph_objs import FigureWidget

    from quorvex.vistrel.base import ColumnsReducer

    (reducer,) = find(view.outlet.get_content(), ColumnsReducer)
    (heatmap,) = find(reducer.outlet, FigureWidget)  # the comparison shows below, apart
    x, y = ("price", "units")[turn % 2], ("units", "price")[turn % 2]
    heatmap.data[0]._dispatch_on_click(Points(point_inds=[[0, 0]], xs=[x], ys=[y], trace_index=0), None)


def predictors(wrangler):
    return wrangler.open_view(VIEWS["Predictors"])


def target_changed(view, turn):
    (select,) = find(view.outlet.get_content(), Singleselect)
    select.value = ("price", "units")[turn % 2]


def glimpse_in_a_cell(wrangler):
    import quorvex

    return quorvex.glimpse(wrangler.hobrick.get_current_df())


def column_clicked(glimpse, turn):
    import ipywidgets as widgets

    name = ("price", "units")[turn % 2]
    (button,) = [button for button in find(glimpse, widgets.Button) if button.description == name]
    button.click()  # its summary shows below the glimpse


def drilldown_of_price_by_sku(wrangler):
    view = compare_two_columns(wrangler)
    first, second = find(view.outlet.get_content(), Singleselect)[:2]
    first.value, second.value = "price", "sku"  # a number by a category of many values
    return view


def bins_moved(view, turn):
    import ipywidgets as widgets

    (bins,) = [slider for slider in find(view.outlet.get_content(), widgets.IntSlider) if slider.description == "bins"]
    bins.value = (5, 6)[turn % 2]  # a table of the price's bins anew


def subset_row_clicked(view, turn):
    from weftpane.grid import Grid

    (table,) = find(view.outlet.get_content(), Grid)
    table.select([turn % 2])  # the subset of the bin clicked shows below


def glimpse_tab_after_a_step(wrangler):
    from quorvex.transformations.pellory import Pellory

    step = wrangler.open_transformation(Pellory)
    step.new_column_input.value, step.formula_input.value = "total", "price * units"
    step.execute()
    wrangler.close_side_window()
    return wrangler.open_view(VIEWS["Glimpse"])


def undone_and_redone(view, turn):
    section, wrangler = view.parent_tabs, view.hobrick.wrangler
    section.activate_tab(section.tab_windows[0])  # the data tab
    wrangler.undo_button.click()
    wrangler.redo_button.click()
    next(window for window in section.tab_windows if window.viewable is view).tab.click()  # drawn anew


def change_data_type(wrangler):
    from quorvex.transformations.vantreel import Vantreel

    return wrangler.open_transformation(Vantreel)


def column_chosen(form, turn):
    form.column_selector.value = ("price", "units")[turn % 2]


def type_and_column_chosen_in_turn(form, turn):
    if turn % 2:
        column_chosen(form, turn // 2 + 1)  # units first: the form starts on price
    else:
        form.dtype_selector.dropdown.value = ("datetime64[ns]", "string")[turn // 2 % 2]


def bulk_change_data_types(wrangler):
    from quorvex.transformation_plugins.ostmere import Ostmere

    return wrangler.open_transformation(Ostmere)


def columns_chosen(form, turn):
    form.columns_input.value = [("price", "units")[turn % 2]]


def type_chosen(form, turn):
    form.dtype_selector.dropdown.value = ("datetime64[ns]", "string")[turn % 2]


RENDERS = {
    "plot creator: figure type switched": (plot_creator_with_both_axes, figure_type_switched),
    "compare two columns: second column changed": (compare_two_columns, second_column_changed),
    "pivot table: Reset UI": (pivot_table_with_columns, reset_ui),
    "correlations: columns shown again": (correlations, columns_shown_again),
    "correlations: a heatmap cell clicked": (correlations, heatmap_cell_clicked),
    "predictors: target changed": (predictors, target_changed),
    "glimpse in a cell: a column clicked": (glimpse_in_a_cell, column_clicked),
    "drilldown: bins moved": (drilldown_of_price_by_sku, bins_moved),
    "drilldown: a subset row clicked": (drilldown_of_price_by_sku, subset_row_clicked),
    "glimpse tab: drawn anew after Undo and Redo": (glimpse_tab_after_a_step, undone_and_redone),
    "change data type: column chosen": (change_data_type, column_chosen),
    "change data type: type and column chosen in turn": (change_data_type, type_and_column_chosen_in_turn),
    "bulk change data types: columns chosen": (bulk_change_data_types, columns_chosen),
    "bulk change data types: type chosen": (bulk_change_data_types, type_chosen),
    "plot creator: a category order's entry typed, then removed":
        (plot_creator_with_category_orders, order_entry_typed_or_removed),
    "plot creator: a column added to the category orders, then removed":
        (plot_creator_with_category_orders, order_column_added_or_removed),
    "plot creator: a list of styles added, then removed": (plot_creator_with_both_axes, style_list_added_or_removed),
    "pivot table: Reset UI of the changed columns' banner":
        (pivot_table_with_columns_after_a_step_undone, reset_ui_of_the_changed_columns_banner),
    **{f"{label.lower()}: tab selected again after the frame changed":
       (after_a_step_undone(label), frame_changed_and_tab_selected_again)
       for label in ["Pivot table", "Overview", "Glimpse", "Columns", "Predictors", "Score heatmap", "Correlations",
                     "Compare two columns"]},
}


def live(kind):
    """The objects of ``kind`` in memory, garbage not yet collected among them."""
    return sum(isinstance(thing, kind) for thing in gc.get_objects())


@pytest.mark.parametrize("open_view, render", RENDERS.values(), ids=RENDERS.keys())
def test_a_render_repeated_leaves_widgets_figures_and_frames_level(section, open_view, render):
    view = open_view(section.hobrick.wrangler)
    for turn in range(2):  # the first renders may make what the process shares
        render(view, turn)
    gc.collect()
    gc.disable()
    try:
        level = (len(_instances), live(BaseFigureWidget), live(pd.DataFrame))
        for turn in range(10):
            render(view, turn)
        after = (len(_instances), live(BaseFigureWidget), live(pd.DataFrame))
    finally:
        gc.enable()
    left = [now - before for before, now in zip(level, after)]
    assert left == [0, 0, 0], f"widgets, figures and frames that ten renders left: {left}, of {after}"
    assert [widget for widget in walk(section) if widget.comm is None] == []  # what is shown stays open


def plot_creator_code(view):
    """The plot creator's code outlet, and how to make it show another figure (another type)."""
    return view.renderer.code_outlet, lambda turn: figure_type_switched(view, turn)


def pivot_table_code(view):
    """The pivot table's code outlet, and how to make it show another table (other columns)."""
    def other_columns(turn):
        view.config_items[-1].columns_list.value = [("units", "city")[turn % 2]]

    return view.code_outlet, other_columns


@pytest.mark.parametrize("open_view, code_of", [
    pytest.param(plot_creator_with_both_axes, plot_creator_code, id="plot creator"),
    pytest.param(pivot_table_with_columns, pivot_table_code, id="pivot table"),
])
def test_the_code_buttons_stay_from_one_result_to_the_next(section, open_view, code_of):
    """A click on "Copy code" or "Show code" that meets the buttons while a new figure or
    table is being shown lands on the buttons the page shows: they are the same from one
    result to the next, with the code and the label of the latest."""
    view = open_view(section.hobrick.wrangler)
    outlet, show_another = code_of(view)
    copy_button, toggle = outlet.children[0].children
    shown = toggle.description
    show_another(0)
    toggle.click()
    show_another(1)
    try:
        assert list(outlet.children[0].children) == [copy_button, toggle]
        assert copy_button.comm is not None and toggle.comm is not None
        assert copy_button.copy_string == view.get_code() and toggle.description != shown
        assert len(outlet.children) == (2 if toggle.description == "Hide code" else 1)  # the code, when shown
    finally:
        if toggle.description != shown:
            toggle.click()  # the code hidden or shown as before, for the views of other tests
