"""Entering the column summary (frame, series, missing column, target) and the over-time view."""
import ipywidgets as widgets
import pandas as pd
import pytest

from summaries_kit import find, tabs_of, texts


def test_a_series_is_summarised_as_its_one_column_frame(views, calls):
    calls.stub("column_summary_with_tabs")
    series = pd.Series([1, 2, 3], name="price")
    views.column_summary(series, target="t", hobrick="m")
    ((name, (df, column), kwargs),) = calls.log
    assert column == "price" and list(df.columns) == ["price"] and kwargs == {"target": "t", "hobrick": "m"}


def test_anything_else_is_summarised_as_nothing(views):
    assert views._column_summary([1, 2]).children == ()
    with pytest.raises(IndexError):
        views._column_summary()


def test_a_missing_column_shows_only_the_error(views):
    summary = views.column_summary(pd.DataFrame({"a": [1]}), "<zz>")
    (notice,) = summary.children
    assert notice.type == "error" and notice.message == (
        "<b>Error when trying to show the Column Summary:</b><br>The column '&lt;zz&gt;' does not exist in the "
        "dataframe (anymore).")


@pytest.mark.parametrize(
    "target, hint, has_vs_target",
    [
        (None, "qvx.plot(df, 'a')", False),
        ("b", "qvx.plot(df, 'a', target='b')", True),
        ("a", "qvx.plot(df, 'a', target='a')", False),
        (0, "qvx.plot(df, 'a', target=0)", True),
    ],
)
def test_the_target_appears_in_the_hint_and_as_a_tab(views, calls, target, hint, has_vs_target):
    calls.stub("compare")
    df = pd.DataFrame({"a": [1.0, 2.0, 3.0], "b": [1, 0, 1], 0: [4, 5, 6]})
    summary = views.column_summary(df, "a", target=target, parent_tabs="tabs")
    assert summary.children[0].code == hint
    titles = tabs_of(summary).titles
    assert ("vs Target" in titles) == has_vs_target
    if has_vs_target:
        tabs_of(summary).selected_index = titles.index("vs Target")
        assert calls.log == [("compare", (df, "a", target), {"parent_tabs": "tabs"})]


def test_keywords_reach_the_overview_distribution(views, calls):
    calls.stub("InteractiveHistogram")
    df = pd.DataFrame({"a": [1.0, 2.0, 3.0]})
    views.column_summary(df, "a", hobrick="manager", parent_tabs="tabs")
    assert calls.log == [("InteractiveHistogram", (df, "a"), {"hobrick": "manager", "parent_tabs": "tabs"})]


def test_the_datetime_distribution_plots_a_sample_within_the_row_limit(views, calls, monkeypatch):
    from quorvex.config import get_option, set_option

    calls.stub("UnivariateTimeseriesPlot")
    df = pd.DataFrame({"t": pd.date_range("2020", periods=50, freq="h"), "v": range(50)})
    old = get_option("plotly.row_limit")
    set_option("plotly.row_limit", 20)
    try:
        views.datetime_column_distribution(df, "t", target="v", hobrick="m")
    finally:
        set_option("plotly.row_limit", old)
    ((_, (sample, column), kwargs),) = calls.log
    assert len(sample) == 20 and list(sample.columns) == ["t", "v"] and column == "t"
    assert kwargs == {"target": "v", "hobrick": "m"}


@pytest.mark.parametrize("values, type_, conversion", [
    (pd.arrays.IntervalArray.from_breaks([0, 1, 2]), "interval[int64, right]", ""),
    (pd.period_range("2020-01", periods=2, freq="M"), "period[M]", "convert it to dates (<code>.dt.to_timestamp()</code>) or "),
    ([1j, 2 + 1j], "complex128", "convert it to real numbers, such as their absolute values (<code>.abs()</code>), or "),
])
def test_unsupported_type_message_says_how_to_convert_the_column(views, values, type_, conversion):
    df = pd.DataFrame({"grade": values})
    (notice,) = views.unsupported_dtype_distribution(df, "grade").children
    assert notice.type == "error"
    assert notice.message == (
        f"Column <b>grade</b> is of data type <b>{type_}</b>, which the summary does not show. To see its values, "
        f'{conversion}change its data type to text ("Change data type" to "String/Text").')


# ---------------------------------------------------------------- over time


def dated(*datetime_columns):
    df = pd.DataFrame({"x": [1.0, 2.0, 3.0]})
    for name in datetime_columns:
        df[name] = pd.date_range("2022-01-01", periods=3, tz="UTC")
    return df


def test_over_time_refuses_a_column_that_is_not_there(views):
    with pytest.raises(Exception, match=r"^Column zz is not included in the dataframe columns Index\(\['x'"):
        views.over_time(dated(), "zz")


def test_over_time_without_datetime_columns_shows_the_hint_over_the_word_that_one_is_needed(views):
    hint, box = views.over_time(dated(), "x").children
    assert hint.code == "qvx.over_time(df, 'x')"
    (notice,) = box.children
    assert notice.type == "warning" and notice.message.startswith("This view needs a date column: it shows <b>x</b>")


@pytest.mark.parametrize("caller_keywords", [{}, {"border": True}])
def test_one_datetime_column_is_plotted_at_once(views, calls, caller_keywords):
    calls.stub("plot")
    df = dated("d")
    shown = views.over_time(df, "x", hobrick="m", **caller_keywords)
    assert texts(shown) == ["plot stand-in"]
    assert calls.log == [("plot", (df, "d", "x"), {"border": False, "hobrick": "m"})]


def test_several_datetime_columns_plot_behind_toggles(views, calls):
    calls.stub("plot")
    df = dated(1, "d2")
    hint, box = views.over_time(df, "x", parent_tabs="tabs", border=False).children
    assert hint.code == "qvx.over_time(df, 'x')"
    buttons = [toggle.children[0] for toggle in box.children]
    assert [b.description for b in buttons] == ["show 1", "show d2"] and calls.log == []
    buttons[0].click()
    assert buttons[0].description == "hide 1"
    assert calls.log == [("plot", (df, 1, "x"), {"border": False, "parent_tabs": "tabs"})]


def test_over_time_tab_of_a_summary_opened_from_a_plot(views, calls):
    """A summary opened through plot carries border=False; its own over-time tab still plots."""
    calls.stub("plot")
    df = dated("d")
    summary = views.column_summary(df, "x", border=False)
    tabs = tabs_of(summary)
    tabs.selected_index = tabs.titles.index("Over time")
    assert calls.log == [("plot", (df, "d", "x"), {"border": False})]


def test_glimpse_rows_open_the_column_summary_as_a_tab(interface, monkeypatch):
    from quorvex.vistrel import __modules__
    from quorvex.viz import Glimpse
    from quorvex.widgets import GlimpseRow

    monkeypatch.setattr(__modules__, "InteractiveHistogram", lambda *a, **k: widgets.HTML(), raising=False)
    hobrick, _, _ = interface
    tabs = hobrick.wrangler.parent_tabs
    glimpse = Glimpse(hobrick=hobrick, parent_tabs=tabs)
    glimpse.render_in(tabs)
    before = list(tabs.tab_windows)
    find(glimpse.outlet.get_content(), GlimpseRow)[1].click()
    (window,) = [w for w in tabs.tab_windows if w not in before]
    assert window.get_title() == "my col"
    (summary,) = find(window.get_content(), __modules__.column_summary_with_tabs)
    assert summary.children[0].code == "qvx.plot(df, 'my col')"
