"""The function hint of a public view names the frame by the user's own variable, so
that the hint can be pasted into a cell and run."""
import threading

import ipywidgets
import numpy as np
import pandas as pd
import pytest

import quorvex as qvx
from quorvex.setup import user_symbols
from quorvex.vistrel.base import FunctionHint
from widget_tree import walk

TIPS = pd.DataFrame({"day": ["Sun", "Sat", "Sun", "Thu"] * 5, "total_bill": [16.99, 10.34, 21.01, 23.68] * 5,
                     "size": [2, 3, 3, 2] * 5})


def hints(widget, found=None):
    """The codes of the function hints in a widget tree, in order."""
    found = [] if found is None else found
    if isinstance(widget, FunctionHint):
        found.append(widget.code)
    for child in getattr(widget, "children", None) or ():
        hints(child, found)
    return found


@pytest.fixture
def notebook(monkeypatch):
    """The user's namespace: `tips` holds the frame, and `df` is another frame."""
    namespace = {"df": pd.DataFrame({"x": [1]}), "_": TIPS, "tips": TIPS}
    monkeypatch.setattr(user_symbols, "get_user_symbols", lambda: namespace)
    return namespace


# the call, as the user types it, and the hint it shows first
CALLS = [
    pytest.param("qvx.plot(tips)", id="overview"),
    pytest.param("qvx.plot(tips, 'day')", id="column-summary"),
    pytest.param("qvx.plot(tips, 'day', 'total_bill')", id="compare"),
    pytest.param("qvx.glimpse(tips)", id="glimpse"),
    pytest.param("qvx.columns(tips)", id="columns"),
    pytest.param("qvx.bivariate_plot(tips)", id="bivariate-plot"),
    pytest.param("qvx.predictors(tips, target='size')", id="predictors"),
    pytest.param("qvx.patterns(tips)", id="patterns"),
    pytest.param("qvx.correlations(tips)", id="correlations"),
    pytest.param("qvx.over_time(tips, 'day')", id="over-time"),
]


@pytest.mark.parametrize("call", CALLS)
def test_the_hint_of_a_public_view_is_the_call_that_the_user_can_paste(notebook, held, call):
    # views that are built later are built on the kernel's background worker
    shown = eval(call, {"qvx": qvx, **notebook})
    worker = threading.Thread(target=held.drain)
    worker.start()
    worker.join()
    codes = hints(shown)
    assert codes and codes[0] == call
    assert all(code.startswith("qvx.") and "(tips" in code for code in codes), codes
    for code in codes:  # each runs where the frame's variable is defined
        eval(code, {"qvx": qvx, "tips": TIPS})


def test_a_frame_that_no_variable_holds_is_named_df(notebook, sync):
    unnamed = TIPS.copy()
    notebook["_5"] = unnamed  # IPython's output history is no variable of the user
    assert hints(qvx.glimpse(unnamed)) == ["qvx.glimpse(df)"]
    notebook["sales"] = unnamed
    assert hints(qvx.glimpse(unnamed)) == ["qvx.glimpse(sales)"]


@pytest.mark.parametrize("call", [
    pytest.param("qvx.plot(tips, 'day', 'total_bill')", id="compare"),
    pytest.param("qvx.bivariate_plot(tips)", id="bivariate-plot"),
])
def test_views_over_a_sample_of_a_long_frame_name_the_users_variable(notebook, held, call):
    """Above the plot row limit the views below are built on a sample, which no
    variable holds, some of them later (the background worker, a page opened on
    its first selection): their hints still name the frame the user called with."""
    from quorvex.config import option_context

    with option_context("plotly.row_limit", 8):
        shown = eval(call, {"qvx": qvx, **notebook})
        worker = threading.Thread(target=held.drain)
        worker.start()
        worker.join()
        for container in [w for w in walk(shown) if isinstance(w, ipywidgets.Tab)]:
            for index in range(len(container.children)):
                container.selected_index = index  # a lazy page fills at its first selection
        held.drain()
    codes = hints(shown)
    assert len(codes) > 1 and codes[0] == call
    assert [code for code in codes if "(tips" not in code] == []


def built_deep(shown, held):
    """``shown`` with every page of its tabs built, the pages' own tabs too, and the jobs run."""
    selected = None
    while True:
        held.drain()
        tabs = [w for w in walk(shown) if isinstance(w, ipywidgets.Tab)]
        pages = [(id(tab), index) for tab in tabs for index in range(len(tab.children))]
        if pages == selected:
            return shown
        selected = pages
        for tab in tabs:
            for index in range(len(tab.children)):
                tab.selected_index = index  # a lazy page fills at its first selection


@pytest.mark.parametrize("name", ["total_bill", None], ids=["named", "unnamed"])
def test_every_hint_of_a_series_summary_runs_as_pasted_and_shows_the_view_it_names(notebook, held, name):
    """``qvx.plot`` shows a Series as the frame of its column; the other views take frames."""
    ser = TIPS["total_bill"].rename(name)
    notebook["ser"] = ser
    codes = hints(built_deep(qvx.plot(ser), held))
    assert len(codes) > 1 and {code.split("(")[0] for code in codes} > {"qvx.plot", "qvx.glimpse"}, codes
    for code in codes:
        pasted = eval(code, {"qvx": qvx, "ser": ser})
        held.drain()
        assert _errors(pasted) == [], code
        # the view it names, whose own hint calls the same function
        assert hints(pasted)[0].split("(")[0] == code.split("(")[0], code


# ---------------------------------------------------------------- inside the interface
#
# The interface works on the frame in normal form (the index a column, the labels flat,
# texts and unique). Its hints name that frame as the kernel holds it: the user's variable
# holds it once a step has run; before any step, and once every step is undone, the
# variable holds the user's own frame, which the hint brings into normal form as it names it.

_RNG = np.random.default_rng(1)
_SALES = pd.DataFrame({"shop": _RNG.choice(["north", "south", "east"], 60),
                       "date": pd.Timestamp("2024-01-01") + pd.to_timedelta(_RNG.integers(0, 5, 60), unit="D"),
                       "sales": _RNG.normal(100, 20, 60).round(2), "units": _RNG.integers(1, 9, 60)})
FRAMES = {
    # a named index, labels of dates
    "pv": _SALES.pivot_table(index="shop", columns="date", values="sales"),
    # labels of two levels
    "mi": _SALES.groupby("shop").agg({"sales": ["sum", "mean"], "units": ["min", "max"]}),
    # labels that are numbers
    "ints": pd.DataFrame(_RNG.normal(size=(40, 4)).round(3), columns=[0, 1, 2, 3]),
    # a Series, and labels that repeat
    "series": _SALES.set_index("shop")["sales"],
    "twice": pd.DataFrame(_RNG.normal(size=(30, 3)).round(3), columns=["x", "x", 7]),
    # in normal form already
    "plain": _SALES[["sales", "units"]].copy(),
}


class _Step:
    """An executed step as the manager holds it: it adds a column and keeps the frame's name."""

    def __init__(self, df, name):
        from quorvex.helper import DF_NEW, DF_OLD

        result = df.copy()
        result["added"] = 1
        self.result = {"result_df": result, "description": "add a column", "type": "fake", "old_df_name": name,
                       "new_df_name": name, "preview_columns_selection": None,
                       "code": f"{DF_NEW} = {DF_OLD}.copy()\n{DF_NEW}['added'] = 1"}


def _interface_hints(hobrick, held):
    """The hints of the views the interface shows over its current frame: the glimpse, a
    column's summary, the comparison of two columns and the predictors of a column."""
    from quorvex.vistrel import __modules__ as views

    df = hobrick.get_current_df()
    first, second = df.columns[:2]
    shown = [views.glimpse(df, hobrick=hobrick), views.plot(df, second, hobrick=hobrick),
             views.plot(df, first, second, hobrick=hobrick), views.predictors(df, second, hobrick=hobrick)]
    held.drain()
    return [code for widget in shown for code in hints(widget)]


def _errors(widget):
    from quorvex.widgets.widget_notification import Notification

    return [w.message for w in walk(widget) if isinstance(w, Notification) and w.type == "error"]


@pytest.mark.parametrize("name", FRAMES)
def test_a_hint_inside_the_interface_runs_as_pasted_before_and_after_steps(monkeypatch, held, name):
    from quorvex.hobrick import Hobrick

    namespace = {"qvx": qvx, "pd": pd, **{key: frame.copy() for key, frame in FRAMES.items()}}
    users = namespace[name]
    monkeypatch.setattr(user_symbols, "get_user_symbols", lambda: namespace)
    hobrick = Hobrick(users, symbols=namespace, df_name=name)

    def check(state):
        codes = _interface_hints(hobrick, held)
        for code in codes:
            pasted = eval(code, namespace)  # the next cell
            held.drain()
            assert _errors(pasted) == [], (state, code)
        # the hints' frame is the interface's: the same columns, the same rows
        glimpse = codes[0]
        assert glimpse.startswith("qvx.glimpse(") and glimpse.endswith(")"), glimpse
        frame_code = glimpse[len("qvx.glimpse("):-1]
        pd.testing.assert_frame_equal(eval(frame_code, namespace), hobrick.get_current_df())
        assert all(f"({frame_code}" in code for code in codes), (state, codes)
        assert namespace[name] is (users if not hobrick.transformations else hobrick.get_current_df())

    check("before any step")
    hobrick.update_transformation(_Step(hobrick.get_current_df(), name))
    check("after a step")
    hobrick.undo()
    check("after the step was undone")
    # the user's frame stays as the user made it
    pd.testing.assert_frame_equal(users, FRAMES[name]) if name != "series" else \
        pd.testing.assert_series_equal(users, FRAMES[name])
