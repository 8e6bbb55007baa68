"""The copy a step's code runs on: the manager's frame never changes, and under
copy-on-write the columns the code leaves alone are shared, not copied."""
import types

import numpy as np
import pandas as pd
import pandas.testing as pdt
import pytest

from quorvex.helper import DF_OLD
from seldane_kit import AddColumn, manager

pytestmark = pytest.mark.usefixtures("sync")


def frame():
    return pd.DataFrame({"a": [1, 2, 3], "b": [0.5, 1.5, 2.5], "c": [7, 8, 9]})


def run_step(hobrick, code):
    class Step(AddColumn):
        def get_code(self):
            return code

    step = Step(hobrick=hobrick)
    step.execute()
    return step.result["result_df"]


IN_PLACE = [
    pytest.param(f"{DF_OLD}.loc[0, 'a'] = 100", id="loc-set"),
    pytest.param(f"{DF_OLD}.iloc[0, 0] = 100", id="iloc-set"),
    pytest.param(f"{DF_OLD}['a'] += 100", id="augmented-column"),
    pytest.param(f"{DF_OLD}['a'].values.flags", id="values-read"),
    pytest.param(f"{DF_OLD}.fillna(0, inplace=True)\n{DF_OLD}.loc[1, 'a'] = -1", id="inplace-method"),
    pytest.param(f"del {DF_OLD}['b']\n{DF_OLD}.insert(0, 'z', 1)", id="del-and-insert"),
]


@pytest.mark.parametrize("code", IN_PLACE)
def test_code_that_changes_its_frame_in_place_leaves_the_managers_frame_alone(code):
    df = frame()
    hobrick = manager(df)
    result = run_step(hobrick, code)
    pdt.assert_frame_equal(hobrick.transformations[0].result["result_df"], result)
    pdt.assert_frame_equal(hobrick.df, frame())
    pdt.assert_frame_equal(df, frame())
    # the columns the code did not touch are the input's own data
    assert np.shares_memory(result["c"].to_numpy(), df["c"].to_numpy())


class OldPandasWithoutCopyOnWrite(types.ModuleType):
    """pandas as a 2.x release with copy-on-write switched off presents itself."""

    __version__ = "2.2.3"

    def __getattr__(self, name):
        return getattr(pd, name)

    @staticmethod
    def get_option(key):
        return False if key == "mode.copy_on_write" else pd.get_option(key)


def test_without_copy_on_write_the_code_runs_on_a_deep_copy(monkeypatch):
    from quorvex.helper import seldane

    monkeypatch.setattr(seldane, "pd", OldPandasWithoutCopyOnWrite("pandas"))
    df = frame()
    result = run_step(manager(df), f"{DF_OLD}.loc[0, 'a'] = 100")
    assert result["a"].tolist() == [100, 2, 3]
    assert not np.shares_memory(result["c"].to_numpy(), df["c"].to_numpy())
    pdt.assert_frame_equal(df, frame())
