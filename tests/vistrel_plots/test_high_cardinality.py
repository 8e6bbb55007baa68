"""Many distinct values: the most frequent values kept, the numeric drilldown and the category subset table."""
import html

import ipywidgets

import numpy as np
import pandas as pd
import pytest
import weftpane
import widget_tree


def test_downsampling_keeps_the_most_frequent_values(views):
    n_kept = views.CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT
    values = [f"v{i}" for i in range(25) for _ in range(25 - i)] + [None, None]
    df = pd.DataFrame({"<b>x</b>": values, "y": range(len(values))}, index=np.arange(len(values)) * 3)
    seen = []

    def base_plot(frame, x, y, **kwargs):
        seen.append((frame, x, y, kwargs))
        return ipywidgets.HTML("base plot")

    warning, _ = views.cat300_downsample_cat10_plot(base_plot, df, "<b>x</b>", "y", hobrick="H").children
    frame, x, y, kwargs = seen[0]
    top = df["<b>x</b>"].value_counts().index[:n_kept]
    pd.testing.assert_frame_equal(frame, df[df["<b>x</b>"].isin(top)])
    assert (x, y, kwargs) == ("<b>x</b>", "y", {"hobrick": "H"})
    text = html.unescape(warning.value)
    assert "The column '&lt;b&gt;x&lt;/b&gt;' has many unique values" in warning.value
    assert text.endswith(f"we filtered the {n_kept} most common values of '<b>x</b>'</div>")


def test_downsampling_ties_and_missing_values(views):
    df = pd.DataFrame({"x": ["b", None, "a", "c", "a", "b", None, None], "y": range(8)})
    kept = {}

    def base_plot(frame, x, y, **kwargs):
        kept["rows"] = frame
        return ipywidgets.HTML()

    views.cat300_downsample_cat10_plot(base_plot, df, "x", "y")
    # at most N values: only the rows with a missing x are dropped
    assert list(kept["rows"].index) == [0, 2, 3, 4, 5]


def test_downsampling_a_categorical_breaks_ties_as_its_value_counts(views):
    n_kept = views.CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT
    labels = [f"v{i:02d}" for i in range(n_kept + 5)]
    # every value twice, appearing in the reverse of the category order
    df = pd.DataFrame({"x": pd.Categorical(labels[::-1] * 2, categories=labels + ["unused"]),
                       "y": range(2 * len(labels))})
    kept = {}

    def base_plot(frame, x, y, **kwargs):
        kept["rows"] = frame
        return ipywidgets.HTML()

    views.cat300_downsample_cat10_plot(base_plot, df, "x", "y")
    top = df["x"].value_counts().index[:n_kept]
    pd.testing.assert_frame_equal(kept["rows"], df[df["x"].isin(top)])


def test_drilldown_bins_left_closed_and_leaves_the_frame_alone(views):
    df = pd.DataFrame({"x": [0.0, 1.0, 2.0, 3.0, 4.0, np.nan], "y": ["a", "a", "b", "c", "c", "d"]})
    before = df.copy()
    slider, outlet = views.numeric_to_cat_drilldown(df, "x", "y").children
    pd.testing.assert_frame_equal(df, before)
    grid = outlet.children[0].children[0]
    table = grid.get_changed_df()
    assert list(table.columns) == ["binned x", "Unique values of y", "Subset row count"]
    assert len(table) == 10 and table["Subset row count"].sum() == 5  # the missing x forms no row
    assert (table["Subset row count"] == 0).sum() == 5  # empty bins stay as rows, counted 0

    bins = slider.children[0]
    assert (bins.description, bins.min, bins.max, bins.value) == ("bins", 2, 100, 10)
    bins.value = 2
    table = outlet.children[0].children[0].get_changed_df()
    # numpy's bins [0, 2) and [2, 4]: the value 2 opens the second bin
    assert list(table["Subset row count"]) == [2, 3] and list(table["Unique values of y"]) == [1, 2]
    outlet_box = outlet.children[0].children[1]
    outlet.children[0].children[0].select([1])
    assert outlet_box.children[0].value == "<h3>Selected subset:</h3>"


def test_drilldown_leaves_infinite_values_out_of_the_bins(views):
    df = pd.DataFrame({"x": [0.0, 1.0, np.inf, 3.0, -np.inf], "y": ["a", "b", "c", "d", "e"]})
    slider, outlet = views.numeric_to_cat_drilldown(df, "x", "y").children
    table = outlet.children[0].children[0].get_changed_df()
    assert len(table) == 10 and table["Subset row count"].sum() == 3
    assert table["binned x"].iloc[0].left == 0.0


# x values, bins: values on inner edges and at the top of the last bin
DRILLDOWN_BINS = [
    pytest.param([0.0, 1, 2, 3, 4] * 8, 10, id="the top value alone in the last bin"),
    pytest.param([0.0, 1, 2, 3, 4] * 8, 2, id="values on the inner edge"),
    pytest.param([-3.5, -1.0, 0.0, 0.5, 2.0, 2.0, 6.5], 4, id="negative values"),
    pytest.param([1e9, 1e9 + 3, 1e9 + 6, 1e9 + 9], 3, id="every value on an edge"),
]


@pytest.mark.parametrize("values, n", DRILLDOWN_BINS)
def test_drilldown_labels_hold_the_values_they_count(views, values, n):
    """Each bin reads as the values it counts: closed on the left, the last one on both sides
    (numpy's bins), and the subset of a selected bin holds its rows, its top value too."""
    df = pd.DataFrame({"x": values, "s": [f"id{i}" for i in range(len(values))]})
    slider, outlet = views.numeric_to_cat_drilldown(df, "x", "s").children
    slider.children[0].value = n
    grid, subset_outlet = outlet.children[0].children
    table = grid.get_changed_df()
    bins = list(table["binned x"])
    assert table["Subset row count"].tolist() == [sum(v in b for v in values) for b in bins]
    assert [b.closed for b in bins] == ["left"] * (n - 1) + ["both"]

    last = bins[-1]
    grid.select([n - 1])
    raw_data = subset_outlet.children[1]
    raw_data.selected_index = 1  # its rows, drawn once shown
    (subset,) = [w for w in widget_tree.walk(raw_data.children[1]) if isinstance(w, weftpane.Grid)]
    shown = subset.get_changed_df()
    assert len(shown) == table["Subset row count"].iloc[-1] and max(values) in set(shown["x"])
    assert all(v in last for v in shown["x"])


def test_drilldown_bin_selected_by_its_expression(views):
    """The subset table writes a drilldown's bin as the interval it is: the expression of the
    last bin selects the rows at the top value, and every row it selects lies in that bin."""
    df = pd.DataFrame({"x": [0.0, 1, 2, 3, 4] * 8, "s": [f"id{i}" for i in range(40)]})
    binned, _ = views._binned_column(df["x"], 10)
    frame = df.assign(**{"binned x": binned})
    grid, outlet = views.cat_to_cat_uniques_table(frame, "binned x", "s").children
    grid.select([9])
    expression = html.unescape(outlet.children[0].value.split("<br>", 1)[1])
    assert expression == "df[df['binned x'].isin([pd.Interval(3.6, 4.0, closed='both')])]"
    selected = eval(expression, {"df": frame, "pd": pd})
    assert selected["x"].tolist() == [4.0] * 8


@pytest.fixture
def sales():
    return pd.DataFrame(
        {
            "other": range(9),
            "item": ["it's", 'say "hi"', "it's", "plain", None, "plain", "plain", 'say "hi"', "<b>b</b>"],
            "buyer": ["u1", "u2", "u1", None, "u3", "u4", "u4", "u2", "u5"],
        }
    )


def test_subset_table_counts_per_value(views, sales):
    grid, outlet = views.cat_to_cat_uniques_table(sales, "item", "buyer").children
    table = grid.get_changed_df()
    assert list(table.columns) == ["item", "Unique values of buyer", "Subset row count"]
    assert list(table["item"]) == ["<b>b</b>", "it's", "plain", 'say "hi"']
    assert list(table["Subset row count"]) == [1, 2, 3, 2] and list(table["Unique values of buyer"]) == [1, 1, 1, 1]
    assert list(table.index) == [0, 1, 2, 3]
    assert "distribution of buyer in the selected subset." in outlet.children[0].value


SELECTIONS = [
    pytest.param("item", ["it's", 'say "hi"', "plain", "it's"], id="quotes in text"),
    pytest.param("n", [3, 1, 3, 7], id="integers"),
    pytest.param("f", [0.5, 2.25, 0.5, np.nan], id="floats"),
    pytest.param("d", list(pd.to_datetime(["2024-01-01", "2024-02-01", "2024-01-01", "2024-03-05"])), id="dates"),
    pytest.param(0, ["a", "b", "a", "c"], id="integer column label"),
    pytest.param("it's", ["a", "b", "a", "c"], id="label with a quote"),
    pytest.param(pd.Timestamp("2021-01-01"), ["a", "b", "a", "c"], id="date column label"),
    pytest.param(True, ["a", "b", "a", "c"], id="boolean column label"),
    pytest.param("d", list(pd.IntervalIndex.from_breaks(pd.date_range("2024-01-01", periods=5))[[0, 1, 0, 3]]),
                 id="intervals of dates"),
    pytest.param(("a", 1), ["a", "b", "a", "c"], id="tuple column label"),
    pytest.param(np.nan, ["a", "b", "a", "c"], id="NaN column label"),
]


@pytest.mark.parametrize("label, values", SELECTIONS)
def test_selection_expression_selects_the_shown_subset(views, label, values):
    df = pd.DataFrame({label: values, "y": ["p", "q", "r", "s"], "z": range(4)})
    grid, outlet = views.cat_to_cat_uniques_table(df, label, "y").children
    grid.sort(label, ascending=False)  # positions refer to the grid's current order
    grid.select([0, 1])
    header, tabs = outlet.children
    expression = html.unescape(header.value.split("<br>", 1)[1])
    selected = eval(expression, {"df": df, "pd": pd})
    chosen = set(grid.get_changed_df()[label].iloc[[0, 1]])
    pd.testing.assert_frame_equal(selected, df[df[label].isin(chosen)])
    assert len(selected) >= 2
    assert [tabs.get_title(i) for i in range(2)] == ["Subset y", "Raw data view"]


def test_subset_table_of_values_that_cannot_be_ordered(views):
    # numbers and texts in one column: the groups keep the order pandas gives them
    df = pd.DataFrame({"m": [1, "a", 2.5, "a", None, "b"], "y": ["p", "q", "r", "s", "t", "u"]})
    grid, outlet = views.cat_to_cat_uniques_table(df, "m", "y").children
    table = grid.get_changed_df()
    assert sorted(map(str, table["m"])) == ["1", "2.5", "a", "b"] and list(table.index) == [0, 1, 2, 3]
    assert table["Subset row count"].sum() == 5
    grid.select([list(table["m"]).index("a")])
    expression = html.unescape(outlet.children[0].value.split("<br>", 1)[1])
    pd.testing.assert_frame_equal(eval(expression, {"df": df}), df[df["m"] == "a"])


def test_selection_header_is_escaped_and_empty_selection_keeps_the_subset(views, sales):
    grid, outlet = views.cat_to_cat_uniques_table(sales, "item", "buyer").children
    grid.select([0])
    header = outlet.children[0].value
    assert "&lt;b&gt;b&lt;/b&gt;" in header and "<b>b</b>" not in header
    shown = outlet.children
    grid.select([])
    assert outlet.children == shown
    grid.select([0, 2])
    assert len(outlet.children) == 2 and outlet.children[0] is not shown[0]


def shown_rows(tabs):
    """The rows a subset's "Raw data view" shows."""
    tabs.selected_index = 1  # drawn once shown
    (grid,) = [w for w in widget_tree.walk(tabs.children[1]) if isinstance(w, weftpane.Grid)]
    return grid.get_changed_df()


def test_subset_table_classes_entries_that_cannot_be_hashed_by_their_text(views):
    """Lists, dicts and sets are told apart by their text, in the column grouped and in the
    column counted; a selected row shows the rows of its class, with no expression (no
    `isin` of such entries selects them)."""
    entries = [[1], [2], [1], {"a": 1}, None, [2], [1], {3}]
    df = pd.DataFrame({"k": entries, "y": ["p", "q", "r", "p", "s", "t", "u", "v"], "z": entries[::-1]})
    grid, outlet = views.cat_to_cat_uniques_table(df, "k", "z").children
    table = grid.get_changed_df()
    assert table["k"].tolist() == ["[1]", "[2]", "{'a': 1}", "{3}"]
    assert table["Subset row count"].tolist() == [3, 2, 1, 1] and table["Unique values of z"].tolist() == [2, 1, 0, 1]
    grid.select([0])
    header, tabs = outlet.children
    assert header.value == "<h3>Selected subset:</h3>"
    assert shown_rows(tabs)["y"].tolist() == ["p", "r", "u"]


def test_downsampling_counts_entries_that_cannot_be_hashed_by_their_text(views):
    n_kept = views.CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT
    df = pd.DataFrame({"x": [[i] for i in range(25) for _ in range(25 - i)]})
    df["y"] = range(len(df))
    kept = {}

    def base_plot(frame, x, y, **kwargs):
        kept["rows"] = frame
        return ipywidgets.HTML()

    views.cat300_downsample_cat10_plot(base_plot, df, "x", "y")
    pd.testing.assert_frame_equal(kept["rows"], df[[v[0] < n_kept for v in df["x"]]])


def test_subset_tables_of_columns_under_multiindex_labels(views):
    """A label of MultiIndex columns is a whole tuple: the expression of a selection runs on
    the frame as pasted, and the drilldown's binned column is labelled on every level."""
    df = pd.DataFrame({("k", "x"): [0.0, 1, 2, 3, 4] * 4, ("s", ""): [f"id{i % 15}" for i in range(20)]})
    grid, outlet = views.cat_to_cat_uniques_table(df, ("s", ""), ("k", "x")).children
    grid.select([0, 1])
    header, tabs = outlet.children
    expression = html.unescape(header.value.split("<br>", 1)[1])
    assert expression == "df[df[('s', '')].isin(['id0', 'id1'])]"
    pd.testing.assert_frame_equal(eval(expression, {"df": df}), df.iloc[[0, 1, 15, 16]])
    assert shown_rows(tabs)[("k", "x")].tolist() == [0.0, 1.0, 0.0, 1.0]

    slider, outlet = views.numeric_to_cat_drilldown(df, ("k", "x"), ("s", "")).children
    grid, subset_outlet = outlet.children[0].children
    table = grid.get_changed_df()
    assert list(table.columns) == [("binned ('k', 'x')", ""), "Unique values of ('s', '')", "Subset row count"]
    assert table["Subset row count"].sum() == 20
    grid.select([9])
    assert len(shown_rows(subset_outlet.children[1])) == 4
