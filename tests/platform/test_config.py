import gc
import weakref

import pandas as pd
import pytest

from quorvex import config
from quorvex.setup import user_symbols


@pytest.mark.parametrize(
    "key, default",
    [
        ("global.undo_levels", 5),
        ("global.show_live_code_export", True),
        ("global.export_transformation_descriptions", False),
        ("global.random_seed", 42),
        ("plotly.row_limit", 10000),
    ],
)
def test_option_defaults(key, default):
    assert config.get_option(key) == default


def test_unknown_options_raise_key_error():
    with pytest.raises(KeyError):
        config.get_option("global.nope")
    with pytest.raises(KeyError):
        config.set_option("global.nope", 1)


def test_option_context_restores_the_value_even_after_an_error():
    with pytest.raises(RuntimeError):
        with config.option_context("global.undo_levels", 1):
            assert config.get_option("global.undo_levels") == 1
            raise RuntimeError
    assert config.get_option("global.undo_levels") == 5


@pytest.mark.parametrize("key, value", [("global.undo_levels", -1), ("global.undo_levels", 1.5), ("global.random_seed", 2**32)])
def test_invalid_option_values_are_refused(key, value):
    with pytest.raises((TypeError, ValueError)):
        config.set_option(key, value)
    assert config.get_option(key) == config._DEFAULTS[key]


def test_flags_and_user_namespace_without_a_shell():
    assert config.SHOW_QUORVEX_UI is False
    symbols = user_symbols.get_user_symbols()
    assert isinstance(symbols, dict) and user_symbols.get_user_symbols() is symbols


def test_the_frames_quorvex_bound_are_recorded_by_name_and_kept_alive_by_nothing():
    frame = pd.DataFrame({"a": [1]})
    user_symbols.note_bound_frame("data", frame)
    assert user_symbols.holds_bound_frame({"data": frame}, "data")
    assert not user_symbols.holds_bound_frame({"mine": frame}, "mine")  # bound by the user under another name
    assert not user_symbols.holds_bound_frame({"data": frame.copy()}, "data")
    user_symbols.note_bound_frame("data", None)  # no weak reference: not recorded, and no error
    assert not user_symbols.holds_bound_frame({"data": None}, "data")
    key, reference = id(frame), weakref.ref(frame)
    del frame
    gc.collect()
    assert reference() is None and key not in user_symbols._noted_frames
