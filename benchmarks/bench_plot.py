"""The plot creator: one figure update of a scatter plot against plotly express alone.

The plot creator is set up as a user builds the plot (scatter, x and y chosen); one
update is what happens after the last choice: the code of the valid properties is
assembled, the result renderer shows it, runs it on a namespace copy with the current
frame and wraps the figure as a FigureWidget, ready to send to the notebook. The
baseline is the same px.scatter call on the same frame, wrapped as a FigureWidget too;
a note gives px.scatter alone. Automatic sampling is switched off so that both draw all
rows.
"""
from common import jobs_in_caller, median_time, row, scatter_creator, scatter_frame, side_by_side

ROWS, QUICK_ROWS = 1_000_000, 20_000


def run(quick):
    with jobs_in_caller():  # the renderer's job runs in the caller: the whole update is timed
        return measure(quick)


def measure(quick):
    import plotly.express as px
    import plotly.graph_objs as go

    rows = QUICK_ROWS if quick else ROWS
    repeats = 3 if quick else 5
    df = scatter_frame(rows)
    creator = scatter_creator(df, sampling=False)

    def update(_):
        creator.request_figure_update()
        (figure,) = creator.renderer.result_outlet.children
        assert isinstance(figure, go.FigureWidget)

    q, b = side_by_side((None, update), (None, lambda _: go.FigureWidget(px.scatter(df, x="a", y="b"))), repeats)
    bare = median_time(lambda _: px.scatter(df, x="a", y="b"), repeats)
    return [row(f"plot creator: scatter of {rows:,} rows, one figure update vs px.scatter + FigureWidget", q, b,
                "ratio <= 1.1", note=f"px.scatter alone takes {bare:.3f} s")]
