"""The function hint of a public view names the frame by the user's own variable, so
that the hint can be pasted into a cell and run."""
import threading

import ipywidgets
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
