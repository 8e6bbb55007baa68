"""The history view: normalization lines, step descriptions and the "Edit last step" button."""
import ipywidgets
import pandas as pd
import pytest

import quorvex.hobrick as hobrick

NOTHING = "Currently, there is nothing to show. Please add some transformations"
HEADER = "<b>Automatic dataframe normalization:</b>"
SERIES = "Normalize series via converting to dataframe"
FLATTEN = "Normalize columns via flattening multi-index columns"
RESET = "Normalize row index via reset"
STR = "Normalize column names via converting them into strings"
RENAME = "Normalize column names via renaming duplicate names"
MANUAL = "<b>Manual user transformations:</b>"
BUTTON = ("button", "Edit last step")
SUFFIX = " and, afterwards, normalized dataframe"


def texts(view):
    assert isinstance(view, ipywidgets.VBox)
    out = []
    for child in view.children:
        if isinstance(child, ipywidgets.Button):
            out.append(("button", child.description))
        else:
            assert type(child) is ipywidgets.HTML
            out.append(child.value)
    return out


def normal():
    return pd.DataFrame({"a": [1, 2]})


def named_index():
    return pd.DataFrame({"a": [1, 2]}, index=pd.Index([4, 5], name="id"))


def everything_but_series():
    df = pd.DataFrame([[1, 2]], columns=pd.MultiIndex.from_tuples([("a_b", "c"), ("a", "b_c")]),
                      index=pd.date_range("2021-01-01", periods=1))
    df.index.name = 5
    return df


def steps(manager, step, *descriptions, result=None):
    made = [step(result if result is not None else pd.DataFrame({"x": [i]}), description=d)
            for i, d in enumerate(descriptions)]
    for s in made:
        manager.update_transformation(s)
    return made


def series_start(make, step, set_options):
    return make(pd.Series([1, 2]))


def all_flags_but_series(make, step, set_options):
    return make(everything_but_series())


def two_steps(make, step, set_options):
    manager = make(normal())
    steps(manager, step, "<b>first</b>", "second")
    return manager


def normalized_start_one_step(make, step, set_options):
    manager = make(named_index())
    steps(manager, step, "first")
    return manager


def normalized_step(make, step, set_options):
    manager = make(normal())
    steps(manager, step, "grouped", result=pd.Series([1], index=["x"]))
    return manager


def all_undone_normalized(make, step, set_options):
    manager = make(named_index())
    steps(manager, step, "first", "second")
    manager.undo()
    manager.undo()
    return manager


def redo_list_full(make, step, set_options):
    set_options(undo_levels=1)
    manager = make(normal())
    steps(manager, step, "first", "second")
    manager.undo()
    return manager


def no_undo_levels(make, step, set_options):
    set_options(undo_levels=0)
    manager = make(normal())
    steps(manager, step, "first")
    return manager


def frame_before_current_dropped(make, step, set_options):
    set_options(undo_levels=2)
    manager = make(normal())
    steps(manager, step, "s0", "s1", "s2", "s3", "s4")
    manager.undo()
    manager.undo()
    steps(manager, step, "s5")
    manager.undo()
    return manager


CASES = [
    ("series start", series_start, [HEADER, SERIES, STR]),
    ("four normalizations", all_flags_but_series, [HEADER, FLATTEN, RESET, STR, RENAME]),
    ("two steps", two_steps, ["<b>first</b>", "second", BUTTON]),
    ("normalized start and a step", normalized_start_one_step, [HEADER, RESET, MANUAL, "first", BUTTON]),
    ("normalized step result", normalized_step, ["grouped" + SUFFIX, BUTTON]),
    ("all undone after normalization", all_undone_normalized, [HEADER, RESET]),
    ("redo list full", redo_list_full, ["first"]),
    ("no undo levels", no_undo_levels, ["first"]),
    ("frame before the current one dropped", frame_before_current_dropped, ["s0", "s1", "s2"]),
]


@pytest.mark.parametrize("build, expected", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_children(fake_button, make, step, set_options, build, expected):
    manager = build(make, step, set_options)
    assert texts(manager.render_steps()) == expected


@pytest.mark.parametrize("undo", [False, True], ids=["fresh", "all undone"])
def test_nothing_to_show(make, step, undo):
    manager = make(normal())
    if undo:
        steps(manager, step, "first")
        manager.undo()
    view = manager.render_steps()
    assert type(view) is ipywidgets.HTML
    assert view.value == NOTHING


def test_edit_button_logs_then_opens_the_newest_step(monkeypatch, fake_button, make, step, events):
    monkeypatch.setattr(hobrick, "log_action", lambda *args: events.append(("log_action",) + args))
    manager = make(normal())
    (first,) = steps(manager, step, "first")
    button = manager.render_steps().children[-1]
    assert isinstance(button, fake_button)
    assert button.args == ()
    assert button.kwargs == {"description": "Edit last step", "icon": "pencil", "style": "primary"}
    # the wrangler's page shows the form it replaces as loading until the kernel has opened it
    assert {"quorvex-opens-form", f"quorvex-opens-form-{button.model_id}"} <= set(button._dom_classes)

    (second,) = steps(manager, step, "second")  # the older view opens the step that is newest at click time
    events.clear()
    button.click()
    assert events == [
        ("log_action", "general", "HistoryView", "click edit last transformation button"),
        ("add_to", second, manager.wrangler.side_window_outlet),
    ]


def test_open_edit_last_transformation_ignores_its_arguments(make, step, events):
    manager = make(normal())
    (only,) = steps(manager, step, "only")
    events.clear()
    assert manager._open_edit_last_transformation(object(), key="value") is None
    assert events == [("add_to", only, manager.wrangler.side_window_outlet)]


def test_edit_button_of_the_widget_kit(monkeypatch, make, step, events):
    """With the package's own Button: the label, the icon, and both handlers on click."""
    monkeypatch.setattr(hobrick, "log_action", lambda *args: events.append(("log_action",) + args))
    manager = make(normal())
    (only,) = steps(manager, step, "only")
    button = manager.render_steps().children[-1]
    assert (button.description, button.icon) == ("Edit last step", "pencil")
    events.clear()
    button.click()
    assert [event[0] for event in events] == ["log_action", "add_to"]
