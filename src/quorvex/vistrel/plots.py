"""Plot views over two columns (star-imported by ``__modules__``).

Each takes ``(df, x, y, **kwargs)``, tolerates ``hobrick=``/``parent_tabs=`` and
returns one widget. They come with the bivariate plot widgets; until then each
raises ``NotImplementedError``.
"""

__all__ = [
    "cat10_to_cat10_ppplot",
    "cat10_to_cat2_ppplot",
    "cat2_to_cat10_ppplot",
    "mosaic_plot",
    "stacked_bar_chart_sorted_by_x",
]


def _not_yet(name):
    raise NotImplementedError(f"{name} is not available yet")


def mosaic_plot(df, x, y, **kwargs):
    _not_yet("mosaic_plot")


def stacked_bar_chart_sorted_by_x(df, x, y, **kwargs):
    _not_yet("stacked_bar_chart_sorted_by_x")


def cat2_to_cat10_ppplot(df, x, y, **kwargs):
    _not_yet("cat2_to_cat10_ppplot")


def cat10_to_cat2_ppplot(df, x, y, **kwargs):
    _not_yet("cat10_to_cat2_ppplot")


def cat10_to_cat10_ppplot(df, x, y, **kwargs):
    _not_yet("cat10_to_cat10_ppplot")
