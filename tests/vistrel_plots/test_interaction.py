"""The sliders of the binned and class views: what each one re-bins and what it leaves as drawn."""
import numpy as np
import pandas as pd
import pytest
from plots_kit import figure_of, sliders_of


@pytest.fixture
def pair():
    rng = np.random.default_rng(11)
    return pd.DataFrame({"x": rng.uniform(0, 100, 300), "y": rng.uniform(-1, 1, 300),
                         "c": rng.choice(["a", "b", "c"], 300)})


@pytest.mark.parametrize("view", ["hexbin", "numeric_to_numeric_ppplot"])
def test_each_slider_rebins_the_heatmap_and_its_own_bars(views, pair, view):
    widget = getattr(views, view)(pair, "x", "y")
    fig = figure_of(widget)
    y_slider, x_slider = sliders_of(widget)
    assert (x_slider.orientation, y_slider.orientation) == ("horizontal", "vertical")
    right_before = (tuple(fig.data[2].x), tuple(fig.data[2].y))

    x_slider.value = 4
    # the heatmap holds the 5 edges of 4 bins, the bars one lower bound each
    assert len(fig.data[0].x) == 5 and len(fig.data[1].x) == 4 and np.asarray(fig.data[0].z).shape == (10, 4)
    assert (tuple(fig.data[2].x), tuple(fig.data[2].y)) == right_before
    top_after_x = tuple(fig.data[1].y)

    y_slider.value = 3  # keeps the moved x bin number
    assert np.asarray(fig.data[0].z).shape == (3, 4) and len(fig.data[2].y) == 3
    assert tuple(fig.data[1].y) == top_after_x


def test_predictive_heatmap_rounds_frequencies_and_blanks_zero_tiles(views):
    # the x bin [0, 1) holds 250 rows, one of them in the upper y bin: 0.004 rounds to 0
    df = pd.DataFrame({"x": [0.0] * 250 + [2.0], "y": [0.0] * 249 + [2.0, 2.0]})
    fig = figure_of(views.numeric_to_numeric_ppplot(df, "x", "y"))
    z = np.asarray(fig.data[0].z, dtype=float)
    assert z[0, 0] == 1.0 and np.isnan(z[-1, 0]) and z[-1, -1] == 1.0
    assert "Col. Freq.: 0" in fig.data[0].hovertext[-1][0]
    counts = figure_of(views.hexbin(df, "x", "y"))
    assert np.asarray(counts.data[0].z, dtype=float)[-1, 0] == 1 and "Count: 1" in counts.data[0].hovertext[-1][0]


def test_category_heatmap_slider_rebins_columns_only(views, pair):
    widget = views.numeric_to_cat10_ppplot(pair, "x", "c")
    fig = figure_of(widget)
    (slider,) = sliders_of(widget)
    assert (slider.value, slider.min, slider.max, slider.readout_format) == (10, 2, 100, "d")
    rows, right = tuple(fig.data[0].y), tuple(fig.data[2].x)
    slider.value = 5
    z = np.asarray(fig.data[0].z)
    assert len(fig.data[0].x) == 6 and z.shape == (3, 5) and len(fig.data[1].y) == 5
    np.testing.assert_allclose(z.sum(axis=0), 1, atol=0.02)  # rounded shares of each x bin
    assert tuple(fig.data[0].y) == rows and tuple(fig.data[2].x) == right
    assert list(fig.layout.yaxis3.tickvals) == ["", "", ""]


def bars_of(trace):
    """(lower bounds, widths, values) of a histogram's bars, each standing on its bin."""
    assert trace.type == "bar" and trace.offset == 0
    positions, values = (trace.x, trace.y) if trace.orientation == "v" else (trace.y, trace.x)
    return np.asarray(positions), np.asarray(trace.width), list(values)


def assert_numpy_bins(trace, column, n):
    """The trace's bars stand on numpy's n bins over the column; their values are returned."""
    edges = np.histogram_bin_edges(column, bins=n)
    positions, widths, values = bars_of(trace)
    np.testing.assert_allclose(positions, edges[:-1])
    np.testing.assert_allclose(positions + widths, edges[1:])
    return values, edges


def test_two_class_histograms_share_their_bins(views, pair):
    pair.loc[pair.c == "c", "c"] = "b"
    pair.loc[0, "c"] = "z"  # a third class: a bar, but no histogram
    widget = views.cat2_to_numeric_ppplot(pair, "c", "x", same_y_axis=True)
    fig = figure_of(widget)
    assert [t.name for t in fig.data[:2]] == ["a", "b"] and list(fig.data[2].x) == ["a", "b", "z"]
    assert fig.layout.xaxis.autorange == "reversed"
    assert figure_of(views.cat2_to_numeric_ppplot(pair, "c", "x")).layout.xaxis.autorange is None
    (slider,) = sliders_of(widget)
    for n in (10, 4):
        slider.value = n
        for trace, cls in zip(fig.data[:2], "ab"):
            assert trace.orientation == "h" and trace.hoverinfo == "none"
            # the bins of every row, the third class's among them
            counts, edges = assert_numpy_bins(trace, pair.x, n)
            assert counts == np.histogram(pair.x[pair.c == cls], bins=edges)[0].tolist()


def test_share_histograms_add_up_to_100_and_follow_the_slider(views, pair):
    pair.loc[pair.x.between(40, 60), "x"] = 30.0  # empty bins in the middle: no share bar there
    widget = views.numeric_to_cat2_ppplot(pair, "x", "c")
    fig = figure_of(widget)
    shares, numeric = fig.data[:-2], fig.data[-2]
    assert [t.name for t in shares] == ["a", "b", "c"]
    assert fig.layout.yaxis.ticksuffix == "%" and fig.layout.legend.orientation == "h"
    (slider,) = sliders_of(widget)
    assert (slider.value, slider.max) == (10, views.MAX_N_BINS)
    for n in (10, 7):
        slider.value = n
        totals, edges = assert_numpy_bins(numeric, pair.x, n)
        assert totals == np.histogram(pair.x, bins=n)[0].tolist() and 0 in totals
        for trace in shares:
            values, _ = assert_numpy_bins(trace, pair.x, n)
            rows = np.histogram(pair.x[pair.c == trace.name], bins=edges)[0]
            assert values == [100 * r / t if t else None for r, t in zip(rows, totals)]
            assert "Share: " in trace.hovertext[0] and "[" in trace.hovertext[0]
        filled = [k for k, t in enumerate(totals) if t]
        np.testing.assert_allclose([sum(t.y[k] for t in shares) for k in filled], 100)
        assert numeric.hovertext[0].endswith(f"Count: {totals[0]:,}")
    assert fig.data[-1].type == "bar" and fig.data[-1].orientation == "h"


@pytest.mark.parametrize(
    "classes, expected",
    [
        pytest.param([2, 1, 2, 1], ["c 1", "c 2"], id="sorted"),
        # the missing class named by what pandas keeps for it: NaN in a "str" column, None in an object one
        pytest.param(["b", None, "a", "b"], ["c b", None, "c a"], id="unorderable: first appearance"),
    ],
)
def test_class_histograms_order_and_shared_bins(views, classes, expected):
    df = pd.DataFrame({"n": [1.0, 2.0, 3.0, np.nan], "c": classes})
    expected = [name or f"c {df['c'][1]}" for name in expected]
    fig = views.stacked_histogram(df, "n", "c").children[0]
    assert [t.name for t in fig.data] == expected
    for trace in fig.data:
        assert_numpy_bins(trace, [1.0, 2.0, 3.0], 10)
    assert sum(sum(t.y) for t in fig.data) == 3  # the row without a number counts nowhere
    assert fig.layout.yaxis.fixedrange is True and fig.layout.barmode == "stack"


MISSING_CLASSES = [
    # named by what pandas keeps for a missing text: NaN in a "str" column (pandas 3), None in an object one
    pytest.param(["p", "q", None, None, "p", None], None, id="str: None"),
    pytest.param(pd.Series(["p", "q", None, np.nan, "p", None], dtype=object), "cls None", id="object: None and NaN"),
    pytest.param([1.0, 2.0, np.nan, np.nan, 1.0, np.nan], "cls nan", id="float: NaN"),
    pytest.param(pd.array([True, False, None, None, True, None], dtype="boolean"), "cls <NA>", id="boolean: NA"),
]


@pytest.mark.parametrize("view", ["stacked_histogram", "compare_numeric_split_by_cat2"])
@pytest.mark.parametrize("classes, missing_name", MISSING_CLASSES)
def test_the_missing_class_holds_the_rows_whose_class_is_missing(views, view, classes, missing_name):
    df = pd.DataFrame({"num": [1.0, 2.0, 3.0, 4.0, 5.0, 6.0], "cls": classes})
    missing_name = missing_name or f"cls {df['cls'][2]}"
    fig = figure_of(getattr(views, view)(df, "num", "cls"))
    rows = {t.name: sum(t.y) for t in fig.data}
    assert rows[missing_name] == 3 and sum(rows.values()) == 6 and len(rows) == 3
    (missing,) = [t for t in fig.data if t.name == missing_name]
    own = view == "compare_numeric_split_by_cat2"  # each class binned over its own values
    counts, _ = assert_numpy_bins(missing, [3.0, 4.0, 6.0] if own else df.num, 10)
    assert counts == np.histogram([3.0, 4.0, 6.0], bins=10 if own else np.histogram_bin_edges(df.num, 10))[0].tolist()


def test_box_and_violin_plot_types(views, frame):
    box = views.boxplot(frame, "cat", "num")
    assert all(t.boxpoints is False for t in box.data if t.type == "box")
    violin = views.violin_plot(frame, "cat", "num")
    assert all(t.box.visible and t.meanline.visible for t in violin.data if t.type == "violin")
    assert violin.data[-1].name == "num (total)" and violin.data[-1].showlegend is False
    same = views.box_or_violin_plot(frame, "cat", "num", plot_type="box")
    assert [t.to_plotly_json().keys() for t in same.data] == [t.to_plotly_json().keys() for t in box.data]
    np.testing.assert_array_equal(same.data[0].y, box.data[0].y)
    with pytest.raises(TypeError, match="plot_type"):
        views.boxplot(frame, "cat", "num", plot_type="violin")


def test_box_plot_categories_follow_value_counts(views):
    df = pd.DataFrame({"g": [3, 1, 1, 2, 2, 2, np.nan], "v": [1.0, 2.0, np.nan, 4.0, 5.0, 6.0, 7.0]})
    fig = views.boxplot(df, "g", "v")
    assert [t.name for t in fig.data[:-2]] == ["2.0", "3.0", "1.0"] and list(fig.data[-2].y) == [3, 1, 1]
    empty = views.boxplot(df.iloc[:0], "g", "v")
    assert [t.type for t in empty.data] == ["bar", "box"]


def test_scatter_draws_at_most_10000_rows_seeded(views):
    from quorvex.config import get_option, set_option

    big = pd.DataFrame({"a": np.arange(12000.0), "b": np.arange(12000.0) * 2})
    first, second = (views.scatter(big, "a", "b").children[0] for _ in range(2))
    assert len(first.df) == 10000 and "we randomly sampled 10,000 rows." in first.children[0].value
    np.testing.assert_array_equal(figure_of(first).data[0].x, figure_of(second).data[0].x)
    seed = get_option("global.random_seed")
    try:
        set_option("global.random_seed", seed + 1)
        other = views.scatter(big, "a", "b").children[0]
    finally:
        set_option("global.random_seed", seed)
    assert not np.array_equal(figure_of(first).data[0].x, figure_of(other).data[0].x)
    small = views.scatter(big.iloc[:50], "a", "b").children[0]
    assert len(small.children) == 1 and len(figure_of(small).data[0].x) == 50


def _spans(bars):
    """(start, end) of each bar along its position axis, as plotly draws it."""
    assert bars.offset == 0
    return [(p, p + w) for p, w in zip(bars.x if bars.orientation == "v" else bars.y, bars.width)]


@pytest.mark.parametrize("view", ["hexbin", "numeric_to_numeric_ppplot", "numeric_to_cat10_ppplot"])
def test_tiles_and_bars_span_their_bins_on_the_axes(views, view):
    # 1 to 5, 20 rows each: the rows at the maximum lie in the bin [4.6, 5], not around 4.6
    df = pd.DataFrame({"x": np.repeat([1.0, 2.0, 3.0, 4.0, 5.0], 20), "y": np.tile([-2.0, 0.5, 2.0, 1.0], 25),
                       "c": np.tile(["a", "b"], 50)})
    widget = getattr(views, view)(df, "x", "c" if view == "numeric_to_cat10_ppplot" else "y")
    fig = figure_of(widget)
    for n_bins in (10, 7):
        x_edges = np.histogram_bin_edges(df.x, bins=n_bins)
        np.testing.assert_allclose(fig.data[0].x, x_edges)  # each tile from one edge to the next
        np.testing.assert_allclose(_spans(fig.data[1]), np.column_stack([x_edges[:-1], x_edges[1:]]))
        if view != "numeric_to_cat10_ppplot":
            y_edges = np.histogram_bin_edges(df.y, bins=10)
            np.testing.assert_allclose(fig.data[0].y, y_edges)
            np.testing.assert_allclose(_spans(fig.data[2]), np.column_stack([y_edges[:-1], y_edges[1:]]))
            assert fig.layout.xaxis2.matches == "x" and fig.layout.yaxis3.matches == "y"
        sliders_of(widget)[-1].value = 7  # the x slider


@pytest.mark.parametrize("view, columns", [("hexbin", ("x", "y")), ("numeric_to_numeric_ppplot", ("x", "y")),
                                           ("numeric_to_cat10_ppplot", ("x", "c")),
                                           ("cat2_to_numeric_ppplot", ("c", "x")),
                                           ("numeric_to_cat2_ppplot", ("x", "c"))])
def test_a_slider_move_reaches_the_page_as_one_change(views, pair, view, columns, monkeypatch):
    # the tiles and the bars of the new bins are drawn together, never a heatmap of the new
    # bins over bars of the old ones, nor one histogram re-binned beside another not yet
    widget = getattr(views, view)(pair, *columns)
    fig = figure_of(widget)
    sent = []
    for kind in ("_send_restyle_msg", "_send_relayout_msg", "_send_update_msg"):
        monkeypatch.setattr(fig, kind, lambda *args, kind=kind, **kwargs: sent.append(kind))
    sliders_of(widget)[-1].value = 5
    assert sent == ["_send_update_msg"]


@pytest.mark.parametrize("view, columns", [("cat2_to_numeric_ppplot", ("c", "x")),
                                           ("numeric_to_cat2_ppplot", ("x", "c"))])
def test_a_slider_move_counts_the_column_read_when_the_view_was_built(views, pair, view, columns, monkeypatch):
    widget = getattr(views, view)(pair, *columns)

    def read_again(*args, **kwargs):
        raise AssertionError("the column is read again")

    monkeypatch.setattr(pd, "to_numeric", read_again)
    monkeypatch.setattr(pd.Series, "to_numpy", read_again)
    sliders_of(widget)[-1].value = 5
    assert len(figure_of(widget).data[0].x) == 5
