import ipywidgets as widgets
import pandas as pd
import pytest

import quorvex.widgets as kit
from quorvex.helper import utils
from quorvex.widgets.block_manager import Block
from quorvex.widgets.focus_box import FocusBox


def recorder():
    calls = []

    def make(name):
        return lambda widget: calls.append((name, widget))

    return calls, make


def front_end_click(button):
    """Deliver a click the way the front end does (a custom comm message)."""
    button._handle_button_msg(None, {"event": "click"}, [])


# ---------------------------------------------------------------- callbacks


def test_all_click_callbacks_run_in_registration_order_with_the_widget():
    calls, make = recorder()
    button = kit.Button("Go", on_click=make("a"))
    button.on_click(make("b"))
    removed = make("c")
    button.on_click(removed)
    button.on_click(removed, remove=True)
    button.click()
    assert calls == [("a", button), ("b", button)]


def test_a_failing_callback_of_a_user_event_is_reported_and_the_rest_still_run(capsys):
    calls, make = recorder()
    button = kit.Button("Go", on_click=lambda _: 1 / 0)
    button.on_click(make("after"))
    front_end_click(button)
    assert calls == [("after", button)]
    assert utils.usage_log[-1][0] == "log_error" and "ZeroDivisionError" in utils.usage_log[-1][4]["error"]
    assert "ZeroDivisionError" in capsys.readouterr().err


def test_a_failing_callback_run_from_code_propagates():
    button = kit.Button("Go", on_click=lambda _: 1 / 0)
    with pytest.raises(ZeroDivisionError):
        button.click()


@pytest.mark.parametrize(
    "make_widget, new_value",
    [
        (lambda: kit.Text(value="a"), "b"),
        (lambda: kit.Singleselect(options=["a", "b"], value="a"), "b"),
        (lambda: kit.Multiselect(options=["a", "b"]), ["b"]),
        (lambda: kit.QvxAutocompleteTextV1(column_names=["a"]), "a + 1"),
    ],
)
def test_on_change_fires_for_values_assigned_in_code_but_not_for_equal_ones(make_widget, new_value):
    calls, make = recorder()
    widget = make_widget()
    widget.on_change(make("first"))
    widget.on_change(make("second"))
    widget.value = new_value
    widget.value = new_value
    assert calls == [("first", widget), ("second", widget)]
    assert widget.value == new_value


def test_add_class_returns_the_widget_and_css_classes_are_applied():
    for widget in (kit.Button("x"), kit.Text(), kit.Singleselect(), kit.Multiselect(), kit.Tab(), Block()):
        assert widget.add_class("quorvex-hidden") is widget
        assert "quorvex-hidden" in widget._dom_classes
    assert "quorvex-show-ui-button" in kit.Button("x", css_classes=["quorvex-show-ui-button"])._dom_classes


# ---------------------------------------------------------------- Button


def test_button_label_style_and_description():
    button = kit.Button("Show quorvex UI", style="primary", icon="refresh", layout=widgets.Layout(width="200px"))
    assert button.description == "Show quorvex UI" and button.button_style == "primary"
    assert "quorvex-button-primary" in button._dom_classes and button.layout.width == "200px"
    button.description = "hide X"
    assert kit.Button(description="Execute").description == "Execute"
    assert "quorvex-button-secondary" in kit.Button("x", style="secondary")._dom_classes


# ---------------------------------------------------------------- Text


def test_text_stores_none_as_empty_text_and_submits_then_executes():
    order = []

    class Owner:
        def execute(self):
            order.append("execute")

    text = kit.Text(value=None, execute=Owner(), on_submit=lambda w: order.append("submit"))
    assert text.value == ""
    text.value = None
    assert text.value == ""
    text._handle_string_msg(None, {"event": "submit"}, [])
    assert order == ["submit", "execute"]


def test_text_value_typed_by_the_user_fires_on_change():
    calls, make = recorder()
    text = kit.Text(on_change=make("change"))
    text.set_state({"value": "typed"})
    assert text.value == "typed" and calls == [("change", text)]


def test_autocomplete_inputs_offer_names():
    columns = ["price", "amount"]
    v0 = kit.QvxAutocompleteTextV0(
        placeholder="Enter Python code", show_symbol_completions=True, symbols={"df": 1, "_hidden": 2},
        column_names=columns, focus_after_init=True,
    )
    assert set(v0.options) == {"price", "amount", "df"} and v0.placeholder == "Enter Python code"
    v1 = kit.QvxAutocompleteTextV1(column_names=columns)
    assert v1.column_names is columns and v1.options == ("price", "amount")


# ---------------------------------------------------------------- Singleselect


def test_singleselect_choices_labels_and_falsy_values():
    select = kit.Singleselect(options=[("Yes", True), ("No", False), ("Unset", None)], placeholder="Choose")
    assert select.value is None
    select.value = False
    assert select.value is False and select.label == "No"
    select.value = None
    assert select.value is None


def test_singleselect_soft_value_holds_the_first_option_without_firing():
    calls, make = recorder()
    select = kit.Singleselect(options=pd.Index(["a", "b"]), set_soft_value=True, on_change=make("change"))
    assert select.value == "a" and calls == []
    select.value = "b"
    select.value = None  # a soft select falls back to its first option
    assert select.value == "a" and len(calls) == 2


def test_singleselect_keeps_a_value_absent_from_the_options_and_across_option_changes():
    calls, make = recorder()
    select = kit.Singleselect(options=["a", "b"], value="Date", on_change=make("change"))
    assert select.value == "Date"
    select.options = ["Date", "x"]
    assert select.value == "Date" and calls == []
    select.options = ["x"]
    assert select.value == "Date"


def test_singleselect_user_choice_in_the_dropdown():
    calls, make = recorder()
    select = kit.Singleselect(options=["a", "b"], placeholder="Choose column", on_change=make("change"))
    select._dropdown.set_state({"index": 2})  # entry 0 is the placeholder
    assert select.value == "b" and calls == [("change", select)]


# ---------------------------------------------------------------- Multiselect


def test_multiselect_value_is_a_fresh_list():
    select = kit.Multiselect(options=[{"label": "A", "value": "a", "description": ""}, "b"])
    assert select.value == []
    select.value = ("b", "a")
    value = select.value
    assert value == ["b", "a"] and isinstance(value, list)
    value.append("zzz")
    assert select.value == ["b", "a"]
    select.value = []
    assert select.value == []


def test_multiselect_user_choice_reads_in_option_order():
    select = kit.Multiselect(options=["a", "b", "c"])
    select._list.set_state({"index": [2, 0]})
    assert select.value == ["a", "c"]


# ---------------------------------------------------------------- Tab and boxes


def test_tab_click_close_and_title():
    calls, make = recorder()
    tab = kit.Tab(closable=True)
    tab.on_click(make("click"))
    tab.on_close(make("close"))
    tab.title = "Change <type>"
    assert tab.title == "Change <type>"
    front_end_click(tab._title_button)
    front_end_click(tab._close_button)
    assert calls == [("click", tab), ("close", tab)]
    assert len(kit.Tab(closable=False).children) == 1


def test_notification_exposes_message_and_type():
    note = kit.notification("<b>Careful</b>", type="warning")
    assert note.message == "<b>Careful</b>" and note.type == "warning"
    assert "quorvex-notification-warning" in note.value and "<b>Careful</b>" in note.value
    assert kit.notification("hint").type is None
    with pytest.raises(ValueError):
        kit.notification("x", type="fatal")


def test_vspace_and_style_sheet():
    assert kit.VSpace("lg") is not kit.VSpace("lg")
    with pytest.raises(ValueError):
        kit.VSpace("huge")
    css = kit.BrowserCheck(object()).value
    for css_class in ("quorvex-hidden", "quorvex-tab-active", "quorvex-tab-header", "quorvex-ui",
                      "quorvex-min-height-for-tab-viewables", "quorvex-overflow-visible",
                      "quorvex-output-wrap-text", "quorvex-checkbox", "quorvex-glimpse-table",
                      "quorvex-pivot-html", "quorvex-new-column-name", "quorvex-button-secondary-outline",
                      "quorvex-show-ui-button", "quorvex-link"):
        assert "." + css_class in css
    assert ".quorvex-hidden { display: none" in css


def test_copy_button_escapes_the_text_into_its_markup_and_runs_callbacks():
    calls, make = recorder()
    code = 'df["a"] = "<script>" & 1'
    button = kit.CopyButton(copy_string=code, style="primary", on_click=make("copied"))
    assert button.copy_string == code
    assert "&lt;script&gt;" in button._face.value and "<script>" not in button._face.value
    front_end_click(button._trigger)
    assert calls == [("copied", button)]


def test_close_button_and_focus_box():
    calls, make = recorder()
    close = kit.CloseButton(on_click=make("close"))
    close.click()
    assert calls == [("close", close)]
    inner = widgets.VBox()
    assert FocusBox([inner]).children == (inner,)


def test_block_tags_content_and_subclassing():
    class PlotCreatorBlock(Block):
        name = "Axis"

        def __init__(self, *args, plot_creator=None, focus_after_init=False, **kwargs):
            super().__init__(*args, **kwargs)
            self.plot_creator = plot_creator
            self.add_tag(type(self).__name__)

    block = PlotCreatorBlock(plot_creator="creator", layout=widgets.Layout(width="10px"), extra=1)
    assert block.tags == ["PlotCreatorBlock"] and block.block_kwargs == {"extra": 1}
    a, b = widgets.HTML("a"), widgets.HTML("b")
    block.set_content(a)
    assert block.children == (a,)
    block.set_content(a, b)
    assert block.children == (a, b)
