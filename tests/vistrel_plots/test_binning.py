"""The heatmap binning helpers, counted by the C++ kernel: numpy's histogram bins, missing values nowhere."""
import numpy as np
import pandas as pd
import pytest

from plots_kit import numpy_edges
from quorvex.vistrel import utils

rng = np.random.default_rng(3)
PAIRS = [
    pytest.param(rng.normal(size=500), rng.exponential(size=500), (10, 7), id="continuous"),
    # integers land on inner edges: a value on an edge belongs to the bin it opens
    pytest.param(np.arange(100.0) % 10, np.arange(100.0) // 10, (5, 9), id="values on edges"),
    pytest.param(np.full(20, 4.0), np.linspace(0, 1, 20), (3, 4), id="constant column"),
    pytest.param(np.array([2.5]), np.array([-1.0]), (10, 10), id="single row"),
    pytest.param(np.array([1, 2, 3], dtype="int64"), np.array([0.1, 0.1, 0.3]), (2, 2), id="integer column"),
    # from 2**52 on, half a unit is below the spacing of doubles: a constant column spans its
    # neighbouring doubles, and a narrow range is cut into as many bins as doubles can cut it into
    pytest.param(np.full(3, 2.0**53), np.arange(3.0), (3, 3), id="constant id beyond 2**52"),
    pytest.param(np.full(4, 1.7e18), np.full(4, -(2.0**60)), (3, 2), id="constant nanosecond timestamps"),
    pytest.param(np.array([2.0**53, 2.0**53 + 2, 2.0**53]), np.array([0.0, 1.0, 2.0]), (10, 2),
                 id="range narrower than the bins"),
]


@pytest.mark.parametrize("xs, ys, bins", PAIRS)
def test_counts_match_numpy_histogram2d(xs, ys, bins):
    df = pd.DataFrame({"x": xs, "y": ys})
    x_bins, x_counts, y_bins, y_counts, matrix = utils.compute_numeric_to_numeric_heatmap_data(
        df, "x", "y", list(bins), frequencies=False)
    expected, x_edges, y_edges = np.histogram2d(xs.astype(float), ys, bins=[numpy_edges(xs, bins[0]),
                                                                             numpy_edges(ys, bins[1])])
    np.testing.assert_array_equal(matrix, expected.T)  # one row per y bin
    np.testing.assert_array_equal(x_counts, expected.sum(axis=1))
    np.testing.assert_array_equal(y_counts, expected.sum(axis=0))
    np.testing.assert_allclose(utils.get_lower_bounds_of_bins(x_bins), x_edges[:-1])
    np.testing.assert_allclose(utils.get_lower_bounds_of_bins(y_bins), y_edges[:-1])
    assert x_bins[-1].closed == "both" and x_bins[-1].right == x_edges[-1]


def test_missing_and_infinite_values_count_nowhere():
    df = pd.DataFrame({"x": [0.0, 1.0, np.nan, np.inf, 2.0], "y": [0.0, 1.0, 5.0, 1.0, pd.NA]},
                      ).astype({"y": "Float64"})
    _, x_counts, _, y_counts, matrix = utils.compute_numeric_to_numeric_heatmap_data(df, "x", "y", [2, 2],
                                                                                     frequencies=False)
    assert matrix.sum() == 2 and x_counts.sum() == 2 and y_counts.sum() == 2


def test_column_frequencies_sum_to_one_per_filled_x_bin():
    df = pd.DataFrame({"x": [0, 0, 0, 10, 10], "y": [1, 4, 4, 1, 5]})
    _, x_counts, _, _, matrix = utils.compute_numeric_to_numeric_heatmap_data(df, "x", "y", [3, 2])
    assert list(x_counts) == [3, 0, 2]
    np.testing.assert_allclose(matrix.sum(axis=0), [1, 0, 1])
    np.testing.assert_allclose(matrix[:, 0], [1 / 3, 2 / 3])


def test_category_frequencies_per_x_bin():
    df = pd.DataFrame({"x": [0.0, 1.0, 2.0, 3.0, np.nan, 3.0], "c": ["b", "a", "b", "b", "a", None]})
    x_bins, x_counts, categories, counts, matrix = utils.compute_numeric_to_cat_heatmap_data(df, "x", "c", 2)
    assert categories == ["a", "b"] and list(counts) == [1, 3] and list(x_counts) == [2, 2]
    np.testing.assert_allclose(matrix, [[0.5, 0.0], [0.5, 1.0]])
    assert utils.get_lower_bounds_of_bins(x_bins) == [0.0, 1.5]


@pytest.mark.parametrize("xs", [np.full(3, 2.0**53), np.array([2.0**53, 2.0**53 + 2, 2.0**53])],
                         ids=["constant", "narrow"])
def test_category_counts_match_numpy_beyond_2_52(xs):
    df = pd.DataFrame({"x": xs, "c": ["a", "b", "a"]})
    _, x_counts, categories, counts, _ = utils.compute_numeric_to_cat_heatmap_data(df, "x", "c", 3)
    expected, _, _ = np.histogram2d(xs, [0, 1, 0], bins=[numpy_edges(xs, 3), 2])
    assert categories == ["a", "b"] and list(counts) == [2, 1]
    np.testing.assert_array_equal(x_counts, expected.sum(axis=1))


def test_hover_texts_escape_labels_and_categories():
    texts = utils.heatmap_hovertext([pd.Interval(0, 1, closed="left")], ["<b>c</b>"], np.array([[3]]),
                                    "<i>x</i>", "y", "Count")
    assert texts == [["&lt;i&gt;x&lt;/i&gt;: [0, 1)<br>y: &lt;b&gt;c&lt;/b&gt;<br>Count: 3"]]

