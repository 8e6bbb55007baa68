"""The column summary of a numeric and of a text column against the bare pandas work it shows.

One summary is what a click on a glimpse row costs: the code hint, the choice of
tabs and the "Overview" page (small summary table, then the statistics tables
beside the histogram for the numeric column, the value-count table for the text
column); the other tabs are built when opened. The baseline is the pandas and
numpy computations whose results the page shows: ``describe`` (count, mean,
standard deviation, quartiles, extremes), ``value_counts`` (the distinct values
and their counts) and, for the numeric column, ``np.histogram``.
"""
import numpy as np
import pandas as pd

from common import row, side_by_side

ROWS, QUICK_ROWS = 1_000_000, 50_000


def frame(rows, seed=0):
    rng = np.random.default_rng(seed)
    numbers = rng.normal(size=rows) * 100
    numbers[::50] = np.nan
    texts = pd.Series(rng.integers(0, 10_000, rows)).map("item {}".format)
    return pd.DataFrame({"amount": numbers, "label": texts})


def numeric_baseline(series):
    series.describe()
    series.value_counts()
    np.histogram(series.dropna(), bins=10)


def text_baseline(series):
    series.describe()
    series.value_counts()


def run(quick):
    from quorvex.vistrel import __modules__ as views

    df = frame(QUICK_ROWS if quick else ROWS)
    views.column_summary(df.head(100), "amount")  # first figure widget: plotly's one-time set-up
    repeats = 3 if quick else 5
    results = []
    for column, baseline, shown in [("amount", numeric_baseline, "statistics, sign counts and histogram"),
                                    ("label", text_baseline, "top ten value counts")]:
        q, b = side_by_side((None, lambda _: views.column_summary(df, column)),
                            (None, lambda _: baseline(df[column])), repeats)
        results.append(row(f"column summary of the {df[column].dtype} column of {len(df):,} rows vs the pandas "
                           f"computations it shows", q, b, "ratio <= 1.5",
                           note=f"hint, tabs and overview page: small summary, {shown}"))
    return results


if __name__ == "__main__":
    for entry in run(quick=False):
        print(entry)
