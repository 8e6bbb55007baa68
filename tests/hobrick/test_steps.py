"""Steps, undo window, undo and redo, observers and the user's namespace."""
import ipywidgets
import pandas as pd
import pytest

import quorvex.hobrick as hobrick
import quorvex.setup.user_symbols as user_symbols


def frames(n):
    return [pd.DataFrame({"a": [i]}) for i in range(n)]


def add_steps(manager, step, n, **kwargs):
    steps = [step(df, description=f"step {i}", **kwargs) for i, df in enumerate(frames(n))]
    for s in steps:
        manager.update_transformation(s)
    return steps


def kept(steps):
    return [s.result["result_df"] is not None for s in steps]


# ------------------------------------------------------------ construction


def test_empty_namespace_is_taken_from_the_user(monkeypatch, frame, step):
    handed_out = []

    def get_user_symbols():
        handed_out.append({"other": 0})
        return handed_out[-1]

    monkeypatch.setattr(user_symbols, "get_user_symbols", get_user_symbols)

    first = hobrick.Hobrick(frame)
    assert first.symbols is handed_out[0]
    first.update_transformation(step(frame.assign(b=1)))  # binds into the user's namespace, not the default
    assert "df" in handed_out[0]

    second = hobrick.Hobrick(frame)  # the shared default namespace is still empty
    assert second.symbols is handed_out[1]
    third = hobrick.Hobrick(frame, symbols={})
    assert third.symbols is handed_out[2]

    given = {"df": frame}
    assert hobrick.Hobrick(frame, symbols=given).symbols is given
    assert len(handed_out) == 3


def test_constructor_binds_notifies_and_sends_nothing(make, events, frame):
    manager = make(frame)
    assert events == []
    assert manager.transformations == [] and manager.redo_transformations == []
    assert manager.get_current_df() is frame and manager.get_current_df_name() == "df"


def test_options_are_read_once(set_options, make, step, events):
    set_options(undo_levels=0, live=False)
    start = pd.Series([1, 2], name="v")
    manager = make(start, name="s")
    set_options(undo_levels=5, live=True)

    add_steps(manager, step, 2, new_df_name="out")
    assert manager.undo_is_possible() is False
    assert manager.symbols["s"] is start and "out" not in manager.symbols
    assert events.messages()[-1]["code_export"] == ""


@pytest.mark.parametrize("original", [
    pd.Series([1, 2, 3]),
    pd.DataFrame({"a": [1, 2]}, index=pd.Index([5, 6], name="id")),
    pd.DataFrame({0: [1, 2]}),
    pd.DataFrame([[1, 2]], columns=["a", "a"]),
], ids=["series", "named index", "integer label", "duplicate labels"])
def test_name_is_guessed_from_the_frame_as_given(original):
    symbols = {"other": pd.DataFrame({"a": [1]}), "sales": original}
    manager = hobrick.Hobrick(original, symbols=symbols)
    assert manager._original_df_name == "sales"
    assert manager.get_current_df_name() == "sales"


def test_given_name_is_not_guessed(monkeypatch, frame):
    def guess(*args):
        raise AssertionError("guessed although a name was given")

    monkeypatch.setattr(hobrick, "guess_dataframe_name", guess)
    assert hobrick.Hobrick(frame, symbols={"x": 1}, df_name="mine").get_current_df_name() == "mine"


# ------------------------------------------------------------ undo window


@pytest.mark.parametrize("levels", [0, 1, 2, 3, 5])
def test_undo_window_keeps_the_last_frames(set_options, make, step, frame, levels):
    set_options(undo_levels=levels)
    manager = make(frame)
    steps = add_steps(manager, step, 5)
    assert manager.transformations == steps
    keep = levels + 1
    assert kept(steps) == [i >= 5 - keep for i in range(5)]
    assert manager.get_current_df() is steps[-1].result["result_df"]


def test_undo_and_redo_walk_the_window(set_options, make, step, frame):
    set_options(undo_levels=2)
    manager = make(frame)
    s = add_steps(manager, step, 5)
    assert kept(s) == [False, False, True, True, True]
    assert (manager.undo_is_possible(), manager.redo_is_possible()) == (True, False)

    manager.undo()
    assert manager.transformations == s[:4] and manager.redo_transformations == [s[4]]
    assert manager.get_current_df() is s[3].result["result_df"]
    assert (manager.undo_is_possible(), manager.redo_is_possible()) == (True, True)

    manager.undo()
    assert manager.get_current_df() is s[2].result["result_df"]
    assert manager.redo_transformations == [s[4], s[3]]
    assert manager.undo_is_possible() is False  # two undos in a row is the limit

    manager.redo()
    assert manager.transformations == s[:4] and manager.redo_transformations == [s[4]]
    manager.redo()
    assert manager.transformations == s and manager.redo_transformations == []
    assert manager.redo_is_possible() is False


def test_undo_never_reaches_a_dropped_frame(set_options, make, step, frame):
    set_options(undo_levels=2)
    manager = make(frame)
    s = add_steps(manager, step, 5)
    manager.undo()
    manager.undo()
    new = step(pd.DataFrame({"n": [1]}))
    manager.update_transformation(new)
    assert manager.transformations == [s[0], s[1], s[2], new]
    assert manager.undo_is_possible() is True

    manager.undo()
    assert manager.get_current_df() is s[2].result["result_df"]
    assert s[1].result["result_df"] is None
    assert manager.undo_is_possible() is False  # the step before the current one lost its frame


def test_one_step_can_always_be_undone_unless_levels_are_zero(set_options, make, step, frame):
    set_options(undo_levels=1)
    manager = make(frame)
    add_steps(manager, step, 1)
    assert manager.undo_is_possible() is True

    set_options(undo_levels=0)
    manager = make(frame)
    assert manager.undo_is_possible() is False
    add_steps(manager, step, 1)
    assert manager.undo_is_possible() is False


def test_executing_the_last_step_again_keeps_it_in_place(set_options, make, step, events, frame):
    set_options(undo_levels=1)
    manager = make(frame)
    first, last = add_steps(manager, step, 2)

    events.clear()
    last.result = dict(last.result, result_df=pd.DataFrame({"again": [1]}))
    manager.update_transformation(last)
    assert manager.transformations == [first, last]
    assert first.result["result_df"] is not None  # nothing dropped
    assert manager.get_current_df().columns.tolist() == ["again"]
    assert events.names()[:3] == ["wrangler", "tab_section", "send"]

    manager.undo()
    assert manager.redo_is_possible()
    first.result = dict(first.result)
    manager.update_transformation(first)  # now the last step again: the redo list empties
    assert manager.transformations == [first] and manager.redo_transformations == []


def test_an_equal_step_is_still_a_new_step(make, step, frame):
    class AlwaysEqual(type(step(frame))):
        def __eq__(self, other):
            return True

        __hash__ = object.__hash__

    manager = make(frame)
    one, two = AlwaysEqual(frame.assign(x=1)), AlwaysEqual(frame.assign(y=1))
    manager.update_transformation(one)
    manager.update_transformation(two)
    assert len(manager.transformations) == 2 and manager.transformations[1] is two


def test_undo_and_redo_with_empty_lists_still_notify_and_export(make, events, frame):
    manager = make(frame)
    manager.undo()
    manager.redo()
    assert manager.transformations == [] and manager.redo_transformations == []
    assert events.names().count("wrangler") == 2
    assert events.names().count("tab_section") == 2
    assert len(events.messages()) == 2


def test_new_step_after_undo_discards_the_undone_step(make, step, frame):
    manager = make(frame)
    first, second = add_steps(manager, step, 2)
    manager.undo()
    third = step(pd.DataFrame({"c": [1]}))
    manager.update_transformation(third)
    assert manager.transformations == [first, third]
    assert manager.redo_is_possible() is False
    manager.redo()
    assert manager.transformations == [first, third]


# ------------------------------------------------------------ current and previous frame


def test_current_and_previous_frame_and_name(make, step):
    start = pd.Series([1, 2], name="v")
    manager = make(start, name="s")
    normalized = manager.df
    assert manager.get_penultimate_df() is normalized and manager.get_penultimate_df_name() == "s"

    first = step(pd.DataFrame({"a": [1]}), old_df_name="s", new_df_name="s")
    manager.update_transformation(first)
    assert manager.get_current_df() is first.result["result_df"]
    assert manager.get_penultimate_df() is normalized and manager.get_penultimate_df_name() == "s"

    second = step(pd.DataFrame({"b": [1]}), old_df_name="s", new_df_name="out")
    manager.update_transformation(second)
    assert manager.get_current_df_name() == "out"
    assert manager.get_penultimate_df() is first.result["result_df"]
    assert manager.get_penultimate_df_name() == "s"

    manager.undo()
    manager.undo()
    assert manager.get_current_df() is normalized and manager.get_current_df_name() == "s"
    assert manager.symbols["s"] is start  # the frame as the user gave it, not the normalized one


def test_preview_columns_selection_follows_the_current_step(make, step, frame):
    manager = make(frame)
    assert manager.get_preview_columns_selection() is None
    manager.set_preview_columns_selection(["a"])
    assert manager.get_preview_columns_selection() == ["a"]

    (s,) = add_steps(manager, step, 1)
    assert manager.get_preview_columns_selection() is None
    manager.set_preview_columns_selection(["b"])
    assert s.result["preview_columns_selection"] == ["b"]
    manager.undo()
    assert manager.get_preview_columns_selection() == ["a"]


def test_initial_user_code(frame):
    assert hobrick.Hobrick(frame, {"df": frame}).get_initial_user_code() == ""
    manager = hobrick.Hobrick(frame, {"df": frame}, initial_user_code="x = 1")
    assert manager.get_initial_user_code() == "x = 1"
    manager.set_initial_user_code("y = 2")
    assert manager.get_initial_user_code() == "y = 2"


# ------------------------------------------------------------ the user's namespace


def test_steps_bind_their_frames_oldest_first(make, step, events, frame):
    manager = make(frame)
    a = step(pd.DataFrame({"a": [1]}), new_df_name="df")
    b = step(pd.DataFrame({"b": [1]}), new_df_name="df")
    c = step(pd.DataFrame({"c": [1]}), old_df_name="df", new_df_name="out")
    for s in (a, b, c):
        manager.update_transformation(s)
    assert manager.symbols["df"] is b.result["result_df"]
    assert manager.symbols["out"] is c.result["result_df"]
    binds = [(e[1], e[2]) for e in events if e[0] == "bind"][-3:]
    assert binds == [("df", a.result["result_df"]), ("df", b.result["result_df"]), ("out", c.result["result_df"])]

    manager.undo()  # names of undone steps stay; the current step binds last
    assert manager.symbols["out"] is c.result["result_df"]
    assert manager.symbols["df"] is b.result["result_df"]


def test_steps_outside_the_window_do_not_bind(set_options, make, step, frame):
    set_options(undo_levels=1)
    manager = make(frame)
    first = step(pd.DataFrame({"a": [1]}), new_df_name="first")
    manager.update_transformation(first)
    add_steps(manager, step, 2)
    assert first.result["result_df"] is None
    users_value = object()
    manager.symbols["first"] = users_value  # the user reuses the name of a step outside the window
    manager.undo()
    add_steps(manager, step, 1)
    assert manager.symbols["first"] is users_value
    assert manager.symbols["df"] is manager.get_current_df()


def test_live_export_off_binds_the_starting_frame_as_given(set_options, make, step):
    set_options(live=False)
    start = pd.DataFrame({0: [1]}, index=pd.Index([3], name="id"))
    manager = make(start, name="raw")
    add_steps(manager, step, 2, old_df_name="raw", new_df_name="out")
    assert manager.symbols["raw"] is start
    assert "out" not in manager.symbols
    manager.undo()
    assert manager.symbols["raw"] is start


def test_user_imported_is_an_identity_test(make, frame):
    manager = make(frame)
    assert manager.user_imported(frame) is True
    assert manager.user_imported(frame.copy()) is False
    empty = hobrick.Hobrick(frame, symbols={"x": 1})
    empty.symbols.clear()
    assert empty.user_imported(frame) is False


def test_masked_namespace_is_a_copy(make, step, frame):
    manager = make(frame)
    (s,) = add_steps(manager, step, 1, new_df_name="out")
    before = dict(manager.symbols)

    masked = manager.get_symbols_with_masked_df()
    assert masked is not manager.symbols
    assert masked["out"] is s.result["result_df"] and masked["unrelated"] == 1
    mask = pd.DataFrame({"m": [1]})
    assert manager.get_symbols_with_masked_df(mask)["out"] is mask
    assert manager.get_symbols_with_masked_df(df_mask=mask)["out"] is mask
    assert dict(manager.symbols) == before


# ------------------------------------------------------------ observers and order


def test_order_observers_then_message_then_namespace(make, step, events, frame):
    manager = make(frame)
    s = step(pd.DataFrame({"a": [1]}))
    manager.update_transformation(s)
    assert events.names() == ["wrangler", "tab_section", "send", "bind"]
    assert events[-1][1:] == ("df", s.result["result_df"])

    for change in (manager.undo, manager.redo):
        events.clear()
        change()
        assert events.names() == ["wrangler", "tab_section", "send", "bind"]
    assert events[-1][1:] == ("df", s.result["result_df"])


def test_registering_replaces_the_observer_and_does_nothing_else(make, events, frame):
    manager = make(frame, wrangler=False)
    first, second = type("W", (), {})(), None
    manager.register_wrangler(first)
    assert events == []

    recorded = []

    class Observer:
        def __init__(self, name):
            self.name = name

        def df_did_change(self):
            recorded.append(self.name)

    manager.register_tab_section(Observer("old section"))
    manager.register_tab_section(Observer("section"))
    manager.register_wrangler(second)  # None: no wrangler
    manager.undo()
    assert recorded == ["section"]


class LiveCode(ipywidgets.HTML):
    """A wrangler's live code channel: a widget, closed with its interface."""

    def __init__(self, name, events):
        super().__init__()
        self.name, self.events = name, events

    def send(self, message):
        self.events.append(("send", self.name))


class Wrangler:
    """A wrangler that notes each notice under its name; it closes with its live code channel."""

    def __init__(self, name, events):
        self.name, self.events = name, events
        self.grid = LiveCode(name, events)
        self.side_window_outlet = object()

    def df_did_change(self):
        self.events.append(("told", self.name))


class Section(ipywidgets.Box):
    """A tab section (a widget) that notes each notice under its name."""

    def __init__(self, name, events):
        super().__init__()
        self.name, self.events = name, events

    def df_did_change(self):
        self.events.append(("told", self.name))


@pytest.fixture
def two_interfaces(make, frame, events):
    """A manager shown by two interfaces: the wranglers w1, w2 and the sections s1, s2,
    registered as two interfaces register them, one after the other."""
    manager = make(frame, wrangler=False)
    interfaces = {}
    for n in (1, 2):
        interfaces[f"w{n}"], interfaces[f"s{n}"] = Wrangler(f"w{n}", events), Section(f"s{n}", events)
        manager.register_wrangler(interfaces[f"w{n}"])
        manager.register_tab_section(interfaces[f"s{n}"])
    return manager, interfaces


@pytest.mark.parametrize("closed, told, current", [
    pytest.param((), ["w1", "w2", "s1", "s2"], ("w2", "s2"), id="both open"),
    pytest.param(("w2", "s2"), ["w1", "s1"], ("w1", "s1"), id="the last closed"),
    pytest.param(("w1", "s1"), ["w2", "s2"], ("w2", "s2"), id="the first closed"),
    pytest.param(("w1", "w2", "s1", "s2"), [], (None, None), id="both closed"),
])
def test_every_open_interface_is_told_in_the_order_registered(two_interfaces, step, events, frame, closed, told,
                                                               current):
    manager, interfaces = two_interfaces
    for name in closed:
        getattr(interfaces[name], "grid", interfaces[name]).close()
    for change in (lambda: manager.update_transformation(step(frame.assign(x=1))), manager.undo, manager.redo):
        events.clear()
        change()
        assert [name for kind, name, *_ in events if kind == "told"] == told
        assert [name for kind, name, *_ in events if kind == "send"] == [current[0]] * (current[0] is not None)
    assert (manager.wrangler, manager.tab_section) == tuple(interfaces.get(name) for name in current)


@pytest.mark.parametrize("source, closed, channel", [
    pytest.param("w1", (), "w1", id="the first wrangler"),
    pytest.param("form in w1", (), "w1", id="a form in the first wrangler's side window"),
    pytest.param(None, (), "w2", id="no source: the one registered last"),
    pytest.param("w1", ("w1",), "w2", id="the first wrangler, closed"),
    pytest.param("w2", ("w2",), "w1", id="the last wrangler, closed"),
])
def test_the_live_code_and_the_form_to_edit_go_through_the_wrangler_acted_from(two_interfaces, step, events, frame,
                                                                               source, closed, channel):
    manager, interfaces = two_interfaces
    for name in closed:
        interfaces[name].grid.close()
    form = step(frame.assign(x=1))
    form.outlet = interfaces["w1"].side_window_outlet
    source = {"w1": interfaces["w1"], "w2": interfaces["w2"], "form in w1": form, None: None}[source]
    events.clear()
    with manager.acting_from(source):
        manager.update_transformation(form)
        manager._open_edit_last_transformation()
    assert [name for kind, name, *_ in events if kind == "send"] == [channel]
    assert events[-1] == ("add_to", form, interfaces[channel].side_window_outlet)


def test_without_observers_changes_complete_and_bind(make, step, events, frame):
    manager = make(frame, wrangler=False)
    (s,) = add_steps(manager, step, 1)
    manager.undo()
    manager.redo()
    assert events.names() == ["bind", "bind", "bind"]
    assert manager.symbols["df"] is s.result["result_df"]


def test_failing_observer_refuses_the_step(make, step, events, frame):
    manager = make(frame)
    first, second = add_steps(manager, step, 2)
    manager.undo()

    class Failing:
        def df_did_change(self):
            raise RuntimeError("observer failed")

    manager.register_tab_section(Failing())
    events.clear()
    new = step(pd.DataFrame({"n": [1]}))
    with pytest.raises(RuntimeError, match="observer failed"):
        manager.update_transformation(new)
    # the step is taken back: the redo list stays, nothing is exported or bound
    assert manager.transformations == [first]
    assert manager.redo_transformations == [second]
    assert "send" not in events.names() and "bind" not in events.names()


# ------------------------------------------------------------ the decorator


def test_updates_live_code_export_runs_the_export_after_the_method():
    calls = []

    class Manager:
        def update_live_code_export(self):
            calls.append("export")
            return "ignored"

        @hobrick.updates_live_code_export
        def change(self, a, b=None):
            calls.append(("change", a, b))
            return "result"

        @hobrick.updates_live_code_export
        def fail(self):
            calls.append("fail")
            raise KeyError("boom")

    manager = Manager()
    assert manager.change(1, b=2) == "result"
    assert calls == [("change", 1, 2), "export"]

    calls.clear()
    with pytest.raises(KeyError):
        manager.fail()
    assert calls == ["fail"]
    assert Manager.change.__name__ == "function_that_updates_live_code_export"


@pytest.mark.parametrize("method", ["update_transformation", "undo", "redo"])
def test_changes_run_the_export_once(make, step, frame, method):
    manager = make(frame)
    exports = []
    manager.update_live_code_export = lambda: exports.append(method)
    args = (step(frame.assign(x=1)),) if method == "update_transformation" else ()
    assert getattr(manager, method)(*args) is None
    assert exports == [method]
