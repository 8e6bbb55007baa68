"""Clicks that reach the kernel after it changed what the page shows.

Over a slow link to the kernel (a kernel on a server), the page learns of a change one
round trip late: a button that the kernel has just disabled still looks enabled, and the
user may click it again. The kernel acts on what it knows now, never on the page's late
picture: a second click on Undo or Redo that is no longer possible changes nothing and
shows no error."""
import html

import ipywidgets as widgets
import pandas as pd
import pytest

from kit_events import front_end_click
from quorvex.config import option_context
from quorvex.transformations.dunsome import Dunsome
from quorvex.wrangler import create_dataframe_ui
from widget_tree import walk

pytestmark = pytest.mark.usefixtures("sync")


def interface_with_steps(count, undo_levels):
    """The wrangler over `df` with `count` steps executed (each adds 1 to column a)."""
    with option_context("global.undo_levels", undo_levels):
        df = pd.DataFrame({"a": [1, 2, 3]})
        namespace = {"df": df}
        section = create_dataframe_ui(df, symbols=namespace, df_name="df")
    section.show_ui()
    wrangler = section.hobrick.wrangler
    for _ in range(count):
        step = wrangler.open_transformation(Dunsome)
        step.input_.value = "df.assign(a=df.a + 1)"
        step.execute()
    return wrangler, namespace


def side_window_errors(wrangler):
    return [html.unescape(w.value) for w in walk(wrangler.side_window_outlet)
            if isinstance(w, widgets.HTML) and "quorvex-notification-error" in w.value]


@pytest.mark.parametrize(
    "undo_levels, steps, undos, steps_left",
    [
        # the second undo would reach the first step, whose frame the undo window dropped
        pytest.param(1, 3, 2, 2, id="past-a-dropped-frame"),
        # the third undo would go beyond the two steps that may be undone in a row
        pytest.param(2, 3, 3, 1, id="beyond-the-undo-levels"),
        pytest.param(5, 2, 3, 0, id="past-the-first-step"),
    ],
)
def test_undo_clicked_again_before_the_page_heard_it_was_disabled_does_nothing(undo_levels, steps, undos, steps_left):
    wrangler, namespace = interface_with_steps(steps, undo_levels)
    hobrick = wrangler.hobrick
    for _ in range(undos):
        front_end_click(wrangler.undo_button)  # the page still shows Undo enabled
    assert side_window_errors(wrangler) == []
    assert len(hobrick.transformations) == steps_left
    assert len(hobrick.redo_transformations) == steps - steps_left
    expected = [1 + steps_left, 2 + steps_left, 3 + steps_left]
    assert hobrick.get_current_df()["a"].tolist() == expected and namespace["df"]["a"].tolist() == expected
    assert wrangler.undo_button.disabled is not hobrick.undo_is_possible()


def test_redo_clicked_again_before_the_page_heard_it_was_disabled_does_nothing():
    wrangler, namespace = interface_with_steps(2, 5)
    hobrick = wrangler.hobrick
    front_end_click(wrangler.undo_button)
    messages = len(wrangler.grid.messages)
    for _ in range(2):
        front_end_click(wrangler.redo_button)
    assert side_window_errors(wrangler) == []
    assert len(hobrick.transformations) == 2 and hobrick.redo_transformations == []
    assert namespace["df"]["a"].tolist() == [3, 4, 5]
    assert len(wrangler.grid.messages) == messages + 1  # one live code export: the one redo
