"""Containers and layout: the header ``Tab`` of a window, ``BrowserCheck``, ``FocusBox``,
``RenderBox``, ``VSpace`` and ``align_field_labels``."""

import ipywidgets as widgets
import traitlets

from quorvex._interrupts import held_off
from quorvex.widgets.widget_button import Button
from quorvex.widgets.widget_core import SPACES, Callbacks, _KitWidget, text_room
from quorvex.widgets.widget_style import _style_html

__all__ = ["Tab", "BrowserCheck", "FocusBox", "RenderBox", "VSpace", "align_field_labels",
           "give_back_dropped_children"]


# ---------------------------------------------------------------- tabs and boxes


class Tab(_KitWidget, widgets.HBox):
    """The header tab of a window in a tab section.

    ``Tab(closable=False, title="")``: a title control (``on_click``) and, when
    closable, a close control (``on_close``). ``title`` can be read and set.
    The section marks the active tab with the CSS class "quorvex-tab-active".
    """

    def __init__(self, closable=False, title="", *, on_click=None, on_close=None, css_classes=None, **kwargs):
        super().__init__(**kwargs)
        self.add_class("quorvex-tab")
        self.closable = bool(closable)
        self._click_callbacks = Callbacks()
        self._close_callbacks = Callbacks()
        self._title = ""
        self._title_button = Button(css_classes=["quorvex-tab-title"], on_click=lambda _: self.click())
        children = [self._title_button]
        self._close_button = None
        if self.closable:
            self._close_button = Button(
                icon="times", tooltip="Close", css_classes=["quorvex-tab-close"], on_click=lambda _: self.click_close()
            )
            children.append(self._close_button)
        self.children = tuple(children)
        self.title = title
        self._kit_setup(css_classes)
        if on_click is not None:
            self.on_click(on_click)
        if on_close is not None:
            self.on_close(on_close)

    @property
    def title(self):
        return self._title

    @title.setter
    def title(self, title):
        self._title = "" if title is None else str(title)
        self._title_button.description = self._title or "\u2026"
        self._title_button.tooltip = self._title or None

    def set_title(self, title):
        self.title = title

    def on_click(self, callback, remove=False):
        """Register ``callback(tab)`` for a click on the tab."""
        self._click_callbacks.register(callback, remove=remove)

    def on_close(self, callback, remove=False):
        """Register ``callback(tab)`` for the close control."""
        self._close_callbacks.register(callback, remove=remove)

    def click(self):
        """Click the tab from code."""
        self._click_callbacks(self)

    def click_close(self):
        """Use the close control from code (also for tabs that show none)."""
        self._close_callbacks(self)


class BrowserCheck(_KitWidget, widgets.HTML):
    """The first child of every tab section: carries the style sheet into the page."""

    def __init__(self, tab_section=None, **kwargs):
        super().__init__(value=_style_html(), **kwargs)
        self.add_class("quorvex-browser-check")


class FocusBox(_KitWidget, widgets.VBox):
    """A framed box around a transformation's content and its Execute section: ``FocusBox([box])``."""

    def __init__(self, children=(), **kwargs):
        super().__init__(children=tuple(children), **kwargs)
        self.add_class("quorvex-focus-box")


# What a ``RenderBox`` does with the children it drops: set by the interface's helpers
# (``quorvex.helper.replaced``, which closes them), as the kit sits below the helpers.
_give_back = None


def give_back_dropped_children(give_back):
    """Have every ``RenderBox`` call ``give_back(box, dropped)`` with the children that a new
    ``children`` value of the box no longer shows."""
    global _give_back
    _give_back = give_back


class RenderBox(widgets.VBox):
    """A box that a view or form fills anew as the user acts (the options of the data type
    chosen, the table of the bins chosen): the children it no longer shows are given back
    (closed, with the widgets they hold, see ``quorvex.helper.replaced``), but the widgets it
    holds in its attributes (a part shown again later). Its children are set as any box's,
    and the dropped ones given back in the same whole step (the kernel's Interrupt never leaves
    them open and shown nowhere); ``RenderBox(children=(), **kwargs)``."""

    def __init__(self, children=(), **kwargs):
        super().__init__(children=tuple(children), **kwargs)

    def __setattr__(self, name, value):
        if name != "children":
            super().__setattr__(name, value)
            return
        with held_off():  # the new children and the closing of the dropped ones, whole
            super().__setattr__(name, value)

    @traitlets.observe("children")
    def _give_back_dropped(self, change):
        shown = {id(child) for child in change["new"]}
        dropped = [child for child in change["old"] or () if id(child) not in shown]
        if dropped and _give_back is not None:
            _give_back(self, dropped)


def VSpace(size="md"):
    """A new empty widget adding vertical space: "xs", "sm", "md", "lg", "xl", "xxl" or "xxxl"."""
    if size not in SPACES:
        raise ValueError(f"Unknown space size {size!r}; use one of {', '.join(SPACES)}")
    box = widgets.Box(layout=widgets.Layout(height=SPACES[size], min_height=SPACES[size]))
    box.add_class("quorvex-vspace")
    return box


def align_field_labels(*parts):
    """Give the labelled fields of a form (the kit's ``Text`` and ``Singleselect`` with a
    ``description``) among ``parts`` and inside their boxes one label width, that of the
    longest label, so that the fields start at one x; each field keeps its own width."""
    fields, stack = [], list(reversed(parts))
    while stack:
        part = stack.pop()
        if hasattr(part, "_set_label_width"):
            if part._label_text():
                fields.append(part)
        else:
            stack.extend(reversed(getattr(part, "children", ()) or ()))
    if not fields:
        return
    label_width = text_room(max((field._label_text() for field in fields), key=len) + " ")
    for field in fields:
        field._set_label_width(label_width)
