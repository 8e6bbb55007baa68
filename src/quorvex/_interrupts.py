"""The kernel's Interrupt ends the user's work (a step's code, a view's computation, a cell); it
never stops quorvex's own bookkeeping, an import of quorvex's or a message of the kernel's halfway.

``held_off()`` runs a part whole: an Interrupt that comes meanwhile is taken once the part has
run, as it would have been taken where the part was entered. In the main thread, where the
signal raises KeyboardInterrupt while the kernel handles a message, the outermost part puts in
place a handler that notes the signal (``TakenAfterParts``), and as it ends puts back the handler
it wraps and hands that one what it noted. In the job of quorvex's worker, where quorvex raises the
Interrupt (see ``quorvex.helper.utils``), the job holds it meanwhile (``defer_interrupts`` of
``quorvex.helper.seldane``). Elsewhere (a kernel subshell's thread, no job) no Interrupt lands,
and nothing is done.

What runs whole: quorvex's closings and what it notes of the outputs of cells and of what its
builds make (see ``quorvex.helper.closing``, ``quorvex.cell_outputs``); what a window or a box
lets go of together with its closing (see ``quorvex.helper.gui_outlets``); the hand-over of a job to
quorvex's worker (``quorvex.helper.utils``); every message the kernel
sends (``hold_off_in_the_kernels_messages``: a message cut halfway is lost, or leaves a part of
itself on the socket for the next one to carry), the start of its handling of one, where a
KeyboardInterrupt would end the kernel, the end of its handling of a comm message that the
Interrupt stopped, where a second one would end the kernel too, and its handling of the page's
count of the views it shows of a widget and of a release watch's answer that the page let go of
widgets (``_page_bookkeeping``), from the hook that begins a message's handling to the one that
ends it; the import of a module of
quorvex's (``hold_off_in_quorvex_imports``: an extension module whose first import stopped halfway could not
be loaded again in the process). Once a cell's own work has run, what is left of the kernel's
handling of it, its reply among it, takes the Interrupt as the kernel does between messages
(``after_the_cells_work``, from closing's hook at the cell's end)."""

import functools
import signal
import sys
import threading

try:  # the functions themselves: the module's wrappers convert every handler to an enum first
    from _signal import getsignal as _getsignal, signal as _setsignal
except ImportError:
    _getsignal, _setsignal = signal.getsignal, signal.signal

__all__ = ["held_off", "whole", "TakenAfterParts", "hold_off_in_the_kernels_messages", "hold_off_in_quorvex_imports",
           "after_the_cells_work"]

_MAIN = threading.main_thread()

# The main thread's part under way: how deep, and whether the signal came meanwhile.
_depth = 0
_came = False


class TakenAfterParts:
    """A SIGINT handler of the main thread: ``handler``, outside quorvex's parts; inside one, the
    signal is noted and ``handler`` takes it once the outermost part has run. The outermost part
    that starts while another's handler is in place (Python's own, which raises KeyboardInterrupt,
    while the kernel handles a message) puts one in its place, and puts that handler back as it
    ends: outside quorvex's parts the handler in place is the kernel's, as tools that look for
    Python's own expect (``asyncio.run`` has the signal cancel its task only then)."""

    def __init__(self, handler):
        self.handler = handler

    def __call__(self, signum, frame):
        global _came
        if _depth:
            _came = True
        else:
            self.handler(signum, frame)


# What the main thread's outermost part put in place, to put back the handler it wraps.
_put_in_place = None


def _hold_in_the_main_thread():
    global _depth, _put_in_place
    if _depth == 0:
        handler = _getsignal(signal.SIGINT)
        if callable(handler) and type(handler) is not TakenAfterParts:
            _put_in_place = TakenAfterParts(handler)
            _setsignal(signal.SIGINT, _put_in_place)
    _depth += 1


def _release_in_the_main_thread():
    global _depth, _came, _put_in_place
    if _depth > 1:
        _depth -= 1
        return
    wrapper, _put_in_place = _put_in_place, None
    try:
        if wrapper is not None and _getsignal(signal.SIGINT) is wrapper:  # not replaced meanwhile (the idle one)
            _setsignal(signal.SIGINT, wrapper.handler)  # a signal from here on is taken at once: the part has run
    finally:
        _depth, came, _came = 0, _came, False
    if came:
        handler = _getsignal(signal.SIGINT)
        if callable(handler):
            handler(signal.SIGINT, sys._getframe())  # as it would have been taken: KeyboardInterrupt here, or the worker's


def _seldane():
    """``quorvex.helper.seldane`` once it is loaded whole (it imports what uses this module), else None."""
    seldane = sys.modules.get("quorvex.helper.seldane")
    return seldane if hasattr(seldane, "end_deferring") else None


class held_off:
    """``with held_off():`` runs the block whole: the kernel's Interrupt that comes meanwhile is
    taken at its end. Each thread's parts nest."""

    __slots__ = ("_deferring",)

    def __enter__(self):
        if threading.current_thread() is _MAIN:
            self._deferring = None
            _hold_in_the_main_thread()
        else:
            seldane = _seldane()
            self._deferring = seldane if seldane is not None and seldane.defer_interrupts() else None
        return self

    def __exit__(self, *exc):
        if threading.current_thread() is _MAIN:
            _release_in_the_main_thread()
        elif self._deferring is not None:
            self._deferring.end_deferring()
        return False


def whole(function):
    """``function``, run whole each time it is called (see ``held_off``)."""

    @functools.wraps(function)
    def run_whole(*args, **kwargs):
        with held_off():
            return function(*args, **kwargs)

    run_whole.__quorvex_whole__ = True
    return run_whole


def hold_off_in_the_kernels_messages(kernel):
    """Have every message that ``kernel`` sends (its replies, a widget's state, an output) go whole:
    packed, signed and handed to its socket, each part of it, before an Interrupt is taken; and
    have the start of its handling of a message take no Interrupt halfway (see
    ``_the_handling_starts_whole``)."""
    session = getattr(kernel, "session", None)
    send = getattr(session, "send", None)
    if send is not None and not getattr(send, "__quorvex_whole__", False):
        session.send = whole(send)
    starts, ends = getattr(kernel, "pre_handler_hook", None), getattr(kernel, "post_handler_hook", None)
    if starts is not None and not getattr(starts, "__quorvex_whole__", False):
        kernel.pre_handler_hook = _the_handling_starts_whole(starts, kernel if ends is not None else None)
    if ends is not None and not getattr(ends, "__quorvex_whole__", False):
        kernel.post_handler_hook = _the_bookkeeping_ends_whole(ends)
    handlers = getattr(kernel, "shell_handlers", None)
    for msg_type in _COMM_MESSAGES:
        handler = handlers.get(msg_type) if isinstance(handlers, dict) else None
        if handler is not None and not getattr(handler, "__quorvex_whole__", False):
            handlers[msg_type] = _a_stopped_handling_ends_whole(kernel, handler)


# The messages whose handling runs the callbacks of widgets: the user's Interrupt stops them.
_COMM_MESSAGES = ("comm_open", "comm_msg", "comm_close")


def _a_stopped_handling_ends_whole(kernel, handler):
    """The kernel's handler of a comm message, ``handler``, whose KeyboardInterrupt (a widget's
    callback that the Interrupt stopped) is logged as the kernel logs it, with the handler the
    kernel has between messages already in place: an Interrupt that comes meanwhile (the user's
    second) is taken as one between messages. Left to the kernel, a second one that landed as it
    logged the first would leave its handling of the message before it says it is idle, and reach
    its event loop, which ends the kernel on it."""

    @functools.wraps(handler)
    def handle(*args):
        try:
            if args and _page_bookkeeping(args[-1]):
                with held_off():  # what closings wait for from the page, whole
                    return handler(*args)
            return handler(*args)
        except KeyboardInterrupt:
            with held_off():
                idle = getattr(kernel, "saved_sigint_handler", None)
                if idle is not None:
                    signal.signal(signal.SIGINT, idle)  # the module's own: it takes SIG_IGN as an enum
                kernel.log.error("KeyboardInterrupt caught in kernel.")
            return None

    handle.__quorvex_whole__ = True
    return handle


def _page_bookkeeping(message):
    """Whether ``message`` (a comm message) is what closings wait for from the page, and nothing
    else: its new count of the views it shows of a widget (ipywidgets echoes it back before it
    sets it), or a release watch's answer that it let go of widgets (see
    ``quorvex.widgets.page_watchers``). An Interrupt in its handling would lose it, leaving a
    closing that waits for it waiting for good (see ``quorvex.helper.closing.page``). Its handling
    runs quorvex's and ipywidgets' own code only."""
    try:
        data = message["content"]["data"]
        method = data.get("method")
        if method == "update":
            return set(data.get("state", ())) == {"_view_count"}
        content = data.get("content")
        return method == "custom" and isinstance(content, dict) and content.get("type") == "released"
    except (KeyError, TypeError, AttributeError):
        return False


def _the_handling_starts_whole(starts, kernel=None):
    """The kernel's ``pre_handler_hook``, ``starts``, which puts Python's own SIGINT handler in
    place for the message it is about to handle, run so that an Interrupt that lands as it does so
    (after the handler is in place, before the kernel's handling of the message has begun) is taken
    as one that came just before it, between messages: the kernel ends a message's handling on the
    KeyboardInterrupt its handler raises, but one raised here would reach its event loop, which
    ends the kernel.

    With ``kernel`` (whose ``post_handler_hook`` ends the part, see
    ``_the_bookkeeping_ends_whole``), the handling of a message that closings wait for from the
    page (``_page_bookkeeping``) runs whole from here on: an Interrupt between this hook and the
    kernel's handler, which would lose the message, is taken once the kernel has handled it, as
    one between messages."""

    @functools.wraps(starts)
    def pre_handler_hook():
        global _held_for_the_message
        bookkeeping = kernel is not None and _page_bookkeeping(_message_handled(kernel))
        while True:
            idle = _getsignal(signal.SIGINT)
            try:
                started = starts()
                if bookkeeping:
                    _hold_in_the_main_thread()
                    _held_for_the_message = True
                return started
            except KeyboardInterrupt:
                if _getsignal(signal.SIGINT) is not idle:
                    _setsignal(signal.SIGINT, idle)
                if callable(idle) and idle is not signal.default_int_handler:
                    idle(signal.SIGINT, None)  # as the idle handler takes it: quorvex ends the worker's job

    pre_handler_hook.__quorvex_whole__ = True
    return pre_handler_hook


# The main thread's part that a message of the page's bookkeeping began in the kernel's
# ``pre_handler_hook``, to be ended in its ``post_handler_hook``.
_held_for_the_message = False


def _message_handled(kernel):
    """The message ``kernel`` is about to handle on its shell channel, or None."""
    try:
        return kernel.get_parent("shell")
    except Exception:
        return None


def _the_bookkeeping_ends_whole(ends):
    """The kernel's ``post_handler_hook``, ``ends``, which puts back the SIGINT handler it has
    between messages, and then ends the part a message of the page's bookkeeping ran in (see
    ``_the_handling_starts_whole``): an Interrupt that came meanwhile is taken by that handler,
    as one between messages (it ends the worker's job, if one runs)."""

    @functools.wraps(ends)
    def post_handler_hook():
        global _held_for_the_message
        try:
            return ends()
        finally:
            if _held_for_the_message:
                _held_for_the_message = False
                _release_in_the_main_thread()

    post_handler_hook.__quorvex_whole__ = True
    return post_handler_hook


_PACKAGES = ("quorvex", "weftpane", "ranvik")


def _of_quorvex(name, globals, level):
    """Whether the import of ``name`` (``level``: how relative it is, from the module whose globals
    are ``globals``) is of a module of quorvex's packages."""
    if level:
        name = (globals or {}).get("__package__") or ""
    return name.partition(".")[0] in _PACKAGES


def hold_off_in_quorvex_imports():
    """Have the imports of quorvex's own modules run whole, with what they import as they run: the
    import statement (or C code's import, which goes through the same hook) returns the module
    loaded, and an Interrupt meanwhile is taken as it returns. An extension module whose first
    initialisation stopped halfway could not be loaded again in the process."""
    import builtins

    if getattr(builtins.__import__, "__quorvex_whole__", False):
        return
    importing = builtins.__import__

    def __import__(name, globals=None, locals=None, fromlist=(), level=0):
        if not _of_quorvex(name, globals, level):
            return importing(name, globals, locals, fromlist, level)
        with held_off():
            return importing(name, globals, locals, fromlist, level)

    __import__.__quorvex_whole__ = True
    __import__.__doc__ = importing.__doc__
    builtins.__import__ = __import__


def after_the_cells_work(kernel, last):
    """A cell's own work and quorvex's at its end have run (``last``: nothing else of the cell's
    comes after quorvex's): what is left of the kernel's handling of the cell (its reply) takes
    the kernel's Interrupt as the kernel takes it between messages, where it stops nothing of the
    cell's (quorvex has it end the worker's job). A reply that the Interrupt stopped would never
    come, and the page would wait for it for good."""
    if not last or threading.current_thread() is not _MAIN:
        return
    idle = getattr(kernel, "saved_sigint_handler", None)  # what the kernel puts back once it has replied
    if idle is not None and _getsignal(signal.SIGINT) is not idle:
        signal.signal(signal.SIGINT, idle)  # the module's own: it takes SIG_IGN as an enum
