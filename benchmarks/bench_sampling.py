"""Automatic row sampling: the sampled figure of a large frame against the same sample
drawn with pandas and plotted with plotly express.

quorvex: the plot creator's figure code for a scatter plot with the sampling step (the
code of the valid properties assembled and run on a namespace that holds the frame, as the
result renderer runs it). Baseline: ``df.sample(n)`` and ``px.scatter`` on the sample. A
second row times the whole figure update of the plot creator (renderer, FigureWidget)
against the baseline wrapped as a FigureWidget.
"""
from common import jobs_in_caller, row, scatter_creator, scatter_frame, side_by_side

ROWS, QUICK_ROWS = 5_000_000, 200_000


def run(quick):
    with jobs_in_caller():  # the renderer's job runs in the caller: the whole update is timed
        return measure(quick)


def measure(quick):
    import plotly.express as px
    import plotly.graph_objs as go

    from quorvex.config import get_option
    from quorvex.helper import exec_code

    rows = QUICK_ROWS if quick else ROWS
    repeats = 3 if quick else 7
    n, seed = get_option("plotly.row_limit"), get_option("global.random_seed")
    df = scatter_frame(rows)
    creator = scatter_creator(df)
    creator.sampling.render()  # the frame is above the limit: sampling is active
    code = creator.get_code()
    assert ".sample(n=" in code, code

    def figure_code(_):
        return exec_code(code=code, symbols={"df": df}, result_name="fig", manipulate_symbols=False)

    def baseline(_):
        return px.scatter(df.sample(n=n, replace=False, random_state=seed), x="a", y="b")

    q, b = side_by_side((None, figure_code), (None, baseline), repeats)

    def update(_):
        creator.request_figure_update()
        (figure,) = creator.renderer.result_outlet.children
        assert isinstance(figure, go.FigureWidget) and len(figure.data[0].x) == n

    qu, bu = side_by_side((None, update), (None, lambda _: go.FigureWidget(baseline(None))), repeats)
    return [
        row(f"sampled scatter of {rows:,} rows ({n:,} drawn)", q, b, "ratio <= 1.2",
            note="quorvex: the plot creator's figure code with the sampling step; baseline: df.sample(n) + px.scatter"),
        row(f"plot creator update, sampled scatter of {rows:,} rows", qu, bu, "ratio <= 1.2",
            note="both wrapped as a FigureWidget"),
    ]
