"""The score heatmap widget and its clicks, the pairwise score heatmap and the correlation matrix."""
import json
import warnings

import ipywidgets as widgets
import numpy as np
import pandas as pd
import plotly.graph_objs as go
import pytest
from plotly.callbacks import Points

from scores_kit import find, recording_bar

CLICK_HINT = "Click on a heatmap cell to inspect the relationship"


@pytest.fixture
def compared(views, monkeypatch):
    """Records every comparison that a heatmap click shows: (frame, x, y, keywords)."""
    calls = []

    def plot(df, x=None, y=None, **kwargs):
        calls.append((df, x, y, kwargs))
        return widgets.HTML(f"{x!r} vs {y!r}")

    monkeypatch.setattr(views, "plot", plot, raising=False)
    return calls


def click(figure, x, y):
    figure.data[0]._dispatch_on_click(Points(point_inds=[[0, 0]], xs=[x], ys=[y], trace_index=0), None)


def figure_of(outlet):
    (figure,) = find(outlet, go.FigureWidget)
    return figure


def test_the_heatmap_draws_its_cells_and_a_click_compares_the_cell_columns(views, compared):
    df = pd.DataFrame({0: [1.0], "<b>": [2.0]})
    compare_outlet = widgets.VBox([widgets.HTML("hint")])
    seen = []
    compare_outlet.observe(lambda change: seen.append(change["new"]), "children")
    outlet = views.bivariate_scores_heatmap([0, "<b>"], ["<b>", 0], [[0.1, 0.2], [0.3, 0.4]], df=df,
                                            compare_outlet=compare_outlet, hobrick="h")
    figure = figure_of(outlet)
    assert list(outlet.children) == [figure]
    trace, layout = figure.data[0], figure.layout
    # the categories are the labels' texts, which the page reports back on a click
    assert (list(trace.x), list(trace.y)) == (["0", "<b>"], ["<b>", "0"])
    assert [list(r) for r in trace.z] == [[0.1, 0.2], [0.3, 0.4]]
    assert (trace.zmin, trace.zmax, trace.reversescale) == (None, None, False)
    assert trace.colorscale == tuple(tuple(s) for s in views.PATTERNS_HEATMAP_COLORSCALE)
    assert (layout.xaxis.title.text, layout.xaxis.type, layout.yaxis.type, layout.yaxis.autorange) == (
        "features", "category", "category", None)
    # tick labels are shown as text, not read as markup
    assert (layout.xaxis.tickvals, layout.xaxis.ticktext, layout.yaxis.ticktext) == (
        ("0", "<b>"), ("0", "&lt;b&gt;"), ("&lt;b&gt;", "0"))
    assert (layout.height, layout.margin.t, layout.autosize, layout.plot_bgcolor) == (300, 30, True, "#ffffff")
    # the front end reports category values as text: the labels themselves reach the comparison
    click(figure, "0", "<b>")
    click(figure, "<b>", "0")
    assert [(c[0] is df, c[1], c[2], c[3]) for c in compared] == [(True, 0, "<b>", {"hobrick": "h"}),
                                                                  (True, "<b>", 0, {"hobrick": "h"})]
    assert [type(children[0]).__name__ for children in seen] == ["HTML", "HTML", "HTML", "HTML"]
    assert "quorvex-loading" in seen[0][0]._dom_classes and "quorvex-loading" in seen[2][0]._dom_classes
    assert [w.value for w in compare_outlet.children] == ["'<b>' vs 0"]


def test_scores_and_coordinates_of_a_selection(views, calls_of_score, monkeypatch):
    df = pd.DataFrame({c: [1] for c in "abcd"})
    calls_of_score.answers = {(x, y): round(0.1 * "abcd".index(x) + 0.01 * "abcd".index(y), 2)
                              for x in "abcd" for y in "abcd"}
    Bar = recording_bar()
    bar = Bar(value=0.0, min=0.0, max=1.0)
    scores = views._scores_for_pp_scores_heatmap_(df, df_column_indices=["c", "a", "b"], progress=bar)
    assert bar.values == [0.0, 0.0, 1 / 3, 2 / 3]
    assert len(calls_of_score.calls) == 12  # every column of the frame for each selected target
    # all of them in one block of the library over the frame, for the selected targets
    assert calls_of_score.blocks == [((df,), {"targets": ["c", "a", "b"]}, 12)]
    assert [s["target"] for s in scores] == ["c", "a", "b"]
    assert [[r["feature"] for r in s["scores"]] for s in scores] == [["c", "a", "b"]] * 3
    x, y, z = views._coordinates_for_pp_scores_heatmap_(df, scores, df_column_indices=["c", "a", "b"])
    assert (x, y) == (["c", "a", "b"], ["b", "a", "c"])
    assert z == [[0.21, 0.01, 0.11], [0.2, 0.0, 0.1], [0.22, 0.02, 0.12]]  # z[k][j]: x[j] predicting y[k]


def test_patterns_scores_only_when_asked_and_shows_title_heatmap_and_compare_outlet(views, compared):
    rng = np.random.default_rng(2)
    a = rng.normal(size=300)
    df = pd.DataFrame({"a": a, "twice": a * 2, "noise": rng.normal(size=300)})
    hint, reducer = views.patterns(df, "ignored positional", hobrick="h").children
    assert hint.code == "qvx.patterns(df)"
    assert not find(reducer, views.RanvikHeatmap)  # no scoring while the view is built
    reducer.render_selection(["twice", "a"])
    (heatmap,) = find(reducer, views.RanvikHeatmap)
    title, outlet, compare_outlet = heatmap.children
    assert title.value.startswith("Each cell shows the <b><a href=") and title.value.endswith(
        "</b> of the feature on the x axis for the target on the y axis.")
    figure = figure_of(outlet)
    assert (list(figure.data[0].x), list(figure.data[0].y)) == (["twice", "a"], ["a", "twice"])
    z = figure.data[0].z
    assert z[1][0] == 1 and z[0][1] == 1 and z[0][0] > 0.9  # each predicts itself; twice predicts a
    assert [w.value for w in compare_outlet.children][0].find(CLICK_HINT) >= 0
    click(figure, "a", "twice")
    assert [(c[1], c[2], c[3]) for c in compared] == [("a", "twice", {"hobrick": "h"})]


def test_the_heatmap_shows_the_single_scores_and_reads_each_column_once(views, monkeypatch):
    from quorvex.config import option_context

    rvk = views.rvk
    rng = np.random.default_rng(6)
    n = 6_000  # more rows than a score samples
    base = rng.normal(size=n)
    words = np.array(["low", "mid", "high", None], dtype=object)
    df = pd.DataFrame({
        "num": np.where(rng.random(n) < 0.1, np.nan, base),
        "word": words[np.clip((base + 2).astype(int), 0, 3)],
        "text": pd.Series([f"t{v}" for v in rng.integers(0, 300, size=n)], dtype="string"),
        "kind": pd.Categorical(np.where(base > 0.5, "b", "a")),
        "when": pd.Timestamp("2024-01-01") + pd.to_timedelta((base * 9).round(), unit="D"),
        "flag": base + rng.normal(size=n) > 0,
        "empty": np.nan,  # its pairs cannot be scored
    })
    read = []
    init = rvk._Encoded.__init__
    monkeypatch.setattr(rvk._Encoded, "__init__",
                        lambda self, series, *a, **k: read.append(series.name) or init(self, series, *a, **k))
    selection = ["flag", "num", "empty", "word"]  # every column of the frame is a feature
    rvk._forget()
    with option_context("global.random_seed", 7):
        heatmap = views.RanvikHeatmap(df, df_column_indices=selection)
    assert sorted(read) == sorted(df.columns)  # each column read and encoded once
    z = figure_of(heatmap.children[1]).data[0].z
    rvk._forget()
    assert [list(row) for row in z] == [
        [rvk.score(df, x, y, random_seed=7, invalid_score=0)["ranvik"] for x in selection] for y in selection[::-1]
    ]
    assert z[1][1] == 0 and 0 < z[0][1] < 1  # num predicting the empty column: the error score; num predicting word


@pytest.fixture(scope="module")
def numbers():
    rng = np.random.default_rng(4)
    n = 5001
    a = rng.normal(size=n)
    return pd.DataFrame({"a": a, "text": ["t"] * n, "neg": -a, "const": 1.0, "c": rng.normal(size=n)})


def correlation_figure(views, df, selection, **kwargs):
    compare_outlet = widgets.VBox()
    outlet = views.correlation_heatmap(df, df_column_indices=selection, compare_outlet=compare_outlet, **kwargs)
    caption, heatmap = outlet.children
    assert caption.value == "Pearson correlation"
    return figure_of(heatmap)


def test_correlations_of_the_selected_numeric_columns(views, numbers):
    out = views.correlations(numbers, "target column passed by the overview", hobrick="h")
    hint, reducer, compare_outlet = out.children
    assert hint.code == "qvx.correlations(df)" and CLICK_HINT in compare_outlet.children[0].value
    assert list(reducer.df.columns) == ["a", "neg", "const", "c"]  # numeric columns, all rows
    figure = figure_of(reducer)
    trace = figure.data[0]
    # the constant column has no correlation and is left out; the diagonal is 1
    assert list(trace.x) == list(trace.y) == ["a", "neg", "c"]
    assert (trace.zmin, trace.zmax, figure.layout.yaxis.autorange, figure.layout.xaxis.title.text) == (
        -1, 1, "reversed", "")
    assert np.allclose(np.diag(np.asarray(trace.z, dtype=float)), 1) and trace.z[0][1] == pytest.approx(-1)


@pytest.mark.parametrize("dtype", ["complex64", "complex128", "clongdouble"])
def test_correlations_leave_out_complex_columns_of_every_width_without_a_warning(views, dtype):
    df = pd.DataFrame({"z": np.array([1 + 1j, 2 - 1j, 3j, 0j] * 6, dtype=dtype), "a": np.arange(24.0),
                       "b": np.arange(24.0) ** 2})
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        warnings.simplefilter("default", DeprecationWarning)  # a kernel hides those of library code
        hint, reducer, compare_outlet = views.correlations(df).children
        assert list(reducer.df.columns) == ["a", "b"]
        assert list(figure_of(reducer).data[0].x) == ["a", "b"]


@pytest.mark.parametrize("rows, sampled", [(5000, False), (5001, True)])
def test_correlations_sample_above_5000_rows_with_the_seed(views, numbers, rows, sampled):
    from quorvex.config import option_context

    df = numbers.iloc[:rows]
    full = df[["a", "c"]].corr().iloc[0, 1]
    seen = {}
    for seed in (1, 1, 2):
        with option_context("global.random_seed", seed):
            seen.setdefault(seed, []).append(correlation_figure(views, df, ["a", "c"]).data[0].z[0][1])
    assert seen[1][0] == seen[1][1]
    # leaving out any one row changes the correlation, and another seed leaves out another row
    assert (seen[1][0] != pytest.approx(full)) == sampled and (seen[1][0] != seen[2][0]) == sampled


def test_a_constant_single_column_gives_an_empty_heatmap(views, numbers):
    assert list(correlation_figure(views, numbers, ["const"]).data[0].x) == []
    assert [list(row) for row in correlation_figure(views, numbers, ["c"]).data[0].z] == [[1.0]]


def test_a_pair_without_a_correlation_reaches_the_front_end_as_an_empty_cell(views):
    # a and b share no row; the widget's messages are JSON, which has no NaN
    df = pd.DataFrame({"a": [1.0, 2.0, 3.0, None, None, None], "b": [None, None, None, 1.0, 2.0, 3.0],
                       "c": [1.0, 3.0, 2.0, 5.0, 4.0, 6.0]})
    figure = correlation_figure(views, df, ["a", "b", "c"])
    assert list(figure.data[0].x) == ["a", "b", "c"]
    assert figure.data[0].z[0][1] is None and figure.data[0].z[0][0] == 1
    json.dumps(figure.get_state()["_widget_data"], allow_nan=False, default=str)
