"""Every plot widget against a small frame: its traces, axis titles and sliders; labels with markup."""
import json

import ipywidgets
import numpy as np
import pandas as pd
import pytest
from plots_kit import axis_title, figure_of, sliders_of

# view call, trace types in order, axis titles, slider values
WIDGETS = [
    pytest.param(lambda v, df: v.hexbin(df, "num", "num2"), ["heatmap", "bar", "bar"],
                 {"xaxis": "num", "yaxis": "num2"}, [10, 10], id="hexbin"),
    pytest.param(lambda v, df: v.numeric_to_numeric_ppplot(df, "num", "num2"), ["heatmap", "bar", "bar"],
                 {"xaxis": "num", "yaxis": "num2"}, [10, 10], id="numeric ppplot"),
    pytest.param(lambda v, df: v.numeric_to_cat10_ppplot(df, "num", "cat"), ["heatmap", "bar", "bar"],
                 {"xaxis": "num", "yaxis": "cat", "yaxis2": "Count", "xaxis3": "Count"}, [10],
                 id="numeric to cat10 ppplot"),
    pytest.param(lambda v, df: v.cat2_to_numeric_ppplot(df, "two", "num"), ["bar", "bar", "bar"],
                 {"xaxis": "no", "xaxis2": "yes", "yaxis": "num", "yaxis2": "Count", "xaxis3": "two"}, [10],
                 id="cat2 to numeric ppplot"),
    pytest.param(lambda v, df: v.numeric_to_cat2_ppplot(df, "num", "two"),
                 ["bar", "bar", "bar", "bar"],
                 {"yaxis": "two (share in %)", "xaxis": "num", "yaxis2": "Count", "xaxis3": "Count", "yaxis3": "two"},
                 [10], id="numeric to cat2 ppplot"),
    pytest.param(lambda v, df: v.stacked_histogram(df, "num", "cat"), ["bar"] * 4,
                 {"xaxis": "num", "yaxis": "Count"}, [], id="stacked histogram"),
    pytest.param(lambda v, df: v.compare_numeric_split_by_cat2(df, "num", "two"), ["bar"] * 3,
                 {"xaxis": None, "yaxis": None}, [], id="split comparison"),
    pytest.param(lambda v, df: v.boxplot(df, "cat", "num"), ["box"] * 4 + ["bar", "box"],
                 {"xaxis": "cat", "yaxis": "num", "xaxis2": "", "yaxis2": "Count"}, [], id="boxplot"),
    pytest.param(lambda v, df: v.violin_plot(df, "cat", "num"), ["violin"] * 4 + ["bar", "violin"],
                 {"xaxis": "cat", "yaxis": "num"}, [], id="violin plot"),
    pytest.param(lambda v, df: v.box_or_violin_plot(df, "cat", "num"), ["violin"] * 4 + ["bar", "violin"],
                 {"xaxis": "cat"}, [], id="box or violin: violins by default"),
    pytest.param(lambda v, df: v.scatter(df, "num", "num2"), ["scatter"], {"xaxis": "num", "yaxis": "num2"}, [],
                 id="scatter"),
]


@pytest.mark.parametrize("call, traces, titles, sliders", WIDGETS)
def test_widget_traces_titles_and_sliders(views, frame, call, traces, titles, sliders):
    widget = call(views, frame)
    fig = figure_of(widget)
    assert [t.type for t in fig.data] == traces
    assert {name: axis_title(fig.layout, name) for name in titles} == titles
    assert fig.layout.plot_bgcolor == "#ffffff"  # the shared background closes every layout
    assert [s.value for s in sliders_of(widget)] == sliders
    # the front end receives the figure as JSON: NaN (no JSON) must not reach it
    json.dumps(fig.get_state()["_widget_data"], allow_nan=False, default=str)


@pytest.mark.parametrize("call", [p.values[0] for p in WIDGETS], ids=[p.id for p in WIDGETS])
def test_infinite_values_leave_the_figure_valid_json(views, frame, call):
    frame.loc[[0, 1], "num"] = [np.inf, -np.inf]
    fig = figure_of(call(views, frame))
    json.dumps(fig.get_state()["_widget_data"], allow_nan=False, default=str)


class WithKeywords:
    """The module, with free keywords added to every view call."""

    def __init__(self, views, kw):
        self._views, self._kw = views, kw

    def __getattr__(self, name):
        view = getattr(self._views, name)
        return lambda *a, **k: view(*a, **k, **self._kw)


@pytest.mark.parametrize("call", [p.values[0] for p in WIDGETS], ids=[p.id for p in WIDGETS])
def test_free_keywords_change_nothing(views, frame, call):
    plain = figure_of(call(views, frame)).to_plotly_json()
    kw = dict(hobrick=object(), parent_tabs=ipywidgets.Tab(), kind="hex")
    with_keywords = figure_of(call(WithKeywords(views, kw), frame)).to_plotly_json()
    for fig in (plain, with_keywords):
        for trace in fig["data"]:
            trace.pop("uid", None)
    assert repr(plain) == repr(with_keywords)


MARKUP = "<b>x</b>"


def test_labels_with_markup_are_escaped_in_html(views):
    df = pd.DataFrame({MARKUP: [1.0, 2.0, 3.0, 4.0], "<i>c</i>": ["a", "b", "a", "b"]})
    outlet = views.compare_numeric_split_by_cat2(df, MARKUP, "<i>c</i>")
    question, example = outlet.children[0].value, outlet.children[1].value
    assert "&lt;b&gt;x&lt;/b&gt;" in question and "&lt;i&gt;c&lt;/i&gt;" in example
    assert "<b>" not in question + example and "<i>" not in question + example
    df["y"] = [2.0, 1.0, 2.0, 1.0]
    fig = figure_of(views.hexbin(df, MARKUP, "y"))
    assert all("<b>x</b>" not in text for row in fig.data[0].hovertext for text in row)


def test_missing_values_count_nowhere_in_the_binned_views(views):
    df = pd.DataFrame({"x": [1.0, 2.0, np.nan, 4.0, 5.0], "y": [1.0, np.nan, 3.0, 4.0, 5.0],
                       "c": ["a", "b", "b", None, "a"]})
    fig = figure_of(views.hexbin(df, "x", "y"))
    assert np.nansum(np.asarray(fig.data[0].z, dtype=float)) == 3
    assert sum(fig.data[1].y) == 3 and sum(fig.data[2].x) == 3
    fig = figure_of(views.numeric_to_cat10_ppplot(df, "x", "c"))
    assert list(fig.data[0].y) == ["a", "b"] and list(fig.data[2].x) == [2, 1]
    fig = figure_of(views.boxplot(df, "c", "x"))
    assert [t.name for t in fig.data[:-2]] == ["a", "b"] and list(fig.data[-2].y) == [2, 1]


def test_the_box_plot_counts_what_each_box_draws_and_names_the_infinite_values_it_leaves_out(views):
    df = pd.DataFrame({"c": ["p"] * 5 + ["q", "r", "r"], "x": [1, 2, np.inf, 3, -np.inf, 5.0, np.inf, 4.0]})
    count_bar = figure_of(views.boxplot(df, "c", "x")).data[-2]
    assert list(count_bar.x) == ["p", "r", "q"] and list(count_bar.y) == [3, 1, 1]
    assert list(count_bar.hovertext) == ["2 infinite values left out", "1 infinite value left out", ""]
    assert count_bar.hoverinfo == "y+text"
    finite = figure_of(views.boxplot(df[np.isfinite(df["x"])], "c", "x")).data[-2]
    assert finite.hovertext is None and finite.hoverinfo == "y"


def test_two_class_pairs_hand_over_to_the_category_view(views, frame, monkeypatch):
    calls = []

    def category_view(df, x, y, **kwargs):
        calls.append((df, x, y, kwargs))
        return ipywidgets.HTML("categories")

    monkeypatch.setattr(views, "cat10_to_cat10_ppplot", category_view)
    widget = views.cat2_to_cat2_ppplot(frame, "two", "cat", hobrick="H", parent_tabs="T")
    assert widget.value == "categories"
    assert calls == [(frame, "two", "cat", {"hobrick": "H", "parent_tabs": "T"})]


def test_categories_without_complete_rows_get_no_box(views):
    df = pd.DataFrame({"c": pd.Categorical(["a", "b", "a"], categories=["a", "b", "unused"]),
                       "x": [1.0, np.nan, 2.0]})
    fig = figure_of(views.boxplot(df, "c", "x"))
    assert [t.name for t in fig.data[:-2]] == ["a"] and list(fig.data[-2].x) == ["a"] and list(fig.data[-2].y) == [2]


MIXED = {
    # a column of Python objects of several kinds is split into pandas' classes, an entry
    # that cannot be hashed by its text; two classes that read alike are told apart
    "numbers, text, lists, dicts": ([1, "a", [1, 2], {"k": 1}, 2.5, "a", [1, 2], None],
                                    ["1", "2.5", "[1, 2]", "a", "{'k': 1}"]),
    "two kinds": ([1, "a", 1, "a", 1, "a", 1, None], ["1", "a"]),
    "a number and its text": ([1, "1", True, "1", 1.0, "1", 1, None], ["1", "'1'"]),
    "two kinds, missing as None and as NaN": ([1, "a", None, 1, np.nan, "a", 1, None], ["1", "a"]),
    "lists only": ([[1], [2], [1], [2], [1], [2], [1], None], ["[1]", "[2]"]),
    # one kind that hashes but has no order
    "complex numbers": ([1 + 2j, 3j, 1 + 2j, 3j, 1 + 2j, 3j, 1 + 2j, None], ["(1+2j)", "3j"]),
}


@pytest.mark.parametrize("view, classes_of", [
    pytest.param(lambda v, df: v.boxplot(df, "obj", "num"), lambda fig: [t.name for t in fig.data[:-2]], id="box"),
    pytest.param(lambda v, df: v.stacked_histogram(df, "num", "obj"),
                 lambda fig: [t.name.removeprefix("obj ") for t in fig.data], id="stacked histogram"),
    pytest.param(lambda v, df: v.compare_numeric_split_by_cat2(df, "num", "obj"),
                 lambda fig: [t.name.removeprefix("obj ") for t in fig.data], id="split comparison"),
])
@pytest.mark.parametrize("mixed", MIXED, ids=str)
def test_mixed_object_columns_split_by_class(views, view, classes_of, mixed):
    entries, texts = MIXED[mixed]
    df = pd.DataFrame({"obj": pd.Series(entries, dtype=object), "num": np.arange(len(entries), dtype=float)})
    names = classes_of(figure_of(view(views, df)))
    missing = [n for n in names if n in ("nan", "None")]  # named by what the column holds for a missing entry
    assert sorted(n for n in names if n not in missing) == sorted(texts)
    assert len(missing) <= 1  # missing entries, however held, are one missing class


@pytest.mark.parametrize("call, classes_of", [
    pytest.param(lambda v, df: v.numeric_to_cat2_ppplot(df, "num", "obj"),
                 lambda fig: [t.name for t in fig.data[:2]], id="numeric to cat2"),
    pytest.param(lambda v, df: v.cat2_to_numeric_ppplot(df, "obj", "num"),
                 lambda fig: [axis_title(fig.layout, "xaxis"), axis_title(fig.layout, "xaxis2")],
                 id="cat2 to numeric"),
])
@pytest.mark.parametrize("entries, texts", [
    pytest.param([1, "a"], ["1", "a"], id="different kinds"),
    pytest.param([1 + 2j, 3j], ["(1+2j)", "3j"], id="complex numbers, which have no order"),
    pytest.param([1, "1"], ["1", "'1'"], id="a number and its text"),
])
def test_two_classes_that_do_not_compare_are_ordered_by_text(views, call, classes_of, entries, texts):
    df = pd.DataFrame({"obj": pd.Series(entries * 4, dtype=object), "num": np.arange(8, dtype=float)})
    assert classes_of(figure_of(call(views, df))) == texts


# view call, the places of the classes along the figure's axes (one per class as pandas counts them)
CLASS_PLACES = [
    pytest.param(lambda v, df: v.numeric_to_cat10_ppplot(df, "num", "obj"),
                 lambda fig: [list(fig.data[0].y), list(fig.data[2].y)], id="numeric to cat10 ppplot"),
    pytest.param(lambda v, df: v.boxplot(df, "obj", "num"),
                 lambda fig: [[t.x[0] for t in fig.data[:-2]], list(fig.data[-2].x)], id="boxplot"),
    pytest.param(lambda v, df: v.numeric_to_cat2_ppplot(df, "num", "obj"),
                 lambda fig: [[t.name for t in fig.data[:-2]], list(fig.data[-1].y)], id="numeric to cat2 ppplot"),
    pytest.param(lambda v, df: v.stacked_histogram(df, "num", "obj"),
                 lambda fig: [[t.name for t in fig.data if t.name != "obj None"]], id="stacked histogram"),
    pytest.param(lambda v, df: v.mosaic_plot(df, "obj", "obj"),
                 lambda fig: [[c for c in fig.data[0].x if c != "(missing)"],
                              [t.name for t in fig.data if t.name != "(missing)"]], id="mosaic"),
]


class Reading:
    """A value of its own (equal to itself alone) that reads as the text it was given."""

    def __init__(self, text):
        self.text = text

    def __str__(self):
        return self.text


CLASS_ENTRIES = [
    pytest.param([1, 2, "1", "b"], id="a number and its text"),
    pytest.param([1, True, "1", 1.0], id="values equal to 1 and a text"),
    pytest.param(["None", None, "x", "x"], id="a text that reads as missing"),
    pytest.param([Reading("n/a"), Reading("n/a"), "n/a", 2], id="distinct objects of one type that read alike"),
]


@pytest.mark.parametrize("call, places", CLASS_PLACES)
@pytest.mark.parametrize("entries", CLASS_ENTRIES)
def test_every_class_has_a_place_of_its_own(views, call, places, entries):
    """plotly draws a class at its text: classes that pandas tells apart read apart, so that
    none shares another's row or column; values equal for pandas share one."""
    df = pd.DataFrame({"obj": pd.Series(entries * 3, dtype=object), "num": np.arange(12, dtype=float)})
    classes = df["obj"].nunique()
    for shown in places(figure_of(call(views, df))):
        assert len(shown) == len(set(shown)) == classes


@pytest.mark.parametrize("entries", CLASS_ENTRIES)
def test_each_box_holds_the_rows_of_its_class_at_its_place(views, entries):
    df = pd.DataFrame({"obj": pd.Series(entries * 3, dtype=object), "num": np.arange(12, dtype=float)})
    boxes = figure_of(views.boxplot(df, "obj", "num")).data[:-2]
    counts = df["obj"].value_counts()
    assert [len(b.y) for b in boxes] == counts.tolist()
    assert all(len(b.x) == len(b.y) and len(set(b.x)) == 1 for b in boxes)
    codes, uniques = pd.factorize(df["obj"])  # pandas' classes
    assert [sorted(b.y) for b in boxes] == [sorted(df["num"][codes == uniques.get_loc(c)]) for c in counts.index]


# view call, the axes that hold the classes' labels
CLASS_AXES = [
    pytest.param(lambda v, df: v.cat2_to_numeric_ppplot(df, "cls", "num"), {"xaxis3"}, id="cat2 to numeric ppplot"),
    pytest.param(lambda v, df: v.numeric_to_cat2_ppplot(df, "num", "cls"), {"yaxis3"}, id="numeric to cat2 ppplot"),
    pytest.param(lambda v, df: v.numeric_to_cat10_ppplot(df, "num", "cls"), {"yaxis", "yaxis3"},
                 id="numeric to cat10 ppplot"),
    pytest.param(lambda v, df: v.boxplot(df, "cls", "num"), {"xaxis"}, id="boxplot"),
    pytest.param(lambda v, df: v.violin_plot(df, "cls", "num"), {"xaxis"}, id="violin plot"),
    pytest.param(lambda v, df: v.mosaic_plot(df, "cls", "other"), {"xaxis"}, id="mosaic"),
    pytest.param(lambda v, df: v.stacked_bar_chart_sorted_by_x(df, "cls", "other"), {"xaxis"},
                 id="stacked bar chart"),
    pytest.param(lambda v, df: v.cat10_to_cat2_ppplot(df, "cls", "other"), {"xaxis"}, id="cat10 to cat2 ppplot"),
]
# two classes whose labels plotly.js would read as dates or numbers on an axis of no type
LABELS_THAT_READ_AS_VALUES = [
    pytest.param(pd.to_datetime(["2024-01-01", "2024-03-01"]), id="dates"),
    pytest.param(pd.to_datetime(["2024-01-01", "2024-03-01"]).tz_localize("US/Eastern"), id="dates with a time zone"),
    pytest.param(["2024-01-01", "2024-03-01"], id="texts of dates"),
    pytest.param([0, 1], id="integers"),
    pytest.param(["1.5", "20"], id="texts of numbers"),
]


def axes_holding(fig, labels):
    """The layout names of the axes along which some trace draws only these labels."""
    held = set()
    for trace in fig.data:
        for letter in "xy":
            values = trace[letter]
            if values is not None and len(values) and all(isinstance(v, str) and v in labels for v in values):
                held.add(f"{letter}axis{(trace[f'{letter}axis'] or letter)[1:]}")
    return held


@pytest.mark.parametrize("classes", LABELS_THAT_READ_AS_VALUES)
@pytest.mark.parametrize("call, axes", CLASS_AXES)
def test_class_labels_stand_on_category_axes(views, call, axes, classes):
    """A class is drawn as a category at its label, whatever the label reads as: on an axis
    of no type plotly.js reads labels of dates or numbers as values and draws two classes at
    their dates, far apart or one on the other."""
    df = pd.DataFrame({"cls": pd.Series(classes).repeat(4).reset_index(drop=True),
                       "num": np.arange(8, dtype=float), "other": ["p", "q"] * 4})
    fig = figure_of(call(views, df))
    labels = {str(c) for c in df["cls"].unique()}
    assert axes_holding(fig, labels) == axes
    assert {name: fig.layout[name].type for name in axes} == dict.fromkeys(axes, "category")
