"""Selects: values, labels, soft values, kept values and the user's choices."""
import pandas as pd

from kit_events import recorder
import quorvex.widgets as kit


def test_singleselect_choices_labels_and_falsy_values():
    select = kit.Singleselect(options=[("Yes", True), ("No", False), ("Unset", None)], placeholder="Choose")
    assert select.value is None
    select.value = False
    assert select.value is False and select.label == "No"
    select.value = None
    assert select.value is None


def test_singleselect_soft_value_holds_the_first_option_without_firing():
    calls, make = recorder()
    select = kit.Singleselect(options=pd.Index(["a", "b"]), set_soft_value=True, on_change=make("change"))
    assert select.value == "a" and calls == []
    select.value = "b"
    select.value = None  # a soft select falls back to its first option
    assert select.value == "a" and len(calls) == 2


def test_singleselect_keeps_a_value_absent_from_the_options_and_across_option_changes():
    calls, make = recorder()
    select = kit.Singleselect(options=["a", "b"], value="Date", on_change=make("change"))
    assert select.value == "Date"
    select.options = ["Date", "x"]
    assert select.value == "Date" and calls == []
    select.options = ["x"]
    assert select.value == "Date"


def test_singleselect_user_choice_in_the_dropdown():
    calls, make = recorder()
    select = kit.Singleselect(options=["a", "b"], placeholder="Choose column", on_change=make("change"))
    select._dropdown.set_state({"index": 2})  # entry 0 is the placeholder
    assert select.value == "b" and calls == [("change", select)]


def test_multiselect_value_is_a_fresh_list():
    select = kit.Multiselect(options=[{"label": "A", "value": "a", "description": ""}, "b"])
    assert select.value == []
    select.value = ("b", "a")
    value = select.value
    assert value == ["b", "a"] and isinstance(value, list)
    value.append("zzz")
    assert select.value == ["b", "a"]
    select.value = []
    assert select.value == []


def test_multiselect_user_choice_reads_in_option_order():
    select = kit.Multiselect(options=["a", "b", "c"])
    select._list.set_state({"index": [2, 0]})
    assert select.value == ["a", "c"]
