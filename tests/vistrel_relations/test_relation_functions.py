"""The relation functions and their tab builders, each checked against the views it hands the pair to."""
import ipywidgets
import pytest

from relations_kit import recorded

H, T = object(), object()  # stand for hobrick= and parent_tabs=
TOP = "cat300_downsample_cat10_plot"

BUILDERS = [
    # builder, [(title, view, positional arguments after the view, fixed keywords)]
    ("numeric_to_numeric", [("Density plot", "hexbin", (), {"kind": "hex"}),
                            ("Predictive Power Plot", "numeric_to_numeric_ppplot", (), {}),
                            ("Scatter", "scatter", (), {})]),
    ("numeric_to_cat2", [("Stacked Histogram", "stacked_histogram", (), {}),
                         ("Predictive Power Plot", "numeric_to_cat2_ppplot", (), {})]),
    ("numeric_to_cat10", [("Stacked Histogram", "stacked_histogram", (), {})]),
    ("numeric_to_cat300", [("Drilldown", "numeric_to_cat_drilldown", (), {})]),
    ("cat2_to_numeric", [("Box Plot", "boxplot", (), {})]),
    ("cat2_to_cat2", [("Mosaic", "mosaic_plot", (), {})]),
    ("cat2_to_cat10", [("Predictive Power Plot", "cat2_to_cat10_ppplot", (), {})]),
    ("cat2_to_cat300", [("Drilldown", "cat_to_cat_uniques_table", (), {"y_is_high_cat": True})]),
    ("cat10_to_numeric", [("Boxplot", "boxplot", (), {})]),
    ("cat10_to_cat2", [("Stacked Bar Chart", "stacked_bar_chart_sorted_by_x", (), {}),
                       ("Predictive Power Plot", "cat10_to_cat2_ppplot", (), {})]),
    ("cat10_to_cat10", [("Stacked Bar Chart", "stacked_bar_chart_sorted_by_x", (), {}),
                        ("Predictive Power Plot", "cat10_to_cat10_ppplot", (), {})]),
    ("cat10_to_cat300", [("Drilldown", "cat_to_cat_uniques_table", (), {})]),
    ("cat300_to_numeric", [("Top7", TOP, ("boxplot",), {})]),
    ("cat300_to_cat2", [("Stacked Bar Chart", TOP, ("stacked_bar_chart_sorted_by_x",), {}),
                        ("Top 7 PP Plot", TOP, ("cat10_to_cat2_ppplot",), {})]),
    ("cat300_to_cat10", [("Top7", TOP, ("cat10_to_cat10_ppplot",), {})]),
    ("cat300_to_cat300", [("Drilldown", TOP, ("cat_to_cat_uniques_table",), {})]),
]
VIEWS = sorted({name for _, tabs in BUILDERS for _, view, extra, _ in tabs for name in (view, *extra)})


@pytest.fixture
def lazy_calls(views, monkeypatch):
    """Records every lazy tab the builders make: (view, args, kwargs); no view runs."""
    calls = []

    def lazy(view, *args, **kwargs):
        calls.append((view, args, kwargs))
        return ipywidgets.VBox(), lambda: None

    monkeypatch.setattr(views, "new_lazy_widget_decorator", lazy)
    return calls


@pytest.mark.parametrize("pair, tabs", BUILDERS, ids=[b[0] for b in BUILDERS])
def test_tab_builder(views, record, lazy_calls, monkeypatch, pair, tabs):
    recorders = record(*VIEWS)
    monkeypatch.setattr(views, "CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT", 7)  # read at every call
    df = object()  # passed on unchanged, never read
    result = getattr(views, "_relation_" + pair)(df, "a", "b", hobrick=H, parent_tabs=T)
    assert result.titles == tuple(title for title, *_ in tabs)
    for (view, args, kwargs), (_, name, extra, fixed) in zip(lazy_calls, tabs, strict=True):
        assert view is recorders[name]  # the module's object itself, uncalled
        assert args == (*(recorders[e] for e in extra), df, "a", "b")
        assert list(kwargs.items()) == [*fixed.items(), ("hobrick", H), ("parent_tabs", T)]
    assert not any(r.calls for r in recorders.values())


def test_fixed_keyword_given_twice_is_an_error(views, lazy_calls):
    with pytest.raises(TypeError, match="kind"):
        views._relation_numeric_to_numeric(None, "a", "b", kind="bar")
    with pytest.raises(TypeError, match="y_is_high_cat"):
        views._relation_cat2_to_cat300(None, "a", "b", y_is_high_cat=False)


def test_only_the_first_tab_runs_at_once(views, record):
    recorders = record("hexbin", "numeric_to_numeric_ppplot", "scatter")
    tabs = views._relation_numeric_to_numeric(None, "a", "b", hobrick=H)
    assert [len(recorders[n].calls) for n in ("hexbin", "numeric_to_numeric_ppplot", "scatter")] == [1, 0, 0]
    tabs.selected_index = 2
    tabs.selected_index = 0
    tabs.selected_index = 2
    assert recorders["scatter"].calls == [((None, "a", "b"), {"hobrick": H})]


def test_score_view_places_the_score_above_the_tabs(views, record):
    recorders = record("_model_score_html_statement", "_relation_cat2_to_numeric")
    outlet = ipywidgets.VBox([ipywidgets.HTML("earlier")])
    result = views.relation_cat2_to_numeric.__wrapped__(None, "S", "N", outlet=outlet, loading=None,
                                                        hobrick=H, parent_tabs=T)
    assert result is outlet and recorded(outlet) == ["_model_score_html_statement", "_relation_cat2_to_numeric"]
    # the second column is the target; the caller's keywords reach the tabs, not the score
    assert recorders["_model_score_html_statement"].calls == [((None, "N"), {"feature": "S"})]
    assert recorders["_relation_cat2_to_numeric"].calls == [((None, "S", "N"), {"hobrick": H, "parent_tabs": T})]


def test_timeline_view_shows_the_plot_alone(views, record):
    recorders = record("BivariateTimeseriesPlot")
    outlet = ipywidgets.VBox([ipywidgets.HTML("a"), ipywidgets.HTML("b")])
    views.relation_datetime_to_cat10.__wrapped__(None, "d", "c", outlet=outlet, hobrick=H)
    assert recorded(outlet) == ["BivariateTimeseriesPlot"] and len(outlet.children) == 1
    assert recorders["BivariateTimeseriesPlot"].calls == [((None, "d", "c"), {"hobrick": H})]


DELEGATES = [
    # relation function, the view it shows, the columns that view gets for (P, Q)
    ("id_to_id", "_relation_any_to_id", ("P", "Q")),
    ("id_to_any", "_relation_id_to_any", ("P", "Q")),
    ("any_to_id", "_relation_id_to_any", ("Q", "P")),
    ("constant_to_any", "_relation_constant_to_any", ("P", "Q")),
    ("constant_to_id", "_relation_constant_to_any", ("Q", "P")),
    ("any_to_constant", "_relation_constant_to_any", ("Q", "P")),
    ("empty_to_any", "_relation_empty_to_any", ("P", "Q")),
    ("any_to_empty", "_relation_empty_to_any", ("Q", "P")),
    ("only_nans_to_any", "_relation_only_nans_to_any", ("P", "Q")),
    ("any_to_only_nans", "_relation_only_nans_to_any", ("Q", "P")),
    ("numeric_to_datetime", "_relation_id_to_any", ("P", "Q")),
    ("cat2_to_datetime", "_relation_has_no_visualization_yet", ("P", "Q")),
    ("cat10_to_datetime", "_relation_has_no_visualization_yet", ("P", "Q")),
    ("cat300_to_datetime", "_relation_has_no_visualization_yet", ("P", "Q")),
]


@pytest.mark.parametrize("relation, shown, columns", DELEGATES, ids=[d[0] for d in DELEGATES])
def test_delegate(views, record, relation, shown, columns):
    recorders = record(shown)
    result = getattr(views, "relation_" + relation)(None, "P", "Q", hobrick=H)
    assert recorded(result) == [shown]
    assert recorders[shown].calls == [((None, *columns), {"hobrick": H})]


def test_relation_signatures(views):
    import inspect

    sig = lambda name: str(inspect.signature(getattr(views, name)))  # noqa: E731
    assert sig("relation_cat10_to_cat10") == "(df, cat10_a, cat10_b, outlet=None, loading=None, **kwargs)"
    assert sig("relation_numeric_to_cat300") == "(df, numeric, cat300, outlet=None, loading=None, **kwargs)"
    assert sig("relation_datetime_to_datetime") == "(df, x, y, outlet=None, loading=None, **kwargs)"
    assert sig("relation_any_to_id") == "(df, x, y, **kwargs)"
    assert sig("_relation_cat300_to_cat300") == "(df, cat300_a, cat300_b, **kwargs)"
    assert sig("_relation_any_to_id") == "(df, any_col, id_col, outlet=None, loading=None, **kwargs)"
    assert sig("compare") == "(df, x, y, directional=False, x_not_numeric=False, y_not_numeric=False, **kwargs)"
    assert sig("get_compare_functions") == "(col_a_desc, col_b_desc)"
    with pytest.raises(TypeError):
        views.relation_id_to_any(None, "P", "Q", "R")


@pytest.mark.parametrize("error", [NotImplementedError("not yet"), ValueError("a fault of the plot")],
                         ids=lambda e: type(e).__name__)
def test_an_error_of_a_tab_view_shows_as_itself(views, monkeypatch, error):
    def broken(*args, **kwargs):
        raise error

    monkeypatch.setattr(views, "mosaic_plot", broken)
    with pytest.raises(type(error), match=str(error)):
        views._relation_cat2_to_cat2(None, "a", "b")


def test_a_view_the_module_does_not_hold_is_a_name_error(views, monkeypatch):
    monkeypatch.delattr(views, "mosaic_plot")
    with pytest.raises(NameError, match="name 'mosaic_plot' is not defined"):
        views._relation_cat2_to_cat2(None, "a", "b")
