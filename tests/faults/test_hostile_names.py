"""Column and variable names that look like code placeholders, hold a NUL character or
a lone surrogate: the steps run, and their export reproduces what the interface shows."""
import pandas as pd
import pytest
from export_fidelity import assert_export_reproduces, live_code_export

from quorvex.config import option_context
from quorvex.helper import DF_NEW, DF_OLD, QuorvexError, replace_code_placeholder
from quorvex.hobrick import Hobrick
from quorvex.transformations.dunsome import Dunsome
from quorvex.transformations.pellory import Pellory
from quorvex.transformations.vantreel import Vantreel

pytestmark = pytest.mark.usefixtures("sync")


@pytest.mark.parametrize("code, expected", [
    pytest.param(f"{DF_NEW} = {DF_OLD}['{DF_OLD}']", f"new = old['{DF_OLD}']", id="inside-a-string"),
    pytest.param(f'{DF_OLD}["""{DF_NEW}"""] = 1', f'old["""{DF_NEW}"""] = 1', id="triple-quoted"),
    pytest.param(f"{DF_OLD}[f'{{{DF_NEW}}} {DF_OLD}']", f"old[f'{{new}} {DF_OLD}']", id="f-string-field-is-code"),
    pytest.param(f"{DF_OLD}.{DF_OLD} + {DF_OLD}x  # {DF_OLD}", f"old.{DF_OLD} + {DF_OLD}x  # {DF_OLD}",
                 id="attribute-longer-name-comment"),
    pytest.param(f"{DF_OLD}[rb'{DF_OLD}\\''] + {DF_NEW}", f"old[rb'{DF_OLD}\\''] + new", id="prefixed-escaped-quote"),
    pytest.param(f"x = 1.\n{DF_NEW} = {DF_OLD} . {DF_OLD}", "x = 1.\nnew = old . " + DF_OLD, id="number-ending-in-a-dot"),
])
def test_placeholders_are_replaced_only_where_they_stand_as_names(code, expected):
    assert replace_code_placeholder(code, old_df_name="old", new_df_name="new") == expected
    # a name that contains a placeholder is not replaced again
    assert replace_code_placeholder(DF_OLD, old_df_name=DF_NEW + "_x", new_df_name="y") == DF_NEW + "_x"


def run(cls, df, **inputs):
    """Execute a new `cls` step over `df` with the given input widgets' values."""
    hobrick = Hobrick(df, {"df": df})
    step = cls(hobrick=hobrick)
    for widget, value in inputs.items():
        getattr(step, widget).value = value
    step.execute()
    return hobrick


@pytest.mark.parametrize("name", [DF_OLD, DF_NEW])
def test_steps_on_columns_named_like_placeholders(name):
    df = pd.DataFrame({name: ["1", "2"], "b": [3, 4]})
    # change the data type of that column
    converted = Vantreel(df=df, symbols={"df": df}, column=name)
    converted.test_set_target_dtype("int64")
    converted.execute()
    assert converted.hobrick.get_current_df()[name].tolist() == [1, 2]
    assert_export_reproduces(converted.hobrick, df, "df")
    # a formula creating a column of that name
    hobrick = run(Pellory, df.drop(columns=[name]), new_column_input=name, formula_input="b * 2")
    assert list(hobrick.get_current_df().columns) == ["b", name]
    assert_export_reproduces(hobrick, df.drop(columns=[name]), "df")
    # own code that reads the column
    hobrick = run(Dunsome, df, input_=f"df.assign(c=df[{name!r}] + 'x')")
    assert hobrick.get_current_df()["c"].tolist() == ["1x", "2x"]
    assert f"df[{name!r}]" in live_code_export(hobrick)
    assert_export_reproduces(hobrick, df, "df")


@pytest.mark.parametrize("column", ["nul\x00 tail", "sur\ud800rogate"], ids=["nul", "lone-surrogate"])
def test_step_comments_keep_the_whole_name_visibly_escaped(column):
    df = pd.DataFrame({column: ["1", "2"]})
    step = Vantreel(df=df, symbols={"df": df}, column=column)
    step.test_set_target_dtype("int64")
    with option_context("global.export_transformation_descriptions", True):
        step.execute()
        code = live_code_export(step.hobrick)
        assert_export_reproduces(step.hobrick, df, "df")
    visible = column.encode("utf-8", "backslashreplace").decode().replace("\x00", "\\x00")
    assert f"# Step: Change data type of {visible} to Integer\n" in code
    code.encode("utf-8")  # a source file can hold it
    compile(code, "<export>", "exec")


def test_frames_with_lone_surrogates_in_labels_open_and_step():
    columns = pd.MultiIndex.from_tuples([("a\ud800", "x"), ("a\ud800", "x"), ("b", "y")])
    df = pd.DataFrame([[1, 2, 3]], columns=columns)
    hobrick = Hobrick(df, {"df": df, "pd": pd})  # flattening and unique naming
    assert list(hobrick.get_current_df().columns) == ["a\ud800_x", "a\ud800_x_2", "b_y"]
    # a step whose result has such labels twice (made unique after the step)
    step = Dunsome(hobrick=hobrick)
    step.input_.value = "pd.concat([df, df], axis=1)"
    step.execute()
    assert hobrick.transformations == [step]
    assert list(hobrick.get_current_df().columns)[3:] == ["a\ud800_x_3", "a\ud800_x_2_2", "b_y_2"]
    assert_export_reproduces(hobrick, df, "df")


def test_new_frame_name_with_a_lone_surrogate_is_a_user_error():
    df = pd.DataFrame({"a": [1]})
    step = Pellory(hobrick=Hobrick(df, {"df": df}))
    step.new_df_name_input.value = "x\ud800"
    step.new_column_input.value = "b"
    step.formula_input.value = "a"
    with pytest.raises(QuorvexError, match=r"x\\ud800"):
        step.execute()
    assert step.hobrick.transformations == []
