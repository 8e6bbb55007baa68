"""What the real-kernel tests read inside the kernel (see ``kernel_session``): counts of what
is alive, taken without a garbage collection (what closing leaves to the cyclic collector
is what it failed to free), and without keeping anything they count."""
import gc
import sys


def evaluate(expression):
    """``expression`` evaluated with this module as ``probe`` and the user's namespace
    readable as ``user``; the value as its ``repr``."""
    from IPython import get_ipython

    value = eval(expression, {"probe": sys.modules[__name__], "user": get_ipython().user_ns})
    return value


def widgets():
    """How many widgets are open (in ipywidgets' registry)."""
    from ipywidgets.widgets.widget import _instances

    return len(_instances)


def alive(kind_name):
    """How many objects of the class named ``kind_name`` (a class of any module, by its
    ``__qualname__``: ``"FigureWidget"``, ``"DataFrame"``, ``"Hobrick"``) are in memory, freed
    or not by a garbage collection yet."""
    return sum(1 for obj in gc.get_objects() if type(obj).__qualname__ == kind_name)


def left():
    """(open widgets, plotly figures, data frames) in memory."""
    counts = {"widgets": widgets(), "figures": 0, "frames": 0}
    for obj in gc.get_objects():
        name = type(obj).__qualname__
        if name in ("FigureWidget", "Figure") and type(obj).__module__.startswith("plotly"):
            counts["figures"] += 1
        elif name == "DataFrame" and type(obj).__module__.startswith("pandas"):
            counts["frames"] += 1
    return counts


def memory():
    """The bytes the kernel's C heap has in use (glibc's ``mallinfo2``: what ``malloc`` handed
    out, in its arenas and mapped on their own), where the data of frames and arrays lives;
    unlike the resident size, it falls when they are freed, whether or not the allocator
    gives the pages back to the system."""
    import ctypes

    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in
                    ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                     "keepcost")]

    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def jobs_done(timeout=60.0):
    """Whether quorvex's background jobs have ended, waiting up to ``timeout`` for them."""
    from quorvex.helper.utils import async_jobs

    return async_jobs.wait(timeout)


def kernel_ends():
    """Whether the kernel is to end once the request it handles returns (``exit()`` was called)."""
    from IPython import get_ipython

    return bool(get_ipython().exit_now)


def kept_traceback(start):
    """The frames of the traceback IPython keeps of the last error in a cell (what ``%debug``
    looks into), from the first that ran the function named ``start`` down: each as (the
    function's name, whether the frame still holds its local variables)."""
    tb, frames = getattr(sys, "last_traceback", None), []
    while tb is not None:
        frames.append(tb.tb_frame)
        tb = tb.tb_next
    names = [frame.f_code.co_name for frame in frames]
    if start not in names:
        return []
    return [(frame.f_code.co_name, bool(frame.f_locals)) for frame in frames[names.index(start):]]


def payloads():
    """The sources of the payloads that the next execute reply takes to the page (``"ask_exit"``)."""
    from IPython import get_ipython

    return [payload.get("source") for payload in get_ipython().payload_manager.read_payload()]


def waiting():
    """How many objects closings set aside and keep waiting (found in use, or not asked yet)."""
    from quorvex.helper.closing import waiting

    return len(waiting())


def interrupt_once(module, name, call=1):
    """Have the ``call``-th call of ``module``'s function ``name`` raise KeyboardInterrupt, as the
    kernel's Interrupt landing there does; from then on the function is as it was."""
    import importlib

    owner = importlib.import_module(module)
    function, calls = getattr(owner, name), [0]

    def interrupted(*args, **kwargs):
        calls[0] += 1
        if calls[0] == call:
            setattr(owner, name, function)
            raise KeyboardInterrupt
        return function(*args, **kwargs)

    interrupted.original = function
    setattr(owner, name, interrupted)


def interrupt_at_widget(count, worker=False, signal=False):
    """Have the ``count``-th widget made from now on in the main thread (or, with ``worker``, in
    quorvex's worker thread) raise KeyboardInterrupt as it is made, as the kernel's Interrupt
    landing in the middle of a build does; from then on widgets are made as they were. With
    ``signal``, the kernel's Interrupt itself comes then: SIGINT, which the handler the kernel has
    then takes (the Interrupt of the message the kernel handles, or of the worker's job)."""
    import os
    import signal as signals
    import threading

    import ipywidgets

    previous, made = ipywidgets.Widget._widget_construction_callback, [0]

    def interrupting(widget):
        if previous is not None:
            previous(widget)
        if (threading.current_thread().name == "quorvex-async-worker") != worker:
            return
        made[0] += 1
        if made[0] == count:
            ipywidgets.Widget.on_widget_constructed(previous)
            _armed.remove(interrupting)
            if signal:
                os.kill(os.getpid(), signals.SIGINT)
            else:
                raise KeyboardInterrupt

    interrupting.previous = previous
    _armed.append(interrupting)
    ipywidgets.Widget.on_widget_constructed(interrupting)


_armed = []


def still_interrupting():
    """The functions ``interrupt_once`` has replaced that were not called often enough to raise,
    and the widgets ``interrupt_at_widget`` waits for."""
    return ([name for name, value in _replaced() if getattr(value, "__name__", "") == "interrupted"]
            + [f"widget {count}" for count, _ in enumerate(_armed, 1)])


def _replaced():
    import quorvex.cell_outputs
    import quorvex.helper.closing
    import quorvex.helper.closing.ending
    import quorvex.helper.closing.settling
    import quorvex.helper.replaced
    import quorvex.setup.kelderin
    import quorvex.wrangler

    modules = [quorvex.cell_outputs, quorvex.helper.closing, quorvex.helper.closing.ending,
               quorvex.helper.closing.settling, quorvex.helper.replaced, quorvex.setup.kelderin, quorvex.wrangler]
    return [(f"{module.__name__}.{name}", value) for module in modules for name, value in vars(module).items()]



_hand_over = {}


def hold_the_next_hand_over():
    """Have the next step's hand-over to its manager (``Hobrick.update_transformation``) wait, once
    begun, until the kernel's Interrupt has reached quorvex (its handler asked to interrupt the
    worker), then run lines of Python, where an interrupt sent to the job is raised, and go on.
    ``hand_over()`` tells where it is."""
    import threading

    from quorvex.helper import seldane
    from quorvex.hobrick import Hobrick

    update, interrupt = Hobrick.update_transformation, seldane.interrupt_the_worker
    began, reached = threading.Event(), threading.Event()

    def interrupt_the_worker():
        try:
            return interrupt()
        finally:
            seldane.interrupt_the_worker = interrupt
            reached.set()

    def update_transformation(self, *args, **kwargs):
        Hobrick.update_transformation = update
        began.set()
        reached.wait(120)
        sum(number for number in range(1000))
        return update(self, *args, **kwargs)

    Hobrick.update_transformation = update_transformation
    seldane.interrupt_the_worker = interrupt_the_worker
    _hand_over.update(began=began, reached=reached)


def hand_over():
    """Where the hand-over held by ``hold_the_next_hand_over`` is: None before it began, "waiting"
    for the Interrupt, "interrupted" once the Interrupt has reached quorvex."""
    if not _hand_over or not _hand_over["began"].is_set():
        return None
    return "interrupted" if _hand_over["reached"].is_set() else "waiting"


_held = {}


def hold_at(owner, name):
    """Have the next call of ``owner``'s ``name`` (a module's function) wait, on whatever thread it
    comes, until ``release()``; ``held()`` tells whether it waits. From then on it is as it was."""
    import threading

    original, came, go = getattr(owner, name), threading.Event(), threading.Event()

    def holding(*args, **kwargs):
        setattr(owner, name, original)
        came.set()
        go.wait(120)
        return original(*args, **kwargs)

    setattr(owner, name, holding)
    _held.update(came=came, go=go)


def held():
    return bool(_held) and _held["came"].is_set() and not _held["go"].is_set()


def release():
    _held["go"].set()


def jobs_end_at(owner, name, gate):
    """Have the next call of ``owner``'s ``name`` (a module's function) in the main thread first
    set ``gate`` (an Event a job of quorvex's worker waits for) and wait until the worker has
    ended its jobs: what a job held, it lets go of there, as a job that ends as the main thread
    runs that line does. From then on the function is as it was."""
    import threading

    from quorvex.helper.utils import async_jobs

    original = getattr(owner, name)

    def ending_jobs(*args, **kwargs):
        if threading.current_thread() is threading.main_thread():
            setattr(owner, name, original)
            gate.set()
            async_jobs.wait(60)
        return original(*args, **kwargs)

    setattr(owner, name, ending_jobs)


def job_errors():
    """The names of the exceptions of the failed jobs quorvex's worker keeps."""
    from quorvex.helper.utils import async_jobs

    return [type(error).__name__ for _, error in async_jobs.errors]


def disarm():
    """Take back what ``interrupt_at_widget`` and ``interrupt_once`` arranged and has not raised."""
    import ipywidgets

    while _armed:
        armed = _armed.pop()
        if ipywidgets.Widget._widget_construction_callback is armed:
            ipywidgets.Widget.on_widget_constructed(armed.previous)
    for qualified, value in _replaced():
        if getattr(value, "__name__", "") == "interrupted":
            module, name = qualified.rsplit(".", 1)
            setattr(sys.modules[module], name, value.original)


def frame_follows_its_history(model_id, name, start, original):
    """Whether the frame under ``name`` is what the history of the interface that the widget
    ``model_id`` shows gives: its manager's current frame, which the manager's exported code gives
    when run on the frame the manager started from; and whether the user's frame ``start`` is
    still the copy ``original``. A text: "ok", "no interface" (its build stopped), or what differs."""
    import pandas.testing as pdt
    from IPython import get_ipython
    from ipywidgets import Widget

    from export_fidelity import run_export
    from quorvex.helper.closing import widgets_shown_by
    from quorvex.helper.seldane import TabSection

    user = get_ipython().user_ns
    try:
        pdt.assert_frame_equal(user[start], user[original])
    except AssertionError as exc:
        return f"the user's frame changed: {exc}"
    shown = Widget.widgets.get(model_id)
    sections = [widget for widget in widgets_shown_by([shown]) if isinstance(widget, TabSection)] if shown else []
    if not sections:
        return "no interface"
    hobrick = sections[0].hobrick
    current = hobrick.get_current_df()
    if user.get(name) is not current:
        return f"{name} is not the current frame of its history ({len(hobrick.transformations)} steps)"
    try:
        pdt.assert_frame_equal(run_export(hobrick, hobrick._original_df, hobrick._original_df_name), current)
    except AssertionError as exc:
        return f"the exported code gives another frame: {exc}"
    except Exception as exc:
        return f"the exported code fails: {type(exc).__name__}: {exc}"
    return "ok"


_started = []


def cells_started():
    """The requests whose cell began to run (IPython's "pre_run_cell" came for them) since
    ``report_interrupts``."""
    return list(_started)


def report_interrupts():
    """Have the kernel write to its stderr where a KeyboardInterrupt leaves one of its message
    handlers (which the kernel then logs without saying where), with the message's type; and
    note the requests whose cell began to run (``cells_started``)."""
    import functools
    import traceback

    from IPython import get_ipython

    kernel = get_ipython().kernel
    get_ipython().events.register("pre_run_cell", lambda info: _started.append(kernel.get_parent()["header"]["msg_id"]))
    for msg_type, handler in list(kernel.shell_handlers.items()):
        if getattr(handler, "_reports_interrupts", False):
            continue

        def reporting(*args, _handler=handler, _type=msg_type):
            try:
                result = _handler(*args)
                if hasattr(result, "__await__"):
                    return _awaiting(result, _type)
                return result
            except KeyboardInterrupt:
                sys.__stderr__.write(f"the Interrupt left the handler of {_type}:\n{traceback.format_exc()}")
                raise

        reporting._reports_interrupts = True
        functools.update_wrapper(reporting, handler)
        kernel.shell_handlers[msg_type] = reporting


async def _awaiting(result, msg_type):
    import traceback

    try:
        return await result
    except KeyboardInterrupt:
        sys.__stderr__.write(f"the Interrupt left the handler of {msg_type}:\n{traceback.format_exc()}")
        raise


def note_where_widgets_are_made():
    """Note, for each widget made from now on, the lines of code that made it (``what_keeps``
    names them for a widget that only the registry holds)."""
    import threading
    import traceback

    import ipywidgets

    previous = ipywidgets.Widget._widget_construction_callback

    def noting(widget):
        if previous is not None:
            previous(widget)
        lines = [f"{frame.filename.rsplit('/', 1)[-1]}:{frame.lineno} {frame.name}"
                 for frame in traceback.extract_stack(limit=40)[:-2]
                 if "/ipywidgets/" not in frame.filename and "/traitlets/" not in frame.filename]
        widget._made_at = (threading.current_thread().name, lines[-14:])

    ipywidgets.Widget.on_widget_constructed(noting)


def open_widgets():
    """(class name, model id) of each open widget."""
    from ipywidgets.widgets.widget import _instances

    return sorted((type(widget).__qualname__, model) for model, widget in list(_instances.items()))


def what_keeps(model_id, paths=3):
    """The shortest chains of references from a root (a module's or a class's namespace, the user's
    namespace, an object that only C code holds, such as a frame that runs) to the open widget ``model_id``, past the
    registries of widgets and comms (for a look at what keeps it)."""
    import types

    from ipywidgets.widgets.widget import _instances

    def label(value, child):
        kind = type(value).__qualname__
        if isinstance(value, dict):
            keys = [key for key, item in value.items() if item is child][:2]
            return f"dict[{', '.join(map(repr, keys))}]" + (" (a namespace)" if "__builtins__" in value else "")
        if isinstance(value, (list, tuple)):
            return f"{kind}[{next((at for at, item in enumerate(value) if item is child), '?')}] of {len(value)}"
        if isinstance(value, types.FrameType):
            return f"frame {value.f_code.co_name} {value.f_code.co_filename.rsplit('/', 1)[-1]}:{value.f_lineno}"
        if isinstance(value, (types.FunctionType, types.MethodType)):
            return f"{kind} {getattr(value, '__qualname__', '')}"
        if isinstance(value, types.CellType):
            return "cell"
        return kind

    def is_root(value):
        if isinstance(value, dict) and ("__builtins__" in value or "__module__" in value or "__spec__" in value):
            return True
        return False

    widget = _instances[model_id]
    skip = {id(_instances)}
    try:
        from comm import get_comm_manager

        skip.add(id(get_comm_manager().comms))
    except Exception:
        pass
    holders_of = {}  # id of an object -> what refers to it, read once over the whole heap
    everything = gc.get_objects()
    for holder in everything:
        if id(holder) not in skip:
            for referent in gc.get_referents(holder):
                holders_of.setdefault(id(referent), []).append(holder)
    skip.update((id(everything), id(holders_of)))
    parent, frontier, found = {id(widget): None}, [widget], []
    while frontier and len(found) < paths:
        step = []
        for value in frontier:
            holders = [holder for holder in holders_of.get(id(value), ()) if id(holder) not in skip]
            if not holders:
                found.append(value)
            for holder in holders:
                if id(holder) in parent:
                    continue
                parent[id(holder)] = value
                (found if is_root(holder) else step).append(holder)
        frontier = step
    if not found:  # nothing outside holds it: only the registry, and a cycle that the collector would free
        from collections import Counter

        kinds = Counter(type(holder).__qualname__ for holder in everything if id(holder) in parent)
        made_at = getattr(widget, "_made_at", None)
        return [f"only the registry, and a cycle of {sum(kinds.values())}: {kinds.most_common(12)}"] + (
            [] if made_at is None else [f"made in {made_at[0]} at", *made_at[1]])
    chains = []
    for root in found[:paths]:
        chain, value = [], root
        while value is not None:
            child = parent.get(id(value))
            chain.append(label(value, child) if child is not None else type(value).__qualname__)
            value = child
        chains.append(" -> ".join(chain))
    return chains


def fail_at(owner, name):
    """Have the next call of ``owner``'s ``name`` (a method of a class) raise ValueError, as code
    with a fault does; from then on it is as it was."""
    def failing(*args, **kwargs):
        delattr(owner, name)
        raise ValueError("a fault")

    setattr(owner, name, failing)


def interrupt_in(owner, name, when=None):
    """Have the next call of ``owner``'s ``name`` (a method of a class), on any thread, with
    arguments for which ``when(*args, **kwargs)`` holds where it is given, raise KeyboardInterrupt
    as it begins, as the kernel's Interrupt landing there does; from then on it is as it was.
    ``interrupted_in()`` says whether it came."""
    original = owner.__dict__[name]
    lock = __import__("threading").Lock()

    def interrupting(*args, **kwargs):
        with lock:
            now = owner.__dict__.get(name) is interrupting and (when is None or when(*args, **kwargs))
            if now:
                setattr(owner, name, original)
        if now:
            raise KeyboardInterrupt
        return original(*args, **kwargs)

    _interrupting.append((owner, name, interrupting, original))
    setattr(owner, name, interrupting)


_interrupting = []


def interrupted_in():
    """Whether every Interrupt ``interrupt_in`` arranged has come; takes back those that did not."""
    came = True
    while _interrupting:
        owner, name, interrupting, original = _interrupting.pop()
        if owner.__dict__.get(name) is interrupting:
            setattr(owner, name, original)
            came = False
    return came


def running(*names):
    """Whether the function that calls this runs inside functions named ``names``, innermost first:
    each runs, at any depth, inside the next (for ``when`` of ``signal_at``)."""
    frame, wanted = sys._getframe(1), list(names)
    while frame is not None and wanted:
        if frame.f_code.co_name == wanted[0]:
            wanted.pop(0)
        frame = frame.f_back
    return not wanted


def inside(function):
    """Whether the function that calls this runs, at any depth, inside ``function`` (for ``when`` of
    ``interrupt_in``: a figure widget's construction, not another figure's)."""
    code, frame = function.__code__, sys._getframe(1)
    while frame is not None and frame.f_code is not code:
        frame = frame.f_back
    return frame is not None


def signal_at(owner, name, caller=None, returning=False, when=None):
    """Have the next call of ``owner``'s ``name`` (a method of an instance, a module's function) in
    the kernel's main thread, from a function named ``caller`` where one is given, with arguments
    for which ``when(*args, **kwargs)`` holds where it is given, send the kernel's Interrupt
    (SIGINT) as it begins (with ``returning``: as it returns, what it did done), as the user's
    press landing there does; from then on it is as it was."""
    import os
    import signal
    import threading

    original = getattr(owner, name)
    own = name in getattr(owner, "__dict__", {})

    def signalling(*args, **kwargs):
        if threading.current_thread() is threading.main_thread() and (
                caller is None or sys._getframe(1).f_code.co_name == caller) and (
                when is None or when(*args, **kwargs)):
            if own:
                setattr(owner, name, original)
            else:
                delattr(owner, name)
            if returning:
                result = original(*args, **kwargs)
                os.kill(os.getpid(), signal.SIGINT)
                return result
            os.kill(os.getpid(), signal.SIGINT)
        return original(*args, **kwargs)

    setattr(owner, name, signalling)
