"""The weftpane grid names each column on the page by its header: the page's renderers, header
menus and edits find the column by that name, also once the frame changed (in place or for a
new one), and a closed grid keeps none of the frame's labels."""
import gc
import weakref

import numpy as np
import pandas as pd
import pytest

import weftpane


def page_state(grid, part="_datagrid"):
    """The state of the grid's data grid (or of its ``part``) as the page receives it (through
    JSON: tuples become lists)."""
    from ipywidgets.widgets.widget import _remove_buffers
    from jupyter_client.session import json_packer, json_unpacker

    state, _, _ = _remove_buffers(getattr(grid, part).get_state())
    return json_unpacker(json_packer(state))


def page_headers(grid):
    """The headers of the page's columns, as the page receives them (the index's and the
    row key's left out)."""
    fields = page_state(grid)["_data"]["schema"]["fields"]
    return [field["name"] for field in fields[1:] if field["name"] not in ("ipydguuid", ["ipydguuid", "", ""])]


def caption(grid):
    return grid._status.value if grid._status in grid.children else ""


def test_numbers_are_right_aligned_by_the_header_of_their_column():
    # the text column "1" beside the number column 1 (headed "1 ") and one named by a tuple
    grid = weftpane.show_grid(pd.DataFrame({"1": ["x", "y"], 1: [10, 20], ("t", 0): [1.5, 2.5], "s": ["a", "b"]}),
                              align_numbers_right=True)
    headers = page_headers(grid)
    renderers = page_state(grid)["renderers"]
    assert headers == ["1", "1 ", "(t, 0)", "s"]
    assert {header: header in renderers for header in headers} == {"1": False, "1 ": True, "(t, 0)": True, "s": False}


def test_names_of_numpys_text_type_read_as_their_text():
    columns = list(np.array(["a", "b"]))  # np.str_, not str
    grid = weftpane.show_grid(pd.DataFrame([[2, 1], [1, 2]], columns=columns), show_toolbar=True)
    assert page_headers(grid) == ["a", "b"]
    assert [label for label, _ in grid._filter_column.options] == ["a", "b"]
    assert [label for label, _ in grid._sort_select.options] == ["(none)", "a", "b"]
    grid._datagrid._transforms = [{"type": "filter", "column": "b", "operator": ">", "value": 1}]  # its header menu
    assert grid._filters == {"b": (">", 1)} and caption(grid) == "filter <b>b</b> &gt; 1"


@pytest.mark.parametrize("columns, column", [
    (pd.MultiIndex.from_tuples([("a", "x"), ("a", "y"), ("b", "z")]), ("b", "z")),
    (pd.MultiIndex.from_arrays([[1.5] * 3, pd.date_range("2020", periods=3), range(3)]), 2),
    (pd.Index(["1", 1, ("t", 0)], dtype=object), 1),  # headed "1 ", beside "1"
    (pd.Index(["1", 1, ("t", 0)], dtype=object), ("t", 0)),
], ids=["levels", "levels-not-texts", "one-beside-1", "tuple"])
def test_a_column_asked_into_view_is_named_to_the_page_by_its_header(columns, column):
    # the page finds the column by its header, the texts of its levels joined by a NUL
    grid = weftpane.show_grid(pd.DataFrame([range(3)], columns=columns))
    if isinstance(column, int) and columns.nlevels > 1:
        column = columns[column]
    grid.show_column(column)
    header = page_headers(grid)[columns.get_loc(column)]
    name, _ = page_state(grid, "_keeper")["reveal"]
    assert name.split("\u0000") == (header if columns.nlevels > 1 else [header])


def test_a_filter_on_a_column_that_an_in_place_change_removed_ends():
    df = pd.DataFrame({"x": range(250), "y": range(250)})
    grid = weftpane.show_grid(df)
    grid.filter("y", ">", 10)
    df.columns = ["p", "q"]  # no column y any more
    grid.set_page(1)
    grid.filter("q", "<", 5)
    assert grid._filters == {"q": ("<", 5)} and grid.get_changed_df().index.tolist() == [0, 1, 2, 3, 4]
    assert caption(grid) == "filter <b>q</b> &lt; 5"


def a_new_frame(grid, df):
    grid.set_df(df.assign(total=[1, 3, 2]))


def a_column_added_in_place(grid, df):
    df["total"] = [1, 3, 2]
    grid.set_page(0)  # the page is written again at the next change


@pytest.mark.parametrize("change", [a_new_frame, a_column_added_in_place], ids=["new frame", "in place"])
def test_the_header_menus_follow_a_new_frame(change):
    df = pd.DataFrame({"a": [3, 1, 2]})
    grid = weftpane.show_grid(df)
    grid.sort("a")  # the header menus hold the sort of "a" by its header
    change(grid, df)
    grid._datagrid._transforms = [{"type": "sort", "column": "total", "desc": True}]  # from its header menu
    assert grid._sort == ("total", False) and grid.get_changed_df()["total"].tolist() == [3, 2, 1]


def test_an_edit_in_the_page_under_columns_of_several_levels():
    df = pd.DataFrame([[1, 2], [3, 4]], columns=pd.MultiIndex.from_tuples([("a", "x"), ("a", "y")]))
    grid = weftpane.show_grid(df, grid_options={"editable": True})
    header = page_headers(grid)[1]
    assert header == ["a", "y"]  # the page names a column of several levels by a list
    # the page's edit, the column named as the page names it (the page's data comes back
    # to the kernel with its next change)
    grid._cell_did_change({"row": 1, "column": header, "column_index": 1, "value": 9})
    assert grid.get_changed_df().to_numpy().tolist() == [[1, 2], [3, 9]] and df.to_numpy().tolist() == [[1, 2], [3, 4]]


def test_a_closed_grid_keeps_no_column_labels():
    class Label(str):  # a label a weak reference can follow
        pass

    label = Label("a")
    reference = weakref.ref(label)
    df = pd.DataFrame({label: [2, 1], "b": [3, 4]})
    grid = weftpane.show_grid(df, show_toolbar=True)
    grid.sort(label)  # the header menus name the columns
    del df, label
    gc.collect()
    gc.disable()
    try:
        grid.close()
        kept = reference() is not None  # while a name still holds the grid
    finally:
        gc.enable()
    assert not kept and grid.comm is None
