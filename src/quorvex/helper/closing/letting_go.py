"""Letting go of what nothing holds.

``let_go(owner)`` breaks the cycles that an ``owner`` shown unreachable (a widget that
was closed, a viewable of a closed tab, a step of a closed interface's manager) is part of:

- its callbacks are forgotten: ipywidgets' dispatchers (clicks, messages, submits),
  the kit's ``Callbacks`` and traitlets' observers;
- a plotly figure's parts (traces, layout and what they hold) are untied from it
  (``_untie_figure``);
- its references to frames (pandas and numpy data), data frame managers, viewables,
  outlets (windows and their stacked views), plotly figures and callables (bound methods,
  closures, partials) are dropped, also where a list, tuple or dict it holds lists one of
  them. An attribute that its class also defines falls back to the class's value (a
  viewable's outlet becomes the placeholder outlet again); another becomes None, or an
  empty container of its kind;
- a closed widget lets go of the widgets it showed (``_forget_shown``).

Whatever else the owner holds (texts, settings, its layout) stays, so the owner can still be
looked at. A manager is never let go: its cycles run through its section, its wrangler and
its steps, which let go of it when they end.
"""

import functools
import inspect
import sys
import types
import weakref

import ipywidgets as widgets

from quorvex.helper.closing.walk import keys_that_may_hold_widgets, outlet_kinds

__all__ = ["let_go", "close_widget", "forget_callbacks", "file_watch_callbacks", "cell_holds",
           "let_go_of_unopened_widgets"]


# anywidget ties every instance of a class whose front-end code is a file (a plotly
# FigureWidget) to that file's change signal, to reload the code while it is developed,
# through a callback that holds the instance: a closed figure would live on for ever.
_WATCHED_FILE_KEYS = ("_esm", "_css")


_watched_classes = weakref.WeakKeyDictionary()  # class -> whether it brings a watched file


def _file_signals(cls):
    """The change signals of the files that ``cls`` and its bases bring (most classes bring none:
    known once per class, which is all that is kept of it)."""
    if _watched_classes.get(cls) is False:
        return []
    signals = [signal for base in cls.__mro__ for key in _WATCHED_FILE_KEYS
               for signal in [getattr(base.__dict__.get(key), "changed", None)]
               if signal is not None and callable(getattr(signal, "disconnect", None))]
    _watched_classes[cls] = bool(signals)
    return signals


def file_watch_callbacks(widget):
    """(signal, callback) for each callback by which anywidget's file watch holds ``widget``."""
    found = []
    for signal in _file_signals(type(widget)):
        slots = getattr(signal, "_slots", None)
        if slots:
            for slot in list(slots):
                dereference = getattr(slot, "dereference", None)
                callback = dereference() if callable(dereference) else None
                if callback is not None and any(cell_holds(cell, widget) for cell in getattr(callback, "__closure__", None) or ()):
                    found.append((signal, callback))
    return found


def cell_holds(cell, value):
    try:
        return cell.cell_contents is value
    except ValueError:  # an empty cell
        return False


def _forget_file_watch(widget):
    """Disconnect the callbacks by which anywidget's file watch holds ``widget``. Any
    other shape of anywidget's machinery is left as it is."""
    if isinstance(widget, widgets.DOMWidget):
        for signal, callback in file_watch_callbacks(widget):
            signal.disconnect(callback)


def _watched_file_signals():
    """The change signals of the files that anywidget's classes bring, found from the classes
    (a class that brings a file keeps it in its own namespace; the class anywidget makes for each
    instance brings none of its own)."""
    try:
        from anywidget import AnyWidget
    except ImportError:
        return []
    signals, classes, seen = {}, [AnyWidget], set()
    while classes:
        cls = classes.pop()
        if id(cls) in seen:
            continue
        seen.add(id(cls))
        for key in _WATCHED_FILE_KEYS:
            signal = getattr(cls.__dict__.get(key), "changed", None)
            if signal is not None and callable(getattr(signal, "disconnect", None)):
                signals[id(signal)] = signal
        classes.extend(cls.__subclasses__())
    return list(signals.values())


def _never_opened(widget):
    """Whether ``widget`` has never had a comm: its construction stopped before it opened (a
    closed one has had one, and says so)."""
    return getattr(widget, "comm", None) is None and "_repr_mimebundle_" not in vars(widget)


def _constructed_now(values):
    """The ids of ``values`` whose construction runs now, on any thread: a constructor's frame
    (``__init__``) that runs names one. Only those frames' locals are read: reading a running
    frame's locals copies them into a dictionary that the frame keeps while it runs (the kernel's
    own frames run for good), whose references would keep what they name in use."""
    wanted, found = {id(value) for value in values}, set()
    for frame in sys._current_frames().values():
        while frame is not None:
            if frame.f_code.co_name == "__init__" and frame.f_code.co_flags & inspect.CO_OPTIMIZED:
                found.update(id(value) for value in frame.f_locals.values() if id(value) in wanted)
            frame = frame.f_back
    return found


def let_go_of_unopened_widgets():
    """anywidget ties an instance to its class's file change signal as its construction begins,
    before it is a widget that anyone knows (it has no comm yet, and no build has noted it): one
    whose construction stopped there (a plotly figure that the kernel's Interrupt stopped) would
    live on for ever, with its data. Disconnect every one that never opened and whose
    construction does not run on now (here, a build inside it, or on another thread), and let go
    of it; how many. A build that did not complete calls it."""
    unopened = _unopened_file_watches()
    if not unopened:
        return 0
    running = _constructed_now([entry[2] for entry in unopened])
    ended = 0
    while unopened:
        signal, callback, widget = unopened.pop()
        if id(widget) not in running:
            signal.disconnect(callback)
            let_go(widget)
            ended += 1
    return ended


def _unopened_file_watches():
    """(signal, callback, widget) for each callback by which anywidget's file watch holds a widget
    that never opened."""
    unopened = []
    for signal in _watched_file_signals():
        for slot in list(getattr(signal, "_slots", None) or ()):
            dereference = getattr(slot, "dereference", None)
            callback = dereference() if callable(dereference) else None
            for cell in getattr(callback, "__closure__", None) or ():
                try:
                    widget = cell.cell_contents
                except ValueError:
                    continue
                if isinstance(widget, widgets.Widget) and _never_opened(widget):
                    unopened.append((signal, callback, widget))
    return unopened


def close_widget(widget):
    """Close ``widget`` and let it go: nothing of the widget machinery keeps it alive, and
    it keeps nothing alive in turn (see ``let_go``)."""
    widget.close()
    _forget_file_watch(widget)
    let_go(widget)


_CALLABLES = (types.FunctionType, types.MethodType, functools.partial)


def _link_types():
    """The kinds of values that a closed owner drops (see the module's documentation): plotly's
    figures too once plotly is imported, which may be after the first closing."""
    plotly_types = sys.modules.get("plotly.basedatatypes")  # a figure holds its data and its parts
    return _link_types_with(getattr(plotly_types, "BaseFigure", None))


@functools.cache
def _link_types_with(figure_kind):
    import numpy as np
    import pandas as pd

    kinds = [pd.DataFrame, pd.Series, pd.Index, np.ndarray, *_CALLABLES]
    if figure_kind is not None:
        kinds.append(figure_kind)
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


def forget_callbacks(owner, values):
    """A closed ``owner`` calls nothing again: its observers and the callbacks of the
    dispatchers among ``values`` (clicks, messages, edits, the kit's ``Callbacks``) are
    forgotten, and with them what they hold, which reference counting then frees."""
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
    # a figure whose construction stopped may lack any of them
    parts = [*(getattr(owner, "_data_objs", None) or ()), getattr(owner, "_layout_obj", None),
             *(getattr(owner, "_frame_objs", None) or ())]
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


def _forget_shown(widget, traits):
    """A closed ``widget`` lets go of the widgets it showed (its children, a tab's pages):
    something outside may still name it (IPython's output cache keeps every cell's value),
    and through it they would live on with all they hold. Its values are set in place, as
    a closed widget tells the page nothing."""
    for name in keys_that_may_hold_widgets(widget):
        value = traits.get(name)
        if isinstance(value, (list, tuple)) and any(isinstance(item, widgets.Widget) for item in value):
            traits[name] = type(value)()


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
    forget_callbacks(owner, list(attributes.values()) + trait_values)
    _untie_figure(owner)
    if isinstance(owner, widgets.Widget) and isinstance(traits, dict):
        _forget_shown(owner, traits)
    links = _link_types() + outlet_kinds["links"]
    for name, value in list(attributes.items()):
        if name == "_trait_values" or not _is_link(value, links):
            continue
        if hasattr(type(owner), name):
            del attributes[name]
        else:
            attributes[name] = _empty_like(value)
