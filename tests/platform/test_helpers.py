import datetime
import decimal
import math

import numpy as np
import pandas as pd
import pytest
from hypothesis import given
from hypothesis import strategies as st

import quorvex.helper as helper
import quorvex.plugins as plugins
import quorvex.widgets as kit
from quorvex.helper import utils
from quorvex.helper.error import QuorvexError, ResultNotFoundError


def test_names_are_the_same_objects_everywhere():
    for name in ("log_action", "VSpace", "replace_code_placeholder", "exec_code", "DF_OLD", "DF_NEW"):
        assert getattr(helper, name) is getattr(utils, name)
    assert plugins.DF_OLD is helper.DF_OLD and plugins.DF_NEW is helper.DF_NEW
    assert plugins.Text is kit.Text and plugins.Singleselect is kit.Singleselect
    assert plugins.Multiselect is kit.Multiselect
    assert helper.QuorvexError is QuorvexError
    assert helper.notification is kit.notification


def test_placeholders_are_distinct_identifiers_not_inside_each_other():
    old, new = helper.DF_OLD, helper.DF_NEW
    assert old.isidentifier() and new.isidentifier()
    assert old not in new and new not in old


# ---------------------------------------------------------------- string_to_code


@given(st.text())
def test_string_to_code_round_trips_any_text(text):
    assert eval(helper.string_to_code(text)) == text


@pytest.mark.parametrize(
    "value",
    [
        None, True, False, 0, -7, 10**30, 1.5, -0.0, 1e-300,
        "it's", 'say "hi"', "back\\slash\\", "line\nbreak\r\t", "ünïcødé ✓", "",
        ["a", 1, None], ("x",), (), {"k": [1, 2], 3: "v"},
    ],
)
def test_string_to_code_round_trips_python_values(value):
    code = helper.string_to_code(value)
    assert eval(code) == value
    assert type(eval(code)) is type(value)


@pytest.mark.parametrize(
    "value, expected",
    [(np.int64(5), 5), (np.float64(2.5), 2.5), (np.bool_(True), True), (np.str_("a'b"), "a'b")],
)
def test_string_to_code_writes_numpy_scalars_as_python_values(value, expected):
    code = helper.string_to_code(value)
    assert "np." not in code
    assert eval(code) == expected and type(eval(code)) is type(expected)


@pytest.mark.parametrize(
    "value",
    [
        pd.Timestamp("2021-01-01"), pd.Timestamp("2021-03-04 05:06:07.123456789", tz="Europe/Paris"),
        pd.Timedelta(seconds=90), pd.Period("2021-01", "M"), pd.NaT, pd.Interval(0, 1.5, closed="both"),
        pd.Interval(pd.Timestamp("2020-01-01"), pd.Timestamp("2021-01-01")), ("a", pd.Timestamp("2020-01-01")),
    ],
    ids=["date", "date with zone", "duration", "period", "NaT", "interval", "interval of dates", "tuple with a date"],
)
def test_string_to_code_writes_pandas_scalars_as_code_that_makes_them(value):
    """Column labels of pivoted and unstacked frames: their repr names a class the user's
    namespace does not hold; the code names it under `pd`."""
    made = eval(helper.string_to_code(value), {"pd": pd})
    assert made is pd.NaT if value is pd.NaT else (made == value and type(made) is type(value))


@pytest.mark.parametrize(
    "label, imports",
    [
        (np.datetime64("2020-01-01"), []),
        (np.datetime64("2020-01-01T10:00:00.123456789"), ["import numpy as np"]),
        (np.timedelta64(3, "D"), []),
        (np.datetime64("3000-01-01"), []),
        (decimal.Decimal("0.1"), ["import decimal"]),
        (datetime.date(2020, 1, 1), ["import datetime"]),
        (datetime.datetime(2020, 1, 1, 10, tzinfo=datetime.timezone.utc), ["import datetime"]),
        (("np.x", decimal.Decimal("2")), ["import decimal"]),
    ],
    ids=["numpy-date", "numpy-nanoseconds", "numpy-duration", "numpy-date-beyond-pandas", "decimal", "date",
         "datetime-with-zone", "tuple-with-a-decimal"],
)
def test_a_label_of_another_module_reads_its_column_with_the_imports_it_names(label, imports):
    """A frame's label written as code finds its column in a notebook that imported pandas
    as `pd`, once the imports that `code_imports` gives ran."""
    frame = pd.DataFrame([[1, 2]], columns=pd.Index([label, "other"], dtype=object))
    call = "df[" + helper.string_to_code(label) + "]"
    assert helper.code_imports(call) == imports
    namespace = {"pd": pd, "df": frame}
    exec("\n".join(imports), namespace)
    assert eval(call, namespace).tolist() == [1]


@pytest.mark.parametrize(
    "code", ["df['decimal.Decimal']", "df.np.x", "qvx.plot(df, 'datetime.date')", "qvx.plot(df, ("],
)
def test_code_imports_needs_none_for_texts_attributes_and_broken_code(code):
    assert helper.code_imports(code) == []


def test_string_to_code_writes_non_finite_floats_as_evaluable_code():
    assert math.isnan(eval(helper.string_to_code(float("nan"))))
    assert eval(helper.string_to_code(float("-inf"))) == float("-inf")


def test_string_to_code_text_inside_generated_code_stays_one_literal():
    column = 'a"]; import os; x = ["'
    code = helper.DF_OLD + "[" + helper.string_to_code(column) + "]"
    frame = pd.DataFrame({column: [1]})
    result = eval(helper.replace_code_placeholder(code, old_df_name="df"), {"df": frame})
    assert list(result) == [1]


# ---------------------------------------------------------------- placeholders


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({"old_df_name": "df", "new_df_name": "df2"}, "df2 = df.copy(); df2['a'] = df['a']"),
        ({"old_df_name": "df"}, "NEW = df.copy(); NEW['a'] = df['a']"),
        ({"new_df_name": "df2"}, "df2 = OLD.copy(); df2['a'] = OLD['a']"),
        ({}, "NEW = OLD.copy(); NEW['a'] = OLD['a']"),
    ],
)
def test_replace_code_placeholder_replaces_only_the_names_given(kwargs, expected):
    code = "NEW = OLD.copy(); NEW['a'] = OLD['a']".replace("NEW", helper.DF_NEW).replace("OLD", helper.DF_OLD)
    expected = expected.replace("NEW", helper.DF_NEW).replace("OLD", helper.DF_OLD)
    assert helper.replace_code_placeholder(code, **kwargs) == expected


def test_replace_code_placeholder_does_not_replace_inside_inserted_names():
    code = helper.DF_NEW + " = " + helper.DF_OLD
    # an old name that happens to contain the other placeholder is not replaced again
    assert helper.replace_code_placeholder(code, old_df_name=helper.DF_NEW + "_x", new_df_name="b") == (
        "b = " + helper.DF_NEW + "_x"
    )


# ---------------------------------------------------------------- exec_code


def test_exec_code_uses_one_namespace_so_lambdas_and_comprehensions_see_names():
    symbols = {"pd": pd, "df": pd.DataFrame({"a": [1, 2, 3]}), "limit": 1}
    code = "out = df[df['a'].apply(lambda v: v > limit)]\nsquares = [v * limit for v in out['a']]"
    result = helper.exec_code(code, symbols=symbols, result_name="squares", manipulate_symbols=False)
    assert result == [2, 3]


def test_exec_code_without_manipulation_leaves_the_given_dict_unchanged():
    symbols = {"x": 1}
    assert helper.exec_code("y = x + 1\nx = 5", symbols=symbols, result_name="y", manipulate_symbols=False) == 2
    assert symbols == {"x": 1}


def test_exec_code_with_manipulation_binds_names_in_the_given_dict():
    symbols = {"x": 1}
    assert helper.exec_code("y = x + 1", symbols=symbols, result_name="y", manipulate_symbols=True) == 2
    assert symbols == {"x": 1, "y": 2}  # no __builtins__ left behind


def test_exec_code_propagates_errors_of_the_code():
    with pytest.raises(ZeroDivisionError):
        helper.exec_code("y = 1 / 0", symbols={}, result_name="y")


def test_exec_code_missing_result_is_a_clear_user_error():
    with pytest.raises(ResultNotFoundError) as info:
        helper.exec_code("z = 1", symbols={}, result_name="y<b>")
    assert isinstance(info.value, QuorvexError) and isinstance(info.value, NameError)
    assert "y&lt;b&gt;" in info.value.message


# ---------------------------------------------------------------- names in the namespace


def test_dataframe_names_are_found_by_identity_skipping_output_history():
    df = pd.DataFrame({"a": [1]})
    equal_copy = df.copy()
    symbols = {"_": df, "_7": df, "Out": {7: df}, "_private": df, "copy": equal_copy, "sales": df, "again": df}
    assert helper.get_dataframe_variable_names(df, symbols) == ["sales", "again"]
    assert helper.guess_dataframe_name(df, symbols) == "sales"


def test_guess_dataframe_name_falls_back_to_a_free_name():
    df = pd.DataFrame()
    assert helper.guess_dataframe_name(df, {}) == "df"
    assert helper.guess_dataframe_name(df, {"df": 1, "df_1": 2}) == "df_2"
    assert helper.get_dataframe_variable_names(df, {"df": 1}) == []


# ---------------------------------------------------------------- small helpers


@pytest.mark.parametrize("value, expected", [("12", 12), ("x", 0), (None, 0), (3.9, 3)])
def test_safe_cast(value, expected):
    assert helper.safe_cast(value, int, 0) == expected


@pytest.mark.parametrize(
    "values, expected", [(["a", "<b>"], "a, &lt;b&gt;"), ([], ""), ("single", "single"), ((1, 2), "1, 2")]
)
def test_list_to_string_escapes_items(values, expected):
    assert helper.list_to_string(values) == expected


def test_quorvex_error_keeps_its_html_message():
    error = QuorvexError("<b>bad</b>")
    assert isinstance(error, Exception) and error.message == "<b>bad</b>" and str(error) == "<b>bad</b>"


def test_return_styled_df_as_widget_shows_the_table():
    widget = helper.return_styled_df_as_widget(pd.DataFrame({"a": [1]}).style)
    assert "<table" in widget.value


def test_the_traceback_of_an_ordinary_error_reads_as_python_prints_it():
    import traceback

    def fails():
        try:
            {}["key"]
        except KeyError as exc:
            raise ValueError("no value") from exc

    try:
        try:
            fails()
        except ValueError:
            1 / 0
    except ZeroDivisionError as exc:
        exc.add_note("a note")
        assert helper.traceback_text(exc) == "".join(traceback.format_exception(exc))
        assert helper.traceback_text() == helper.traceback_text(exc)  # the exception being handled


def _raised(error, cause=None, notes=()):
    """``error`` as raised (with its frames), from ``cause``, with ``notes``."""
    try:
        for note in notes:
            error.add_note(note)
        raise error from cause
    except BaseException as exc:
        return exc


def _checks_failed():
    return _raised(ExceptionGroup("two checks failed", [_raised(ValueError("bad value")), _raised(KeyError("x"))]))


def _handled_while(error, during):
    try:
        raise during
    except BaseException:
        return _raised(error)


def _nested(depth):
    group = _raised(ValueError("the innermost"))
    for level in range(depth):
        group = _raised(ExceptionGroup(f"level {level}", [group]))
    return group


@pytest.mark.parametrize(
    "make",
    [
        pytest.param(_checks_failed, id="two-members"),
        pytest.param(lambda: ExceptionGroup("never raised", [ValueError("a"), TypeError("b")]), id="no-frames"),
        pytest.param(lambda: _raised(ExceptionGroup("outer", [ValueError("a"), _checks_failed()])), id="last-is-a-group"),
        pytest.param(lambda: _raised(ExceptionGroup("outer", [_checks_failed(), ValueError("a")])), id="first-is-a-group"),
        pytest.param(lambda: _raised(ExceptionGroup("many", [ValueError(n) for n in range(17)])), id="wider-than-shown"),
        pytest.param(lambda: _nested(12), id="deeper-than-shown"),
        pytest.param(lambda: _raised(RuntimeError("the job failed"), cause=_checks_failed()), id="raised-from-a-group"),
        pytest.param(lambda: _raised(ExceptionGroup("with notes", [
            _handled_while(ValueError("during"), KeyError("first")), _raised(TypeError("t"), notes=["a member's note"])
        ]), notes=["the group's note"]), id="members-with-chains-and-notes"),
        pytest.param(lambda: _raised(ExceptionGroup("the cells failed", [
            _raised(SyntaxError("invalid syntax", ("<string>", 1, 5, "x = = 1\n", 1, 6))), _raised(ValueError())
        ])), id="members-with-a-syntax-error-and-no-message"),
    ],
)
def test_an_exception_group_shows_its_members_as_python_prints_them(make):
    import traceback

    exc = make()
    assert helper.traceback_text(exc) == "".join(traceback.format_exception(exc))


def test_the_error_window_shows_the_members_of_an_exception_group():
    from quorvex.helper.gui_outlets import error_message_html

    shown = error_message_html(None, ExceptionGroup("two checks failed", [ValueError("<bad>"), KeyError("x")]))
    assert "ExceptionGroup: two checks failed (2 sub-exceptions)" in shown
    assert "| ValueError: &lt;bad&gt;" in shown and "| KeyError: &#x27;x&#x27;" in shown


def _compiled(code, mode="exec"):
    """The syntax error of compiling ``code`` as the user's code is compiled, as raised."""
    try:
        compile(code, "<string>", mode)
    except SyntaxError as exc:
        return exc
    raise AssertionError(f"{code!r} compiles")


def _with_notes(notes):
    error = _raised(ValueError("no value"))
    error.__notes__ = notes
    return error


# errors whose last lines Python writes in a form of their own
LAST_LINES = {
    "invalid syntax": lambda: _compiled("x = = 1"),
    "never closed": lambda: _compiled("df.head(\n"),
    "indented code": lambda: _compiled("df.head()\n    df.tail()"),
    "indented expression": lambda: _compiled("  a +", "eval"),  # the offset lies in the indentation: no caret
    "tab before the error": lambda: _compiled("a\tb c"),
    "several columns": lambda: _compiled("print 'x'"),
    "later line": lambda: _compiled("if x:\npass"),
    "unterminated string": lambda: _compiled('"""abc\n'),
    "no line number": lambda: SyntaxError("bad input", ("data.csv", None, None, None)),
    "no message": lambda: SyntaxError("", ("data.csv", 3, 2, "abc", 3, 4)),
    "empty message": lambda: _raised(ValueError()),
    "empty key": lambda: KeyError(""),
}


@pytest.mark.parametrize("make", LAST_LINES.values(), ids=LAST_LINES.keys())
def test_the_last_lines_of_an_error_read_as_python_prints_them(make):
    import traceback

    exc = make()
    assert helper.traceback_text(exc) == "".join(traceback.format_exception(exc))
    assert helper.error.exception_lines(exc) == "".join(traceback.format_exception_only(exc)).rstrip("\n")


@pytest.mark.parametrize(
    "notes, shown",
    [
        pytest.param("a note given as one text", "'a note given as one text'\n", id="text"),
        pytest.param(42, "42\n", id="number"),
        pytest.param(["first", "two\nlines"], "first\ntwo\nlines\n", id="list"),
    ],
)
def test_notes_that_are_no_list_are_shown_as_python_shows_them(notes, shown):
    # as Python 3.12 and later print them (3.11 prints a text one character a line)
    assert helper.traceback_text(_with_notes(notes)).endswith("ValueError: no value\n" + shown)


def test_a_syntax_error_in_a_long_line_shows_the_part_around_it_with_its_caret():
    numbers = ", ".join(map(str, range(2000)))
    code = f"x = [{numbers}, = 1, {numbers}]"
    exc = _compiled(code)
    *_, line, carets, message = helper.traceback_text(exc).splitlines()
    assert message == "SyntaxError: invalid syntax"
    assert line.startswith("    ... ") and line.endswith(" ...") and len(line) < 1100
    assert line[carets.index("^")] == "=" and carets.strip() == "^"


class _Unreadable:
    def __str__(self):
        raise KeyboardInterrupt

    __repr__ = __str__


# details of a syntax error (made when the test runs: pytest itself reads the parameters)
SYNTAX_ERROR_DETAILS = {
    "huge line": (lambda: {"text": "y" * 3_000_000, "offset": 2_000_000, "end_offset": 10**18}, "^"),
    "offsets past the line": (lambda: {"offset": 10**18, "end_offset": -(10**18)}, "^"),
    "unreadable file name": (lambda: {"filename": _Unreadable()}, "could not be read"),
    "unreadable message": (lambda: {"msg": _Unreadable()}, "could not be read"),
    "unreadable line number": (lambda: {"lineno": _Unreadable()}, "could not be read"),
    "line of code that is no text": (lambda: {"text": _Unreadable()}, "Shadowed: bad"),
    "huge message": (lambda: {"msg": "z" * 3_000_000}, "3,000,000 characters"),
}


@pytest.mark.parametrize("details", SYNTAX_ERROR_DETAILS.values(), ids=SYNTAX_ERROR_DETAILS.keys())
def test_a_syntax_error_with_unreadable_or_huge_details_is_told_in_short(details):
    class Shadowed(SyntaxError):  # the error's own details are read, not what a subclass says of them
        text = property(lambda self: _Unreadable())

    attributes, said = details
    exc = Shadowed("bad", ("cell.py", 1, 1, "x = = 1", 1, 2))
    for name, value in attributes().items():
        SyntaxError.__dict__[name].__set__(exc, value)
    for shown in (helper.traceback_text(exc), helper.error.exception_lines(exc)):
        assert said in shown and "Shadowed" in shown and len(shown) < 5_000
