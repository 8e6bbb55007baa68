"""The formula translator: bare column names become reads of the input frame, only
where they stand whole as values."""
import keyword
import re

import numpy as np
import pandas as pd
import pandas.testing as pdt
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from quorvex.helper import DF_OLD, replace_code_placeholder, string_to_code
from quorvex.transformations import pellory


def access(name):
    return DF_OLD + "[" + string_to_code(name) + "]"


def expected(template):
    """`template` with every ⟨name⟩ written as the access text of that column."""
    return re.sub("⟨(.*?)⟩", lambda m: access(m.group(1)), template)


# formula, column names (in frame order), translation with ⟨name⟩ for a column read
CASES = [
    pytest.param("num_col_1 + num_col_2", ["num_col_1", "num_col_2"], "⟨num_col_1⟩ + ⟨num_col_2⟩", id="two-columns"),
    pytest.param("str_col + str_col_1", ["str_col", "str_col_1"], "⟨str_col⟩ + ⟨str_col_1⟩", id="name-inside-longer"),
    pytest.param("a * a - a", ["a"], "⟨a⟩ * ⟨a⟩ - ⟨a⟩", id="every-occurrence"),
    pytest.param("round(r) + r", ["r"], "round(⟨r⟩) + ⟨r⟩", id="not-inside-identifiers"),
    pytest.param("x + 1 + 1.5 + 1e3 + 0x1F + 2j", ["x", "1", "5", "e3", "1F", "2j"],
                 "⟨x⟩ + 1 + 1.5 + 1e3 + 0x1F + 2j", id="numbers-stay-numbers"),
    pytest.param("x * 12 apples", ["x", "12", "12 apples"], "⟨x⟩ * ⟨12 apples⟩", id="name-beginning-with-a-number"),
    pytest.param("""a + 'a' + "a" + ' a' + r'a' + f"{a}" + '''a'''""", ["a", "r", "f"],
                 """⟨a⟩ + 'a' + "a" + ' a' + r'a' + f"{a}" + '''a'''""", id="not-inside-strings"),
    pytest.param("a  # a is the age", ["a"], "⟨a⟩  # a is the age", id="not-inside-comments"),
    pytest.param("# of items * 2 + (#Sales) # of items", ["# of items", "#Sales"], "⟨# of items⟩ * 2 + (⟨#Sales⟩) # of items",
                 id="name-beginning-with-a-hash-where-a-value-stands"),
    pytest.param("my col * 2 + my", ["my", "col", "my col"], "⟨my col⟩ * 2 + ⟨my⟩", id="name-with-blank"),
    pytest.param("it's + b's", ["b's", "it's"], "⟨it's⟩ + ⟨b's⟩", id="names-with-quotes"),
    pytest.param("price (€) * 2 + f(x", ["price", "price (€)", "f(x"], "⟨price (€)⟩ * 2 + ⟨f(x⟩",
                 id="parenthesis-and-unbalanced"),
    pytest.param("a.b + a + aXb", ["a.b", "a"], "⟨a.b⟩ + ⟨a⟩ + aXb", id="dot-is-no-wildcard"),
    pytest.param("größe * 日付", ["größe", "日付", "e"], "⟨größe⟩ * ⟨日付⟩", id="unicode"),
    pytest.param("class + 1", ["class"], "⟨class⟩ + 1", id="keyword-that-is-no-expression"),
    pytest.param("a.fillna(True) if a is not None else b", ["a", "b", "True", "None", "if", "is", "not", "else"],
                 "⟨a⟩.fillna(True) if ⟨a⟩ is not None else ⟨b⟩", id="words-of-expressions-stay"),
    pytest.param("name.str.upper() + name.str.len().astype(float)", ["name", "str", "upper", "len", "astype"],
                 "⟨name⟩.str.upper() + ⟨name⟩.str.len().astype(float)", id="attributes-and-calls-stay"),
    pytest.param("a.round(decimals=d) == d", ["a", "d", "decimals"], "⟨a⟩.round(decimals=⟨d⟩) == ⟨d⟩",
                 id="keyword-argument-stays"),
    pytest.param("a.apply(lambda x, y=x: x + y) + x", ["a", "x", "y"], "⟨a⟩.apply(lambda x, y=⟨x⟩: x + y) + ⟨x⟩",
                 id="lambda-parameters-shadow"),
    pytest.param("sum([v * 2 for v in a]) + v", ["a", "v"], "sum([v * 2 for v in ⟨a⟩]) + ⟨v⟩",
                 id="comprehension-variable-shadows"),
    pytest.param("long_name_first + QVX_PLACEHOLDER_0_ + _ + QVX", ["long_name_first", "QVX_PLACEHOLDER_0_", "0", "_", "QVX"],
                 "⟨long_name_first⟩ + ⟨QVX_PLACEHOLDER_0_⟩ + ⟨_⟩ + ⟨QVX⟩", id="placeholders-are-not-names"),
    pytest.param("`0` + `4` * 4 + 0", ["0", "4"], "⟨0⟩ + ⟨4⟩ * 4 + 0", id="backticks-name-a-column-that-reads-as-a-number"),
    pytest.param("`1.5` + 1.5 + `and` + `x` + x", ["1.5", "and", "x"], "⟨1.5⟩ + 1.5 + ⟨and⟩ + ⟨x⟩ + ⟨x⟩",
                 id="backticks-name-any-column"),
    pytest.param("`0`.mean() + '`0`' + `y` + `0  # `0`", ["0"], "⟨0⟩.mean() + '`0`' + `y` + `0  # `0`",
                 id="backticks-only-around-a-whole-name-outside-strings-and-comments"),
    pytest.param("a`b * 2 + a + `b`", ["a`b", "a", "b"], "⟨a`b⟩ * 2 + ⟨a⟩ + ⟨b⟩", id="name-holding-a-backtick-stands-bare"),
    pytest.param("`x` * 2 + x + `y`", ["`x`", "x", "y"], "⟨`x`⟩ * 2 + ⟨x⟩ + ⟨y⟩",
                 id="name-between-backticks-of-its-own-is-itself"),
    pytest.param("` + `0` + 0", ["`", "0"], "⟨`⟩ + ⟨0⟩ + 0", id="name-of-a-backtick-alone"),
    pytest.param("", ["a"], "", id="empty-formula"),
    pytest.param("np.pi * 2", ["a", "b"], "np.pi * 2", id="no-column"),
]


@pytest.mark.parametrize("formula, columns, translation", CASES)
def test_translation(formula, columns, translation):
    assert pellory._replace_column_names(formula, list(columns)) == expected(translation)


def test_placeholders_are_numbered_in_list_order_of_the_names_found():
    names = ["num_col_1", "num_col_2", "z"]
    formula, translation_dict = pellory._first_replacement_step("num_col_2 + z + 'z'", names)
    assert formula == "QVX_PLACEHOLDER_0_ + QVX_PLACEHOLDER_1_ + 'z'"
    assert list(translation_dict.items()) == [
        ("QVX_PLACEHOLDER_0_", access("num_col_2")),
        ("QVX_PLACEHOLDER_1_", access("z")),
    ]
    assert pellory._second_replacement_step(formula, translation_dict) == access("num_col_2") + " + " + access("z") + " + 'z'"
    assert pellory._first_replacement_step("1 + 2", names) == ("1 + 2", {})


def test_the_callers_list_is_left_longest_first_and_numbering_repeats():
    names = ["b", "str_col", "a", "str_col_1"]
    first = pellory._replace_column_names("str_col + str_col_1 + a", names)
    assert names == ["str_col_1", "str_col", "b", "a"]  # stable for equal lengths
    assert pellory._first_replacement_step("str_col + str_col_1 + a", names)[1] == pellory._first_replacement_step(
        "str_col + str_col_1 + a", list(names))[1]
    assert pellory._replace_column_names("str_col + str_col_1 + a", names) == first


def test_replacing_one_token_inserts_the_replacement_unchanged():
    replace = pellory._replace_token_that_is_not_prefixed_with_quotation
    assert replace("a + 'a' + ba + a", "a", r"\1\g<0>$") == r"\1\g<0>$ + 'a' + ba + \1\g<0>$"


def test_a_column_name_that_is_not_a_text_raises_type_error():
    with pytest.raises(TypeError):
        pellory._first_replacement_step("a + 1", ["a", 1])


# ---------------------------------------------------------------- property: same values as pandas

EXPRESSION_WORDS = {"False", "None", "True", "and", "else", "for", "if", "in", "is", "lambda", "not", "or"}
KEYWORDS = sorted(set(keyword.kwlist) - EXPRESSION_WORDS)
STRING_PREFIXES = {"r", "u", "b", "f", "br", "rb", "fr", "rf"}

word = st.one_of(
    st.text(alphabet="abcxyzABé日Ωß_0123456789", min_size=1, max_size=6),
    st.sampled_from(KEYWORDS),
)


@st.composite
def frame_and_formula(draw):
    words = draw(st.lists(word, min_size=1, max_size=5, unique=True))
    names = list(words)
    # longer names that hold shorter ones, with blanks and quotes inside
    for _ in range(draw(st.integers(0, 4))):
        left, right = draw(st.sampled_from(words)), draw(st.sampled_from(words))
        names.append(left + draw(st.sampled_from([" ", "  ", "_", "'", '"', " '"])) + right)
    names += draw(st.lists(st.sampled_from(["1", "2", "10", "True", "if"]), unique=True))  # columns named like numbers
    names = list(dict.fromkeys(names))

    def referenceable(name):
        head = re.match(r"[^'\"]*", name).group(0)
        return not (name[0].isdigit() or name in EXPRESSION_WORDS or name[0] in "'\""
                    or name[-1] in "'\"" or head.lower() in STRING_PREFIXES)

    candidates = [n for n in names if referenceable(n)]
    if not candidates:
        names.append("fallback")
        candidates = ["fallback"]
    parts = draw(st.lists(
        st.one_of(
            st.sampled_from(candidates).map(lambda n: ("column", n)),
            st.sampled_from(["1", "2", "10"]).map(lambda n: ("number", n)),
            st.sampled_from(names).map(lambda n: ("text", n)),  # a name inside a string literal
        ),
        min_size=1, max_size=5,
    ))
    operators = draw(st.lists(st.sampled_from([" + ", " - ", " * "]), min_size=len(parts), max_size=len(parts)))
    return names, parts, operators


def assemble(parts, operators, write_column):
    written = {"column": write_column, "number": str, "text": lambda n: "len(" + repr(n) + ")"}
    text = written[parts[0][0]](parts[0][1])
    for (kind, value), op in zip(parts[1:], operators):
        text += op + written[kind](value)
    return text


@settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(frame_and_formula())
def test_translated_formula_computes_what_pandas_computes(case):
    names, parts, operators = case
    df = pd.DataFrame({name: np.arange(1, 4) * (7 ** k) for k, name in enumerate(names)})
    formula = assemble(parts, operators, lambda n: n)
    direct = eval(assemble(parts, operators, lambda n: "df[" + repr(n) + "]"), {"df": df})
    code = replace_code_placeholder(pellory._replace_column_names(formula, list(names)), old_df_name="df")
    translated = eval(code, {"df": df})
    if isinstance(direct, pd.Series):
        pdt.assert_series_equal(translated, direct, check_names=False)
    else:
        assert translated == direct


def test_long_formulas_over_names_sharing_prefixes():
    # names that are prefixes of one another ("c_1", "c_10", "c_100") and placeholders past
    # "QVX_PLACEHOLDER_1_" and "QVX_PLACEHOLDER_10_": every name is read whole, once
    names = [f"c_{i}" for i in range(1, 1200)] + ["c_1 x"]
    formula = " + ".join(reversed(names)) + " + 'c_7'"
    translated = pellory._replace_column_names(formula, list(names))
    assert translated == " + ".join(access(name) for name in reversed(names)) + " + 'c_7'"
