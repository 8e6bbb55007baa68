"""Helpers of the plot widgets and score views (imported by name by ``__modules__``)."""

import html

import ipywidgets as widgets
import numpy as np
import pandas as pd


# ---------------------------------------------------------------- bins


def create_bin_slider(n_bins=10, n_min_bins=2, n_max_bins=100, orientation="horizontal", step=1,
                      description="Bins", readout=True, readout_format="d"):
    """An integer slider for a number of bins; observe ``value`` for changes."""
    return widgets.IntSlider(value=n_bins, min=n_min_bins, max=n_max_bins, step=step, orientation=orientation,
                             description=description, readout=readout, readout_format=readout_format,
                             continuous_update=False)


def _get_bin_settings(series, n):
    """A plotly histogram bin setting (``xbins``/``ybins``) of ``n`` bins over the series' values."""
    values = pd.to_numeric(series, errors="coerce").dropna()
    if values.empty:
        return dict(start=0, end=1, size=1)
    start, end = float(values.min()), float(values.max())
    size = (end - start) / max(int(n), 1) or 1.0
    return dict(start=start, end=end + size * 1e-9, size=size)


def get_lower_bounds_of_bins(bins):
    """The lower bound of each bin (pandas Intervals or (low, high) pairs), in order."""
    return [getattr(b, "left", b[0] if isinstance(b, (tuple, list)) else b) for b in bins]


def _binned(series, n):
    return pd.cut(pd.to_numeric(series, errors="coerce"), bins=int(n), include_lowest=True)


def compute_numeric_to_numeric_heatmap_data(df_complete, x, y, n_bins, frequencies=True):
    """x bins, rows per x bin, y bins, rows per y bin and a (y bins × x bins) matrix.

    With ``frequencies`` each tile holds its share of the rows of its x bin, else a count.
    """
    nx, ny = n_bins
    data = df_complete[[x, y]].dropna()
    xb, yb = _binned(data[x], nx), _binned(data[y], ny)
    table = pd.crosstab(yb, xb, dropna=False)
    x_counts, y_counts = table.sum(axis=0), table.sum(axis=1)
    matrix = table.to_numpy(dtype=float)
    if frequencies:
        with np.errstate(invalid="ignore", divide="ignore"):
            matrix = np.where(x_counts.to_numpy() > 0, matrix / x_counts.to_numpy(), 0.0)
    return list(table.columns), x_counts.to_numpy(), list(table.index), y_counts.to_numpy(), matrix


def compute_numeric_to_cat_heatmap_data(df, num, cat, n):
    """As for two numeric columns, with the categories of ``cat`` in place of the y bins."""
    data = df[[num, cat]].dropna()
    xb = _binned(data[num], n)
    table = pd.crosstab(data[cat].astype(str), xb, dropna=False)
    x_counts, y_counts = table.sum(axis=0), table.sum(axis=1)
    with np.errstate(invalid="ignore", divide="ignore"):
        matrix = np.where(x_counts.to_numpy() > 0, table.to_numpy(dtype=float) / x_counts.to_numpy(), 0.0)
    return list(table.columns), x_counts.to_numpy(), list(table.index), y_counts.to_numpy(), matrix


def heatmap_hovertext(x_bins, y_bins_or_cats, matrix, x_label, y_label, z_name):
    """One hover text per tile, shaped like the matrix."""
    return [
        [f"{x_label}: {xb}<br>{y_label}: {yb}<br>{z_name}: {matrix[i][j]:.3g}" for j, xb in enumerate(x_bins)]
        for i, yb in enumerate(y_bins_or_cats)
    ]


def set_zero_to_nan(matrix):
    """The matrix as floats, with 0 replaced by NaN."""
    result = np.array(matrix, dtype=float)
    result[result == 0] = np.nan
    return result


# ---------------------------------------------------------------- figures


def create_marginal_density_bar_chart(along_x, along_y, orientation, label, xref, yref):
    import plotly.graph_objs as go

    from quorvex.vistrel.constants import MARGINAL_DENSITY_COLOR

    return go.Bar(x=along_x, y=along_y, orientation=orientation, name=label, xaxis=xref, yaxis=yref,
                  marker=dict(color=MARGINAL_DENSITY_COLOR), showlegend=False)


def create_numeric_heatmap_layout_with_marginal_densities(x_label, y_label):
    import plotly.graph_objs as go

    return go.Layout(
        xaxis=dict(domain=[0, 0.85], title=x_label),
        yaxis=dict(domain=[0, 0.85], title=y_label),
        xaxis2=dict(domain=[0, 0.85], anchor="y2", showticklabels=False),
        yaxis2=dict(domain=[0.87, 1], anchor="x2"),
        xaxis3=dict(domain=[0.87, 1], anchor="y3"),
        yaxis3=dict(domain=[0, 0.85], anchor="x3", showticklabels=False),
        showlegend=False,
        margin=dict(l=10, r=10, t=10, b=10),
    )


def _update_heatmap_figure_data(trace, x=None, y=None, z=None, hovertext=None):
    trace.x, trace.y, trace.z, trace.hovertext = x, y, z, hovertext


def _update_count_figure_data(trace, along_x, along_y):
    trace.x, trace.y = along_x, along_y


# ---------------------------------------------------------------- counts and texts


def value_counts(series):
    """Rows per distinct value, most frequent first, indexed by the values."""
    return series.value_counts()


def link(url, label):
    """The HTML of a link opening ``url`` in a new tab."""
    return (f'<a href="{html.escape(str(url))}" target="_blank" class="quorvex-link">'
            f"{html.escape(str(label))}</a>")


def _user_info_when_one_column_is_id(id_col_label):
    from quorvex.helper import notification

    return notification(
        f"The column <b>{html.escape(str(id_col_label))}</b> looks like an identifier column "
        "(almost every value is unique), so the rows are shown instead of a plot.",
        type="info",
    )
