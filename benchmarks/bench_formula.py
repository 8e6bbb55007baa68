"""The column formula translator on formulas over many columns, against pandas
computing the translated formula on a small frame of those columns.

The translator reads the formula once, whatever the number of columns, so the
ratio stays flat as the formula grows (a translator that rescans the formula per
column found grows with the square of the column count).
"""
import numpy as np
import pandas as pd

from common import row, side_by_side

SIZES, QUICK_SIZES = (500, 1_000, 2_000), (250, 1_000)  # Python compiles sums of up to about 3,000 terms


def run(quick):
    from quorvex.transformations import pellory

    rows = []
    for columns in QUICK_SIZES if quick else SIZES:
        names = [f"col_{i}" for i in range(columns)]  # all share the prefix "col_"
        formula = " + ".join(names)
        df = pd.DataFrame(np.ones((100, columns)), columns=names)
        translated = pellory._replace_column_names(formula, list(names))
        namespace = {"qvx_df_old": df}
        quorvex_s, baseline_s = side_by_side(
            (None, lambda _: pellory._replace_column_names(formula, list(names))),
            (None, lambda _: eval(translated, namespace)),
            repeats=3 if quick else 5,
        )
        rows.append(row(f"formula over {columns} columns", quorvex_s, baseline_s, "ratio <= 0.5",
                        note="translation against evaluating the sum on 100 rows"))
    return rows
