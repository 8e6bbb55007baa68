"""Access to the notebook user's namespace, and the frames quorvex bound in it."""

import weakref

_fallback_symbols = {}


def get_user_symbols():
    """Return the user's live namespace dict.

    Inside IPython this is the shell's ``user_ns``: a name bound in it becomes a
    variable of the user. Without a shell (plain Python, tests) it is one
    module-level dict that stays the same object for the whole process.
    """
    try:
        from IPython import get_ipython

        shell = get_ipython()
    except Exception:
        shell = None
    if shell is not None and isinstance(getattr(shell, "user_ns", None), dict):
        return shell.user_ns
    return _fallback_symbols


# id(frame) -> (weak reference to the frame, the names quorvex bound it under). Frames
# are not hashable and must not be kept alive: an entry leaves with its frame.
_noted_frames = {}


def note_bound_frame(name, frame):
    """Record that quorvex bound ``frame`` under ``name`` (a loader's frame, a step's result).

    An object without weak references is not recorded.
    """
    key = id(frame)
    entry = _noted_frames.get(key)
    if entry is None or entry[0]() is not frame:

        def forget(reference):
            if _noted_frames.get(key, (None,))[0] is reference:
                del _noted_frames[key]

        try:
            entry = _noted_frames[key] = (weakref.ref(frame, forget), set())
        except TypeError:
            return
    entry[1].add(name)


def holds_bound_frame(symbols, name):
    """Whether ``symbols[name]`` is a frame quorvex bound under ``name``.

    Compared by identity: a variable the user assigned since (another frame, None,
    any other object) is not, unless the user assigned the very same frame again.
    """
    held = symbols.get(name)
    entry = _noted_frames.get(id(held))
    return entry is not None and entry[0]() is held and name in entry[1]
