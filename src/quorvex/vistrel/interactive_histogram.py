"""The histogram of one numeric column with a bin slider."""

import ipywidgets as widgets


class InteractiveHistogram(widgets.VBox):
    """A histogram over the whole column ``df[series_name]``; a slider sets the bins.

    The bins are counted in the kernel (numpy, over the column's finite values) and
    drawn as bars, so the page receives one bar per bin however long the column is.
    """

    def __init__(self, df, series_name, **kwargs):
        super().__init__()
        import numpy as np
        import pandas as pd
        import plotly.graph_objs as go

        from quorvex.vistrel.constants import DEFAULT_N_BINS, MAX_N_BINS, MIN_N_BINS
        from quorvex.vistrel.utils import create_bin_slider

        self.series = df[series_name]
        values = pd.to_numeric(self.series, errors="coerce").to_numpy(dtype="float64", na_value=np.nan)
        self._values = values[np.isfinite(values)]
        self.figure = go.FigureWidget(
            data=[go.Bar(hovertemplate="%{customdata[0]:.4g} to %{customdata[1]:.4g}: %{y}<extra></extra>")],
            # no width of its own: it takes its box's (the page draws it again at that width)
            layout=dict(height=300, margin=dict(l=10, r=10, t=10, b=10), xaxis_title=str(series_name), bargap=0),
        )
        self._draw(DEFAULT_N_BINS)
        self.slider = create_bin_slider(n_bins=DEFAULT_N_BINS, n_min_bins=MIN_N_BINS, n_max_bins=MAX_N_BINS)
        self.slider.observe(self._bins_did_change, names="value")
        self.children = [self.figure, self.slider]

    def _draw(self, n_bins):
        import numpy as np

        counts, edges = np.histogram(self._values, bins=int(n_bins))
        with self.figure.batch_update():
            bars = self.figure.data[0]
            bars.x = (edges[:-1] + edges[1:]) / 2
            bars.y = counts
            bars.width = np.diff(edges)
            bars.customdata = np.column_stack([edges[:-1], edges[1:]])

    def _bins_did_change(self, change):
        self._draw(change["new"])
