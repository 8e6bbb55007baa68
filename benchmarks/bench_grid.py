"""The grid over a long frame. Showing it: each column's format is decided once from
the whole column, vectorised (the few values that decide how pandas writes it), and only
the page's rows are written with it, so showing costs a few passes over the columns and
about what pandas' own text of one page costs. A page turn: the page's rows written with
the formats decided, about what pandas' text of that page costs, whatever the frame's
length. The toolbar's "contains": it matches the text each value is shown as, pandas'
display of the whole column (each text written once), against pandas' display texts of
the column searched for the same text. The header menu's "is one of" on distinct floats: the
rows shown with the chosen texts, found by writing only the rows whose values lie near the
numbers the texts write, against pandas' display texts of the column that are one of them."""
import itertools

from bench_pipeline import QUICK_ROWS, ROWS, mixed_frame
from common import row, side_by_side


def run(quick):
    import pandas as pd
    import weftpane
    from pandas.io.formats.format import format_array

    df = mixed_frame(QUICK_ROWS if quick else ROWS)
    repeats = 5 if quick else 15
    shown = (list, lambda grids: grids.append(weftpane.show_grid(df)), lambda grids: grids.pop().close())
    quorvex_s, baseline_s = side_by_side(shown,
                                         (None, lambda _: df.iloc[:weftpane.DEFAULT_PAGE_SIZE].to_string()),
                                         3 if quick else 5)
    rows = [
        row(f"grid shown, {len(df):,} x {df.shape[1]}", quorvex_s, baseline_s, "ratio <= 15",
            note="quorvex: decide each column's format from the whole column, write the first page, make the "
                 "widgets; baseline: pandas' text of the first page"),
    ]
    grid = weftpane.show_grid(df)
    size = weftpane.DEFAULT_PAGE_SIZE
    pages = [0, grid.page_count() // 2, grid.page_count() - 1]
    turns = iter(range(10**9))

    def turn(_):
        grid.set_page(pages[next(turns) % len(pages)])

    def pandas_page(_):
        start = pages[next(turns) % len(pages)] * size
        df.iloc[start:start + size].to_string()

    quorvex_s, baseline_s = side_by_side((None, turn), (None, pandas_page), repeats)
    rows += [
        row(f"grid page turn, {len(df):,} x {df.shape[1]}", quorvex_s, baseline_s, "ratio <= 3",
            note="quorvex: format the page, size its columns and send it; baseline: pandas' text of the page"),
    ]
    # a new text each time: the grid keeps the rows of the filter it applied last
    texts = (f"0.{digit}{digit}" for digit in itertools.cycle("123456789"))
    for column, kind in (("c1", "distinct floats"), ("first", "texts")):
        def contains(_):
            grid.filter(column, "stringContains", next(texts))

        def shown_contains(_):
            shown = pd.Series(format_array(df[column]._values, None), dtype=object).str.strip()
            shown.str.contains(next(texts), case=False, regex=False)

        quorvex_s, baseline_s = side_by_side((None, contains), (None, shown_contains), 3 if quick else 5)
        rows.append(row(f"grid toolbar contains, {len(df):,} {kind}", quorvex_s, baseline_s, "ratio <= 1.5",
                        note="quorvex: the rows whose shown text contains it, and the first page; "
                             "baseline: pandas' display texts of the column that contain it"))
    # the header menu's "is one of": texts it offers, chosen anew each time (the grid keeps
    # the rows of the filter it applied last)
    grid.clear_filters()
    offered = grid._datagrid.data["c1"].tolist()
    chosen = (offered[start:start + 3] for start in itertools.cycle(range(0, len(offered) - 3, 3)))

    def one_of(_):
        grid._datagrid._transforms = [{"type": "filter", "column": "c1", "operator": "in", "value": next(chosen)}]

    def shown_one_of(_):
        shown = pd.Series(format_array(df["c1"]._values, None), dtype=object).str.strip()
        shown.isin(next(chosen))

    quorvex_s, baseline_s = side_by_side((None, one_of), (None, shown_one_of), 3 if quick else 5)
    # the first page sent after the filter costs the same at any length: at the quick size it is most of the time
    rows.append(row(f"grid header menu is one of, {len(df):,} distinct floats", quorvex_s, baseline_s,
                    "ratio <= 0.5" if quick else "ratio <= 0.05",
                    note="quorvex: the rows shown with one of three texts, and the first page; baseline: pandas' "
                         "display texts of the column that are one of them"))
    grid.close()
    return rows
