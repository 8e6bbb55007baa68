"""A wide grid in a real JupyterLab page: turning to another page of columns keeps the
page of rows, the sort and the filters, whatever the page sends back of the header menus
it held; the header of columns of several levels reads as the column pager and the
caption write their names. Screenshots go to test-artifacts/browser/grid-pages-*.png."""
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


# columns of three levels, one of times, under an index named by a tuple, sorted by the
# fourth column; the grid's cells tell their whole text on hover
MAKE_LEVELS = (
    "import numpy as np, pandas as pd, weftpane, ipywidgets as widgets\n"
    "from quorvex.widgets import CellTips\n"
    "columns = pd.MultiIndex.from_arrays([[1.5] * 60, pd.date_range('2020', periods=60), range(60)])\n"
    "df = pd.DataFrame(np.arange(3 * 60).reshape(3, 60), columns=columns, index=pd.Index([7, 8, 9], name=('t', 0)))\n"
    "grid = weftpane.show_grid(df)\n"
    "grid.sort(columns[3])\n"
    "box = widgets.VBox([grid, CellTips(scope='.grid-levels')])\n"
    "box.add_class('grid-levels')\n"
    "box"
)

# Moves the pointer along one row of the grid's header (y pixels below its top) and returns
# the texts its cells tell, once it tells any: what a user reads there.
HOVER_ROW = """([selector, dy]) => {
    const host = document.querySelector(selector);
    const box = host.getBoundingClientRect();
    const seen = [];
    for (let x = box.left + 2; x < box.right - 2; x += 4) {
        const y = box.top + dy;
        const target = document.elementFromPoint(x, y);
        if (!target || !host.contains(target)) continue;
        target.dispatchEvent(new MouseEvent("mousemove", {clientX: x, clientY: y, bubbles: true}));
        if (host.title && !seen.includes(host.title)) seen.push(host.title);
    }
    return seen.length ? seen : null;
}"""


def test_the_header_of_several_levels_reads_as_the_pager_and_the_caption(jupyter_server, browser, artifacts):
    with notebook_page(browser, jupyter_server, "grid_levels.ipynb", MAKE_LEVELS, "") as page:
        output = page.locator(".grid-levels").first
        canvas = output.locator(".weftpane-datagrid")
        canvas.wait_for(state="visible")
        pick = output.locator(".weftpane-column-pager select")
        label = "columns 1-50 of 60: (2020-01-01 00:00:00, 0) … (2020-02-19 00:00:00, 49)"
        expect(pick).to_have_value(label)
        expect(output.locator(".weftpane-status")).to_contain_text("sorted by (1.5, 2020-01-04 00:00:00, 3)")
        output.screenshot(path=str(artifacts / "grid-pages-3-levels.png"))
        selector = ".grid-levels .weftpane-datagrid"
        levels = [page.wait_for_function(HOVER_ROW, arg=[selector, dy]).json_value() for dy in (10, 30, 50)]
        # the index's name, then each level as the pager and the caption write it
        assert levels[0] == ["(t, 0)", "1.5"]
        assert levels[1][:4] == ["2020-01-01 00:00:00", "2020-01-02 00:00:00", "2020-01-03 00:00:00",
                                 "2020-01-04 00:00:00"]
        assert levels[2][:4] == ["0", "1", "2", "3"]
        assert page.errors == [] and page.dialogs == []
