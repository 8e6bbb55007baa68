"""Change data type: the conversion code, what it yields, and the transformation form."""
import re
import warnings

import numpy as np
import pandas as pd
import pandas.testing as pdt
import pytest
from export_fidelity import assert_export_reproduces

from quorvex.helper import DF_OLD, QuorvexError, replace_code_placeholder, string_to_code

COL = "it's (€)"  # quotes and non-ASCII must reach the code only as a literal
DATETIME = r"datetime64\[\w+\]"  # pandas picks the unit (ns or us)
TIMEDELTA = r"timedelta64\[\w+\]"


class Refused:
    """The conversion is refused; the message names the column and holds these texts."""

    def __init__(self, *texts):
        self.texts = tuple(str(text) for text in texts)


def dt(*values, tz=None):
    return pd.Series(pd.to_datetime(list(values))).dt.tz_localize(tz)


SECONDS = dt("2020-01-01", None).astype("datetime64[s]")  # its count is the same on every pandas


# target key, source column, typed format (None: no format input), code (with {df} and
# {col}), dtype of the result (a regular expression) or Refused, values of the result
CASES = [
    pytest.param("int64", pd.Series([1, None, 3]), None, "{df}[{col}].astype('Int64')",
                 "Int64", [1, pd.NA, 3], id="int-with-nan-to-nullable-Int64"),
    pytest.param("int64", pd.Series([1, 2]), None, "pd.to_numeric({df}[{col}], errors='coerce').astype('int64')",
                 "int64", [1, 2], id="int64-stays-int64-not-downcast"),
    pytest.param("int64", pd.Series(["1", "20"]), None, "pd.to_numeric({df}[{col}], errors='coerce').astype('int64')",
                 "int64", [1, 20], id="text-to-int64"),
    pytest.param("int64", pd.Series([True, False]), None, "{df}[{col}].astype(int)",
                 "int64", [1, 0], id="bool-without-missing-to-int64"),
    pytest.param("int64", pd.Series([True, None], dtype=object), None,
                 "pd.to_numeric({df}[{col}], errors='coerce').astype('Int64')",
                 "Int64", [1, pd.NA], id="objects-with-missing-are-parsed-to-Int64"),
    pytest.param("int64", pd.Series([2**63], dtype="uint64"), None,
                 "pd.to_numeric({df}[{col}], errors='coerce').astype('int64')",
                 Refused(-(2**63), 2**63 - 1), None, id="int64-refuses-what-would-wrap"),
    # text that is no number becomes missing, and the nullable type holds the gaps
    pytest.param("int64", pd.Series(["1", "2", "x"]), None,
                 "pd.to_numeric({df}[{col}], errors='coerce').astype('Int64')",
                 "Int64", [1, 2, pd.NA], id="text-with-a-word-to-nullable-Int64"),
    pytest.param("int64", pd.Series(["1", "2", "x"], dtype="category"), None,
                 "pd.to_numeric({df}[{col}], errors='coerce').astype('Int64')",
                 "Int64", [1, 2, pd.NA], id="categories-with-a-word-to-nullable-Int64"),
    pytest.param("int64", pd.Series(["1.0", None, " "]), None,
                 "pd.to_numeric({df}[{col}], errors='coerce').astype('Int64')",
                 "Int64", [1, pd.NA, pd.NA], id="text-with-missing-and-blank-is-parsed-to-Int64"),
    pytest.param("int64", pd.Series(["1.5", "x"]), None,
                 "pd.to_numeric({df}[{col}], errors='coerce').astype('Int64')",
                 Refused("fractional part", "1.5"), None, id="text-with-fractions-and-a-word-refused"),
    pytest.param("int64", pd.Series([1.5, None]), None, "{df}[{col}].astype('Int64')",
                 Refused("fractional part", "1.5"), None, id="fractions-with-missing-refused"),
    pytest.param("int64", pd.Series([1 + 2j, 3 + 0j]), None,
                 "pd.to_numeric({df}[{col}], errors='coerce').astype('int64')",
                 Refused("complex numbers"), None, id="complex-to-int64-refused"),
    pytest.param("int16", pd.Series([1 + 2j, None]), None, "{df}[{col}].astype('Int16')",
                 Refused("complex numbers"), None, id="complex-with-missing-to-int16-refused"),
    pytest.param("uint8", pd.Series([1j, "a"], dtype=object), None,
                 "pd.to_numeric({df}[{col}], errors='coerce').astype('uint8')",
                 Refused("complex numbers"), None, id="complex-objects-to-uint8-refused"),
    pytest.param("float64", pd.Series([0.1, None]), None, "pd.to_numeric({df}[{col}], errors='coerce').astype('float64')",
                 "float64", [0.1, np.nan], id="float64-stays-float64"),
    pytest.param("float64", pd.Series(["0.5", "x"]), None,
                 "pd.to_numeric({df}[{col}], errors='coerce').astype('float64')",
                 "float64", [0.5, np.nan], id="text-to-float64-coerces"),
    pytest.param("float32", pd.Series([1, 2]), None, "{df}[{col}].astype('float32')",
                 "float32", [1.0, 2.0], id="int-to-float32"),
    pytest.param("float16", pd.Series([2, 1_000_000]), None, "{df}[{col}].astype('float16')",
                 Refused("from 2 to 1000000", "from -65504.0 to 65504.0"), None, id="float16-refuses-a-million"),
    pytest.param("float32", pd.Series([0.5, np.inf, -np.inf, np.nan]), None, "{df}[{col}].astype('float32')",
                 "float32", [0.5, np.inf, -np.inf, np.nan], id="float32-keeps-infinity-and-nan"),
    # only the categories in use give values (pandas casts every category: numpy's warning is the cast's own)
    pytest.param("float16", pd.Series(pd.Categorical([2.0, None], categories=[2.0, 1e300])), None,
                 "{df}[{col}].astype('float16')", "float16", [2.0, np.nan], id="float16-of-categories-in-use",
                 marks=pytest.mark.filterwarnings("ignore:overflow encountered in cast:RuntimeWarning")),
    pytest.param("bool", pd.Series([0, 1, 2]), None, "{df}[{col}].astype(bool)",
                 "bool", [False, True, True], id="int-without-missing-to-bool"),
    pytest.param("int8", pd.Series([-128, 127]), None, "{df}[{col}].astype('int8')",
                 "int8", [-128, 127], id="int8-bounds-fit"),
    pytest.param("int8", pd.Series([1, None]), None, "{df}[{col}].astype('Int8')",
                 "Int8", [1, pd.NA], id="int8-with-missing-nullable"),
    pytest.param("int8", pd.Series([1, 300]), None, "{df}[{col}].astype('int8')",
                 Refused(-128, 127), None, id="int8-refuses-300"),
    pytest.param("int16", pd.Series([1.0, 40000.0, None]), None, "{df}[{col}].astype('Int16')",
                 Refused(-32768, 32767), None, id="int16-nullable-refuses"),
    pytest.param("uint8", pd.Series([-1, 2]), None, "{df}[{col}].astype('uint8')",
                 Refused(0, 255), None, id="uint8-refuses-negative"),
    pytest.param("uint16", pd.Series(["1", "65535"]), None,
                 "pd.to_numeric({df}[{col}], errors='coerce').astype('uint16')",
                 "uint16", [1, 65535], id="text-to-uint16-fits"),
    pytest.param("datetime64[ns]", pd.Series(["2020-01-02", "2021-03-04"]), "", "pd.to_datetime({df}[{col}])",
                 DATETIME, list(pd.to_datetime(["2020-01-02", "2021-03-04"])), id="datetime-without-format"),
    pytest.param("datetime64[ns]", pd.Series(["02.01.2020"]), "%d.%m.%Y",
                 "pd.to_datetime({df}[{col}], format='%d.%m.%Y')",
                 DATETIME, [pd.Timestamp("2020-01-02")], id="datetime-with-format"),
    pytest.param("datetime64[ns]", pd.Series(["02'01'2020"]), "%d'%m'%Y",
                 "pd.to_datetime({df}[{col}], format=\"%d'%m'%Y\")",
                 DATETIME, [pd.Timestamp("2020-01-02")], id="datetime-format-with-quote-is-a-literal"),
    pytest.param("string", dt("2020-01-02", None), "%Y/%m", "{df}[{col}].dt.strftime('%Y/%m').astype('string')",
                 "string", ["2020/01", pd.NA], id="datetime-to-text-with-format"),
    pytest.param("string", dt("2020-01-02", tz="UTC"), "%Y", "{df}[{col}].dt.strftime('%Y').astype('string')",
                 "string", ["2020"], id="tz-aware-datetime-to-text-with-format"),
    pytest.param("string", dt("2020-01-02"), "", "{df}[{col}].astype('string')",
                 "string", ["2020-01-02"], id="datetime-to-text-without-format"),
    pytest.param("string", pd.Series([1, 2]), None, "{df}[{col}].astype('string')",
                 "string", ["1", "2"], id="int-to-text"),
    pytest.param("category", pd.Series(["x", "y", "x"]), None, "{df}[{col}].astype('category')",
                 "category", ["x", "y", "x"], id="text-to-category"),
    pytest.param("timedelta64[ns]", pd.Series(["1 day"]), None, "pd.to_timedelta({df}[{col}])",
                 TIMEDELTA, [pd.Timedelta("1 day")], id="text-to-timedelta"),
    pytest.param("object", pd.Series([1, 2]), None, "{df}[{col}].astype('object')",
                 "object", [1, 2], id="int-to-object"),
    # dates and durations give their count in the column's unit; a missing one stays missing
    pytest.param("float64", SECONDS, None,
                 "pd.to_numeric({df}[{col}], errors='coerce').mask({df}[{col}].isna()).astype('float64')",
                 "float64", [1577836800.0, np.nan], id="dates-with-missing-to-float64"),
    pytest.param("float32", SECONDS.dropna(), None, "pd.to_numeric({df}[{col}], errors='coerce').astype('float32')",
                 "float32", [1577836800.0], id="dates-to-float32"),
    pytest.param("float16", SECONDS, None,
                 "pd.to_numeric({df}[{col}], errors='coerce').mask({df}[{col}].isna()).astype('float16')",
                 Refused("from 1577836800 to 1577836800"), None, id="dates-to-float16-refused-by-their-count"),
    pytest.param("int64", SECONDS.dt.tz_localize("Europe/Berlin"), None,
                 "pd.to_numeric({df}[{col}], errors='coerce').astype('Int64').mask({df}[{col}].isna())",
                 "Int64", [1577833200, pd.NA], id="zoned-dates-with-missing-to-Int64"),
    pytest.param("int8", pd.Series(pd.to_timedelta([3, None], unit="s")).astype("timedelta64[s]"), None,
                 "pd.to_numeric({df}[{col}], errors='coerce').mask({df}[{col}].isna()).astype('Int8')",
                 "Int8", [3, pd.NA], id="durations-with-missing-to-Int8"),
]


@pytest.mark.parametrize("key, source, date_format, code, expected, values", CASES)
def test_conversion_code_and_result(vantreel, key, source, date_format, code, expected, values):
    df = pd.DataFrame({COL: source})
    before = df.copy()
    selector = vantreel.DtypeSelector(None, df, COL, target_dtype=key, focus_after_init=False)
    if date_format is None:
        assert not hasattr(selector.option_section, "string_format_text")
    else:
        selector.option_section.string_format_text.value = date_format

    written = selector.get_code()
    assert written == code.format(df=DF_OLD, col=string_to_code(COL))

    check = selector.dtype_change_handler.check_values
    if isinstance(expected, Refused):
        with pytest.raises(QuorvexError) as refused:
            check(df[COL])
        message = str(refused.value)
        assert "it&#x27;s (€)" in message and all(text in message for text in expected.texts)
        return
    check(df[COL])
    result = eval(replace_code_placeholder(written, old_df_name="df"), {"pd": pd, "np": np, "df": df})
    assert re.fullmatch(expected, str(result.dtype)), result.dtype
    pdt.assert_series_equal(result, pd.Series(values, dtype=result.dtype, name=COL), check_exact=True)
    pdt.assert_frame_equal(df, before)


def test_typed_options_become_keyword_literals(vantreel):
    handler = vantreel.DefaultHandler("a", np.dtype("int64"), False)
    assert handler.kwargs_to_string({}) == ""
    typed = {"exact": True, "format": "%d\\' ) or print('x"}
    assert eval("dict(" + handler.kwargs_to_string(typed) + ")") == typed  # one literal each, whatever is typed

    to_datetime = vantreel.DatetimeOptionsEmbeddable(focus_after_init=True, transformation=None)
    assert to_datetime.get_kwargs() == {}  # pandas infers the format; no infer_datetime_format
    to_datetime.string_format_text.value = " "
    assert to_datetime.get_kwargs() == {"format": " "}  # taken as typed, not trimmed

    to_text = vantreel.DatetimeToStringOptionsEmbeddable()
    assert to_text.get_kwargs() == {}
    to_text.string_format_text.value = "%Y"
    assert to_text.get_kwargs() == {"date_format": "%Y"}


def test_separator_row_shows_its_message_and_has_no_code(vantreel):
    assert len(vantreel.DTYPE_CHOICES) == 18
    assert vantreel.DTYPE_CHOICES[7] == ("---- advanced options ----", vantreel.ADVANCED_SECTION_SEPARATOR)
    df = pd.DataFrame({"a": [1]})
    selector = vantreel.DtypeSelector(None, df, "a", target_dtype=None, focus_after_init=False)
    selector.dropdown.value = vantreel.ADVANCED_SECTION_SEPARATOR
    assert isinstance(selector.dtype_change_handler, vantreel.AdvancedSection)
    assert selector.children[0] is selector.dropdown
    assert "This is a separator" in selector.option_section.children[0].value
    assert selector.dtype_change_handler.embeddable_kwargs == {"html": selector.option_section.html}  # not written into
    with pytest.raises(TypeError):
        selector.get_code()


@pytest.mark.parametrize(
    "source, logged",
    [
        pytest.param(dt("2020-01-02", tz="UTC"), True, id="tz-aware-datetime"),
        pytest.param(pd.Series([1], dtype="Int64"), True, id="nullable-int"),
        pytest.param(pd.Series(["x"]), False, id="pandas-3-text"),
        pytest.param(dt("2020-01-02").astype("datetime64[us]"), False, id="datetime-in-us"),
        pytest.param(pd.Series(pd.to_timedelta(["1 day"])).astype("timedelta64[us]"), False, id="timedelta-in-us"),
        pytest.param(pd.Series([1.5]), False, id="float64"),
    ],
)
def test_dtype_without_table_row_is_logged_once(vantreel, logged_errors, source, logged):
    selector = vantreel.DtypeSelector(None, pd.DataFrame({"a": source}), "a", target_dtype=None)
    expected = [("missing feature", selector, f"unavailable column dtype: {source.dtype}")]
    assert logged_errors == (expected if logged else [])
    assert selector.children[0] is selector.dropdown  # the form is built as usual


# ---------------------------------------------------------------- the transformation


@pytest.fixture
def frame():
    return pd.DataFrame({"a": [1, None, 3], "d": ["02.01.2020", "03.01.2020", "04.01.2020"], "n": [1, 2, 300]})


def new(cls, df, **kwargs):
    return cls(df=df, symbols={"df": df}, **kwargs)


def number_form(vantreel, df, key, other, bulk):
    """The form that converts column "n" of ``df`` to the type ``key``: its preset, or the bulk
    change of "n" and ``other``."""
    from quorvex.transformation_plugins import ostmere

    if not bulk:
        preset = next(name for name, preset_key, _ in PRESETS if preset_key == key)
        return new(getattr(vantreel, preset), df, column="n")
    form = ostmere.Ostmere(df=df, symbols={"df": df})
    form.test_set_column_names(["n", other])
    form.test_set_target_dtype(key)
    return form


def test_set_target_executes_to_that_type_with_the_recorded_code(vantreel, sync, frame):
    before = frame.copy()
    form = new(vantreel.Vantreel, frame, column="a")
    form.test_set_target_dtype("int64")
    form.execute()

    current = form.hobrick.get_current_df()
    assert str(current["a"].dtype) == "Int64"
    assert form.result["code"] == form.get_code() == DF_OLD + "[" + string_to_code("a") + "] = " + (
        DF_OLD + "[" + string_to_code("a") + "].astype('Int64')")
    assert form.result["type"] == "Vantreel"
    assert form.result["description"] == "<b>Change data type</b> of a to Integer"
    pdt.assert_frame_equal(frame, before)


def test_export_of_two_conversions_reproduces_the_frame(vantreel, sync, frame):
    first = new(vantreel.Vantreel, frame, column="a")
    first.test_set_target_dtype("int64")
    first.execute()
    second = vantreel.ToDatetimeTransformer(hobrick=first.hobrick, column="d")
    second.test_set_string_format("%d.%m.%Y")
    second.new_column_name_input.value = "day"
    second.execute()

    current = first.hobrick.get_current_df()
    assert list(current.columns) == ["a", "d", "n", "day"]
    assert current["day"].dt.day.tolist() == [2, 3, 4]
    assert_export_reproduces(first.hobrick, frame, "df")


PRESETS = [
    ("ToIntegerTransformer", "int64", "To Integer"),
    ("ToInteger32Transformer", "int32", "To Integer (32-bit)"),
    ("ToInteger16Transformer", "int16", "To Integer (16-bit)"),
    ("ToInteger8Transformer", "int8", "To Integer (8-bit)"),
    ("ToUnsignedIntegerTransformer", "uint64", "To Unsigned Integer"),
    ("ToUnsignedInteger32Transformer", "uint32", "To Unsigned Integer (32-bit)"),
    ("ToUnsignedInteger16Transformer", "uint16", "To Unsigned Integer (16-bit)"),
    ("ToUnsignedInteger8Transformer", "uint8", "To Unsigned Integer (8-bit)"),
    ("ToFloatTransformer", "float64", "To Float"),
    ("ToFloat32Transformer", "float32", "To Float (32-bit)"),
    ("ToFloat16Transformer", "float16", "To Float (16-bit)"),
    ("ToBoolTransformer", "bool", "To Boolean"),
    ("ToCategoryTransformer", "category", "To Category"),
    ("ToStringTransformer", "string", "To Text/String"),
    ("ToObjectTransformer", "object", "To Object"),
    ("ToDatetimeTransformer", "datetime64[ns]", "To Datetime"),
    ("ToTimedeltaTransformer", "timedelta64[ns]", "To Timedelta"),
]


def test_presets_fix_their_target_and_record_their_name(vantreel, sync, frame):
    for name, key, title in PRESETS:
        preset = getattr(vantreel, name)
        assert issubclass(preset, vantreel.Vantreel) and (preset.target_dtype, preset.modal_title) == (key, title)
        form = new(preset, frame, column="n")
        selector = form.dtype_selector
        assert selector.dropdown.value == key
        assert selector.children[0].value == "<b>" + vantreel.DTYPE_TRANSFORMATION[key]["name"] + "</b>"
        assert selector.dropdown not in selector.children

    form = new(vantreel.ToFloatTransformer, frame, column="n")
    form.execute()
    assert form.result["type"] == "ToFloatTransformer"
    assert str(form.hobrick.get_current_df()["n"].dtype) == "float64"


def test_preset_survives_a_column_change(vantreel, frame):
    form = new(vantreel.ToDatetimeTransformer, frame)
    assert form.column == "a" and form.new_column_name_input.value == "a"
    assert type(form.column_selector.options) is list and form.column_selector.options == ["a", "d", "n"]
    form.new_column_name_input.value = "typed"
    old_selector = form.dtype_selector
    form.test_set_column_name("d")
    assert form.column == "d" and form.new_column_name_input.value == "d"
    assert form.old_dtype_output.value == "Old data type: <b>" + str(frame["d"].dtype) + "</b>"
    assert form.dtype_selector is not old_selector
    assert form.dtype_selector_wrapper.children == (form.dtype_selector,)
    assert form.dtype_selector.dropdown.value == "datetime64[ns]"


def test_separator_adds_no_step(vantreel, sync, frame):
    form = new(vantreel.Vantreel, frame, column="a")
    form.test_set_target_dtype(vantreel.ADVANCED_SECTION_SEPARATOR)
    assert form.is_valid_transformation() is False
    form.execute()
    assert form.result is None and len(form.hobrick.transformations) == 0


def test_narrow_conversion_that_does_not_fit_is_refused(vantreel, sync, frame):
    before = frame.copy()
    form = new(vantreel.ToInteger8Transformer, frame, column="n")
    with pytest.raises(QuorvexError, match=r"<b>n</b>.*-128.*127"):
        form.execute()
    assert form.result is None and len(form.hobrick.transformations) == 0
    pdt.assert_frame_equal(frame, before)


@pytest.mark.parametrize("name", [name for name, key, _ in PRESETS if "int" in key])
def test_every_integer_preset_refuses_a_complex_column_with_a_clear_message(vantreel, sync, name):
    df = pd.DataFrame({"z": [1 + 2j, 3 - 1j]})
    form = new(getattr(vantreel, name), df, column="z")
    with pytest.raises(QuorvexError, match=r"<b>z</b> cannot be converted .*complex numbers"):
        form.execute()
    assert form.result is None and len(form.hobrick.transformations) == 0


def test_integer_on_text_with_words_executes_and_its_export_reproduces_the_frame(vantreel, sync):
    df = pd.DataFrame({"n": ["1", "2", "x"], "c": pd.Categorical(["7", "y", "8"])})
    first = new(vantreel.Vantreel, df, column="n")
    first.test_set_target_dtype("int64")
    first.execute()
    second = vantreel.ToIntegerTransformer(hobrick=first.hobrick, column="c")
    second.execute()
    current = first.hobrick.get_current_df()
    assert current["n"].tolist() == [1, 2, pd.NA] and str(current["n"].dtype) == "Int64"
    assert current["c"].tolist() == [7, pd.NA, 8] and str(current["c"].dtype) == "Int64"
    assert_export_reproduces(first.hobrick, df, "df")


INTEGER_KEYS = [key for _, key, _ in PRESETS if "int" in key]
# column kinds: the column "n", and what each integer type makes of it: values where
# it converts (None: missing), or the texts of the refusal of the unsigned types
INTEGER_SOURCES = {
    "text-with-a-word": (pd.Series(["1", "2", "x"], dtype=object), [1, 2, None], ("no numbers", "&#x27;x&#x27;")),
    "string-with-a-word": (pd.Series(["1", "2", "x"], dtype="string"), [1, 2, None], ("no numbers",)),
    "categories-with-a-word": (pd.Series(["1", "2", "x"], dtype="category"), [1, 2, None], ("no numbers",)),
    "text-with-missing": (pd.Series(["1", None, "3"], dtype=object), [1, None, 3], ("missing values",)),
    "floats-with-missing": (pd.Series([1.0, None, 3.0]), [1, None, 3], ("missing values",)),
    "booleans-with-missing": (pd.Series([True, None, False], dtype="boolean"), [1, None, 0], ("missing values",)),
    "text-of-whole-floats": (pd.Series(["1.0", "2", "3"], dtype=object), [1, 2, 3], None),
}


@pytest.mark.parametrize("bulk", [False, True], ids=["single", "bulk"])
@pytest.mark.parametrize("source", INTEGER_SOURCES, ids=str)
@pytest.mark.parametrize("key", INTEGER_KEYS)
def test_integer_types_on_text_parse_or_refuse_clearly(vantreel, sync, key, source, bulk):
    """Every integer type converts text and categories, keeping what is no number as
    missing where its type has a nullable form, and is refused with a message before
    anything runs where it has none (unsigned); never a raw pandas error. The bulk
    change converts an integer column along, to the same type."""
    column, values, refusal = INTEGER_SOURCES[source]
    df = pd.DataFrame({"n": column, "i": [5, 6, 7]})
    before = df.copy()
    form = number_form(vantreel, df, key, "i", bulk)
    missing = None in values
    if missing and key.startswith("u"):
        with pytest.raises(QuorvexError) as refused:
            form.execute()
        assert "<b>n</b> cannot be converted" in str(refused.value)
        assert all(text in str(refused.value) for text in refusal)
        assert form.result is None and len(form.hobrick.transformations) == 0
        pdt.assert_frame_equal(df, before)
        return
    form.execute()
    current = form.hobrick.get_current_df()
    dtype = key.capitalize() if missing else key
    expected = pd.Series([pd.NA if v is None else v for v in values], dtype=dtype, name="n")
    pdt.assert_series_equal(current["n"], expected, check_exact=True)
    pdt.assert_series_equal(current["i"], pd.Series([5, 6, 7], dtype=dtype if bulk else "int64", name="i"))
    pdt.assert_frame_equal(df, before)
    assert_export_reproduces(form.hobrick, df, "df")


def test_new_column_keeps_the_source_column(vantreel, sync, frame):
    form = new(vantreel.Vantreel, frame, column="n")
    form.test_set_target_dtype("float32")
    form.new_column_name_input.value = "n_f"
    form.execute()
    current = form.hobrick.get_current_df()
    assert str(current["n"].dtype) == "int64" and str(current["n_f"].dtype) == "float32"
    assert form.get_description() == "<b>Change data type</b> of n to Float (32-bit)"


def test_column_label_is_escaped_in_html_and_quoted_in_code(vantreel, sync):
    label = "<i>x</i> 'q'"
    df = pd.DataFrame({label: ["1", "2"]})
    form = new(vantreel.Vantreel, df, column=label)
    form.test_set_target_dtype("int64")
    header = form.column_header.children[1].value
    assert header == "Change '&lt;i&gt;x&lt;/i&gt; &#x27;q&#x27;' to"
    assert "<i>" not in form.get_description()
    form.execute()
    assert form.hobrick.get_current_df()[label].tolist() == [1, 2]
    assert_export_reproduces(form.hobrick, df, "df")


def test_classes_work_when_their_module_globals_are_replaced(vantreel, frame, monkeypatch):
    """A plugin may put a subclass under the module's name; construction still runs each base once."""
    replaced = {}
    for name in ["NoOptionsEmbeddable", "HTMLEmbeddable", "DatetimeOptionsEmbeddable", "AdvancedSection",
                 "DtypeSelector", "Vantreel"]:
        replaced[name] = type(name, (getattr(vantreel, name),), {})
        monkeypatch.setattr(vantreel, name, replaced[name])
    form = replaced["Vantreel"](df=frame, symbols={"df": frame}, column="d")
    form.test_set_target_dtype("datetime64[ns]")
    assert isinstance(form.dtype_selector, replaced["DtypeSelector"])
    assert isinstance(form.dtype_selector.option_section, replaced["DatetimeOptionsEmbeddable"])
    form.test_set_target_dtype(vantreel.ADVANCED_SECTION_SEPARATOR)
    assert isinstance(form.dtype_selector.option_section, replaced["HTMLEmbeddable"])
    form.test_set_target_dtype("int64")
    assert isinstance(form.dtype_selector.option_section, replaced["NoOptionsEmbeddable"])
    separator = replaced["AdvancedSection"]("d", frame["d"].dtype, has_na=False)
    assert separator.embeddable_kwargs == {"html": "<b>This is a separator. Please select another data type</b>"}


DATES = pd.Series(pd.to_datetime(["2020-01-01", "2021-06-30"]))
# column kinds whose whole-number form pandas gives only as int64 without missing values
COUNTED_SOURCES = {
    "periods": pd.Series(pd.period_range("2020", periods=2, freq="D")),
    "intervals": pd.Series(pd.interval_range(0, 2)),
}


def counted_by_parsing(series):
    return bool(pd.to_numeric(series, errors="coerce").notna().all())


@pytest.mark.parametrize("bulk", [False, True], ids=["single", "bulk"])
@pytest.mark.parametrize("source", COUNTED_SOURCES, ids=str)
@pytest.mark.parametrize("key", INTEGER_KEYS)
def test_integer_types_on_periods_convert_or_refuse_clearly(vantreel, sync, key, source, bulk):
    """Periods and intervals become whole numbers only where pandas counts them (int64,
    nothing missing); every other integer conversion of them is refused with a message
    before the code runs, never a raw pandas error."""
    df = pd.DataFrame({"n": COUNTED_SOURCES[source], "t": ["1", "2"]})
    before = df.copy()
    form = number_form(vantreel, df, key, "t", bulk)
    # "Integer" parses them as numbers first, as its code does (pandas 2 parses no periods)
    if key == "int64" and source == "periods" and counted_by_parsing(COUNTED_SOURCES[source]):
        form.execute()
        assert str(form.hobrick.get_current_df()["n"].dtype) in ("int64", "Int64")
        assert_export_reproduces(form.hobrick, df, "df")
        return
    with pytest.raises(QuorvexError, match=r"<b>n</b> cannot be converted .*holds values of type"):
        form.execute()
    assert form.result is None and len(form.hobrick.transformations) == 0
    pdt.assert_frame_equal(df, before)


NUMBER_KEYS = INTEGER_KEYS + ["float64", "float32", "float16"]
# dates and durations, naive and in a zone, of the unit pandas gives them (ns on pandas 2)
TIME_SOURCES = {
    "dates-with-missing": dt("2020-01-01", None),
    "dates-in-a-zone-with-missing": dt("2020-01-01", None, tz="Europe/Berlin"),
    "dates-in-a-zone": DATES.dt.tz_localize("UTC"),
    "durations-with-missing": pd.Series(pd.to_timedelta([1, None], unit="s")),
    "seconds-with-missing": pd.Series(pd.to_timedelta([3, None], unit="s")).astype("timedelta64[s]"),
}


@pytest.mark.parametrize("bulk", [False, True], ids=["single", "bulk"])
@pytest.mark.parametrize("source", TIME_SOURCES, ids=str)
@pytest.mark.parametrize("key", NUMBER_KEYS)
def test_number_types_on_dates_and_durations_keep_missing_values_missing(vantreel, sync, key, source, bulk):
    """A number type gives the count of dates and durations (in their unit, as pandas
    counts them), a missing one stays missing (NaN, or <NA> in the nullable integer that an
    integer type turns into), and the exported code gives the same; an integer type that
    cannot hold the counts (too narrow, or unsigned where one is missing) is refused with
    a message, and so is a float type that would turn the counts into infinity (dates as
    float16). The bulk change converts a column of text along."""
    column = TIME_SOURCES[source]
    df = pd.DataFrame({"n": column, "t": ["1", "2"]})
    before = df.copy()
    form = number_form(vantreel, df, key, "t", bulk)
    counts = [None if pd.isna(v) else int(c) for v, c in zip(column, column.fillna(column.iloc[0]).astype("int64"))]
    missing = None in counts
    present = [c for c in counts if c is not None]
    if key.startswith(("int", "uint")):
        info = np.iinfo(key)
        reason = ("holds values from" if not info.min <= min(present) <= max(present) <= info.max
                  else "holds missing values" if missing and key.startswith("u") else None)
        dtype = key.capitalize() if missing else key
        expected = None if reason else pd.Series([pd.NA if c is None else c for c in counts], dtype=dtype, name="n")
    else:
        with np.errstate(over="ignore"):
            numbers = np.array([np.nan if c is None else c for c in counts], dtype=object).astype(key)
        reason = "holds values from" if np.isinf(numbers).any() else None
        dtype, expected = key, pd.Series(numbers, name="n")
    if reason:
        with pytest.raises(QuorvexError, match=rf"<b>n</b> cannot be converted .*{reason}"):
            form.execute()
        assert form.result is None and len(form.hobrick.transformations) == 0
        pdt.assert_frame_equal(df, before)
        return
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        form.execute()
        current = form.hobrick.get_current_df()
        pdt.assert_series_equal(current["n"], expected, check_exact=True)
        if bulk:
            pdt.assert_series_equal(current["t"], pd.Series([1, 2], name="t").astype(dtype))
        pdt.assert_frame_equal(df, before)
        assert_export_reproduces(form.hobrick, df, "df")


@pytest.mark.parametrize("text, dtype", [(["1", "x"], "Int64"), (["1", "2"], "int64")])
def test_integer_of_dates_beside_text_in_the_bulk_change_keeps_their_count(sync, text, dtype):
    """Dates count as missing only where they miss a value: beside text that is all
    numbers, the bulk change keeps the plain type."""
    from quorvex.transformation_plugins import ostmere

    df = pd.DataFrame({"d": DATES, "t": text})
    form = ostmere.Ostmere(df=df, symbols={"df": df})
    form.test_set_column_names(["d", "t"])
    form.test_set_target_dtype("int64")
    form.execute()
    current = form.hobrick.get_current_df()
    assert current["d"].tolist() == DATES.astype("int64").tolist()
    assert [str(current[c].dtype) for c in "dt"] == [dtype, dtype]
    assert_export_reproduces(form.hobrick, df, "df")


FLOAT_KEYS = ["float32", "float16"]  # the float types narrower than float64
BELOW_FLOAT32_INFINITY = float(np.nextafter(2.0**128 - 2.0**103, 0))  # rounds to float32's largest
# column kinds: the column "n", and for each float type the smallest and the largest finite
# value that its refusal names (None: it converts, infinities and NaN as they are)
FLOAT_SOURCES = {
    "floats-beyond-float32": (pd.Series([1.5, 1e308, -1e308, np.nan]),
                              {"float32": (-1e308, 1e308), "float16": (-1e308, 1e308)}),
    "floats-beyond-with-infinity": (pd.Series([np.inf, 4e38, -np.inf, 2.0]),
                                    {"float32": (2.0, 4e38), "float16": (2.0, 4e38)}),
    "infinity-and-nan-that-fit": (pd.Series([np.inf, -np.inf, np.nan, -65504.0, 65519.0]), {}),
    "just-beyond-float16": (pd.Series([65520.0, 0.5]), {"float16": (0.5, 65520.0)}),
    "float32-rounding-edge": (pd.Series([-BELOW_FLOAT32_INFINITY, BELOW_FLOAT32_INFINITY]),
                              {"float16": (-BELOW_FLOAT32_INFINITY, BELOW_FLOAT32_INFINITY)}),
    "just-beyond-float32": (pd.Series([1.0, 2.0**128 - 2.0**103]),
                            {"float32": (1.0, 2.0**128 - 2.0**103), "float16": (1.0, 2.0**128 - 2.0**103)}),
    "float32-beyond-float16": (pd.Series([70000.0, 1.0], dtype="float32"), {"float16": (1.0, 70000.0)}),
    "complex-beyond": (pd.Series([2 + 0j, 1e300 + 1j]), {"float32": (2.0, 1e300), "float16": (2.0, 1e300)}),
    "a-million": (pd.Series([1_000_000, -3]), {"float16": (-3, 1_000_000)}),
    "int64-extremes": (pd.Series([2**63 - 1, -(2**63)]), {"float16": (-(2**63), 2**63 - 1)}),
    "uint16-largest": (pd.Series([65535, 1], dtype="uint16"), {"float16": (1, 65535)}),
    "nullable-floats": (pd.Series([1e300, None, 1.0], dtype="Float64"),
                        {"float32": (1.0, 1e300), "float16": (1.0, 1e300)}),
    "nullable-integers": (pd.Series([10**6, None], dtype="Int64"), {"float16": (10**6, 10**6)}),
    "text-of-numbers": (pd.Series(["1e300", "2"], dtype=object), {"float32": (2.0, 1e300), "float16": (2.0, 1e300)}),
    "categories-in-use": (pd.Series([1e300, 2.0], dtype="category"),
                          {"float32": (2.0, 1e300), "float16": (2.0, 1e300)}),
    # dates and durations by their count in the column's unit (ns on pandas 2)
    "dates-with-missing": (dt("2020-01-01", None), {"float16": "count"}),
    "durations-with-missing": (pd.Series(pd.to_timedelta([3, None], unit="s")), {"float16": "count"}),
    "seconds-with-missing": (pd.Series(pd.to_timedelta([3, -4, None], unit="s")).astype("timedelta64[s]"), {}),
}


@pytest.mark.parametrize("bulk", [False, True], ids=["single", "bulk"])
@pytest.mark.parametrize("source", FLOAT_SOURCES, ids=str)
@pytest.mark.parametrize("key", FLOAT_KEYS)
def test_float_types_refuse_values_they_would_turn_into_infinity(vantreel, sync, key, source, bulk):
    """A float type narrower than float64 refuses a column with a finite value that it would
    turn into infinity, before anything runs, naming the column, its smallest and largest
    finite values and the type's range (dates and durations by their count, text by its
    numbers, categories by those in use); infinity and NaN convert as they are, and a
    column that fits converts exactly as the exported code does, with no overflow warning.
    The bulk change converts a column that fits along."""
    column, refusals = FLOAT_SOURCES[source]
    df = pd.DataFrame({"n": column, "f": [0.25] * len(column)})
    before = df.copy()
    form = number_form(vantreel, df, key, "f", bulk)
    refused = refusals.get(key)
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        if refused:
            if refused == "count":
                counts = pd.to_numeric(column, errors="coerce")[column.notna()]
                refused = (counts.min(), counts.max())
            largest = float(np.finfo(key).max)
            with pytest.raises(QuorvexError) as refusal:
                form.execute()
            assert str(refusal.value) == (
                f"The column <b>n</b> cannot be converted to this float type: it holds values from {refused[0]} to "
                f"{refused[1]}, but the type only holds values from {-largest} to {largest}.")
            assert form.result is None and len(form.hobrick.transformations) == 0
            pdt.assert_frame_equal(df, before)
            return
        form.execute()
        current = form.hobrick.get_current_df()
        assert_export_reproduces(form.hobrick, df, "df")
    assert str(current["n"].dtype) == key and str(current["f"].dtype) == (key if bulk else "float64")
    numbers = pd.to_numeric(column.astype("object") if column.dtype == "category" else column, errors="coerce")
    numbers = numbers.astype("float64").mask(column.isna()).to_numpy(na_value=np.nan)
    assert (np.isinf(current["n"].to_numpy()) == np.isinf(numbers)).all()  # no new infinity
    assert (current["n"].isna().to_numpy() == np.isnan(numbers)).all()
    pdt.assert_frame_equal(df, before)
