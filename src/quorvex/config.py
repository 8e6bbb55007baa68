"""Options of quorvex.

Read an option with ``get_option(key)``; change it with ``set_option(key, value)``
or, for a limited time, with ``with option_context(key, value): ...``.

Options and their defaults:

===========================================  =======  ===========================================
key                                          default  meaning
===========================================  =======  ===========================================
``"global.undo_levels"``                     5        how many steps can be undone (int >= 0)
``"global.show_live_code_export"``           True     write the code of all steps into the cell
``"global.export_transformation_descriptions"`` False  put a "# Step: ..." comment above each step
``"global.random_seed"``                     42       seed of every random sample and score
``"plotly.row_limit"``                       10000    rows above which plots sample their data
===========================================  =======  ===========================================

Module attributes (read and written by the display hook):

- ``SHOW_QUORVEX_UI``: a displayed frame opens in the interactive interface when
  true, as pandas' static table when false (the user's last switch sets it).
- ``SHOW_NEW_VERSION_NOTIFICATION``: set to False once the user opened the
  interactive interface.
"""

import contextlib
import sys

SHOW_QUORVEX_UI = False
SHOW_NEW_VERSION_NOTIFICATION = True

_DEFAULTS = {
    "global.undo_levels": 5,
    "global.show_live_code_export": True,
    "global.export_transformation_descriptions": False,
    "global.random_seed": 42,
    "plotly.row_limit": 10000,
}


def _check_int(minimum, maximum=None):
    def check(key, value):
        if isinstance(value, bool) or not isinstance(value, int):
            raise TypeError(f"The option {key!r} must be an int, not {type(value).__name__}")
        if value < minimum or (maximum is not None and value > maximum):
            upper = "" if maximum is None else f" and <= {maximum}"
            raise ValueError(f"The option {key!r} must be >= {minimum}{upper}, not {value}")
        return value

    return check


def _check_bool(key, value):
    return bool(value)


_VALIDATORS = {
    # a count of steps: any count a session can reach fits into sys.maxsize
    "global.undo_levels": _check_int(0, sys.maxsize),
    "global.show_live_code_export": _check_bool,
    "global.export_transformation_descriptions": _check_bool,
    "global.random_seed": _check_int(0, 2**32 - 1),
    "plotly.row_limit": _check_int(1),
}

_options = dict(_DEFAULTS)


def _known(key):
    if key not in _DEFAULTS:
        raise KeyError(f"Unknown quorvex option {key!r}; known options: {', '.join(sorted(_DEFAULTS))}")


def get_option(key):
    """Return the current value of the option ``key`` (KeyError for an unknown key)."""
    _known(key)
    return _options[key]


def set_option(key, value):
    """Set the option ``key`` to ``value``; the value is checked against the option's type."""
    _known(key)
    _options[key] = _VALIDATORS[key](key, value)


def reset_option(key=None):
    """Set one option (or all, when ``key`` is None) back to its default."""
    if key is None:
        _options.clear()
        _options.update(_DEFAULTS)
        return
    _known(key)
    _options[key] = _DEFAULTS[key]


@contextlib.contextmanager
def option_context(key, value):
    """Set an option for the duration of a ``with`` block, then restore its value."""
    previous = get_option(key)
    set_option(key, value)
    try:
        yield
    finally:
        _options[key] = previous
