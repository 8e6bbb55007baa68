"""``Block``: the base of the plot creator's building blocks.

A block is an ipywidgets ``VBox`` (its subclasses are created through the
traitlets metaclass, so a class attribute of a subclass must not reuse a widget
trait name such as ``layout``, ``children``, ``tooltip``, ``keys``, ``log`` or
``comm``). It carries tags (``add_tag``/``has_tag``, readable as ``tags``),
replaces its visible content with ``set_content(*widgets)`` and is rebuilt by a
subclass's ``render()``.
"""

import ipywidgets as widgets

from quorvex.widgets.widget_core import _KitWidget

__all__ = ["Block"]


class Block(_KitWidget, widgets.VBox):
    """A box with tags and replaceable content.

    Keyword arguments that are traits of the box (``layout``, ``children`` ...) go
    to the box; any others are kept in ``block_kwargs``.
    """

    def __init__(self, *args, css_classes=None, **kwargs):
        box_kwargs = {key: value for key, value in kwargs.items() if self.has_trait(key)}
        self.block_kwargs = {key: value for key, value in kwargs.items() if key not in box_kwargs}
        super().__init__(*args, **box_kwargs)
        self.tags = []
        self.add_class("quorvex-block")
        self._kit_setup(css_classes)

    def add_tag(self, text):
        """Tag the block (for example with its class name); returns the block."""
        if text not in self.tags:
            self.tags.append(text)
        return self

    def has_tag(self, text):
        return text in self.tags

    def set_content(self, *widgets_):
        """Show these widgets as the block's content: one widget, several, or one list of them."""
        if len(widgets_) == 1 and isinstance(widgets_[0], (list, tuple)):
            widgets_ = tuple(widgets_[0])
        self.children = tuple(widget for widget in widgets_ if widget is not None)

    def render(self):
        """Build the block's content; subclasses override it."""
        return None
