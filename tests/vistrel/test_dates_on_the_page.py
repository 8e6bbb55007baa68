"""A column of dates at each unit pandas holds (seconds to nanoseconds), with a time zone or
without, in every view that draws it and in the plot creator: the figure's state, what the
widget sends to the page, holds the dates as plotly's JSON writer writes them (their texts at
the time of their zone), as the code the plot creator exports sends them from a cell. plotly's
figure widget sends an array of dates with ``tolist()``, which gives integers at nanoseconds,
which the page draws on a number axis."""
import json

import numpy as np
import pandas as pd
import plotly.graph_objs as go
import plotly.io as pio
import pytest

import quorvex as qvx
from quorvex.setup import user_symbols
from test_labels import build_every_page
from widget_tree import walk

ROWS = 12


def plot_creator_figure(df):
    """The plot creator's figure of ``w`` over ``t``, and the figure its exported code makes."""
    from quorvex.hobrick import Hobrick
    from quorvex.views.plot_creator import PlotCreator

    creator = PlotCreator(hobrick=Hobrick(df, symbols={"df": df}, df_name="df"))
    creator.render()
    pickers = {config.kwarg: config for config in creator.configs if getattr(config, "kwarg", None) in ("x", "y")}
    pickers["x"].singleselect.value = "t"
    pickers["y"].singleselect.value = "w"
    namespace = {"df": df.copy()}
    exec(creator.renderer.final_code, namespace)
    exported = json.loads(pio.to_json(namespace["fig"]))
    assert [trace["x"] for trace in exported["data"]] == [dates_as_written(df["t"])]
    return creator.renderer.result_outlet


VIEWS = [
    pytest.param(lambda df: qvx.over_time(df, "w"), id="over-time"),
    pytest.param(lambda df: qvx.plot(df, "t"), id="summary-of-the-dates"),
    pytest.param(lambda df: qvx.plot(df, "w", "t"), id="relation-of-a-number-and-the-dates"),
    pytest.param(lambda df: qvx.plot(df, "c", "t"), id="relation-of-classes-and-the-dates"),
    pytest.param(plot_creator_figure, id="plot-creator"),
]


def dates_as_written(column):
    """The texts plotly's JSON writer writes of ``column``'s dates: at the column's unit, and of
    dates with a time zone the time there."""
    if column.dt.tz is not None:
        column = column.dt.tz_localize(None)
    return np.datetime_as_string(column.to_numpy()).tolist()


@pytest.mark.parametrize("view", VIEWS)
@pytest.mark.parametrize("zone", [None, "Europe/Berlin"])
@pytest.mark.parametrize("unit", ["s", "ms", "us", "ns"])
def test_dates_reach_the_page_as_plotly_writes_them(monkeypatch, sync, held, unit, zone, view):
    # hourly across the night the clocks go forward there, one date missing
    dates = pd.Series(pd.date_range("2024-03-30 22:30", periods=ROWS, freq="h", tz=zone).as_unit(unit))
    df = pd.DataFrame({"t": dates.mask(dates.index == 3), "w": np.arange(ROWS, dtype=float), "c": list("ab") * 6})
    monkeypatch.setattr(user_symbols, "get_user_symbols", lambda: {"df": df})
    shown = view(df)
    build_every_page(shown, held)
    drawn = [trace for figure in walk(shown) if isinstance(figure, go.FigureWidget)
             for trace in figure.get_state()["_widget_data"] if trace.get("type") in ("scatter", "scattergl")]
    written = dates_as_written(df["t"].dropna())
    # each figure draws the dates, or those of its class, as the texts plotly writes, a missing one
    # left out or written as plotly writes it
    assert drawn and all(set(trace["x"]) - {None, "NaT"} <= set(written) for trace in drawn)
    assert set().union(*(trace["x"] for trace in drawn)) - {None, "NaT"} == set(written)
