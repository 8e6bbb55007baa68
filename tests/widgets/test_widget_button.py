"""Buttons: labels and styles, the copy button's markup and the close button."""
import ipywidgets as widgets

from kit_events import front_end_click, recorder
import quorvex.widgets as kit


def test_button_label_style_and_description():
    button = kit.Button("Show quorvex UI", style="primary", icon="refresh", layout=widgets.Layout(width="200px"))
    assert button.description == "Show quorvex UI" and button.button_style == "primary"
    assert "quorvex-button-primary" in button._dom_classes and button.layout.width == "200px"
    button.description = "hide X"
    assert kit.Button(description="Execute").description == "Execute"
    assert "quorvex-button-secondary" in kit.Button("x", style="secondary")._dom_classes


def test_copy_button_escapes_the_text_into_its_markup_and_runs_callbacks():
    calls, make = recorder()
    code = 'df["a"] = "<script>" & 1'
    button = kit.CopyButton(copy_string=code, style="primary", on_click=make("copied"))
    assert button.copy_string == code
    assert "&lt;script&gt;" in button._face.value and "<script>" not in button._face.value
    front_end_click(button._trigger)
    assert calls == [("copied", button)]


def test_close_button():
    calls, make = recorder()
    close = kit.CloseButton(on_click=make("close"))
    close.click()
    assert calls == [("close", close)]
