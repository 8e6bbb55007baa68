"""The list and dictionary inputs of the plot creator's configurations, and the data
modules of colour themes and marker symbols."""
import weakref

import plotly.express as px
import pytest
from ipywidgets.widgets.widget import _instances

from quorvex.helper.closing import settle
from quorvex.views import plotly_color_themes, plotly_marker_options
from quorvex.widget_combinations import DictInput, IndentationDictItem, ListInput, SideBySideDictItem
from quorvex.widgets import Singleselect, Text


def test_list_input_values_in_order_without_invalid_entries():
    submitted = []
    colors = ListInput(item_class=Text, item_is_valid=lambda v: v != "",
                       item_kwargs={"value": "", "placeholder": "Color", "on_submit": submitted.append})
    first = colors.items[0]
    first.value = "red"
    first.submit()  # Enter on the last valid entry opens the next one
    assert submitted == [first] and len(colors.items) == 2
    colors.items[1].value = ""
    colors.add_item().value = "#228b22"
    assert colors.value == ["red", "#228b22"]
    colors.remove_item(first)
    assert colors.value == ["#228b22"]
    colors.remove_item(colors.items[0])
    colors.remove_item(colors.items[0])
    assert len(colors.items) == 1 and colors.value == []  # one empty entry is left


def test_list_input_of_selects():
    """Selects hold a value from the start, so none is preset: the list starts empty, and the
    user can empty it again."""
    markers = ListInput(item_class=Singleselect,
                        item_kwargs={"options": plotly_marker_options.MARKERS, "set_soft_value": True})
    assert markers.items == [] and markers.value == [] and markers.add_button in markers.children
    markers.add_button.click()
    markers.add_item().value = "square"
    assert markers.value == ["circle", "square"]
    assert markers.items[0] is not markers.items[1]
    for item in list(markers.items):
        markers.remove_item(item)
    assert markers.items == [] and markers.value == [] and len(markers._rows.children) == 0


@pytest.mark.parametrize("item_class", [SideBySideDictItem, IndentationDictItem])
def test_dict_input_maps_valid_rows(item_class):
    mapping = DictInput(item_class=item_class, key_is_valid=lambda k: k != "", value_is_valid=lambda v: v != "")
    row = mapping.rows[0]
    row.key_widget.value, row.value_widget.value = "a", "red"
    row.value_widget.submit()
    second = mapping.rows[1]
    second.key_widget.value = "b"  # no value yet: left out
    third = mapping.add_row()
    third.key_widget.value, third.value_widget.value = "a", "blue"  # a later row wins
    assert mapping.value == {"a": "blue"}
    mapping.remove_row(third)
    assert mapping.value == {"a": "red"}


def test_dict_input_with_lists_as_values():
    mapping = DictInput(value_class=ListInput, value_kwargs={"item_is_valid": lambda v: v != ""})
    row = mapping.rows[0]
    row.key_widget.value = "x"
    row.value_widget.items[0].value = "1"
    assert mapping.value == {"x": ["1"]}


def _open_below(widget):
    """Whether ``widget`` and every widget it shows (its layout too) are open."""
    children = getattr(widget, "children", ())
    return widget.comm is not None and widget.layout.comm is not None and all(_open_below(c) for c in children)


def _models_below(widget):
    """The model ids of ``widget`` and of every widget it shows (its layout too)."""
    children = getattr(widget, "children", ())
    return {widget.model_id, widget.layout.model_id}.union(*map(_models_below, children))


@pytest.mark.parametrize("editor, add, remove", [
    pytest.param(lambda: ListInput(item_is_valid=bool), lambda e: e.add_item(), lambda e: e.remove_item(e.items[0]),
                 id="list of texts"),
    pytest.param(lambda: ListInput(item_class=Singleselect, item_kwargs={"options": ["a", "b"]}),
                 lambda e: e.add_button.click(), lambda e: e.remove_item(e.items[0]), id="list of selects"),
    pytest.param(lambda: DictInput(item_class=IndentationDictItem, value_class=ListInput),
                 lambda e: e.add_row(), lambda e: e.remove_row(e.rows[0]), id="dictionary of lists"),
])
def test_an_edit_keeps_the_rows_shown_and_closes_the_removed_one(editor, add, remove):
    """Adding an entry leaves the rows shown before as they are; removing one closes its row
    with what it shows, and only that row."""
    editor = editor()
    for _ in range(3):
        add(editor)
    shown = [weakref.ref(row) for row in editor._rows.children]  # held by the editor alone
    add(editor)
    added = weakref.ref(editor._rows.children[-1])
    assert list(editor._rows.children) == [row() for row in (*shown, added)] and _open_below(editor)
    removed = _models_below(shown[0]())
    remove(editor)
    settle()
    assert not removed & _instances.keys()
    assert list(editor._rows.children) == [row() for row in (*shown[1:], added)] and _open_below(editor)


def test_colour_themes_are_code_of_colour_lists():
    for label, code in plotly_color_themes.QUALITATIVE_SEQUENCES:
        colors = eval(code, {"px": px})
        assert isinstance(colors, list) and colors and all(isinstance(c, str) for c in colors), label
    for scale in plotly_color_themes.CONTINUOUS_SCALES[:5]:
        px.scatter(x=[1, 2], y=[1, 2], color=[1, 2], color_continuous_scale=scale + "_r")
