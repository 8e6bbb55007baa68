"""The comparison of two columns: classing every column, and `compare` up to its first tab.

Classing counts the distinct values of the whole column once (one value_counts);
the baseline is that value_counts alone. `compare` classes both columns on the whole
frame, samples "plotly.row_limit" rows and builds the lazy tabs of the pair; the
views of the neighbouring subsystems are replaced by empty widgets here, so the row
measures this layer alone. Its baseline is the two value_counts and the row sample.
"""
import ipywidgets
import numpy as np
import pandas as pd

from common import row, side_by_side

ROWS, QUICK_ROWS = 1_000_000, 50_000
STUBBED = ("_model_score_html_statement", "hexbin", "numeric_to_numeric_ppplot", "scatter", "_column_summary")


def frame(rows, seed=0):
    rng = np.random.default_rng(seed)
    return pd.DataFrame({
        "price": rng.random(rows) * 100,
        "units": rng.integers(0, 1000, rows),
        "shop": rng.integers(0, 8, rows).astype(str),
        "order": np.arange(rows).astype(str),
        "paid": rng.random(rows) > 0.5,
    })


def run(quick):
    from quorvex.config import get_option
    from quorvex.vistrel import __modules__ as views

    df = frame(QUICK_ROWS if quick else ROWS)
    repeats = 5 if quick else 7
    assert [views.semantic_column_class(df[c]) for c in df] == ["numeric", "numeric", "cat10", "id", "cat2"]

    classing = side_by_side(
        (None, lambda _: [views.semantic_column_class(df[c]) for c in df]),
        (None, lambda _: [df[c].value_counts().count() for c in df]),
        repeats,
    )

    saved = {name: getattr(views, name, None) for name in STUBBED}
    for name in STUBBED:
        setattr(views, name, lambda *args, **kwargs: ipywidgets.HTML())
    try:
        limit = get_option("plotly.row_limit")
        seed = get_option("global.random_seed")
        comparing = side_by_side(
            (None, lambda _: views.compare(df, "price", "units")),
            (None, lambda _: (df["price"].value_counts().count(), df["units"].value_counts().count(),
                              df.sample(n=min(limit, len(df)), random_state=seed))),
            repeats,
        )
    finally:
        for name, value in saved.items():
            if value is None:
                delattr(views, name)
            else:
                setattr(views, name, value)

    rows = len(df)
    return [
        row(f"classing 5 columns, {rows:,} rows", *classing, "ratio <= 1.2"),
        row(f"compare two numeric columns, {rows:,} rows (views stubbed)", *comparing, "ratio <= 1.5",
            note="hint, classing, row sample and lazy tabs; the plots and the score are measured with their views"),
    ]


if __name__ == "__main__":
    import sys

    for entry in run(quick="--quick" in sys.argv):
        print(entry)
