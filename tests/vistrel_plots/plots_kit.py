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
