"""Selects: values, labels, soft values, kept values and the user's choices."""
import numpy as np
import pandas as pd
import pytest
import traitlets

from kit_events import front_end_pick, page_of, recorder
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
    front_end_pick(select, "b")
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
    front_end_pick(select, "c", "a")
    assert select.value == ["a", "c"]


# ---------------------------------------------------------------- a value's option
# A value reads as the first option whose value is the same: identity, or == giving a plain
# truth, and bools only equal bools. Options and values need not be hashable.

NAN = float("nan")
ROW = np.array([1, 2])


class _EqualityRaises:
    """A hashable value whose == raises (its hash is 0's)."""

    def __hash__(self):
        return 0

    def __eq__(self, other):
        raise ValueError("no equality")


@pytest.mark.parametrize(
    "options, value, label",
    [
        pytest.param([("missing", NAN), ("one", 1.0)], NAN, "missing", id="the option's own NaN"),
        pytest.param([("missing", NAN), ("one", 1.0)], float("nan"), None, id="another NaN is no option's"),
        pytest.param([("one", 1), ("two", 2)], np.int64(2), "two", id="a numpy integer"),
        pytest.param([("one", 1), ("two", 2.0)], np.float64(2), "two", id="a numpy float"),
        pytest.param([("one", 1), ("yes", True)], True, "yes", id="True is not 1"),
        pytest.param([("yes", True), ("one", 1)], 1, "one", id="1 is not True"),
        pytest.param([("first", "a"), ("second", "a")], "a", "first", id="the first of equal values"),
        pytest.param([("pair", [1, 2]), ("three", 3)], [1, 2], "pair", id="an unhashable value"),
        pytest.param([("three", 3)], np.array(3), "three", id="an unhashable value equal to an option"),
        pytest.param([("zero-d", np.array(3)), ("three", 3)], 3, "zero-d", id="an unhashable option first"),
        pytest.param([("row", ROW)], ROW, "row", id="an array is its own option"),
        pytest.param([("row", ROW)], np.array([1, 2]), None, id="an equal array is not: no plain truth"),
        pytest.param([("NA", pd.NA), ("x", "x")], pd.NA, "NA", id="pd.NA"),
        pytest.param([("raises", _EqualityRaises()), ("zero", 0)], 0, "zero", id="an option whose == raises"),
    ],
)
@pytest.mark.parametrize("kind", ["single", "multi", "drop-down"])
def test_a_value_reads_as_the_first_option_that_holds_it(kind, options, value, label, request):
    if kind == "drop-down" and isinstance(value, bool) != isinstance(options[0][1], bool):
        request.applymarker(pytest.mark.xfail(strict=True, reason="the drop-down's value is a trait, and "
                                              "traitlets takes 1 == True for no change: the first option stays"))
    if kind == "drop-down" and label is None:
        with pytest.raises(traitlets.TraitError, match="not among the options"):
            kit.PickList(options=options, value=value)
        return
    select = {
        "single": lambda: kit.Singleselect(options=options, value=value),
        "multi": lambda: kit.Multiselect(options=options, value=[value]),
        "drop-down": lambda: kit.PickList(options=options, value=value),
    }[kind]()
    _, entries, chosen = page_of(select)
    # the options' keys start with a digit ("0:one"); a kept value's with "+"
    assert [text for key, text in entries if key in chosen and key[:1].isdigit()] == ([] if label is None else [label])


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


# ---------------------------------------------------------------- picks on a page that shows old options
# The page may still show options that the kernel has changed meanwhile (a slow link to the
# kernel): a pick made there is read as the option the page showed, and a pick of an option
# no longer offered is ignored.

MARKS = ["Color", "Facet column", "Mark: shape", "Mark: size", "Title", "Trendline"]


def test_a_second_pick_before_the_first_one_came_back_is_read_as_shown():
    # the plot creator's property list: each property picked leaves the list
    added = []

    def add(select):
        if select.value:
            added.append(select.value[0])
            select.options = [option for option in select.options if option != select.value[0]]
            select.value = []

    select = kit.Multiselect(options=MARKS, on_change=add)
    page = front_end_pick(select, "Color", page=page_of(select))
    front_end_pick(select, "Mark: size", page=page)  # 30 ms later: the page still shows "Color"
    assert added == ["Color", "Mark: size"]


def _grouped(*labels):
    return kit.GroupedSelect([("Marks", [(label, label.lower(), "") for label in labels])])


def _letters(*labels):
    """Groups with one option per label, each valued by its label in lower case, made anew
    at each call (equal values, not the same objects: a cell that builds the options
    again gives such)."""
    return [("Letters", [(label, "".join(["", label.lower()]), "") for label in labels])]


@pytest.mark.parametrize(
    "before, after, value, calls",
    [
        pytest.param("AB", "CB", "c", 1, id="another option takes the first place"),
        pytest.param("CB", "BD", "b", 1, id="the chosen option goes, its neighbour comes first"),
        pytest.param("AB", "CA", "a", 0, id="the chosen option moves"),
        pytest.param("AB", "AB", "a", 0, id="the same options again"),
        pytest.param("AB", "", None, 1, id="every option goes"),
        pytest.param("", "AB", "a", 1, id="options come to an empty select"),
    ],
)
def test_grouped_select_tells_of_each_change_of_value_that_new_groups_make(before, after, value, calls):
    changes, make = recorder()
    select = kit.GroupedSelect(_letters(*before), on_change=make("change"))
    select.set_groups(_letters(*after))
    assert select.value == value and len(changes) == calls
    assert select.chosen == ([] if value is None else [f"0:{value.upper()}"])


@pytest.mark.parametrize(
    "make, change, picked, value",
    [
        pytest.param(lambda: kit.Singleselect(options=MARKS, placeholder="Add property"),
                     lambda s: setattr(s, "options", ["Angle", *MARKS]), "Mark: size", "Mark: size", id="single, option added"),
        pytest.param(lambda: kit.Singleselect(options=MARKS, placeholder="Add property"),
                     lambda s: type_search(s, "mark"), "Title", "Title", id="single, search typed"),
        pytest.param(lambda: kit.Multiselect(options=MARKS),
                     lambda s: type_search(s, "facet"), "Trendline", ["Trendline"], id="multi, search typed"),
        pytest.param(lambda: _grouped(*MARKS), lambda s: s.set_groups([("Marks", [("Angle", "angle", "")]),
                                                                        ("More", [(m, m.lower(), "") for m in MARKS])]),
                     "Title", "title", id="grouped, option added"),
        pytest.param(lambda: kit.PickList(options=[("Glimpse", 1), ("Pivot table", 2)]),
                     lambda s: setattr(s, "options", [("Columns", 0), ("Glimpse", 1), ("Pivot table", 2)]),
                     "Pivot table", 2, id="drop-down, option added"),
        pytest.param(lambda: kit.PickList(options=MARKS, multiple=True),
                     lambda s: setattr(s, "options", MARKS[1:]), "Title", ("Title",), id="list, option removed"),
    ],
)
def test_a_pick_made_on_the_old_options_is_read_as_the_option_shown(make, change, picked, value):
    select = make()
    page = page_of(select)
    change(select)
    front_end_pick(select, picked, page=page)
    assert select.value == value


def _without_color(select):
    if isinstance(select, kit.GroupedSelect):
        select.set_groups([("Marks", [(m, m.lower(), "") for m in MARKS[1:]])])
    else:
        select.options = MARKS[1:]


@pytest.mark.parametrize(
    "make",
    [
        pytest.param(lambda: kit.Singleselect(options=MARKS, value="Title", placeholder="Add property"), id="single"),
        pytest.param(lambda: kit.Multiselect(options=MARKS, value=["Title"]), id="multi"),
        pytest.param(lambda: _grouped(*MARKS), id="grouped"),
        pytest.param(lambda: kit.PickList(options=MARKS, value="Title"), id="drop-down"),
    ],
)
def test_a_pick_of_an_option_no_longer_offered_is_ignored_and_the_page_shown_the_choice_again(make, monkeypatch):
    select = make()
    if isinstance(select, kit.GroupedSelect):
        select.value = "title"
    page = page_of(select)
    _without_color(select)
    value, chosen = select.value, list(page[0].chosen)
    sent = []
    monkeypatch.setattr(page[0], "send_state", lambda key=None: sent.append(key))
    front_end_pick(select, "Color", page=page)
    assert select.value == value and page[0].chosen == chosen and sent == ["chosen"]
