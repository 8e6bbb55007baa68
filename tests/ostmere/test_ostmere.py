"""Bulk change data types: the generated loop, what it yields, the selector and the form."""
import re

import numpy as np
import pandas as pd
import pandas.testing as pdt
import pytest
from export_fidelity import assert_export_reproduces

from quorvex.helper import DF_OLD, QuorvexError

QUOTED = "it's \"q\""  # quotes must reach the code only as a literal
DATETIME = r"datetime64\[\w+\]"  # pandas picks the unit
TIMEDELTA = r"timedelta64\[\w+\]"


@pytest.fixture
def ostmere():
    from quorvex.transformation_plugins import ostmere

    return ostmere


@pytest.fixture
def logged_errors(ostmere, monkeypatch):
    """The usage log's error calls of the module (it took `log_error` when imported)."""
    calls = []
    monkeypatch.setattr(ostmere, "log_error", lambda *args, **kwargs: calls.append(args))
    return calls


class Refused:
    """The conversion is refused; the message names this column and holds these texts."""

    def __init__(self, column, *texts):
        self.column, self.texts = column, tuple(str(text) for text in texts)


def dt(*values):
    return pd.to_datetime(list(values))


def new(ostmere, df, **kwargs):
    return ostmere.Ostmere(df=df, symbols={"df": df}, **kwargs)


# frame, chosen columns, target key, typed format (None: no format field), the
# conversion written for the loop variable (with {df}), dtype of every converted
# column (a regular expression) or Refused, values of the converted columns
CASES = [
    pytest.param({"i": [1, 2], "f": [1.0, 2.0], "s": ["x", "y"]}, ["i", "f"], "int64", None,
                 "{df}[column_name].astype('int')", "int64", {"i": [1, 2], "f": [1, 2]},
                 id="mixed-int-float-without-missing-to-int"),
    pytest.param({"i": [1, 2], "f": [1.0, None]}, ["i", "f"], "int64", None,
                 "{df}[column_name].astype('Int64')", "Int64", {"i": [1, 2], "f": [1, pd.NA]},
                 id="one-missing-value-makes-every-column-nullable"),
    pytest.param({"i": [1, None], "j": [3, 4]}, ["i", "j"], "int32", None,
                 "{df}[column_name].astype('Int32')", "Int32", {"i": [1, pd.NA], "j": [3, 4]},
                 id="int32-with-missing"),
    pytest.param({"i": [1, 2], "j": [3, 4]}, ["i", "j"], "int16", None,
                 "{df}[column_name].astype('int16')", "int16", {"i": [1, 2], "j": [3, 4]},
                 id="int16-without-missing"),
    pytest.param({QUOTED: ["0.5", "2"], "n": [1, 2]}, [QUOTED, "n"], "float64", None,
                 "{df}[column_name].astype('float64')", "float64", {QUOTED: [0.5, 2.0], "n": [1.0, 2.0]},
                 id="quoted-name-text-and-int-to-float64"),
    pytest.param({"a": dt("2020-01-02", None), "b": dt("2021-03-04", "2022-05-06")}, ["a", "b"], "string", "%Y/%m",
                 "{df}[column_name].dt.strftime('%Y/%m').astype('string')", "string",
                 {"a": ["2020/01", pd.NA], "b": ["2021/03", "2022/05"]}, id="datetimes-to-text-with-format"),
    pytest.param({"a": dt("2020-01-02"), "b": dt("2021-03-04")}, ["a", "b"], "string", "",
                 "{df}[column_name].astype('string')", "string", {"a": ["2020-01-02"], "b": ["2021-03-04"]},
                 id="datetimes-to-text-without-format"),
    pytest.param({"a": dt("2020-01-02"), "n": [1]}, ["a", "n"], "string", None,
                 "{df}[column_name].astype('string')", "string", {"a": ["2020-01-02"], "n": ["1"]},
                 id="mixed-datetime-and-int-count-as-text-no-format-field"),
    pytest.param({"d": ["02'01'2020", None], "e": ["03'01'2020", "04'01'2020"]}, ["d", "e"], "datetime64[ns]",
                 "%d'%m'%Y", "pd.to_datetime({df}[column_name], format=\"%d'%m'%Y\")", DATETIME,
                 {"d": [pd.Timestamp("2020-01-02"), pd.NaT], "e": [pd.Timestamp("2020-01-03"), pd.Timestamp("2020-01-04")]},
                 id="text-to-datetime-format-with-quote-is-a-literal"),
    pytest.param({"d": ["2020-01-02"], "e": ["2021-03-04"]}, ["d", "e"], "datetime64[ns]", "",
                 "pd.to_datetime({df}[column_name])", DATETIME,
                 {"d": [pd.Timestamp("2020-01-02")], "e": [pd.Timestamp("2021-03-04")]},
                 id="text-to-datetime-without-format"),
    pytest.param({"t": ["1 day", None], "u": ["2 days", "3 days"]}, ["t", "u"], "timedelta64[ns]", None,
                 "pd.to_timedelta({df}[column_name])", TIMEDELTA,
                 {"t": [pd.Timedelta("1 day"), pd.NaT], "u": [pd.Timedelta("2 days"), pd.Timedelta("3 days")]},
                 id="text-to-timedelta"),
    pytest.param({"x": ["a", "b"], "n": [1, 1]}, ["x", "n"], "category", None,
                 "{df}[column_name].astype('category')", "category", {"x": ["a", "b"], "n": [1, 1]},
                 id="to-category"),
    pytest.param({"n": [0, 2], "f": [0.0, 1.5]}, ["n", "f"], "bool", None,
                 "{df}[column_name].astype(bool)", "bool", {"n": [False, True], "f": [False, True]}, id="to-bool"),
    pytest.param({"n": [1, 2]}, ["n"], "object", None,
                 "{df}[column_name].astype('object')", "object", {"n": [1, 2]}, id="to-object"),
    pytest.param({"n": [1, 255], "m": ["0", "7"]}, ["n", "m"], "uint8", None,
                 "pd.to_numeric({df}[column_name], errors='coerce').astype('uint8')", "uint8",
                 {"n": [1, 255], "m": [0, 7]}, id="uint8-fits-and-a-text-column-is-parsed"),
    pytest.param({"n": [1, 2], QUOTED: [1, 300]}, ["n", QUOTED], "int8", None,
                 "{df}[column_name].astype('int8')", Refused(QUOTED, -128, 127), None, id="int8-refuses-300"),
    pytest.param({"n": [1, 2], "z": [1 + 2j, 3j]}, ["n", "z"], "int64", None,
                 "{df}[column_name].astype('int')", Refused("z", "complex numbers"), None,
                 id="complex-column-refused"),
    pytest.param({"f": [1.5, 2.0], "m": [1, None]}, ["f", "m"], "int64", None,
                 "{df}[column_name].astype('Int64')", Refused("f", "fractional part", "1.5"), None,
                 id="fractions-where-a-missing-value-makes-the-type-nullable-refused"),
    pytest.param({"n": [-1, None]}, ["n"], "uint16", None,
                 "{df}[column_name].astype('uint16')", Refused("n", 0, 65535), None, id="uint16-refuses-negative"),
    pytest.param({"n": [1.0, 2.0], QUOTED: [1e308, -np.inf]}, ["n", QUOTED], "float32", None,
                 "{df}[column_name].astype('float32')",
                 Refused(QUOTED, "from 1e+308 to 1e+308", "from -3.4028234663852886e+38 to 3.4028234663852886e+38"),
                 None, id="float32-refuses-1e308"),
    pytest.param({"n": [65504.0, -np.inf], "m": [np.inf, np.nan]}, ["n", "m"], "float16", None,
                 "{df}[column_name].astype('float16')", "float16", {"n": [65504.0, -np.inf], "m": [np.inf, np.nan]},
                 id="float16-keeps-infinity-and-nan"),
    pytest.param({"d": dt("2020-01-02", None), "n": [1.0, 2.0]}, ["n", "d"], "float16", None,
                 "pd.to_numeric({df}[column_name], errors='coerce').mask({df}[column_name].isna()).astype('float16')",
                 Refused("d", "but the type only holds values from -65504.0 to 65504.0"), None,
                 id="float16-refuses-dates-by-their-count"),
]


@pytest.mark.parametrize("data, chosen, key, date_format, conversion, expected, values", CASES)
def test_conversion_code_and_result(ostmere, sync, data, chosen, key, date_format, conversion, expected, values):
    df = pd.DataFrame(data)
    before = df.copy()
    form = new(ostmere, df)
    form.test_set_column_names(chosen)
    form.test_set_target_dtype(key)
    if date_format is None:
        assert not hasattr(form.dtype_selector.option_section, "string_format_text")
    else:
        form.test_set_string_format(date_format)

    code = form.get_code()
    columns_code = "[" + ", ".join(repr(c) for c in chosen) + "]"
    assert code == f"for column_name in {columns_code}:\n    {DF_OLD}[column_name] = " + conversion.format(df=DF_OLD)

    if isinstance(expected, Refused):
        with pytest.raises(QuorvexError) as refused:
            form.execute()
        message = str(refused.value)
        assert "<b>" + expected.column.replace('"', "&quot;").replace("'", "&#x27;") + "</b>" in message
        assert all(text in message for text in expected.texts)
        assert form.result is None and len(form.hobrick.transformations) == 0
        pdt.assert_frame_equal(df, before)
        return

    form.execute()
    current = form.hobrick.get_current_df()
    ran = df.copy()
    exec(code.replace(DF_OLD, "df"), {"pd": pd, "np": np, "df": ran})  # no name here holds the placeholder
    pdt.assert_frame_equal(current, ran, check_exact=True)
    for column, column_values in values.items():
        assert re.fullmatch(expected, str(current[column].dtype)), (column, current[column].dtype)
        pdt.assert_series_equal(current[column], pd.Series(column_values, dtype=current[column].dtype, name=column),
                                check_exact=True)
    for column in set(df.columns) - set(chosen):
        pdt.assert_series_equal(current[column], df[column])
    pdt.assert_frame_equal(df, before)
    assert_export_reproduces(form.hobrick, df, "df")


@pytest.mark.parametrize(
    "suffix, target",
    [
        pytest.param("", "column_name", id="empty-overwrites"),
        pytest.param("x", "column_name + 'x'", id="letter"),
        pytest.param(" ", "column_name + ' '", id="blank-is-a-suffix"),
        pytest.param("_'\\", "column_name + " + repr("_'\\"), id="quote-and-backslash-stay-a-literal"),
    ],
)
def test_suffix_writes_new_columns_and_keeps_the_sources(ostmere, sync, suffix, target):
    df = pd.DataFrame({"a": [1, 2], "b": [3, 4], "c": ["u", "v"]})
    form = new(ostmere, df)
    form.test_set_column_names(["a", "b"])
    form.test_set_target_dtype("float32")
    form.new_column_name_suffix_input.value = suffix
    code = form.get_code()
    line1, line2 = code.split("\n")
    assert line2 == f"    {DF_OLD}[{target}] = {DF_OLD}[column_name].astype('float32')"
    form.execute()
    current = form.hobrick.get_current_df()
    assert list(current.columns) == (["a", "b", "c"] if suffix == "" else ["a", "b", "c", "a" + suffix, "b" + suffix])
    assert str(current["a" + suffix].dtype) == "float32"
    if suffix:
        assert str(current["a"].dtype) == "int64"
    assert_export_reproduces(form.hobrick, df, "df")


def test_form_layout_and_record(ostmere, sync):
    df = pd.DataFrame({"<b>p</b>": [1.5, 2.5], "q": [1, 2]})
    form = new(ostmere, df)
    selector = form.dtype_selector
    assert selector.columns == ["<b>p</b>"]  # nothing chosen yet: the first column stands in
    assert selector.dropdown.value == "string" and selector.children == (selector.dropdown, selector.option_section)
    header = form.column_header.children
    assert (header[0].value, header[1], header[2].value) == ("Change data type of column(s)", form.columns_input, "to")
    assert form.dtype_selector_wrapper.children == (selector,)

    form.test_set_column_names(["<b>p</b>", "q"])
    form.test_set_target_dtype("float64")
    form.execute()
    assert form.result["description"] == "<b>Change data type</b> of [&#x27;&lt;b&gt;p&lt;/b&gt;&#x27;, &#x27;q&#x27;] to Float"
    assert form.result["code"] == form.get_code() and form.result["type"] == "Ostmere"
    assert form.get_metainfos() == {"dtype_change_from_string": True, "dtype_change_to_float64": True,
                                    "dtype_change_pair": "string to float64"}


def test_render_places_the_form_under_the_class_name(ostmere):
    df = pd.DataFrame({"a": [1]})
    named = type("Named", (ostmere.Ostmere,), {"name": "My bulk change"})
    form = named(df=df, symbols={"df": df})
    titles, contents = [], []
    form.set_title = titles.append
    form.set_content = lambda *items, **kwargs: contents.append(items)
    form.render()
    form.render()
    assert titles == ["My bulk change"] * 2
    assert contents[0] == contents[1] == (form.column_header, form.dtype_selector_wrapper,
                                          form.new_column_name_suffix_input)


def test_empty_selection_and_separator_add_no_step(ostmere, sync):
    df = pd.DataFrame({"a": [1], "b": [2]})
    form = new(ostmere, df)
    form.test_set_target_dtype("float64")
    with pytest.raises(QuorvexError, match="Please choose at least one column"):
        form.execute()

    form.test_set_column_names(["b"])
    form.test_set_target_dtype(ostmere.ADVANCED_SECTION_SEPARATOR)
    assert "This is a separator" in form.dtype_selector.option_section.children[0].value
    assert form.is_valid_transformation() is False
    form.execute()
    assert form.result is None and len(form.hobrick.transformations) == 0

    form.test_set_target_dtype("datetime64[ns]")
    assert isinstance(form.dtype_selector.option_section, ostmere.DatetimeOptionsEmbeddable)
    assert form.is_valid_transformation() is True


def test_new_column_choice_resets_target_and_options_but_keeps_suffix(ostmere):
    df = pd.DataFrame({"d": ["2020-01-01"], "e": ["2020-01-02"]})
    form = new(ostmere, df)
    form.test_set_column_names(["d"])
    form.test_set_target_dtype("datetime64[ns]")
    form.test_set_string_format("%Y")
    form.new_column_name_suffix_input.value = "_t"
    old = form.dtype_selector
    form.test_set_column_names(["d", "e"])
    assert form.dtype_selector is not old and form.dtype_selector.columns == ["d", "e"]
    assert form.dtype_selector.dropdown.value == "string"
    assert form.new_column_name_suffix_input.value == "_t"
    with pytest.raises(AttributeError):
        form.test_set_string_format("%Y")  # the text section has no format field


@pytest.mark.parametrize(
    "data, logged",
    [
        pytest.param({"a": pd.Series([1], dtype="Int64")}, True, id="nullable-int"),
        pytest.param({"a": pd.to_datetime(["2020-01-02"]).tz_localize("UTC")}, True, id="tz-aware-datetime"),
        pytest.param({"a": [1], "b": [1.5]}, False, id="int-and-float-count-as-string"),
        pytest.param({"a": ["x"], "b": ["y"]}, False, id="pandas-3-text"),
        pytest.param({"a": pd.to_datetime(["2020-01-02"]).astype("datetime64[us]")}, False, id="datetime-in-us"),
    ],
)
def test_source_type_without_table_row_is_logged_once(ostmere, logged_errors, data, logged):
    df = pd.DataFrame(data)
    selector = ostmere.DtypeSelector(transformation=None, df=df, columns=list(df.columns))
    expected = [("missing feature", selector, "unavailable column dtype: " + str(df["a"].dtype))]
    assert logged_errors == (expected if logged else [])
    assert selector.dropdown.value == "string"  # built as usual


def test_table_and_handlers(ostmere):
    assert len(ostmere.DTYPE_CHOICES) == 18
    assert ostmere.DTYPE_CHOICES[7] == ("---- advanced options ----", ostmere.ADVANCED_SECTION_SEPARATOR)
    assert [ostmere.DTYPE_TRANSFORMATION[k]["handler"].__name__ for k in ("int64", "uint8", "timedelta64[ns]")] == [
        "ToInt64", "ToUnsignedInt8", "ToTimedelta"]
    assert issubclass(ostmere.ToInt8, ostmere.ToNullableInt) and ostmere.ToInt8.bit_size == 8
    handler = ostmere.DefaultHandler(["a"], np.dtype("int64"), False)
    typed = {"exact": True, "format": "%d\\' ) or print('x"}
    assert eval("dict(" + handler.kwargs_to_string({**typed, "skipped": 3}) + ")") == typed
    separator = ostmere.AdvancedSection(["a"], np.dtype("int64"), has_na=False)
    assert separator.embeddable_kwargs == {"html": "<b>This is a separator. Please select another data type</b>"}
    assert ostmere.has_na(pd.DataFrame({"a": [1], "b": [None]})) and not ostmere.has_na(pd.DataFrame({"a": [1]}))


def test_offered_in_the_wrangler_and_undone_there(ostmere, sync, interface):
    from quorvex.wrangler import available_transformations

    hobrick, df, namespace = interface
    before = df.copy()
    offered = dict(available_transformations())
    # the single-column form points users with several columns here, by the label on offer
    from quorvex.transformations.vantreel import Vantreel

    single, shown = Vantreel(hobrick=hobrick, column="Age"), []
    single.set_content = lambda *items, **kwargs: shown.extend(items)
    single.render()
    assert "<b>Bulk change data types</b>" in shown[0].value

    form = hobrick.wrangler.open_transformation(offered["Bulk change data types"])
    form.test_set_column_names(["Age", "my col"])
    form.test_set_target_dtype("float64")
    form.execute()
    assert [str(t) for t in hobrick.get_current_df().dtypes] == ["float64", "float64", "str"]
    assert_export_reproduces(hobrick, df, "df")
    hobrick.undo()
    pdt.assert_frame_equal(hobrick.get_current_df(), before)
    pdt.assert_frame_equal(df, before)


# ---------------------------------------------------------------- the column picker


class _Step:
    """Stands in for a transformation: the picker only reads its input frame."""

    def __init__(self, df):
        self.df = df

    def get_df(self):
        return self.df


def test_columns_selector():
    from quorvex.transformations.columns_selector import ColumnsSelector

    form = _Step(pd.DataFrame({QUOTED: [1], 3: [2], ("x", "y"): [3]}))
    changes = []
    picker = ColumnsSelector(transformation=form, set_all_columns_as_default=False, on_change=changes.append)
    assert picker.value == [] and picker.get_columns_code() == "[]"
    picker.value = [3, ("x", "y"), QUOTED]
    assert changes == [picker]
    assert eval(picker.get_columns_code()) == [3, ("x", "y"), QUOTED]
    everything = ColumnsSelector(transformation=form, set_all_columns_as_default=True)
    assert everything.value == [QUOTED, 3, ("x", "y")]
