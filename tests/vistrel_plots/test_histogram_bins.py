"""The bars of the class histograms: counted in the kernel, each bar the rows that numpy's
`histogram` puts in its bin, with numpy's n equal-width bins (those of the heatmaps and
summaries), for columns of every range and magnitude. Then `_get_bin_settings`, the plotly
bin setting the plot helpers still offer, as plotly.js counts with it: n bars, every finite
value in one."""
import math
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

from plots_kit import numpy_edges
from quorvex.vistrel import utils

rng = np.random.default_rng(11)

# ---------------------------------------------------------------- plotly.js' histogram rule
# (src/traces/histogram/calc.js, src/lib/search.js findBin, src/lib/increment.js), in doubles as
# JavaScript computes them


def js_string(x):
    """JavaScript's String() of a finite number."""
    if x == 0:
        return "0"
    sign, digits, exponent = Decimal(repr(abs(x))).normalize().as_tuple()
    digits = "".join(map(str, digits))
    k, point = len(digits), len(digits) + exponent  # x = 0.digits * 10**point
    text = ("-" if x < 0 else "")
    if k <= point <= 21:
        return text + digits + "0" * (point - k)
    if 0 < point <= 21:
        return text + digits[:point] + "." + digits[point:]
    if -6 < point <= 0:
        return text + "0." + "0" * -point + digits
    mantissa = digits[0] + ("." + digits[1:] if k > 1 else "")
    return f"{text}{mantissa}e{'+' if point > 0 else '-'}{abs(point - 1)}"


def js_increment(x, delta):
    scale = 1 / abs(delta)
    new = (scale * x + scale * delta) / scale if scale > 1 else x + delta
    if len(js_string(new)) > 16 and len(js_string(new)) >= len(js_string(x)) + len(js_string(delta)):
        rounded = f"{new:.11e}"  # toPrecision(12), kept unless written with "e+"
        if int(rounded.split("e")[1]) < 12:
            new = float(rounded)
    return new


def plotly_counts(values, bins):
    """The bar heights plotly.js draws for a histogram of `values` with these bins."""
    start, size = bins["start"], bins["size"]
    edge, end = start, bins["end"] + (start - js_increment(start, size)) / 1e6
    n_bins = 0
    while edge < end:
        after = js_increment(edge, size)
        n_bins += 1
        if after <= edge:
            break
        edge = after
    counts = [0] * n_bins
    for v in values:
        if math.isfinite(v):
            k = math.floor((v - start) / size + 1e-9)
            if 0 <= k < n_bins:
                counts[k] += 1
    return counts


def test_the_rule_loses_the_maximum_of_bins_ending_a_hair_above_it():
    # the rows the issue counted in Chromium (gd.calcdata): the emulation agrees
    assert plotly_counts([1.0, 2.0], dict(start=1.0, end=2 + 1e-10, size=0.1)) == [1] + [0] * 9
    ratings = np.repeat(np.arange(1.0, 6.0), 20)
    assert sum(plotly_counts(ratings, dict(start=1.0, end=5 + 4e-10, size=0.4))) == 80
    assert sum(plotly_counts(ratings, dict(start=1.0, end=5.4, size=0.4))) == 100
    assert sum(plotly_counts(np.arange(101) / 10, dict(start=0.0, end=10 + 1e-9, size=1.0))) == 100
    assert js_string(0.1 + 0.2) == "0.30000000000000004" and js_string(1.5e-7) == "1.5e-7"
    assert js_string(1e21) == "1e+21" and js_string(-123e-9) == "-1.23e-7" and js_string(2.0**53) == "9007199254740992"


# ---------------------------------------------------------------- the bins

COLUMNS = [
    # (values, whether numpy's bins are drawn: a column too narrow for its magnitude is widened)
    pytest.param(np.repeat(np.arange(1, 6), [3, 5, 8, 13, 40]), True, id="integers 1..5, many at the max"),
    pytest.param(np.array([1.0, 2.0]), True, id="README frame"),
    pytest.param(np.arange(101) / 10, True, id="tenths 0..10"),
    pytest.param(np.append(rng.normal(50, 15, 300), [95.0] * 30), True, id="float"),
    pytest.param(np.full(25, 7.0), True, id="constant"),
    pytest.param(np.full(25, 0.0), True, id="constant zero"),
    pytest.param(np.array([-3.5]), True, id="single row"),
    pytest.param(np.append(-np.arange(1, 40.0) ** 2, [-1.0] * 20), True, id="negative"),
    pytest.param(np.append(rng.uniform(-3e15, 1e15, 200), [1e15] * 20), True, id="huge span"),
    pytest.param(np.append(np.arange(30) * 3e-14, [8.7e-13] * 20), True, id="tiny span"),
    pytest.param(np.append(1e6 + np.arange(20.0), [1e6 + 19] * 20), True, id="offset"),
    pytest.param(np.append(np.arange(7, dtype="int64") * 10**14, [6 * 10**14] * 9), True, id="int64 huge"),
    pytest.param(np.full(12, 1e15), False, id="constant huge"),
    pytest.param(np.array([2.0**53, 2.0**53 + 2, 2.0**53 + 2]), False, id="ids near 2**53"),
    pytest.param(np.array([1.0, 1.0 + 2e-12, 1.0 + 2e-12]), False, id="narrower than its magnitude"),
]


@pytest.mark.parametrize("values, as_numpy", COLUMNS)
@pytest.mark.parametrize("n", [1, 2, 3, 7, 10, 64, 100])
def test_plotly_draws_n_bars_holding_every_finite_value(values, as_numpy, n):
    bins = utils._get_bin_settings(pd.Series(values), n)
    counts = plotly_counts(values.astype(float), bins)
    assert len(counts) == n
    assert sum(counts) == len(values)
    if as_numpy:
        assert counts == numpy_bin_counts(values, n)


def numpy_bin_counts(values, n):
    """Rows per bin of numpy's n equal-width bins, a value within rounding below an edge (0.3 at
    0.1 * 3 = 0.30000000000000004) counted in the bin the edge opens, as it reads."""
    edges = np.histogram_bin_edges(values.astype(float), bins=n)
    k = np.floor((values.astype(float) - edges[0]) / (edges[1] - edges[0]) + 1e-9).astype(int)
    return np.bincount(np.minimum(k, n - 1), minlength=n).tolist()


def test_missing_and_infinite_values_leave_the_bins_finite():
    series = pd.Series([1.0, np.inf, 3.0, -np.inf, np.nan, 3.0])
    bins = utils._get_bin_settings(series, 2)
    assert all(math.isfinite(v) for v in bins.values())
    assert plotly_counts(series, bins) == [1, 2]
    nullable = pd.Series([5, None, 5, 1], dtype="Int64")
    assert plotly_counts([5, 5, 1], utils._get_bin_settings(nullable, 4)) == [1, 0, 0, 2]


def test_a_column_without_finite_values_gets_bins_all_the_same():
    bins = utils._get_bin_settings(pd.Series([np.nan, np.inf]), 10)
    assert all(math.isfinite(v) for v in bins.values()) and bins["size"] > 0


# ---------------------------------------------------------------- the bars of the views

EDGE_CASES = [
    # where plotly.js' own binning put rows in other bars than numpy
    pytest.param(1 + rng.integers(0, 40, 400) * 1e-12, id="narrow range"),
    pytest.param(np.array([0.0, 4.999997, 10.0]), id="a value a few millionths of a bin below an edge"),
    pytest.param(np.append(rng.uniform(0, 1, 100), [0.3 - 2.4e-7, 0.7 - 2.4e-7]), id="values just below edges"),
    pytest.param(1e12 + np.arange(10000.0), id="epoch milliseconds"),
    pytest.param(1.7e12 + 37 * np.arange(3000.0), id="epoch milliseconds, 37 apart"),
]

# columns that doubles cannot cut into every bin count asked: the views draw as many bins as they can
NARROW_FOR_THEIR_MAGNITUDE = [
    pytest.param(np.arange(24) + 1_700_000_000_000_000_000, id="epoch nanoseconds, a day's 24 of them"),
    pytest.param(np.arange(24, dtype="uint64") + np.uint64(2**64 - 1000), id="uint64 near 2**64"),
    pytest.param(1e9 + np.arange(41) * 1.2e-7, id="floats a few doubles apart"),
    pytest.param(2**62 + np.arange(41), id="int64 near 2**62"),
    pytest.param(2**53 + np.arange(7), id="ids from 2**53, one apart"),
    pytest.param(np.full(5, 1e17), id="constant beyond 2**53"),
    # 27 gaps between doubles, the upper ones half as wide as the lower: cut into 27 even bins, edges fall together
    pytest.param(np.array([-1.0000000000000002, -0.9999999999999971]), id="a few doubles across -1"),
]


def numpy_counts(values, n, edges=None):
    return np.histogram(values, bins=numpy_edges(values, n) if edges is None else edges)[0].tolist()


def assert_on_bins(bars, edges):
    positions, widths = np.asarray(bars["x"]), np.asarray(bars["width"])
    assert bars["offset"] == 0 and len(positions) == len(edges) - 1 and (widths > 0).all()
    np.testing.assert_array_equal(positions, edges[:-1])
    np.testing.assert_allclose(positions + widths, edges[1:], rtol=1e-15, atol=0)


@pytest.mark.parametrize("values", [pytest.param(p.values[0], id=p.id) for p in COLUMNS] + EDGE_CASES
                         + NARROW_FOR_THEIR_MAGNITUDE)
@pytest.mark.parametrize("n", [1, 2, 3, 7, 10, 64, 100])
def test_every_bar_holds_the_rows_numpy_puts_in_its_bin(values, n):
    column = pd.Series(values)  # in its own dtype: int64 and uint64 columns are read as float64
    values = values.astype(float)
    codes = np.arange(len(values)) % 3 - 1  # two classes and rows of neither, which shape the bins too
    edges = numpy_edges(values, n)
    for code, bars in enumerate(utils._class_bars(column, codes, 2, n, "v")):
        assert_on_bins(bars, edges)
        assert bars["y"] == numpy_counts(values[codes == code], n, edges)
    every_row_a_class = np.arange(len(values)) % 2
    *shares, totals = utils._share_bars(column, every_row_a_class, 2, n, "v")
    assert totals["y"] == numpy_counts(values, n) and sum(totals["y"]) == len(values)
    for code, bars in enumerate(shares):
        assert_on_bins(bars, edges)
        rows = numpy_counts(values[every_row_a_class == code], n, edges)
        assert bars["y"] == [100 * r / t if t else None for r, t in zip(rows, totals["y"])]
    # stacked, each class stands on the classes before it in its own bin: plotly.js would stack
    # bins a few doubles wide onto their neighbours
    first, second = utils._class_bars(column, codes, 2, n, "v", stacked=True)
    assert first["base"] == [0] * len(edges[:-1]) and second["base"] == first["y"]
    assert shares[0]["base"] == [0] * len(edges[:-1])
    assert shares[1]["base"] == [s or 0 for s in shares[0]["y"]] and totals["base"] == [0] * len(edges[:-1])
    # each class over bins of its own values
    for code, bars in enumerate(utils._class_bars(column, codes, 2, n, "v", own_bins=True)):
        own = values[codes == code]
        assert_on_bins(bars, numpy_edges(own, n) if len(own) else np.array([0.0]))
        assert bars["y"] == numpy_counts(own, n) if len(own) else bars["y"] == []


def test_bars_count_finite_values_and_lie_along_their_orientation():
    values = pd.Series([1.0, np.inf, 3.0, -np.inf, np.nan, 3.0, 2.0])
    left, right = utils._class_bars(values, np.array([0, 0, 0, 1, 1, 1, -1]), 2, 2, "n", orientation="h")
    assert (left["orientation"], left["x"], left["y"]) == ("h", [1, 1], [1.0, 2.0])
    assert right["x"] == [0, 1] and right["hovertext"] == ["n: [1, 2)<br>Count: 0", "n: [2, 3]<br>Count: 1"]
    # a class without a finite value has no bins of its own
    (own,) = utils._class_bars(pd.Series([np.nan, np.inf]), np.array([0, 0]), 1, 10, "n", own_bins=True)
    assert own["x"] == own["y"] == own["width"] == []
    (empty,) = utils._class_bars(pd.Series([], dtype=float), np.array([], dtype="int64"), 1, 10, "n")
    assert empty["y"] == []


def test_hover_texts_tell_the_bins_apart_at_every_magnitude():
    epoch = pd.Series(1e12 + np.arange(10000.0))
    (bars,) = utils._class_bars(epoch, np.zeros(10000, dtype="int64"), 1, 10, "<t>")
    assert bars["hovertext"][0] == "&lt;t&gt;: [1e+12, 1.000000001e+12)<br>Count: 1,000"
    assert len(set(bars["hovertext"])) == 10
    share, totals = utils._share_bars(pd.Series([1.0, 2.0, 5.0]), np.zeros(3, dtype="int64"), 1, 4, "<t>")
    assert share["hovertext"] == ["&lt;t&gt;: [1, 2)<br>Share: 100.0% (1 of 1 rows)",
                                  "&lt;t&gt;: [2, 3)<br>Share: 100.0% (1 of 1 rows)", "",
                                  "&lt;t&gt;: [4, 5]<br>Share: 100.0% (1 of 1 rows)"]
    assert totals["hovertext"] == ["&lt;t&gt;: [1, 2)<br>Count: 1", "&lt;t&gt;: [2, 3)<br>Count: 1",
                                   "&lt;t&gt;: [3, 4)<br>Count: 0", "&lt;t&gt;: [4, 5]<br>Count: 1"]


# ---------------------------------------------------------------- the views, whatever the column's magnitude

def bins_note(figure):
    return " ".join(a.text for a in figure.layout.annotations if a.name == "bins note")


def assert_drawn(figure, bars, values, n, label="x"):
    """The bars stand on the bins doubles can cut the column into, each holding numpy's rows, every
    finite row in one; the figure says so where there are fewer bins than asked."""
    edges = numpy_edges(values, n)
    assert_on_bins(bars, edges)
    assert bars["y"] == numpy_counts(values.astype(float), n, edges)
    assert sum(bars["y"]) == np.isfinite(values.astype(float)).sum()
    drawn = len(edges) - 1
    assert bins_note(figure) == ("" if drawn == n else f"{label}: {drawn} bin{'s' * (drawn > 1)} drawn, not {n}: "
                                 "64-bit floats cannot cut its range finer")


def trace_bars(trace):
    return dict(x=list(trace.x), y=list(trace.y), width=list(trace.width), offset=trace.offset)


COLUMNS_OF_THE_VIEWS = NARROW_FOR_THEIR_MAGNITUDE + [
    pytest.param(np.append(rng.normal(0, 1, 97), [np.inf, -np.inf, np.nan]), id="ordinary, with infinite values")]


@pytest.mark.parametrize("values", COLUMNS_OF_THE_VIEWS)
def test_the_summary_histogram_draws_every_row_at_every_bin_count(views, values):
    from quorvex.vistrel.interactive_histogram import InteractiveHistogram

    histogram = InteractiveHistogram(pd.DataFrame({"x": values}), "x")
    for n in [views.DEFAULT_N_BINS, 60, 100, 2]:
        histogram.slider.value = n
        bars, edges = histogram.figure.data[0], numpy_edges(values, n)
        assert_drawn(histogram.figure, trace_bars(bars), values, n)
        # the hover reads each bar's bin from its edges
        np.testing.assert_array_equal(np.asarray(bars.customdata), np.column_stack([edges[:-1], edges[1:]]))
    # the whole summary, statistics beside the histogram
    views.column_numeric_distribution(pd.DataFrame({"x": values}), "x")


def drawn_spans(trace):
    """Each bar's extent along x as plotly.js computes it, in doubles: from its position plus its offset (a bar
    given none is centred on its position) to that plus its width."""
    x, width = np.asarray(trace.x, dtype=float), np.asarray(trace.width, dtype=float)
    start = x + (-width / 2 if trace.offset is None else np.asarray(trace.offset, dtype=float))
    return start, start + width


# bins a few doubles wide at their magnitude, and edges near the largest double
MAGNITUDES = [
    pytest.param(pd.array([2**63 - 1 - k for k in range(200)], dtype="Int64"), id="Int64 just below 2**63"),
    pytest.param(2**53 + np.arange(200), id="from 2**53, one apart"),
    pytest.param(1_700_000_000_000_000_000 + 25 * np.arange(200), id="epoch nanoseconds within 5 microseconds"),
    pytest.param(1e15 + 0.125 * np.arange(200), id="from 1e15, an eighth apart"),
    pytest.param(np.array([0.5, 1e308, 1.0, -1e308]), id="near -1e308 and 1e308"),
    pytest.param(np.array([-1.0000000000000002, -0.9999999999999971]), id="a few doubles across -1"),
]


@pytest.mark.parametrize("values", MAGNITUDES)
def test_the_summary_histogram_stands_each_bar_on_its_bin_to_the_last_bit(values):
    from quorvex.vistrel.interactive_histogram import InteractiveHistogram

    histogram = InteractiveHistogram(pd.DataFrame({"x": values}), "x")
    floats = np.asarray(values, dtype=float)
    for n in [10, 41, 100, 2]:
        histogram.slider.value = n
        bars, edges = histogram.figure.data[0], numpy_edges(floats, n)
        start, end = drawn_spans(bars)
        assert (np.asarray(bars.width) > 0).all()
        np.testing.assert_array_equal(start, edges[:-1])
        np.testing.assert_array_equal(end, edges[1:])
        np.testing.assert_array_equal(np.asarray(bars.customdata), np.column_stack([edges[:-1], edges[1:]]))
        assert list(bars.y) == numpy_counts(floats, n, edges)


@pytest.mark.parametrize("values", COLUMNS_OF_THE_VIEWS)
def test_the_class_histograms_and_heatmaps_draw_every_row_at_every_bin_count(views, values):
    from plots_kit import figure_of, sliders_of

    df = pd.DataFrame({"x": values, "c": np.arange(len(values)) % 2, "y": np.arange(len(values)) % 7})
    stacked = views.stacked_histogram(df, "x", "c").children[0]
    bars = [trace_bars(t) for t in stacked.data]
    assert_drawn(stacked, dict(bars[0], y=[a + b for a, b in zip(bars[0]["y"], bars[1]["y"])]), values,
                 views.DEFAULT_N_BINS)

    shares = views.numeric_to_cat2_ppplot(df, "x", "c")
    hexbin = views.hexbin(df, "x", "y")
    for n in [60, 100]:
        sliders_of(shares)[0].value = n
        figure = figure_of(shares)
        assert_drawn(figure, trace_bars(figure.data[2]), values, n)
        x_slider = sliders_of(hexbin)[-1]
        assert x_slider.orientation == "horizontal"
        x_slider.value = n
        figure = figure_of(hexbin)
        assert_drawn(figure, trace_bars(figure.data[1]), values, n)


@pytest.mark.parametrize("values", COLUMNS_OF_THE_VIEWS + [
    pytest.param((1e6 + rng.random(400) * 3).astype("float32"), id="float32"),
    pytest.param(np.array([0.0, 5e-324, 1e-323, 2.5e-323, 1e-310]), id="denormal values"),
])
def test_the_drilldown_puts_every_row_in_numpy_bins(views, values):
    df = pd.DataFrame({"x": values, "s": [f"id{i % 60}" for i in range(len(values))]})
    slider, outlet = views.numeric_to_cat_drilldown(df, "x", "s").children
    for n in [10, 97, 100, 2]:
        slider.children[0].value = n
        *note, table = outlet.children
        table = table.children[0].get_changed_df()
        edges = numpy_edges(values, n)
        assert [b.left for b in table["binned x"]] == edges[:-1].tolist()
        assert table["Subset row count"].tolist() == numpy_counts(values.astype(float), n, edges)
        assert table["Subset row count"].sum() == np.isfinite(values.astype(float)).sum()
        assert len(note) == (len(edges) - 1 < n)
