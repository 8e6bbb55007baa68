"""Closing: what the page no longer shows ends, and what is still in use stays as it is.

Every widget is a live comm in the kernel until it is closed, and an interface is a web of
objects that refer to each other (a button's callback holds the view that made it, the view
its data frame manager, a widget its own bound methods as message handlers), which would
stay in memory as garbage cycles, with every frame it holds, until Python's cyclic
collector runs a full pass. So what ends is closed and let go of: its cycles are broken
and reference counting alone frees it.

What ends is never what is still in use. A closing gathers what it would end (the widgets a
closed tab or an earlier run of a cell showed, with what they hold, and the viewables and
steps that end with them) and sets it aside; once the kernel has handled the message that
started it, ``settle`` asks ``in_use`` which of those something outside still refers to (a
name of the user's at any depth, a live widget elsewhere, a holder of any kind), and
leaves those as they are: open, with their callbacks, frames and history, asked again
once something that referred to them lets go. Only what nothing holds is closed and let go.

The package's modules, each building only on those above it:

- ``made``: the widgets made for a tab or a cell's view (``making_widgets_for``);
- ``walk``: the one walk over what widgets hold and show, and the one list of the
  back-references that keep nothing in use;
- ``letting_go``: ``let_go``, which breaks the cycles of what nothing holds;
- ``in_use``: whether something outside still refers to what a closing would end;
- ``settling``: one closing at a time, what is set aside and asked again (``settle``);
- ``page``: the wait for the page to let go of the views it counts (``when_the_page_lets_go``);
- ``ending``: the closings themselves (a widget tree, a tab, a cell's earlier output, the
  views a window dropped, the steps that can no longer be redone, what a build that did not
  complete made: ``building``).
"""

from quorvex.helper.closing.made import MadeWidgets, and_made_for, building_now, making_widgets_for, widgets_made_for
from quorvex.helper.closing.walk import held_by, parts, reached, register_outlet_kinds, widgets_shown_by
from quorvex.helper.closing.letting_go import close_widget, forget_callbacks, let_go
from quorvex.helper.closing.in_use import in_use
from quorvex.helper.closing.settling import (closing_lock, forget_set_aside, is_ending, settle, waiting, watched,
                                              when_settled)
from quorvex.helper.closing.page import count_page_views, waiting_for_the_page, when_the_page_lets_go
from quorvex.helper.closing.ending import (building, close_discarded_steps, close_output, close_tab_window,
                                           close_widget_tree, end_dropped, end_views, for_the_tab_of_now)

__all__ = [
    "closing_lock",
    "close_tab_window",
    "close_output",
    "close_widget_tree",
    "close_widget",
    "end_views",
    "end_dropped",
    "close_discarded_steps",
    "building",
    "building_now",
    "when_the_page_lets_go",
    "waiting_for_the_page",
    "count_page_views",
    "and_made_for",
    "making_widgets_for",
    "widgets_made_for",
    "for_the_tab_of_now",
    "MadeWidgets",
    "register_outlet_kinds",
    "widgets_shown_by",
    "held_by",
    "parts",
    "reached",
    "in_use",
    "settle",
    "when_settled",
    "is_ending",
    "waiting",
    "watched",
    "forget_set_aside",
    "let_go",
    "forget_callbacks",
]
