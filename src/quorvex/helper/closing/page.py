"""The wait for the page to let go: a widget whose views the page counts (``_view_count``: a
tab, a plotly figure) tells the kernel when the page removes a view, and a closing waits
until the page has counted one view less of each, so no message reaches a comm the kernel
no longer has."""

import time

import ipywidgets as widgets

from quorvex.helper.closing.settling import one_closing_at_a_time
from quorvex.widgets import page_watchers

__all__ = ["count_page_views", "when_the_page_lets_go", "waiting_for_the_page", "count_the_page_views_again"]


def count_page_views(widget):
    """Have the page count the views it shows of ``widget`` in its ``_view_count``, from
    before it shows the first one."""
    if isinstance(widget, widgets.Widget) and widget._view_count is None:
        widget._view_count = 0


def _page_views(widget):
    count = getattr(widget, "_view_count", None) if isinstance(widget, widgets.Widget) else None
    return count if isinstance(count, int) else 0


# Closings that wait for the page: a token -> (time the tab was taken away, the closing).
# A page that never answers (closed meanwhile) leaves its closing here; the next closing
# of a tab, or the end of a cell's run, does it once it has waited PAGE_ANSWER_SECONDS.
waiting_for_the_page = {}


def when_the_page_lets_go(counted, close, heard=None):
    """Call ``close()`` once the page has let go of the widgets ``counted``, which it no
    longer shows (a closed tab, a cell's cleared output).

    A widget whose views the page counts (``_view_count``: a tab, a plotly figure) tells
    the kernel when the page removes its view; closed before, it would tell a comm the
    kernel no longer has, and JupyterLab's log console shows "No such comm". So the
    closing waits until the page has counted one view less of each such widget: everything
    the page sent before has reached the kernel by then. Without a page (no view counted)
    the closing is immediate. A page that never answers (closed meanwhile) leaves its
    closing waiting; the next closing, or the end of a cell's run, does it once it has waited
    PAGE_ANSWER_SECONDS; a widget closed meanwhile is waited for no more.

    ``heard``: what the page that let go of them says it counts of those whose changes are still
    on their way (model id -> views, from its release watch's answer, see
    ``when_the_page_releases``; the kernel has handled what it sent for the others): the closing
    waits only until the kernel has heard that much of each widget it names, and not for the
    others. The views the kernel counts besides are another page's: one reloaded or closed,
    which will never count them away, or a second page open on the same notebook; and a widget
    that the page does not have, it shows nowhere."""
    for taken_away, overdue in list(waiting_for_the_page.values()):
        if time.monotonic() - taken_away >= page_watchers.PAGE_ANSWER_SECONDS:
            overdue()
    if heard is None:
        waiting = {id(widget): (widget, _page_views(widget)) for widget in counted if _page_views(widget) > 0}
    else:  # heard once the count is below one more than the page's
        waiting = {id(widget): (widget, heard[widget.model_id] + 1) for widget in counted
                   if isinstance(heard.get(getattr(widget, "model_id", None)), int)
                   and _page_views(widget) > heard[widget.model_id]}
    closing = _PageClosing(waiting, close)
    waiting_for_the_page[closing] = (time.monotonic(), closing.close_now)
    if not waiting:
        closing.close_now()
        return
    for widget, _ in waiting.values():
        widget.observe(closing.view_removed, names="_view_count")


def count_the_page_views_again():
    """Do the closings that wait for the page where it has let go meanwhile and the closing did not
    hear of it: the kernel's Interrupt that landed as the new count was notified stopped the
    notification. Asked at the end of every cell's run, which also does what waits for something
    that will never come, whether or not another closing comes to do it: a closing whose widgets
    closed meanwhile (the page's count comes to a comm the kernel no longer has), one whose page
    has not answered for PAGE_ANSWER_SECONDS (closed or reloaded meanwhile), and the questions to
    the page that will never be answered (``no_answer_will_come`` of ``page_watchers``)."""
    for closing, (taken_away, overdue) in list(waiting_for_the_page.items()):
        if time.monotonic() - taken_away >= page_watchers.PAGE_ANSWER_SECONDS:
            overdue()
        elif isinstance(closing, _PageClosing):
            closing.count_again()
    page_watchers.no_answer_will_come()


class _PageClosing:
    """A closing that waits for the page to let go (see ``when_the_page_lets_go``). An
    object, not two closures that name each other: once done it holds nothing, and
    reference counting frees it with what it closed."""

    def __init__(self, waiting, close):
        self.waiting, self.close = waiting, close

    @one_closing_at_a_time
    def close_now(self):
        if waiting_for_the_page.pop(self, None) is None:
            return
        for widget, _ in self.waiting.values():
            widget.unobserve(self.view_removed, names="_view_count")
        self.waiting.clear()
        close, self.close = self.close, None
        close()

    @one_closing_at_a_time
    def count_again(self):
        for key, (widget, count) in list(self.waiting.items()):
            if _page_views(widget) < count or widget.comm is None:  # closed: no count comes any more
                del self.waiting[key]
                widget.unobserve(self.view_removed, names="_view_count")
        if not self.waiting:
            self.close_now()

    @one_closing_at_a_time
    def view_removed(self, change):
        entry = self.waiting.get(id(change["owner"]))
        if entry is not None and _page_views(entry[0]) < entry[1]:
            del self.waiting[id(change["owner"])]
            entry[0].unobserve(self.view_removed, names="_view_count")
            if not self.waiting:
                self.close_now()
