"""A stand-in plot creator for the adjustment configurations: it records the figure
requests and answers the facet question, over a real data frame manager when a frame is given."""
import pandas as pd
import pytest


class FigureTypeStandIn:
    def supports_config(self, config):
        return True

    def requires_config(self, config):
        return False


class PlotCreatorStandIn:
    def __init__(self, df=None, faceted_by=()):
        from quorvex.hobrick import Hobrick

        self.hobrick = None if df is None else Hobrick(df, symbols={"df": df}, df_name="df")
        self.faceted_by = set(faceted_by)  # names of the facet classes held and valid
        self.calls = []

    def get_figure_type(self):
        return FigureTypeStandIn()

    def get_figure_type_name(self):
        return "Stand-in plot"

    def request_figure_update(self):
        self.calls.append("request_figure_update")

    def force_figure_update(self):
        self.calls.append("force_figure_update")

    def has_similar_and_valid_config(self, config_class):
        self.calls.append(("has_similar_and_valid_config", config_class.__name__))
        return config_class.__name__ in self.faceted_by


@pytest.fixture
def m():
    from quorvex.views import marrowick

    return marrowick


@pytest.fixture
def creator():
    return PlotCreatorStandIn()


@pytest.fixture
def make_creator():
    return PlotCreatorStandIn


@pytest.fixture
def prices():
    """A small frame of daily prices with the column names the candlestick presets."""
    return pd.DataFrame({
        "Date": pd.date_range("2024-01-01", periods=5, freq="D"),
        "Open": [10.0, 11.0, 12.0, 11.5, 12.5],
        "High": [11.0, 12.5, 12.8, 12.0, 13.0],
        "Low": [9.5, 10.5, 11.5, 11.0, 12.0],
        "Close": [10.8, 12.0, 11.6, 11.9, 12.9],
        "volume": [100, 120, 90, 80, 130],
    })
