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

    setattr(owner, name, interrupted)


def interrupt_at_widget(count, worker=False):
    """Have the ``count``-th widget made from now on in the main thread (or, with ``worker``, in
    quorvex's worker thread) raise KeyboardInterrupt as it is made, as the kernel's Interrupt
    landing in the middle of a build does; from then on widgets are made as they were."""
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
            raise KeyboardInterrupt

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


def job_errors():
    """The names of the exceptions of the failed jobs quorvex's worker keeps."""
    from quorvex.helper.utils import async_jobs

    return [type(error).__name__ for _, error in async_jobs.errors]
