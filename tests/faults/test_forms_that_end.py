"""Forms and steps that end free what they held.

A form that leaves the wrangler's side window (its close control, Escape, another view
shown in its place, the back control) closes its widgets and lets go of what it held:
the live widgets stay level and the form is freed by reference counting alone. An
executed step keeps the fields that "Edit last step" opens again. A step that can no
longer be redone (undone, then a new step executed) ends with its frame."""
import gc
import weakref

import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

from quorvex.helper.closing import settle
from quorvex.helper.seldane import Viewable
from quorvex.transformations.pellory import Pellory
from quorvex.wrangler import available_transformations, create_dataframe_ui
from widget_tree import walk

pytestmark = pytest.mark.usefixtures("sync")


@pytest.fixture
def wrangler():
    df = pd.DataFrame({"price": np.arange(40) * 0.5, "units": np.arange(40) % 7, "city": ["Lyon", "Oslo"] * 20,
                       "day": pd.date_range("2024-01-01", periods=40).astype(str)})
    section = create_dataframe_ui(df, symbols={"sales": df}, df_name="sales")
    section.show_ui()
    return section.hobrick.wrangler


class Note(Viewable):
    """A small view, shown in the side window in place of a form or below it."""

    def render(self):
        self.set_title("Note")
        self.set_content(widgets.HTML("a note"))


def close_control(wrangler):
    side_window = wrangler.side_window_outlet
    (close,) = [button for button in side_window._header.children if getattr(button, "tooltip", "") == "Close"]
    close.click()


def escape(wrangler):
    wrangler.key_catcher.press("Escape")


def another_view(wrangler):
    Note().render_in(wrangler.side_window_outlet)


def back_control(wrangler):
    wrangler.side_window_outlet._back_button.click()


# how the form leaves the side window, and what stands below it meanwhile (None: nothing)
LEAVE = {
    "close control": (close_control, None),
    "Escape": (escape, None),
    "another view in its place": (another_view, None),
    "back control": (back_control, Note),
}


@pytest.mark.parametrize("leave, below", LEAVE.values(), ids=LEAVE.keys())
def test_a_form_that_leaves_the_side_window_ends(wrangler, leave, below):
    if below is not None:
        below().render_in(wrangler.side_window_outlet)

    def open_and_leave(cls):
        form = wrangler.open_transformation(cls)
        assert form is not None and wrangler.side_window_outlet.does_display(form)
        reference = weakref.ref(form)
        del form
        leave(wrangler)
        settle()  # as the kernel's event loop does once it has handled the message
        return reference

    leaking = []
    for label, cls in available_transformations():
        if not cls.__module__.startswith("quorvex."):
            continue  # a plugin that another test defined
        open_and_leave(cls)  # the first opening may make what the process shares
        level = len(_instances)
        gc.disable()
        try:
            freed = open_and_leave(cls)() is None
        finally:
            gc.enable()
        if len(_instances) != level or not freed:
            leaking.append((label, len(_instances) - level, freed))
    assert leaking == []
    if below is not None:
        assert isinstance(wrangler.side_window_outlet.views()[-1], below)


def test_an_executed_step_opens_again_after_its_form_ended(wrangler):
    step = wrangler.open_transformation(Pellory)
    step.new_column_input.value, step.formula_input.value = "total", "price * units"
    step.execute()
    wrangler.close_side_window()
    assert step.formula_input.comm is not None  # the step keeps its fields

    wrangler.hobrick._open_edit_last_transformation()
    side_window = wrangler.side_window_outlet
    assert side_window.does_display(step) and all(widget.comm is not None for widget in walk(side_window))
    step.formula_input.value = "price * 2"
    step.execute()
    df = wrangler.hobrick.get_current_df()
    assert df["total"].tolist() == (df["price"] * 2).tolist() and len(wrangler.hobrick.transformations) == 1


@pytest.mark.parametrize("in_side_window", [False, True], ids=["step made in code", "step opened in the side window"])
def test_a_step_that_can_no_longer_be_redone_ends_with_its_frame(wrangler, in_side_window):
    """Undo, then a new step, again and again: each new step discards the step undone
    before it, which frees its frame at once; its form ends with it, or, while the side
    window still stacks it (the back control returns to it), when it leaves the window."""
    hobrick = wrangler.hobrick
    frames, steps = [], []

    def new_step_then_undo(number):
        step = wrangler.open_transformation(Pellory) if in_side_window else Pellory(hobrick=hobrick)
        step.new_column_input.value, step.formula_input.value = f"c{number}", "price * units"
        step.execute()
        frames.append(weakref.ref(step.result["result_df"]))
        steps.append(weakref.ref(step))
        del step
        wrangler.undo()
        settle()  # as the kernel's event loop does once it has handled the message

    new_step_then_undo(0)  # the first step may make what the process shares
    new_step_then_undo(1)
    level = len(_instances)
    gc.disable()
    try:
        for number in range(2, 8):
            new_step_then_undo(number)
            assert [step() for step in steps[-1:]] == hobrick.redo_transformations
        kept_frames = [number for number, frame in enumerate(frames) if frame() is not None]
        if in_side_window:
            wrangler.close_side_window()
            settle()
        kept_steps = [number for number, step in enumerate(steps) if step() is not None]
    finally:
        gc.enable()
    assert kept_frames == [7] and kept_steps == [7]  # only the step that can still be redone
    if not in_side_window:
        assert len(_instances) == level


def test_a_form_that_ends_leaves_open_what_the_users_namespace_lists(wrangler):
    """A form may keep a copy of the user's namespace (custom code completes its names),
    where the user may have bound a dict of widgets (ipywidgets' registry of them, to
    count them): what that copy lists is not the form's to close."""
    from quorvex.wrangler import available_transformations

    hobrick = wrangler.hobrick
    output = widgets.VBox([wrangler.parent_tabs])  # the cell's output around the interface
    elsewhere = widgets.Button(description="another cell's")
    hobrick.symbols.update(__builtins__=__builtins__, _instances=_instances)
    try:
        wrangler.open_transformation(dict(available_transformations())["Custom code"])
        wrangler.close_side_window()
        assert all(widget.comm is not None for widget in [*walk(output), elsewhere])
    finally:
        for name in ("__builtins__", "_instances"):
            hobrick.symbols.pop(name)
