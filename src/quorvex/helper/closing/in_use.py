"""What is still in use: the question Python's cyclic collector asks, over the group that a
closing would end alone (``in_use_among`` of ``quorvex.helper.seldane``), with the references
that the machinery holds known: ipywidgets' and the comm manager's registries, IPython's
output cache, anywidget's file watch and closing's own containers."""

import functools

import ipywidgets as widgets

from quorvex.helper.closing.letting_go import cell_holds, file_watch_callbacks
from quorvex.helper.closing.walk import BACK_REFERENCES

__all__ = ["in_use", "known_holders"]

# Containers of closing's own (what it set aside, what it watches), registered by the module
# that keeps them: their references are known.
_known = []


def known_holders(*containers):
    """Have ``in_use`` count the references that ``containers`` hold as known; a callable among
    them gives, when asked, a list of such containers (those of the moment)."""
    _known.extend(containers)


# Packages whose objects hold no part of an interface, or the whole process (the kernel, the
# shell, the event loop): the group of a closing does not reach into them. Frames and arrays
# are data. A comm is looked into: it holds its widget's message handler.
_OUTSIDE = frozenset({"pandas", "numpy", "IPython", "ipykernel", "jupyter_client", "zmq", "tornado", "asyncio",
                      "threading", "concurrent", "logging", "_io", "io", "socket", "selectors"})


def _kind_of(kind):
    """What an object of the type ``kind`` is to the group of a closing (see ``in_use``): 3 a
    widget (a member when the closing would close it, else in use elsewhere), 2 a viewable or
    a manager (a member, whose back-references keep nothing in use), 1 any other member
    (containers, callables, comms, plotly figures, quorvex's objects and the user's), 0
    outside the group (``_OUTSIDE``)."""
    from quorvex.helper.seldane import Viewable
    from quorvex.hobrick import Hobrick

    if issubclass(kind, widgets.Widget):
        return 3
    if issubclass(kind, (Viewable, Hobrick)):
        return 2
    if issubclass(kind, _comm_kind()):
        return 1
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
    The cost follows the size of the group, not what the user holds.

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
    from ipywidgets.widgets.widget import _instances

    from quorvex.helper.seldane import in_use_among

    candidates = list(candidates)
    if not candidates:
        return set()
    known = [_instances, _comms(), *_known_now(), *holders, *_file_watch_cells(candidates)]
    cache, also_held = _output_cache()
    return in_use_among(candidates, [holder for holder in known + cache if holder is not None], also_held,
                        _kind_of, BACK_REFERENCES, list(closed_anyway), outside, components)


def _known_now():
    return [held for known in _known for held in (known() if callable(known) else [known])]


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
    value) without the user binding it: ([the cache, ``Out``], [the values of its names
    ``_``, ``__``, ``___``, ``_12`` ... in the user's namespace and its hidden copy, those the
    display hook keeps, and the last run's value]); see ``in_use``."""
    try:
        from IPython import get_ipython

        shell = get_ipython()
    except Exception:
        return [], []
    if shell is None:
        return [], []
    namespace = getattr(shell, "user_ns", None) or {}
    cache = namespace.get("Out")
    hook = getattr(shell, "displayhook", None)
    hook_values = {name: value for name, value in getattr(hook, "__dict__", {}).items() if name in ("_", "__", "___")}
    also_held = [value for names in (namespace, getattr(shell, "user_ns_hidden", None) or {})
                 for name, value in list(names.items()) if _is_the_caches(name, value, cache, hook_values)]
    also_held += list(hook_values.values())
    last = getattr(shell, "last_execution_result", None)
    if last is not None and getattr(last, "result", None) is not None:
        also_held.append(last.result)
    return [cache] if isinstance(cache, dict) else [], also_held


def _is_output_cache_name(name):
    """Whether ``name`` is one of IPython's output cache (``_``, ``__``, ``___``, ``_12``, and
    the cache itself: ``Out``, ``_oh``)."""
    return isinstance(name, str) and (name in ("_", "__", "___", "Out", "_oh") or name[:1] == "_" and name[1:].isdigit())


def _is_the_caches(name, value, cache, hook_values):
    """Whether the namespace's ``name`` holds the output cache's own ``value``: ``_``, ``__``
    and ``___`` while they are what the display hook wrote there, ``_12`` while it is ``Out[12]``.
    Once the user binds one of them (``_ = view``), IPython no longer writes it: it is the user's."""
    if not _is_output_cache_name(name) or value is cache or name in ("Out", "_oh"):
        return False
    if name in hook_values:
        return value is hook_values[name]
    if name[1:].isdigit():
        return isinstance(cache, dict) and cache.get(int(name[1:])) is value
    return False


def _file_watch_cells(candidates):
    """The closure cells by which anywidget's file watch holds candidate widgets (see
    ``_forget_file_watch``)."""
    cells = []
    for widget in candidates:
        if isinstance(widget, widgets.DOMWidget):
            for _, callback in file_watch_callbacks(widget):
                cells += [cell for cell in getattr(callback, "__closure__", None) or () if cell_holds(cell, widget)]
    return cells
