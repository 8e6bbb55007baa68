"""What a render replaces is given back, once the page has loaded it and let go of it.

A view that shows a part anew (a figure after each change, a block's row, the pivot
table's parts after "Reset UI", the columns chosen anew, a heatmap cell's comparison)
builds new widgets in place of the old ones. A widget left open stays in ipywidgets'
registry for good, with the frames and callbacks it holds, so the old ones close: a
render shows a box's new children with ``replace_children``, which closes those the box
no longer shows, a kit ``RenderBox`` closes those it no longer shows whenever its children
are set, a window closes the content that a view's new render replaces, and a part that a
render drops without a box goes through ``close_replaced``. The outputs of a cell's
earlier run close the same way (``close_once_released``, see ``quorvex.cell_outputs``).

The closing waits for the page, with no fixed wait:

- first until the page has let go of them (``when_the_page_releases`` of
  ``quorvex.widgets.page_watchers``, answered by a ``ReleaseWatch`` that the page has shown,
  even one whose view it has taken away since): it has run the page script of each that
  brings one (an anywidget: a kit select, a plotly figure), which it loads once the widget
  arrived, shown or not (closed before its script has run, anywidget reports "Failed to
  initialize model"); it shows them nowhere; and it sends nothing more for them (a figure
  drawn after its view went sends its sizes then, which would reach a comm the kernel no
  longer has);
- then until the kernel has heard of every view the page took away (``when_the_page_lets_go``),
  as the page that answered counts them: views that a page reloaded or closed since, or a
  second page on the same notebook, counted are not waited for;
- and until each release watch among them has answered every question asked of it (the watch
  of a cleared output is asked about what the cell's new run replaces, ``when_answered``).

Without a page (no release watch shown, no view counted) the closing is immediate. What
lives on stays open (see ``close_widget_tree``): what the box shows now, the widgets that
the box and the objects in ``keep`` hold in their attributes (a part shown again later),
and whatever a widget elsewhere still shows.

A closing looks over every live widget, so an action that renders many parts anew (the
plot creator's figure type) closes what they replaced once, when it ends
(``closing_together``).
"""

import contextlib
import contextvars
import threading

import ipywidgets as widgets

from quorvex._interrupts import held_off, whole
from quorvex.helper.closing import (
    and_made_for, building, building_now, close_widget_tree, parts, reached, when_settled, when_the_page_lets_go,
    widgets_shown_by)
from quorvex.widgets.page_watchers import keep_in_touch, pages_known_by, when_answered, when_the_page_releases
from quorvex.widgets.widget_box import give_back_dropped_children

__all__ = ["replace_children", "close_replaced", "closing_together", "close_once_released"]

@whole
def replace_children(box, children, keep=()):
    """Show ``children`` in ``box`` in place of what it showed, and close the widgets it
    shows no more, with every widget they hold (see ``close_replaced``). The box, what it
    shows then and the widgets it holds in its attributes stay open, and so do those of
    the objects in ``keep``. One whole step: the Interrupt never leaves what the box let go
    of open and shown nowhere."""
    old = tuple(box.children)
    box.children = tuple(children)
    shown = {id(child) for child in box.children}
    replaced = [widget for widget in old if id(widget) not in shown]
    if replaced:
        close_replaced(*replaced, keep=(box, *keep))


def _give_back(box, dropped):
    """What a kit ``RenderBox`` no longer shows closes, but what the box holds."""
    close_replaced(*dropped, keep=(box,))


give_back_dropped_children(_give_back)


def _page_now():
    """The page whose message the kernel handles now (a cell's run, a press, the job it submitted):
    the session of its connection to the kernel, or None. A page reloaded is a new connection."""
    from quorvex.helper.utils import current_parent

    parent = current_parent()
    header = parent.get("header") if isinstance(parent, dict) else None
    return (header.get("session") or None) if isinstance(header, dict) else None


pages_known_by(_page_now)  # the release watches hear the page that asked


@whole
def close_replaced(*roots, keep=()):
    """Close ``roots``, widgets that a render replaced, with every widget they hold (see
    ``close_widget_tree``), once the page has loaded them and let go of them (see the
    module docstring). The objects in ``keep`` (widgets, views) stay open with the widgets
    they show and hold in their attributes, as they are when the closing comes. One whole
    step: what it closes is asked about, or joins the block's (``closing_together``)."""
    roots = [root for root in roots if isinstance(root, widgets.Widget) and root.comm is not None]
    together = _together.get()
    if roots and (together is None or not together.add(roots, keep)):
        _close_once_the_page_lets_go(roots, keep)


def _close_once_the_page_lets_go(roots, keep):  # from whole parts only
    if roots:
        # what the page is asked about: all that the roots hold, but what lives on for sure
        # (a widget that the page let go of and the kernel keeps after all goes back)
        released = reached(roots, {id(widget) for widget in widgets_shown_by(_kept(keep))})
        _Release(roots, released, lambda: close_widget_tree(*roots, keep=_kept(keep))).ask_the_page()


class _Together:
    """What the renders of one ``closing_together`` block replaced. A job that the block
    submitted runs in its context and may replace more: while the block runs, that joins
    the rest; once the block has ended, the job closes what it replaced itself."""

    def __init__(self):
        self._lock = threading.Lock()
        self.roots, self.keep, self.ended = [], [], False

    def add(self, roots, keep):
        with self._lock:
            if self.ended:
                return False
            self.roots += roots
            self.keep += [owner for owner in keep if not any(owner is known for known in self.keep)]
            return True

    def end(self):
        with self._lock:
            self.ended = True
            roots, keep, self.roots, self.keep = self.roots, self.keep, [], []
        return roots, keep


_together = contextvars.ContextVar("quorvex_replaced_together", default=None)


@contextlib.contextmanager
def closing_together():
    """Close what the renders inside the block replace when it ends, all at once (usable as
    a decorator): a closing looks over every live widget, once for the whole block rather
    than once for every box a render fills anew. A block inside it joins it. The block is a
    build (``building``) where no other build encloses it, as an action that a control's
    callback runs is: a block that does not complete closes what it made and nothing holds."""
    outer = _together.get()
    if outer is not None and not outer.ended:
        yield
        return
    together = _Together()
    token = _together.set(together)
    try:
        # a build where none encloses it (a cell's code that calls the action itself): what a
        # stopped render made and no box came to show closes, rather than staying open, shown
        # nowhere, and keeping what it shows in use for good
        with contextlib.nullcontext() if building_now() else building():
            yield
    finally:
        with held_off():  # what the block replaced goes to its closing whole
            _together.reset(token)
            _close_once_the_page_lets_go(*together.end())


@whole
def close_once_released(roots, close):
    """Call ``close()``, which closes ``roots`` (widgets the page no longer shows: the
    outputs of a cell's earlier run, a closed tab's, and a holder of widgets made for them
    such as the tab's window) with what they hold but what lives on, once the page has let go
    of them (see the module docstring): of the roots, every widget they show or hold in their
    attributes and the widgets made for them. One whole step, as ``close_replaced``."""
    _Release(roots, reached(and_made_for(roots)), close).ask_the_page()


class _Release:
    """A closing waiting for the page to let go of ``released``. An object that lets go of
    what it closes once done: reference counting frees it with them."""

    def __init__(self, roots, released, close):
        self.roots, self.released, self._close = roots, released, close

    def ask_the_page(self):
        when_the_page_releases(self.released, self.page_released)

    def page_released(self, heard=None):
        when_the_page_lets_go(widgets_shown_by(self.roots), self.answered, heard)

    def answered(self):
        # a release watch among them may have been asked since: it answers first
        when_answered(self.released, self.close)

    def close(self):
        close, released = self._close, self.released
        self.roots, self.released, self._close = [], [], None
        close()
        # What the closing keeps after all is known once it has decided, not as it starts.
        # The widgets are named by model id: held here, they would all be in use.
        models = [widget.model_id for widget in released if widget.comm is not None]
        when_settled(lambda: keep_in_touch(_open_widgets(models)))


def _open_widgets(models):
    """The widgets of the ``models`` (model ids) that are still open."""
    from ipywidgets.widgets.widget import _instances

    return [widget for widget in map(_instances.get, models) if widget is not None and widget.comm is not None]


def _kept(owners):
    """The widgets that stay open for ``owners``: each widget among them, and the widgets
    each holds in its attributes."""
    return [widget for owner in owners
            for widget in ([owner] if isinstance(owner, widgets.Widget) else []) + parts(owner)]
