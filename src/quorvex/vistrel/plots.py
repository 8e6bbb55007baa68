"""Plot views over two categorical columns (star-imported by ``__modules__``).

Each takes ``(df, x, y, **kwargs)``, tolerates the views' keywords
(``hobrick=``, ``parent_tabs=`` ...) and returns one plotly ``FigureWidget``.
Missing values are a category of their own, shown as "(missing)". The categories are
pandas' own (the int 1 and the text "1" are two, 1 and True one), and two that would read
alike are told apart on the page.
"""

__all__ = [
    "cat10_to_cat10_ppplot",
    "cat10_to_cat2_ppplot",
    "cat2_to_cat10_ppplot",
    "mosaic_plot",
    "stacked_bar_chart_sorted_by_x",
]

MISSING = "(missing)"


def _categories(series):
    from quorvex.vistrel.utils import _class_series

    return _class_series(series, MISSING)


def _crosstab(df, x, y):
    import pandas as pd

    return pd.crosstab(_categories(df[x]), _categories(df[y]), dropna=False)


def _figure(traces, x, y, yaxis_title, **layout):
    from quorvex.views.figure_widgets import figure_widget_class
    from quorvex.vistrel.constants import PLOTLY_BACKGROUND

    return figure_widget_class()(
        data=traces,
        layout=dict(barmode="stack", height=400, margin=dict(l=10, r=10, t=30, b=10),
                    xaxis=dict(title_text=str(x), type="category"),
                    yaxis_title=yaxis_title, legend_title_text=str(y), **layout, **PLOTLY_BACKGROUND),
    )


def _share_bars(df, x, y, yaxis_title):
    """For each category of x, the share of each category of y (bars stacked to 100%)."""
    import plotly.graph_objs as go

    from quorvex.vistrel.constants import BAR_OPACITY

    table = _crosstab(df, x, y)
    shares = table.div(table.sum(axis=1), axis=0) * 100
    traces = [
        go.Bar(x=list(shares.index), y=shares[c].tolist(), name=str(c), opacity=BAR_OPACITY,
               customdata=table[c].tolist(), hovertemplate="%{y:.1f}% (%{customdata} rows)")
        for c in shares.columns
    ]
    return _figure(traces, x, y, yaxis_title)


def mosaic_plot(df, x, y, **kwargs):
    """The share of each category of y within each category of x."""
    return _share_bars(df, x, y, f"share of {y} (%)")


def stacked_bar_chart_sorted_by_x(df, x, y, **kwargs):
    """Rows per category of x, stacked by the categories of y, in the order of x's values."""
    import plotly.graph_objs as go

    from quorvex.vistrel.constants import BAR_OPACITY

    table = _crosstab(df, x, y).sort_index()
    traces = [go.Bar(x=list(table.index), y=table[c].tolist(), name=str(c), opacity=BAR_OPACITY)
              for c in table.columns]
    return _figure(traces, x, y, "rows")


def cat2_to_cat10_ppplot(df, x, y, **kwargs):
    """How the categories of y split within each of the two categories of x."""
    return _share_bars(df, x, y, f"share of {y} (%)")


def cat10_to_cat2_ppplot(df, x, y, **kwargs):
    """How the two categories of y split within each category of x."""
    return _share_bars(df, x, y, f"share of {y} (%)")


def cat10_to_cat10_ppplot(df, x, y, **kwargs):
    """How the categories of y split within each category of x."""
    return _share_bars(df, x, y, f"share of {y} (%)")
