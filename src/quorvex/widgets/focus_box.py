"""``FocusBox``: the framed box around a transformation's form and its Execute section."""

from quorvex.widgets.widget_box import FocusBox

__all__ = ["FocusBox"]
