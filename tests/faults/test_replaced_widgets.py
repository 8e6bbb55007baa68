"""What a view or form replaces is given back at once.

A view or form that shows a part anew (the pivot table's result after every change, a
new figure type's properties, the comparison of a clicked heatmap cell, a tab rendered
again after a new step, a form's options for a newly chosen column) builds new widgets
in place of the old ones. The old ones close: a widget left open stays in ipywidgets'
registry for good, with the frames and callbacks it holds. Repeating such an action
leaves the live widgets level, and everything the interface shows stays open."""
import gc

import numpy as np
import pandas as pd
import plotly.graph_objs as go
import pytest
from ipywidgets.widgets.widget import _instances
from plotly.callbacks import Points

from quorvex.vistrel.base import ColumnsReducer
from quorvex.widgets import Singleselect
from quorvex.wrangler import available_views, create_dataframe_ui
from widget_tree import find, walk

pytestmark = pytest.mark.usefixtures("sync")

VIEWS = dict(available_views())


@pytest.fixture
def section():
    df = pd.DataFrame({"price": np.arange(40) * 0.5, "units": np.arange(40) % 7, "city": ["Lyon", "Oslo"] * 20,
                       "day": pd.date_range("2024-01-01", periods=40).astype(str)})
    section = create_dataframe_ui(df, symbols={"sales": df}, df_name="sales")
    section.show_ui()
    return section


def shown(view):
    return view.outlet.get_content()


def opened(label):
    return lambda wrangler: wrangler.open_view(VIEWS[label])


def render_again(view):
    view.render()  # as when its tab is selected after a new step


# ---------------------------------------------------------------- the pivot table

def pivot_table_with_columns(wrangler):
    from quorvex.views.tollbrin import Columns

    view = opened("Pivot table")(wrangler)
    view.config_search.value = Columns
    view.config_items[-1].columns_list.value = ["city"]
    return view


def pivot_row_added_and_removed(view):
    from quorvex.views.tollbrin import Rows

    view.config_search.value = Rows
    row = view.config_items[-1]
    row.columns_list.value = ["units"]
    row.delete_button.click()


def pivot_columns_chosen_anew(view):
    for columns in (["units"], ["city"]):
        view.config_items[0].columns_list.value = columns


def pivot_code_hidden_and_shown(view):
    for _ in range(2):
        (toggle,) = [button for button in walk(view.code_outlet)
                     if getattr(button, "description", None) in ("Hide code", "Show code")]
        toggle.click()


def pivot_reset(view):
    pivot_row_added_and_removed(view)
    view.reset_view()  # what "Reset UI" does


# ---------------------------------------------------------------- the plot creator

def plot_creator(wrangler):
    view = opened("Create plot")(wrangler)
    axes = {config.kwarg: config for config in view.configs if getattr(config, "kwarg", None) in ("x", "y")}
    axes["x"].singleselect.value, axes["y"].singleselect.value = "price", "units"
    return view


def figure_type_switched(view):
    for figure_type in view.figure_types[1:3] + view.figure_types[:1]:
        view.figure_type_select.value = figure_type


def refresh_ui(view):
    view.hobrick._notify_df_did_change()  # as after a new step
    view.note.children[0].children[0].children[1].click()  # "Refresh UI"


def property_added_and_removed(view):
    from quorvex.views import marrowick

    view.selector.config_type.value = [marrowick.XAxisTitle]
    view.configs[-1].delete_button.click()


def x_column_chosen_anew(view):
    (x,) = [config for config in view.configs if getattr(config, "kwarg", None) == "x"]
    for column in ("city", "price"):
        x.singleselect.value = column


def colour_entry_added_and_removed(view):
    from quorvex.views import marrowick

    theme = view.maybe_get_similar_config(marrowick.ColorDiscreteTheme)
    if theme is None:
        view.selector.config_type.value = [marrowick.ColorDiscreteTheme]
        theme = view.configs[-1]
        theme.mode.value = marrowick.COLOR_SEQUENCE_CUSTOM_LIST
    colours = theme.color_list
    colours.items[-1].value = "green"
    colours.remove_item(colours.add_item())


# ---------------------------------------------------------------- the exploratory views

def score_view_shown(label):
    def open_and_show(wrangler):
        view = opened(label)(wrangler)
        for reducer in find(shown(view), ColumnsReducer):
            if getattr(reducer, "button", None) is not None:
                reducer.button.click()
        return view

    return open_and_show


def columns_shown_again(view):
    (reducer,) = find(shown(view), ColumnsReducer)
    reducer.button.click()


def cells_clicked(view):
    trace = find(shown(view), go.FigureWidget)[0].data[0]
    for x in trace.x:  # the last cell compares a column with itself: its summary
        trace._dispatch_on_click(Points(point_inds=[[0, 0]], xs=[x], ys=[trace.y[0]], trace_index=0), None)


def target_switched(view):
    (select,) = find(shown(view), Singleselect)
    for target in ("price", "city"):
        select.value = target


def compared_columns_switched(view):
    for column in ("city", "units", "price"):
        find(shown(view), Singleselect)[0].value = column


def tab_of(cls, **kwargs):
    def open_tab(wrangler):
        tab = cls(hobrick=wrangler.hobrick, parent_tabs=wrangler.parent_tabs, **kwargs)
        tab.render_in(wrangler.parent_tabs)
        return tab

    return open_tab


# ---------------------------------------------------------------- forms

def change_data_type(wrangler):
    from quorvex.transformations.vantreel import Vantreel

    return wrangler.open_transformation(Vantreel)


def column_switched(form):
    for column in ("city", "units", "price"):
        form.column_selector.value = column


def bulk_change_data_type(wrangler):
    from quorvex.transformation_plugins.ostmere import Ostmere

    form = wrangler.open_transformation(Ostmere)
    form.columns_input.value = ["price"]
    return form


def columns_switched(form):
    for columns in (["city"], ["price", "units"], ["price"]):
        form.columns_input.value = columns


def target_type_switched(form):
    for _, dtype in list(form.dtype_selector.dropdown.options)[:4]:
        form.dtype_selector.dropdown.value = dtype


def _cases():
    from quorvex import viz

    cases = {
        "pivot table: a property row added and removed": (pivot_table_with_columns, pivot_row_added_and_removed),
        "pivot table: columns chosen anew": (pivot_table_with_columns, pivot_columns_chosen_anew),
        "pivot table: code hidden and shown": (pivot_table_with_columns, pivot_code_hidden_and_shown),
        "pivot table: Reset UI": (pivot_table_with_columns, pivot_reset),
        "plot creator: figure type switched": (plot_creator, figure_type_switched),
        "plot creator: Refresh UI": (plot_creator, refresh_ui),
        "plot creator: a property added and removed": (plot_creator, property_added_and_removed),
        "plot creator: x column chosen anew": (plot_creator, x_column_chosen_anew),
        "plot creator: a colour entry added and removed": (plot_creator, colour_entry_added_and_removed),
        "score heatmap: columns shown again": (score_view_shown("Score heatmap"), columns_shown_again),
        "score heatmap: cells clicked": (score_view_shown("Score heatmap"), cells_clicked),
        "correlations: cells clicked": (opened("Correlations"), cells_clicked),
        "predictors: target switched": (opened("Predictors"), target_switched),
        "compare two columns: columns switched": (opened("Compare two columns"), compared_columns_switched),
        "change data type: column switched": (change_data_type, column_switched),
        "bulk change data type: columns switched": (bulk_change_data_type, columns_switched),
        "bulk change data type: target type switched": (bulk_change_data_type, target_type_switched),
    }
    cases.update({f"{label}: rendered again": (opened(label), render_again) for label in VIEWS})
    cases["column summary: rendered again"] = (tab_of(viz.ColumnSummary, column="price"), render_again)
    cases["two columns related: rendered again"] = (tab_of(viz.RelateColumns, x="price", y="city"), render_again)
    return cases


CASES = _cases()


@pytest.mark.parametrize("open_it, act", CASES.values(), ids=CASES.keys())
def test_what_a_render_replaces_closes(section, open_it, act):
    shown_part = open_it(section.hobrick.wrangler)
    act(shown_part)
    act(shown_part)  # the first rounds may make what the process shares
    level = len(_instances)
    gc.disable()
    try:
        grown = []
        for _ in range(4):
            act(shown_part)
            grown.append(len(_instances) - level)
    finally:
        gc.enable()
    assert grown == [0, 0, 0, 0]
    assert [widget for widget in walk(section) if widget.comm is None] == []  # what is shown stays open
