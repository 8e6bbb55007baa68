"""A long session: variables the user rebinds, large undo settings, steps that fail
part-way and views that fail while they open."""
import sys

import pandas as pd
import pytest
from export_fidelity import live_code_export

from quorvex import config
from quorvex.helper import QuorvexError, TabViewable
from quorvex.helper.gui_outlets import Window
from quorvex.hobrick import Hobrick
from quorvex.transformations.pellory import Pellory
from quorvex.wrangler import create_dataframe_ui

pytestmark = pytest.mark.usefixtures("sync")


def add_column(hobrick, name="b"):
    step = Pellory(hobrick=hobrick)
    step.new_column_input.value = name
    step.formula_input.value = "a * 2"
    step.execute()
    return step


def unnamed_interface(namespace):
    """An interface over a frame shown without a name: the manager names it "df"."""
    section = create_dataframe_ui(pd.DataFrame({"a": [1, 2]}), symbols=namespace)
    assert section.hobrick.get_current_df_name() == "df"
    return section.hobrick


def assert_refused_without_change(hobrick, namespace, redo):
    users_frame, code_before = namespace["df"], live_code_export(hobrick)
    step = Pellory(hobrick=hobrick)
    step.new_column_input.value = "b"
    step.formula_input.value = "a * 2"
    with pytest.raises(QuorvexError, match="<code>df</code>"):
        step.execute()
    # the step changed nothing: the user's frame, the steps, the redo list, the cell
    assert namespace["df"] is users_frame
    assert hobrick.transformations == [] and hobrick.redo_transformations == redo
    assert step.result is None
    assert live_code_export(hobrick) == code_before


def test_a_variable_the_user_rebound_is_never_overwritten():
    namespace = {"pd": pd}  # no "df" yet
    hobrick = unnamed_interface(namespace)
    first = add_column(hobrick, "first")  # binds "df" while it is free
    assert namespace["df"] is hobrick.get_current_df()
    hobrick.undo()
    namespace["df"] = pd.DataFrame({"important": [1, 2, 3]})
    assert_refused_without_change(hobrick, namespace, redo=[first])
    with pytest.raises(QuorvexError):
        hobrick.redo()
    assert list(namespace["df"].columns) == ["important"] and hobrick.redo_transformations == [first]


def test_two_unnamed_frames_do_not_overwrite_each_other():
    namespace = {"pd": pd}
    first, second = unnamed_interface(namespace), unnamed_interface(namespace)
    add_column(first, "from_first")
    assert_refused_without_change(second, namespace, redo=[])
    assert "from_first" in namespace["df"].columns


def test_a_variable_the_user_set_to_none_is_never_overwritten():
    namespace = {"pd": pd}
    hobrick = unnamed_interface(namespace)  # has bound nothing under "df" yet
    namespace["df"] = None
    assert_refused_without_change(hobrick, namespace, redo=[])


def test_bound_names_follow_the_steps_and_the_users_own_frame():
    df = pd.DataFrame({"a": [1, 2]})
    namespace = {"df": df}
    hobrick = Hobrick(df, namespace)
    add_column(hobrick)
    add_column(hobrick, "c")  # "df" holds the frame this manager bound: rebound again
    hobrick.undo()
    hobrick.undo()
    assert namespace["df"] is df


def test_undo_levels_beyond_any_count():
    with pytest.raises(ValueError):
        config.set_option("global.undo_levels", 10**20)
    with config.option_context("global.undo_levels", sys.maxsize):
        hobrick = Hobrick(pd.DataFrame({"a": [1]}), {})
    hobrick.undo_levels = 10**20  # set on the manager itself: still a count
    steps = [add_column(hobrick, name) for name in "bcd"]
    assert hobrick.undo_is_possible()
    hobrick.render_steps()
    hobrick.undo()
    assert hobrick.transformations == steps[:2]
    assert all(step.result["result_df"] is not None for step in steps)


class FailingView(TabViewable):
    def render(self):
        raise IndexError("list index out of range")


def test_a_view_that_fails_while_it_opens_shows_the_error_in_the_interface():
    window = Window()
    with pytest.raises(IndexError):
        FailingView(df=pd.DataFrame()).render_in(window)
    assert "IndexError: list index out of range" in window.error_message
    assert window.is_visible()


def test_a_tab_that_fails_when_selected_shows_the_error():
    section = create_dataframe_ui(pd.DataFrame({"a": [1]}), symbols={"pd": pd})
    view = FailingView(hobrick=section.hobrick, parent_tabs=section)
    with pytest.raises(IndexError):
        view.render_in(section)
    tab = next(window for window in section.tab_windows if window.viewable is view)
    tab.hide_error_modal()
    view.df_did_change()
    with pytest.raises(IndexError):
        section.activate_tab(tab)
    assert "IndexError" in tab.error_message


def test_a_step_that_fails_in_the_manager_changes_nothing():
    from quorvex.transformations.dunsome import Dunsome

    df = pd.DataFrame({"a": [1, 2]})
    namespace = {"df": df}
    hobrick = Hobrick(df, namespace)
    first = add_column(hobrick)
    hobrick.undo()
    code_before = live_code_export(hobrick)
    step = Dunsome(hobrick=hobrick)
    # the result's column label has no text, which its normalization needs
    step.input_.value = ('class Label:\n    def __str__(self):\n        raise ValueError("no text")\n'
                         "df = df.set_axis([Label()], axis=1)")
    with pytest.raises(ValueError):
        step.execute()
    assert step.result is None
    assert hobrick.transformations == [] and hobrick.redo_transformations == [first]
    assert live_code_export(hobrick) == code_before and namespace["df"] is df
    hobrick.redo()
    assert hobrick.transformations == [first]
