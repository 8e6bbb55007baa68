"""Window outlets: the places in which viewables are shown.

A viewable talks to the screen only through its outlet: ``show_view(viewable)``
(replace what is shown), ``push_view(viewable)`` (on top of a view stack),
``show()``, ``hide()``, ``set_title(title)``, ``set_content(widget)``,
``does_display(viewable)`` and ``is_visible()``.

- ``Window``: a ``VBox`` with a header (back control while views are stacked,
  title, optional close control) and a body holding the shown view's content.
  Each stacked view keeps its own title and content, so going back shows the
  previous view as it was, without rendering it again.
- ``TabWindow``: a window bound to one tab of a ``TabSection``; its content goes
  into the box it was given, the title onto its tab.
- ``WindowToBeOverriden``: the placeholder of viewables not placed yet.
- ``WindowWithLoaderAndErrorModal``: a window to display on its own (a loader's
  form as a cell value), with the style sheet.
- ``show_loader_and_maybe_error_modal``: the decorator around the execution of
  transformations and loaders: runs it through ``execute_asynchronously`` with a
  loader on the outlet, and shows every exception in an error modal; an execution
  that the kernel's Interrupt stopped says so there instead (``stopped_notice_html``).
- ``stopped_by_the_interrupt``, ``stopped_notice_html`` and ``stopped_notice``: the one
  way a view, a figure or a form says that the kernel's Interrupt stopped its work;
  ``saying_if_stopped``: the one way a render that a control started (a figure type
  picked, a lazy tab opened, a sort picked) has its view say so when the Interrupt stops it.

What a window no longer shows ends through ``quorvex.helper.closing``: the views it drops,
and the content that a view's new render replaces (``quorvex.helper.replaced``). A window lets
go of what it takes away (a view, a replaced content, its loader, its error box) and closes it
in one whole step (``whole``): an Interrupt that landed between the two would leave it open and
shown nowhere, its controls' callbacks (an error box's Dismiss) keeping the window, and with it
the whole interface, in use for good.
"""

import contextlib
import html

import ipywidgets as widgets

from quorvex._interrupts import held_off, whole
from quorvex.helper.closing import (
    MadeWidgets,
    building,
    building_now,
    close_widget,
    count_page_views,
    end_dropped,
    making_widgets_for,
    register_outlet_kinds,
    widgets_shown_by,
)
from quorvex.helper.error import QuorvexError, exception_lines, readable_text, without_frames
from quorvex.helper.replaced import close_replaced

__all__ = [
    "Window",
    "TabWindow",
    "WindowToBeOverriden",
    "WindowWithLoaderAndErrorModal",
    "show_loader_and_maybe_error_modal",
    "show_error",
    "error_message_html",
    "stopped_by_the_interrupt",
    "stopped_notice_html",
    "stopped_notice",
    "saying_if_stopped",
    "show_stopped",
]

HIDDEN = "quorvex-hidden"

def _loader_widget(text="Working ..."):
    widget = widgets.HTML(
        '<div class="quorvex-loader"><div class="quorvex-spinner"></div><span>' + html.escape(text) + "</span></div>"
    )
    widget.add_class("quorvex-loader-widget")
    return widget


def _close_shown(widget):
    """Close a window's own indicator or error modal once it is taken away, with what it
    shows (each is a live comm until closed)."""
    if widget is not None:
        for shown in widgets_shown_by([widget]):
            close_widget(shown)


class _ErrorModal(widgets.VBox):
    """What a failed execution shows: a message and a dismiss control. ``type`` is the
    notification's: "error", or "warning" for an execution that the Interrupt stopped."""

    def __init__(self, message_html, on_dismiss, type="error"):
        from quorvex.widgets import Button, notification

        self.message_html = message_html
        self.notification = notification(message_html, type=type)
        dismiss = Button("Dismiss", css_classes=["quorvex-link"], on_click=lambda _: on_dismiss())
        super().__init__(children=(self.notification, dismiss))
        self.add_class("quorvex-error-modal")
        self.add_class("quorvex-error-modal-" + type)


class _ViewEntry:
    __slots__ = ("viewable", "title", "content")

    def __init__(self, viewable):
        self.viewable = viewable
        self.title = ""
        self.content = None


class _OutletBehaviour:
    """Loader and error modal handling shared by all windows (needs ``_refresh``)."""

    def _outlet_setup(self):
        self._loader = None
        self._loader_count = 0
        self._error_modal = None
        self.error_message = None

    @whole
    def show_loader(self, text="Working ..."):
        self._loader_count += 1
        if self._loader is None:
            self._loader = _loader_widget(text)
            self._refresh()

    @whole
    def hide_loader(self):
        self._loader_count = max(0, self._loader_count - 1)
        if self._loader_count == 0 and self._loader is not None:
            loader, self._loader = self._loader, None
            self._refresh()
            _close_shown(loader)

    def is_loading(self):
        return self._loader is not None

    @whole
    def show_error_modal(self, message_html, type="error"):
        """Show ``message_html`` (HTML) as the error of the last execution (``type`` "warning":
        as the notice that it stopped)."""
        self.error_message = message_html
        previous, self._error_modal = self._error_modal, _ErrorModal(message_html, self.hide_error_modal, type)
        self._refresh()
        _close_shown(previous)

    @whole
    def hide_error_modal(self):
        if self._error_modal is not None:
            modal, self._error_modal = self._error_modal, None
            self.error_message = None
            self._refresh()
            _close_shown(modal)

    def _extras(self):
        return tuple(widget for widget in (self._error_modal, self._loader) if widget is not None)


class Window(_OutletBehaviour, widgets.VBox):
    """A box that shows one viewable at a time from a stack of views.

    ``Window(closable=False, show_header=True)``. ``show_view`` replaces the
    stack, ``push_view`` adds on top (a back control then returns to the view
    below, ``pop_view`` does the same from code), ``set_title``/``set_content``
    apply to the view on top. ``hide``/``show`` toggle the CSS class
    "quorvex-hidden". With ``closable``, the close control hides the window and
    empties its stack.
    """

    def __init__(self, closable=False, show_header=True, **kwargs):
        super().__init__(**kwargs)
        self.add_class("quorvex-window")
        self._outlet_setup()
        self._stack = []
        self.closable = closable
        self._body = self._make_body()
        self._placeholder = widgets.HTML("")
        if show_header:
            self._build_header()
        else:
            self._header = None
        self._refresh()

    # -- structure (overridden by TabWindow) -------------------------------------

    def _make_body(self):
        body = widgets.VBox()
        body.add_class("quorvex-window-body")
        self.children = (body,)
        return body

    def _build_header(self):
        from quorvex.widgets import Button

        self._back_button = Button(
            icon="arrow-left", tooltip="Back", css_classes=["quorvex-window-control", HIDDEN], on_click=lambda _: self.pop_view()
        )
        self._title_widget = widgets.HTML("")
        self._title_widget.add_class("quorvex-window-title")
        controls = [self._back_button, self._title_widget]
        if self.closable:
            controls.append(
                Button(icon="times", tooltip="Close", css_classes=["quorvex-window-control"], on_click=lambda _: self.close_window())
            )
        self._header = widgets.HBox(controls)
        self._header.add_class("quorvex-window-header")
        self.children = (self._header, self._body)

    def _update_header(self):
        if self._header is None:
            return
        top = self._top()
        self._title_widget.value = html.escape(top.title) if top is not None and top.title else ""
        if len(self._stack) > 1:
            self._back_button.remove_class(HIDDEN)
        else:
            self._back_button.add_class(HIDDEN)

    def _refresh(self):
        top = self._top()
        content = top.content if top is not None and top.content is not None else self._placeholder
        children = (content,) + self._extras()
        if tuple(self._body.children) != children:
            self._body.children = children
        self._update_header()

    def _top(self):
        return self._stack[-1] if self._stack else None

    # -- outlet operations -------------------------------------------------------

    @whole
    def show_view(self, viewable):
        """Show ``viewable`` in place of everything shown (the stack holds only it); the
        views it replaces end (see ``end_views``)."""
        dropped, self._stack = self._stack, [_ViewEntry(viewable)]
        self._refresh()
        end_dropped(dropped)

    def push_view(self, viewable):
        """Show ``viewable`` on top of the views shown so far. One that is on top already stays
        there, once ("Edit last step" while the step's form is shown): its render shows anew
        in place of what it showed, which closes."""
        top = self._top()
        if top is not None and top.viewable is viewable:
            return
        self._stack.append(_ViewEntry(viewable))
        self._refresh()

    @whole
    def pop_view(self):
        """Remove the view on top, which ends, and show the one below as it was (no effect
        on the last view)."""
        if len(self._stack) > 1:
            dropped = [self._stack.pop()]
            self._refresh()
            end_dropped(dropped)

    @whole
    def withdraw_view(self, viewable):
        """Take ``viewable`` off the stack wherever it stands (a form that failed to open), and
        show what is left as it was; the view ends."""
        dropped = [entry for entry in self._stack if entry.viewable is viewable]
        if dropped:
            self._stack = [entry for entry in self._stack if entry.viewable is not viewable]
            self._refresh()
            end_dropped(dropped)

    @whole
    def close_window(self):
        """The close control: hide the window; its views end."""
        dropped, self._stack = self._stack, []
        self._refresh()
        self.hide()
        end_dropped(dropped)

    def views(self):
        """The viewables of the stack, bottom first."""
        return [entry.viewable for entry in self._stack]

    def set_title(self, title):
        top = self._top()
        if top is None:
            top = _ViewEntry(None)
            self._stack.append(top)
        top.title = "" if title is None else str(title)
        self._update_header()

    def get_title(self):
        top = self._top()
        return top.title if top is not None else ""

    @whole
    def set_content(self, widget):
        """Show ``widget`` as the content of the view on top. The content it replaces (what
        the view's render before showed) closes, but the parts the view holds in its
        attributes (see ``quorvex.helper.replaced``)."""
        top = self._top()
        if top is None:
            top = _ViewEntry(None)
            self._stack.append(top)
        replaced, top.content = top.content, widget
        self._refresh()
        if replaced is not None and replaced is not widget:
            close_replaced(replaced, keep=() if top.viewable is None else (top.viewable,))

    def get_content(self):
        top = self._top()
        return top.content if top is not None else None

    def show(self):
        self.remove_class(HIDDEN)

    def hide(self):
        self.add_class(HIDDEN)

    def does_display(self, viewable):
        top = self._top()
        return top is not None and top.viewable is viewable

    def is_visible(self):
        return HIDDEN not in self._dom_classes


class TabWindow(Window):
    """The window of one tab of a ``TabSection``: ``TabWindow(tab_section, viewable, tab, outlet)``.

    - Registers itself with ``tab_section.register_window(self)``.
    - ``tab``: the header tab; ``set_title`` sets its title.
    - ``outlet``: the section's box for this window; the window's content (and
      its loader and error modal) are its children. The box is filled at once
      with a placeholder, so the section's pool never takes it for a free box.
    - ``show()`` activates the window when the section has no active window yet
      (the first window placed becomes the active tab). A later window stays in
      the background: its box gets "quorvex-hidden" and the section is asked to
      ``render()``, so the header lists its tab. For the active window ``show()``
      undoes an earlier ``hide()``.
    - ``tab_got_selected()`` and ``df_did_change()`` pass the event on to the
      window's viewable (when it has such a method).
    - Equality is identity and a window is always true.
    - The page counts its views of the tab (``_view_count``), so that a closed tab's
      widgets close once the page has let go of them (see ``close_tab_window``).
    """

    # the box is the section's (its pool gives it to the next tab once this one closed)
    lent_attributes = ("outlet", "_body")

    def __init__(self, tab_section, viewable, tab, outlet):
        self.tab_section = tab_section
        self.viewable = viewable
        self.tab = tab
        self.outlet = outlet
        self.made_widgets = MadeWidgets()  # the widgets made for the tab (see making_widgets_for)
        count_page_views(tab)  # tells when the page has let go of the closed tab
        super().__init__(show_header=False)
        self.add_class("quorvex-tab-window")
        tab_section.register_window(self)

    def _make_body(self):
        return self.outlet

    def set_title(self, title):
        super().set_title(title)
        set_tab_title = getattr(self.tab, "set_title", None)
        if set_tab_title is not None:
            set_tab_title(self.get_title())
        else:
            self.tab.title = self.get_title()

    def show_view(self, viewable):
        self.viewable = viewable
        super().show_view(viewable)

    def _is_active(self):
        return getattr(self.tab_section, "active_window", None) is self

    def show(self):
        # a window that is placed (or placed again) comes to the front: the view the
        # user just opened is the one they want to see
        self.tab_section.activate_tab(self)

    def hide(self):
        self.outlet.add_class(HIDDEN)

    def is_visible(self):
        if HIDDEN in self.outlet._dom_classes:
            return False
        active = getattr(self.tab_section, "active_window", None)
        return not active or active is self

    def close_window(self):
        self.tab_section.remove_tab(self)

    def tab_got_selected(self):
        handler = getattr(self.viewable, "tab_got_selected", None)
        if handler is not None:
            with making_widgets_for(self.made_widgets):
                handler()

    def df_did_change(self):
        handler = getattr(self.viewable, "df_did_change", None)
        if handler is not None:
            handler()

    def __eq__(self, other):
        return self is other

    def __hash__(self):
        return id(self)

    def __bool__(self):
        return True


class WindowToBeOverriden:
    """The outlet of every viewable that has not been placed yet.

    It accepts every outlet operation and shows nothing; it remembers the last
    title, content and error message (for inspection). It needs no kernel.
    """

    def __init__(self):
        self.title = ""
        self.content = None
        self.error_message = None

    def show_view(self, viewable):
        pass

    def push_view(self, viewable):
        pass

    def pop_view(self):
        pass

    def show(self):
        pass

    def hide(self):
        pass

    def set_title(self, title):
        self.title = title

    def set_content(self, widget):
        self.content = widget

    def does_display(self, viewable):
        return False

    def is_visible(self):
        return False

    def show_loader(self, text=None):
        pass

    def hide_loader(self):
        pass

    def show_error_modal(self, message_html, type="error"):
        self.error_message = message_html

    def hide_error_modal(self):
        self.error_message = None


class WindowWithLoaderAndErrorModal(Window):
    """A window displayed on its own (a loader's form as a cell value).

    It carries the style sheet, shows the loader and the error modal of the
    wrapped execution below its content, and its ``children`` may be replaced by
    the interface that the execution built.
    """

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        from quorvex.widgets import TypedFirst, style_sheet_widget

        self.add_class("quorvex-ui")
        self.add_class("quorvex-form-window")
        self.add_class("quorvex-loader-window")
        # what is typed into the form reaches the kernel before the Execute that follows it
        self.children = (style_sheet_widget(), TypedFirst(scope=".quorvex-ui")) + tuple(self.children)


# ---------------------------------------------------------------- the decorator

GENERIC_ERROR_MESSAGE = "Sorry, something went wrong: "

# The exception that the decorator caught last (for tests and debugging), without what its
# frames held.
last_caught_exception = None


def error_message_html(viewable, exception):
    """The HTML that the error modal shows for ``exception`` raised by ``viewable``'s execution.

    A ``QuorvexError`` shows its HTML message (a message that is no text shows its
    text, escaped); otherwise the text of ``viewable.get_exception_message(exception)``
    when that is not None (escaped); otherwise a generic message with the exception's
    type and text, and an exception group's members below it (escaped). Never raises: a
    text that cannot be read is said to be so, a long one is cut to its start with its
    length told (see ``exception_lines``).
    """
    if isinstance(exception, QuorvexError):
        message = getattr(exception, "message", None)
        return str.__str__(message) if isinstance(message, str) else html.escape(readable_text(message))
    try:
        get_message = getattr(viewable, "get_exception_message", None)
        message = None if get_message is None else get_message(exception)
    except BaseException:  # a message that fails is no message
        message = None
    if message is not None:
        return html.escape(readable_text(message))
    return GENERIC_ERROR_MESSAGE + "<pre>" + html.escape(exception_lines(exception)) + "</pre>"


def stopped_by_the_interrupt(exception):
    """Whether ``exception`` is the kernel's Interrupt (a KeyboardInterrupt) that stopped some
    work, which then says that it stopped rather than that it failed. A SystemExit (the user's
    code typed ``exit()``) is an error like any other."""
    return isinstance(exception, KeyboardInterrupt)


def stopped_notice_html(sentence, exception):
    """The HTML of the notice of work that the kernel's Interrupt stopped: ``sentence``
    (HTML, quorvex's own words for what stopped and what the user can do), then the
    exception's lines as a small detail, escaped, so that the user still sees its name."""
    return (sentence + '<pre class="quorvex-stopped-detail">' + html.escape(exception_lines(exception))
            + "</pre>")


def stopped_notice(sentence, exception):
    """A new widget that says, as a notice and not as an error, that the kernel's Interrupt
    stopped the work (see ``stopped_notice_html``): what a view or a figure shows in place of
    its result."""
    from quorvex.widgets import notification

    return notification(stopped_notice_html(sentence, exception), type="warning")


@contextlib.contextmanager
def saying_if_stopped(say):
    """The block renders a view anew as a control asks (a cell's code set it, or the page's pick):
    where the kernel's Interrupt stops it, ``say(exception)`` runs whole before the Interrupt goes
    on. ``say`` has the view say that it stopped where its result would be (``stopped_notice``) and
    leaves it to be built again when next asked, or puts the view and its controls back as they
    were and says so: the controls never read what the view does not show without a word.

    The block is a build (``building``) where no other build encloses it: a cell's code that calls
    the render itself (``view.set_figure_type(...)``), rather than setting a control whose
    callback is one. What a stopped render made and no box came to show (a row's new box, made
    before the row took it) closes; left open, shown nowhere and held by nothing, it would keep
    what it shows, and with that the whole view, in use for good. The notice ``say`` makes is
    made inside the build and held by the view's box, so it stays open."""
    with contextlib.nullcontext() if building_now() else building():
        try:
            yield
        except BaseException as exc:
            if stopped_by_the_interrupt(exc):
                with held_off():
                    say(exc)
            raise


def _outlet_call(outlet, name, *args):
    method = getattr(outlet, name, None)
    if method is not None:
        method(*args)


def show_loader_and_maybe_error_modal(function):
    """Wrap an execution method: loader while it runs, error modal for every exception.

    The wrapper is called as ``method(viewable, *args, **kwargs)``. It clears an
    earlier error modal, shows a loader on the viewable's outlet and runs
    ``function(viewable, *args, **kwargs)`` through ``execute_asynchronously``.
    When jobs run inline (tests, ``DEACTIVATE_ASYNC_CALLS``) the wrapper returns
    the function's result; otherwise it returns None at once. Exceptions never
    propagate: they are shown in the outlet's error modal (see
    ``error_message_html``), logged, and kept in ``last_caught_exception``. So is
    SystemExit of the user's code (a typed ``exit()``). An execution that the kernel's
    Interrupt stopped (a KeyboardInterrupt) shows, where its viewable has a
    ``stopped_message``, that sentence in the modal as a notice (``stopped_notice_html``),
    logged and kept as an error is; only an interrupt in the main thread goes on once shown
    (``interrupts_the_caller``).
    """

    def wrapper(viewable, *args, **kwargs):
        from quorvex.helper.utils import execute_asynchronously, interrupts_the_caller

        outlet = viewable.outlet
        _outlet_call(outlet, "hide_error_modal")
        _outlet_call(outlet, "show_loader")
        result = {}

        def run_with_loader_and_error_modal():
            global last_caught_exception
            try:
                result["value"] = function(viewable, *args, **kwargs)
            except BaseException as exc:
                sentence = _stopped_message(viewable) if stopped_by_the_interrupt(exc) else None
                if sentence is None:
                    show_error(viewable, outlet, exc)
                else:
                    show_stopped(viewable, outlet, exc, sentence)
                # kept once its text is shown: its frames would keep all that the work held
                last_caught_exception = without_frames(exc)
                if interrupts_the_caller(exc):
                    raise
            finally:
                try:
                    _outlet_call(outlet, "hide_loader")
                except Exception:
                    pass

        execute_asynchronously(run_with_loader_and_error_modal)
        return result.get("value")

    return _copy_function_identity(function, wrapper)


def _copy_function_identity(function, wrapper):
    """Like ``functools.wraps``, for any callable (extension functions may lack text attributes)."""
    for attribute in ("__module__", "__name__", "__qualname__", "__doc__"):
        value = getattr(function, attribute, None)
        if isinstance(value, str):
            try:
                setattr(wrapper, attribute, value)
            except (AttributeError, TypeError):
                pass
    wrapper.__wrapped__ = function
    return wrapper


def _stopped_message(viewable):
    """The sentence with which ``viewable``'s form says that the Interrupt stopped its
    execution (its class's ``stopped_message``), or None: it then shows the error."""
    try:
        sentence = getattr(viewable, "stopped_message", None)
    except Exception:
        return None
    return sentence if isinstance(sentence, str) else None


def show_error(viewable, outlet, exc):
    """Show the exception ``exc`` of ``viewable`` in the error modal of ``outlet``.

    Used for failed executions and for views that fail while they open or
    render. An exception other than ``QuorvexError`` is also logged. An outlet
    without an error modal gets the traceback as the job's error output.
    """
    _show_in_modal(viewable, outlet, exc, error_message_html(viewable, exc))


def show_stopped(viewable, outlet, exc, sentence):
    """Show in the error modal of ``outlet``, as a notice, that the kernel's Interrupt ``exc``
    stopped ``viewable``'s execution: ``sentence`` (HTML) with the exception's name below it.
    Logged as ``show_error`` logs an error."""
    _show_in_modal(viewable, outlet, exc, stopped_notice_html(sentence, exc), kind="warning")


def _show_in_modal(viewable, outlet, exc, message, kind="error"):
    from quorvex.helper.utils import log_error, report_job_error

    if not isinstance(exc, QuorvexError):
        log_error("catched error", viewable, "show error modal", error=exc)
    try:
        if getattr(outlet, "show_error_modal", None) is not None:
            if kind == "error":
                outlet.show_error_modal(message)  # as every outlet takes it
            else:
                outlet.show_error_modal(message, type=kind)
        else:
            report_job_error(exc, type(viewable).__name__ + " execution")
    except Exception as display_error:
        report_job_error(display_error, "showing an error modal")


register_outlet_kinds(windows=(Window,), links=(Window, WindowToBeOverriden, _ViewEntry))
