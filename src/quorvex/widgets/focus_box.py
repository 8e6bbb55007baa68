"""``FocusBox``: the framed box around a transformation's form and its Execute section."""

from quorvex.widgets import FocusBox

__all__ = ["FocusBox"]
