"""Notifications: a message styled by its kind."""

import ipywidgets as widgets

from quorvex.widgets.widget_core import _KitWidget

__all__ = ["NOTIFICATION_TYPES", "Notification", "notification"]


# ---------------------------------------------------------------- notification

NOTIFICATION_TYPES = ("info", "warning", "error")


class Notification(_KitWidget, widgets.HTML):
    """A message styled by its kind; ``message`` (HTML, as given) and ``type`` (None for a hint)."""

    def __init__(self, message, type=None, **kwargs):
        if type is not None and type not in NOTIFICATION_TYPES:
            raise ValueError(f"Unknown notification type {type!r}; use one of {NOTIFICATION_TYPES} or None")
        self.message = message
        self.type = type
        kind = type or "hint"
        value = f'<div class="quorvex-notification quorvex-notification-{kind}">{message}</div>'
        super().__init__(value=value, **kwargs)
        self.add_class("quorvex-notification-widget")


def notification(message, type=None, **kwargs):
    """A new widget showing the HTML ``message`` styled as "info", "warning", "error" or a hint (None)."""
    return Notification(message, type=type, **kwargs)
