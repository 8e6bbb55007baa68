"""The binned count heatmap of two numeric columns against numpy's histogram2d.

The binning row times the heatmap's binning helper (range, tile counts, marginal
counts, bin intervals) against `np.histogram2d` on the same two columns with the
same bin numbers. The widget row times the whole `hexbin` view (complete rows,
binning, hover texts, figure widget and sliders) against the complete rows and
`np.histogram2d`.
"""
import numpy as np
import pandas as pd

from common import mb, peak_memory, row, side_by_side

ROWS, QUICK_ROWS = 1_000_000, 50_000
BINS = [10, 10]


def frame(rows, seed=0):
    rng = np.random.default_rng(seed)
    return pd.DataFrame({"price": rng.normal(50, 10, rows), "units": rng.exponential(3, rows)})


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

    rows = len(df)
    return [
        row(f"heatmap binning of two numeric columns, {rows:,} rows", *binned, "ratio <= 1.2", peak_mb=mb(peak)),
        row(f"hexbin widget of two numeric columns, {rows:,} rows", *whole, "ratio <= 1.2",
            note="complete rows, binning, hover texts, figure widget and two sliders; the widget's fixed cost "
                 "(about 20 ms) dominates small frames, the goal is for 1,000,000 rows"),
    ]


if __name__ == "__main__":
    import sys

    for entry in run(quick="--quick" in sys.argv):
        print({k: round(v, 4) if isinstance(v, float) else v for k, v in entry.items()},
              "ratio", round(entry["quorvex_s"] / entry["baseline_s"], 2))
