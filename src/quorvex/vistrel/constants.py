"""Values shared by the exploratory views (star-imported by ``__modules__``)."""

__all__ = [
    "BAR_OPACITY",
    "CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT",
    "COLOR_BLUE_LIGHT",
    "COLOR_GREEN",
    "COLOR_RED",
    "CORRELATION_HEATMAP_COLORSCALE",
    "DEFAULT_N_BINS",
    "HEATMAP_TILE_PADDING",
    "MARGINAL_DENSITY_COLOR",
    "MAX_N_BINS",
    "MIN_N_BINS",
    "MULTIPLOT_FIGURE_HEIGHT",
    "PATTERNS_HEATMAP_COLORSCALE",
    "PLOTLY_BACKGROUND",
    "RANVIK_REPO_LINK",
]

# a column with at most this many distinct values is a "cat10" column; the
# high-cardinality views keep this many most frequent values
CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT = 10

DEFAULT_N_BINS = 10
MIN_N_BINS = 2
MAX_N_BINS = 100

HEATMAP_TILE_PADDING = 1
BAR_OPACITY = 0.8
MARGINAL_DENSITY_COLOR = "#6c7a89"
MULTIPLOT_FIGURE_HEIGHT = 400

# layout keywords spread after each view's own; none of them may repeat a view's keyword
PLOTLY_BACKGROUND = {"plot_bgcolor": "#ffffff", "paper_bgcolor": "#ffffff"}

PATTERNS_HEATMAP_COLORSCALE = [[0.0, "#ffffff"], [1.0, "#1f4e8c"]]
CORRELATION_HEATMAP_COLORSCALE = [[0.0, "#b2182b"], [0.5, "#ffffff"], [1.0, "#2166ac"]]

RANVIK_REPO_LINK = "https://pypi.org/project/ranvik/"

COLOR_GREEN = "#5fba7d"
COLOR_RED = "#d65f5f"
COLOR_BLUE_LIGHT = "#a8c8f0"
