"""A stand-in plot creator and figure type for constructing blocks and configurations
without the plot creator view; both record what the framework asks of them."""
import pathlib
import sys

import pandas as pd
import pytest

HERE = pathlib.Path(__file__).resolve().parent
if str(HERE) not in sys.path:  # the helpers of test_plot_creator, which other files of the folder share
    sys.path.insert(0, str(HERE))


class FakeFigureType:
    def __init__(self, supported=(), required=(), family_member=None, configs=()):
        self.supported = set(supported)
        self.required = set(required)
        self.family_member = family_member  # the class offered for any family
        self.configs = list(configs)
        self.calls = []

    def supports_config(self, config):
        self.calls.append("supports_config")
        return type(config) in self.supported

    def requires_config(self, config):
        self.calls.append("requires_config")
        return type(config) in self.required

    def maybe_get_supported_config_class_from_same_family(self, config):
        return self.family_member

    def get_all_supported_configs(self):
        return list(self.configs)


class FakePlotCreator:
    def __init__(self, figure_type=None, hobrick=None):
        self.figure_type = figure_type or FakeFigureType()
        self.hobrick = hobrick
        self.df_is_outdated = False
        self.calls = []
        self.selectable = lambda cls: True

    def get_figure_type(self):
        return self.figure_type

    def get_figure_type_name(self):
        return "Fake plot"

    def remove_config(self, block):
        self.calls.append(("remove_config", block))

    def replace_config(self, old, new):
        self.calls.append(("replace_config", old, new))

    def config_got_selected(self, config_class):
        self.calls.append(("config_got_selected", config_class))

    def config_can_be_selected_by_user(self, config_class):
        self.calls.append(("config_can_be_selected_by_user", config_class))
        return self.selectable(config_class)

    def refresh_ui(self):
        self.calls.append(("refresh_ui",))

    def request_figure_update(self):
        self.calls.append(("request_figure_update",))


@pytest.fixture
def m():
    from quorvex.views import marrowick

    return marrowick


@pytest.fixture
def plot_creator():
    return FakePlotCreator()


@pytest.fixture
def frame_creator():
    """A fake plot creator over a real data frame manager of a small frame `df`."""
    from quorvex.hobrick import Hobrick

    df = pd.DataFrame({"a": [1, 2, 3], "b": [4.0, 5.5, 6.0], "c": ["x", "y", "x"]})
    return FakePlotCreator(hobrick=Hobrick(df, symbols={"df": df, "keep": 1}, df_name="df"))


@pytest.fixture
def fakes():
    """The stand-in classes, for tests that build their own figure types."""
    import types

    return types.SimpleNamespace(FigureType=FakeFigureType, PlotCreator=FakePlotCreator)
