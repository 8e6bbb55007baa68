"""The weftpane grid gives each value one text everywhere: on every page, in the header
menu's values and in every text filter, the text pandas writes for it: a float as pandas
writes it alone, other values as pandas writes their whole column."""
import decimal
import warnings

import numpy as np
import pandas as pd
import pytest

import weftpane
from kit_events import front_end_pick
from weftpane.formatting import format_values


def pandas_texts(values, rows=None):
    """What pandas writes for the rows at ``rows`` (all by default): each float alone (also a
    category), other values as their whole column is written."""
    values = pd.Series(values)._values
    rows = range(len(values)) if rows is None else rows
    dtype = values.categories.dtype if isinstance(values, pd.Categorical) else values.dtype
    if isinstance(dtype, np.dtype) and dtype.kind == "f":
        return [format_values(values[row:row + 1])[0] for row in rows]
    whole = format_values(values)
    return [whole[row] for row in rows]


def pages_shown(grid):
    """The texts of one column (and of the index) on every page, in the frame's order."""
    cells, index = [], []
    for page in range(grid.page_count()):
        grid.set_page(page)
        cells += grid._datagrid.data.iloc[:, 0].tolist()
        index += grid._datagrid.data.index.tolist()
    return cells, index


def header_filter(grid, operator, value):
    grid._datagrid._transforms = [{"type": "filter", "column": "v", "operator": operator, "value": value}]
    return grid.get_changed_df()["n"].tolist()


# one extreme float among uniform ones (a million uniform floats hold one most times)
UNIFORM = np.random.default_rng(0).random(120)
UNIFORM[100] = 6.9e-07
# times in a zone, one with a fraction of a second on a later page
IN_UTC = pd.to_datetime(["2024-01-01 10:00", "2024-01-02 10:00", "2024-01-03 10:00:00.5"], format="ISO8601")
IN_AMSTERDAM = pd.to_datetime(["2024-01-01", "2024-07-01 10:00", "2024-03-31 03:00:00.001"] * 2, format="ISO8601")

# columns whose pages would each be written otherwise than pandas writes the column: a
# page's values need fewer decimals, no scientific notation, no time of day; floats whose
# column needs them, and each float alone does not
COLUMNS = [
    pytest.param([0.5] * 120 + [0.123456789] * 10, 100, id="decimals-of-a-later-page"),
    pytest.param([1.0] * 150 + [1e20] + [2.0] * 49, 100, id="scientific-for-one-large-value"),
    pytest.param([1.5] * 7 + [1e-9] + [2.0] * 2, 5, id="scientific-for-one-small-value"),
    pytest.param(UNIFORM, 50, id="one-extreme-value-among-uniform-floats"),
    pytest.param([1234567.5, 12345678.5, -1234567.25, 99999999999.5, 1e6, 0.25], 2, id="large-floats"),
    pytest.param([0.1 + 0.2] * 3 + [1.25] * 2 + [0.3] * 3, 5, id="one-text-for-two-values"),
    pytest.param(pd.to_datetime(["2018-01-01"] * 6 + ["2018-01-02 10:30"], format="ISO8601"), 5, id="a-time-on-a-later-page"),
    pytest.param(pd.to_datetime(["2018-01-01 10:30"] * 6 + ["2018-01-02 10:30:00.25"], format="ISO8601"), 5, id="fractions-of-seconds"),
    pytest.param(IN_UTC.tz_localize("UTC"), 2, id="fractions-of-seconds-in-utc"),
    pytest.param(IN_AMSTERDAM.tz_localize("Europe/Amsterdam"), 2, id="fractions-of-seconds-in-a-zone"),
    pytest.param(pd.Categorical(IN_UTC.tz_localize("UTC")), 2, id="categories-in-utc"),
    pytest.param(pd.to_timedelta(["1D"] * 6 + ["1D 00:00:01"]), 5, id="durations"),
    pytest.param(pd.Categorical([0.5] * 6 + [0.125]), 5, id="categories"),
    pytest.param(np.array([1 + 1j] * 6 + [0.125 - 2j]), 5, id="complex"),
]


@pytest.mark.parametrize("values, page_size", COLUMNS)
def test_every_page_and_filter_reads_the_text_pandas_writes(values, page_size):
    df = pd.DataFrame({"v": values, "n": range(len(values))}, index=pd.Index(values, name="i"))
    texts = pandas_texts(values)
    grid = weftpane.show_grid(df, page_size=page_size)
    assert pages_shown(grid) == (texts, texts)  # the index too
    for text in sorted(set(texts)):
        rows = [row for row, shown in enumerate(texts) if shown == text]
        assert header_filter(grid, "in", [text]) == rows, text  # the header menu's values
        assert header_filter(grid, "!=", text) == [row for row in range(len(texts)) if row not in rows], text
        grid._datagrid._transforms = []
        for operator, keep in [("stringContains", lambda t: text.lower() in t.lower()),
                               ("startswith", lambda t: t.startswith(text)), ("endswith", lambda t: t.endswith(text))]:
            grid.filter("v", operator, text)
            assert grid.get_changed_df()["n"].tolist() == [row for row, t in enumerate(texts) if keep(t)]
        grid.clear_filters()


def test_a_float16_column_is_written_without_a_warning():
    values = np.array([0.1, 12344.0, -3.25, np.inf] * 2 + [1e-3, np.nan], dtype="float16")
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # none reaches the cell's output (numpy's of its casts)
        warnings.simplefilter("ignore", DeprecationWarning)  # of library code: a kernel hides them
        grid = weftpane.show_grid(pd.DataFrame({"v": values}), page_size=4)
        assert pages_shown(grid)[0] == pandas_texts(values)


def column_shown(grid, column):
    """The texts of ``column`` on every page, in the order shown."""
    cells = []
    for page in range(grid.page_count()):
        grid.set_page(page)
        cells += grid._datagrid.data[column].tolist()
    return cells


@pytest.mark.parametrize("values, page_size", COLUMNS)
def test_a_column_far_to_the_right_keeps_its_texts_scrolled_to_sorted_and_filtered(values, page_size):
    # a wide frame pages its columns: "v" is on the last page of columns, which the user
    # picks in the column pager as the page sends it
    filler = pd.DataFrame(np.arange(len(values) * 120).reshape(len(values), 120) % 7).add_prefix("f")
    df = filler.assign(v=values, n=range(len(values)))
    texts = pandas_texts(values)
    grid = weftpane.show_grid(df, show_toolbar=True, page_size=page_size)
    assert "v" not in grid._datagrid.data
    front_end_pick(grid._columns_pick, grid._columns_pick.options[-1][0])
    assert list(grid._datagrid.data.columns[-2:]) == ["v", "n"]
    assert column_shown(grid, "v") == texts
    grid.sort("n", ascending=False)
    assert column_shown(grid, "v") == texts[::-1]
    grid.sort(None)
    last = texts[-1]
    grid.filter("v", "stringContains", last)
    assert column_shown(grid, "v") == [text for text in texts if last.lower() in text.lower()]
    grid._datagrid._transforms = [{"type": "filter", "column": "v", "operator": "in", "value": [texts[0]]}]
    assert column_shown(grid, "v") == [text for text in texts if text == texts[0]]
    # the page of another frame's columns: the same texts, the grid given it as a step does
    grid.set_df(df.iloc[::-1])
    grid.clear_filters()
    assert column_shown(grid, "v") == pandas_texts(pd.Series(values)[::-1])


def test_the_header_menu_bounds_read_every_value_shown_with_the_text():
    # "0.3" is 0.30000000000000004 and 0.3: "<= 0.3" keeps both, "> 0.3" neither, whichever
    # page was shown last
    df = pd.DataFrame({"v": [0.1 + 0.2] * 3 + [1.25] * 2 + [0.3] * 3, "n": range(8)})
    grid = weftpane.show_grid(df, page_size=5)
    assert header_filter(grid, "<=", "0.3") == [0, 1, 2, 5, 6, 7]
    grid.set_page(1)
    assert header_filter(grid, ">", "0.3") == [3, 4]


def test_the_texts_follow_the_display_options_the_grid_was_shown_with():
    df = pd.DataFrame({"v": [0.5] * 3 + [0.123456789], "n": range(4)})
    with pd.option_context("display.precision", 2):
        grid = weftpane.show_grid(df, show_toolbar=True, page_size=2)
    grid.set_page(1)
    assert grid._datagrid.data["v"].tolist() == ["0.5", "0.12"]
    assert grid.filter("v", "endswith", "0.12") and grid.get_changed_df()["n"].tolist() == [3]
    grid.clear_filters()
    grid.set_df(df)  # a frame shown anew takes the options in force
    assert grid._datagrid.data["v"].tolist() == ["0.5", "0.5"]
    assert grid.filter("v", "endswith", "0.123457") and grid.get_changed_df()["n"].tolist() == [3]


@pytest.mark.parametrize("filtering", [
    pytest.param(lambda grid: grid.filter("v", "stringContains", "0.123457"), id="contains"),
    pytest.param(lambda grid: header_filter(grid, "in", ["0.123457"]), id="header-menu-is-one-of"),
    pytest.param(lambda grid: header_filter(grid, "=", "0.123457"), id="header-menu-equals"),
])
def test_a_filter_finds_the_text_shown_after_the_display_options_changed(filtering):
    grid = weftpane.show_grid(pd.DataFrame({"v": [0.5, 0.123456789, 2.25], "n": range(3)}), show_toolbar=True)
    assert grid._datagrid.data["v"].tolist() == ["0.5", "0.123457", "2.25"]
    with pd.option_context("display.precision", 2):  # set in another cell
        filtering(grid)
        assert grid.get_changed_df()["n"].tolist() == [1]
        assert grid._datagrid.data["v"].tolist() == ["0.123457"]
        grid.clear_filters()
        grid._datagrid._transforms = []
        grid.edit(0, "v", 0.25)  # the grid's own copy is written as before too
        assert grid._datagrid.data["v"].tolist() == ["0.25", "0.123457", "2.25"]


# values equal to one another but shown apart keep their own text
APART = [
    pytest.param([-0.0, 0.0, 1.5], "-", [0], id="negative-zero"),
    pytest.param(pd.array([-0.0, 0.0, None], dtype="Float64"), "-", [0], id="negative-zero-nullable"),
    pytest.param([decimal.Decimal("1.00"), decimal.Decimal("1.0"), "a"], "1.00", [0], id="decimals"),
    pytest.param([(1.0, 2.0), (1, 2), None], "1.0", [0], id="tuples"),
    pytest.param([1, 1.0, True, "1"], "1.0", [1], id="types"),
]


@pytest.mark.parametrize("values, text, kept", APART)
def test_values_equal_but_shown_apart_keep_their_own_text(values, text, kept):
    df = pd.DataFrame({"v": values, "n": range(len(values))})
    grid = weftpane.show_grid(df)
    shown = grid._datagrid.data["v"].tolist()
    assert shown == pandas_texts(df["v"])
    assert grid.filter("v", "stringContains", text) and grid.get_changed_df()["n"].tolist() == kept
    grid.clear_filters()
    assert header_filter(grid, "in", [shown[kept[0]]]) == kept


def test_column_texts_write_any_rows_as_pandas_writes_them():
    """Seeded: columns of many kinds and display options, rows picked at random."""
    from weftpane.formatting import ColumnTexts

    rng = np.random.default_rng(7)
    # the edges of scientific notation: one past 1e6, texts as long as a float may be written
    pool = [0.5, 0.123456789, 1e20, -1e-9, 0.0, -0.0, np.nan, np.inf, -np.inf, 1.0, 1234567.5, 0.1 + 0.2, 1.005,
            0.125, 2.5e15, 4.5e9 + 0.5, 12345.678901, 1e7, 5e-7, 1e6, 1e6 + 0.5, 999999.9999999, -12345678.25,
            99999999999.5, 123456.123456]

    def floats(n):
        if rng.random() < 0.3:
            return np.round(rng.normal(0, 10.0 ** rng.integers(-8, 10), n), rng.integers(0, 9))
        chosen = rng.choice(len(pool), rng.integers(1, 6))
        return np.array([pool[i] for i in chosen])[rng.integers(0, len(chosen), n)]

    def columns(n):
        yield floats(n)
        with np.errstate(over="ignore"):  # 1e20 ... as float32
            yield floats(n).astype(np.float32)
        yield pd.Categorical(floats(n))
        steps = rng.choice([0, 86_400 * 10**9, 10**9, 1000, 5 * 10**6, 1], n) * rng.integers(0, 3, n)
        yield pd.Series((pd.Timestamp("2020-01-01").value + steps).astype("M8[ns]"))._values
        yield pd.Series((pd.Timestamp("2020-03-29").value + steps).astype("M8[ns]")).dt.tz_localize(
            "Europe/Amsterdam", ambiguous="NaT", nonexistent="NaT")._values
        yield pd.Series(steps.astype("m8[ns]"))._values

    for trial in range(120):
        n = int(rng.integers(1, 300)) if trial % 3 else int(rng.integers(1100, 3000))
        options = ["display.precision", int(rng.choice([6, 2, 0, 9, 17])),
                   "display.chop_threshold", [None, 1e-3][trial % 2],
                   "display.float_format", [None, "{:,.2f}".format][trial % 11 == 0]]
        with pd.option_context(*options):
            for values in columns(n):
                rows = rng.choice(n, min(n, 100), replace=False)
                assert ColumnTexts(values).texts(rows) == pandas_texts(values, rows), (options, values[:5])


def test_the_rows_shown_with_chosen_texts_are_those_pandas_writes_so():
    """Seeded: the header menu's "is one of" finds the rows of a float column shown with the
    texts chosen without writing the whole column; it keeps the rows pandas writes so."""
    from weftpane.filters import chosen_texts_mask

    rng = np.random.default_rng(5)
    # halves of the last digit shown, the edges of scientific notation, zeros of both signs
    pool = [0.5, 1.0000005, 1.0000015, 0.9999995, 2.5e-7, 1e-6, 999999.5, 1e6, 1.5e6 + 0.25, 1e16, 123456789.125,
            0.0, -0.0, -1.0000005, np.nan, np.inf, -np.inf, 0.1 + 0.2, 0.3, 5e-324, 1.7e308]

    def floats(n):
        if rng.random() < 0.4:
            return np.round(rng.normal(0, 10.0 ** rng.integers(-8, 10), n), rng.integers(0, 9))
        chosen = rng.choice(len(pool), rng.integers(1, 7))
        return np.array([pool[i] for i in chosen])[rng.integers(0, len(chosen), n)]

    for trial in range(150):
        n = int(rng.integers(1, 400))
        options = ["display.precision", int(rng.choice([6, 2, 0, 9, 17, 20])),
                   "display.chop_threshold", [None, 1e-3][trial % 5 == 0],
                   "display.float_format", [None, "{:,.1f}".format][trial % 7 == 0]]
        with np.errstate(over="ignore"):  # 1.7e308 is infinite as a float32
            values = floats(n).astype(np.float32) if trial % 4 == 0 else floats(n)
        series = pd.Series(values)
        with pd.option_context(*options):
            whole = np.array(pandas_texts(values), dtype=object)
            chosen = list(rng.choice(whole, int(rng.integers(1, 4))))
            kept = chosen_texts_mask(series, chosen)
        assert kept.tolist() == np.isin(whole, chosen).tolist(), (options, chosen, values[:5])


@pytest.mark.parametrize("text, kept", [("1e+999", [False, True, False]), ("1e-999", [False, False, True]),
                                        ("1.5e+308", [False, False, False])])
def test_a_chosen_number_beyond_floats_reads_as_the_value_it_stands_for(text, kept):
    from weftpane.filters import chosen_texts_mask

    assert chosen_texts_mask(pd.Series([1.5, np.inf, 0.0]), [text]).tolist() == kept


# the operators a seeded run picks: the text conditions against pandas' texts of the whole
# column, the header menu's "is one of", "=" and "!=" against the rows shown with the text
TEXT_CONDITIONS = {
    "stringContains": lambda texts, text: texts.str.lower().str.contains(text.lower(), regex=False),
    "startswith": lambda texts, text: texts.str.startswith(text),
    "endswith": lambda texts, text: texts.str.endswith(text),
    "in": lambda texts, text: texts == text,
    "=": lambda texts, text: texts == text,
    "!=": lambda texts, text: texts != text,
}


def test_the_grid_filters_agree_with_pandas():
    """Seeded: random filters, sorts and pages on small frames, each against pandas."""
    rng = np.random.default_rng(11)
    for _ in range(40):
        n = int(rng.integers(1, 30))
        df = pd.DataFrame({
            "f": rng.choice([0.5, -0.0, 0.0, np.nan, 0.1 + 0.2, 0.3, 1e-9, 2.0, 1.25], n),
            "i": rng.integers(-3, 4, n),
            "s": pd.Series(rng.choice(["ab", "Ba", "c", None], n), dtype=object),
            "b": rng.choice([True, False], n),
            "d": pd.to_datetime(rng.choice(["2018-01-01", "2018-01-02 10:30", None], n), format="ISO8601"),
        })
        texts_of = {column: pd.Series(pandas_texts(df[column])) for column in df.columns}
        grid = weftpane.show_grid(df, page_size=int(rng.integers(2, 6)))
        kept_by = {}  # column -> the rows its filter keeps
        for _ in range(6):
            column = str(rng.choice(df.columns))
            texts = texts_of[column]
            operator = str(rng.choice(list(TEXT_CONDITIONS)))
            if operator in ("in", "=", "!="):  # from the header menu, which offers the texts shown
                text = str(rng.choice(texts))
                held = [t for t in grid._datagrid._transforms if t.get("column") != column]
                grid._datagrid._transforms = held + [{"type": "filter", "column": column, "operator": operator,
                                                      "value": [text] if operator == "in" else text}]
            else:
                text = str(rng.choice(texts.tolist() + ["a", "0", "-", "NaN", "0.30", "e-"]))
                grid.filter(column, operator, text)
            kept_by[column] = TEXT_CONDITIONS[operator](texts, text).to_numpy(dtype=bool)
            if rng.random() < 0.5:
                grid.sort(str(rng.choice(df.columns)), ascending=bool(rng.random() < 0.5))
            assert sorted(grid._filters) == sorted(kept_by)
            kept = np.logical_and.reduce(list(kept_by.values()))
            shown = grid.get_changed_df()
            assert sorted(shown.index) == np.flatnonzero(kept).tolist(), (column, operator, text)
            grid.set_page(int(rng.integers(0, grid.page_count())))
            rows = shown.index[grid.page * grid.page_size:][:grid.page_size]
            for column in df.columns:
                assert grid._datagrid.data[column].tolist() == texts_of[column][rows].tolist()
        grid.close()


@pytest.mark.parametrize("label", [
    "a\tb", 3, -1.5, float("nan"), True, None, 1 + 2j, b"x", np.int8(-3), np.uint64(2 ** 63), np.float32(0.1),
    np.float16(0.1), np.bool_(False), np.complex64(1j), np.datetime64("2020-01-02T03:04"), np.timedelta64(3, "D"),
    pd.Timestamp("2020-01-04"), pd.Timestamp("2020-01-04 05:06", tz="UTC"), pd.Timedelta("1 day 2 s"),
    pd.Period("2020-01"), pd.Interval(0, 1), (1.5, pd.Timestamp("2020-01-04"), 3), ("a",), frozenset({1}),
    [1, (2, 3)], {"k": 1}, pd.NaT, pd.NA,
], ids=repr)
def test_a_name_reads_as_pandas_writes_it(label):
    from pandas.io.formats.printing import pprint_thing

    assert weftpane.formatting.name_text(label) == pprint_thing(label)


def test_a_new_frame_writes_each_name_once(monkeypatch):
    # names pandas writes as sequences, shown with the toolbar, which lists every column
    columns = pd.Index([(n, "x") for n in range(120)], tupleize_cols=False)
    df = pd.DataFrame(np.zeros((3, 120)), columns=columns)
    written = []
    pprint_thing = weftpane.formatting.pprint_thing
    monkeypatch.setattr(weftpane.formatting, "pprint_thing", lambda label: written.append(label) or pprint_thing(label))
    grid = weftpane.show_grid(df, show_toolbar=True)
    assert sorted(written) == sorted(columns)
    written.clear()
    grid.set_df(df * 2)
    assert sorted(written) == sorted(columns)
    assert grid._filter_column.label == "(0, x)" and grid._datagrid.data.columns[0] == "(0, x)"
