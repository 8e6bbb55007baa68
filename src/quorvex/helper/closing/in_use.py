"""What is still in use: the question Python's cyclic collector asks, over the group that a
closing would end alone (``in_use_among`` of ``quorvex.helper.seldane``), with the references
that the machinery holds known: ipywidgets' and the comm manager's registries, IPython's
output cache, anywidget's file watch and closing's own containers. The holders that grow with
the session (the registries, the lists of what waits, the namespaces) are asked about the
group's members, never walked whole: a question costs what its group holds."""

import functools
import gc
import inspect
import sys
import types

import ipywidgets as widgets
from traitlets.utils.bunch import Bunch

from quorvex.helper.closing.letting_go import cell_holds, file_watch_callbacks
from quorvex.helper.closing.walk import BACK_REFERENCES

__all__ = ["in_use", "known_holders", "known_holders_by_id", "looked_at_so_far"]

# Containers of closing's own (what it set aside, what it watches), registered by the module
# that keeps them: their references are known.
_known = []
_known_by_id = [None]  # id of an object -> the lists of closing's own that hold it
_looked_at = [0]  # names and holder entries that questions have looked at so far


def known_holders(*containers):
    """Have ``in_use`` count the references that ``containers`` hold as known. Each is walked
    whole at every question: a container of what is on its way, which stays short."""
    _known.extend(containers)


def known_holders_by_id(index):
    """Have ``in_use`` count as known the references of the lists that ``index`` (a dict: the id
    of an object -> the lists that hold it, kept up to date by its owner) gives for the members
    of a closing's group: lists that grow with what is kept (what waits), walked only where they
    hold a member."""
    _known_by_id[0] = index


def looked_at_so_far():
    """How many names and holder entries questions have looked at so far: the names of the
    output cache, each a look-up in a namespace, the entries of the registries looked up, and
    the entries of each holder walked whole."""
    return _looked_at[0]


# Packages whose objects hold no part of an interface, or the whole process (the kernel, the
# shell, the event loop): the group of a closing does not reach into them. Frames and arrays
# are data. A comm is looked into: it holds its widget's message handler.
_OUTSIDE = frozenset({"pandas", "numpy", "IPython", "ipykernel", "jupyter_client", "zmq", "tornado", "asyncio",
                      "threading", "concurrent", "logging", "_io", "io", "socket", "selectors"})


def _kind_of(kind):
    """What an object of the type ``kind`` is to the group of a closing (see ``in_use``): 3 a
    widget (a member when the closing would close it, else in use elsewhere), 2 a viewable or
    a manager (a member, whose back-references keep nothing in use), 4 a comm (a member, which
    the comm manager registers), 1 any other member (containers, callables, plotly figures,
    quorvex's objects and the user's), 0 outside the group (``_OUTSIDE``)."""
    from quorvex.helper.seldane import Viewable
    from quorvex.hobrick import Hobrick

    if issubclass(kind, widgets.Widget):
        return 3
    if issubclass(kind, (Viewable, Hobrick)):
        return 2
    if issubclass(kind, _comm_kind()):
        return 4
    module = (getattr(kind, "__module__", None) or "builtins").split(".")[0]
    return 0 if module in _OUTSIDE else 1


@functools.cache
def _comm_kind():
    """The base of every comm (the kernel's own among them), or an empty tuple."""
    try:
        from comm.base_comm import BaseComm
    except ImportError:
        return ()
    return BaseComm


def in_use(candidates, holders=(), closed_anyway=(), outside=None, components=None):
    """The ids of the ``candidates`` (objects a closing would close or let go of) that are
    still in use.

    The question is the one Python's cyclic collector asks, over the group that the closing
    would end alone: the candidates and all they reach, but open widgets that are not
    candidates (shown elsewhere, so in use), classes, modules, namespaces and the packages
    of ``_OUTSIDE``. A member is in use when something outside the group refers to it, of any
    kind (a name in a namespace, a list, a class or module attribute, a numpy array, a
    context variable, a thread, a frame that runs); so is all that a member in use refers
    to, but through the back-references of a viewable or a manager (``BACK_REFERENCES``).
    The cost follows the size of the group, not what the user holds, nor the session's length.

    The references the machinery holds count as known: ipywidgets' registry of widgets, the
    comm manager's registry of comms, IPython's output cache (a cell's value is not the
    user's), closing's own containers (``known_holders``), and the containers in ``holders``
    (the closing's own). The candidates in ``closed_anyway`` are closed by name: what refers
    to them keeps nothing in use. ``outside``, a list, receives the members that something
    outside the group refers to, for a look at what keeps a closing's candidates. ``components``, a
    list, receives for each candidate and then for each member put into ``outside`` the group it
    waits in: the candidates in use that the same members with outside references keep in use
    are of one group, with those members; -1 for a candidate that ends, or a member that keeps
    no candidate in use."""
    from quorvex.helper.seldane import in_use_among

    candidates = list(candidates)
    if not candidates:
        return set()
    cache, also_held = _output_cache()
    looked_at = []
    using = in_use_among(candidates, [*_known, *holders, *_file_watch_cells(candidates), *cache, *_kept_traceback()],
                         also_held, _kind_of,
                         BACK_REFERENCES, list(closed_anyway), outside, components, _registered, _known_by_id[0],
                         looked_at)
    _looked_at[0] += sum(looked_at)
    return using


def _registered(members):
    """Each of ``members`` (the widgets and comms of a closing's group) once for each reference
    that a registry holds to it, looked up by key: ipywidgets' by model id (its comm's id: a
    closed widget is in none), the comm manager's by comm id."""
    from ipywidgets.widgets.widget import _instances

    comms, comm_kind = _comms(), _comm_kind()
    held = []
    for member in members:
        if isinstance(member, widgets.Widget):
            comm, registry = getattr(member, "comm", None), _instances
        elif comm_kind and isinstance(member, comm_kind):
            comm, registry = member, comms
        else:
            continue
        if comm is not None and registry is not None:
            _looked_at[0] += 1
            if registry.get(getattr(comm, "comm_id", None)) is member:
                held.append(member)
    return held


def _comms():
    """The registry of the comm manager (comm id -> comm), or None."""
    try:
        from comm import get_comm_manager

        comms = getattr(get_comm_manager(), "comms", None)
    except Exception:
        return None
    return comms if isinstance(comms, dict) else None


def _output_cache():
    """IPython's output cache, which keeps the value of every cell (a view shown as a cell's
    value) without the user binding it: ([the cache, ``Out``], [the values of its names in the
    user's namespace and its hidden copy: ``_``, ``__`` and ``___`` while they are what the
    display hook wrote there, ``_12`` while it is what the display hook wrote at prompt 12, and
    those the display hook keeps, and the last run's value]); see ``in_use``. The ``_12`` names
    are those IPython wrote lately (``_written``, as many as its cache keeps), looked up: the
    namespaces grow with every cell run (``_i12``). Once the user binds one of them
    (``_ = view``), IPython no longer writes it: it is the user's.

    The hidden copy is IPython's alone, whatever it holds: ``%reset out`` empties the cache and
    the user's ``_``, ``__`` and ``___``, and leaves theirs in the hidden copy as they were (from
    then on IPython takes the user's ``_`` for one the user bound, and writes neither again).
    The cache emptied by hand (``Out.clear()``, ``_oh.clear()``) leaves ``_12`` in both: the
    hidden copy still holds what IPython wrote there, so the user's ``_12`` is IPython's while
    it is that."""
    try:
        from IPython import get_ipython

        shell = get_ipython()
    except Exception:
        return [], []
    if shell is None:
        return [], []
    namespace = getattr(shell, "user_ns", None) or {}
    hidden = getattr(shell, "user_ns_hidden", None) or {}
    cache = namespace.get("Out")
    hook = getattr(shell, "displayhook", None)
    names = {name: value for name, value in getattr(hook, "__dict__", {}).items() if name in ("_", "__", "___")}
    also_held = list(names.values())
    looked_at = 0
    for number, name in list(_written.items()):  # the cache's names among them, and those emptied by hand
        looked_at += 1
        wrote = hidden.get(name, _ABSENT)
        if wrote is _ABSENT:  # ``%reset out``, ``%reset``: IPython let go of it
            del _written[number]
        elif wrote is not cache:
            also_held.append(wrote)  # the hidden copy's
            if namespace.get(name, _ABSENT) is wrote:  # the user's, while it is what IPython wrote
                also_held.append(wrote)
    for names_of in (namespace, hidden):
        for name, value in names.items():
            looked_at += 1
            if value is not cache and names_of.get(name, _ABSENT) is value:
                also_held.append(value)
    for name in ("_", "__", "___"):
        looked_at += 1
        value = hidden.get(name, _ABSENT)
        if value is not _ABSENT and value is not cache and value is not names.get(name, _ABSENT):
            also_held.append(value)
    _looked_at[0] += looked_at
    last = getattr(shell, "last_execution_result", None)
    if last is not None and getattr(last, "result", None) is not None:
        also_held.append(last.result)
    return [cache] if isinstance(cache, dict) else [], also_held


# The prompt numbers at which IPython's display hook wrote a cell's value, oldest first, each with
# its name (12 -> ``"_12"``), noted as each cell ends: those of the cache, and those whose name it
# left in the user's namespace and its hidden copy, the cache emptied by hand (``Out.clear()``).
# As many as IPython's cache keeps (its ``cache_size``), the latest: the hidden copy keeps every
# ``_12`` for good (trimming its cache, IPython takes the oldest names out of the user's namespace
# alone), and each question looks up each name noted. A value IPython wrote earlier is held by its
# hidden copy, in use. Only the values that may be members of a closing's group are noted: a cell
# that shows a frame or a number adds nothing.
_written = {}


def note_written(result):
    """A cell's run ended (IPython's "post_run_cell", ``result`` its record): note the prompt
    number at which the display hook wrote its value, where it did."""
    number = getattr(result, "execution_count", None)
    if type(number) is not int or getattr(result, "result", None) is None:
        return
    try:
        from IPython import get_ipython

        shell = get_ipython()
        hidden = getattr(shell, "user_ns_hidden", None) or {}
    except Exception:
        return
    name = f"_{number}"
    if hidden.get(name, _ABSENT) is result.result and _may_be_a_member(result.result):
        _written.pop(number, None)  # the latest last
        _written[number] = name
        _keep_as_many_as_the_cache(shell)


def note_the_cache():
    """Note the names IPython's cache holds now, whose values it wrote before the cells' ends were
    noted (a shell that started after quorvex was imported)."""
    try:
        from IPython import get_ipython

        shell = get_ipython()
        cache = shell.user_ns.get("Out")
        hidden = shell.user_ns_hidden
    except Exception:
        return
    if not isinstance(cache, dict) or not isinstance(hidden, dict):
        return
    noted = {number: f"_{number}" for number in sorted(number for number in cache if type(number) is int)
             if number >= 0 and number not in _written and hidden.get(f"_{number}", _ABSENT) is cache[number]
             and _may_be_a_member(cache[number])}
    if noted:
        merged = sorted({**_written, **noted}.items())  # oldest first
        _written.clear()
        _written.update(merged)
        _keep_as_many_as_the_cache(shell)


def _may_be_a_member(value):
    """Whether ``value`` may ever be a member of a closing's group (see ``_kind_of``): not a frame
    or an array (``_OUTSIDE``), a class or a module, nor a number or a text, which refer to
    nothing. It imports none of quorvex's modules: it runs as quorvex is imported."""
    try:
        if isinstance(value, (type, types.ModuleType)) or (not gc.is_tracked(value) and not isinstance(value, dict)):
            return False
        kind = type(value)
        module = (getattr(kind, "__module__", None) or "builtins").split(".")[0]
        comm_kind = _comm_kind()
        return module not in _OUTSIDE or issubclass(kind, (widgets.Widget, *((comm_kind,) if comm_kind else ())))
    except Exception:  # a class that its checks fail on: noted
        return True


def _keep_as_many_as_the_cache(shell):
    """Forget the oldest names noted beyond the size of IPython's cache."""
    size = getattr(getattr(shell, "displayhook", None), "cache_size", 0)
    size = size if type(size) is int and size > 0 else 0
    while len(_written) > size:
        del _written[next(iter(_written))]


_ABSENT = object()


def _kept_traceback():
    """What IPython keeps of the last error of a cell for ``%debug`` (``sys.last_traceback``, the
    shell's own copy): the frames of its traceback, all of them ended, and those of the functions
    that called them and have ended too (``%debug`` goes up into them), with their locals
    (``f_locals``, which IPython reads as it shows the traceback) and the extra arguments their
    calls packed for them (``*args``, ``**kwargs``), what only these refer to (the generators
    they went over and left suspended, the cells of the closures they made: ``_held_only_there``),
    and the records of cell runs
    (``ExecutionResult``, whose ``result`` is the cell's value) that they and the frames that
    called them hold, in their locals or in their closures' cells, but the shell's last, which
    ``_output_cache`` knows. A view that a cell showed is held there when the kernel's Interrupt
    landed in IPython's display of it (or an error that IPython's formatter caught), or in a hook
    at the cell's start: that is IPython's, as its output cache is, and keeps nothing in use. The
    frames stay as they are, for ``%debug``."""
    try:
        from IPython import get_ipython
        from IPython.core.interactiveshell import ExecutionResult

        shell = get_ipython()
    except Exception:
        return []
    if shell is None:
        return []
    ended, callers = {}, {}
    for tb in (getattr(sys, "last_traceback", None), getattr(getattr(shell, "InteractiveTB", None), "tb", None)):
        while tb is not None and len(ended) < _KEPT_FRAMES:
            ended[id(tb.tb_frame)] = tb.tb_frame
            tb = tb.tb_next
    for frame in list(ended.values()):
        frame = frame.f_back
        while frame is not None and id(frame) not in ended and id(frame) not in callers and len(callers) < _KEPT_FRAMES:
            callers[id(frame)] = frame
            frame = frame.f_back
    last, records = getattr(shell, "last_execution_result", None), {}
    for frame in [*ended.values(), *callers.values()]:  # what each refers to: ``f_locals`` would copy a running one's
        for value in gc.get_referents(frame):
            if type(value) is types.CellType:
                try:
                    value = value.cell_contents
                except ValueError:  # empty
                    continue
            if isinstance(value, ExecutionResult) and value is not last:
                records[id(value)] = value
    # the callers that have ended: a function's frame that runs on no thread (a generator's or a
    # coroutine's may wait to go on)
    running = _running_frames() if callers else ()
    ended.update((key, frame) for key, frame in callers.items()
                 if key not in running and not frame.f_code.co_flags & _RESUMABLE)
    # the locals of a function's frame (a module's are its namespace, which the cache knows), and
    # the extra arguments its call packed for it (``*args``, ``**kwargs``)
    read = {key: frame.f_locals for key, frame in ended.items() if frame.f_code.co_flags & inspect.CO_OPTIMIZED}
    packed = []
    for key, values in read.items():  # each frame's locals read once: reading them copies them again
        for name in _packed_arguments(ended[key].f_code):
            if type(values.get(name)) in (tuple, dict):
                packed.append(values[name])
    held = [*ended.values(), *read.values(), *packed]
    return [*held, *_held_only_there(held), *(vars(record) for record in records.values())]


# What a kept frame may hold that holds a view in turn: its closures' cells and the functions
# and tuples between them (a generator expression's function holds the cells of its closure),
# the generators it went over, left suspended, each with its own frame's locals (ipywidgets'
# text of a box goes over the keys its base class yields, and writes the text of its layout
# meanwhile), plain containers, and the change that traitlets hands a trait's observers (which
# names the widget whose trait changed: a view's checkbox set by a cell's code). A viewable is
# taken too, whatever its class (see ``_held_only_there``).
_HELD_BY_FRAMES = (types.CellType, types.FunctionType, types.MethodType, types.GeneratorType, types.CoroutineType,
                   types.AsyncGeneratorType, tuple, list, dict, set, Bunch)


def _held_only_there(held):
    """The objects that only ``held`` (the kept frames and what IPython read of them) refer to,
    and those that only they and the objects so found refer to, of the kinds a frame holds a
    view through (``_HELD_BY_FRAMES``) and the viewables, with their attributes: IPython's as
    well, since nothing reaches them but through the kept traceback. A viewable that a stopped
    build made and no interface shows (a view whose tab was taken off again) is held there
    alone, by a variable of the frame that built it or a closure of its render, and refers to
    the interface it was opened for (its manager, its section). One that anything else refers
    to (the user's, a running generator's) is left out, and so is what only it holds."""
    from quorvex.helper.seldane import Viewable, reference_counts

    found, holders = [], held
    known = {id(holder) for holder in held}
    referred = {}  # id -> [object, its references from the holders so far], for those not found yet
    while holders and len(found) < _KEPT_FRAMES * 8:
        for holder in holders:
            for value in gc.get_referents(holder):
                if (type(value) in _HELD_BY_FRAMES or isinstance(value, Viewable)) and id(value) not in known:
                    referred.setdefault(id(value), [value, 0])[1] += 1
        value = None
        entries = list(referred.values())
        objects = [entry[0] for entry in entries]
        counts = reference_counts(objects)  # each counts the entry's and the list's references too
        holders = [entry[0] for entry, count in zip(entries, counts)
                   if count - 2 == entry[1] and not _runs(entry[0])]
        del entries, objects
        for holder in holders:
            known.add(id(holder))
            del referred[id(holder)]
        found.extend(holders)
    return found


def _runs(generator):
    """Whether ``generator`` (any object) is a generator or coroutine that runs now."""
    return bool(getattr(generator, "gi_running", False) or getattr(generator, "cr_running", False)
                or getattr(generator, "ag_running", False))


def _running_frames():
    """The ids of the frames that run now, on every thread."""
    running = set()
    for frame in sys._current_frames().values():
        while frame is not None and id(frame) not in running:
            running.add(id(frame))
            frame = frame.f_back
    return running


def _packed_arguments(code):
    """The names under which a function whose code is ``code`` receives the extra arguments of a
    call, packed: its ``*args`` and ``**kwargs``, where it has them."""
    at, names = code.co_argcount + code.co_kwonlyargcount, []
    for flag in (inspect.CO_VARARGS, inspect.CO_VARKEYWORDS):
        if code.co_flags & flag:
            names.append(code.co_varnames[at])
            at += 1
    return names


_KEPT_FRAMES = 200  # a traceback of a deep recursion is not walked whole
_RESUMABLE = inspect.CO_GENERATOR | inspect.CO_COROUTINE | inspect.CO_ASYNC_GENERATOR | inspect.CO_ITERABLE_COROUTINE


def _file_watch_cells(candidates):
    """The closure cells by which anywidget's file watch holds candidate widgets (see
    ``_forget_file_watch``)."""
    cells = []
    for widget in candidates:
        if isinstance(widget, widgets.DOMWidget):
            for _, callback in file_watch_callbacks(widget):
                cells += [cell for cell in getattr(callback, "__closure__", None) or () if cell_holds(cell, widget)]
    return cells
