"""Letting go: what is closed frees its frames by reference counting alone.

An interface is a web of objects that refer to each other: a button's click callback
holds the view that made the button, the view holds its data frame manager, the
manager holds the view's section as an observer, a widget's observers and message
handlers are its own bound methods. Closing the widgets (their comms) leaves that web
in memory as garbage cycles, and with it every frame it holds, until Python's cyclic
collector runs a full pass, which it seldom does.

``let_go(owner)`` breaks the cycles that a closed ``owner`` (a widget that was closed,
a viewable of a closed tab, a step of a closed interface's manager) is part of:

- its callbacks are forgotten: ipywidgets' dispatchers (clicks, messages, submits),
  the kit's ``Callbacks`` and traitlets' observers;
- a plotly figure's parts (traces, layout and what they hold) are untied from it
  (``_untie_figure``);
- its references to frames (pandas and numpy data), data frame managers, viewables,
  outlets (windows and their stacked views) and callables (bound methods, closures,
  partials) are dropped, also where a list, tuple or dict it holds lists one of them.
  An attribute that its class also defines falls back to the class's value (a
  viewable's outlet becomes the placeholder outlet again); another becomes None, or
  an empty container of its kind.

Whatever else the owner holds (child widgets, texts, settings) stays, so the owner
can still be looked at. The manager itself is never let go: its cycles run through
its section, its wrangler and its steps, which let go of it.
"""

import functools
import sys
import types

__all__ = ["let_go"]

_CALLABLES = (types.FunctionType, types.MethodType, functools.partial)


@functools.cache
def _link_types():
    """The kinds of values that a closed owner drops (see the module's documentation)."""
    import numpy as np
    import pandas as pd

    from quorvex.helper.gui_outlets import Window, WindowToBeOverriden, _ViewEntry

    kinds = [pd.DataFrame, pd.Series, pd.Index, np.ndarray, Window, WindowToBeOverriden, _ViewEntry, *_CALLABLES]
    try:
        from quorvex.helper.seldane import Viewable
        from quorvex.hobrick import Hobrick
    except ImportError:  # not built (yet)
        pass
    else:
        kinds += [Viewable, Hobrick]
    return tuple(kinds)


def _is_link(value, links):
    if isinstance(value, links):
        return True
    if isinstance(value, (list, tuple)):
        return any(isinstance(item, links) for item in value)
    if isinstance(value, dict):
        return any(isinstance(item, links) for item in value.values())
    return False


def _forget_callbacks(owner, values):
    from ipywidgets.widgets.widget import CallbackDispatcher

    from quorvex.widgets.widget_core import Callbacks

    for value in values:
        if isinstance(value, CallbackDispatcher):
            value.callbacks = []
        elif isinstance(value, Callbacks):
            value.clear()
    notifiers = getattr(owner, "_trait_notifiers", None)
    if isinstance(notifiers, dict):
        notifiers.clear()


def _untie_figure(owner):
    """A plotly figure's traces and layout, and every part inside them (a marker, an axis,
    the template), refer back to the part that holds them, and keep their handlers (a
    click on a cell, a change of range) in lists and dicts of their own. The handlers are
    forgotten and each part lets go of the part above it, so that the parts, the data they
    show and what the handlers held go with the figure. The figure keeps its data and
    layout (``to_dict`` still gives them); its parts, on their own, show none."""
    plotly_types = sys.modules.get("plotly.basedatatypes")  # no figure was ever made without it
    if plotly_types is None or not isinstance(owner, plotly_types.BaseFigure):
        return
    parts = [*owner._data_objs, owner._layout_obj, *getattr(owner, "_frame_objs", ())]
    while parts:
        part = parts.pop()
        if not isinstance(part, plotly_types.BasePlotlyType):
            continue
        for name, value in vars(part).items():
            if name.endswith("_callbacks") and isinstance(value, (list, dict)):
                value.clear()
        parts.extend(part._compound_props.values())
        for array in part._compound_array_props.values():
            parts.extend(array or ())
        part._parent = None


def _empty_like(value):
    if type(value) in (list, tuple, dict):
        return type(value)()
    return None


def let_go(owner):
    """Break the cycles that the closed ``owner`` is part of (see the module's documentation)."""
    try:
        attributes = vars(owner)
    except TypeError:
        return
    traits = getattr(owner, "_trait_values", None)
    trait_values = list(traits.values()) if isinstance(traits, dict) else []
    _forget_callbacks(owner, list(attributes.values()) + trait_values)
    _untie_figure(owner)
    links = _link_types()
    for name, value in list(attributes.items()):
        if name == "_trait_values" or not _is_link(value, links):
            continue
        if hasattr(type(owner), name):
            del attributes[name]
        else:
            attributes[name] = _empty_like(value)
