"""The histogram of one numeric column with a bin slider."""

import ipywidgets as widgets


class InteractiveHistogram(widgets.VBox):
    """A histogram over the whole column ``df[series_name]``; a slider sets the bins.

    The bins are counted in the kernel (numpy, over the column's finite values) and
    drawn as bars, so the page receives one bar per bin however long the column is.
    """

    def __init__(self, df, series_name, **kwargs):
        super().__init__()
        import plotly.graph_objs as go

        from quorvex.views.figure_widgets import figure_widget_class
        from quorvex.vistrel.constants import DEFAULT_N_BINS, MAX_N_BINS, MIN_N_BINS
        from quorvex.vistrel.utils import _float_values, create_bin_slider

        self.series = df[series_name]
        self._label = series_name
        # read once as float64 (no copy for a float64 column); every slider move counts from it
        self._values = _float_values(self.series)
        self.figure = figure_widget_class()(
            # each bar stands on its bin's lower edge (x) over the bin's width, as the bars of the class
            # views: plotly.js draws it from x + offset to that plus the width, the bin's edges however
            # narrow the bin is for its magnitude; a bar centred on its bin's middle, which rounds, would
            # stand beside a bin a few doubles wide, and the middle of two edges near the largest double
            # overflows
            data=[go.Bar(offset=0,
                         hovertemplate="%{customdata[0]:.4g} to %{customdata[1]:.4g}: %{y}<extra></extra>")],
            # no width of its own: it takes its box's (the page draws it again at that width)
            layout=dict(height=300, margin=dict(l=10, r=10, t=10, b=10), xaxis_title=str(series_name), bargap=0),
        )
        self._draw(DEFAULT_N_BINS)
        self.slider = create_bin_slider(n_bins=DEFAULT_N_BINS, n_min_bins=MIN_N_BINS, n_max_bins=MAX_N_BINS)
        self.slider.observe(self._bins_did_change, names="value")
        self.children = [self.figure, self.slider]

    def _draw(self, n_bins):
        """numpy's bins over the finite values, counted in the kernel; where doubles cannot cut
        the column's range into ``n_bins`` (a narrow range for its magnitude), as many as they
        can, which the figure notes."""
        import numpy as np

        from quorvex.vistrel.__modules__ import _tile_counts
        from quorvex.vistrel.utils import _bins_note, _note_bins

        tiles, edges, _ = _tile_counts(self._values, None, int(n_bins), 1, True)
        counts = tiles[0] if len(edges) else np.zeros(0, dtype="int64")
        with self.figure.batch_update():
            bars = self.figure.data[0]
            bars.x = edges[:-1]
            bars.y = counts
            bars.width = np.diff(edges)
            bars.customdata = np.column_stack([edges[:-1], edges[1:]])
            _note_bins(self.figure, [_bins_note(self._label, n_bins, len(counts))])

    def _bins_did_change(self, change):
        self._draw(change["new"])
