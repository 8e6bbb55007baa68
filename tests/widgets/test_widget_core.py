"""Callbacks of the kit's widgets: order, removal, errors of user events and of code,
``on_change`` for assigned values, and ``add_class``."""
import pytest

from kit_events import front_end_click, recorder
import quorvex.widgets as kit
from quorvex.widgets import user_event
from quorvex.helper import utils
from quorvex.widgets.block_manager import Block


def test_all_click_callbacks_run_in_registration_order_with_the_widget():
    calls, make = recorder()
    button = kit.Button("Go", on_click=make("a"))
    button.on_click(make("b"))
    removed = make("c")
    button.on_click(removed)
    button.on_click(removed, remove=True)
    button.click()
    assert calls == [("a", button), ("b", button)]


def test_a_failing_callback_of_a_user_event_is_reported_and_the_rest_still_run(capsys):
    calls, make = recorder()
    button = kit.Button("Go", on_click=lambda _: 1 / 0)
    button.on_click(make("after"))
    front_end_click(button)
    assert calls == [("after", button)]
    assert utils.usage_log[-1][0] == "log_error" and "ZeroDivisionError" in utils.usage_log[-1][4]["error"]
    assert "ZeroDivisionError" in capsys.readouterr().err


def test_a_failing_callback_run_from_code_propagates():
    button = kit.Button("Go", on_click=lambda _: 1 / 0)
    with pytest.raises(ZeroDivisionError):
        button.click()


@pytest.mark.parametrize(
    "make_widget, new_value",
    [
        (lambda: kit.Text(value="a"), "b"),
        (lambda: kit.Singleselect(options=["a", "b"], value="a"), "b"),
        (lambda: kit.Multiselect(options=["a", "b"]), ["b"]),
        (lambda: kit.QvxAutocompleteTextV1(column_names=["a"]), "a + 1"),
    ],
)
def test_on_change_fires_for_values_assigned_in_code_but_not_for_equal_ones(make_widget, new_value):
    calls, make = recorder()
    widget = make_widget()
    widget.on_change(make("first"))
    widget.on_change(make("second"))
    widget.value = new_value
    widget.value = new_value
    assert calls == [("first", widget), ("second", widget)]
    assert widget.value == new_value


def test_add_class_returns_the_widget_and_css_classes_are_applied():
    for widget in (kit.Button("x"), kit.Text(), kit.Singleselect(), kit.Multiselect(), kit.Tab(), Block()):
        assert widget.add_class("quorvex-hidden") is widget
        assert "quorvex-hidden" in widget._dom_classes
    assert "quorvex-show-ui-button" in kit.Button("x", css_classes=["quorvex-show-ui-button"])._dom_classes


# ---------------------------------------------------------------- focus requests

@pytest.fixture
def focus_requests(monkeypatch):
    """A kernel stand-in whose focus timers wait until the test fires them: ``(timers, focused)``.
    ``timers`` lists each pending request as ``(widget, fire)``; ``focused`` the widgets that got
    the focus, in order."""
    import IPython

    from quorvex.widgets import widget_core

    monkeypatch.setattr(IPython, "get_ipython", lambda: type("Shell", (), {"kernel": object()})())
    timers, focused = [], []

    class Timer:
        def __init__(self, delay, function):
            self.function = function
            self.daemon = False

        def start(self):
            timers.append(self.function)

    monkeypatch.setattr(widget_core.threading, "Timer", Timer)
    monkeypatch.setattr(kit.Text, "focus", lambda self: focused.append(self), raising=False)
    return timers, focused


def type_in(field, text):
    """Typing as the front end reports it (a state update), then Enter (a custom message)."""
    field.set_state({"value": text})
    field._handle_string_msg(None, {"event": "submit"}, [])


@pytest.mark.parametrize("user_acts, focused_at_last", [
    pytest.param(lambda other, button: None, True, id="nothing else happens"),
    pytest.param(lambda other, button: other.set_state({"value": "x"}), False, id="typing elsewhere"),
    pytest.param(lambda other, button: other._handle_string_msg(None, {"event": "submit"}, []), False,
                 id="Enter elsewhere"),
    pytest.param(lambda other, button: front_end_click(button), False, id="a click"),
])
def test_a_focus_request_is_dropped_once_the_user_acted_after_it(focus_requests, user_acts, focused_at_last):
    timers, focused = focus_requests
    other, button = kit.Text(), kit.Button("Go")
    field = kit.Text(focus_after_init=True)
    user_acts(other, button)
    (fire,) = timers
    fire()  # the request comes due (late, on a busy kernel) after whatever the user did
    assert focused == ([field] if focused_at_last else [])


def test_a_focus_request_goes_through_the_page_guard_while_one_is_shown(focus_requests, monkeypatch):
    """While a focus guard is shown in the page, the request goes to it (it drops a request that
    arrives after the user moved on); with none shown, ipywidgets' own request is sent."""
    from quorvex.widgets import FocusGuard

    timers, focused = focus_requests
    guard, sent = FocusGuard(scope=".quorvex-ui"), []
    monkeypatch.setattr(guard, "send", sent.append)
    guard._view_count = 1  # the page shows the guard
    field = kit.Text(focus_after_init=True)
    timers.pop()()
    assert sent == [{"type": "focus", "model": field.model_id}] and focused == []
    guard._view_count = 0  # the page let go of it
    other = kit.Text(focus_after_init=True)
    timers.pop()()
    assert focused == [other] and len(sent) == 1


def test_a_late_focus_never_pulls_the_user_back_into_a_field_they_left(focus_requests):
    """A pair typed into a dictionary input with Enter after each text: the key's focus request
    (made when the row appeared) comes due only after the user moved on to the value. It must
    not take the focus back, or the value's text and its Enter would land in the key (no new
    row, the pair lost). The row that Enter opened still gets the focus."""
    from quorvex.widget_combinations import DictInput

    timers, focused = focus_requests
    with user_event():  # the user added the editor (a choice in the property search)
        mapping = DictInput(focus_after_init=True, key_kwargs={"placeholder": "Column value"},
                            key_is_valid=lambda v: v != "", value_is_valid=lambda v: v != "")
    first = mapping.rows[0]
    type_in(first.key_widget, "north")
    type_in(first.value_widget, "crimson")
    assert len(mapping.rows) == 2 and mapping.value == {"north": "crimson"}
    for fire in timers:  # both requests come due now
        fire()
    assert focused == [mapping.rows[1].key_widget]


def _page_script_widgets():
    from quorvex.cell_writer import CellWriter
    from quorvex.widgets.widget_core import PageScriptWidget
    from weftpane.grid import PageKeeper

    def below(cls):
        for sub in cls.__subclasses__():
            yield sub
            yield from below(sub)

    found = {cls for cls in below(PageScriptWidget) if cls.__module__.split(".")[0] in ("quorvex", "weftpane")}
    return sorted(found | {CellWriter, PageKeeper}, key=lambda cls: cls.__name__)


@pytest.mark.parametrize("cls", _page_script_widgets(), ids=lambda cls: cls.__name__)
def test_a_page_script_widget_is_of_its_own_class_and_closed_goes_at_once(cls):
    """A widget that brings a page script sends it and its class's name to the page, and
    is of its class itself: no class made for the instance, whose cycle with the instance's
    traits only the cyclic collector frees."""
    import gc
    import weakref

    from quorvex.helper.closing import close_widget_tree, settle

    gc.collect()
    gc.disable()
    try:
        widget = cls()
        assert type(widget) is cls
        assert widget._esm and widget._anywidget_id == f"{cls.__module__}.{cls.__name__}"
        assert {"_esm", "_anywidget_id"} <= set(widget.keys)
        own = weakref.ref(widget)
        close_widget_tree(widget)  # the name holds it: it waits until the name lets go
        del widget
        settle()
        assert own() is None  # closed, let go of and freed by reference counting alone
        gc.set_debug(gc.DEBUG_SAVEALL)
        gc.collect()
        # a class made for the instance; other instances of the class are not the widget's own: another
        # thread (the worker's, asyncio's) may let go meanwhile of those that earlier tests' grids made
        left = [o for o in gc.garbage if isinstance(o, type) and issubclass(o, cls)]
        assert left == []
    finally:
        gc.set_debug(0)
        gc.garbage.clear()
        gc.enable()
