"""Lazy tabs and accordions, the toggle output, the grid preview and the missing-column messages."""
import ipywidgets as widgets
import pandas as pd
import pytest


class Loader:
    """A lazy tab entry's loader that counts its calls and may fail the first time."""

    def __init__(self, fail_first=False):
        self.calls = 0
        self.fail_first = fail_first
        self.widget = widgets.VBox()

    def __call__(self):
        self.calls += 1
        if self.fail_first and self.calls == 1:
            raise RuntimeError("first load fails")


def entries(*loaders, titles=None):
    titles = titles or [f"page {i}" for i in range(len(loaders))]
    return [{"title": t, "content": (l.widget, l)} for t, l in zip(titles, loaders)]


def test_lazy_tabs_fill_a_page_once_when_first_selected(views):
    loaders = [Loader(), Loader(), Loader()]
    tabs = views.lazy_tabs(entries(*loaders), hobrick="ignored", parent_tabs="ignored")
    assert isinstance(tabs, widgets.Tab)
    assert list(tabs.children) == [l.widget for l in loaders]
    assert list(tabs.titles) == ["page 0", "page 1", "page 2"]
    assert [l.calls for l in loaders] == [1, 0, 0]
    tabs.selected_index = 2
    tabs.selected_index = 0
    tabs.selected_index = 2
    assert [l.calls for l in loaders] == [1, 0, 1]


def test_a_loader_that_failed_runs_again_at_the_next_selection(views):
    first, failing = Loader(), Loader(fail_first=True)
    tabs = views.lazy_tabs(entries(first, failing))
    with pytest.raises(RuntimeError):
        tabs.selected_index = 1
    tabs.selected_index = 0
    tabs.selected_index = 1
    tabs.selected_index = 0
    tabs.selected_index = 1
    assert failing.calls == 2


def test_lazy_accordion_loads_nothing_until_a_page_opens(views):
    loaders = [Loader(), Loader()]
    accordion = views.lazy_accordion(entries(*loaders))
    assert isinstance(accordion, widgets.Accordion) and accordion.selected_index is None
    assert [l.calls for l in loaders] == [0, 0]
    accordion.selected_index = 1
    accordion.selected_index = None  # closing the open page
    assert [l.calls for l in loaders] == [0, 1]


def test_titles_that_are_not_text_are_shown_as_text_and_extra_items_are_ignored(views):
    loader = Loader()
    tabs = views.lazy_tabs([{"title": 0, "content": (loader.widget, loader, "ignored")}])
    assert tabs.titles == ("0",) and loader.calls == 1


@pytest.mark.parametrize("contents, error", [([{"title": "t"}], KeyError), ([{"title": "t", "content": (1,)}],
                                                                              IndexError)])
def test_malformed_entries_fail_before_a_container_exists(views, contents, error):
    with pytest.raises(error):
        views.lazy_tabs(contents)


def test_toggle_output_builds_its_widget_at_the_first_show_only(views):
    loader = Loader()
    button, outlet = views.create_toggle_output("all value counts", [loader.widget, loader], unused=1)
    assert (button.description, button.icon, button.layout.width) == ("show all value counts", "search", "200px")
    assert button.style_token == "secondary" and outlet.children == () and loader.calls == 0
    button.click()
    assert outlet.children == (loader.widget,) and button.description == "hide all value counts"
    button.click()
    assert outlet.children == () and button.description == "show all value counts"
    button.click()
    assert outlet.children == (loader.widget,) and loader.calls == 1


def test_toggle_output_shows_again_after_a_failed_load(views):
    loader = Loader(fail_first=True)
    button, outlet = views.create_toggle_output(5, (loader.widget, loader), style="primary")
    assert button.description == "show 5" and button.style_token == "primary"
    with pytest.raises(RuntimeError):
        button.click()
    assert outlet.children == (loader.widget,) and button.description == "show 5"
    button.click()
    assert loader.calls == 2 and button.description == "hide 5"


@pytest.mark.parametrize("pair, error", [((1, 2, 3), ValueError), ((1,), ValueError), (5, TypeError)])
def test_toggle_output_needs_a_pair(views, pair, error):
    with pytest.raises(error):
        views.create_toggle_output("x", pair)


@pytest.mark.parametrize("rows, show_rows, visible", [(3, None, 5), (1000, None, 12), (0, None, 2), (3, 50, 52)])
def test_grid_widget_sizes_the_grid(views, monkeypatch, rows, show_rows, visible):
    calls = []
    monkeypatch.setattr(views, "weftpane", type("W", (), {"show_grid": staticmethod(
        lambda df, **kw: calls.append((df, kw)) or "grid")}))
    df = pd.DataFrame({"a": range(rows)})
    assert views.grid_widget(df, show_rows=show_rows, hobrick=None) == "grid"
    ((given, kw),) = calls
    assert given is df and list(kw) == ["show_toolbar", "grid_options"] and kw["show_toolbar"] is False
    assert list(kw["grid_options"].items()) == [("forceFitColumns", False), ("editable", True),
                                                ("enableColumnReorder", True), ("minVisibleRows", visible),
                                                ("maxVisibleRows", visible)]


def test_preview_shows_the_grid_and_ignores_view_keywords(views):
    import weftpane

    df = pd.DataFrame({"a": [1, 2]})
    box = views.preview(df, hobrick="manager", parent_tabs="tabs")
    (grid,) = box.children
    assert isinstance(grid, weftpane.Grid) and grid.get_changed_df().equals(df)


@pytest.mark.parametrize(
    "top, expected",
    [(["c", "a"], ["c", "a", "b", "d"]), ([], ["a", "b", "c", "d"]), (["d"], ["d", "a", "b", "c"])],
)
def test_change_df_column_order(views, top, expected):
    df = pd.DataFrame([[1, 2, 3, 4], [5, 6, 7, 8]], columns=list("abcd"))
    result = views.change_df_column_order(df, top)
    assert list(result.columns) == expected and len(result) == 2
    assert list(df.columns) == list("abcd")


@pytest.mark.parametrize("top, error", [(["x"], ValueError), (["a", "a"], ValueError), (("a",), TypeError)])
def test_change_df_column_order_errors(views, top, error):
    with pytest.raises(error):
        views.change_df_column_order(pd.DataFrame(columns=list("abcd")), top)


@pytest.mark.parametrize("columns, missing", [(["a", "b"], False), (["a", "c"], True), ([], False)])
def test_columns_do_not_exist(views, columns, missing):
    assert views.columns_do_not_exist(pd.DataFrame(columns=["a", "b"]), columns) is missing


@pytest.mark.parametrize(
    "columns, args, expected",
    [
        (["a", "c", "d"], (), "<b>Error:</b><br>The column 'c' does not exist in the dataframe (anymore)."),
        (["c"], ("Error when trying to show the Column Summary:",),
         "<b>Error when trying to show the Column Summary:</b><br>The column 'c' does not exist"),
        ([3], (), "The column '3' does not exist"),
        (["<img src=x onerror=alert(1)>"], (), "The column '&lt;img src=x onerror=alert(1)&gt;' does not"),
    ],
    ids=["first missing", "context", "number", "markup escaped"],
)
def test_columns_missing_error(views, columns, args, expected):
    note = views.columns_missing_error(pd.DataFrame(columns=["a", "b"]), columns, *args)
    assert note.type == "error" and expected in note.message


@pytest.mark.parametrize("columns", [["a"], []])
def test_columns_missing_error_without_a_missing_column(views, columns):
    with pytest.raises(Exception, match="Could not create the columns_missing_error"):
        views.columns_missing_error(pd.DataFrame(columns=["a", "b"]), columns)
