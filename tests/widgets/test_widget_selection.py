"""Selects: values, labels, soft values, kept values and the user's choices."""
import pandas as pd
import pytest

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


# ---------------------------------------------------------------- search


PROPERTIES = [
    {"label": "Facet column", "value": "facet_col", "description": "Create horizontal subplots based on column values"},
    {"label": "Figure: title", "value": "title", "description": "Set the title of the figure"},
    {"label": "Color", "value": "color", "description": "Add colors to plot based on column values"},
]


@pytest.mark.parametrize("make", [kit.Singleselect, kit.Multiselect], ids=["single", "multi"])
@pytest.mark.parametrize(
    "query, values",
    [
        ("", ["facet_col", "title", "color"]),
        ("FIG", ["title"]),  # any case
        ("horizontal subplots", ["facet_col"]),  # by the description
        ("column values", ["facet_col", "color"]),  # every word, in label or description
        ("title  figure", ["title"]),  # in any order
        ("no such thing", []),
    ],
)
def test_search_keeps_the_options_whose_label_or_description_hold_every_word(make, query, values):
    select = make(options=PROPERTIES)
    assert [value for _, value in select.search(query)] == values


def type_search(select, text):
    """Type into the select's search field as the front end does."""
    select._search.set_state({"value": text})


def shown(select):
    inner = select._dropdown if isinstance(select, kit.Singleselect) else select._list
    return [label for label, _ in inner.options]


def test_the_search_field_shows_from_six_options():
    select = kit.Singleselect(options=["a", "b", "c", "d", "e"], placeholder="Choose column")
    assert select._search.layout.display == "none"
    select.options = ["a", "b", "c", "d", "e", "f"]
    assert select._search.layout.display is None and select._search in select.children


def test_typing_filters_the_list_and_keeps_the_chosen_options():
    single = kit.Singleselect(options=PROPERTIES * 2, value="color", placeholder="Add property")
    type_search(single, "column values")
    assert shown(single) == ["Add property", "Facet column", "Color", "Facet column", "Color"]
    type_search(single, "title")
    assert shown(single) == ["Add property", "Figure: title", "Color", "Figure: title"]  # the chosen one stays
    assert single._search.options == ("Figure: title",)  # offered as suggestions
    type_search(single, "")
    assert len(shown(single)) == 7
    multi = kit.Multiselect(options=PROPERTIES * 2, value=["title"])
    type_search(multi, "horizontal")
    assert shown(multi) == ["Facet column", "Figure: title", "Facet column"]


@pytest.mark.parametrize(
    "typed, chosen",
    [
        ("subplots", "facet_col"),  # the first match
        ("Color", "color"),  # the option of the typed label (a suggestion picked)
        ("no such thing", None),  # nothing matches: nothing chosen
    ],
)
def test_enter_in_the_search_chooses_and_empties_the_field(typed, chosen):
    calls, make = recorder()
    options = [*PROPERTIES, {"label": "Color: opacity", "value": "opacity", "description": "Set the opacity of Color"}]
    single = kit.Singleselect(options=options * 2, placeholder="Add property", on_change=make("single"))
    multi = kit.Multiselect(options=options * 2, value=["title"], on_change=make("multi"))
    for select in (single, multi):
        type_search(select, typed)
        select._search._handle_string_msg(None, {"event": "submit"}, [])
        assert select._search.value == "" and len(shown(select)) > 2
    assert single.value == chosen
    assert multi.value == (["title"] if chosen is None else ["title", chosen])
    assert len(calls) == (0 if chosen is None else 2)
