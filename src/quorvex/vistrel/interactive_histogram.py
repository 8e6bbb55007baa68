"""The histogram of one numeric column with a bin slider."""

import ipywidgets as widgets


class InteractiveHistogram(widgets.VBox):
    """A histogram over the whole column ``df[series_name]``; a slider sets the bins."""

    def __init__(self, df, series_name, **kwargs):
        super().__init__()
        import plotly.graph_objs as go

        from quorvex.vistrel.constants import DEFAULT_N_BINS, MAX_N_BINS, MIN_N_BINS
        from quorvex.vistrel.utils import create_bin_slider

        self.series = df[series_name]
        self.figure = go.FigureWidget(
            data=[go.Histogram(x=self.series, nbinsx=DEFAULT_N_BINS)],
            layout=dict(height=300, margin=dict(l=10, r=10, t=10, b=10), xaxis_title=str(series_name)),
        )
        self.slider = create_bin_slider(n_bins=DEFAULT_N_BINS, n_min_bins=MIN_N_BINS, n_max_bins=MAX_N_BINS)
        self.slider.observe(self._bins_did_change, names="value")
        self.children = [self.figure, self.slider]

    def _bins_did_change(self, change):
        self.figure.data[0].nbinsx = change["new"]
