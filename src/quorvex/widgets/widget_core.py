"""What every widget of the kit shares: the callbacks of an event, the mixin
``_KitWidget``, the base of the widgets that bring a page script (``PageScriptWidget``),
the marking of user events, the widgets that views share and the width and space tokens.
"""

import contextlib
import itertools
import threading
import weakref

import anywidget
import traitlets

from quorvex._usage_log import log_error

__all__ = ["WIDTHS", "SPACES", "Callbacks", "PageScriptWidget", "user_event", "wrap_registered_callbacks", "observe",
           "handle_user_events_in", "share_between_views", "shared_by_views"]


WIDTHS = {
    "xxs": "60px",
    "xs": "100px",
    "sm": "150px",
    "md": "220px",
    "lg": "320px",
    "xl": "480px",
    "xxl": "640px",
}

SPACES = {"xs": "4px", "sm": "8px", "md": "16px", "lg": "24px", "xl": "32px", "xxl": "48px", "xxxl": "64px"}


# ---------------------------------------------------------------- shared by views

# By id: a widget need not be hashable (a plotly figure is not).
_shared_by_views = {}


def share_between_views(widget):
    """Have ``widget``, with its layout and style, be the part of no view: views share it (a
    layout of every glimpse row, the default of an argument), so no closing asks about it,
    nor walks below it, whatever view was being made when it was made. Returns ``widget``."""
    for part in (widget, getattr(widget, "layout", None), getattr(widget, "style", None)):
        if part is not None and hasattr(part, "comm"):
            key = id(part)
            _shared_by_views[key] = weakref.ref(part, lambda _reference, key=key: _shared_by_views.pop(key, None))
    return widget


def shared_by_views(widget):
    """Whether views share ``widget`` (see ``share_between_views``)."""
    reference = _shared_by_views.get(id(widget))
    return reference is not None and reference() is widget


# ---------------------------------------------------------------- callbacks

_event_state = threading.local()
_event_numbers = itertools.count(1)
_last_user_event = 0  # the number of the latest event of the user that began; read by focus requests


# What the handling of an event of the user runs in (see handle_user_events_in), or None.
_user_event_context = None


def handle_user_events_in(context):
    """Have the handling of every event of the user (the outermost, where events nest) run
    inside ``context()``, a context manager. The interface uses it so that what an event's
    handling made closes when the handling does not complete (a pick whose new render
    fails)."""
    global _user_event_context
    _user_event_context = context


@contextlib.contextmanager
def user_event():
    """Mark the code inside as handling an event of the user (front-end message)."""
    global _last_user_event
    previous = getattr(_event_state, "active", False)
    if not previous:
        _last_user_event = next(_event_numbers)
    _event_state.active = True
    context = _user_event_context if not previous and _user_event_context is not None else contextlib.nullcontext
    try:
        with context():
            yield
    finally:
        _event_state.active = previous


def _is_user_event():
    return getattr(_event_state, "active", False)


def _report_callback_error(widget, callback, exc):
    try:
        log_error("catched error", widget, "widget callback " + getattr(callback, "__qualname__", repr(callback)), error=exc)
    except Exception:
        pass
    try:
        from IPython import get_ipython

        shell = get_ipython()
    except Exception:
        shell = None
    if shell is not None:
        shell.showtraceback((type(exc), exc, exc.__traceback__))
    else:
        import sys
        import traceback

        traceback.print_exception(type(exc), exc, exc.__traceback__, file=sys.stderr)


# Made when a callback is registered: the callback as it runs (see wrap_registered_callbacks).
_registered_callback_wrapper = None


def wrap_registered_callbacks(wrapper):
    """Have every callback registered from now on run as ``wrapper(callback)``, made at
    its registration. The interface uses it so that what a view's callbacks make (a
    click, a choice) belongs to the view's tab, which closes it."""
    global _registered_callback_wrapper
    _registered_callback_wrapper = wrapper


def observe(widget, handler, names):
    """Have ``handler`` observe the traits ``names`` of ``widget``, a widget of ipywidgets' own
    (its ``observe``), and run as the kit's callbacks run (see ``wrap_registered_callbacks``,
    made now): a handler that makes widgets (a view's checkbox that draws its figure anew)
    makes them for the view's tab, and as a build, whether the page or a cell's code changed
    the trait."""
    wrapper = _registered_callback_wrapper
    widget.observe(handler if wrapper is None else wrapper(handler), names=names)


class Callbacks:
    """The callbacks of one event, called in registration order with the widget."""

    def __init__(self):
        self._callbacks = []  # (callback as registered, callback as run)

    def register(self, callback, remove=False):
        if remove:
            for entry in self._callbacks:
                if entry[0] == callback:
                    self._callbacks.remove(entry)
                    break
        elif callback is not None:
            wrapper = _registered_callback_wrapper
            self._callbacks.append((callback, callback if wrapper is None else wrapper(callback)))

    def clear(self):
        """Forget every callback (the widget closed: nothing calls them again)."""
        self._callbacks = []

    def __len__(self):
        return len(self._callbacks)

    def __call__(self, widget):
        for callback, run in list(self._callbacks):
            if _is_user_event():
                try:
                    run(widget)
                except Exception as exc:
                    _report_callback_error(widget, callback, exc)
            else:
                run(widget)


class _KitWidget:
    """Shared behaviour of kit widgets (mixed in before the ipywidgets class)."""

    def _kit_setup(self, css_classes=None):
        for css_class in css_classes or ():
            self.add_class(css_class)

    def add_class(self, className):
        super().add_class(className)
        return self

    def remove_class(self, className):
        super().remove_class(className)
        return self

    def set_state(self, sync_data):
        # state from the front end: the user changed something
        with user_event():
            super().set_state(sync_data)


# the space between a field's label and the field (ipywidgets' margin right of a label)
LABEL_GAP = "calc(2 * var(--jp-widgets-inline-margin, 4px))"


def set_label_width(field, field_width, label_width):
    """Give the label beside ``field`` (an ipywidgets control with a ``description``) the
    width ``label_width`` (a CSS length); the field keeps ``field_width``, the width it was
    given (None: ipywidgets' own). A ``PickList`` holds the label width itself."""
    if hasattr(field, "description_width"):
        field.description_width = label_width
    else:
        field.style.description_width = label_width
    if field_width is not None:
        field.layout.width = f"calc({field_width} + {label_width} + {LABEL_GAP})"


def text_room(text):
    """A CSS length that holds ``text`` on one line in the widgets' font: one "ch" (the
    width of a digit, at least that of most letters) per character."""
    return f"{len(str(text))}ch"


def _width(token):
    if token is None:
        return None
    return WIDTHS.get(token, token)


FOCUS_DELAY = 0.6  # seconds: time for the front end to make the view that takes the focus


def _focus_soon(widget):
    """Ask the front end to focus the widget once its view exists (only in a kernel).

    The request waits for the view, and a busy kernel can delay it further. An event of the
    user that begins in the meantime (typing, Enter, a click, a choice) means the user has
    moved on: the request is dropped, so that the focus never jumps away from where the
    user is typing and no keystroke or Enter goes to the wrong field.
    """
    try:
        from IPython import get_ipython

        shell = get_ipython()
        if shell is None or getattr(shell, "kernel", None) is None:
            return
        requested_after, reference = _last_user_event, weakref.ref(widget)

        def focus():  # the wait holds the widget weakly: a form closed meanwhile is let go at once
            waited = reference()
            if waited is not None and waited.comm is not None and _last_user_event == requested_after:
                _request_focus(waited)

        timer = threading.Timer(FOCUS_DELAY, focus)
        timer.daemon = True
        timer.start()
    except Exception:
        pass


# How a focus request reaches the page: through the page's focus guards when one is shown
# (they drop a request that arrives after the user moved on), set by the module that holds
# them (``quorvex.widgets.page_watchers``, which builds on this one); else as ipywidgets' own.
_focus_through_the_page = []


def focus_through_the_page(request):
    """Send focus requests through ``request(widget)``, which is false where it sent none."""
    _focus_through_the_page[:] = [request]


def _request_focus(widget):
    """Send the focus request (see ``focus_through_the_page``)."""
    if not any(request(widget) for request in _focus_through_the_page):
        widget.focus()


def _same(a, b):
    """Value equality for choices: identity, or ``==`` giving a plain truth; bools only equal bools."""
    if a is b:
        return True
    if a is None or b is None:
        return False
    if isinstance(a, bool) != isinstance(b, bool):
        return False
    try:
        result = a == b
    except Exception:
        return False
    if isinstance(result, bool):
        return result
    if getattr(result, "shape", None) == ():
        return bool(result)
    return False


class _FirstSame:
    """The position of the first of ``values`` that is ``_same`` as a value asked for, or None,
    found by hash: a select of many options looks up each chosen value without a pass over
    its options. A value that cannot be hashed (or whose ``==`` raises on a hash collision) is
    compared with every option, and the options that cannot be hashed are compared with each
    value asked for; a hit by hash is confirmed by ``_same``, so an ``==`` that does not give a
    plain truth reads as it does there. Made once per list of values."""

    def __init__(self, values):
        self._values = list(values)
        self._hashed, self._unhashed = {}, []
        for position, value in enumerate(self._values):
            try:
                self._hashed.setdefault(_hash_key(value), position)
            except Exception:
                self._unhashed.append(position)

    def __call__(self, value):
        try:
            found = self._hashed.get(_hash_key(value))
        except Exception:
            return self._scan(value)
        if found is not None and not _same(self._values[found], value):
            return self._scan(value)
        if not self._unhashed:
            return found
        before = self._unhashed if found is None else [p for p in self._unhashed if p < found]
        return next((p for p in before if _same(self._values[p], value)), found)

    def _scan(self, value):
        return next((p for p, offered in enumerate(self._values) if _same(offered, value)), None)


def _hash_key(value):
    # bools only equal bools (``_same``): True and 1 stand apart
    return isinstance(value, bool), value


class PageScriptWidget(anywidget.AnyWidget):
    """The base of the widgets that bring their own page script: a subclass declares it as a
    trait, ``_esm = traitlets.Unicode(script).tag(sync=True)``.

    anywidget adds the traits it sends the page (the script, its style, the class's name)
    to each instance it makes, and traitlets makes a new class for every instance it adds
    traits to. Such a class and the instance's own traits refer to each other, so a closed
    select or page watcher waited for Python's cyclic collector. Here the class declares
    them once, and an instance adds no trait its class already has."""

    _anywidget_id = traitlets.Unicode().tag(sync=True)

    @traitlets.default("_anywidget_id")
    def _class_name(self):
        return f"{type(self).__module__}.{type(self).__name__}"

    def add_traits(self, **traits):
        traits = {name: trait for name, trait in traits.items() if not self.has_trait(name)}
        if traits:
            super().add_traits(**traits)
