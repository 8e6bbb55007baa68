"""What the column summary shows for each kind of column: its tabs and its overview page."""
import html

import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

from summaries_kit import find, page, tabs_of, texts

ALL_TABS = ["Overview", "Categoric overview", "Missing values", "Over time", "Bivariate plots", "Predictors"]


def without(*titles):
    return [t for t in ALL_TABS if t not in titles]


def frame(values, dtype=None):
    """The column `col` beside a datetime column, so that other columns get "Over time"."""
    col = pd.Series(values, dtype=dtype)
    return pd.DataFrame({"col": col, "when": pd.date_range("2021-01-01", periods=len(col), freq="D")})


def shown_distribution(overview):
    """What stands below the small summary and the spacer."""
    from quorvex.vistrel.base import RowsSampler
    from quorvex.vistrel.interactive_histogram import InteractiveHistogram
    from quorvex.widgets import Notification

    small, spacer, distribution = overview.children
    assert texts(small)[0].startswith('<h4>"')
    if find(distribution, InteractiveHistogram):
        return "numeric"
    if find(distribution, RowsSampler):
        return "datetime"
    if find(distribution, Notification):
        return "unsupported"
    if isinstance(distribution, widgets.HTML):
        return distribution.value
    table = html.unescape(texts(distribution)[0])
    for header, kind in [("All value counts of column", "all values"), ("Top 10 values of column", "top 10"),
                         ("'col' value", "boolean")]:
        if header in table:
            return kind
    raise AssertionError("unknown distribution")


many_texts = [f"v{i % 10_000}" for i in range(20_000)]

KINDS = [
    pytest.param(frame([1, 2, None, 4, 5, 6], "Int64"), "numeric", ALL_TABS, id="int with missing values"),
    pytest.param(frame([1.5, np.inf, -2.0, 0.0, 3.25]), "numeric", without("Missing values"), id="float with inf"),
    pytest.param(frame([True, False, True]), "boolean", without("Categoric overview", "Missing values"), id="bool"),
    pytest.param(frame([0, 1, 1, 0]), "boolean", without("Categoric overview", "Missing values"), id="binary int"),
    pytest.param(frame(["yes"] * 4 + [None]), "The column only contains a single, constant value:<br><code>yes"
                 "</code><br><br>", without("Categoric overview"), id="text with one value"),
    pytest.param(frame(many_texts), "top 10", without("Categoric overview", "Missing values"),
                 id="text with 10,000 values"),
    pytest.param(frame(list("abcab"), "category"), "all values", without("Categoric overview", "Missing values"),
                 id="categorical"),
    pytest.param(frame(pd.date_range("2020-03-01", periods=4, freq="h", tz="Europe/Paris")), "datetime",
                 ["Overview", "Categoric overview", "Bivariate plots"], id="datetime with time zone"),
    pytest.param(frame(pd.to_timedelta([1, 2, 2, 5], unit="s")), "all values",
                 without("Categoric overview", "Missing values"), id="timedelta"),
    pytest.param(frame([[1], [2], [1], None, {"a": 1}]), "all values", without("Categoric overview"),
                 id="lists, counted by their text"),
    pytest.param(frame([None] * 4, "float64"), "There are only missing values<br><br>", ALL_TABS, id="all missing"),
    pytest.param(frame([], "float64"), "The column is empty - there are no values<br><br>",
                 without("Missing values"), id="empty frame"),
    pytest.param(frame([pd.Interval(0, 1), pd.Interval(1, 3), pd.Interval(3, 4)]), "unsupported",
                 without("Categoric overview", "Missing values"), id="interval"),
    # complex numbers have no order to bin: the notice, also for two values and beside missing ones
    pytest.param(frame([1 + 2j, 2, 3j, 1 + 2j]), "unsupported", without("Categoric overview", "Missing values"),
                 id="complex"),
    pytest.param(frame([1j, 2j, None, 1j]), "unsupported", without("Categoric overview"), id="complex, two values"),
]


@pytest.mark.parametrize("df, distribution, tabs", KINDS)
def test_each_kind_of_column_gets_its_tabs_and_distribution(views, df, distribution, tabs):
    summary = views.column_summary(df, "col")
    assert list(tabs_of(summary).titles) == tabs
    assert shown_distribution(page(summary, "Overview")) == distribution


@pytest.mark.parametrize("df", [p.values[0] for p in KINDS if p.values[2][1:2] == ["Categoric overview"]])
def test_categoric_overview_counts_the_values_of_numeric_and_datetime_columns(views, df):
    summary = views.column_summary(df, "col")
    assert shown_distribution(page(summary, "Categoric overview")) in ("all values", "top 10",
                                                                        "There are only missing values<br><br>",
                                                                        "The column is empty - there are no values"
                                                                        "<br><br>")


def test_only_the_first_tab_is_built_before_it_is_opened(views, calls):
    for name in ("missing_values", "over_time", "bivariate_plot", "predictors"):
        calls.stub(name)
    df = frame([1.0, None, 3.0])
    summary = views.column_summary(df, "col", hobrick="manager", parent_tabs="tabs")
    assert calls.log == []
    assert texts(page(summary, "Predictors")) == ["predictors stand-in"]
    page(summary, "Predictors")  # a second opening builds nothing
    page(summary, "Over time")
    assert calls.log == [("predictors", (df, "col"), {"hobrick": "manager", "parent_tabs": "tabs"}),
                         ("over_time", (df, "col"), {"hobrick": "manager", "parent_tabs": "tabs"})]


def test_missing_values_tab_shows_the_rows_where_the_column_is_missing(views):
    import weftpane

    df = frame([1.0, None, 3.0])
    content = page(views.column_summary(df, "col"), "Missing values")
    assert "<b>1</b> missing values - 33.33% of all rows are missing" in texts(content)
    (grid,) = find(content, weftpane.Grid)
    shown = grid.get_changed_df()
    assert list(shown.columns) == ["col", "when"] and list(shown.index) == [1]


def test_a_tab_whose_view_is_not_in_this_build_says_so(views, monkeypatch):
    monkeypatch.delattr(views, "predictors", raising=False)
    summary = views.column_summary(frame([1.0, 2.0, 3.0]), "col")
    assert "not available" in texts(page(summary, "Predictors"))[0]
