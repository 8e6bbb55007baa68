"""The figure widget of a figure that plot code made, holding what plotly writes of it.

A figure shown as a cell's value is written by plotly's own JSON writer: decimals become
numbers, times their ISO text, pandas' missing values and NaN null. A figure widget sends
its traces as they are instead, and a value that JSON cannot carry fails in the kernel's
packing of the widget's message (``Can't clean for JSON``). So the plot creator's figure
holds what plotly writes of each value, and shows what the same code shows in a cell; a
value that plotly cannot write (a duration, a period, an interval, a UUID, a complex
number, bytes) fails here, as the code fails in a cell, with plotly's TypeError.

Every figure widget quorvex makes is of ``figure_widget_class``: plotly's, with its page script
given to anywidget as text, and an array of dates sent as plotly's JSON writer writes it. plotly
gives the script as a file, and anywidget then ties each instance to the file's change signal (to
reload it while it is developed) through a callback that holds the instance, with its data: a
figure closed, or one whose construction the kernel's Interrupt stopped, would live on for good.
"""

import copy
import json
import types

import numpy as np

__all__ = ["figure_widget", "figure_widget_class", "as_plotly_writes"]

# JSON's own kinds, which every writer carries as they are
_PLAIN = (str, int, float, bool, type(None))


def _written(value):
    """``value`` written and read back by plotly's JSON writer (NaN and infinity as null)."""
    from plotly.utils import PlotlyJSONEncoder

    return json.loads(json.dumps(value, cls=PlotlyJSONEncoder))


def as_plotly_writes(value):
    """A figure's property ``value`` (dicts and lists of them, arrays, numbers, texts) with every
    value a widget message cannot carry as plotly writes it. Arrays of numbers, booleans and
    dates stay arrays (the widget sends them as they are, numbers as binary buffers, dates as
    plotly writes them; float16, of which the page reads no array, as 64-bit floats)."""
    if isinstance(value, dict):
        return {key: as_plotly_writes(item) for key, item in value.items()}
    if isinstance(value, np.ndarray):
        if value.dtype.kind == "f" and value.ndim != 1 and not np.isfinite(value).all():
            # plotly's serializer sends a table of floats (the hover's `customdata`) as a list,
            # where NaN and infinity have no JSON: null, as plotly writes them
            return _written(value.tolist())
        if value.dtype.kind in "biuM" or value.dtype.kind == "f" and value.dtype.itemsize >= 4:
            return value
        if value.dtype.kind == "f":
            # float16: a missing value stays NaN, as in any other array of floats (a list would
            # hold None, which plotly takes on an axis but not as a colour)
            return value.astype("float64")
        return _written(value.tolist())  # objects, durations
    if isinstance(value, (list, tuple)):
        if all(isinstance(item, _PLAIN) and not (isinstance(item, float) and not np.isfinite(item)) for item in value):
            return list(value)
        return [as_plotly_writes(item) for item in value] if any(
            isinstance(item, (dict, list, tuple, np.ndarray)) for item in value) else _written(list(value))
    if isinstance(value, _PLAIN) and not (isinstance(value, float) and not np.isfinite(value)):
        return value
    return _written(value)


def _to_the_page(value, widget_manager):
    """A figure widget's synced ``value`` as sent to the page: plotly's serializer, with every
    array of dates written as plotly's JSON writer writes it (its ISO texts at the array's unit,
    as ``fig.show()`` sends them). plotly's serializer writes such an array with ``tolist()``,
    which gives integers at nanoseconds (and at any unit finer than microseconds), which the page
    draws on a number axis."""
    from plotly.serializers import _py_to_js

    if isinstance(value, dict):
        return {key: _to_the_page(item, widget_manager) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [_to_the_page(item, widget_manager) for item in value]
    if isinstance(value, np.ndarray) and value.dtype.kind == "M":
        return np.datetime_as_string(value).tolist()
    return _py_to_js(value, widget_manager)


_figure_widget_class = []


def figure_widget_class():
    """plotly's ``FigureWidget``, its page script given as text, so that nothing but its holders
    keeps an instance alive, and its figure (its traces, layout and the messages that change them)
    reaching the page as plotly writes it for a cell (``_to_the_page``). Named as plotly's own,
    wherever a figure is told by its class's name."""
    if not _figure_widget_class:
        import plotly.graph_objs as go
        from plotly.serializers import custom_serializers

        body = {"_esm": str(go.FigureWidget._esm)}  # its text, whether plotly gives a file or text
        for name, trait in go.FigureWidget.class_traits(sync=True).items():
            if trait.metadata.get("to_json") is custom_serializers["to_json"]:
                body[name] = copy.copy(trait)
                body[name].metadata = {**trait.metadata, "to_json": _to_the_page}
        cls = types.new_class("FigureWidget", (go.FigureWidget,), exec_body=lambda namespace: namespace.update(body))
        cls.__module__ = go.FigureWidget.__module__
        cls.__qualname__ = go.FigureWidget.__qualname__
        _figure_widget_class.append(cls)
    return _figure_widget_class[0]


def figure_widget(figure):
    """A ``FigureWidget`` of ``figure`` (a figure, or what plotly accepts as one) whose traces,
    layout and frames hold what plotly writes of them."""
    import plotly.graph_objs as go

    figure = go.Figure(figure)
    written = {"data": [as_plotly_writes(trace.to_plotly_json()) for trace in figure.data],
            "layout": as_plotly_writes(figure.layout.to_plotly_json())}
    if figure.frames:
        written["frames"] = [as_plotly_writes(frame.to_plotly_json()) for frame in figure.frames]
    return figure_widget_class()(written)
