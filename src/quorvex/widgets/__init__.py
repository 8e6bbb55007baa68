"""The widget kit of quorvex.

Every object here is an ipywidgets widget that can be placed among the children
of a ``VBox``/``HBox``. Rules shared by the kit:

- A callback given as ``on_click=``, ``on_change=`` or ``on_submit=``, or
  registered later with the method of the same name, is called with the widget
  as its only argument. Every registered callback runs, in registration order.
- ``on_change`` fires whenever the value changes, whether the user changed it or
  the program assigned it; assigning an equal value fires nothing.
- An exception of a callback run for a user event (a click, a typed value) is
  shown as a traceback and logged, and the remaining callbacks still run. An
  exception of a callback run by the program (``widget.value = ...``,
  ``button.click()``) propagates to the program.
- ``add_class`` returns the widget itself; ``css_classes=[...]`` adds classes at
  construction. Width tokens: "xxs", "xs", "sm", "md", "lg", "xl", "xxl".

The CSS classes the kit and the interface use are defined by ``STYLE_SHEET``,
which every ``BrowserCheck`` (the first child of each tab section) and every
standalone window carries, and which ``inject_style_sheet()`` displays once.

Each family of widgets has its module (``widget_button``, ``widget_text``,
``widget_selection``, ``widget_box``, ``widget_notification``, on ``widget_core``
and ``widget_style``); this package only hands their names on.
"""

from quorvex.widgets.widget_core import SPACES, WIDTHS, Callbacks, _KitWidget, share_between_views, user_event
from quorvex.widgets.widget_style import STYLE_SHEET, inject_style_sheet, style_sheet_widget
from quorvex.widgets.widget_button import Button, CloseButton, CopyButton
from quorvex.widgets.widget_text import QvxAutocompleteTextV0, QvxAutocompleteTextV1, Text
from quorvex.widgets.widget_selection import Multiselect, PickList, Singleselect
from quorvex.widgets.widget_box import BrowserCheck, FocusBox, RenderBox, Tab, VSpace, align_field_labels
from quorvex.widgets.widget_notification import NOTIFICATION_TYPES, Notification, notification
from quorvex.widgets.glimpse import GlimpseHeader, GlimpseRow  # (the glimpse table rows)
from quorvex.widgets.grouped_select import GroupedSelect  # (searchable drop-down of grouped options)
from quorvex.widgets.page_watchers import (  # (keys, sizes and approaches around a widget)
    ApproachWatch, CellTips, FocusGuard, FormOpening, KeyCatcher, ReleaseWatch, ResizeNudge, SelectKeys, TypedFirst,
    opens_form,
)

__all__ = [
    "STYLE_SHEET",
    "style_sheet_widget",
    "inject_style_sheet",
    "Callbacks",
    "share_between_views",
    "Button",
    "Text",
    "Singleselect",
    "Multiselect",
    "PickList",
    "Tab",
    "BrowserCheck",
    "FocusBox",
    "RenderBox",
    "VSpace",
    "align_field_labels",
    "Notification",
    "notification",
    "CopyButton",
    "CloseButton",
    "QvxAutocompleteTextV0",
    "QvxAutocompleteTextV1",
]
