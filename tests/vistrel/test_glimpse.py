"""The glimpse view and its table: figures, sampling on long frames, row clicks."""
import numpy as np
import pandas as pd
import pytest

from vistrel_kit import find


def table_of(outlet):
    from quorvex.vistrel.__modules__ import GlimpseTable

    (table,) = find(outlet, GlimpseTable)
    return table


def rows_of(table):
    from quorvex.widgets import GlimpseRow

    return [w for w in table.children if isinstance(w, GlimpseRow)]


def figures(row):
    return (row.name, row.dtype, row.unique_count, row.unique_percent, row.missings_count, row.missings_percent,
            row.sample_size, row.loading)


def test_glimpse_shows_hint_shape_table_and_note(views, opened):
    df = pd.DataFrame({"num": [1.0, None, 1.0], 0: [[1], [1], None]}, dtype=object).astype({"num": float})
    outlet = views.glimpse(df, hobrick=None, parent_tabs="tabs")
    hint, shape, spacer, reducer, spacer_again, note = outlet.children
    assert hint.code == "qvx.glimpse(df)" and shape.value == "<h4>3 rows and 2 columns</h4>"
    assert spacer is spacer_again and note.message == "Click on a row for column details." and note.type == "info"
    table = table_of(reducer)
    assert "quorvex-glimpse-table" in table._dom_classes
    num, zero = rows_of(table)
    # missing values are not distinct values; objects count by text
    assert figures(num) == ("num", "float64", 1, 1 / 3 * 100, 1, 33.33333333333333, 10000, False)
    assert figures(zero) == ("0", "object", 1, 1 / 3 * 100, 1, 1 / 3 * 100, 10000, False)
    zero.click()
    assert opened == [(0, None, "tabs")]  # the column's label: its text "0" names no column


OBJECT_COLUMNS = [
    # entries, distinct values: object columns count as pandas' nunique() tells the values apart,
    # entries that cannot be hashed by their text; a missing entry is no value
    pytest.param([b"\xff\xfe", b"abc", None, b"abc"], 2, id="bytes-that-are-no-utf8"),
    pytest.param([b"a", "a", b"a"], 2, id="bytes-and-text-spelled-alike"),
    pytest.param([[1], [1], None, [2]], 2, id="lists"),
    pytest.param([{"k": 1}, {"k": 1}, 1, "1"], 3, id="dicts-numbers-text"),
    pytest.param([1, "1", 2, "b"], 4, id="a-number-and-its-text"),
    pytest.param([1, True, 1.0, "True", None], 2, id="a-number-and-the-values-equal-to-it"),
]


@pytest.mark.parametrize("entries, distinct", OBJECT_COLUMNS)
def test_object_columns_count_their_values_as_pandas_tells_them_apart(views, entries, distinct):
    df = pd.DataFrame({"o": pd.Series(entries, dtype=object)})
    (row,) = rows_of(table_of(views.glimpse(df)))
    n = len(entries)
    assert figures(row)[1:6] == ("object", distinct, distinct / n * 100, df["o"].isna().sum(),
                                 df["o"].isna().sum() / n * 100)


def test_the_overview_of_a_bytes_column_shows_its_glimpse(views):
    df = pd.DataFrame({"raw": [b"\x80", b"ok", b"ok"]})
    page = views.overview(df).children[1].children[0]
    (row,) = rows_of(table_of(page))
    assert (row.name, row.unique_count) == ("raw", 2)


def test_a_long_frame_shows_sampled_figures_first_then_exact_ones(views, held):
    from quorvex.config import option_context

    n = 10001
    df = pd.DataFrame({"id": np.arange(n), "half": np.where(np.arange(n) % 2, np.nan, 1.0)})
    with option_context("global.random_seed", 7):
        outlet = views.glimpse(df)
        held.run()  # the view's body: the table is made, its figures wait
        table = table_of(outlet)
        shown = []  # the rows' figures at each refresh of the table
        original = table.set_content

        def set_content(*ws):
            shown.append([figures(w) for w in ws if hasattr(w, "sample_size")])
            original(*ws)

        table.set_content = set_content
        held.run()
    first = shown[-1]
    sample = df.take(np.random.RandomState(7).choice(n, size=10000))
    assert first[0][2] == sample["id"].nunique() < n and first[0][7] is True
    assert first[1][4] == sample["half"].isna().sum()
    exact = [figures(r) for r in rows_of(table)]
    assert exact[0][2:] == (n, 100.0, 0, 0.0, 10000, False)
    assert exact[1][4:6] == (5000, 5000 / n * 100) and exact[1][7] is False


def positional_frame(labels, n):
    """Columns of three kinds (int, float with missing values, bool) under ``labels``."""
    i = np.arange(n)
    kinds = [i % 7, np.where(i % 3, np.nan, i % 5), i % 2 == 0]
    return pd.DataFrame({k: kinds[k % 3] for k in range(len(labels))}).set_axis(labels, axis=1)


@pytest.mark.parametrize("labels", [
    pytest.param(["a", "b", "a"], id="a label twice"),
    pytest.param([0, 0, 0, "z"], id="a label three times"),
    pytest.param([1, "1", "x"], id="labels of the same text"),
])
@pytest.mark.parametrize("n", [3, 10_001], ids=["short", "sampled"])
def test_each_column_is_a_row_of_its_own_when_labels_repeat(views, opened, labels, n):
    # each column is read by its position, as pandas' display shows repeated labels; the sampled table's
    # exact figures reach each column's own row
    df = positional_frame(labels, n)
    before = df.copy()
    rows = rows_of(table_of(views.glimpse(df)))
    expected = []
    for k, label in enumerate(labels):
        column = df.iloc[:, k]
        missing = column.isna().sum()
        expected.append((str(label), str(column.dtype), column.nunique(), column.nunique() / n * 100,
                         missing, missing / n * 100, 10000, False))
    assert [figures(r) for r in rows] == expected
    rows[-1].click()
    from quorvex.viz import SummaryBelow

    # outside the interface the summary opens below the view
    [(column, hobrick, section)] = opened
    assert (column, hobrick) == (str(labels[-1]), None) and isinstance(section, SummaryBelow)
    pd.testing.assert_frame_equal(df, before)  # the user's frame keeps its labels


def test_the_overview_and_columns_views_show_every_column_when_labels_repeat(views):
    df = positional_frame(["a", "b", "a"], 4)
    page = views.overview(df).children[1].children[0]
    assert [(r.name, r.dtype) for r in rows_of(table_of(page))] == [("a", "int64"), ("b", "float64"), ("a", "bool")]
    from quorvex.vistrel.__modules__ import ColumnsList

    (listed,) = find(views.columns(df), ColumnsList)
    assert [b.description for b in listed.children[0].children] == ["show 'a'", "show 'b'", "show 'a'"]


def test_a_frame_of_exactly_ten_thousand_rows_is_not_sampled(views, monkeypatch):
    from quorvex import config

    monkeypatch.setattr(config, "get_option", lambda key: pytest.fail("the seed is read only to sample"))
    outlet = views.glimpse(pd.DataFrame({"a": np.arange(10000)}))
    (row,) = rows_of(table_of(outlet))
    assert figures(row)[2:] == (10000, 100.0, 0, 0.0, 10000, False)


def test_the_header_groups_thousands(views, held):
    outlet = views.glimpse(pd.DataFrame(np.zeros((1_234_567, 12), dtype=np.int8)))
    held.run()  # the body only; the table's figures stay queued
    assert outlet.children[1].value == "<h4>1,234,567 rows and 12 columns</h4>"


def test_hobrick_and_tabs_travel_to_the_row_handlers(views, opened):
    outlet = views.glimpse(pd.DataFrame({"a": [1]}), hobrick="manager", parent_tabs="tabs", border=False)
    (row,) = rows_of(table_of(outlet))
    row.click()
    assert opened == [("a", "manager", "tabs")]


def test_an_empty_frame_shows_a_notice(views):
    note = views.glimpse(pd.DataFrame({"a": []}))
    assert note.type == "info" and "nothing to show" in note.message


def test_a_label_that_is_no_column_fails_the_table_with_a_notice(views):
    with pytest.raises(KeyError):
        views.GlimpseTable(pd.DataFrame({"a": [1]}), df_column_indices=["zz"])
