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
  loader on the outlet, and shows every exception in an error modal.
- ``close_tab_window``: closes the widgets of a tab that its section closed, once the
  page has let go of them; ``close_output`` those of an output the page cleared.
- ``making_widgets_for`` and ``for_the_tab_of_now``: what a view makes belongs to its
  tab, also what it makes later (an inner tab that the user opens, a job of the
  background worker), which closes once the tab has closed.
"""

import contextlib
import contextvars
import functools
import gc
import html
import threading
import time
import types
import weakref

import ipywidgets as widgets
import traitlets

from quorvex.helper.error import QuorvexError, exception_lines, readable_text
from quorvex.helper.letting_go import let_go

__all__ = [
    "Window",
    "TabWindow",
    "WindowToBeOverriden",
    "WindowWithLoaderAndErrorModal",
    "show_loader_and_maybe_error_modal",
    "show_error",
    "error_message_html",
    "close_tab_window",
    "close_output",
    "close_widget_tree",
    "end_views",
    "close_discarded_steps",
    "when_the_page_lets_go",
    "making_widgets_for",
    "for_the_tab_of_now",
]

HIDDEN = "quorvex-hidden"

# One closing at a time. Page messages run on a thread of their own (a kernel subshell),
# so a closing that the page starts (a form it let go of, a closed tab, its answer to a
# closing that waits for it) may run while the main thread closes for a cell run; each
# walks what the other closes, and both may reach one widget or closing. Re-entrant: a
# closing closes in turn. A closing that must wait for the page registers itself and
# returns (``when_the_page_lets_go``): nothing waits for another thread while holding it.
# ``quorvex.cell_outputs`` notes and hands over under it too, so that the two never wait
# for each other in opposite orders.
closing_lock = threading.RLock()


def _one_closing_at_a_time(function):
    @functools.wraps(function)
    def closing(*args, **kwargs):
        with closing_lock:
            return function(*args, **kwargs)

    return closing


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
        for shown in _widgets_shown_by([widget]):
            _close_widget(shown)


class _ErrorModal(widgets.VBox):
    """The error shown after a failed execution: a message and a dismiss control."""

    def __init__(self, message_html, on_dismiss):
        from quorvex.widgets import Button, notification

        self.message_html = message_html
        self.notification = notification(message_html, type="error")
        dismiss = Button("Dismiss", css_classes=["quorvex-link"], on_click=lambda _: on_dismiss())
        super().__init__(children=(self.notification, dismiss))
        self.add_class("quorvex-error-modal")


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

    def show_loader(self, text="Working ..."):
        self._loader_count += 1
        if self._loader is None:
            self._loader = _loader_widget(text)
            self._refresh()

    def hide_loader(self):
        self._loader_count = max(0, self._loader_count - 1)
        if self._loader_count == 0 and self._loader is not None:
            loader, self._loader = self._loader, None
            self._refresh()
            _close_shown(loader)

    def is_loading(self):
        return self._loader is not None

    def show_error_modal(self, message_html):
        """Show ``message_html`` (HTML) as the error of the last execution."""
        self.error_message = message_html
        previous, self._error_modal = self._error_modal, _ErrorModal(message_html, self.hide_error_modal)
        self._refresh()
        _close_shown(previous)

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

    def show_view(self, viewable):
        """Show ``viewable`` in place of everything shown (the stack holds only it); the
        views it replaces end (see ``end_views``)."""
        dropped, self._stack = self._stack, [_ViewEntry(viewable)]
        self._refresh()
        _end_dropped(dropped)

    def push_view(self, viewable):
        """Show ``viewable`` on top of the views shown so far."""
        self._stack.append(_ViewEntry(viewable))
        self._refresh()

    def pop_view(self):
        """Remove the view on top, which ends, and show the one below as it was (no effect
        on the last view)."""
        if len(self._stack) > 1:
            dropped = [self._stack.pop()]
            self._refresh()
            _end_dropped(dropped)

    def close_window(self):
        """The close control: hide the window; its views end."""
        dropped, self._stack = self._stack, []
        self._refresh()
        self.hide()
        _end_dropped(dropped)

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

    def set_content(self, widget):
        top = self._top()
        if top is None:
            top = _ViewEntry(None)
            self._stack.append(top)
        top.content = widget
        self._refresh()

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

    def __init__(self, tab_section, viewable, tab, outlet):
        self.tab_section = tab_section
        self.viewable = viewable
        self.tab = tab
        self.outlet = outlet
        self.made_widgets = MadeWidgets()  # the widgets made for the tab (see making_widgets_for)
        _count_page_views(tab)  # tells when the page has let go of the closed tab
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

    def show_error_modal(self, message_html):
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

# The exception that the decorator caught last (for tests and debugging).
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
    ``error_message_html``), logged, and kept in ``last_caught_exception``. So are
    SystemExit and KeyboardInterrupt of the user's code (a typed ``exit()``); only
    an interrupt in the main thread goes on once shown (``interrupts_the_caller``).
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
                last_caught_exception = exc
                show_error(viewable, outlet, exc)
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


def show_error(viewable, outlet, exc):
    """Show the exception ``exc`` of ``viewable`` in the error modal of ``outlet``.

    Used for failed executions and for views that fail while they open or
    render. An exception other than ``QuorvexError`` is also logged. An outlet
    without an error modal gets the traceback as the job's error output.
    """
    from quorvex.helper.utils import log_error, report_job_error

    message = error_message_html(viewable, exc)
    if not isinstance(exc, QuorvexError):
        log_error("catched error", viewable, "show error modal", error=exc)
    try:
        if getattr(outlet, "show_error_modal", None) is not None:
            outlet.show_error_modal(message)
        else:
            report_job_error(exc, type(viewable).__name__ + " execution")
    except Exception as display_error:
        report_job_error(display_error, "showing an error modal")


# ---------------------------------------------------------------- closing widgets


# Who the widgets made now are for: a list that collects weak references to them (a
# tab's `made_widgets`), or None. A job submitted with `execute_asynchronously` runs in
# the context of its submission, so what a view makes in the background is its own too.
_widgets_made_for = contextvars.ContextVar("quorvex_widgets_made_for", default=None)


def _note_made_widget(widget):
    collector = _widgets_made_for.get()
    if collector is not None:
        if len(collector) >= 256 and not len(collector) % 256:  # forget widgets that are gone
            collector[:] = [reference for reference in collector if reference() is not None]
        collector.append(weakref.ref(widget))


def _install_construction_hook():
    previous = widgets.Widget._widget_construction_callback
    if getattr(previous, "_quorvex_notes_made_widgets", False):
        return

    def widget_constructed(widget):
        _note_made_widget(widget)
        if previous is not None:
            previous(widget)

    widget_constructed._quorvex_notes_made_widgets = True
    widgets.Widget.on_widget_constructed(widget_constructed)


_install_construction_hook()


class MadeWidgets(list):
    """Weak references to the widgets made for a tab. Once the tab has closed,
    ``close_late`` closes what is made for it afterwards; until then it is None."""

    close_late = None


@contextlib.contextmanager
def making_widgets_for(collector):
    """Note every widget made inside the block (and in the jobs it submits) in
    ``collector``, a list, as a weak reference. A tab closes what was made for it and
    is shown nowhere else (a notice that a render replaced, an unused indicator).
    A block that ends after the tab has closed closes what was made for it since."""
    token = _widgets_made_for.set(collector)
    try:
        yield collector
    finally:
        _widgets_made_for.reset(token)
        close_late = getattr(collector, "close_late", None)
        if close_late is not None:
            late = [reference() for reference in collector]
            close_late(*[widget for widget in late if widget is not None and widget.comm is not None])


def for_the_tab_of_now(function):
    """``function``, which runs later (the loader of an inner tab or toggle that the user
    opens, a job of the background worker), making its widgets for the tab that the
    widgets made now are for: the tab closes them, and a run that ends after the tab
    has closed closes them itself."""
    collector = _widgets_made_for.get()
    if collector is None:
        return function

    @functools.wraps(function)
    def run(*args, **kwargs):
        with making_widgets_for(collector):
            return function(*args, **kwargs)

    return run


def _install_callback_wrapper():
    from quorvex.widgets.widget_core import wrap_registered_callbacks

    wrap_registered_callbacks(for_the_tab_of_now)  # a view's clicks and choices make widgets for its tab


_install_callback_wrapper()


def _registered_widget(model_id):
    from ipywidgets.widgets.widget import _instances

    return _instances.get(model_id)


def _widgets_in(value, opaque=frozenset()):
    """The widgets in ``value``: widgets themselves, inside lists, tuples and dicts, and
    the widgets an ``Output`` shows (its outputs name them by model id). Dicts whose id
    is in ``opaque`` (the user's namespace) are not looked into, nor any namespace (a
    dict holding ``__builtins__``, as every namespace that code runs in does): a copy
    of the user's that a form keeps may list every widget there is (ipywidgets'
    registry, bound by the user to count them)."""
    if isinstance(value, widgets.Widget):
        return [value]
    if isinstance(value, (list, tuple)):
        return [found for item in value if isinstance(item, (widgets.Widget, list, tuple, dict))
                for found in _widgets_in(item, opaque)]
    if isinstance(value, dict):
        if id(value) in opaque or "__builtins__" in value:
            return []
        model_id = value.get("model_id")
        if isinstance(model_id, str):
            widget = _registered_widget(model_id)
            return [widget] if widget is not None else []
        return [found for item in value.values() for found in _widgets_in(item, opaque)]
    return []


# Attributes of every widget that hold its machinery (callbacks, the comm), not widgets.
_MACHINERY = frozenset(
    {"_trait_notifiers", "_trait_validators", "_cross_validation_lock", "comm", "_property_lock", "_holding_sync",
     "_states_to_send", "_msg_callbacks", "_display_callbacks"}
)


def _held_by(owner, skip=(), opaque=frozenset()):
    """The widgets ``owner`` holds in its attributes: for a widget, what it shows (its
    synced values) and what it keeps beside (a loading indicator, a part shown later)."""
    try:
        attributes = vars(owner)
    except TypeError:
        return []
    return [
        widget
        for name, value in list(attributes.items())
        if name not in _MACHINERY and name not in skip
        for widget in _widgets_in(value, opaque)
    ]


# Synced traits of these kinds hold texts, numbers and flags, never a widget.
_SCALAR_TRAITS = (traitlets.Unicode, traitlets.Int, traitlets.Float, traitlets.Bool, traitlets.Enum, traitlets.Bytes)
_widget_keys_of_class = weakref.WeakKeyDictionary()  # anywidget makes a class per widget


def _keys_that_may_hold_widgets(widget):
    """The synced keys of ``widget`` whose values may hold a widget (children, layout, an
    output's list), found once per class: a walk over every live widget reads only these."""
    cls = type(widget)
    keys = _widget_keys_of_class.get(cls)
    if keys is None:
        traits = widget.traits()
        keys = _widget_keys_of_class[cls] = tuple(
            name for name in widget.keys if not isinstance(traits.get(name), _SCALAR_TRAITS))
    return keys


def _widgets_shown_by(roots):
    """``roots`` and every widget they show, at any depth (through synced values only)."""
    found, stack = {}, [root for root in roots if isinstance(root, widgets.Widget)]
    while stack:
        widget = stack.pop()
        if id(widget) not in found:
            found[id(widget)] = widget
            for name in _keys_that_may_hold_widgets(widget):
                stack.extend(_widgets_in(getattr(widget, name, None)))
    return list(found.values())


def _widgets_below(*roots):
    """The ids of ``roots`` and of every widget they show, at any depth."""
    return {id(widget) for widget in _widgets_shown_by(roots)}


# anywidget ties every instance of a class whose front-end code is a file (a plotly
# FigureWidget) to that file's change signal, to reload the code while it is developed,
# through a callback that holds the instance: a closed figure would live on for ever.
_WATCHED_FILE_KEYS = ("_esm", "_css")


def _holds(callback, widget):
    for cell in getattr(callback, "__closure__", None) or ():
        try:
            if cell.cell_contents is widget:
                return True
        except ValueError:  # an empty cell
            pass
    return False


def _forget_file_watch(widget):
    """Disconnect the callbacks by which anywidget's file watch holds ``widget``. Any
    other shape of anywidget's machinery is left as it is."""
    if not isinstance(widget, widgets.DOMWidget):
        return
    for cls in type(widget).__mro__:
        for key in _WATCHED_FILE_KEYS:
            signal = getattr(cls.__dict__.get(key), "changed", None)
            slots = getattr(signal, "_slots", None)
            if not slots or not callable(getattr(signal, "disconnect", None)):
                continue
            for slot in list(slots):
                dereference = getattr(slot, "dereference", None)
                callback = dereference() if callable(dereference) else None
                if callback is not None and _holds(callback, widget):
                    signal.disconnect(callback)


def _close_widget(widget):
    """Close ``widget`` and let it go: nothing of the widget machinery keeps it alive, and
    it keeps nothing alive in turn (see ``quorvex.helper.letting_go``)."""
    widget.close()
    _forget_file_watch(widget)
    let_go(widget)


@_one_closing_at_a_time
def close_widget_tree(*roots, keep=(), stop_at=(), closing=(), namespaces=(), viewables=()):
    """Close ``roots`` and every widget they hold (children, layout, style, the widgets
    an ``Output`` shows, widgets kept in attributes ...), at any depth.

    Widgets that live on elsewhere stay open, with everything they show: those that
    ``keep`` shows, instances of the classes ``stop_at`` (whole interfaces, reached by
    reference) other than those in ``closing``, the widgets the user binds in one of
    the ``namespaces`` (dicts that the walk never looks into), and those that a widget
    outside the closed tree still shows (a view shown in another tab or cell, a grid or
    layout shared with the rest of the interface)."""
    from ipywidgets.widgets.widget import _instances

    opaque = _opaque(namespaces)
    closing = {id(widget) for widget in closing}
    bound = [value for namespace in namespaces for value in _bound_by_user(namespace) if isinstance(value, widgets.Widget)]
    kept = _widgets_below(*[widget for widget in keep if isinstance(widget, widgets.Widget)], *bound)
    tree, stack = {}, [root for root in roots if isinstance(root, widgets.Widget)]
    while stack:
        widget = stack.pop()
        if id(widget) in tree or id(widget) in kept or (isinstance(widget, stop_at) and id(widget) not in closing):
            continue
        tree[id(widget)] = widget
        stack.extend(_held_by(widget, opaque=opaque))
    if not tree and not viewables:
        return
    held_from_outside = [
        held
        for other in list(_instances.values())
        if id(other) not in tree
        for name in _keys_that_may_hold_widgets(other)
        for held in _widgets_in(getattr(other, name, None))
        if id(held) in tree
    ]
    still_shown = _widgets_below(*held_from_outside)
    closed = [widget for key, widget in tree.items() if key not in still_shown]
    ending = {id(viewable): viewable for viewable in [*viewables, *_viewables_of(closed, namespaces)]}
    using = in_use([*closed, *ending.values()], namespaces)
    closed = [widget for widget in closed if id(widget) not in using]
    viewables = [viewable for key, viewable in ending.items() if key not in using]
    for widget in closed:
        _close_widget(widget)
    for viewable in viewables:
        let_go(viewable)


def _viewables_of(closed, namespaces):
    """The viewables that end with the ``closed`` widgets: those shown in a closed window
    and the steps (done and undone) of a closed section's manager, but those that an open
    window shows (a loader shown again in the interface it made) and those the user binds
    in one of the ``namespaces`` or in the notebook."""
    from quorvex.helper.seldane import TabSection

    found = {}
    for widget in closed:
        owners = _shown_in(widget)
        owners += _steps_of(getattr(widget, "hobrick", None)) if isinstance(widget, TabSection) else []
        found.update((id(owner), owner) for owner in owners if owner is not None and not isinstance(owner, widgets.Widget))
    if found:
        for owner in _living_viewables(namespaces, ending=closed):
            found.pop(id(owner), None)
    return list(found.values())


def _end_dropped(entries):
    """The views ``entries`` that a window's stack no longer holds end (see ``end_views``),
    once the page has let go of what they showed (see ``when_the_page_lets_go``)."""
    if entries:
        viewables, contents = [entry.viewable for entry in entries], [entry.content for entry in entries]
        when_the_page_lets_go(_widgets_shown_by(contents), lambda: end_views(viewables, contents=contents))


@_one_closing_at_a_time
def end_views(viewables, contents=()):
    """Close the ``contents`` that views showed (a form taken off a window's stack) and let
    go of the ``viewables`` that end with them (see ``quorvex.helper.letting_go``), with the
    widgets they hold. What lives on stays open: a viewable that an open window shows (this
    one too, stacked lower), a step of its manager's history (its form opens again with
    "Edit last step") and one the user binds, with the widgets each holds, those the user
    binds and what the rest of the page shows."""
    from quorvex.helper.seldane import TabSection

    viewables = list({id(viewable): viewable for viewable in viewables
                      if viewable is not None and not isinstance(viewable, widgets.Widget)}.values())
    owners = viewables + [getattr(viewable, "hobrick", None) for viewable in viewables]
    namespaces = _namespaces_of([], []) + [namespace for namespace in (getattr(owner, "symbols", None) for owner in owners)
                                           if isinstance(namespace, dict)]
    living = {id(owner) for owner in _living_viewables(namespaces)}
    ending = {id(viewable): viewable for viewable in viewables if id(viewable) not in living and not _is_step(viewable)}
    opaque = _opaque(namespaces)
    skip = ("outlet", "parent_tabs", "_parent_outlet")
    keep = [widget for viewable in viewables if id(viewable) not in ending
            for widget in _held_by(viewable, skip=skip, opaque=opaque)]
    roots = [content for content in contents if content is not None]
    roots += [widget for viewable in ending.values() for widget in _held_by(viewable, skip=skip, opaque=opaque)]
    close_widget_tree(*roots, keep=keep, stop_at=(TabSection,), namespaces=namespaces, viewables=ending.values())


def _is_step(viewable):
    """Whether ``viewable`` is a step of its manager's history, done or undone."""
    return any(step is viewable for step in _steps_of(getattr(viewable, "hobrick", None)))


def _living_viewables(namespaces, ending=()):
    """The viewables that an open window shows (but the windows ``ending``) and those the
    user binds in one of the ``namespaces`` or in the notebook."""
    from ipywidgets.widgets.widget import _instances

    from quorvex.setup.user_symbols import get_user_symbols

    ending = {id(widget) for widget in ending}
    living = [owner for window in list(_instances.values()) if isinstance(window, Window) and id(window) not in ending
              for owner in _shown_in(window)]
    return living + [value for namespace in [*namespaces, get_user_symbols()] for value in _bound_by_user(namespace)]


def close_discarded_steps(steps):
    """Steps that can no longer be redone (a new step emptied the redo list) let go of
    their frames, and end (see ``end_views``) unless an open window still shows their form
    (which then executes as a new step) or the user binds them."""
    with closing_lock:
        using = in_use(steps, shown=False)  # a form still shown executes as a new step
        for step in steps:
            record = getattr(step, "result", None)
            if id(step) not in using and isinstance(record, dict) and "result_df" in record:
                record["result_df"] = None
        end_views(steps)


def _shown_in(window):
    """The viewables that ``window`` shows (its views stacked, and a tab window's own)."""
    return [getattr(window, "viewable", None)] + [entry.viewable for entry in getattr(window, "_stack", ())]


def _is_output_cache_name(name):
    """Whether ``name`` is one of IPython's output cache (``_``, ``__``, ``___``, ``_12``, and
    the cache itself: ``Out``, ``_oh``)."""
    return isinstance(name, str) and (name in ("_", "__", "___", "Out", "_oh") or name[:1] == "_" and name[1:].isdigit())


def _bound_by_user(namespace):
    """The values bound in ``namespace`` but those of IPython's output cache, which keeps
    the value of every cell (a view shown as a cell's value) without the user binding it."""
    return [value for name, value in list(namespace.items()) if not _is_output_cache_name(name)]


def _window_roots(tab_window, opaque):
    """What a tab window holds besides its box's content: the window with its tab, the
    contents of the views stacked in it, the widgets its viewables hold and the widgets
    made for the tab."""
    roots = [tab_window]
    viewables = [getattr(tab_window, "viewable", None)]
    for entry in getattr(tab_window, "_stack", ()):
        roots.append(entry.content)
        viewables.append(entry.viewable)
    for viewable in viewables:
        if viewable is not None and not isinstance(viewable, widgets.Widget):
            roots.extend(_held_by(viewable, skip=("outlet", "parent_tabs"), opaque=opaque))
    made = [reference() for reference in getattr(tab_window, "made_widgets", ())]
    roots.extend(widget for widget in made if widget is not None and widget.comm is not None)
    return roots


def _namespaces_of(tab_windows, tab_sections):
    """The user namespaces that the views of these windows and sections run in (the
    loader's and the managers' ``symbols``, and the notebook's own): what the user binds
    there lives on whatever tab closes."""
    from quorvex.setup.user_symbols import get_user_symbols

    owners = [getattr(window, "viewable", None) for window in tab_windows]
    owners += [getattr(entry, "viewable", None) for window in tab_windows for entry in getattr(window, "_stack", ())]
    owners += list(tab_sections)
    owners += [getattr(owner, "hobrick", None) for owner in list(owners)]
    namespaces = [getattr(owner, "symbols", None) for owner in owners] + [get_user_symbols()]
    return [namespace for namespace in namespaces if isinstance(namespace, dict)]


def _count_page_views(widget):
    """Have the page count the views it shows of ``widget`` in its ``_view_count``, from
    before it shows the first one."""
    if isinstance(widget, widgets.Widget) and widget._view_count is None:
        widget._view_count = 0


def _page_views(widget):
    count = getattr(widget, "_view_count", None) if isinstance(widget, widgets.Widget) else None
    return count if isinstance(count, int) else 0


# Closings that wait for the page: a token -> (time the tab was taken away, the closing).
# A page that never answers (closed meanwhile) leaves its closing here; the next closing
# of a tab does it once it has waited PAGE_ANSWER_SECONDS.
_closings_waiting_for_the_page = {}
PAGE_ANSWER_SECONDS = 30.0


def close_tab_window(tab_window, content, tab_section=None):
    """Close the widgets of a tab that ``tab_section`` closed: ``content`` (the widgets its
    box showed), the window with its tab, the contents of the views stacked in it and
    the widgets its viewables hold, and so, window by window, an interface that the tab
    showed (a loader's result). The box goes back to the section's pool; widgets that
    live on elsewhere stay open (see ``close_widget_tree``), the widgets bound in the
    user's namespace among them.

    The page lets go first (see ``when_the_page_lets_go``): of the tab (taken from the
    header) and of what the emptied box showed."""
    shown = list(content) + [entry.content for entry in getattr(tab_window, "_stack", ())]
    counted = [getattr(tab_window, "tab", None), *_widgets_shown_by(shown)]
    when_the_page_lets_go(counted, lambda: _close_tab_window_now(tab_window, content, tab_section))


def when_the_page_lets_go(counted, close):
    """Call ``close()`` once the page has let go of the widgets ``counted``, which it no
    longer shows (a closed tab, a cell's cleared output).

    A widget whose views the page counts (``_view_count``: a tab, a plotly figure) tells
    the kernel when the page removes its view; closed before, it would tell a comm the
    kernel no longer has, and JupyterLab's log console shows "No such comm". So the
    closing waits until the page has counted one view less of each such widget: everything
    the page sent before has reached the kernel by then. Without a page (no view counted)
    the closing is immediate. A page that never answers (closed meanwhile) leaves its
    closing waiting; the next closing does it once it has waited PAGE_ANSWER_SECONDS."""
    for taken_away, overdue in list(_closings_waiting_for_the_page.values()):
        if time.monotonic() - taken_away >= PAGE_ANSWER_SECONDS:
            overdue()
    waiting = {id(widget): (widget, _page_views(widget)) for widget in counted if _page_views(widget) > 0}
    closing = _PageClosing(waiting, close)
    _closings_waiting_for_the_page[closing] = (time.monotonic(), closing.close_now)
    if not waiting:
        closing.close_now()
        return
    for widget, _ in waiting.values():
        widget.observe(closing.view_removed, names="_view_count")


class _PageClosing:
    """A closing that waits for the page to let go (see ``when_the_page_lets_go``). An
    object, not two closures that name each other: once done it holds nothing, and
    reference counting frees it with what it closed."""

    def __init__(self, waiting, close):
        self.waiting, self.close = waiting, close

    @_one_closing_at_a_time
    def close_now(self):
        if _closings_waiting_for_the_page.pop(self, None) is None:
            return
        for widget, _ in self.waiting.values():
            widget.unobserve(self.view_removed, names="_view_count")
        self.waiting.clear()
        close, self.close = self.close, None
        close()

    @_one_closing_at_a_time
    def view_removed(self, change):
        entry = self.waiting.get(id(change["owner"]))
        if entry is not None and _page_views(entry[0]) < entry[1]:
            del self.waiting[id(change["owner"])]
            entry[0].unobserve(self.view_removed, names="_view_count")
            if not self.waiting:
                self.close_now()


def _close_tab_window_now(tab_window, content, tab_section):
    from quorvex.helper.seldane import TabSection

    shown = list(content) + [entry.content for entry in getattr(tab_window, "_stack", ())]
    inner = [widget for widget in _widgets_shown_by(shown) if isinstance(widget, TabSection)]
    windows = [tab_window] + [window for section in inner for window in getattr(section, "tab_windows", ())]
    namespaces = _namespaces_of(windows, [tab_section, *inner])
    opaque = _opaque(namespaces)
    keep = [widget for widget in (getattr(tab_window, "outlet", None), tab_section)
            if isinstance(widget, widgets.Widget)]
    close = functools.partial(close_widget_tree, keep=keep, stop_at=(TabSection,), namespaces=namespaces)
    _close_late_with(windows, close)  # before the widgets made so far are listed: a job may still be making some
    roots = list(content) + [root for window in windows for root in _window_roots(window, opaque)]
    close(*roots, closing=inner)


def _opaque(namespaces):
    """The ids of ``namespaces``, dicts that the walk over what widgets hold never looks into."""
    return frozenset(id(namespace) for namespace in namespaces)


def _close_late_with(holders, close):
    """Have ``close`` close what is made for each of ``holders`` (a tab's window, a view of a
    cell) once the work still making it ends (see ``MadeWidgets``)."""
    for holder in holders:
        made = getattr(holder, "made_widgets", None)
        if isinstance(made, MadeWidgets):
            made.close_late = close


def _held_below(roots, opaque):
    """``roots`` and every widget they hold, at any depth (see ``_held_by``)."""
    found, stack = {}, [root for root in roots if isinstance(root, widgets.Widget)]
    while stack:
        widget = stack.pop()
        if id(widget) not in found:
            found[id(widget)] = widget
            stack.extend(_held_by(widget, opaque=opaque))
    return list(found.values())


@_one_closing_at_a_time
def close_output(*roots):
    """Close what an output held that the page no longer shows (the output of a cell's
    earlier run): ``roots``, every widget they hold, the widgets made for them (a view
    called from a cell, see ``quorvex.cell_outputs``: also what its jobs and callbacks
    make later) and, window by window, the interfaces among them (a ``TabSection`` with
    its views, the widgets made for their tabs and the interfaces those show in turn).
    Widgets that live on elsewhere stay open (see ``close_widget_tree``), the widgets
    bound in the user's namespace among them, and those that the user's viewables hold
    (a loader kept in a variable, shown again in another cell)."""
    from quorvex.helper.seldane import TabSection

    outer = [root for root in roots if isinstance(root, widgets.Widget)]
    namespaces = _namespaces_of([], [])
    _close_late_with(outer, functools.partial(close_widget_tree, namespaces=namespaces))
    outer += [widget for root in list(outer) if isinstance(getattr(root, "made_widgets", None), MadeWidgets)
              for widget in (reference() for reference in root.made_widgets)
              if widget is not None and widget.comm is not None]
    sections, windows, roots = {}, [], list(outer)
    opaque = _opaque(namespaces)
    while True:
        found = [widget for widget in _held_below(roots, opaque)
                 if isinstance(widget, TabSection) and id(widget) not in sections]
        if not found:
            break
        for section in found:
            sections[id(section)] = section
            windows.extend(getattr(section, "tab_windows", ()))
        namespaces = _namespaces_of(windows, sections.values())
        # what a job still makes for a window closes when the job ends
        _close_late_with(windows, functools.partial(close_widget_tree, namespaces=namespaces))
        opaque = _opaque(namespaces)
        roots = outer + [root for window in windows for root in _window_roots(window, opaque)]
        roots += [root for section in sections.values() for root in _steps_roots(section, opaque)]
        roots += [root for window in _held_below(roots, opaque) if isinstance(window, Window)
                  for root in _window_roots(window, opaque)]
    close_widget_tree(*roots, keep=_held_by_users_viewables(namespaces), namespaces=namespaces)


def _held_by_users_viewables(namespaces):
    """The widgets that the viewables bound in ``namespaces`` hold (a loader's fields)."""
    from quorvex.helper.seldane import Viewable

    opaque = _opaque(namespaces)
    return [widget for namespace in namespaces for value in _bound_by_user(namespace) if isinstance(value, Viewable)
            for widget in _held_by(value, skip=("outlet", "parent_tabs", "_parent_outlet"), opaque=opaque)]


def _steps_roots(section, opaque):
    """The widgets that the steps of a section's manager hold (their forms), done and undone."""
    steps = _steps_of(getattr(section, "hobrick", None))
    return [widget for step in steps for widget in _held_by(step, skip=("outlet", "parent_tabs"), opaque=opaque)]


def _steps_of(hobrick):
    """The steps of a data frame manager's history, done and undone (none for None)."""
    return list(getattr(hobrick, "transformations", ())) + list(getattr(hobrick, "redo_transformations", ()))


# ---------------------------------------------------------------- what is still in use

# Attributes that point back from a part to what shows or observes it: a viewable's window
# (and the section and window it was opened from), a manager's wrangler and section. What
# the user keeps reaches the interface that showed it through them, but does not keep that
# interface in use: a step bound to a name keeps its manager and history, not the closed
# cell that showed it.
_BACK_REFERENCES = frozenset({"outlet", "parent_tabs", "_parent_outlet", "wrangler", "tab_section"})

_PLAIN = (dict, list, tuple, set, frozenset, types.FunctionType, types.MethodType, types.CellType, functools.partial)


@functools.cache
def _parts_of_interfaces():
    """The kinds of objects whose references the walk follows besides plain containers and
    callables: widgets, viewables and managers, window entries, callback lists and plotly
    figures with their parts."""
    from ipywidgets.widgets.widget import CallbackDispatcher

    from quorvex.widgets.widget_core import Callbacks

    kinds = [widgets.Widget, CallbackDispatcher, Callbacks, _ViewEntry, WindowToBeOverriden]
    try:
        from plotly.basedatatypes import BaseFigure, BasePlotlyType
    except ImportError:
        pass
    else:
        kinds += [BaseFigure, BasePlotlyType]
    return tuple(kinds)


def _kind_of(kind):
    """How the walk looks into an object of the type ``kind``: 2 through its attributes but its
    back-references (a viewable, a manager), 1 through everything it refers to (containers,
    callables, the parts of interfaces, any object of quorvex's or weftpane's own), 0 not at all."""
    from quorvex.helper.seldane import Viewable
    from quorvex.hobrick import Hobrick

    if issubclass(kind, (Viewable, Hobrick)):
        return 2
    module = getattr(kind, "__module__", None) or ""
    ours = module.split(".")[0] in ("quorvex", "weftpane")
    return 1 if ours or issubclass(kind, _PLAIN) or issubclass(kind, _parts_of_interfaces()) else 0


def in_use(candidates, namespaces=(), shown=True):
    """The ids of the ``candidates`` (objects a closing would close or let go of) that are
    still in use: reachable from the user's namespaces (the notebook's and each of
    ``namespaces``) at any depth (a list, a dict, an attribute of the user's own object, a
    function's cell), or from a live widget that is not a candidate (another cell's output,
    another interface, a widget that shows a shared layout). IPython's output cache is not
    the user's (see ``_bound_by_user``); back-references do not make what they point at in
    use (see ``_BACK_REFERENCES``). ``shown=False``: only what the user keeps counts."""
    from ipywidgets.widgets.widget import _instances

    from quorvex.helper.seldane import reachable_among
    from quorvex.setup.user_symbols import get_user_symbols

    candidates = list(candidates)
    if not candidates:
        return set()
    candidate_ids = {id(candidate) for candidate in candidates}
    roots = [value for namespace in [get_user_symbols(), *namespaces] for value in _bound_by_user(namespace)]
    if shown:
        roots += [widget for widget in list(_instances.values()) if id(widget) not in candidate_ids]
    # ipywidgets' registry lists every live widget, the ones that end too
    return reachable_among(roots, candidates, [_instances], _kind_of, _BACK_REFERENCES)
