"""Two closings at once, one on the page's thread, one on the kernel's main thread.

Widget messages from the page run on a thread of their own (an ipykernel subshell), so
a closing that a page message starts (a form the page let go of, a tab closed, the
page's late answer to a closing waiting for it) may run while the main thread closes
other widgets for a cell run. Each test pauses one closing at a point of its walk and
runs the other closing meanwhile, on a second thread: both must end whole, as if they
had run one after the other."""
import threading

import ipywidgets as widgets
import pytest
from ipywidgets.widgets.widget import _instances

from quorvex.helper import closing
from quorvex.widgets import page_watchers
from quorvex.helper.closing import close_widget_tree, settle, when_the_page_lets_go
from waits import TIMEOUT

# How long the paused closing gives the other one: time enough to run to its end, or to
# wait for the paused closing to end first. The outcome must be the same either way.
PAUSE_SECONDS = 0.5


class OtherClosing(threading.Thread):
    """``close()`` on a thread of its own (the page's), its exception kept for the test."""

    def __init__(self, close):
        super().__init__(daemon=True)
        self.close, self.error = close, None

    def run(self):
        try:
            self.close()
        except BaseException as error:
            self.error = error


class Paused:
    """``function`` whose first call starts ``other`` closing on another thread, and goes on
    once that has ended or PAUSE_SECONDS have passed."""

    def __init__(self, function, close):
        self.function, self.other = function, OtherClosing(close)

    def __call__(self, *args, **kwargs):
        if self.other.ident is None:  # not started yet: this is the first call
            self.other.start()
            self.other.join(PAUSE_SECONDS)
        return self.function(*args, **kwargs)

    def ended(self):
        """The other closing, run and ended without an error."""
        assert self.other.ident is not None, "the pause was never reached"
        self.other.join(TIMEOUT)
        assert not self.other.is_alive()
        if self.other.error is not None:
            raise self.other.error


@pytest.fixture(autouse=True)
def no_closing_waiting(monkeypatch):
    monkeypatch.setattr(closing.page, "waiting_for_the_page", {})


def test_a_widget_that_two_trees_show_closes_when_both_close_at_once(monkeypatch):
    """Each closing leaves open what a widget outside its tree still shows: the other tree,
    still open when the walk looked. Both closing at once must not leave it open for good."""
    shared = widgets.HTML("shown in two places")
    first = widgets.VBox([widgets.Label("first"), shared])
    second = widgets.VBox([widgets.Label("second"), shared])
    model_ids = [widget.model_id for widget in (first, second, shared)]
    paused = Paused(closing.ending.viewables_of, lambda: close_widget_tree(second))
    monkeypatch.setattr(closing.ending, "viewables_of", paused)  # after the walk, before the closing
    close_widget_tree(first)
    paused.ended()
    del first, second, shared  # the test's own names would keep them in use
    settle()  # as the kernel's event loop does once it has handled the messages
    assert [model_id in _instances for model_id in model_ids] == [False, False, False]


def test_a_closing_done_overdue_while_the_page_answers_it_late(monkeypatch):
    """The next closing does a closing that waited too long for the page, while the page's
    late answer reaches that same closing on the page's thread: it closes once, and the
    next closing is not lost."""
    tab, figure = widgets.Button(description="tab"), widgets.Button(description="figure")
    for widget in (tab, figure):
        widget._view_count = 1  # the page shows one view of each
    done = []
    when_the_page_lets_go([tab, figure], lambda: done.append("overdue"))
    monkeypatch.setattr(page_watchers, "PAGE_ANSWER_SECONDS", 0.0)

    def page_answers_late():
        figure._view_count = 0

    paused = Paused(tab.unobserve, page_answers_late)
    tab.unobserve = paused  # the overdue closing stops watching its widgets, one at a time
    when_the_page_lets_go([], lambda: done.append("next"))
    paused.ended()
    tab._view_count = 0  # the page's answer for the tab, too late: nothing is left to do
    assert done == ["overdue", "next"] and closing.page.waiting_for_the_page == {}
