"""The plot creator: one figure update of a scatter plot against plotly express alone.

The plot creator is set up as a user builds the plot (scatter, x and y chosen); one
update is what happens after the last choice: the code of the valid properties is
assembled, the result renderer shows it, runs it on a namespace copy with the current
frame and wraps the figure as a FigureWidget, ready to send to the notebook. The
baseline is the same px.scatter call on the same frame, wrapped as a FigureWidget too;
a note gives px.scatter alone. Automatic sampling is switched off so that both draw all
rows.
"""
import numpy as np
import pandas as pd

from common import median_time, row, side_by_side

ROWS, QUICK_ROWS = 1_000_000, 20_000


def frame(rows, seed=0):
    rng = np.random.default_rng(seed)
    return pd.DataFrame({"a": rng.random(rows), "b": rng.normal(size=rows), "c": rng.integers(0, 5, rows)})


def scatter_creator(df):
    from quorvex.hobrick import Hobrick
    from quorvex.views.plot_creator import PlotCreator

    creator = PlotCreator(hobrick=Hobrick(df, symbols={"df": df}, df_name="df"))
    creator.sampling = None
    for config in creator.configs:
        column = {"x": "a", "y": "b"}[config.kwarg]
        if hasattr(config, "singleselect"):
            config.singleselect.value = column
        else:
            config.columns.value = [column]
    return creator


def run(quick):
    import quorvex._environment as env

    inline = env.DEACTIVATE_ASYNC_CALLS
    env.DEACTIVATE_ASYNC_CALLS = True  # the renderer's job runs in the caller: the whole update is timed
    try:
        return measure(quick)
    finally:
        env.DEACTIVATE_ASYNC_CALLS = inline


def measure(quick):
    import plotly.express as px
    import plotly.graph_objs as go

    rows = QUICK_ROWS if quick else ROWS
    repeats = 3 if quick else 5
    df = frame(rows)
    creator = scatter_creator(df)

    def update(_):
        creator.request_figure_update()
        (figure,) = creator.renderer.result_outlet.children
        assert isinstance(figure, go.FigureWidget)

    q, b = side_by_side((None, update), (None, lambda _: go.FigureWidget(px.scatter(df, x="a", y="b"))), repeats)
    bare = median_time(lambda _: px.scatter(df, x="a", y="b"), repeats)
    return [row(f"plot creator: scatter of {rows:,} rows, one figure update vs px.scatter + FigureWidget", q, b,
                "ratio <= 1.1", note=f"px.scatter alone takes {bare:.3f} s")]
