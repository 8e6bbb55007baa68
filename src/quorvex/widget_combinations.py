"""Widgets made of other widgets: a growing list of inputs and a dictionary of key/value rows."""

import ipywidgets as widgets

__all__ = ["ListInput", "DictInput", "IndentationDictItem", "SideBySideDictItem"]


class ListInput(widgets.VBox):
    """A list of input widgets (``item_class(**item_kwargs)``); ``value`` lists the accepted values."""


class DictInput(widgets.VBox):
    """Rows of a key widget and a value widget; ``value`` maps accepted keys to their values."""


class SideBySideDictItem(widgets.HBox):
    """A dictionary row with key and value side by side."""


class IndentationDictItem(widgets.VBox):
    """A dictionary row with the value indented under its key."""
