"""Rusket: one object shown as the notebook displays it, below a notification."""
import ipywidgets as widgets
import pytest

from quorvex.helper.gui_outlets import Window
from quorvex.views.rusket import Rusket


def test_views_without_a_notification_share_one_empty_html_widget():
    first, second = Rusket(1), Rusket(object_=2)
    assert first.notification is second.notification
    assert isinstance(first.notification, widgets.HTML) and first.notification.value == ""


def test_the_object_is_formatted_once_at_construction_and_rendering_repeats_the_same_view():
    shown = [1, 2]
    message = widgets.HTML("below")
    view = Rusket(shown, message)
    shown.append(3)
    outlet = Window()
    view.render_in(outlet)
    view.render_in(outlet)
    assert outlet.get_title() == "Rusket"
    box = outlet.get_content()
    assert list(box.children) == [message, view.output]
    assert [item["data"]["text/plain"] for item in view.output.outputs] == ["[1, 2]"]


def test_arguments_beyond_object_and_notification_must_be_keywords():
    with pytest.raises(TypeError):
        Rusket(1, widgets.HTML(), "third")
    with pytest.raises(ValueError, match="needs to be a pandas.DataFrame"):
        Rusket(1, df=[1])
