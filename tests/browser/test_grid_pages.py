"""A wide grid in a real JupyterLab page: turning to another page of columns keeps the
page of rows, the sort and the filters, whatever the page sends back of the header menus
it held. Screenshots go to test-artifacts/browser/grid-pages-*.png."""
from playwright.sync_api import expect

from browser_fixtures import kernel_output, notebook_page

# 120 columns of 500 rows, sorted and filtered on the first page of columns, and what the
# grid tells of changes to its sort and filters
MAKE_GRID = (
    "import numpy as np, pandas as pd, weftpane\n"
    "df = pd.DataFrame(np.arange(500 * 120).reshape(500, 120)).add_prefix('c')\n"
    "grid = weftpane.show_grid(df, show_toolbar=True)\n"
    "grid.sort('c1', ascending=False)\n"
    "grid.filter('c2', '>', 1000)\n"
    "seen = []\n"
    "grid.on('filter_changed', lambda event, grid: seen.append(event))\n"
    "grid.on('sort_changed', lambda event, grid: seen.append(event))\n"
    "grid"
)


def test_another_page_of_columns_keeps_the_rows_the_sort_and_the_filters(jupyter_server, browser, artifacts):
    with notebook_page(browser, jupyter_server, "grid_pages.ipynb", MAKE_GRID, "") as page:
        output = page.locator(".weftpane-grid").first
        rows = output.locator(".weftpane-pager").first
        columns = output.locator(".weftpane-column-pager")
        status = output.locator(".weftpane-status")
        expect(rows).to_contain_text("page 1 of 5")
        for shown in (2, 3):
            rows.locator("button[title='next page']").click()
            expect(rows).to_contain_text(f"page {shown} of 5")
        output.screenshot(path=str(artifacts / "grid-pages-1-first-columns.png"))

        columns.locator("button[title='next columns']").click()
        expect(columns.locator("select")).to_have_value("columns 51-100 of 120: c50 … c99")
        # the next turn of the rows comes after whatever the page sent on the turn of the columns
        rows.locator("button[title='next page']").click()
        expect(rows).to_contain_text("page 4 of 5")
        expect(status).to_contain_text("sorted by c1 descending")
        expect(status).to_contain_text("filter c2 > 1000")
        output.screenshot(path=str(artifacts / "grid-pages-2-next-columns.png"))
        printed = kernel_output(page, 1, "print(grid.page, grid.column_page, grid._sort, grid._filters, seen)")
        assert printed.strip() == "3 1 ('c1', False) {'c2': ('>', 1000)} []"
