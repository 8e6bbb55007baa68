"""Random sessions: steps of the transformations that the wrangler offers, undo and redo
through its buttons, and edits of the last step, with a small undo window. After every
action the user's frame is as it was, the exported code gives the current frame, undo
is offered only while it can succeed, and the frames met before come back on undo and
redo."""
import ipywidgets as widgets
import pandas as pd
import pandas.testing as pdt
import pytest
from export_fidelity import assert_export_reproduces
from hypothesis import HealthCheck, settings
from hostile_kit import walk
from hypothesis import strategies as st
from hypothesis.stateful import RuleBasedStateMachine, initialize, invariant, precondition, rule

from quorvex import config
from quorvex.transformation_plugins.ostmere import Ostmere
from quorvex.transformation_plugins.quillap import ToUppercase
from quorvex.transformations.dunsome import Dunsome
from quorvex.transformations.pellory import Pellory
from quorvex.transformations.vantreel import Vantreel
from quorvex.wrangler import create_dataframe_ui

START = pd.DataFrame({"n": [3, 1, 2, 5], "t": ["ab c", "d", None, "ef"], "it's <b>": [1.5, None, 2.0, 0.0]})


def columns(step):
    """The columns of the frame the step works on (the one before it, when it is edited)."""
    hobrick = step.hobrick
    editing = step in hobrick.transformations
    return list((hobrick.get_penultimate_df() if editing else hobrick.get_current_df()).columns)


def formula(step, data):
    step.new_column_input.value = data.draw(st.sampled_from(["n", "k", "it's <b>"]), "column")
    step.formula_input.value = f"n * {data.draw(st.integers(1, 3), 'factor')}"


def change_type(step, data):
    step.test_set_column_name(data.draw(st.sampled_from(columns(step)), "column"))
    step.test_set_target_dtype(data.draw(st.sampled_from(["float64", "string", "object", "category"]), "to"))


def own_code(step, data):
    step.input_.value = f"df.head({data.draw(st.integers(1, 4), 'rows')})"


def uppercase(step, data):
    if step.string_columns:  # else the form only says that there is no text column
        step.columns_input.value = data.draw(st.lists(st.sampled_from(step.string_columns), max_size=2,
                                                      unique=True), "columns")


def bulk(step, data):
    step.test_set_column_names(data.draw(st.lists(st.sampled_from(columns(step)), min_size=1,
                                                  max_size=2, unique=True), "columns"))
    step.test_set_target_dtype(data.draw(st.sampled_from(["float64", "object"]), "to"))


# class: how its form is filled (also to edit the last step)
FORMS = {Pellory: formula, Vantreel: change_type, Dunsome: own_code, ToUppercase: uppercase, Ostmere: bulk}


@settings(max_examples=30, stateful_step_count=12, deadline=None,
          suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much])
class Session(RuleBasedStateMachine):
    @initialize(levels=st.integers(1, 3))
    def start(self, levels):
        self.df = START.copy()
        self.before = START.copy()
        self.namespace = {"df": self.df, "pd": pd}
        with config.option_context("global.undo_levels", levels):
            self.section = create_dataframe_ui(self.df, symbols=self.namespace, df_name="df")
        self.hobrick = self.section.hobrick
        self.wrangler = self.hobrick.wrangler
        # the frames the manager showed: after the start, after each executed step
        self.frames = [self.hobrick.get_current_df().copy()]
        self.undone = []

    def run(self, step, data):
        steps, redo, shown = list(self.hobrick.transformations), list(self.hobrick.redo_transformations), \
            self.hobrick.get_current_df()
        FORMS[type(step)](step, data)
        try:
            step.execute()
        except Exception:  # refused or failed: nothing changed
            assert self.hobrick.transformations == steps and self.hobrick.redo_transformations == redo
            assert self.hobrick.get_current_df() is shown
            return False
        return True

    @rule(cls=st.sampled_from(list(FORMS)), data=st.data())
    def step(self, cls, data):
        step = self.wrangler.open_transformation(cls)
        if self.run(step, data):
            assert self.hobrick.transformations[-1] is step and self.hobrick.redo_transformations == []
            self.frames.append(self.hobrick.get_current_df().copy())
            self.undone = []
            assert self.hobrick.undo_is_possible()  # a step just made can be undone

    @precondition(lambda self: self.hobrick.transformations)
    @rule(data=st.data())
    def edit_last_step(self, data):
        buttons = [w for w in walk(self.hobrick.render_steps())
                   if isinstance(w, widgets.Button) and w.description == "Edit last step"]
        if not buttons:  # offered exactly while undo is: the redo list can fill the undo window too
            assert not self.hobrick.undo_is_possible()
            return
        assert self.hobrick.get_penultimate_df() is not None
        buttons[0].click()
        last = self.hobrick.transformations[-1]
        count = len(self.hobrick.transformations)
        if self.run(last, data):
            assert len(self.hobrick.transformations) == count and self.hobrick.transformations[-1] is last
            self.frames[-1] = self.hobrick.get_current_df().copy()
            self.undone = []

    @rule()
    def undo(self):
        if self.wrangler.undo_button.disabled:
            return
        self.wrangler.undo_button.click()
        self.undone.append(self.frames.pop())
        pdt.assert_frame_equal(self.hobrick.get_current_df(), self.frames[-1])

    @rule()
    def redo(self):
        if self.wrangler.redo_button.disabled:
            return
        self.wrangler.redo_button.click()
        self.frames.append(self.undone.pop())
        pdt.assert_frame_equal(self.hobrick.get_current_df(), self.frames[-1])

    @invariant()
    def users_frame_unchanged_and_export_reproduces(self):
        pdt.assert_frame_equal(self.df, self.before, check_exact=True)
        assert_export_reproduces(self.hobrick, self.df, "df")

    @invariant()
    def undo_and_redo_offered_only_while_possible(self):
        hobrick = self.hobrick
        assert len(hobrick.transformations) == len(self.frames) - 1
        assert len(hobrick.redo_transformations) == len(self.undone)
        assert self.wrangler.undo_button.disabled is not hobrick.undo_is_possible()
        assert self.wrangler.redo_button.disabled is not hobrick.redo_is_possible()
        if hobrick.undo_is_possible():  # the frame before the last step is still held
            assert hobrick.transformations
            held = hobrick.get_penultimate_df()
            assert held is not None
            pdt.assert_frame_equal(held, self.frames[-2])
        assert hobrick.redo_is_possible() is bool(hobrick.redo_transformations)


TestSession = pytest.mark.usefixtures("sync")(Session.TestCase)
