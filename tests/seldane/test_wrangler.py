import html

import ipywidgets as widgets
import pandas as pd
import pytest

from export_fidelity import assert_export_reproduces
from quorvex.helper import DF_NEW, DF_OLD
from seldane_kit import AddColumn, frame
from widget_tree import walk

pytestmark = pytest.mark.usefixtures("sync")


@pytest.fixture
def ui():
    from quorvex.wrangler import create_dataframe_ui

    df = frame()
    section = create_dataframe_ui(df, symbols={"df": df}, origin="kelderin", df_name="df")
    return df, section, section.hobrick.wrangler


def all_html(widget):
    """The text of every HTML widget below `widget`."""
    return "\n".join(w.value for w in walk(widget) if isinstance(w, widgets.HTML))


def test_create_dataframe_ui_is_a_section_with_the_wrangler(seldane, ui):
    from quorvex.wrangler import Wrangler

    df, section, wrangler = ui
    assert isinstance(section, seldane.TabSection) and isinstance(wrangler, Wrangler)
    assert wrangler.parent_tabs is section and section.hobrick.get_current_df_name() == "df"
    (window,) = section.tab_windows
    assert window.tab.closable is False
    section.show_ui()
    shown = all_html(section)
    assert "3 rows, 2 columns" in shown


def test_a_step_updates_live_code_history_and_undo_redo(ui):
    df, section, wrangler = ui
    hobrick = section.hobrick
    assert wrangler.undo_button.disabled and wrangler.redo_button.disabled
    step = AddColumn(hobrick=hobrick)
    wrangler.display_transformation(step)
    step.execute()
    message = wrangler.grid.messages[-1]
    assert message["type"] == "qvx_live_code_export"
    assert 'df = df.assign(c=df["a"] * 2)' in message["code_export"]
    assert html.escape('df.assign(c=df["a"] * 2)') in wrangler.grid.value
    assert not wrangler.undo_button.disabled
    assert "<b>Add</b> column c" in all_html(section)  # the history, re-rendered at the change
    wrangler.undo_button.click()
    assert hobrick.transformations == [] and not wrangler.redo_button.disabled
    assert wrangler.grid.messages[-1]["code_export"] == ""
    wrangler.redo_button.click()
    assert hobrick.transformations == [step]
    assert_export_reproduces(hobrick, df, "df")


def test_frame_preview_escapes_labels_and_values():
    from quorvex.wrangler import _frame_html

    shown = _frame_html(pd.DataFrame({"<b>col</b>": ["<script>x</script>"]}), "<i>df</i>")
    assert "<script>" not in shown and "<b>col</b>" not in shown and "<i>df</i>" not in shown
    assert "&lt;script&gt;" in shown


def test_plain_python_plugin_runs_through_the_pipeline_into_the_manager(ui):
    from quorvex.plugins import TransformationPlugin
    from quorvex.wrangler import available_transformations

    class DropFirstRow(TransformationPlugin):
        name = "Drop first row"
        description = "Drops the first row"

        def render(self):
            self.set_title(self.name)
            self.set_content(self.rename_df_group)

        def get_code(self):
            return f"{DF_NEW} = {DF_OLD}.iloc[1:].reset_index(drop=True)"

        def get_description(self):
            return self.description

    class Unnamed(TransformationPlugin):
        pass

    class Deeper(DropFirstRow):
        name = "Drop first row (again)"

    offered = available_transformations()
    assert ("Drop first row", DropFirstRow) in offered and ("Drop first row (again)", Deeper) in offered
    assert all(cls is not Unnamed for _, cls in offered)

    df, section, wrangler = ui
    step = wrangler.open_transformation(DropFirstRow)
    assert step.outlet is wrangler.side_window_outlet
    step.new_df_name_input.value = "trimmed"
    step.execute()
    assert section.hobrick.transformations == [step]
    assert section.hobrick.symbols["trimmed"]["a"].tolist() == [2, 3]
    assert_export_reproduces(section.hobrick, df, "df")


def test_outlets_appear_when_a_view_is_placed_and_close_again(ui):
    df, section, wrangler = ui
    outlet = wrangler.side_window_outlet
    assert not outlet.is_visible()
    step = AddColumn(hobrick=section.hobrick)
    wrangler.display_transformation(step)
    assert outlet.is_visible() and outlet.does_display(step) and step.is_displayed()
    outlet.close_window()
    assert not outlet.is_visible()


# ---------------------------------------------------------------- the picker, the side window, errors


def test_picker_groups_every_transformation_and_searches_names_descriptions_and_groups(ui):
    from quorvex.wrangler import available_transformations, transformation_groups

    _, _, wrangler = ui
    groups = dict((group, [label for label, _, _ in entries]) for group, entries in transformation_groups())
    assert list(groups)[:4] == ["Data types", "Columns", "Text", "Code"]
    assert groups["Data types"][:2] == ["Change data type", "To Integer"] and "Bulk change data types" in groups["Data types"]
    assert "Column formula (custom code)" in groups["Columns"] and groups["Code"] == ["Custom code"]
    picker = wrangler.transformation_select
    assert picker.options == [(label, cls) for _, entries in transformation_groups() for label, cls, _ in entries]
    assert sorted(map(id, (cls for _, cls in picker.options))) == sorted(id(cls) for _, cls in available_transformations())
    assert picker.label == "Change data type"  # the first one is chosen from the start

    # search: every word, in any case, in the label, the description or the group
    found = {label for _, label, _ in picker.search("FLOAT 32")}
    assert found == {"To Float (32-bit)"}
    assert {group for group, _, _ in picker.search("text")} >= {"Text", "Data types"}
    assert "Custom code" in {label for _, label, _ in picker.search("code")}
    assert picker.search("no such thing") == []


def test_a_plugin_outside_the_known_groups_is_offered_under_plugins(ui):
    from quorvex.plugins import TransformationPlugin
    from quorvex.wrangler import transformation_description, transformation_groups

    class Shout(TransformationPlugin):
        name = "Shout"
        description = "Says it <louder>"

    assert ("Shout", Shout, "Says it <louder>") in dict(transformation_groups())["Plugins"]
    _, _, wrangler = ui
    wrangler.render()
    wrangler.transformation_select.value = Shout
    assert wrangler.transformation_select.label == "Shout"
    from quorvex.transformations.vantreel import ToFloatTransformer

    assert transformation_description(ToFloatTransformer) == "Change the data type of a single column."


def test_the_chosen_preset_opens_and_escape_closes_the_side_window(ui):
    from quorvex.transformations.vantreel import ToFloatTransformer

    _, section, wrangler = ui
    wrangler.transformation_select.value = ToFloatTransformer
    wrangler.transformation_select.submit()  # Enter in the search box
    (step,) = wrangler.side_window_outlet.views()
    assert type(step) is ToFloatTransformer and wrangler.side_window_outlet.is_visible()
    wrangler.key_catcher.press("Escape")
    assert not wrangler.side_window_outlet.is_visible() and wrangler.side_window_outlet.views() == []
    wrangler.key_catcher.press("Escape")  # nothing open: nothing happens
    assert not wrangler.side_window_outlet.is_visible()


def test_header_shows_name_shape_and_step_count(ui):
    _, section, wrangler = ui
    section.show_ui()
    assert (wrangler.shape_html.value, wrangler.steps_html.value) == ("<b>df</b>: 3 rows, 2 columns", "0 steps")
    step = AddColumn(hobrick=section.hobrick)
    wrangler.display_transformation(step)
    step.execute()
    assert (wrangler.shape_html.value, wrangler.steps_html.value) == ("<b>df</b>: 3 rows, 3 columns", "1 step")


def test_a_frame_whose_index_is_named_like_a_column_opens_and_takes_such_steps():
    from quorvex.transformations.dunsome import Dunsome
    from quorvex.wrangler import create_dataframe_ui

    df = pd.DataFrame({"id": [10, 11, 12], "v": [1.0, 2.0, 3.0]}).set_index("id", drop=False)
    saved = df.copy()
    section = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    section.show_ui()
    hobrick, wrangler = section.hobrick, section.hobrick.wrangler
    assert wrangler.shape_html.value == "<b>df</b>: 3 rows, 3 columns"
    pd.testing.assert_frame_equal(wrangler.frame_grid.get_changed_df(), hobrick.get_current_df())
    for _ in range(2):  # the second names the index like the column the first made
        step = Dunsome(hobrick=hobrick)
        step.input_.value = "df = df.rename_axis('rows')"
        step.execute()
    assert len(hobrick.transformations) == 2
    assert hobrick.get_current_df().columns.tolist() == ["rows_2", "rows", "id_2", "id", "v"]
    pd.testing.assert_frame_equal(wrangler.frame_grid.get_changed_df(), hobrick.get_current_df())
    pd.testing.assert_frame_equal(df, saved)
    assert_export_reproduces(hobrick, df, "df")


class Broken(AddColumn):
    def render(self):
        raise RuntimeError("cannot draw <this>")


def failing_constructor(*args, **kwargs):
    raise ValueError("no way")


@pytest.mark.parametrize(
    "open_it, shown",
    [
        pytest.param(lambda w: w.open_transformation(Broken), "RuntimeError: cannot draw &lt;this&gt;", id="transformation-render"),
        pytest.param(lambda w: w.open_transformation(failing_constructor), "ValueError: no way", id="transformation-init"),
        pytest.param(lambda w: w.open_view(failing_constructor), "ValueError: no way", id="view-init"),
    ],
)
def test_failures_while_opening_show_in_the_side_window(ui, open_it, shown):
    _, section, wrangler = ui
    assert open_it(wrangler) is None
    outlet = wrangler.side_window_outlet
    assert outlet.is_visible() and shown in outlet.error_message
    assert [w.tab.title for w in section.tab_windows] == ["Data"]  # no half-built tab
    wrangler.open_transformation(AddColumn)  # the next opening starts without the old error
    assert outlet.error_message is None


@pytest.mark.parametrize("action", ["undo", "redo"])
def test_a_refused_undo_or_redo_shows_in_the_error_box(ui, monkeypatch, action):
    from quorvex.helper import QuorvexError

    _, section, wrangler = ui

    def refuse():
        raise QuorvexError("The variable <b>df</b> was bound anew")

    monkeypatch.setattr(section.hobrick, action, refuse)
    monkeypatch.setattr(section.hobrick, action + "_is_possible", lambda: True)  # the page offers it
    getattr(wrangler, action + "_button").click()
    outlet = wrangler.side_window_outlet
    assert outlet.is_visible() and outlet.error_message == "The variable <b>df</b> was bound anew"


def test_change_data_type_on_a_frame_without_columns_says_so():
    from quorvex.helper import QuorvexError
    from quorvex.transformations.vantreel import ToFloatTransformer, Vantreel
    from quorvex.wrangler import create_dataframe_ui

    empty = pd.DataFrame(index=[0, 1])
    section = create_dataframe_ui(empty, symbols={"empty": empty}, df_name="empty")
    wrangler = section.hobrick.wrangler
    for cls in (Vantreel, ToFloatTransformer):
        step = wrangler.open_transformation(cls)
        assert step is not None and wrangler.side_window_outlet.error_message is None
        assert "has no columns" in all_html(wrangler.side_window_outlet)
        with pytest.raises(QuorvexError, match="no columns"):
            step.is_valid_transformation()
    assert section.hobrick.transformations == []


# ---------------------------------------------------------------- one grid, one render per change, no leftovers


def registered():
    """The widgets that ipywidgets keeps alive (every widget until it is closed)."""
    from ipywidgets.widgets.widget import _instances

    return dict(_instances)


def test_each_change_renders_once_into_the_one_grid(ui, monkeypatch):
    import weftpane

    _, section, wrangler = ui
    hobrick = section.hobrick
    section.show_ui()
    grid, root = wrangler.frame_grid, wrangler.outlet.get_content()
    renders = []
    render = wrangler.render
    monkeypatch.setattr(wrangler, "render", lambda: (renders.append(1), render())[-1])
    step = AddColumn(hobrick=hobrick)
    wrangler.display_transformation(step)
    changes = [step.execute, wrangler.undo, wrangler.redo, wrangler.undo]
    for n, change in enumerate(changes, 1):
        change()
        assert len(renders) == n  # the manager's second notice of the change finds it shown
        assert wrangler.frame_grid is grid and wrangler.outlet.get_content() is root
        assert grid.get_changed_df().equals(hobrick.get_current_df())
    assert [w for w in walk(section) if isinstance(w, weftpane.Grid)] == [grid]
    section.show_ui()  # the tab shows the frame already: nothing to render
    assert len(renders) == len(changes)


def test_replaced_widgets_are_closed_so_live_widgets_stay_bounded(ui):
    """What a render replaces closes once the kernel has handled the action that made it
    render (``settle``, as its event loop does)."""
    import weftpane
    from ipydatagrid import DataGrid

    from quorvex.helper.closing import settle

    _, section, wrangler = ui
    hobrick = section.hobrick
    section.show_ui()
    settle()
    before = set(registered())
    forms = set()
    for _ in range(3):
        made = set(registered())
        step = AddColumn(hobrick=hobrick)
        forms |= set(registered()) - made  # the step's own form, which the manager keeps
        wrangler.display_transformation(step)
        step.execute()
        settle()
    new = {key: w for key, w in registered().items() if key not in before and key not in forms}
    assert not [w for w in new.values() if isinstance(w, (weftpane.Grid, DataGrid))]
    del new  # what the test holds would stay in use
    settled = len(registered())
    for _ in range(4):  # renders without new steps leave nothing behind
        wrangler.undo()
        wrangler.redo()
        wrangler.render()
        settle()
    assert len(registered()) == settled


def test_a_step_on_a_wide_frame_writes_the_texts_of_one_page_of_columns(monkeypatch):
    import numpy as np
    import weftpane

    from quorvex.transformations.vantreel import Vantreel
    from quorvex.wrangler import create_dataframe_ui

    df = pd.DataFrame(np.arange(20 * 3000).reshape(20, 3000) % 11).add_prefix("c")
    section = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    section.show_ui()
    hobrick, grid = section.hobrick, section.hobrick.wrangler.frame_grid
    grid.set_column_page(grid.column_page_count() - 1)  # the user went to the last columns
    written = []
    texts = weftpane.formatting.ColumnTexts.texts
    monkeypatch.setattr(weftpane.formatting.ColumnTexts, "texts",
                        lambda self, rows: written.append(self) or texts(self, rows))
    form = Vantreel(hobrick=hobrick, column="c2999")
    form.test_set_target_dtype("float64")
    for change in (form.execute, hobrick.wrangler.undo, hobrick.wrangler.redo):
        written.clear()
        change()
        # the page's columns and the index, not the frame's 3,000 columns
        assert 0 < len(written) <= weftpane.DEFAULT_PAGE_COLUMNS + 1
        assert grid.column_page == 59 and list(grid._datagrid.data.columns) == [f"c{n}" for n in range(2950, 3000)]
    assert grid._datagrid.data["c2999"].tolist() == [f"{value}.0" for value in df["c2999"]]


@pytest.mark.parametrize(
    "formula, page, shown",
    [
        # a new column, the 3,001st: the page of columns that holds it
        ('df["total"] = df.sum(axis=1)', 60, "total"),
        # no new column: the page stays
        ('df["c2999"] = df["c2999"] * 2', 59, "c2999"),
    ],
)
def test_after_a_step_the_grid_shows_the_columns_it_added(formula, page, shown):
    import numpy as np

    from quorvex.transformations.dunsome import Dunsome
    from quorvex.wrangler import create_dataframe_ui

    df = pd.DataFrame(np.arange(5 * 3000).reshape(5, 3000) % 11).add_prefix("c")
    section = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    section.show_ui()
    hobrick, grid = section.hobrick, section.hobrick.wrangler.frame_grid
    grid.set_column_page(59)  # the user went to the last columns
    step = Dunsome(hobrick=hobrick, column="c0")
    step.input_.value = formula
    step.execute()
    assert grid.column_page == page and shown in grid._datagrid.data.columns
    hobrick.wrangler.undo()  # no new column: the page stays, within the frame's pages
    assert grid.column_page == min(page, 59)


def test_a_sort_by_an_empty_complex_column_leaves_the_steps_working():
    import numpy as np

    from quorvex.transformations.dunsome import Dunsome
    from quorvex.wrangler import create_dataframe_ui

    df = pd.DataFrame({"z": np.array([], dtype=complex), "n": np.array([], dtype="int64")})
    section = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    section.show_ui()
    hobrick, grid = section.hobrick, section.hobrick.wrangler.frame_grid
    grid._sort_select.value = 0  # "Sort by" z in the toolbar
    step = Dunsome(hobrick=hobrick, column="z")
    step.input_.value = "df['k'] = 1"
    step.execute()
    assert list(hobrick.get_current_df().columns) == ["z", "n", "k"]
    assert grid._sort == ("z", True) and "k" in grid._datagrid.data.columns
