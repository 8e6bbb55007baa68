"""The figures of the summary tables: value counts, statistics, the small summary and its bars."""
import numpy as np
import pandas as pd
import pytest

from summaries_kit import background, bar_width, find, texts, walk


def test_value_counts_of_a_text_column(views, stylers):
    df = pd.DataFrame({"s": list("aaaaabbbcc") + [None, None]})
    outlet = views.column_object_distribution(df, "s")
    (styler,) = stylers
    assert styler.data.values.tolist() == [["a", 5, 50.0, 5, 50.0], ["b", 3, 30.0, 8, 80.0],
                                           ["c", 2, 20.0, 10, 100.0]]
    assert list(styler.data.columns) == ["All value counts of column", "Count", "%", "Cum. count", "Cum. %"]
    assert [bar_width(styler, r, 4) for r in range(3)] == [50.0, 80.0, 100.0]
    assert len(outlet.children) == 1  # no toggle for ten values or fewer
    assert "50.0</td>" in texts(outlet)[0] and "<td" in texts(outlet)[0]


def test_more_than_ten_values_show_the_top_ten_and_a_toggle_to_all(views, stylers):
    import weftpane

    df = pd.DataFrame({"n": [v for v in range(11) for _ in range(v + 1)]})  # 66 rows, 11 values
    outlet = views.column_object_distribution(df, "n", hobrick="manager")
    (styler,) = stylers
    assert list(styler.data.columns)[0] == "Top 10 values of column" and len(styler.data) == 10
    tenth_share = styler.data["Cum. %"].iloc[9]
    assert bar_width(styler, 9, 4) == pytest.approx(tenth_share, abs=0.1) and tenth_share < 100
    toggle_box = outlet.children[1]
    button, box = toggle_box.children
    assert button.description == "show all value counts" and box.children == ()
    button.click()
    (grid,) = find(box, weftpane.Grid)
    assert len(grid.get_changed_df()) == 11 and button.description == "hide all value counts"


@pytest.mark.parametrize("values", [list("aaabbc"), ["x"] * 7 + ["y"] * 3 + ["z"] * 3])
def test_a_cumulative_share_a_rounding_error_above_100_still_draws(views, stylers, values):
    views.column_object_distribution(pd.DataFrame({"s": values}), "s")
    (styler,) = stylers
    assert styler.data["Cum. %"].iloc[-1] == pytest.approx(100)
    assert bar_width(styler, len(styler.data) - 1, 4) == 100.0


def test_unused_categories_are_no_values(views, stylers):
    df = pd.DataFrame({"c": pd.Categorical(["a", "b", "a"], categories=["a", "b", "never"])})
    views.column_object_distribution(df, "c")
    views.column_small_summary(df, "c")
    counts, small = stylers
    assert counts.data["All value counts of column"].tolist() == ["a", "b"]
    assert small.data["Uniques"].iloc[0] == 2


def test_boolean_distribution(views, stylers):
    df = pd.DataFrame({"paid": [True, True, False, None, True]})
    views.column_boolean_distribution(df, "paid")
    (styler,) = stylers
    assert list(styler.data.columns) == ["'paid' value", "Count", "%"]
    assert styler.data.values.tolist() == [[True, 3, 75.0], [False, 1, 25.0]]


@pytest.mark.parametrize(
    "values",
    [
        pytest.param([1, 2, 3, 4], id="1 to 4"),
        pytest.param([-2, 0, 0, 5, None], id="signs and a missing value"),
        pytest.param([1.5, np.inf, -2.0, 0.0, 3.25, np.nan], id="with inf"),
        pytest.param([7.0], id="one value"),
        pytest.param(np.random.default_rng(3).normal(size=10_001) * 1e6, id="many floats"),
        pytest.param(pd.array(np.random.default_rng(4).integers(-50, 50, 999).tolist() + [None], dtype="Int64"),
                     id="nullable ints"),
        pytest.param(np.arange(12, dtype="uint8"), id="small unsigned ints"),
    ],
)
def test_statistics_agree_with_pandas(views, values):
    series = pd.Series(values)
    df = pd.DataFrame({"x": series})
    stats = views.numeric_dist_stats_df(df, "x")
    signs = views.numeric_pos_neg_stats_df(df, "x")
    expected = [series.min(), series.quantile(0.25), series.median(), series.quantile(0.75), series.max(),
                series.mean(), series.std()]
    assert stats.data[""].tolist() == ["Min", "Q1", "Median", "Q3", "Max", "Mean", "StdDev"]
    assert stats.data["Statistics"].tolist() == pytest.approx([float(v) for v in expected], rel=1e-12, nan_ok=True)
    assert signs.data.values.tolist() == [["Positive values", (series > 0).sum()], ["Zero values", (series == 0).sum()],
                                          ["Negative values", (series < 0).sum()]]


def test_statistics_tables_look(views):
    df = pd.DataFrame({"x": [1.5, np.inf, -2.0, 0.0, 3.25]})
    stats = views.numeric_dist_stats_df(df, "x")
    html = stats.to_html()
    assert "<b>Min</b>" in html and "Statistics</th>" in html and "row_heading" not in html
    # bars only over finite figures: the infinite maximum gets none
    assert bar_width(stats, 4, 1) is None and bar_width(stats, 0, 1) is not None


@pytest.mark.parametrize("values, widths", [
    # pandas' bars span from the smallest figure (or 0) to the largest (or 0): farther apart than the largest
    # double, they have no scale, and the table has none (pandas would draw none, warning of the overflow)
    pytest.param([0.5, 1e308, 1.0, -1e308], [None] * 7, id="near -1e308 and 1e308"),
    pytest.param([-1e308, 5e307, 0.0], [66.7, 66.7, None, 83.3, 100.0, 66.7, None], id="from -1e308 to 5e307"),
    pytest.param([0.5, 1.7e308, 1.0, 1e308], [0.0, 0.0, 29.4, 69.1, 100.0, None, None], id="from 0.5 to 1.7e308"),
])
def test_statistics_of_figures_near_the_largest_doubles_are_shown_without_a_warning(views, values, widths):
    import warnings

    stats = views.numeric_dist_stats_df(pd.DataFrame({"x": values}), "x")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert [bar_width(stats, row, 1) for row in range(7)] == widths


def test_numeric_distribution_places_histogram_beside_the_tables(views):
    import ipywidgets as widgets

    from quorvex.vistrel.interactive_histogram import InteractiveHistogram

    outlet = views.column_numeric_distribution(pd.DataFrame({"x": [1, 2, 3, 4]}), "x", target="t", hobrick="m")
    (side_by_side,) = outlet.children
    histogram, tables = side_by_side.children
    assert isinstance(histogram, InteractiveHistogram)
    assert [type(w) for w in tables.children] == [widgets.Output, widgets.Output]
    assert "Statistics" in tables.children[0].outputs[0]["data"]["text/html"]


@pytest.mark.parametrize("values, max_value, result", [([3], 4, 75), ([2], 3, 66), ([4, 9], 9, 100), ([0], 5, 0),
                                                       ([29], 100, 28)])
def test_percent_of_max_truncates(views, values, max_value, result):
    assert views.percent_of_max(values, max_value) == result


def small_summary(views, stylers, values):
    outlet = views.column_small_summary(pd.DataFrame({"c": values}), "c", hobrick="manager")
    return outlet, stylers[-1]


@pytest.mark.parametrize(
    "values, row, missing_bar, missing_color, uniques_bar",
    [
        pytest.param([np.nan] * 15 + [i % 37 for i in range(185)], ["float64", 185, 37, 15], 93.0, "#d65f5f", 20.0,
                     id="200 rows, 15 missing, 37 distinct"),
        pytest.param([np.nan] * 29 + list(range(71)), ["float64", 71, 71, 29], 72.0, "#d65f5f", 100.0,
                     id="29 of 100 missing"),
        pytest.param([None] + ["a"] * 199, ["object", 199, 1, 1], 100.0, "#d65f5f", 0.5,
                     id="under one percent missing"),
        pytest.param(["a", "b"], ["object", 2, 2, 0], None, "#5fba7d", 100.0, id="none missing"),
        pytest.param([None, None], ["object", 0, 0, 2], None, "#d65f5f", None, id="all missing"),
        pytest.param([], ["object", 0, 0, 0], None, "#5fba7d", None, id="no rows"),
    ],
)
def test_small_summary_table_and_bars(views, stylers, values, row, missing_bar, missing_color, uniques_bar):
    outlet, styler = small_summary(views, stylers, values)
    assert list(styler.data.columns) == ["Pandas dtype", "Valid", "Uniques", "Missing values"]
    assert [str(row[0])] + styler.data.iloc[0, 1:].tolist() == row
    assert bar_width(styler, 0, 3) == missing_bar and background(styler, 0, 3) == missing_color
    assert bar_width(styler, 0, 2) == uniques_bar
    assert len(outlet.children) == (4 if row[3] else 3)


def test_small_summary_toggle_opens_the_missing_rows(views, stylers, monkeypatch):
    import weftpane

    outlet, _ = small_summary(views, stylers, [1.0, None, 3.0])
    header = outlet.children[0]
    assert header.value == '<h4>"c"</h4>'
    button, box = outlet.children[3].children
    assert button.description == "show missing values"
    button.click()
    (grid,) = find(box, weftpane.Grid)
    assert list(grid.get_changed_df().index) == [1]


@pytest.mark.parametrize(
    "values, sentence",
    [([1.0, None, 3.0], "<b>1</b> missing values - 33.33% of all rows are missing"),
     ([None] * 4, "<b>4</b> missing values - 100.00% of all rows are missing"),
     ([None] + [1.0] * 199_999, "<b>1</b> missing values - 0.00% of all rows are missing")],
)
def test_missing_values_sentence(views, values, sentence):
    rows = views.missing_values_rows(pd.DataFrame({"a": 1, "c": values}), "c")
    (content,) = rows.children
    assert texts(content)[0] == sentence


@pytest.mark.parametrize("df", [pd.DataFrame({"c": [1, 2]}), pd.DataFrame({"c": []})])
def test_no_missing_values_is_said(views, df):
    outlet = views.missing_values(df, "c")
    (rows,) = outlet.children
    assert texts(rows) == ["c has no missing values!"]


def test_histogram_bins_the_finite_values_and_follows_its_slider():
    from quorvex.vistrel.interactive_histogram import InteractiveHistogram

    values = [0.0, 1.0, 1.5, 2.0, 4.0, np.inf, np.nan]
    histogram = InteractiveHistogram(pd.DataFrame({"x": values}), "x")
    bars = histogram.figure.data[0]
    assert len(bars.y) == 10 and sum(bars.y) == 5
    histogram.slider.value = 2
    assert list(bars.y) == [3, 2] and list(bars.x) == [0.0, 2.0] and list(bars.width) == [2.0, 2.0]


def column_texts(styler, column):
    """The texts that the table shows in one column, top to bottom."""
    import re

    return re.findall(rf'<td [^>]*class="data row\d+ col{column}" >(.*?)</td>', styler.to_html())


DAYS = pd.to_datetime(["2020-01-01", "2020-01-01", "2021-02-03"])

SHOWN_VALUES = [
    # view, column values, table column, texts shown; the values are written as pandas
    # shows the column, HTML-escaped
    pytest.param("column_object_distribution", [69.39, 69.39, 43.5, 1.0], 0, ["69.39", "43.50", "1.00"],
                 id="value counts of floats"),
    pytest.param("column_object_distribution", pd.array([1.5, 2.25, None], dtype="Float64"), 0, ["1.5", "2.25"],
                 id="value counts of nullable floats"),
    pytest.param("column_object_distribution", DAYS, 0, ["2020-01-01", "2021-02-03"], id="value counts of dates"),
    pytest.param("column_object_distribution", ["a & b", "<b>x</b>", "a & b"], 0, ["a &amp; b", "&lt;b&gt;x&lt;/b&gt;"],
                 id="value counts of texts"),
    pytest.param("column_boolean_distribution", [0.5, 1.5, 0.5, 0.5], 0, ["0.5", "1.5"], id="two floats"),
    pytest.param("column_boolean_distribution", [0.5, 1.5, 0.5], 2, ["66.7", "33.3"], id="their shares"),
    pytest.param("numeric_dist_stats_df", [68.39, 69.39, 70.39], 1,
                 ["68.39", "68.89", "69.39", "69.89", "70.39", "69.39", "1.00"], id="statistics"),
]


@pytest.mark.parametrize("view, values, column, shown", SHOWN_VALUES)
def test_values_are_shown_as_pandas_shows_them(views, stylers, view, values, column, shown):
    result = getattr(views, view)(pd.DataFrame({"x": values}), "x")
    styler = result if view == "numeric_dist_stats_df" else stylers[-1]
    assert column_texts(styler, column) == shown


def test_values_follow_the_display_options(views, stylers):
    df = pd.DataFrame({"x": [1.23456, 2.5, 2.5]})
    with pd.option_context("display.precision", 2):
        views.column_object_distribution(df, "x")
    assert column_texts(stylers[-1], 0) == ["2.50", "1.23"]


@pytest.mark.parametrize("values, shown", [
    pytest.param([DAYS[0]] * 2 + [None], "2020-01-01", id="a date"),
    pytest.param([1e-10, None], "1.000000e-10", id="a small float"),
    pytest.param(["<i>&</i>"] * 2, "&lt;i&gt;&amp;&lt;/i&gt;", id="a text"),
])
def test_a_constant_value_is_shown_as_pandas_shows_it(views, values, shown):
    import ipywidgets

    from quorvex.config import option_context

    df = pd.DataFrame({"c": values, "n": range(len(values))})
    summary = views.generic_summary(views.column_object_distribution)(df, "c")
    assert f"single, constant value:<br><code>{shown}</code>" in texts(summary)[-1]
    with option_context("plotly.row_limit", 1):  # the comparison's sample brings the value in
        sentences = [w.value for w in walk(views.compare(df, "c", "n", directional=True))
                     if isinstance(w, ipywidgets.HTML) and "constant value" in w.value]
    assert sentences == [f"There are no reasonable visualizations because the column 'c' only has a single, "
                         f"constant value:<br>{shown}<br>"]
