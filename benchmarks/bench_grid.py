"""The grid's page turn over a long frame: the page is formatted as pandas displays
it, one page at a time, so a turn costs about what pandas' own text of that page
costs, whatever the frame's length."""
from bench_pipeline import QUICK_ROWS, ROWS, mixed_frame
from common import row, side_by_side


def run(quick):
    import weftpane

    df = mixed_frame(QUICK_ROWS if quick else ROWS)
    repeats = 5 if quick else 15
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
    grid.close()
    return [
        row(f"grid page turn, {len(df):,} x {df.shape[1]}", quorvex_s, baseline_s, "ratio <= 3",
            note="quorvex: format the page, size its columns and send it; baseline: pandas' text of the page"),
    ]
