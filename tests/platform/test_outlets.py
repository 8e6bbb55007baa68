import signal
import weakref

import ipywidgets as widgets
import pytest

from quorvex.helper import gui_outlets, utils
from quorvex.helper.closing import settle
from quorvex.helper.error import QuorvexError
from quorvex.helper.gui_outlets import (
    TabWindow,
    Window,
    WindowToBeOverriden,
    WindowWithLoaderAndErrorModal,
    show_loader_and_maybe_error_modal,
)
from quorvex.widgets import Tab
from waits import TIMEOUT

jobs = utils.async_jobs


class View:
    """A viewable as the outlets see it."""

    def __init__(self, name="view"):
        self.name = name
        self.outlet = WindowToBeOverriden()
        self.events = []
        self.message = None

    def tab_got_selected(self):
        self.events.append("selected")

    def df_did_change(self):
        self.events.append("changed")

    def get_exception_message(self, exception):
        return self.message

    def run(self, *args, **kwargs):
        pass

    # called as view.execute_wrapped(view, ...): the instance arrives twice
    @show_loader_and_maybe_error_modal
    def execute_wrapped(self, instance, *args, **kwargs):
        assert instance is self
        return self.run(*args, **kwargs)


class Section:
    """The tab section's side of the window protocol."""

    def __init__(self):
        self.tab_windows = []
        self.active_window = None
        self.activated = []
        self.removed = []

    def register_window(self, window):
        self.tab_windows.append(window)

    def activate_tab(self, window):
        self.activated.append(window)
        if self.active_window:
            self.active_window.outlet.add_class("quorvex-hidden")
        window.outlet.remove_class("quorvex-hidden")
        self.active_window = window

    def remove_tab(self, window):
        self.removed.append(window)

    def render(self):
        self.header = [window.tab for window in self.tab_windows]


# ---------------------------------------------------------------- Window


def test_window_view_stack_keeps_each_views_title_and_content():
    window = Window()
    first, second = View("first"), View("second")
    form, detail = widgets.HTML("form"), widgets.HTML("detail")
    window.show_view(first)
    window.set_title("First")
    window.set_content(form)
    window.push_view(second)
    window.set_title("Second")
    window.set_content(detail)
    assert window.does_display(second) and not window.does_display(first)
    assert detail in window._body.children and "Second" in window._title_widget.value
    window._back_button.click()  # back to the first view as it was
    assert window.does_display(first) and window.get_title() == "First"
    assert window._body.children[0] is form
    window.show_view(second)
    assert window.views() == [second]


def test_content_shown_anew_closes_the_content_before_but_what_the_view_keeps():
    """A view rendered again (its tab selected after the frame changed) shows a new box:
    the box before closes with what only it showed; the parts the view keeps to show
    again, and the content of the view stacked below, stay open."""
    window = Window()
    below, view = View("below"), View("view")
    form = widgets.VBox([widgets.HTML("form")])
    window.show_view(below)
    window.set_content(form)
    form = weakref.ref(form)  # held by the window alone
    window.push_view(view)
    view.kept = widgets.Button(description="kept")
    before = widgets.VBox([widgets.HTML("before"), view.kept])
    window.set_content(before)
    before = [weakref.ref(widget) for widget in (before, before.children[0], before.layout)]
    window.set_content(before[0]())  # the same content again
    settle()
    assert before[0]() is not None and before[0]().comm is not None
    window.set_content(widgets.VBox([widgets.HTML("anew"), view.kept]))
    settle()
    assert all(widget() is None or widget().comm is None for widget in before)
    assert view.kept.comm is not None and form().comm is not None and form().children[0].comm is not None


def test_window_show_hide_and_close():
    window = Window(closable=True)
    window.show_view(View())
    window.hide()
    assert not window.is_visible() and "quorvex-hidden" in window._dom_classes
    window.show()
    assert window.is_visible()
    window.close_window()
    assert not window.is_visible() and window.views() == []


@pytest.fixture
def python_takes_the_interrupt():
    """SIGINT raises KeyboardInterrupt, as while the kernel handles a click."""
    before = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, before)


@pytest.mark.parametrize("control", ["close_window", "pop_view"])
def test_an_interrupt_as_a_window_takes_views_away_comes_once_they_are_taken_away_whole(
        python_takes_the_interrupt, control):
    """The Interrupt lands as the close or back control has refreshed the window's body: the
    window still hides (closed) and the views taken off its stack still end, and then the
    Interrupt comes. Stopped there, the window would stay shown with an empty body, and what
    the views showed would stay open for good."""
    window = Window(closable=True)
    window.show_view(View("below"))
    window.set_content(widgets.HTML("below"))
    window.push_view(View("top"))
    window.set_content(widgets.HTML("top"))
    top = weakref.ref(window._body.children[0])  # held by the window alone
    refresh = window._refresh

    def interrupted_once_refreshed():
        del window._refresh
        refresh()
        signal.raise_signal(signal.SIGINT)

    window._refresh = interrupted_once_refreshed
    with pytest.raises(KeyboardInterrupt):
        getattr(window, control)()
    settle()
    assert top() is None or top().comm is None
    assert window.is_visible() is (control == "pop_view")


def test_placeholder_outlet_accepts_everything_without_a_kernel():
    placeholder = WindowToBeOverriden()
    view = View()
    for operation in ("show_view", "push_view", "does_display"):
        getattr(placeholder, operation)(view)
    placeholder.set_title("t")
    placeholder.set_content(widgets.HTML())
    placeholder.show()
    placeholder.hide()
    assert placeholder.does_display(view) is False and placeholder.is_visible() is False


# ---------------------------------------------------------------- TabWindow


def make_tab_window(section=None, view=None):
    section = section or Section()
    view = view or View()
    return TabWindow(section, view, Tab(closable=True), widgets.VBox()), section, view


def test_tab_window_registers_itself_and_never_leaves_its_box_empty():
    window, section, _ = make_tab_window()
    assert section.tab_windows == [window] and isinstance(window, Window)
    assert len(window.outlet.children) == 1  # filled at once: the pool will not hand the box out again
    content = widgets.VBox()
    window.set_content(content)
    assert window.outlet.children == (content,)
    window.set_title("Pivot <table>")
    assert window.tab.title == "Pivot <table>"


def test_tab_window_show_brings_the_window_to_the_front():
    first, section, _ = make_tab_window()
    second, _, _ = make_tab_window(section)
    first.show()
    second.show()
    assert section.activated == [first, second] and section.active_window is second
    assert second.is_visible() and not first.is_visible()
    second.hide()
    assert not second.is_visible()
    first.show()
    assert first.is_visible() and section.active_window is first


def test_tab_window_forwards_events_and_compares_by_identity():
    window, section, view = make_tab_window()
    window.tab_got_selected()
    window.df_did_change()
    assert view.events == ["selected", "changed"]
    other, _, _ = make_tab_window(section)
    assert window == window and window != other and bool(window)
    assert section.tab_windows.index(other) == 1


# ---------------------------------------------------------------- error modal decorator


def placed_view():
    view = View()
    view.outlet = WindowWithLoaderAndErrorModal()
    view.outlet.show_view(view)
    return view


@pytest.mark.parametrize(
    "error, message, expected",
    [
        (QuorvexError("The name <b>1x</b> is invalid"), "ignored", "The name <b>1x</b> is invalid"),
        (ValueError("boom"), "Column <a> is missing", "Column &lt;a&gt; is missing"),
        (ValueError("<img src=x>"), None, "ValueError: &lt;img src=x&gt;"),
    ],
)
def test_errors_of_the_wrapped_execution_are_shown_in_the_error_modal(error, message, expected):
    view = placed_view()
    view.message = message

    def fail():
        raise error

    view.run = fail
    assert view.execute_wrapped(view) is None  # nothing propagates
    assert gui_outlets.last_caught_exception is error
    assert expected in view.outlet.error_message
    assert view.outlet._error_modal in view.outlet._body.children and not view.outlet.is_loading()


def test_the_wrapper_passes_arguments_and_returns_the_result_when_jobs_run_inline():
    view = placed_view()
    view.run = lambda *args, **kwargs: (args, kwargs)
    assert view.execute_wrapped(view, 1, key=2) == ((1,), {"key": 2})


def test_the_loader_shows_while_the_execution_is_pending_and_a_new_run_clears_the_old_error():
    view = placed_view()
    view.outlet.show_error_modal("old error")
    with jobs.hold():
        assert view.execute_wrapped(view) is None
        assert view.outlet.is_loading() and view.outlet.error_message is None
        assert view.outlet._loader in view.outlet._body.children
        jobs.drain()
    assert not view.outlet.is_loading()


def test_the_execution_runs_on_the_worker_thread_and_its_error_still_reaches_the_modal():
    view = placed_view()
    view.run = lambda: 1 / 0
    with jobs.use("thread"):
        view.execute_wrapped(view)
        assert jobs.wait(TIMEOUT)
    assert "ZeroDivisionError" in view.outlet.error_message


def executed_on_the_worker(view, error):
    """Execute ``view`` on the worker thread (where the kernel's Interrupt ends the job only),
    its work raising ``error``; what its outlet shows then, and the entry the usage log got."""

    def fail():
        raise error

    view.run = fail
    with jobs.use("thread"):
        view.execute_wrapped(view)
        assert jobs.wait(TIMEOUT)
    modal = view.outlet._error_modal
    return view.outlet.error_message, modal.notification.type, list(modal._dom_classes), utils.usage_log[-1]


def test_only_an_execution_that_the_interrupt_stopped_says_so_and_as_a_notice():
    view = placed_view()
    view.stopped_message = "The work <i>stopped</i>: press Execute again."
    message, kind, classes, logged = executed_on_the_worker(view, KeyboardInterrupt())
    assert message == ('The work <i>stopped</i>: press Execute again.'
                       '<pre class="quorvex-stopped-detail">KeyboardInterrupt</pre>')
    assert "Sorry" not in message and kind == "warning" and "quorvex-error-modal-warning" in classes
    assert view.outlet._error_modal in view.outlet._body.children and not view.outlet.is_loading()
    assert logged == ("log_error", "catched error", "View", "show error modal", {"error": "KeyboardInterrupt: "})
    # a typed exit() and any other exception are the execution's errors, as before
    for error, line in [(SystemExit("bye"), "SystemExit: bye"), (ValueError("<x>"), "ValueError: &lt;x&gt;")]:
        message, kind, classes, _ = executed_on_the_worker(view, error)
        assert (message, kind) == (gui_outlets.GENERIC_ERROR_MESSAGE + "<pre>" + line + "</pre>", "error")
        assert "quorvex-error-modal-warning" not in classes
    # a viewable with no sentence of its own shows the Interrupt as its error
    del view.stopped_message
    message, kind, _, _ = executed_on_the_worker(view, KeyboardInterrupt())
    assert (message, kind) == (gui_outlets.GENERIC_ERROR_MESSAGE + "<pre>KeyboardInterrupt</pre>", "error")


def test_errors_of_an_unplaced_viewable_are_kept_by_the_placeholder():
    view = View()
    view.run = lambda: (_ for _ in ()).throw(QuorvexError("no manager"))
    view.execute_wrapped(view)
    assert view.outlet.error_message == "no manager"


def test_window_with_loader_carries_the_style_sheet():
    window = WindowWithLoaderAndErrorModal()
    assert ".quorvex-hidden" in window.children[0].value
    section = widgets.VBox()
    window.children = [section]  # the loader puts the new interface in its place
    window.hide_loader()
    window.set_title("later")
    assert window.children == (section,)


def test_an_indicator_or_error_modal_taken_away_is_closed():
    """Every execution shows an indicator and a failed one an error modal; once taken
    away they are closed, so executions again and again leave no live widgets behind."""
    from ipywidgets.widgets.widget import _instances

    view = placed_view()

    def fail():
        raise ValueError("again")

    def run_twice():
        view.run = lambda: None
        view.execute_wrapped(view)
        view.run = fail
        view.execute_wrapped(view)  # a second error replaces the first
        view.execute_wrapped(view)

    run_twice()
    modal = view.outlet._error_modal
    level = len(_instances)
    for _ in range(3):
        run_twice()
        assert len(_instances) == level
    assert modal.comm is None and modal.notification.comm is None
    view.outlet.hide_error_modal()
    assert len(_instances) < level and view.outlet.comm is not None


class _Unreadable:
    def __str__(self):
        raise KeyboardInterrupt


class _Explains:
    def __init__(self, explain):
        self.get_exception_message = explain


def _interrupt(exception):
    raise KeyboardInterrupt


@pytest.mark.parametrize(
    "viewable, exception, shown",
    [
        (None, QuorvexError(_Unreadable()), "(the text of this error could not be read)"),
        (_Explains(lambda exception: _Unreadable()), ValueError("x"), "(the text of this error could not be read)"),
        (_Explains(_interrupt), ValueError("<x>"), "Sorry, something went wrong: <pre>ValueError: &lt;x&gt;</pre>"),
    ],
    ids=["error message", "explanation", "explanation raises"],
)
def test_the_error_window_shows_what_can_be_said_of_a_message_that_cannot_be_read(viewable, exception, shown):
    assert gui_outlets.error_message_html(viewable, exception) == shown
