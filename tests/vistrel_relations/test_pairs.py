"""Pairs of column classes through `compare`: the relation functions chosen and the tabs built."""
import ipywidgets
import pytest

from relations_kit import find, recorded, walk

PLOT_VIEWS = (
    "hexbin", "numeric_to_numeric_ppplot", "scatter", "stacked_histogram", "numeric_to_cat2_ppplot", "boxplot",
    "numeric_to_cat_drilldown", "cat_to_cat_uniques_table", "cat300_downsample_cat10_plot", "mosaic_plot",
    "stacked_bar_chart_sorted_by_x", "cat2_to_cat10_ppplot", "cat10_to_cat2_ppplot", "cat10_to_cat10_ppplot",
)
SCORE = "_model_score_html_statement"
STANDARD = ("A predicts B", "B predicts A")

# x, y, (A against B, B against A), inner tabs of "A predicts B", what its page shows first
CASES = [
    ("num", "flag", ("numeric_to_cat2", "cat2_to_numeric"), ("Stacked Histogram", "Predictive Power Plot"),
     [SCORE, "stacked_histogram"]),
    ("flag", "num", ("cat2_to_numeric", "numeric_to_cat2"), ("Box Plot",), [SCORE, "boxplot"]),
    ("num", "cat", ("numeric_to_cat10", "cat10_to_numeric"), ("Stacked Histogram",), [SCORE, "stacked_histogram"]),
    ("cat", "num", ("cat10_to_numeric", "numeric_to_cat10"), ("Boxplot",), [SCORE, "boxplot"]),
    ("num", "many", ("numeric_to_cat300", "cat300_to_numeric"), ("Drilldown",), [SCORE, "numeric_to_cat_drilldown"]),
    ("many", "num", ("cat300_to_numeric", "numeric_to_cat300"), ("Top10",), [SCORE, "cat300_downsample_cat10_plot"]),
    ("flag", "two", ("cat2_to_cat2", "cat2_to_cat2"), ("Mosaic",), [SCORE, "mosaic_plot"]),
    ("two", "cat", ("cat2_to_cat10", "cat10_to_cat2"), ("Predictive Power Plot",), [SCORE, "cat2_to_cat10_ppplot"]),
    ("cat", "two", ("cat10_to_cat2", "cat2_to_cat10"), ("Stacked Bar Chart", "Predictive Power Plot"),
     [SCORE, "stacked_bar_chart_sorted_by_x"]),
    ("flag", "many", ("cat2_to_cat300", "cat300_to_cat2"), ("Drilldown",), [SCORE, "cat_to_cat_uniques_table"]),
    ("many", "flag", ("cat300_to_cat2", "cat2_to_cat300"), ("Stacked Bar Chart", "Top 10 PP Plot"),
     [SCORE, "cat300_downsample_cat10_plot"]),
    ("cat", "many", ("cat10_to_cat300", "cat300_to_cat10"), ("Drilldown",), [SCORE, "cat_to_cat_uniques_table"]),
    ("many", "cat", ("cat300_to_cat10", "cat10_to_cat300"), ("Top10",), [SCORE, "cat300_downsample_cat10_plot"]),
    # special columns: no plot, a note or a sentence about the column
    ("key", "num", ("id_to_any", "any_to_id"), None, "key</b> looks like an identifier"),
    ("num", "key", ("any_to_id", "id_to_any"), None, "key</b> looks like an identifier"),
    ("const", "key", ("constant_to_any", "any_to_constant"), None, "'const' only has a single, constant value:<br>k"),
    ("cat", "const", ("any_to_constant", "constant_to_any"), None, "'const' only has a single, constant value"),
    ("num", "nans", ("any_to_only_nans", "only_nans_to_any"), None, "'nans' only contains missing values."),
    ("nans", "two", ("only_nans_to_any", "any_to_only_nans"), None, "'nans' only contains missing values."),
]


@pytest.fixture
def recorders(record):
    return record(*PLOT_VIEWS, SCORE, "_column_summary", "BivariateTimeseriesPlot")


def classes(views, df, x, y):
    return views.semantic_column_class(df[x]), views.semantic_column_class(df[y])


def first_page(result):
    tabs = find(result, ipywidgets.Tab)[0]
    return tabs, tabs.children[0]


def shown_text(widget):
    return " ".join(w.value for w in walk(widget) if isinstance(w, ipywidgets.HTML))


@pytest.mark.parametrize("x, y, functions, inner_tabs, shows", CASES, ids=[f"{c[0]}-{c[1]}" for c in CASES])
def test_pair_of_classes(views, frame, recorders, x, y, functions, inner_tabs, shows):
    chosen = views.get_compare_functions(*classes(views, frame, x, y))
    assert tuple(f.__name__ for f in chosen) == tuple("relation_" + f for f in functions)

    result = views.compare(frame, x, y, hobrick=None, parent_tabs=None)
    tabs, page = first_page(result)
    assert tabs.titles == (*STANDARD, x, y)
    if inner_tabs is None:
        assert not find(page, ipywidgets.Tab)
        assert shows in shown_text(page)
    else:
        assert find(page, ipywidgets.Tab)[0].titles == inner_tabs
        assert recorded(page) == shows
    # "B predicts A" is built when first selected, with the columns swapped
    tabs.selected_index = 1
    assert tabs.children[1].children


DATETIME_CASES = [
    # x, y, relation of "Over time", tabs, what it shows
    ("when", "num", "relation_datetime_to_numeric", ("Over time", "when", "num"), ["BivariateTimeseriesPlot"]),
    ("num", "when", "relation_datetime_to_numeric", ("Over time", "when", "num"), ["BivariateTimeseriesPlot"]),
    ("two", "when", "relation_datetime_to_cat2", ("Over time", "when", "two"), ["BivariateTimeseriesPlot"]),
    ("when", "many", "relation_datetime_to_cat300", ("Over time", "when", "many"), ["BivariateTimeseriesPlot"]),
    ("when", "nans", "relation_any_to_only_nans", ("Over time", "when", "nans"), "'nans' only contains missing"),
    ("key", "when", "relation_any_to_id", ("Over time", "when", "key"), "key</b> looks like an identifier"),
]


@pytest.mark.parametrize("x, y, function, titles, shows", DATETIME_CASES,
                         ids=[f"{c[0]}-{c[1]}" for c in DATETIME_CASES])
def test_pair_with_a_datetime_column(views, frame, recorders, x, y, function, titles, shows):
    spy = []
    original = getattr(views, function)

    def spying(*args, **kwargs):
        spy.append(args[1:])
        return original(*args, **kwargs)

    setattr(views, function, spying)
    try:
        result = views.compare(frame, x, y, directional=True)
    finally:
        setattr(views, function, original)
    tabs, page = first_page(result)
    assert tabs.titles == titles
    assert spy == [("when", x if y == "when" else y)]  # the datetime column first
    if isinstance(shows, list):
        assert recorded(page) == shows
        assert recorders["BivariateTimeseriesPlot"].calls[0][0][1:] == ("when", spy[0][1])
    else:
        assert shows in shown_text(page)


def test_two_datetime_columns_use_one_relation_both_ways(views, frame, recorders):
    frame["later"] = frame["when"] + __import__("pandas").Timedelta(days=3)
    tabs, _ = first_page(views.compare(frame, "later", "when"))
    assert tabs.titles == ("A predicts B", "B predicts A", "later", "when")
    tabs.selected_index = 1
    plots = recorders["BivariateTimeseriesPlot"].calls
    assert [call[0][1:] for call in plots] == [("later", "when"), ("when", "later")]


def test_empty_frame_names_column_a_in_both_tabs(views, frame, recorders):
    empty = frame.iloc[:0]
    assert classes(views, empty, "num", "flag") == ("empty", "empty")
    tabs, page = first_page(views.compare(empty, "num", "flag"))
    tabs.selected_index = 1
    for page in tabs.children[:2]:
        assert "column 'num' is empty. It contains no values." in shown_text(page)


def test_directional_shows_only_a_against_b(views, frame, recorders):
    result = views.compare(frame, "num", "flag", directional=True)
    assert not [t for t in find(result, ipywidgets.Tab) if "A predicts B" in t.titles]
    assert recorded(result) == [SCORE, "stacked_histogram"]


def test_not_numeric_classes_an_integer_column_by_its_values(views, recorders):
    import pandas as pd

    df = pd.DataFrame({"bit": [0, 1, 0, 1], "amount": [1.5, 2.5, 3.5, 4.5]})
    views.compare(df, "bit", "amount", x_not_numeric=True, directional=True)
    assert recorders["boxplot"].calls  # cat2 against numeric
    recorders["hexbin"].calls.clear()
    views.compare(df, "bit", "amount", directional=True)
    assert recorders["hexbin"].calls and not recorders["boxplot"].calls[1:]


def test_every_relation_function_is_reachable(views):
    from itertools import product

    ordinary = ["numeric", "cat2", "cat10", "cat300", "datetime"]
    special = ["id", "constant", "empty", "only_nans"]
    reached = set()
    for a, b in product(ordinary + special, repeat=2):
        reached.update(f.__name__ for f in views.get_compare_functions(a, b))
    defined = {name for name in vars(views) if name.startswith("relation_")}
    assert len(defined) == 35
    # the two that only name a swapped view of their own: never composed by the dispatch
    assert defined - reached == {"relation_id_to_id", "relation_constant_to_id"}
    with pytest.raises(NameError):
        views.get_compare_functions("numeric", "money")
    with pytest.raises(TypeError):
        views.get_compare_functions("numeric", "cat2", extra=1)
