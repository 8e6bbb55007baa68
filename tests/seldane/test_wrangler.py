import html

import ipywidgets as widgets
import pandas as pd
import pytest

from export_fidelity import assert_export_reproduces
from quorvex.helper import DF_NEW, DF_OLD
from seldane_kit import AddColumn, frame

pytestmark = pytest.mark.usefixtures("sync")


@pytest.fixture
def ui():
    from quorvex.wrangler import create_dataframe_ui

    df = frame()
    section = create_dataframe_ui(df, symbols={"df": df}, origin="kelderin", df_name="df")
    return df, section, section.hobrick.wrangler


def all_html(widget):
    """The text of every HTML widget below `widget`."""

    def walk(node):
        if isinstance(node, widgets.HTML):
            yield node.value
        children = getattr(node, "children", ())
        for child in children if isinstance(children, (tuple, list)) else ():
            yield from walk(child)

    return "\n".join(walk(widget))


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
