"""Line plots over a datetime column."""

import ipywidgets as widgets


def _line_figure(x, y, x_title, y_title):
    import plotly.graph_objs as go

    from quorvex.vistrel.utils import _figure_widget, plotly_values

    return _figure_widget(
        data=[go.Scattergl(x=plotly_values(x), y=plotly_values(y), mode="lines")],
        layout=dict(height=350, margin=dict(l=10, r=10, t=10, b=10), xaxis_title=x_title, yaxis_title=y_title),
    )


class UnivariateTimeseriesPlot(widgets.VBox):
    """The number of rows per point in time of the datetime column ``series_name``."""

    def __init__(self, df, series_name, **kwargs):
        super().__init__()
        counts = df[series_name].value_counts().sort_index()
        self.figure = _line_figure(counts.index, counts.values, str(series_name), "count")
        self.children = [self.figure]


class BivariateTimeseriesPlot(widgets.VBox):
    """Column ``y`` over the datetime column ``x``."""

    def __init__(self, df, x, y, **kwargs):
        super().__init__()
        data = df[[x, y]].dropna(subset=[x]).sort_values(x)
        self.figure = _line_figure(data[x], data[y], str(x), str(y))
        self.children = [self.figure]
