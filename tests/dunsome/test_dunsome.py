"""Dunsome and ColumnFormula: the user's own code as a step."""
import html
import re

import pandas as pd
import pandas.testing as pdt
import pytest
from export_fidelity import assert_export_reproduces

from quorvex.helper import DF_OLD, QuorvexError
from quorvex.transformations.dunsome import ColumnFormula, Dunsome
from quorvex.views.rusket import Rusket

pytestmark = pytest.mark.usefixtures("sync")


def run(hobrick, code, cls=Dunsome):
    step = cls(hobrick=hobrick)
    step.input_.value = code
    step.execute()
    return step


def test_an_expression_with_a_frame_value_runs_once_and_assigns_the_frame(interface, monkeypatch):
    hobrick, df, _ = interface
    calls, head = [], pd.DataFrame.head
    monkeypatch.setattr(pd.DataFrame, "head", lambda self, n=5: calls.append(n) or head(self, n))
    code = "df[df['Age'] > 10].head(1)"
    step = run(hobrick, code)
    assert calls.count(1) == 1  # evaluated once, at validation; that value is the step's result
    assert step.code_is_expression is True
    assert step.get_code() == DF_OLD + " = " + code
    assert hobrick.get_current_df()["Age"].tolist() == [20]
    assert step.result["description"] == "<b>Python code:</b> <code>df[df[&#x27;Age&#x27;] &gt; 10].head(1)</code>"
    assert_export_reproduces(hobrick, df, "df")


@pytest.mark.parametrize("code", ["\ndf.head(2)", "# the first two\ndf.head(2)", "df.head(2)  # the first two",
                                  "(df\n .head(2))"])
def test_an_expression_with_comments_or_line_breaks_is_exported_as_valid_code(interface, code):
    hobrick, df, _ = interface
    step = run(hobrick, code)
    assert step.code_is_expression is True
    assert hobrick.get_current_df().shape == (2, 3)
    assert_export_reproduces(hobrick, df, "df")


# code, column -> values of the result (a missing column: the column must not be there)
STATEMENTS = [
    pytest.param('df["is_adult"] = df["Age"] >= 18', {"is_adult": [False, True, True]}, id="in-place"),
    pytest.param('df = df[df["Age"] < 18]', {"Age": [10]}, id="rebinding-the-frame"),
    pytest.param("df_new = df.head(1)", {"Age": [10, 20, 30]}, id="other-names-are-dropped"),
    pytest.param('df["ratio"] = df["Age"].apply(lambda age: age / df["Age"].max())', {"ratio": [1 / 3, 2 / 3, 1.0]},
                 id="lambda-sees-the-frame"),
    pytest.param('df["n"] = [len(df) for _ in df.index]\ndef f(x):\n    return x + df["my col"]\ndf["o"] = f(df["Age"])',
                 {"n": [3, 3, 3], "o": [11, 22, 33]}, id="functions-and-comprehensions-see-the-frame"),
]


@pytest.mark.parametrize("code, columns", STATEMENTS)
def test_statements_run_on_a_copy_and_leave_the_users_frame(interface, code, columns):
    hobrick, df, namespace = interface
    before = df.copy()
    step = run(hobrick, code)
    assert step.code_is_expression is False and step.get_code() == code
    result = hobrick.get_current_df()
    for column, values in columns.items():
        assert result[column].tolist() == pytest.approx(values)
    pdt.assert_frame_equal(df, before)
    assert set(namespace) == {"df"}
    assert_export_reproduces(hobrick, df, "df")


def test_a_value_that_is_no_frame_opens_the_output_view_and_adds_no_step(interface):
    hobrick, _, _ = interface
    step = run(hobrick, "len(df)")
    outlet = hobrick.wrangler.full_parent_modal_outlet
    (view,) = outlet.views()
    assert isinstance(view, Rusket) and view.hobrick is hobrick
    assert outlet.get_title() == "Rusket"
    assert "Your Python code did not return a pd.DataFrame or a pd.Series." in view.notification.value
    assert view.output.outputs[0]["data"]["text/plain"] == "3"
    assert hobrick.transformations == [] and step.result is None


@pytest.mark.parametrize(
    "code, error",
    [
        pytest.param(" \n\t", QuorvexError, id="blank-input"),
        pytest.param("undefined_name + 1", NameError, id="expression-fails"),
        pytest.param("df = df[", SyntaxError, id="statements-do-not-compile"),
        pytest.param('eval("1 +")', SyntaxError, id="expression-raises-a-syntax-error"),
        pytest.param("del df", KeyError, id="frame-name-gone"),
    ],
)
def test_failures_reach_the_caller_without_a_step(interface, code, error):
    hobrick, _, _ = interface
    with pytest.raises(error) as raised:
        run(hobrick, code)
    if error is QuorvexError:
        assert str(raised.value) == "The input is empty.<br>Please insert Python code"
    assert hobrick.transformations == []
    assert hobrick.wrangler.full_parent_modal_outlet.views() == []


def test_editing_an_expression_into_statements_runs_the_new_code(interface):
    hobrick, df, _ = interface
    step = run(hobrick, "df.head(2)")
    step.input_.value = 'df["x"] = 1'
    step.execute()
    assert hobrick.transformations == [step] and step.code_is_expression is False
    assert step.get_code() == 'df["x"] = 1'
    assert hobrick.get_current_df().shape == (3, 4)
    assert_export_reproduces(hobrick, df, "df")


def test_a_name_bound_by_an_earlier_step_is_not_defined_later(interface):
    hobrick, _, _ = interface
    run(hobrick, 'helper = 2\ndf["h"] = helper')
    with pytest.raises(NameError):
        run(hobrick, 'df["h2"] = helper')


def test_forms_start_with_their_own_text(interface):
    hobrick, _, _ = interface
    plain, formula = Dunsome(hobrick=hobrick, column="Age"), ColumnFormula(hobrick=hobrick)
    assert (plain.title, plain.input_.value) == ("Custom Python Code", "df")
    assert (formula.title, formula.input_.value) == ("Create new column from formula", 'df["new_column"] = ')
    assert plain.notification_text.startswith("All pandas operations are possible. For example:<br>\n" + " " * 24 + "<ul>")
    formula.input_.value += 'df["Age"] * 2'
    formula.execute()
    assert formula.result["description"] == (
        "<b>Create column</b> via formula <code>df[&quot;new_column&quot;] = df[&quot;Age&quot;] * 2</code>")
    assert hobrick.get_current_df()["new_column"].tolist() == [20, 40, 60]


def test_the_examples_name_the_frame_by_its_variable_and_run_as_shown():
    tips = pd.DataFrame({"Age": [10, 20, 30]})
    step = Dunsome(df=tips, symbols={"tips": tips})
    text = step.notification_text
    examples = [html.unescape(code) for code in re.findall(r"<code>(.*?)</code>", text)]
    assert examples == ['tips[tips["Age"] < 18]', 'tips.loc[tips["Age"] < 18, "is_adult"] = False']
    assert "df" not in text
    for example in examples:  # each typed as shown, one step after the other
        run(step.hobrick, example)
    assert step.hobrick.get_current_df().to_dict("list") == {"Age": [10], "is_adult": [False]}


def test_submitting_the_input_executes(interface):
    hobrick, _, _ = interface
    step = Dunsome(hobrick=hobrick)
    step.input_.value = "  df.tail(1)"  # leading blanks: still an expression, as for eval()
    step.input_.submit()
    assert hobrick.transformations == [step] and step.code_is_expression is True
