"""Helpers of the plot widget tests: find the figure and sliders inside a widget."""


def figure_of(widget):
    """The plotly figure inside a widget that the views return (depth-first)."""
    import plotly.graph_objs as go

    if isinstance(widget, go.FigureWidget):
        return widget
    for child in getattr(widget, "children", ()):
        found = figure_of(child)
        if found is not None:
            return found
    return None


def sliders_of(widget):
    import ipywidgets

    if isinstance(widget, ipywidgets.IntSlider):
        return [widget]
    return [s for child in getattr(widget, "children", ()) for s in sliders_of(child)]


def axis_title(layout, name):
    axis = layout[name]
    return None if axis is None or axis.title is None else axis.title.text


def numpy_edges(values, n):
    """numpy's n equal-width bins over the finite values (as float64). Where doubles cannot cut the range
    into n bins (numpy refuses: "Too many bins for data range"), numpy's edges for as many bins as
    they can; a constant beyond 2**53, whose half units are lost, spans its neighbouring doubles; a range
    wider than the largest double (whose edges numpy makes no numbers), numpy's edges over half of each
    value, doubled (which is exact)."""
    import numpy as np

    values = np.asarray(values, dtype=float)
    values = values[np.isfinite(values)]
    low, high = values.min(), values.max()
    if float(high) - float(low) == float("inf"):
        return numpy_edges(values / 2, n) * 2
    if low == high and low - 0.5 == high + 0.5:
        low, high = np.nextafter(low, -np.inf), np.nextafter(high, np.inf)
    for m in range(n, 0, -1):
        try:
            edges = np.histogram_bin_edges(values, bins=m, range=(low, high))
        except ValueError:
            continue
        if np.all(edges[:-1] < edges[1:]):  # numpy before 2.1 gives such edges without a word
            return edges
    raise AssertionError("no bins")
