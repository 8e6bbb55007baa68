"""Fixtures of the data frame manager tests.

Steps are small fake transformations; the observers (wrangler, tab section) and the
user's namespace record what happens to them in one shared event list, so a test can
check the order of notification, live code export message and namespace binding.
"""
import ipywidgets
import pandas as pd
import pytest

import quorvex.config as config
import quorvex.hobrick as hobrick_module
from quorvex.helper import DF_NEW, DF_OLD


class Step:
    """A fake executed transformation: a `result` record and `add_to(outlet)`."""

    def __init__(self, result_df, code=None, description="step", old_df_name="df", new_df_name="df",
                 events=None):
        self.result = {
            "result_df": result_df,
            "description": description,
            "code": code if code is not None else f"{DF_NEW} = {DF_OLD}.copy()",
            "type": "fake",
            "old_df_name": old_df_name,
            "new_df_name": new_df_name,
            "preview_columns_selection": None,
        }
        self.events = events if events is not None else []

    def add_to(self, outlet):
        self.events.append(("add_to", self, outlet))

    def __repr__(self):
        return f"<Step {self.result['description']!r}>"


class Events(list):
    def names(self):
        return [event[0] for event in self]

    def messages(self):
        return [event[1] for event in self if event[0] == "send"]


class FakeGrid:
    def __init__(self, events):
        self.events = events

    def send(self, message):
        # keep a snapshot: the test sees the message as it was sent
        self.events.append(("send", dict(message)))


class FakeWrangler:
    def __init__(self, events):
        self.events = events
        self.grid = FakeGrid(events)
        self.side_window_outlet = object()

    def df_did_change(self, *args):
        self.events.append(("wrangler",) + args)


class FakeTabSection:
    def __init__(self, events):
        self.events = events

    def df_did_change(self, *args):
        self.events.append(("tab_section",) + args)


class Namespace(dict):
    """The user's namespace: records every binding."""

    def __init__(self, events, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.events = events

    def __setitem__(self, key, value):
        self.events.append(("bind", key, value))
        super().__setitem__(key, value)


class FakeButton(ipywidgets.Button):
    """Records how the history view builds its button; `click()` runs the handlers."""

    def __init__(self, *args, **kwargs):
        super().__init__(description=kwargs.get("description", args[0] if args else ""))
        self.args = args
        self.kwargs = kwargs


@pytest.fixture(autouse=True)
def default_options():
    config.reset_option()
    yield
    config.reset_option()


@pytest.fixture
def set_options():
    """set_options(undo_levels=2, live=True, descriptions=False): only the given ones."""

    def set_(undo_levels=None, live=None, descriptions=None):
        if undo_levels is not None:
            config.set_option("global.undo_levels", undo_levels)
        if live is not None:
            config.set_option("global.show_live_code_export", live)
        if descriptions is not None:
            config.set_option("global.export_transformation_descriptions", descriptions)

    return set_


@pytest.fixture
def hobrick():
    return hobrick_module


@pytest.fixture
def events():
    return Events()


@pytest.fixture
def frame():
    return pd.DataFrame({"a": [1, 2, 3], "b": ["x", "y", "z"]})


@pytest.fixture
def make(events):
    """make(df, name="df", **kwargs): a manager over `df` in a recording namespace,
    with the fake wrangler and tab section registered (wrangler=False leaves them out)."""

    def make_(df, name="df", wrangler=True, symbols=None, **kwargs):
        if symbols is None:
            symbols = Namespace(events, {name: df, "unrelated": 1})
        manager = hobrick_module.Hobrick(df, symbols=symbols, df_name=kwargs.pop("df_name", name), **kwargs)
        if wrangler:
            manager.register_wrangler(FakeWrangler(events))
            manager.register_tab_section(FakeTabSection(events))
        return manager

    return make_


@pytest.fixture
def step(events):
    """step(df, ...) -> Step recording into the shared events."""

    def step_(result_df, **kwargs):
        kwargs.setdefault("events", events)
        return Step(result_df, **kwargs)

    return step_


@pytest.fixture
def fake_button(monkeypatch):
    monkeypatch.setattr(hobrick_module, "Button", FakeButton)
    return FakeButton
