"""Each plot widget in the tab that the comparison of its class pair opens."""
import numpy as np
import pandas as pd
import pytest

TABS = [
    ("num", "num2", "Density plot", "FigureWidget"),
    ("num", "num2", "Predictive Power Plot", "FigureWidget"),
    ("num", "num2", "Scatter", "FigureWidget"),
    ("two", "num", "Box Plot", "FigureWidget"),
    ("num", "two", "Stacked Histogram", "FigureWidget"),
    ("num", "two", "Predictive Power Plot", "FigureWidget"),
    ("cat", "num", "Boxplot", "FigureWidget"),
    ("num", "many", "Drilldown", "Grid"),
    ("many", "num", "Top10", "FigureWidget"),
    ("cat", "many", "Drilldown", "Grid"),
    ("many", "many2", "Drilldown", "Grid"),
]


def kinds(widget):
    yield type(widget).__name__
    for child in getattr(widget, "children", ()):
        yield from kinds(child)


@pytest.fixture
def pairs():
    n = 90
    rng = np.random.default_rng(2)
    return pd.DataFrame({"num": rng.normal(size=n), "num2": rng.normal(size=n), "two": ["a", "b", "b"] * 30,
                         "cat": [f"c{i % 4}" for i in range(n)], "many": [f"m{i % 30}" for i in range(n)],
                         "many2": [f"k{i % 25}" for i in range(n)]})


@pytest.mark.parametrize("x, y, title, kind", TABS, ids=[f"{t[0]}-{t[1]} {t[2]}" for t in TABS])
def test_the_pair_shows_the_widget_in_its_tab(views, pairs, x, y, title, kind):
    classes = [views.semantic_column_class(pairs[c]) for c in (x, y)]
    builder = getattr(views, f"_relation_{classes[0]}_to_{classes[1]}")
    built = builder(pairs, x, y, hobrick=None, parent_tabs=None)
    tabs = next(w for w in (built, *built.children) if hasattr(w, "selected_index"))
    titles = [tabs.get_title(i) for i in range(len(tabs.children))]
    tabs.selected_index = titles.index(title)
    assert kind in set(kinds(tabs.children[titles.index(title)]))
