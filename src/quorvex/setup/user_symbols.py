"""Access to the notebook user's namespace."""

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
