"""The weftpane grid: paging, sorting and filtering over the whole frame, selection events, edits."""
import gc
import weakref

import numpy as np
import pandas as pd
import pytest

import weftpane
from kit_events import front_end_pick, page_of
from quorvex.helper.closing import settle


# how the missing text of the column "s" below is shown: NaN, or None in pandas 2's object columns
SHOWN_MISSING_HAS_A = "a" in weftpane.formatting.format_values(pd.Series(["a", None])._values)[1].lower()


@pytest.fixture
def df():
    return pd.DataFrame({"n": [3, 1, 2, None, 5], "s": ["c", "a", "b", "a", None]}, index=list("vwxyz"))


def events(grid, name="selection_changed"):
    seen = []
    grid.on(name, lambda event, g: seen.append((event, g)))
    return seen


def test_a_long_frame_sends_one_page(df):
    big = pd.DataFrame({"a": np.arange(1_000_000), "b": np.arange(1_000_000) % 7})
    grid = weftpane.show_grid(big, show_toolbar=False, grid_options={"editable": True})
    assert len(grid._datagrid.data) == weftpane.DEFAULT_PAGE_SIZE
    grid.set_page(9999)
    assert grid._datagrid.data["a"].tolist() == [str(n) for n in range(999_900, 1_000_000)]
    grid.sort("a", ascending=False)
    assert grid.page == 0 and grid._datagrid.data["a"].iloc[0] == "999999"
    assert len(grid.get_changed_df()) == 1_000_000


@pytest.mark.parametrize(
    "column, ascending, expected",
    [("n", True, ["w", "x", "v", "z", "y"]), ("n", False, ["z", "v", "x", "w", "y"]),
     ("s", True, ["w", "y", "x", "v", "z"])],
)
def test_sorting_orders_all_rows_missing_last(df, column, ascending, expected):
    grid = weftpane.show_grid(df)
    grid.sort(column, ascending=ascending)
    assert grid.get_changed_df().index.tolist() == expected
    grid.sort(None)
    assert grid.get_changed_df().index.tolist() == list("vwxyz")


@pytest.mark.parametrize(
    "column, operator, value, expected",
    [("n", ">", "2", ["v", "z"]), ("s", "stringContains", "b", ["x"]), ("n", "empty", None, ["y"]),
     ("s", "stringContains", "A", ["w", "y"] + (["z"] if SHOWN_MISSING_HAS_A else [])),
     ("s", "stringContains", "n", ["z"]),  # z is shown as NaN (None in pandas 2's object columns), in any case
     ("n", "between", [1, 2], ["w", "x"]), ("s", "in", ["b", "c"], ["v", "x"]), ("s", "notempty", None, list("vwxy"))],
)
def test_filters_keep_matching_rows(df, column, operator, value, expected):
    grid = weftpane.show_grid(df)
    grid.filter(column, operator, value)
    assert grid.get_changed_df().index.tolist() == expected
    grid.clear_filters()
    assert len(grid.get_changed_df()) == 5


@pytest.mark.parametrize("value", ["NaN", None, np.nan])
@pytest.mark.parametrize("operator, kept", [("=", ["y"]), ("in", ["y"]), ("!=", ["v", "w", "x", "z"])])
def test_a_missing_value_keeps_the_missing_rows_from_every_source(df, operator, value, kept):
    grid = weftpane.show_grid(df)
    assert grid.filter("n", operator, [value] if operator == "in" else value) is True
    assert grid.get_changed_df().index.tolist() == kept
    # the header menu sends the text it shows
    assert header_filter(grid, "n", operator, ["NaN"] if operator == "in" else "NaN") == kept


@pytest.mark.parametrize("text, kept", [("True", [0]), ("false", [1]), ("NaN", [])])
def test_a_boolean_column_reads_the_texts_of_booleans(text, kept):
    grid = weftpane.show_grid(pd.DataFrame({"b": [True, False]}))
    assert grid.filter("b", "=", text) is True and grid.get_changed_df().index.tolist() == kept


def test_unknown_filter_operators_are_refused(df):
    with pytest.raises(ValueError, match="Unknown filter operator"):
        weftpane.show_grid(df).filter("n", "~~", 1)


def test_selection_events_give_positions_in_the_shown_frame(df):
    grid = weftpane.show_grid(df)
    grid.sort("n", ascending=False)
    seen = events(grid)
    grid._datagrid.selections = [{"r1": 2, "r2": 1, "c1": 0, "c2": 1}]  # as the page reports a drag
    ((event, source),) = seen
    assert source is grid and event["new"] == [1, 2] and event["source"] == "gui"
    assert grid.get_changed_df().iloc[event["new"]].index.tolist() == ["v", "x"]
    grid.select([4])
    assert seen[-1][0]["new"] == [4] and grid.get_selected_df().index.tolist() == ["y"]


def test_selection_on_a_later_page_counts_from_the_frame_start():
    grid = weftpane.show_grid(pd.DataFrame({"a": range(250)}))
    seen = events(grid)
    grid.set_page(2)
    grid._datagrid.selections = [{"r1": 3, "r2": 3, "c1": 0, "c2": 0}]
    assert seen[-1][0]["new"] == [203]


def test_header_menu_sort_and_filter_apply_to_the_whole_frame():
    grid = weftpane.show_grid(pd.DataFrame({"a": range(300)}))
    grid._datagrid._transforms = [{"type": "sort", "column": "a", "desc": True},
                                  {"type": "filter", "column": "a", "operator": "<", "value": 150}]
    assert grid.get_changed_df()["a"].iloc[0] == 149 and len(grid.get_changed_df()) == 150
    assert grid._datagrid.data["a"].iloc[0] == "149"  # the page holds the sorted rows itself,
    assert len(grid._datagrid._transforms) == 2  # and its header menus the sort and the filter


def header_filter(grid, column, operator, value):
    grid._datagrid._transforms = [{"type": "filter", "column": column, "operator": operator, "value": value}]
    return grid.get_changed_df().index.tolist()


# the header menu offers the texts the page shows; a filter keeps the rows shown with them,
# on every page (the page holds two rows, so each case reaches rows of later pages)
@pytest.mark.parametrize(
    "values, operator, chosen, kept",
    [
        ([41.76300000000001, 1.5, np.nan, 41.76300000000001], "in", ["41.763"], [0, 3]),
        ([41.76300000000001, 1.5, np.nan, 1.5], "in", ["1.500", "NaN"], [1, 2, 3]),
        (pd.to_datetime(["2018-01-01", "2018-02-03", "2018-01-01", None]), "in", ["2018-01-01"], [0, 2]),
        (pd.to_datetime([None, "2018-02-03", "2018-01-01", None]), "in", ["NaT"], [0, 3]),
        ([10267, 2, 2], "in", ["2"], [1, 2]),
        (["a", None, "b", "a"], "in", ["a", "None"], [0, 1, 3]),
        ([True, False, True], "in", ["False"], [1]),
        (pd.array([1, None, None], dtype="Int64"), "in", ["<NA>"], [1, 2]),
        (["a", [1, 2], [1, 2]], "in", ["[1, 2]"], [1, 2]),
        # a typed number or date, as the page shows it
        ([41.76300000000001, 1.5, 41.76300000000001], "=", "41.763", [0, 2]),
        ([41.76300000000001, 1.5, 41.76300000000001], "!=", "41.763", [1]),
        ([41.76300000000001, 1.5, 41.76300000000001, 50.0], "<=", "41.763", [0, 1, 2]),
        ([41.76300000000001, 1.5, 41.76300000000001, 50.0], ">", "41.763", [3]),
        ([41.76300000000001, 1.5, 41.76300000000001, 50.0], "between", ["1.500", "41.763"], [0, 1, 2]),
        ([41.76300000000001, 1.5, 41.76300000000001, 50.0], "<", "45", [0, 1, 2]),  # not shown: its number
        (pd.to_datetime(["2018-01-01", "2018-02-03"]), ">=", "2018-02-03", [1]),
    ],
)
def test_header_menu_filters_keep_the_rows_shown_with_the_chosen_texts(values, operator, chosen, kept):
    df = pd.DataFrame({"v": values})
    grid = weftpane.show_grid(df, page_size=2)
    assert header_filter(grid, "v", operator, chosen) == kept
    grid.set_page(1)
    grid.set_df(df.copy())  # the filter stays with the frame shown next
    assert grid.get_changed_df().index.tolist() == kept


def test_edits_stay_in_the_grid(df):
    original = df.copy()
    grid = weftpane.show_grid(df, grid_options={"editable": True})
    seen = events(grid, "cell_edited")
    grid.sort("n")
    grid.edit(0, "n", "10")
    grid._cell_did_change({"row": 1, "column": "s", "value": "new"})  # an edit made in the page
    assert df.equals(original)
    changed = grid.get_changed_df()
    assert changed.loc["w", "n"] == 10.0 and changed.loc["x", "s"] == "new"
    assert [e["index"] for e, _ in seen] == ["w", "x"]


def test_unknown_events_are_refused(df):
    with pytest.raises(ValueError):
        weftpane.show_grid(df).on("clicked", print)


@pytest.mark.parametrize("values, order", [
    ([{"x": 1}, [2], None, "b"], [1, 3, 0, 2]),  # no order between their types
    # arrays compare element by element, which is no truth value: "[1 2]" < "[1 5]" < "[2 1]"
    ([np.array([2, 1]), np.array([1, 5]), None, np.array([1, 2])], [3, 1, 0, 2]),
], ids=["mixed types", "arrays"])
def test_values_that_do_not_compare_sort_by_their_text(values, order):
    grid = weftpane.show_grid(pd.DataFrame({"a": values}))
    grid.sort("a")
    assert grid.get_changed_df().index.tolist() == order and grid._sort == ("a", True)


def test_the_shown_frame_never_writes_through_to_the_given_one(df):
    original = df.copy()
    grid = weftpane.show_grid(df)
    shown = grid.get_changed_df()
    shown.iloc[0, 0] = 99
    assert df.equals(original) and grid.get_changed_df().equals(original)


def test_the_toolbar_follows_the_sort_however_chosen(df):
    grid = weftpane.show_grid(df, show_toolbar=True)
    grid._datagrid._transforms = [{"type": "sort", "column": "s", "desc": True}]
    assert (grid._sort_select.value, grid._sort_descending.value) == (1, True)
    assert grid.get_changed_df().index.tolist()[:2] == ["v", "x"]
    grid._sort_select.value = None
    assert grid.get_changed_df().index.tolist() == list("vwxyz")


def test_the_toolbar_shows_no_sort_as_its_none_option(df):
    # a drop-down set to the value None selects nothing (index None): the page shows it blank
    grid = weftpane.show_grid(df, show_toolbar=True)
    grid.sort("s")
    grid.sort(None)
    assert (grid._sort_select.index, grid._sort_select.label) == (0, "(none)")
    grid._sort_select.index = 2  # the user picks a column, then "(none)" again
    assert grid.get_changed_df().index.tolist()[0] == "w"
    grid._sort_select.index = 0
    assert (grid._sort_select.index, grid._sort_select.label) == (0, "(none)")
    assert grid.get_changed_df().index.tolist() == list("vwxyz")
    grid._datagrid._transforms = [{"type": "sort", "column": "n", "desc": False}]
    grid.set_df(df[["s"]])  # the sorted column is gone
    assert (grid._sort_select.index, grid._sort_select.label) == (0, "(none)")


@pytest.mark.parametrize(
    "picker, picked, sort, filter_column",
    [
        ("_sort_select", "s", ("s", True), None),
        ("_sort_select", "a", None, None),  # a column of the old frame only: no sort at all
        ("_filter_column", "s", None, "s"),
    ],
)
def test_a_toolbar_pick_made_on_the_old_frame_is_read_as_the_column_shown(df, picker, picked, sort, filter_column):
    # the page still shows the toolbar of the frame before (a slow link to the kernel)
    grid = weftpane.show_grid(df.assign(a=1)[["a", "n", "s"]], show_toolbar=True)
    page = page_of(getattr(grid, picker))
    grid.set_df(df)
    front_end_pick(getattr(grid, picker), picked, page=page)
    grid._filter_text.value = "c"
    assert grid._sort == sort and list(grid._filters) == [filter_column or "n"]


# ---------------------------------------------------------------- a new frame in the same grid, closing


def test_a_new_frame_keeps_page_sort_filters_and_selection_where_they_apply():
    df = pd.DataFrame({"a": range(250), "b": [f"t{i}" for i in range(250)]}, index=[f"r{i}" for i in range(250)])
    grid = weftpane.show_grid(df, show_toolbar=True)
    grid.filter("a", ">=", "10")
    grid.sort("a", ascending=False)
    grid.set_page(1)
    grid._datagrid.selections = [{"r1": 0, "r2": 1, "c1": 0, "c2": 1}]  # rows a=149 and a=148
    seen = events(grid)
    datagrid = grid._datagrid

    grid.set_df(df.assign(a=df["a"].astype("float64"), c=1.5).iloc[5:])  # a type change, a new column, fewer rows
    shown = grid.get_changed_df()
    assert grid._datagrid is datagrid and grid.page == 1 and grid._sort == ("a", False)
    assert shown["a"].iloc[0] == 249.0 and len(shown) == 240
    assert shown.iloc[grid._selected]["a"].tolist() == [149.0, 148.0]  # found again by their labels
    assert seen == [] and [r["r1"] for r in grid._datagrid.selections] == [0, 1]  # same positions: no event
    assert grid.page_frame()["a"].iloc[0] == 149.0
    assert [label for label, _ in grid._sort_select.options][-1] == "c" and grid._sort_select.value == 0
    assert grid._datagrid.renderers == {}  # numbers right-aligned only when asked

    sorts, filters = events(grid, "sort_changed"), events(grid, "filter_changed")
    grid.set_df(pd.DataFrame({"b": ["x", "y"]}))  # the sort's and the filter's column are gone
    assert (grid._sort, grid._filters, grid.page, grid._selected) == (None, {}, 0, [])
    assert (sorts[-1][0]["sort"], filters[-1][0]["filters"], sorts[-1][0]["source"]) == (None, {}, "frame")
    assert grid.get_changed_df()["b"].tolist() == ["x", "y"]


def test_the_sort_and_filter_follow_the_column_while_it_exists():
    grid = weftpane.show_grid(pd.DataFrame({"n": [3, 1, 2]}))
    grid.filter("n", ">", 1)
    grid.set_df(pd.DataFrame({"n": ["3", "1", "2"]}))  # text now: "> 1" no longer compares
    assert grid._filters == {} and grid.get_changed_df()["n"].tolist() == ["3", "1", "2"]


@pytest.mark.parametrize("before, after, renamed", [
    pytest.param(["a", "b", "c"], ["a", "B", "c"], {"b": "B"}, id="renamed-in-place"),
    pytest.param(["a", "b", "c"], ["A", "b", "c", "d"], {"a": "A"}, id="renamed-and-one-added"),
    pytest.param(["a", "b", "c"], ["b", "a", "c"], {}, id="moved"),
    pytest.param(["a", "b", "c"], ["a", "c"], {}, id="one-gone"),
    pytest.param(["a", "b"], ["x", "a", "b"], {}, id="one-added-first"),
    pytest.param([0, 1], ["0", "1"], {}, id="numbers-become-texts-of-the-same-names"),
    pytest.param([("s", "x"), ("s", "y")], [("s", "x"), ("t", "y")], {"s\u0000y": "t\u0000y"}, id="levels"),
])
def test_the_page_keeper_knows_the_columns_a_new_frame_renamed(before, after, renamed):
    """The page keeps the first column on screen by its name: one that a step renamed is
    found again under its new name."""
    def frame(labels):
        columns = pd.MultiIndex.from_tuples(labels) if isinstance(labels[0], tuple) else labels
        return pd.DataFrame([list(range(len(labels)))], columns=columns)

    grid = weftpane.show_grid(frame(before))
    grid.set_df(frame(after))
    assert grid._keeper.renamed == renamed
    grid.sort(grid.get_changed_df().columns[0])  # a later page of the same frame changes nothing of it
    assert grid._keeper.renamed == renamed


def test_a_frame_with_repeated_labels_is_refused_and_the_grid_stays(df):
    grid = weftpane.show_grid(df)
    with pytest.raises(ValueError, match="duplicate column names"):
        grid.set_df(pd.DataFrame([[1, 2]], columns=["a", "a"]))
    assert grid.get_changed_df().equals(df)


def failing_on(frame, monkeypatch):
    """Sending the page of ``frame`` fails, as a front end's data model may."""
    show_page = weftpane.grid.show_page

    def send(datagrid, source, texts, columns=None):
        if source is frame:
            raise RuntimeError("the page cannot be sent")
        show_page(datagrid, source, texts, columns)

    monkeypatch.setattr(weftpane.grid, "show_page", send)


@pytest.mark.parametrize("frame, error", [
    (pd.DataFrame([[1, 2]], columns=["a", "a"]), ValueError),  # refused before any widget is made
    (pd.DataFrame({"a": [1]}), RuntimeError),  # failing on the way
])
def test_a_grid_that_cannot_be_made_leaves_nothing_behind(monkeypatch, frame, error):
    import gc
    import sys

    from ipywidgets.widgets.widget import _instances

    failing_on(frame, monkeypatch)
    unraisable = []
    monkeypatch.setattr(sys, "unraisablehook", unraisable.append)  # as "Exception ignored in ..."
    with pytest.raises(error):  # the first closing may import what the process shares
        weftpane.show_grid(frame, show_toolbar=True)
    settle()  # as the kernel's event loop does once the failed call is handled
    gc.collect()
    before = set(_instances)
    for _ in range(2):
        with pytest.raises(error):
            weftpane.show_grid(frame, show_toolbar=True)
    settle()
    gc.collect()
    assert set(_instances) == before and unraisable == []


# a level of the index named as a column, or blank beside a blank-named column: pandas
# shows such frames, and so does the grid, each index header apart from the columns'
NAMED_AS_A_COLUMN = [
    pytest.param(lambda df: df.set_index(["a"], drop=False), ["a"], id="one-level"),
    pytest.param(lambda df: df.set_index(["a", "b"], drop=False), ["a", "b"], id="two-levels"),
    pytest.param(lambda df: df.rename(columns={"c": ""}).set_index(["a", "b"]).rename_axis([None, None]),
                 ["", ""], id="blank-beside-unnamed-levels"),
]


@pytest.mark.parametrize("make, headers", NAMED_AS_A_COLUMN)
def test_frames_whose_index_names_a_column_are_shown(make, headers):
    frame = make(pd.DataFrame({"a": [2, 1, 3], "b": ["x", "y", "z"], "c": [0.5, 1.5, 2.5]}))
    for grid in (weftpane.show_grid(frame, show_toolbar=True), weftpane.show_grid(pd.DataFrame({"z": [0]}))):
        grid.set_df(frame)
        names = [field["name"] for field in grid._datagrid._data["schema"]["fields"]][:frame.index.nlevels]
        assert [name.strip() for name in names] == headers and not set(names) & set(map(str, frame.columns))
        assert grid._datagrid.data[frame.columns[-1]].tolist() == [str(v) for v in frame.iloc[:, -1]]
        assert grid.filter(frame.columns[0], ">", 1) and len(grid.get_changed_df()) == 2


def test_a_new_frame_that_fails_leaves_the_grid_as_it_was(df, monkeypatch):
    grid = weftpane.show_grid(df, show_toolbar=True, page_size=2)
    grid.filter("s", "notempty")
    grid.sort("n", ascending=False)
    grid.set_page(1)
    grid.select([2])
    shown, page, kept = grid.get_changed_df(), grid._datagrid.data.copy(), dict(grid._filters)
    options = grid._filter_column.options
    new = pd.DataFrame({"t": [1.5, 2.5]})
    failing_on(new, monkeypatch)
    with pytest.raises(RuntimeError):
        grid.set_df(new)
    assert grid.get_changed_df().equals(shown) and grid._datagrid.data.equals(page)
    assert (grid._filters, grid._sort, grid.page, grid._selected) == (kept, ("n", False), 1, [2])
    assert grid._filter_column.options == options and "rows 3-4 of 4" in grid._pager_text.value
    grid.filter("n", "<", 3)  # the grid keeps working on its frame
    assert grid.get_changed_df().index.tolist() == ["x", "w"]


def test_numbers_are_right_aligned_when_asked_with_one_shared_renderer():
    frame = pd.DataFrame({"i": [1], "f": [0.5], "flag": [True], "s": ["x"]})
    grid = weftpane.show_grid(frame, align_numbers_right=True)
    renderers = grid._datagrid.renderers
    assert sorted(renderers) == ["f", "i"] and renderers["i"] is renderers["f"]
    assert renderers["i"].horizontal_alignment == "right"
    grid.set_df(frame.assign(i=frame["i"].astype(str)))
    assert list(grid._datagrid.renderers) == ["f"] and grid._datagrid.renderers["f"] is renderers["f"]


@pytest.mark.parametrize("width", [2, 120])  # 120 columns: with the column pager
def test_closing_the_grid_closes_every_widget_it_is_made_of(width):
    from ipywidgets.widgets.widget import _instances

    df = pd.DataFrame(np.arange(5 * width).reshape(5, width)).add_prefix("c")
    before = set(_instances)
    grid = weftpane.show_grid(df, show_toolbar=True, align_numbers_right=True)
    made = set(_instances) - before
    assert len(made) > 30
    grid.close()
    settle()  # as the kernel's event loop does once it has handled the message
    assert not made & set(_instances)


def test_closing_the_grid_leaves_a_layout_shared_with_another_widget_as_it_is(df, monkeypatch):
    import ipywidgets as widgets

    from quorvex.setup.user_symbols import get_user_symbols

    shared = widgets.Layout(width="300px")
    monkeypatch.setitem(get_user_symbols(), "shared", shared)
    button = widgets.Button(layout=shared)
    grid = weftpane.show_grid(df, layout=shared)
    observers = dict(shared._trait_notifiers)
    grid.close()
    assert grid.comm is None and shared.comm is not None and button.layout is shared
    assert shared._trait_notifiers == observers


def close_the_grid(grid):
    grid.close()


def close_through_the_interface(grid):
    """As quorvex closes what a closed tab or an earlier run of a cell showed."""
    from quorvex.helper.closing import close_widget_tree

    close_widget_tree(grid)


CLOSINGS = [pytest.param(close_the_grid, id="close()"), pytest.param(close_through_the_interface, id="interface")]

# what the grid was asked to do before it closed: each keeps frames or arrays of its own
USES = {
    "shown": lambda grid: None,
    "edited": lambda grid: grid.edit(1, "n", 7),
    "sorted and filtered": lambda grid: (grid.filter("s", "stringContains", "a"), grid.sort("n")),
    "a handler holding its frame": lambda grid: grid.on("selection_changed", lambda event, g, held=grid._df: None),
}


@pytest.mark.parametrize("close", CLOSINGS)
@pytest.mark.parametrize("use", USES.values(), ids=USES.keys())
def test_a_closed_grid_frees_its_frames_by_reference_counting(df, close, use):
    """Closing lets go of the frame, the grid's edited copy and what it keeps of them (the
    texts, the rows of its filters and sort), and of the grid itself once the kernel has
    handled the message and no name holds it, with no garbage collection. The grid's own
    ``close()`` lets go of its frames at once, while a name still holds the grid."""
    grid = weftpane.show_grid(df.copy(), show_toolbar=True, grid_options={"editable": True},
                              align_numbers_right=True)
    use(grid)
    frames = [weakref.ref(frame) for frame in (grid._df, grid._edited, grid.get_changed_df()) if frame is not None]
    del df
    gc.collect()
    gc.disable()
    try:
        close(grid)
        kept_while_named = [frame() is not None for frame in frames]
        reference = weakref.ref(grid)
        del grid
        settle()  # as the kernel's event loop does once it has handled the message
        kept = [frame() is not None for frame in frames] + [reference() is not None]
    finally:
        gc.enable()
    assert not any(kept)
    if close is close_the_grid:
        assert not any(kept_while_named)


@pytest.mark.parametrize("close", CLOSINGS)
def test_a_closed_grid_ignores_changes_and_says_it_holds_no_frame(df, close):
    """A grid shown as a cell's value stays in IPython's output cache, which keeps nothing in
    use: closed by name or with the interface, it is still there to be touched."""
    from IPython.core.interactiveshell import InteractiveShell

    out = InteractiveShell.instance().user_ns["Out"]
    out[1] = weftpane.show_grid(df, show_toolbar=True, grid_options={"editable": True})
    seen = events(out[1])
    close(out[1])
    settle()  # as the kernel's event loop does once it has handled the message
    grid = out[1]
    assert grid.comm is None
    for change in (lambda: grid.sort("n"), lambda: grid.filter("n", ">", 1), grid.clear_filters,
                   lambda: grid.set_page(1), lambda: grid.select([0]), lambda: grid.edit(0, "n", 1),
                   lambda: grid.set_df(df), lambda: grid.on("page_changed", print), grid.close):
        assert change() is None
    assert seen == [] and grid.page == 0 and grid._handlers["page_changed"] == []
    for ask in (grid.get_changed_df, grid.get_selected_df, grid.page_frame, grid.page_count):
        with pytest.raises(ValueError, match="The grid is closed"):
            ask()


# ---------------------------------------------------------------- what the page shows


@pytest.mark.parametrize(
    "values, texts",
    [
        ([41.76300000000001, 1.5, np.nan], ["41.763", "1.5", "NaN"]),  # pandas' digits, each float alone
        ([10267, 2], ["10267", "2"]),
        (pd.to_datetime(["2018-01-01", "2018-02-03", None]), ["2018-01-01", "2018-02-03", "NaT"]),
        (pd.to_datetime(["2018-01-01 10:30", "2018-02-03 00:00"]), ["2018-01-01 10:30:00", "2018-02-03 00:00:00"]),
        (["a", None, [1, 2]], ["a", "None", "[1, 2]"]),
        (pd.array([1, None], dtype="Int64"), ["1", "<NA>"]),
        ([True, False], ["True", "False"]),
    ],
)
def test_the_page_shows_values_as_pandas_displays_them(values, texts):
    grid = weftpane.show_grid(pd.DataFrame({"v": values}))
    assert grid._datagrid.data["v"].tolist() == texts


def test_display_options_are_honoured():
    df = pd.DataFrame({"v": [0.123456789, 2.0]})
    with pd.option_context("display.precision", 2):
        assert weftpane.show_grid(df)._datagrid.data["v"].tolist() == ["0.12", "2.0"]
    with pd.option_context("display.float_format", "{:,.1f}".format):
        assert weftpane.show_grid(df * 1e6)._datagrid.data["v"].tolist() == ["123,456.8", "2,000,000.0"]


@pytest.mark.parametrize(
    "index, headers",
    [
        (pd.RangeIndex(2), [""]),  # no name: a blank header, not "key"
        (pd.Index(["a", "b"], name="city"), ["city"]),
        (pd.MultiIndex.from_arrays([[1, 2], ["a", "b"]]), ["", " "]),
        (pd.MultiIndex.from_arrays([[1, 2], ["a", "b"]], names=["n", None]), ["n", " "]),
    ],
)
def test_the_index_is_headed_by_its_name(index, headers):
    grid = weftpane.show_grid(pd.DataFrame({"v": [1.5, 2.25]}, index=index))
    fields = [field["name"] for field in grid._datagrid._data["schema"]["fields"]]
    assert fields[:len(headers)] == headers and "key" not in fields


def test_columns_are_sized_to_their_text_within_bounds():
    df = pd.DataFrame({"population": [10267, 3], "x": [1, 2], "text": ["w" * 200, "short"]})
    widths = weftpane.show_grid(df)._datagrid.column_widths
    assert widths["text"] == weftpane.formatting.MAX_COLUMN_WIDTH  # long text: the bound, the rest on hover
    assert widths["x"] == weftpane.formatting.MIN_COLUMN_WIDTH
    assert widths["population"] >= len("population") * weftpane.formatting.CHAR_WIDTH + weftpane.formatting.CELL_PADDING
    assert widths[""] == weftpane.formatting.MIN_COLUMN_WIDTH  # the index
    fitted = weftpane.show_grid(df, grid_options={"forceFitColumns": True})._datagrid.column_widths
    assert fitted == {}


def test_only_the_page_is_formatted(monkeypatch):
    sizes = []
    format_values = weftpane.formatting.format_values
    monkeypatch.setattr(weftpane.formatting, "format_values",
                        lambda values: sizes.append(len(values)) or format_values(values))
    big = pd.DataFrame({"a": np.arange(1_000_000) / 3})
    grid = weftpane.show_grid(big)
    grid.sort("a", ascending=False)
    # a few pages of the column (in parts, floats that pandas writes alike) and of the index,
    # never the column
    assert sizes and max(sizes) <= weftpane.DEFAULT_PAGE_SIZE and sum(sizes) <= 10 * weftpane.DEFAULT_PAGE_SIZE
    assert grid._datagrid.data["a"].iloc[0] == "333333.0"


def test_an_edited_boolean_stays_boolean():
    grid = weftpane.show_grid(pd.DataFrame({"b": [True, False]}), grid_options={"editable": True})
    grid._cell_did_change({"row": 1, "column": "b", "value": "True"})
    assert grid.get_changed_df()["b"].tolist() == [True, True] and grid.get_changed_df()["b"].dtype == bool


def test_long_texts_are_sent_whole():
    text = "a remark " * 20
    grid = weftpane.show_grid(pd.DataFrame({"t": [text]}))
    assert grid._datagrid.data["t"].tolist() == [text.strip()]


def test_the_header_menu_reads_each_column_by_the_kind_of_its_values():
    # texts are sent, but a number column is declared a number, so its header menu offers
    # "<", ">" and "between", whose typed values the kernel compares exactly
    df = pd.DataFrame({"n": [3, 10267, 40], "x": [0.5, 41.76300000000001, np.nan], "b": [True, False, True],
                       "s": ["a", "b", "c"], "d": pd.to_datetime(["2018-01-01", "2018-02-03", "2018-03-04"])})
    grid = weftpane.show_grid(df)
    kinds = {field["name"]: field["type"] for field in grid._datagrid._data["schema"]["fields"]}
    assert [kinds[c] for c in df.columns] == ["integer", "number", "string", "string", "string"]
    assert grid._datagrid.data["n"].tolist() == ["3", "10267", "40"]
    grid._datagrid._transforms = [{"type": "filter", "column": "n", "operator": ">", "value": 39}]
    assert grid.get_changed_df()["n"].tolist() == [10267, 40]
    kinds = {field["name"]: field["type"] for field in grid._datagrid._data["schema"]["fields"]}
    assert kinds["n"] == "integer" and kinds["x"] == "number"
    grid._datagrid._transforms = [{"type": "filter", "column": "x", "operator": "between", "value": [0.4, 41.763]}]
    assert grid.get_changed_df()["x"].tolist() == [0.5]


# ---------------------------------------------------------------- filters from every source


@pytest.fixture
def life():
    return pd.DataFrame({"life": [45.0, 72.5, 80.1, 75.0, 68.0], "year": [2002, 2002, 1990, 2007, 2007],
                         "continent": ["Asia", "Europe", "Europe", "Africa", "Europe"]}, index=list("abcde"))


def header_menu(grid, column, kind="filter", **transform):
    """What the page sends when the user chooses in a column's header menu: the transforms
    it holds (those the kernel last gave it), with this column's sort or filter set, or
    taken away when ``transform`` is empty ("Clear This Filter", "No Sort")."""
    held = [dict(t) for t in grid._datagrid._transforms]
    if kind == "sort":
        held = [t for t in held if t["type"] != "sort"]
    else:
        held = [t for t in held if not (t["type"] == kind and t["column"] == column)]
    if transform:
        held.append({"type": kind, "column": column, **transform})
    grid._datagrid._transforms = held


def caption(grid):
    return grid._status.value if grid._status in grid.children else ""


def toolbar_filter(grid, column, text):
    grid._filter_column.value = grid._df.columns.get_loc(column)
    grid._filter_text.value = text


@pytest.mark.parametrize(
    "steps, kept, named",
    [
        # two header filters of two columns
        ([("header", "life", ">", 70), ("header", "year", ">", 2000)], ["b", "d"], ["life", "year"]),
        # the toolbar's filter and a header filter
        ([("toolbar", "continent", "Europe"), ("header", "life", ">", 70)], ["b", "c"], ["continent", "life"]),
        ([("header", "life", ">", 70), ("toolbar", "continent", "Europe")], ["b", "c"], ["continent", "life"]),
        # a header filter chosen again on its column replaces that column's filter only
        ([("header", "year", ">", 2000), ("header", "life", ">", 70), ("header", "life", "<", 70)],
         ["a", "e"], ["year", "life"]),
    ],
)
def test_filters_from_every_source_combine(life, steps, kept, named):
    grid = weftpane.show_grid(life, show_toolbar=True, page_size=2)
    for step in steps:
        if step[0] == "header":
            header_menu(grid, step[1], operator=step[2], value=step[3])
        else:
            toolbar_filter(grid, step[1], step[2])
    shown = grid.get_changed_df()
    assert shown.index.tolist() == kept
    assert shown.equals(life.loc[kept])
    assert all(f"filter <b>{column}</b>" in caption(grid) for column in named)
    assert f"of {len(kept)} (filtered from 5)" in grid._pager_text.value
    if steps[0][0] == "toolbar" or steps[-1][0] == "toolbar":
        assert grid._filter_text.value == "Europe"


def test_a_header_sort_stays_with_header_filters(life):
    grid = weftpane.show_grid(life)
    header_menu(grid, "life", "sort", desc=True)
    header_menu(grid, "year", operator=">", value=2000)
    assert grid.get_changed_df().index.tolist() == ["d", "b", "e", "a"]
    header_menu(grid, "life", "sort")  # "No Sort"
    assert grid.get_changed_df().index.tolist() == ["a", "b", "d", "e"] and grid._sort is None


def test_removing_a_filter_in_a_header_menu_removes_that_one_only(life):
    grid = weftpane.show_grid(life, show_toolbar=True)
    toolbar_filter(grid, "continent", "Europe")
    header_menu(grid, "life", operator=">", value=70)
    header_menu(grid, "year", operator="<", value=2005)
    assert grid.get_changed_df().index.tolist() == ["b", "c"]

    header_menu(grid, "life")  # "Clear This Filter" in the life column's menu
    assert grid.get_changed_df().index.tolist() == ["b", "c"]
    assert list(grid._filters) == ["continent", "year"] and "life" not in caption(grid)
    assert grid._filter_text.value == "Europe"

    header_menu(grid, "continent")  # the toolbar's filter, removed in its column's menu
    assert grid.get_changed_df().index.tolist() == ["a", "b", "c"]
    assert grid._filter_text.value == "" and list(grid._filters) == ["year"]


def test_clear_filters_clears_every_filter_and_the_toolbar_text(life):
    grid = weftpane.show_grid(life, show_toolbar=True)
    toolbar_filter(grid, "continent", "Europe")
    header_menu(grid, "life", operator=">", value=70)
    grid._clear_button.click()
    assert grid._filter_text.value == "" and grid._filters == {} and caption(grid) == ""
    assert grid.get_changed_df().equals(life)
    assert [t for t in grid._datagrid._transforms if t["type"] == "filter"] == []  # header menus too
    assert grid._masks == {}  # the rows the filters kept are given back
    header_menu(grid, "year", operator=">", value=2000)  # a new filter comes alone
    assert grid.get_changed_df().index.tolist() == ["a", "b", "d", "e"]


def test_the_page_echoing_the_filters_changes_nothing(life):
    grid = weftpane.show_grid(life, show_toolbar=True)
    toolbar_filter(grid, "continent", "Europe")
    header_menu(grid, "life", operator=">", value=70)
    seen = events(grid, "filter_changed")
    grid._datagrid._transforms = list(reversed(grid._datagrid._transforms))  # the page's own order
    assert seen == [] and grid.get_changed_df().index.tolist() == ["b", "c"]


# ---------------------------------------------------------------- a frame wider than a page


@pytest.fixture
def wide():
    """120 columns of 30 rows: three pages of columns (50, 50 and 20)."""
    return pd.DataFrame(np.arange(30 * 120).reshape(30, 120)).add_prefix("c")


def test_a_wide_frame_pages_its_columns(wide):
    grid = weftpane.show_grid(wide, show_toolbar=True, page_size=10)
    assert list(grid._datagrid.data.columns) == [f"c{n}" for n in range(50)]
    assert [label for label, _ in grid._columns_pick.options] == [
        "columns 1-50 of 120: c0 … c49", "columns 51-100 of 120: c50 … c99", "columns 101-120 of 120: c100 … c119"]
    assert grid._columns_previous.disabled and not grid._columns_next.disabled
    grid.select([3])
    grid._columns_next.click()
    assert list(grid._datagrid.data.columns) == [f"c{n}" for n in range(50, 100)]
    assert grid._columns_pick.value == 1 and grid._selected == [3]  # the rows and the selection stay
    assert grid._datagrid.selections == [{"r1": 3, "r2": 3, "c1": 0, "c2": 49}]
    front_end_pick(grid._columns_pick, "columns 101-120 of 120: c100 … c119")
    assert grid._datagrid.data["c119"].tolist()[:2] == ["119", "239"] and grid._columns_next.disabled
    # the sort or filter chosen in the toolbar shows its column
    grid._sort_select.value = 7
    assert grid.column_page == 0 and grid.get_changed_df()["c7"].is_monotonic_increasing
    grid._filter_column.value = 60
    grid._filter_text.value = "6"
    assert grid.column_page == 1 and "filter <b>c60</b>" in caption(grid)
    # a narrower frame: the last page of its columns, and no column pager once one holds them all
    grid.set_df(wide.iloc[:, :70])
    assert grid.column_page == 1 and len(grid._columns_pick.options) == 2
    grid.set_df(wide.iloc[:, :50])
    assert grid.column_page == 0 and grid._column_pager not in grid.children
    assert weftpane.show_grid(wide.iloc[:, :50])._column_pager is None


def test_the_header_menus_hold_the_sort_and_filters_of_their_page_and_the_others_stay(wide):
    grid = weftpane.show_grid(wide)
    header_menu(grid, "c1", operator=">", value=500)
    grid.set_column_page(1)
    header_menu(grid, "c60", "sort", desc=True)
    header_menu(grid, "c61", operator="<", value=3000)
    assert [t["column"] for t in grid._datagrid._transforms] == ["c60", "c61"]  # c1 is on another page
    assert list(grid._filters) == ["c1", "c61"] and "filter <b>c1</b>" in caption(grid)
    header_menu(grid, "c61")  # "Clear This Filter": c1's filter stays
    assert list(grid._filters) == ["c1"] and grid._sort == ("c60", False)
    grid.set_column_page(0)
    assert grid._datagrid._transforms == [{"type": "filter", "column": "c1", "operator": ">", "value": 500}]
    header_menu(grid, "c2", operator="<", value=3000)  # the sort of c60 stays
    assert grid._sort == ("c60", False) and list(grid._filters) == ["c1", "c2"]
    assert grid.get_changed_df().index.tolist() == list(range(24, 4, -1))


# ---------------------------------------------------------------- filters that cannot apply


@pytest.fixture
def kinds():
    return pd.DataFrame({"mixed": [1, "c", 3, "d"], "cat": pd.Categorical(["a", "b", "a", "b"]),
                         "life": [45.0, 72.5, 80.1, 0.5],
                         "day": pd.to_datetime(["2018-01-01", "2018-02-03", None, "2019-05-06"]),
                         "flag": [True, False, True, True]})


# a filter whose value does not compare with its column: the page sends the text typed in
# a number column as it was typed, or as nothing when the page could not keep it
REFUSED = [
    ("mixed", "<", "c", "the values of mixed do not compare with c"),
    ("cat", ">=", "b", "the categories of cat have no order"),
    ("life", "<", "abc", "abc is not a number"),
    ("life", "<", None, "no value was given"),
    ("life", "between", ["1", "abc"], "abc is not a number"),
    ("day", ">", "abc", "abc is not a date"),
    ("day", "<", "<b>x", "&lt;b&gt;x is not a date"),
    ("flag", "=", "yes", "yes is not a boolean"),
    ("flag", "in", ["True", "yes"], "yes is not a boolean"),
]


@pytest.mark.parametrize("column, operator, value, reason", REFUSED)
def test_a_header_filter_that_cannot_apply_is_refused(kinds, column, operator, value, reason):
    grid = weftpane.show_grid(kinds, show_toolbar=True)
    header_menu(grid, "life", operator=">", value=40)
    kept = grid.get_changed_df().index.tolist()
    seen = events(grid, "filter_changed")
    header_menu(grid, column, operator=operator, value=value)
    assert grid.get_changed_df().index.tolist() == kept and list(grid._filters) == ["life"]
    assert [(t["column"], t["operator"]) for t in grid._datagrid._transforms] == [("life", ">")]
    assert f"filter <b>{column}</b>" in caption(grid) and f"refused: {reason}" in caption(grid)
    assert seen == []
    grid.sort("life", ascending=False)  # the grid keeps working
    toolbar_filter(grid, "mixed", "c")
    assert grid.get_changed_df().index.tolist() == [1] and "refused" not in caption(grid)


@pytest.mark.parametrize("column, operator, value, reason", REFUSED)
def test_a_filter_from_code_that_cannot_apply_is_refused(kinds, column, operator, value, reason):
    grid = weftpane.show_grid(kinds)
    assert grid.filter(column, operator, value) is False
    assert grid._filters == {} and grid.get_changed_df().equals(kinds)
    assert f"refused: {reason}" in caption(grid) and grid._datagrid._transforms == []
    assert grid.filter("life", ">", 40) is True and len(grid.get_changed_df()) == 3


# ---------------------------------------------------------------- the toolbar's filter


@pytest.mark.parametrize(
    "steps, filters",
    [
        # emptying the text removes the toolbar's filter, whichever column is picked now
        ([("continent", "Europe"), ("year", "")], {"year": ("<", 2005)}),
        ([("continent", "Europe"), ("continent", "")], {"year": ("<", 2005)}),
        # typing for another column moves the toolbar's filter there
        ([("continent", "Europe"), ("life", "7")], {"year": ("<", 2005), "life": ("stringContains", "7")}),
        ([("continent", "Europe"), ("life", "7"), ("continent", "")], {"year": ("<", 2005)}),
    ],
)
def test_the_toolbar_holds_one_filter(life, steps, filters):
    grid = weftpane.show_grid(life, show_toolbar=True)
    header_menu(grid, "year", operator="<", value=2005)
    for column, text in steps:
        toolbar_filter(grid, column, text)
    assert grid._filters == filters
    assert grid._filter_text.value == steps[-1][1]


# ---------------------------------------------------------------- "contains" reads the texts shown


@pytest.mark.parametrize(
    "values, text, kept",
    [
        ([0.5, 41.763, np.nan], "0.5", [0]),
        ([0.5, 41.763, np.nan], "0.500", []),  # shown as 0.5, whatever else the column holds
        ([3.14159265, 1.0, 2.0], "3.141593", [0]),
        ([0.5, 41.763, np.nan], "nan", [2]),  # NaN, any case
        (pd.to_datetime(["2018-01-01", None]), "NaT", [1]),
        (pd.to_datetime(["2018-01-01", "2018-01-02"]), "00:00", []),  # dates show no midnight
        (["Finland", "Iceland", "LANDS", None], "land", [0, 1, 2]),
        (["a", [1, 2], {"k": 1}], "[1, 2", [1]),  # values that cannot be hashed
        (pd.Categorical(["x", "y", "x"]), "X", [0, 2]),
    ],
)
def test_contains_matches_the_text_each_value_is_shown_as(values, text, kept):
    grid = weftpane.show_grid(pd.DataFrame({"v": values}), show_toolbar=True)
    toolbar_filter(grid, "v", text)
    assert grid.get_changed_df().index.tolist() == kept
    assert f"filter <b>v</b> contains {text} (any case)" in caption(grid)


# ---------------------------------------------------------------- index names and frames changed in place


MC = pd.DataFrame([[1, 2], [3, 4]], columns=pd.MultiIndex.from_tuples([("k", "x"), ("v", "y")]))


@pytest.mark.parametrize(
    "frame, header",
    [
        (pd.DataFrame({"a": [1]}, index=pd.Index([0], name=("t", 0))), "(t, 0)"),
        (pd.DataFrame({("t", 0): [1]}, index=pd.Index([0], name=("t", 0))), "(t, 0)"),
        (MC.set_index(("k", "x")), "(k, x)"),  # as pandas writes it above the index
    ],
)
def test_an_index_named_by_a_tuple_is_headed_as_pandas_writes_its_name(frame, header):
    grid = weftpane.show_grid(frame)
    name = grid._datagrid._data["schema"]["fields"][0]["name"]
    assert (name if isinstance(name, str) else name[0]) == header
    assert grid._datagrid.data.shape[0] == len(frame)


def rename_index(df):
    df.index.name = "idx"


def name_a_column_as_a_level(df):
    df.columns = ["a", "y"]


def rename_the_sorted_column(df):
    df.columns = ["p", "q"]


# a frame shown, then changed in place: the grid's next page follows it
IN_PLACE = [
    pytest.param(pd.RangeIndex(250), rename_index, ["idx"], id="index-named-after"),
    pytest.param(pd.MultiIndex.from_arrays([range(250), ["v"] * 250], names=["a", "b"]), name_a_column_as_a_level,
                 ["a", "b"], id="level-named-as-a-renamed-column"),
    pytest.param(pd.RangeIndex(250), rename_the_sorted_column, [""], id="sorted-column-renamed"),
]


@pytest.mark.parametrize("index, change, headers", IN_PLACE)
def test_the_grid_follows_a_frame_changed_in_place(index, change, headers):
    df = pd.DataFrame({"x": range(250), "y": range(250)}, index=index)
    grid = weftpane.show_grid(df)
    grid.sort("x", ascending=False)
    grid.filter("y", ">", 10)
    change(df)
    grid.set_page(1)
    names = [field["name"] for field in grid._datagrid._data["schema"]["fields"]][:len(headers)]
    assert [name.strip() for name in names] == headers and not set(names) & set(map(str, df.columns))
    for action in (grid.clear_filters, lambda: grid.sort(df.columns[0]), lambda: grid.sort(None)):
        action()  # none is stuck on the frame as it was
        assert list(grid._datagrid.data.columns) == list(df.columns) and grid.page == 0
    assert (grid._sort, grid._filters) == (None, {}) and grid.get_changed_df().equals(df)


def test_the_toolbar_sorts_by_a_column_labelled_none():
    df = pd.DataFrame([[3, 1], [1, 2], [2, 3]], columns=pd.Index([None, "b"], dtype=object))
    grid = weftpane.show_grid(df, show_toolbar=True)
    grid._sort_select.value = 0  # "None", the column, not "(none)"
    assert grid._sort == (None, True) and grid.get_changed_df().index.tolist() == [1, 2, 0]
    assert grid._sort_select.label == "None" and "sorted by <b>None</b>" in caption(grid)
    grid._sort_descending.value = True
    assert grid.get_changed_df().index.tolist() == [0, 2, 1]
    grid._sort_select.value = -1  # "(none)"
    assert grid._sort is None and grid.get_changed_df().index.tolist() == [0, 1, 2]


def test_the_column_pager_and_the_caption_write_names_of_several_levels_as_pandas_does():
    columns = pd.MultiIndex.from_arrays([[1.5] * 60, pd.date_range("2020", periods=60), range(60)])
    grid = weftpane.show_grid(pd.DataFrame([range(60)], columns=columns), show_toolbar=True)
    # the level alike in every column says nothing; the cut keeps the levels that differ
    assert [label for label, _ in grid._columns_pick.options] == [
        "columns 1-50 of 60: (2020-01-01 00:00:00, 0) … (2020-02-19 00:00:00, 49)",
        "columns 51-60 of 60: (2020-02-20 00:00:00, 50) … (2020-02-29 00:00:00, 59)"]
    grid.sort(columns[3])
    name = "(1.5, 2020-01-04 00:00:00, 3)"
    assert f"sorted by <b>{name}</b>" in caption(grid) and grid._sort_select.label == name


def page_headers(grid):
    """The headers the page draws, as it receives them (the grid's state as sent, its
    index's first)."""
    from ipywidgets.widgets.widget import _remove_buffers
    from jupyter_client.session import json_packer, json_unpacker

    state, _, _ = _remove_buffers(grid._datagrid.get_state())
    fields = json_unpacker(json_packer(state))["_data"]["schema"]["fields"]
    return [field["name"] for field in fields if field["name"] not in ("ipydguuid", ["ipydguuid", "", ""])]


def test_the_header_writes_names_as_pandas_does_and_its_menus_name_their_columns():
    labels = ["a", 1.5, pd.Timestamp("2020-01-04"), None, ("t", 0), 1, "1"]
    grid = weftpane.show_grid(pd.DataFrame([range(7)], columns=pd.Index(labels, dtype=object),
                                           index=pd.Index([0], name=("i", 1))), show_toolbar=True)
    # as the toolbar and the caption write them; 1 beside "1" a space longer
    headers = ["a", "1.5", "2020-01-04 00:00:00", "None", "(t, 0)", "1 ", "1"]
    assert page_headers(grid) == ["(i, 1)", *headers]
    assert [label for label, _ in grid._sort_select.options[1:]] == [h.strip() for h in headers]
    for header, label in zip(headers, labels):  # a header menu's sort is the sort of its own column
        grid._datagrid._transforms = [{"type": "sort", "column": header, "desc": True}]
        assert grid._sort == (label, False) and type(grid._sort[0]) is type(label), header
        assert grid._datagrid._transforms == [{"type": "sort", "column": header, "desc": True}]
    grid._datagrid._transforms = [{"type": "filter", "column": "1 ", "operator": ">", "value": 4}]
    assert grid._filters == {1: (">", 4)} and grid.get_changed_df().shape == (1, 7)


@pytest.mark.parametrize("columns", [[0, 1, 2], ["a", 5], ["b", "0", "c"]], ids=["numbers", "a-5", "b-0-c"])
def test_header_menus_name_columns_named_like_an_array_index_by_their_headers(columns):
    # the page's header menus name every column by its header, "0" and 5 too: a sort and a
    # filter of each column are its own, and the kernel's own sorts and filters go to the
    # page by the same names
    grid = weftpane.show_grid(pd.DataFrame([range(len(columns))], columns=pd.Index(columns, dtype=object)))
    for label in columns:
        header = str(label)
        grid._datagrid._transforms = [{"type": "sort", "column": header, "desc": True},
                                      {"type": "filter", "column": header, "operator": ">", "value": -1}]
        assert grid._sort == (label, False) and grid._filters == {label: (">", -1)}, header
        grid.clear_filters()
        grid.sort(label)
        grid.filter(label, "<", 9)
        assert {(t["type"], t["column"]) for t in grid._datagrid._transforms} == {("sort", header), ("filter", header)}
        grid.clear_filters()


def test_the_header_of_several_levels_reads_as_the_pager_and_the_caption():
    columns = pd.MultiIndex.from_arrays([[1.5] * 60, pd.date_range("2020", periods=60), range(60)])
    for name in (None, ("t", 0)):  # the grid's page could not be sent with a level of times
        grid = weftpane.show_grid(pd.DataFrame([range(60)], columns=columns, index=pd.Index([0], name=name)))
        headers = page_headers(grid)
        assert headers[0] == ["" if name is None else "(t, 0)", "", ""]
        assert headers[1:] == [["1.5", f"{day} 00:00:00", str(n)] for n, day in enumerate(columns.levels[1][:50].date)]
    assert grid._columns_pick.label == "columns 1-50 of 60: (2020-01-01 00:00:00, 0) … (2020-02-19 00:00:00, 49)"
    grid.sort(columns[3])
    assert "sorted by <b>(1.5, 2020-01-04 00:00:00, 3)</b>" in caption(grid)


def test_quick_presses_of_next_columns_stop_at_the_last_page(wide):
    grid = weftpane.show_grid(wide)
    grid.set_column_page(2)
    for _ in range(2):  # a double click over a slow link: the page had no time to disable it
        grid._columns_next.click()
    assert grid.column_page == 2 and list(grid._datagrid.data.columns) == [f"c{n}" for n in range(100, 120)]
    grid._columns_previous.click()
    assert grid.column_page == 1 and grid._columns_pick.value == 1


def test_a_page_turn_or_sort_of_a_wide_frame_writes_the_page_columns_only(monkeypatch):
    frame = pd.DataFrame(np.arange(20 * 3000).reshape(20, 3000) % 7).add_prefix("c")
    grid = weftpane.show_grid(frame, page_size=5)
    written = []
    texts = weftpane.formatting.ColumnTexts.texts
    monkeypatch.setattr(weftpane.formatting.ColumnTexts, "texts",
                        lambda self, rows: written.append(self) or texts(self, rows))
    for change in (lambda: grid.set_column_page(59), lambda: grid.set_page(2), lambda: grid.sort("c2999"),
                   lambda: grid.set_column_page(3)):
        written.clear()
        change()
        assert 0 < len(written) <= weftpane.DEFAULT_PAGE_COLUMNS + 1  # the page's columns and the index


def test_an_unchanged_echo_of_another_page_of_columns_changes_nothing(wide):
    grid = weftpane.show_grid(pd.concat([wide] * 10, ignore_index=True), page_size=10)
    grid.set_column_page(1)
    header_menu(grid, "c61", operator="<", value=30000)
    grid.set_column_page(0)
    header_menu(grid, "c1", "sort", desc=True)
    header_menu(grid, "c2", operator=">", value=100)
    echo = [dict(t) for t in grid._datagrid._transforms]  # what the page holds on the first columns
    grid.set_column_page(1)
    grid.set_page(3)
    seen = events(grid, "filter_changed") + events(grid, "sort_changed")
    kept = (grid._sort, dict(grid._filters), grid.get_changed_df().index.tolist())
    grid._datagrid._transforms = echo  # sent again once the user is on the next columns
    assert (grid.page, seen) == (3, []) and (grid._sort, grid._filters, grid.get_changed_df().index.tolist()) == kept
    assert [t["column"] for t in grid._datagrid._transforms] == ["c61"]  # the page's menus hold its own again


@pytest.mark.parametrize(
    "values, ascending",
    [
        ([1 + 2j, 0j, -1j, 3 + 0j, 2 - 5j], True),  # by the real parts, then the imaginary ones: not as texts
        ([1 + 2j, 0j, -1j, 3 + 0j, 2 - 5j], False),
        ([2j, complex("nan"), 1j, 2j, -1 + 0j], True),  # missing last, equal values in their order
        ([2j, complex("nan"), 1j, 2j, -1 + 0j], False),
        (pd.Categorical(["b", "a", "c", "a"], categories=["c", "b", "a"], ordered=True), True),
        # ties kept in their order over more rows than a sort stable by chance holds
        (np.arange(1000) % 3, True),
        (np.arange(1000) % 3, False),
    ],
)
def test_a_sort_gives_the_order_of_pandas_sort_values(values, ascending):
    df = pd.DataFrame({"z": values}, index=[f"r{n}" for n in range(len(values))])
    grid = weftpane.show_grid(df)
    grid.sort("z", ascending=ascending)
    expected = df.sort_values("z", ascending=ascending, kind="stable", na_position="last")
    assert grid.get_changed_df().index.tolist() == expected.index.tolist()
    page = expected["z"]._values[:grid.page_size]
    assert grid._datagrid.data["z"].tolist() == weftpane.formatting.format_values(page)


def test_a_sort_by_an_empty_complex_column_leaves_filters_and_new_frames_working():
    empty = pd.DataFrame({"z": np.array([], dtype=complex), "n": np.array([], dtype="int64")})
    grid = weftpane.show_grid(empty, show_toolbar=True)
    grid._sort_select.value = 0  # "Sort by" z in the toolbar
    assert grid._sort == ("z", True) and "refused" not in grid._status.value
    assert grid.filter("n", ">", 1) and len(grid.get_changed_df()) == 0
    grid.clear_filters()
    grid.set_df(empty.assign(k=1))
    assert grid._sort == ("z", True) and list(grid.get_changed_df().columns) == ["z", "n", "k"]


def test_a_sort_the_grid_cannot_make_is_refused_and_the_grid_goes_on(df, monkeypatch):
    def cannot(values, ascending):
        raise RuntimeError("no order fits")

    grid = weftpane.show_grid(df, show_toolbar=True)
    assert grid.filter("n", ">", 1)
    sorts = events(grid, "sort_changed")
    monkeypatch.setattr(weftpane.grid, "_sort_order", cannot)
    grid.sort("s")
    assert "sort by <b>s</b> refused: no order fits" in grid._status.value
    assert "filter <b>n</b> &gt; 1" in grid._status.value
    assert grid._sort is None and grid._sort_select.value == -1 and sorts[-1][0]["sort"] is None
    assert grid.get_changed_df().index.tolist() == ["v", "x", "z"]  # filtered, in the frame's order
    grid.clear_filters()
    assert grid._order is None and "refused" not in grid._status.value
    grid.set_df(df.assign(k=1))
    assert list(grid.get_changed_df().columns) == ["n", "s", "k"]
