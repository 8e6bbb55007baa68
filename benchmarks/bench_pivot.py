"""The pivot table view: one evaluation against pd.pivot_table alone.

The view is set up as a user builds the pivot: two row columns, one column key
and the mean, which pandas applies to both remaining numeric columns (two
aggregated value columns). One evaluation is what a change of a property costs
once the background job runs: the code text with its trial run on the first rows,
the pivot itself, the escaped styled table as display data, and the code outlet
(a second trial run). The baseline is the same pivot_table call, unstyled.
"""
import numpy as np
import pandas as pd

from common import row, side_by_side

ROWS, QUICK_ROWS = 1_000_000, 50_000


def sales_frame(rows, seed=0):
    rng = np.random.default_rng(seed)
    return pd.DataFrame({
        "shop": rng.integers(0, 10, rows).astype(str),
        "month": rng.integers(1, 6, rows),
        "channel": rng.choice(["web", "store", "phone", "mail"], rows),
        "units": rng.integers(0, 100, rows),
        "price": rng.random(rows) * 100,
    })


def pivot_view(df):
    from quorvex.hobrick import Hobrick
    from quorvex.views.tollbrin import AggFunc_AggregationFunction, Tollbrin

    view = Tollbrin(hobrick=Hobrick(df, symbols={"df": df}, df_name="df"))
    view.test_set_rows(["shop", "month"])
    view.test_set_columns(["channel"])
    view.config_search.value = AggFunc_AggregationFunction
    view.config_items[-1].dropdown.value = "mean"
    return view


def run(quick):
    import quorvex._environment as env

    env.DEACTIVATE_ASYNC_CALLS = True  # the job runs in the caller, so it can be timed
    df = sales_frame(QUICK_ROWS if quick else ROWS)
    view = pivot_view(df)
    expected = "pd.pivot_table(df, index=['shop', 'month'], columns=['channel'], aggfunc='mean').style"
    assert view.get_code() == expected, view.get_code()

    def baseline(_):
        pd.pivot_table(df, index=["shop", "month"], columns=["channel"], aggfunc="mean")

    repeats = 3 if quick else 7
    q, b = side_by_side((None, lambda _: view.update_output()), (None, baseline), repeats)
    (shown,) = view.pivot_outlet.children
    assert "text/html" in shown.outputs[0]["data"]
    return [row(f"pivot of {len(df):,} rows: 2 row keys, 1 column key, 2 aggregated columns; one view "
                f"evaluation vs pd.pivot_table", q, b, "ratio <= 1.1",
                note="includes the trial runs, the escaped styled HTML and the code outlet")]


if __name__ == "__main__":
    for entry in run(quick=False):
        print(entry)
