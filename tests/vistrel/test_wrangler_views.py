"""The wrangler shows its frame in the grid and opens the exploratory views as tabs."""
import ipywidgets as widgets
import pandas as pd
import pytest

import weftpane
from vistrel_kit import find

pytestmark = pytest.mark.usefixtures("sync")


def content_of(view):
    return view.outlet.get_content()


def test_the_wrangler_shows_its_frame_in_the_grid(interface):
    hobrick, df, _ = interface
    wrangler = hobrick.wrangler
    wrangler.render()
    (grid,) = find(content_of(wrangler), weftpane.Grid)
    assert grid is wrangler.frame_grid and grid.get_changed_df().equals(df)
    assert grid.grid_options["editable"] is False
    texts = [w.value for w in find(content_of(wrangler), widgets.HTML)]
    assert "<b>df</b>: 3 rows, 3 columns" in texts


def test_a_frame_the_grid_cannot_show_falls_back_to_its_first_rows():
    from quorvex.wrangler import _frame_view

    shown = _frame_view(pd.DataFrame([[1, 2]], columns=["a", "a"]), "df")
    assert isinstance(shown, widgets.HTML) and "1 rows, 2 columns" in shown.value


@pytest.mark.parametrize("label, title", [("Overview", "Overview"), ("Glimpse", "Glimpse"), ("Columns", "Columns")])
def test_views_open_as_tabs_over_the_current_frame(interface, monkeypatch, label, title):
    from quorvex.vistrel import __modules__
    from quorvex.vistrel.base import FunctionHint
    from quorvex.wrangler import available_views

    monkeypatch.setattr(__modules__, "patterns", lambda *a, **k: widgets.HTML(), raising=False)
    monkeypatch.setattr(__modules__, "correlations", lambda *a, **k: widgets.HTML(), raising=False)
    hobrick, df, _ = interface
    tabs = hobrick.wrangler.parent_tabs
    view = hobrick.wrangler.open_view(dict(available_views())[label])
    assert view.outlet.get_title() == title and view.outlet in tabs.tab_windows
    hints = find(content_of(view), FunctionHint)
    assert hints[0].code.startswith("qvx.") and "(df" in hints[0].code


def test_glimpse_tab_rows_open_column_summaries(interface, opened):
    from quorvex.viz import Glimpse
    from quorvex.widgets import GlimpseRow

    hobrick, _, _ = interface
    tabs = hobrick.wrangler.parent_tabs
    view = Glimpse(hobrick=hobrick, parent_tabs=tabs)
    view.render_in(tabs)
    rows = find(content_of(view), GlimpseRow)
    assert [r.name for r in rows] == ["Age", "my col", "name"]
    rows[1].click()
    assert opened == [("my col", hobrick, tabs)]


def test_column_summary_says_when_its_view_is_not_there(interface, monkeypatch):
    from quorvex.vistrel import __modules__
    from quorvex.viz import ColumnSummary

    monkeypatch.delattr(__modules__, "column_summary", raising=False)
    hobrick, _, _ = interface
    tabs = hobrick.wrangler.parent_tabs
    view = ColumnSummary(column="Age", hobrick=hobrick, parent_tabs=tabs)
    view.render_in(tabs)
    assert view.outlet.get_title() == "Age" and "not available yet" in content_of(view).children[0].value
