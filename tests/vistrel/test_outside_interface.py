"""Views shown outside the interface: a column button shows that column's summary below the view."""
import ipywidgets as widgets
import pandas as pd
import pytest

from vistrel_kit import find, walk


def column_buttons(result):
    from quorvex.widgets import GlimpseRow

    rows = find(result, GlimpseRow)
    if rows:
        return {row.name: row for row in rows}
    return {b.description: b for b in find(result, widgets.Button) if b.description.startswith("show '")}


def shown_below(result):
    """The hints of the summaries shown below the view, in order."""
    areas = [w for w in result.children if "quorvex-summary-below" in w._dom_classes]
    return [[w.code for w in walk(area) if hasattr(w, "code")] for area in areas]


@pytest.mark.parametrize(
    "call, first, second",
    [
        (lambda views, df: views.glimpse(df), "b", "it's"),
        (lambda views, df: views.columns(df), "show 'b'", "show 'it's'"),
        (lambda views, df: views.plot(df), "b", "it's"),
    ],
    ids=["glimpse", "columns", "overview"],
)
def test_a_column_button_shows_the_summary_below_the_view(views, call, first, second):
    df = pd.DataFrame({"b": [1.0, 2.5, 2.5, 4.0], "it's": ["x", "y", "x", "z"]})
    result = call(views, df)
    buttons = column_buttons(result)
    assert shown_below(result) == []
    buttons[first].click()
    assert shown_below(result) == [["qvx.plot(df, 'b')"]]
    # a later click replaces the summary; the view itself stays as it was
    buttons[second].click()
    assert shown_below(result) == [["qvx.plot(df, \"it's\")"]]
    assert column_buttons(result).keys() == buttons.keys()


def test_the_comparison_of_a_predictors_details_shows_below_too(views):
    from quorvex.viz import ColumnSummary, RelateColumns, SummaryBelow

    df = pd.DataFrame({"b": [1.0, 2.5, 2.5, 4.0], "it's": ["x", "y", "x", "z"]})
    host = widgets.VBox([widgets.HTML("view")])
    section = SummaryBelow(df)
    section.host = host
    RelateColumns(x="b", y="it's", hobrick=None, parent_tabs=section).render_in(section)
    assert shown_below(host) == [["qvx.plot(df, 'b', \"it's\")"]]
    ColumnSummary(column="b", hobrick=None, parent_tabs=section).render_in(section)
    assert shown_below(host) == [["qvx.plot(df, 'b')"]] and host.children[0].value == "view"

