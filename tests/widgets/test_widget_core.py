"""Callbacks of the kit's widgets: order, removal, errors of user events and of code,
``on_change`` for assigned values, and ``add_class``."""
import pytest

from kit_events import front_end_click, recorder
import quorvex.widgets as kit
from quorvex.helper import utils
from quorvex.widgets.block_manager import Block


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
