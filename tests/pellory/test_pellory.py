"""Pellory: a new column from a formula over bare column names."""
import html

import pandas as pd
import pandas.testing as pdt
import pytest
from export_fidelity import assert_export_reproduces

from quorvex.helper import DF_OLD, QuorvexError, string_to_code
from quorvex.helper.gui_outlets import Window
from quorvex.transformations.pellory import Pellory

pytestmark = pytest.mark.usefixtures("sync")


def read(name):
    return DF_OLD + "[" + string_to_code(name) + "]"


# new column, formula, the translated formula (as code), values of the new column
CASES = [
    pytest.param("total", "Age + my col", read("Age") + " + " + read("my col"), [11, 22, 33], id="sum-and-blank-name"),
    pytest.param("shout", "name.str.upper()", read("name") + ".str.upper()", ["ANN", "BO", "CY"], id="text-method"),
    pytest.param("double", "my col * 2", read("my col") + " * 2", [2, 4, 6], id="name-with-blank"),
    pytest.param("Age", "Age * 10", read("Age") + " * 10", [100, 200, 300], id="existing-column-replaced"),
    pytest.param("seven", "np.int64(7)", "np.int64(7)", [7, 7, 7], id="no-column-in-formula"),
    pytest.param('it\'s "odd" \\', "Age", read("Age"), [10, 20, 30], id="new-name-with-quotes-and-backslash"),
]


@pytest.mark.parametrize("new_column, formula, translated, values", CASES)
def test_execution_adds_the_column(interface, new_column, formula, translated, values):
    hobrick, df, namespace = interface
    before = df.copy()
    step = Pellory(hobrick=hobrick)
    step.new_column_input.value = new_column
    step.formula_input.value = formula
    step.execute()
    assert step.parsed_formula == translated
    assert step.get_code() == DF_OLD + "[" + string_to_code(new_column) + "] = " + translated
    assert hobrick.transformations == [step]
    assert hobrick.get_current_df()[new_column].tolist() == values
    pdt.assert_frame_equal(df, before)
    assert_export_reproduces(hobrick, df, "df")


@pytest.mark.parametrize(
    "new_column, formula, message",
    [
        ("", "Age", "The name for the new column is empty.<br>Please enter a 'New column name'"),
        ("", "", "The name for the new column is empty.<br>Please enter a 'New column name'"),
        ("x", "", "The formula is empty.<br>Please enter a 'Column formula'"),
    ],
)
def test_empty_inputs_are_refused(interface, new_column, formula, message):
    hobrick, _, _ = interface
    step = Pellory(hobrick=hobrick)
    step.new_column_input.value, step.formula_input.value = new_column, formula
    with pytest.raises(QuorvexError) as raised:
        step.execute()
    assert str(raised.value) == message
    assert hobrick.transformations == []


def test_description_shows_the_typed_formula_escaped(interface):
    hobrick, _, _ = interface
    step = Pellory(hobrick=hobrick)
    step.new_column_input.value, step.formula_input.value = "<i>minor</i>", "Age < 18"
    step.execute()
    assert step.result["description"] == "<b>Create new column</b> &lt;i&gt;minor&lt;/i&gt; from formula 'Age &lt; 18'"
    assert hobrick.get_current_df()["<i>minor</i>"].tolist() == [True, False, False]


def test_submit_and_execute_button_translate_the_current_formula(interface):
    hobrick, df, _ = interface
    step = Pellory(hobrick=hobrick)
    step.new_column_input.value, step.formula_input.value = "x", "Age"
    step.formula_input.submit()
    step.formula_input.value = "Age + Age"
    step.execute_button.click()  # the same step, edited
    assert hobrick.transformations == [step]
    assert step.get_code() == DF_OLD + "['x'] = " + read("Age") + " + " + read("Age")
    assert hobrick.get_current_df()["x"].tolist() == [20, 40, 60]
    assert_export_reproduces(hobrick, df, "df")


def test_render_shows_the_form_and_a_preview_that_ends_before_the_first_execution(interface):
    hobrick, _, _ = interface
    step = Pellory(hobrick=hobrick)
    step.new_column_input.value = "x"
    outlet = Window()
    step.render_in(outlet)
    assert outlet.get_title() == "Create new column from formula"
    (box,) = outlet.get_content().children
    children = list(box.children)
    assert children[0] is step.new_column_input and children[3] is step.formula_input
    assert children[2].value == "Column formula"
    assert children[-2:] == [step.spacer, step.execute_button]
    assert html.unescape(step.code_preview_outlet.value) == "<code>df['x'] = </code>"


@pytest.fixture
def numbered():
    """An interface over a frame whose column names read as numbers or as a word of Python."""
    from quorvex.wrangler import create_dataframe_ui

    df = pd.DataFrame({"0": [1, 2, 3], "1.5": [10, 20, 30], "x": [5, 6, 7], "and": [0, 1, 0]})
    section = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    return section.hobrick, df


def test_each_suggestion_reads_its_column_and_the_help_says_how(numbered):
    """A suggestion put in the form as it stands is read as its column: a name that reads as
    a number or a word of Python is offered between backticks, and the help text says so."""
    hobrick, df = numbered
    step = Pellory(hobrick=hobrick)
    assert step.formula_input.options == ("`0`", "`1.5`", "x", "`and`")
    for name, suggestion in zip(df.columns, step.formula_input.options):
        step.formula_input.value = suggestion
        step._parse_formula()
        assert step.parsed_formula == read(name)
    outlet = Window()
    step.render_in(outlet)
    (box,) = outlet.get_content().children
    help_text = html.unescape([w.message for w in box.children if hasattr(w, "message")][0])
    assert "`0` + `1.5`" in help_text and "backticks" in help_text


@pytest.mark.parametrize(
    "formula, values",
    [
        pytest.param("`0` + `1.5` * 2 + 0", [21, 42, 63], id="backticks-name-columns-bare-numbers-stay"),
        pytest.param("0 + 1.5", [1.5, 1.5, 1.5], id="bare-numbers-are-numbers"),
        pytest.param("x * `and` + `0`.max()", [3, 9, 3], id="word-and-method"),
    ],
)
def test_a_formula_over_columns_named_like_numbers_exports_what_it_shows(numbered, formula, values):
    hobrick, df = numbered
    step = Pellory(hobrick=hobrick)
    step.new_column_input.value, step.formula_input.value = "total", formula
    step.execute()
    assert hobrick.get_current_df()["total"].tolist() == values
    assert_export_reproduces(hobrick, df, "df")


def test_a_formula_over_names_holding_backticks_exports_what_it_shows():
    from quorvex.wrangler import create_dataframe_ui

    # "`x`" beside "x": the name between backticks of its own is itself
    df = pd.DataFrame({"a`b": [1, 2], "`x`": [10, 20], "x": [100, 200], "`": [1000, 2000]})
    section = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    step = Pellory(hobrick=section.hobrick)
    assert step.formula_input.options == ("a`b", "`x`", "x", "`")  # each as the formula reads it
    step.new_column_input.value, step.formula_input.value = "total", " + ".join(step.formula_input.options)
    step.execute()
    assert section.hobrick.get_current_df()["total"].tolist() == [1111, 2222]
    assert_export_reproduces(section.hobrick, df, "df")
