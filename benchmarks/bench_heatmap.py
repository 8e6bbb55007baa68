"""The binned views against numpy's histograms: the heatmap of two numeric columns, and the
histograms of a numeric column split by the classes of another.

The binning row times the heatmap's binning helper (range, tile counts, marginal
counts, bin intervals) against `np.histogram2d` on the same two columns with the
same bin numbers. The widget row times the whole `hexbin` view (complete rows,
binning, hover texts, figure widget and sliders) against the complete rows and
`np.histogram2d`.

The class histogram rows time the stacked histogram (classes, each row's class, the
counts per class and bin, hover texts, figure widget) and a bins slider move of the
share histograms (counts, shares, hover texts, the figure's update) against the bare
numpy work they stand for: each class's rows picked by a pandas comparison and
counted with `np.histogram` over the bins of the whole column. Their peak memory is
the view's beyond the frame: the figure holds one bar per bin, not the column's values.
"""
import numpy as np
import pandas as pd

from common import mb, peak_memory, row, side_by_side

ROWS, QUICK_ROWS = 1_000_000, 50_000
BINS = [10, 10]


def frame(rows, seed=0):
    rng = np.random.default_rng(seed)
    return pd.DataFrame({"price": rng.normal(50, 10, rows), "units": rng.exponential(3, rows),
                         "shop": rng.choice(["east", "north", "south"], rows),
                         "paid": rng.choice(["card", "cash"], rows)})


def class_histograms(df, numeric, classes, n_bins):
    """Each class's rows per bin of numpy's bins over the whole column, as pandas and numpy give them."""
    values = df[numeric].to_numpy()
    edges = np.histogram_bin_edges(values, bins=n_bins)
    return {c: np.histogram(values[(df[classes] == c).to_numpy()], bins=edges)[0] for c in df[classes].unique()}


def run(quick):
    from quorvex.vistrel import __modules__ as views
    from quorvex.vistrel import utils

    df = frame(QUICK_ROWS if quick else ROWS)
    repeats = 5 if quick else 9
    x, y = df["price"], df["units"]

    def binning(_):
        return utils.compute_numeric_to_numeric_heatmap_data(df, "price", "units", BINS, frequencies=False)

    def histogram(_):
        return np.histogram2d(x.to_numpy(), y.to_numpy(), bins=BINS)

    counts = binning(None)[4]
    assert (counts == histogram(None)[0].T).all()
    binned = side_by_side((None, binning), (None, histogram), repeats)

    def widget(_):
        return views.hexbin(df, "price", "units")

    def widget_baseline(_):
        complete = df[["price", "units"]].dropna()
        return np.histogram2d(complete["price"].to_numpy(), complete["units"].to_numpy(), bins=BINS)

    whole = side_by_side((None, widget), (None, widget_baseline), repeats)
    peak, _ = peak_memory(binning)

    def stacked(_):
        return views.stacked_histogram(df, "price", "shop").children[0]

    drawn = stacked(None)
    expected = class_histograms(df, "price", "shop", views.DEFAULT_N_BINS)
    assert all(list(trace.y) == expected[trace.name.removeprefix("shop ")].tolist() for trace in drawn.data)
    stacked_times = side_by_side((None, stacked), (None, lambda _: class_histograms(df, "price", "shop", 10)),
                                 repeats)
    stacked_peak, _ = peak_memory(stacked)

    shares = views.numeric_to_cat2_ppplot(df, "price", "paid")
    slider = shares.children[1]
    moves = iter(list(range(11, 100)) * 3)

    def move(_):
        slider.value = next(moves)

    move_times = side_by_side((None, move), (None, lambda _: class_histograms(df, "price", "paid", 50)), repeats)
    move_peak, _ = peak_memory(move)

    rows = len(df)
    return [
        row(f"heatmap binning of two numeric columns, {rows:,} rows", *binned, "ratio <= 1.2", peak_mb=mb(peak)),
        row(f"hexbin widget of two numeric columns, {rows:,} rows", *whole, "ratio <= 1.2",
            note="complete rows, binning, hover texts, figure widget and two sliders; the widget's fixed cost "
                 "(about 20 ms) dominates small frames, the goal is for 1,000,000 rows"),
        row(f"stacked histogram of a numeric column by 3 classes, {rows:,} rows", *stacked_times, "ratio <= 1.5",
            peak_mb=mb(stacked_peak),
            note="classes, each row's class, counts per class and bin, hover texts and figure widget, against "
                 "each class's rows picked by pandas and counted by np.histogram; the peak is pandas' unique() "
                 "of the class column, which the baseline reaches too"),
        row(f"share histograms of 2 classes, a bins slider move, {rows:,} rows", *move_times, "ratio <= 1.5",
            peak_mb=mb(move_peak),
            note="counts, shares, hover texts and the figure's one update, against np.histogram of each class"),
    ]


if __name__ == "__main__":
    import sys

    for entry in run(quick="--quick" in sys.argv):
        print({k: round(v, 4) if isinstance(v, float) else v for k, v in entry.items()},
              "ratio", round(entry["quorvex_s"] / entry["baseline_s"], 2))
