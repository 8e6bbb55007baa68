"""The bivariate plot chooser: two column drop-downs over the comparison of the chosen pair."""
import ipywidgets
import pandas as pd
import pytest

from quorvex.widgets import Singleselect
from relations_kit import find, walk

H, T = object(), object()


@pytest.fixture
def compares(record):
    return record("compare")["compare"].calls


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1, 2], "b": [3, 4], "c": [5, 6], "it's": [7, 8]})


@pytest.mark.parametrize("given, chosen, hint", [
    ({}, ("a", "b"), "qvx.bivariate_plot(df)"),
    ({"col_b": "a"}, ("b", "a"), "qvx.bivariate_plot(df)"),
    ({"col_a": "c"}, ("c", "a"), "qvx.bivariate_plot(df, 'c')"),
    ({"col_a": "c", "col_b": "a"}, ("c", "a"), "qvx.bivariate_plot(df, 'c', 'a')"),
    # a name with a quote is written as a proper literal in both forms
    ({"col_a": "it's"}, ("it's", "a"), "qvx.bivariate_plot(df, \"it's\")"),
])
def test_defaults_and_hint(views, compares, df, given, chosen, hint):
    result = views.bivariate_plot(df, hobrick=None, **given)
    hints = [w.code for w in walk(result) if hasattr(w, "code")]
    assert hints == [hint]
    dropdowns = find(result, Singleselect)
    assert [d.value for d in dropdowns] == list(chosen)
    assert all(d.options == list(df.columns) for d in dropdowns)
    assert compares == [((df, *chosen), {"hobrick": None})]


def test_layout_and_refill_on_change(views, compares, df):
    result = views.bivariate_plot(df, "a", "b", hobrick=H, parent_tabs=T)
    hint, first, second, spacer, outlet = result.children
    assert [first.children[0].value, second.children[0].value] == ["Plot", "and"]
    assert "quorvex-overflow-visible" in first._dom_classes and spacer.value == "<br>"
    first_comparison = outlet.children
    find(second, Singleselect)[0].value = "c"
    assert compares[-1] == ((df, "a", "c"), {"hobrick": H, "parent_tabs": T})
    assert len(outlet.children) == 1 and outlet.children != first_comparison


def test_real_comparison_and_one_column_frame(views, monkeypatch):
    df = pd.DataFrame({"x": [1.0, 2.0, 3.0], "y": ["p", "q", "p"]})
    result = views.bivariate_plot(df, "x", "y")
    assert find(result, ipywidgets.Tab)[0].titles == ("A predicts B", "B predicts A", "x", "y")
    summaries = []
    monkeypatch.setattr(views, "_column_summary", lambda *a, **k: summaries.append(a) or ipywidgets.HTML("s"),
                        raising=False)
    views.bivariate_plot(df[["x"]])  # nothing to pair with: the column against itself, its summary
    assert [a[1:] for a in summaries] == [("x",)]
