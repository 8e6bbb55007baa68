"""String transformations: which columns count as text, the forms, the exact code each
plugin writes for typed input, what running it gives, and the export of the steps."""
import html

import pandas as pd
import pandas.testing as pdt
import pytest
from export_fidelity import assert_export_reproduces

from quorvex.helper import DF_OLD, QuorvexError, string_to_code
from quorvex.helper.gui_outlets import Window
from quorvex.transformation_plugins import quillap

COL = "it's \"x\" \\ €"  # quotes, a backslash and non-ASCII reach the code only as a literal

SIMPLE = [
    # class, form filler (None: none), pandas method, default suffix, title
    (quillap.ToLowercase, "test_set_to_lowercase_input", "lower", "_lower", "To lower case"),
    (quillap.ToUppercase, "test_set_to_uppercase_input", "upper", "_upper", "To uppercase"),
    (quillap.ToTitle, "test_set_to_title_input", "title", "_title", "Capitalize every word"),
    (quillap.Capitalize, "test_set_capitalize_input", "capitalize", "_capitalize", "Capitalize text"),
    (quillap.RemoveLeadingAndTrailingWhitespaces, "test_set_remove_whitespaces_input", "strip", "_stripped",
     "Remove leading and trailing whitespaces"),
    (quillap.LengthOfString, None, "len", "_length", "Count characters"),
]
PLUGINS = [row[0] for row in SIMPLE] + [quillap.SplitString, quillap.FindAndReplaceText, quillap.ExtractText]


def new(cls, df, **kwargs):
    return cls(df=df, symbols={"df": df}, **kwargs)


def shown(step):
    """Render into a window; return (title, the form's widgets without spacer and Execute)."""
    outlet = Window()
    step.render_in(outlet)
    (box,) = outlet.get_content().children
    children = list(box.children)
    assert children[-2:] == [step.spacer, step.execute_button]
    return outlet.get_title(), children[:-2]


def run(step, df, columns=None):
    """Execute the step; the user's frame is unchanged and the export reproduces the result."""
    before = df.copy()
    step.execute()
    assert step.hobrick.transformations == [step]
    pdt.assert_frame_equal(df, before)
    assert_export_reproduces(step.hobrick, df, "df")
    return step.hobrick.get_current_df()


def plain(items):
    """The values with every missing marker as None."""
    return [None if pd.isna(v) else v for v in items]


def assert_not_executed(step, error=Exception):
    with pytest.raises(error):
        step.execute()
    assert step.result is None and step.hobrick.transformations == []


# ---------------------------------------------------------------- the base


def test_text_columns_are_object_and_string_dtypes_in_frame_order():
    df = pd.DataFrame({
        "num": [1.0], "obj": pd.Series([1], dtype=object), "flag": [True], "s": pd.Series(["x"], dtype="string"),
        "cat": pd.Series(["x"], dtype="category"), "day": pd.to_datetime(["2020-01-01"]), "plain": ["x"],
    })
    step = new(quillap.ToUppercase, df)
    assert step.string_columns == ["obj", "s", "plain"]
    assert step.columns_input.options == ["obj", "s", "plain"] and step.columns_input.value == []
    assert step.new_column_name_suffix_input.value == "_upper"


def test_without_text_columns_only_the_error_is_shown(sync):
    df = pd.DataFrame({"n": [1, 2], "flag": [True, False]})
    for cls in PLUGINS:
        step = new(cls, df)
        assert step.has_string_columns() is False and step.string_columns == []
        assert not hasattr(step, "columns_input") and not hasattr(step, "column_input")
        outlet = Window()
        step.render_in(outlet)
        message = outlet.get_content()
        assert "contains no columns with data type string" in message.value and outlet.get_title() == ""


@pytest.mark.parametrize("cls", PLUGINS, ids=lambda cls: cls.__name__)
def test_every_plugin_is_offered_by_its_name_and_description(cls):
    from quorvex.wrangler import available_transformations

    assert (cls.name, cls) in available_transformations()
    assert cls.description.startswith("Change text: ") and cls.description.endswith(" (string transformation)")
    assert cls.__mro__[1:3] == (quillap.StringTransformation, quillap.TransformationPlugin)
    assert not isinstance(vars(quillap.StringTransformation).get("name"), str)


@pytest.mark.parametrize("query", ["regular", "regex", "regular expression", "substitute text"])
def test_the_wrangler_search_finds_find_and_replace_by_what_it_takes(interface, query):
    hobrick, _, _ = interface
    found = [value for _, _, value in hobrick.wrangler.transformation_select.search(query)]
    assert quillap.FindAndReplaceText in found


def test_form_is_built_once_and_kept_across_renders():
    calls = []

    class Counting(quillap.ToTitle):
        name = None  # not offered

        def init_string_transformation(self):
            calls.append("init")
            super().init_string_transformation()

    step = new(Counting, pd.DataFrame({"a": ["x"]}))
    step.test_set_to_title_input(["a"])
    for _ in range(2):
        title, widgets = shown(step)
        assert title == "Capitalize every word" and step.columns_input.value == ["a"]
    assert calls == ["init"]


# ---------------------------------------------------------------- simple per-column plugins


@pytest.mark.parametrize("cls, setter, method, suffix, title", SIMPLE, ids=[row[0].__name__ for row in SIMPLE])
def test_simple_plugin_code_result_and_export(sync, cls, setter, method, suffix, title):
    df = pd.DataFrame({COL: [" mIxed words ", "ÉCOLE été", None], "b": ["x", "yy z", "é"], "n": [1, 2, 3]})
    step = new(cls, df)
    assert step.new_column_name_suffix_input.value == suffix
    step.columns_input.value = ["b", COL]  # the chosen order is the order of the lines
    assert step.get_code() == "\n".join(
        f"{DF_OLD}[{string_to_code(name + suffix)}] = {DF_OLD}[{string_to_code(name)}].str.{method}()"
        for name in ["b", COL])
    assert html.escape(COL) in step.get_description() and COL not in step.get_description()

    result = run(step, df)
    for name in ["b", COL]:
        expected = getattr(df[name].str, method)()
        pdt.assert_series_equal(result[name + suffix], expected, check_names=False)
        pdt.assert_series_equal(result[name], df[name])  # the source stays


@pytest.mark.parametrize("cls, setter, method, suffix, title", SIMPLE, ids=[row[0].__name__ for row in SIMPLE])
def test_simple_plugin_form_and_filler(cls, setter, method, suffix, title):
    step = new(cls, pd.DataFrame({"a": ["x"], "b": ["y"]}))
    got_title, widgets = shown(step)
    assert got_title == title
    assert step.columns_input in widgets and widgets[-1] is step.new_column_name_suffix_input
    if setter is None:
        assert not [name for name in dir(cls) if name.startswith("test_set_")]
        return
    fill = getattr(step, setter)
    step.new_column_name_suffix_input.value = "_mine"
    with pytest.raises(TypeError, match="column_names"):
        fill(("a",))
    assert step.columns_input.value == []
    fill(["b", "a"])
    assert step.columns_input.value == ["b", "a"]
    # only the lower case filler takes a suffix, and its default puts "_lower" back
    assert step.new_column_name_suffix_input.value == ("_lower" if cls is quillap.ToLowercase else "_mine")


def test_empty_suffix_overwrites_the_column_and_no_choice_writes_nothing(sync):
    df = pd.DataFrame({"a": ["Ab", "cD"]})
    step = new(quillap.ToLowercase, df)
    assert step.get_code() == ""
    step.test_set_to_lowercase_input(["a"], "")
    assert step.get_code() == f"{DF_OLD}['a'] = {DF_OLD}['a'].str.lower()"
    result = run(step, df)
    assert list(result.columns) == ["a"] and result["a"].tolist() == ["ab", "cd"]


def test_character_count_is_numeric(sync):
    df = pd.DataFrame({"a": ["a b,", ""]})
    step = new(quillap.LengthOfString, df)
    step.columns_input.value = ["a"]
    assert run(step, df)["a_length"].tolist() == [4, 0]
    assert step.get_description() == "<b>Count characters</b> in a"


# ---------------------------------------------------------------- find and replace

FIND_REPLACE = [
    # find, replace, regex, values before, values after
    pytest.param(r"(\d+)-(\w+)", r"\2:\1", True, ["12-ab x", "none"], ["ab:12 x", "none"],
                 id="regex-groups-and-backreferences"),
    pytest.param("a\\", "b", False, ["xa\\y", "a"], ["xby", "a"], id="trailing-backslash-literal"),
    pytest.param("it's", 'say "hi"', False, ["it's", "its"], ['say "hi"', "its"], id="quotes-both-kinds"),
    pytest.param("\\'", "!", False, ["a\\'b"], ["a!b"], id="backslash-quote-stays-inside-the-literal"),
    pytest.param("x", "\\1", False, ["axb"], ["a\\1b"], id="backslash-1-replacement-literal"),
    pytest.param(r"\s+", " ", True, ["a \t b"], ["a b"], id="regex-class-with-backslash"),
    pytest.param("é", "€", False, ["café", None], ["caf€", None], id="unicode"),
    pytest.param(".", "", False, ["a.b."], ["ab"], id="dot-is-literal-without-regex"),
    pytest.param("", "-", False, ["ab"], ["-a-b-"], id="empty-find"),
]


@pytest.mark.parametrize("find, replace, regex, before, after", FIND_REPLACE)
def test_find_and_replace_code_and_result(sync, find, replace, regex, before, after):
    df = pd.DataFrame({COL: before, "k": range(len(before))})
    step = new(quillap.FindAndReplaceText, df)
    step.test_set_find_replace_input(COL, find, replace, regex)
    assert step.column == COL and step.new_column_name_input.value == COL
    assert step.get_code() == (f"{DF_OLD}[{string_to_code(COL)}] = {DF_OLD}[{string_to_code(COL)}]"
                               f".str.replace({find!r}, {replace!r}, regex={regex})")
    assert step.get_description() == (f"<b>Manipulate strings</b> of '{html.escape(COL)}' via Find "
                                      f"'{html.escape(find)}' and Replace with '{html.escape(replace)}'")
    assert plain(run(step, df)[COL]) == after


def test_find_and_replace_into_a_new_column(sync):
    df = pd.DataFrame({"city": ["Main St.", "Elm"]})
    step = new(quillap.FindAndReplaceText, df)
    step.test_set_find_replace_input("city", "St.", "Street", False)
    step.new_column_name_input.value = "full"
    result = run(step, df)
    assert result["city"].tolist() == ["Main St.", "Elm"] and result["full"].tolist() == ["Main Street", "Elm"]
    step.column_input.value = "city"  # choosing again keeps the choice; a new choice resets the name
    step.test_set_find_replace_input(None, "a", "b", False)
    assert step.column == "" and step.new_column_name_input.value == ""


def test_find_and_replace_without_a_column_is_refused(sync):
    df = pd.DataFrame({"a": ["x"]})
    step = new(quillap.FindAndReplaceText, df)
    assert step.column == "" and step.new_column_name_input.value == "" and step.column_input.value is None
    assert step.get_code() == f"{DF_OLD}[''] = {DF_OLD}[None].str.replace('', '', regex=False)"
    with pytest.raises(QuorvexError, match="Please select a column."):
        step.is_valid_transformation()
    assert_not_executed(step, QuorvexError)


def test_find_and_replace_invalid_regex_records_no_step(sync):
    df = pd.DataFrame({"a": ["x"]})
    step = new(quillap.FindAndReplaceText, df)
    step.test_set_find_replace_input("a", "(", "", True)
    assert_not_executed(step)


def test_find_and_replace_presets_and_filler_types():
    df = pd.DataFrame({"a": ["x"], "b": ["y"]})
    options = {"selected_column_name": "b", "find": "y", "focus_column_input_after_init": False, "other": 1}
    step = new(quillap.FindAndReplaceText, df, default_manipulation_options=options)
    assert (step.column_input.value, step.column, step.new_column_name_input.value) == ("b", "b", "b")
    assert step.find_input.value == "y" and step.focus_after_init is False
    assert options == {"selected_column_name": "b", "find": "y", "focus_column_input_after_init": False, "other": 1}
    title, widgets = shown(step)
    assert title == "Find and replace text"
    assert widgets == [step.column_input, step.find_input, step.replace_input, step.use_regular_expression,
                       step.rename_column_group]
    for bad in [("a", 1, "", False), ("a", "", b"x", False), (["a"], "", "", False)]:
        with pytest.raises(TypeError, match=r"Argument '\w+' has incorrect type \(expected str, got \w+\)"):
            step.test_set_find_replace_input(*bad)
    assert step.column_input.value == "b" and step.find_input.value == "y"
    fresh = new(quillap.FindAndReplaceText, df)
    assert fresh.column_input.value is None and fresh.focus_after_init is True and fresh.find_input.value == ""


# ---------------------------------------------------------------- split

SPLIT = [
    # separator typed, regex box, max splits, separator as the split receives it, values, parts
    pytest.param(".", False, "", r"\.", ["a.b", "c"], [["a", "b"], ["c", None]], id="dot-escaped"),
    pytest.param(" ", False, "0", "\\ ", ["a b c"], [["a", "b", "c"]], id="space-escaped"),
    pytest.param(",", False, "2", ",", ["a,b,c,d"], [["a", "b", "c,d"]], id="comma-with-limit"),
    pytest.param("'", False, "-1", "'", ["it's"], [["it", "s"]], id="single-quote"),
    pytest.param("\\", False, "abc", "\\\\", ["a\\b"], [["a", "b"]], id="backslash-literal"),
    pytest.param(r"\s+", True, "", r"\s+", ["a  b\tc"], [["a", "b", "c"]], id="regex-as-typed"),
    pytest.param(r"(-)", True, "", r"(-)", ["a-b"], [["a", "-", "b"]], id="regex-group-keeps-separator"),
    pytest.param("→", False, "", "→", ["é→ü"], [["é", "ü"]], id="unicode"),
    pytest.param("", False, "", "", ["ab"], [["", "a", "b", ""]], id="empty-separator-splits-characters"),
]


@pytest.mark.parametrize("separator, regex, limit, pattern, values, parts", SPLIT)
def test_split_code_and_result(sync, separator, regex, limit, pattern, values, parts):
    df = pd.DataFrame({COL: values})
    step = new(quillap.SplitString, df)
    step.test_set_split_string_input(COL, separator, regex, limit)
    splits = f", n={int(limit)}" if limit.lstrip("-").isdigit() and int(limit) > 0 else ""
    column = string_to_code(COL)
    assert step.get_code() == "\n".join([
        f"split_df = {DF_OLD}[{column}].str.split({pattern!r}{splits}, expand=True)",
        f'split_df.columns = [{column} + f"_{{id_}}" for id_ in range(len(split_df.columns))]',
        f"{DF_OLD} = pd.concat([{DF_OLD}, split_df], axis=1)",
    ])
    assert step.get_description() == (f"<b>Manipulate strings</b> of '{html.escape(COL)}' and perform a split on "
                                      f"'{html.escape(separator)}'")
    result = run(step, df)
    names = [f"{COL}_{i}" for i in range(len(parts[0]))]
    assert list(result.columns) == [COL] + names
    assert [plain(row) for row in result[names].itertuples(index=False)] == parts


def test_split_keeps_rows_with_duplicate_labels_and_a_second_split_gets_new_names(sync):
    df = pd.DataFrame({"a": ["x,y", "p,q", "r"], "n": [1, 2, 3]}, index=[7, 7, 1])
    step = new(quillap.SplitString, df)
    step.test_set_split_string_input("a", ",")
    result = run(step, df)
    assert len(result) == 3 and list(result.index) == [7, 7, 1]
    assert result["a_0"].tolist() == ["x", "p", "r"] and result["n"].tolist() == [1, 2, 3]

    again = quillap.SplitString(hobrick=step.hobrick)
    again.test_set_split_string_input("a", ",")
    again.execute()
    current = step.hobrick.get_current_df()
    assert len(current) == 3 and current.columns.is_unique and len(current.columns) == 6
    assert_export_reproduces(step.hobrick, df, "df")


def test_split_of_a_frame_named_split_df_keeps_the_frame(sync):
    # the parts must not be held under the frame's own name
    df = pd.DataFrame({"a": ["x-y", "z"], "n": [1, 2]})
    step = quillap.SplitString(df=df, symbols={"split_df": df})
    step.test_set_split_string_input("a", "-")
    assert step.get_code().split("\n")[2] == f"{DF_OLD} = pd.concat([{DF_OLD}, split_df_], axis=1)"
    step.execute()
    result = step.hobrick.get_current_df()
    assert list(result.columns) == ["a", "n", "a_0", "a_1"] and result["n"].tolist() == [1, 2]
    assert_export_reproduces(step.hobrick, df, "split_df")


def test_split_invalid_regex_records_no_step(sync):
    df = pd.DataFrame({"a": ["x"]})
    step = new(quillap.SplitString, df)
    step.test_set_split_string_input("a", "a\\", True)  # a trailing backslash ends no regular expression
    assert step.get_code().startswith(f"split_df = {DF_OLD}['a'].str.split('a\\\\', expand=True)")
    assert_not_executed(step)


def test_split_escape_set_and_presets():
    step = new(quillap.SplitString, pd.DataFrame({"a": ["x"], "b": ["y"]}),
               default_manipulation_options={"selected_pattern": ";"})
    assert step._escape("()[]{}?*+-|^$\\.&~# \t\n\r\x0b\x0c_aé") == "".join(
        "\\" + c for c in "()[]{}?*+-|^$\\.&~# \t\n\r\x0b\x0c") + "_aé"
    assert step.pattern_input.value == ";" and step.column_input.value is None and step.focus_after_init is True
    assert step.max_number_of_splits.value == ""
    title, widgets = shown(step)
    assert title == "Split string"
    assert widgets == [step.column_input, step.pattern_input, step.use_regular_expression, step.max_number_of_splits]
    with pytest.raises(TypeError, match="max_number_of_splits"):
        step.test_set_split_string_input("a", ",", False, 2)
    assert step.column_input.value is None
    with pytest.raises(ValueError, match="only accepts keyword arguments"):
        quillap.SplitString({"selected_pattern": ";"}, df=pd.DataFrame({"a": ["x"]}))


# ---------------------------------------------------------------- extract

EXTRACT = [
    # start, stop, code positions, described positions, values
    pytest.param("", "", "start=None, stop=None", ("beginning", "end"), ["abcdef", "ab"], id="open-ends"),
    pytest.param("0", "2", "start=0, stop=2", ("0", "2"), ["ab", "ab"], id="zero-is-a-position"),
    pytest.param("-3", "", "start=-3, stop=None", ("-3", "end"), ["def", "ab"], id="last-three"),
    pytest.param(" +1 ", "1_0", "start=1, stop=10", ("1", "10"), ["bcdef", "b"], id="python-integer-text"),
]


@pytest.mark.parametrize("start, stop, positions, described, values", EXTRACT)
def test_extract_code_and_result(sync, start, stop, positions, described, values):
    df = pd.DataFrame({COL: ["abcdef", "ab"]})
    step = new(quillap.ExtractText, df)
    step.column_input.value = COL
    step.start_position.value, step.stop_position.value = start, stop
    column = string_to_code(COL)
    assert step.get_code() == f"{DF_OLD}[{column}] = {DF_OLD}[{column}].str.slice({positions})"
    assert step.get_description() == (f"<b>Extract text</b> from '{html.escape(COL)}' from the position "
                                      f"'{described[0]}' until the position '{described[1]}'")
    assert run(step, df)[COL].tolist() == values


@pytest.mark.parametrize("typed", ["1.5", "x", " "])
def test_extract_position_that_is_no_integer_fails_code_and_description(sync, typed):
    df = pd.DataFrame({"a": ["abc"]})
    step = new(quillap.ExtractText, df)
    step.column_input.value = "a"
    step.stop_position.value = typed
    for make in (step.get_code, step.get_description):
        with pytest.raises(ValueError):
            make()
    assert_not_executed(step, ValueError)


def test_extract_starts_without_column_and_a_choice_resets_the_new_name(sync):
    df = pd.DataFrame({"a": ["abc"], "b": ["xyz"]})
    step = new(quillap.ExtractText, df)
    assert step.column_input.value is None and step.column == "" and step.new_column_name_input.value == ""
    title, widgets = shown(step)
    assert title == "Extract text based on position"
    assert widgets == [step.column_input, step.start_position, step.stop_position, step.rename_column_group]
    step.column_input.value = "a"
    step.new_column_name_input.value = "first"
    step.column_input.value = "b"
    assert step.new_column_name_input.value == "b"
    step.new_column_name_input.value = "first"
    step.stop_position.value = "1"
    result = run(step, df)
    assert result["first"].tolist() == ["x"] and result["b"].tolist() == ["xyz"]
    step.column_input.value = None
    assert step.column == "" and step.new_column_name_input.value == ""


# ---------------------------------------------------------------- steps together


def test_every_plugin_in_one_history_exports_and_undoes(sync):
    df = pd.DataFrame({"name": ["  Ann Lee ", "bo-ko", None], "n": [1, 2, 3]})

    def first_four_of_name(step):
        step.column_input.value = "name"
        step.stop_position.value = "4"

    hobrick = None
    steps = [
        (quillap.RemoveLeadingAndTrailingWhitespaces, lambda s: s.test_set_remove_whitespaces_input(["name"])),
        (quillap.SplitString, lambda s: s.test_set_split_string_input("name_stripped", " ")),
        (quillap.FindAndReplaceText, lambda s: s.test_set_find_replace_input("name_stripped", r"(\w)-", r"\1+", True)),
        (quillap.ExtractText, first_four_of_name),
        (quillap.ToTitle, lambda s: s.test_set_to_title_input(["name_stripped_0"])),
        (quillap.LengthOfString, lambda s: setattr(s.columns_input, "value", ["name"])),
    ]
    for cls, fill in steps:
        step = new(cls, df) if hobrick is None else cls(hobrick=hobrick)
        hobrick = step.hobrick
        fill(step)
        step.execute()
    current = hobrick.get_current_df()
    assert current["name_stripped"].tolist()[:2] == ["Ann Lee", "bo+ko"]
    assert current["name_stripped_0_title"].tolist()[:2] == ["Ann", "Bo-Ko"]
    assert current["name_length"].tolist()[:2] == [4, 4]
    assert_export_reproduces(hobrick, df, "df")
    hobrick.undo()
    assert "name_length" not in hobrick.get_current_df().columns
    hobrick.redo()
    pdt.assert_frame_equal(hobrick.get_current_df(), current)
    assert_export_reproduces(hobrick, df, "df")


def test_editing_the_last_step_runs_it_again_on_the_frame_before_it(sync):
    df = pd.DataFrame({"a": ["x-y", "z"]})
    step = new(quillap.FindAndReplaceText, df)
    step.test_set_find_replace_input("a", "-", "+", False)
    step.execute()
    step.test_set_find_replace_input("a", "-", "/", False)
    step.execute()
    assert step.hobrick.transformations == [step]
    assert step.hobrick.get_current_df()["a"].tolist() == ["x/y", "z"]
    assert_export_reproduces(step.hobrick, df, "df")
