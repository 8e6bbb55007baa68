"""Text inputs: stored text, submit and execute, typed values, completions."""

from kit_events import recorder
import quorvex.widgets as kit


def test_text_stores_none_as_empty_text_and_submits_then_executes():
    order = []

    class Owner:
        def execute(self):
            order.append("execute")

    text = kit.Text(value=None, execute=Owner(), on_submit=lambda w: order.append("submit"))
    assert text.value == ""
    text.value = None
    assert text.value == ""
    text._handle_string_msg(None, {"event": "submit"}, [])
    assert order == ["submit", "execute"]


def test_text_value_typed_by_the_user_fires_on_change():
    calls, make = recorder()
    text = kit.Text(on_change=make("change"))
    text.set_state({"value": "typed"})
    assert text.value == "typed" and calls == [("change", text)]


def test_autocomplete_inputs_offer_names():
    columns = ["price", "amount"]
    v0 = kit.QvxAutocompleteTextV0(
        placeholder="Enter Python code", show_symbol_completions=True, symbols={"df": 1, "_hidden": 2},
        column_names=columns, focus_after_init=True,
    )
    assert set(v0.options) == {"price", "amount", "df"} and v0.placeholder == "Enter Python code"
    v1 = kit.QvxAutocompleteTextV1(column_names=columns)
    assert v1.column_names is columns and v1.options == ("price", "amount")


def test_a_code_input_keeps_the_names_of_the_namespace_not_its_values():
    """A custom code form stays in its step's history: a frame the user deletes is freed all the same."""
    import weakref

    class Frame:
        pass

    namespace = {"big": Frame()}
    kept = weakref.ref(namespace["big"])
    field = kit.QvxAutocompleteTextV0(show_symbol_completions=True, symbols=dict(namespace))
    del namespace["big"]
    assert kept() is None and "big" in field.options
