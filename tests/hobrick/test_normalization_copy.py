"""Normalization works on its own copy: the frame the user gave (or a step's
result) keeps its labels and index, and under copy-on-write the data stay shared."""
import numpy as np
import pandas as pd
import pandas.testing as pdt
import pytest

from quorvex.hobrick import Hobrick


def named_index():
    return pd.DataFrame({"a": [1, 2], "b": [3.0, 4.0]}, index=pd.Index([7, 8], name="id"))


def int_labels():
    return pd.DataFrame(np.arange(4).reshape(2, 2))


def duplicate_labels():
    return pd.DataFrame([[1, 2], [3, 4]], columns=["a", "a"])


def multi_index_columns():
    return pd.DataFrame([[1, 2]], columns=pd.MultiIndex.from_tuples([("x", "a"), ("x", "b")]))


@pytest.mark.parametrize("make", [named_index, int_labels, duplicate_labels, multi_index_columns])
def test_starting_frame_is_normalized_on_a_copy_that_shares_its_data(make):
    df = make()
    manager = Hobrick(df, symbols={"df": df}, df_name="df")
    pdt.assert_frame_equal(df, make())  # labels, index and values as given
    assert manager.df is not df and all(isinstance(label, str) for label in manager.df.columns)
    assert np.shares_memory(manager.df.iloc[:, -1].to_numpy(), df.iloc[:, -1].to_numpy())


@pytest.mark.parametrize("make", [int_labels, duplicate_labels, multi_index_columns])
def test_step_result_is_relabelled_on_a_copy(make):
    df = pd.DataFrame({"a": [1, 2]})
    manager = Hobrick(df, symbols={"df": df}, df_name="df")
    result = make()

    class Step:
        def __init__(self):
            self.result = {"result_df": result, "description": "step", "code": "", "type": "fake",
                           "old_df_name": "df", "new_df_name": "df", "preview_columns_selection": None}

    manager.update_transformation(Step())
    pdt.assert_frame_equal(result, make())
    current = manager.get_current_df()
    assert all(isinstance(label, str) for label in current.columns)
    assert np.shares_memory(current.iloc[:, -1].to_numpy(), result.iloc[:, -1].to_numpy())
