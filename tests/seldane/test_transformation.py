import textwrap

import ipywidgets as widgets
import pandas as pd
import pandas.testing as pdt
import pytest

from export_fidelity import assert_export_reproduces
from quorvex.helper import DF_NEW, DF_OLD
from seldane_kit import AddColumn, FakeOutlet, frame, manager

pytestmark = pytest.mark.usefixtures("sync")


@pytest.fixture
def df():
    return frame()


@pytest.fixture
def hobrick(df):
    return manager(df)


def executions(events):
    return [e[1:] for e in events if e[0] == "log_action"]


class TestExecution:
    def test_first_execution_binds_new_name_and_keeps_users_frame(self, hobrick, df, events):
        user_frame = df.copy()
        step = AddColumn(hobrick=hobrick)
        assert step.new_df_name_input.value == "df" and step.result is None
        step.new_df_name_input.value = " doubled "
        assert step.execute() is None
        assert hobrick.transformations == [step]
        assert hobrick.symbols["doubled"]["c"].tolist() == [2, 4, 6]
        assert hobrick.symbols["df"] is df
        pdt.assert_frame_equal(df, user_frame)
        assert executions(events) == [("transformation", "AddColumn", "execute first time", {"renamed_df": True})]
        assert list(step.result) == [
            "result_df", "description", "code", "type", "old_df_name", "new_df_name", "preview_columns_selection",
        ]
        assert (step.result["old_df_name"], step.result["new_df_name"]) == ("df", "doubled")
        # the code as it ran, placeholders still in it, without the common indentation
        assert step.result["code"] == textwrap.dedent(step.get_code())
        assert_export_reproduces(hobrick, df, "df")

    def test_re_executing_the_last_step_is_an_update(self, hobrick, df, events):
        first = AddColumn(hobrick=hobrick)
        first.execute()
        step = AddColumn(hobrick=hobrick)
        step.execute()
        step.factor = 10
        step.execute()  # edits the step: input is the frame before it
        assert len(hobrick.transformations) == 2
        assert hobrick.get_current_df()["c"].tolist() == [10, 20, 30]
        assert [e[2] for e in executions(events)] == ["execute first time"] * 2 + ["execute update"]
        assert executions(events)[-1][3] == {"renamed_df": False}
        assert_export_reproduces(hobrick, df, "df")

    def test_code_runs_on_a_copy_of_the_namespace(self, hobrick, df):
        class InPlace(AddColumn):
            def get_code(self):
                return f'{DF_OLD}["a"] = {DF_OLD}["a"] + 100\nhelper_variable = 1'

        hobrick.symbols["pd"] = "the user's own pd"
        step = InPlace(hobrick=hobrick)
        step.execute()
        assert step.result["result_df"]["a"].tolist() == [101, 102, 103]
        assert df["a"].tolist() == [1, 2, 3]
        assert "helper_variable" not in hobrick.symbols
        assert hobrick.symbols["pd"] == "the user's own pd"
        assert_export_reproduces(hobrick, df, "df")

    @pytest.mark.parametrize("valid", [False, None, 0])
    def test_refused_by_is_valid_transformation(self, hobrick, events, valid):
        class Refused(AddColumn):
            def is_valid_transformation(self):
                return valid

        step = Refused(hobrick=hobrick)
        assert step._execute_internal() is False
        assert step.result is None and hobrick.transformations == [] and executions(events) == []

    def test_metainfos_become_log_details_and_renamed_df_is_overwritten(self, hobrick, events):
        returned = {"renamed_df": "mine", "dtype_change_pair": "int-float"}

        class WithInfos(AddColumn):
            def get_metainfos(self):
                return returned

        WithInfos(hobrick=hobrick).execute()
        assert executions(events)[0][3] == {"renamed_df": False, "dtype_change_pair": "int-float"}
        assert returned["renamed_df"] is False

    def test_preview_columns_selection_is_kept_or_reset(self, hobrick):
        hobrick.set_preview_columns_selection(["a"])
        kept = AddColumn(hobrick=hobrick)
        kept.execute()
        assert kept.result["preview_columns_selection"] == ["a"]

        class Resets(AddColumn):
            def reset_preview_columns_selection(self):
                return True

        reset = Resets(hobrick=hobrick)
        reset.execute()
        assert reset.result["preview_columns_selection"] is None

    def test_step_is_logged_before_the_manager_takes_it(self, hobrick, df, events):
        class Observer:
            def df_did_change(self):
                events.append(("df_did_change", len(hobrick.transformations)))

        hobrick.register_tab_section(Observer())
        AddColumn(hobrick=hobrick).execute()
        assert [e[0] for e in events] == ["log_action", "df_did_change"]
        assert events[1] == ("df_did_change", 1)

    def test_failing_usage_log_leaves_the_step_out(self, seldane, hobrick, df, events, monkeypatch):
        failures = [OSError("usage log unavailable")]
        recording_log = seldane.log_action

        def flaky_log(*args, **details):
            if failures:
                raise failures.pop()
            return recording_log(*args, **details)

        monkeypatch.setattr(seldane, "log_action", flaky_log)
        step = AddColumn(hobrick=hobrick)
        step.new_df_name_input.value = "doubled"
        with pytest.raises(OSError):
            step.execute()
        assert step.result is None and hobrick.transformations == []
        assert "doubled" not in hobrick.symbols and hobrick.symbols["df"] is df
        step.execute()  # the log works again: the step runs as its first execution
        assert hobrick.transformations == [step]
        assert [e[2] for e in executions(events)] == ["execute first time"]
        assert_export_reproduces(hobrick, df, "df")

    def test_debug_code_shows_code_even_when_it_fails(self, seldane, hobrick, displayed, monkeypatch):
        class Failing(AddColumn):
            def get_code(self):
                return "raise RuntimeError('boom')"

        monkeypatch.setattr(seldane, "DEBUG_CODE", True)
        with pytest.raises(RuntimeError):
            Failing(hobrick=hobrick).execute()
        assert displayed == ["raise RuntimeError('boom')"]
        assert hobrick.transformations == []

    def test_insight_fills_the_insight_outlet(self, hobrick):
        insight = widgets.HTML("3 rows")

        class Insightful(AddColumn):
            def get_transformation_insight(self):
                return insight

        step = Insightful(hobrick=hobrick)
        step.execute()
        assert step._qvx_transformation_insight_outlet.children == (insight,)

    def test_execute_uses_the_decorated_method_unless_async_calls_are_off(self, hobrick, monkeypatch):
        import quorvex._environment as env

        calls = []

        class Spied(AddColumn):
            def _execute_asynchronously_and_with_error_catching(self, *args, **kwargs):
                calls.append(("decorated", args, kwargs))

            def _execute_internal(self, *args, **kwargs):
                calls.append(("direct", args, kwargs))

        step = Spied(hobrick=hobrick)
        monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
        step.execute(1, k=2)
        monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", True)  # read again at every call
        step.execute()
        assert calls == [("decorated", (step, 1), {"k": 2}), ("direct", (step,), {})]

    def test_decorator_wraps_the_base_method_at_class_creation(self, seldane):
        from quorvex.helper.gui_outlets import show_loader_and_maybe_error_modal

        method = seldane.Transformation.__dict__["_execute_asynchronously_and_with_error_catching"]
        assert type(method).__module__ != "nanobind"  # what the decorator returned, not the bare method
        assert show_loader_and_maybe_error_modal is seldane.show_loader_and_maybe_error_modal


NAME_CASES = [
    (" x ", "x"),
    ("größe", "größe"),
    ("class", "class"),  # passes the name test; running `class = ...` is what fails
    ("a b", None),
    ("1a", None),
    ("a-b", None),
    ("", None),
    ("<i>x</i>", None),
]


@pytest.mark.parametrize("typed, used", NAME_CASES)
def test_new_frame_names(hobrick, typed, used, seldane):
    step = AddColumn(hobrick=hobrick)
    step.new_df_name_input.value = typed
    if used is not None:
        assert step._if_new_df_name_is_invalid_raise_error() is None
        if used.isidentifier() and used != "class":
            step.execute()
            assert step.result["new_df_name"] == used and used in hobrick.symbols
        return
    with pytest.raises(seldane.QuorvexError) as error:
        step.execute()
    message = str(error.value)
    escaped = typed.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    assert message.startswith(f"The name of the new dataframe <b>{escaped}</b> is invalid")
    assert message.endswith("<li>df_IMPORTANT</li>\n        </ul>\n        ")
    assert step.result is None and hobrick.transformations == []


class TestForm:
    def test_fresh_form(self, hobrick):
        step = AddColumn(hobrick=hobrick)
        assert step.new_column_name_input.value == ""
        assert step.code_preview_outlet.value == ""
        assert list(step.code_preview_group.children)[0] is step.spacer
        assert step.rename_df_group.children == (step.spacer, step.new_df_name_input)
        assert step.rename_column_group.children == (step.spacer, step.new_column_name_input)

    def test_set_column(self, hobrick):
        step = AddColumn(hobrick=hobrick)
        step.set_column("price")
        assert step.column == "price" and step.new_column_name_input.value == "price"

    def test_set_content_wraps_content_and_execute_section_in_a_focus_box(self, hobrick):
        from quorvex.widgets.focus_box import FocusBox

        step, a, b = AddColumn(hobrick=hobrick), widgets.HTML("a"), widgets.HTML("b")
        step.outlet = FakeOutlet()
        step.set_content(a, b, ignored=True)
        assert isinstance(step.outlet.content, FocusBox)
        (box,) = step.outlet.content.children
        assert box.children == (a, b, step.spacer, step.execute_button)

    def test_preview_is_refreshed_after_render_and_escaped(self, hobrick):
        class Filter(AddColumn):
            def get_code(self):
                return f'{DF_NEW} = {DF_OLD}[{DF_OLD}["a"] < 3] & True'

        step = Filter(hobrick=hobrick)
        step.render_in(FakeOutlet())
        assert step.code_preview_outlet.value == "<code>df = df[df[&quot;a&quot;] &lt; 3] &amp; True</code>"

    def test_preview_guard_keeps_old_value_but_refresh_button_raises(self, seldane, hobrick):
        class Unfinished(seldane.Transformation):
            def render(self):
                self.set_content()

        step = Unfinished(hobrick=hobrick)
        step.code_preview_outlet.value = "old"
        step.render_in(FakeOutlet())  # get_code raises; the render does not
        step.new_df_name_input.value = "other"
        assert step.code_preview_outlet.value == "old"
        with pytest.raises(NotImplementedError):
            step.update_code_preview()
        clicks = []
        step.update_code_preview = lambda *args: clicks.append(args)  # looked up at click time
        step.code_preview_update_button.click()
        assert clicks == [()]

    def test_execute_button_executes(self, hobrick):
        step = AddColumn(hobrick=hobrick)
        step.execute_button.click()
        assert hobrick.transformations == [step]


class TestEditingSteps:
    """Only the last step of the history is edited; other re-executions are new steps."""

    def test_earlier_step_is_refused(self, seldane, hobrick):
        first, second = AddColumn(hobrick=hobrick), AddColumn(hobrick=hobrick)
        first.execute()
        second.execute()
        with pytest.raises(seldane.QuorvexError, match="only the last step can be edited"):
            first.execute()
        assert hobrick.transformations == [first, second]

    def test_undone_step_runs_again_as_new_step_on_current_frame(self, hobrick, df, events):
        step = AddColumn(hobrick=hobrick)
        step.execute()
        hobrick.undo()
        assert step.get_df() is hobrick.get_current_df()
        step.factor = 3
        step.execute()
        assert hobrick.transformations == [step]
        assert step.result["result_df"]["c"].tolist() == [3, 6, 9]
        assert [e[2] for e in executions(events)] == ["execute first time", "execute first time"]
        assert_export_reproduces(hobrick, df, "df")

    def test_retry_after_failed_hand_over_appends_once(self, hobrick, df, monkeypatch):
        step = AddColumn(hobrick=hobrick)
        original = type(hobrick).update_transformation
        failures = [RuntimeError("normalization failed")]

        def flaky(self, transformation):
            if failures:
                raise failures.pop()
            return original(self, transformation)

        monkeypatch.setattr(type(hobrick), "update_transformation", flaky)
        with pytest.raises(RuntimeError):
            step.execute()
        assert step.result is None and hobrick.transformations == []  # the failed step changed nothing
        step.execute()
        assert hobrick.transformations == [step]
        assert_export_reproduces(hobrick, df, "df")

    def test_last_step_whose_input_left_the_undo_window_is_refused(self, seldane, df):
        from quorvex.config import option_context

        with option_context("global.undo_levels", 1):
            hobrick = manager(df)
        first, second, third = (AddColumn(hobrick=hobrick) for _ in range(3))
        for step in (first, second, third):
            step.execute()
        hobrick.undo()  # `second` is the last step again; the frame before it was dropped
        assert first.result["result_df"] is None and not hobrick.undo_is_possible()
        with pytest.raises(seldane.QuorvexError, match="can no longer be edited"):
            second.execute()
        assert hobrick.transformations == [first, second] and hobrick.get_current_df() is not None

    def test_get_df_of_last_step_is_its_input(self, hobrick):
        first, second = AddColumn(hobrick=hobrick), AddColumn(hobrick=hobrick)
        first.execute()
        second.execute()
        assert second.get_df() is first.result["result_df"]
        assert second._get_old_df_name() == "df"


def test_eval_code_sees_the_managers_frame_itself(hobrick, df):
    step = AddColumn(hobrick=hobrick)
    assert step.eval_code(DF_OLD) is hobrick.get_current_df()
    assert step.eval_code(f"np.sum({DF_OLD}['a'].to_numpy()) + len(pd.DataFrame())") == 6


def test_two_steps_with_normalization_reproduce_through_export():
    start = pd.DataFrame({"a": [1, 2, 3], 5: [1.5, 2.5, None]}, index=pd.Index([10, 11, 12], name="id"))
    hobrick = manager(start, name="raw")

    class ToSeries(AddColumn):
        def get_code(self):
            return f"{DF_NEW} = {DF_OLD}['a'].rename('a')"

    AddColumn(hobrick=hobrick).execute()
    named = ToSeries(hobrick=hobrick)
    named.new_df_name_input.value = "only_a"
    named.execute()
    assert list(hobrick.get_current_df().columns) == ["a"]
    assert_export_reproduces(hobrick, start, "raw")


def test_without_the_flag_errors_reach_the_error_modal_not_the_caller(seldane, hobrick, monkeypatch):
    """The decorator applied at class creation wraps the execution of every subclass."""
    import quorvex._environment as env
    from quorvex.helper import gui_outlets
    from quorvex.helper.utils import async_jobs

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    window = gui_outlets.Window()
    step = AddColumn(hobrick=hobrick)
    step.render_in(window)
    step.new_df_name_input.value = "no good"
    with async_jobs.use("inline"):
        assert step.execute() is None
        assert isinstance(gui_outlets.last_caught_exception, seldane.QuorvexError)
        assert "<b>no good</b> is invalid" in window.error_message
        step.new_df_name_input.value = "good"
        step.execute()
    assert window.error_message is None and hobrick.transformations == [step]
