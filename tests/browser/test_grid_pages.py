"""A wide grid in a real JupyterLab page: turning to another page of columns keeps the
page of rows, the sort and the filters, whatever the page sends back of the header menus
it held; the header of columns of several levels reads as the column pager and the
caption write their names, and a column of several levels asked into view is scrolled to;
the header menus of frames with a column named like an array index (a numpy array's frame,
alone and in the wrangler) sort and filter the column they head; numbers stand right on
every page of columns, in JupyterLab and in Notebook 7. Screenshots go to
test-artifacts/browser/grid-pages-*.png."""
import re

from playwright.sync_api import expect

from browser_fixtures import (HEADER_SPANS, HOVER_ROW, filter_by_condition, header_menu, kernel_output, notebook_page,
                              run_cell, show_wrangler)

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


# whether the header's cells at ``dy`` from the grid's top tell ``text`` on hover
SHOWS = f"([selector, dy, text]) => (({HOVER_ROW})([selector, dy]) || []).includes(text)"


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
        assert "45" not in levels[2]
        # a column asked into view, far to the right on this page, is scrolled to
        run_cell(page, 1, "grid.show_column(columns[45])")
        page.wait_for_function(SHOWS, arg=[selector, 50, "45"])
        output.screenshot(path=str(artifacts / "grid-pages-3-levels-shown.png"))
        assert page.errors == [] and page.dialogs == []


# frames with a column named like an array index ("0", 5), which the page's row objects
# put first among their keys: a numpy array's frame shown alone and in the wrangler, a
# text before a number, texts around "0"; the grids' cells tell their whole text on hover
MAKE_INDEX_NAMES = (
    "import numpy as np, pandas as pd, weftpane, ipywidgets as widgets, quorvex\n"
    "from quorvex.widgets import CellTips\n"
    "numbers = pd.DataFrame(np.arange(12).reshape(4, 3))\n"
    "mixed = pd.DataFrame({'a': [2, 3, 1], 5: [30, 10, 20]})\n"
    "texts = pd.DataFrame({'b': [2, 3, 1], '0': [30, 10, 20], 'c': [200, 300, 100]})\n"
    "grids = [weftpane.show_grid(frame) for frame in (numbers, mixed, texts)]\n"
    "for n, grid in enumerate(grids):\n"
    "    grid.add_class(f'index-names-{n}')\n"
    "box = widgets.VBox([*grids, CellTips(scope='.index-names')])\n"
    "box.add_class('index-names')\n"
    "box"
)
FIND_WRANGLER_GRID = ("import gc\ngrid, = [g for g in gc.get_objects() if isinstance(g, weftpane.Grid)\n"
                      "        and g._df is not None and not any(g is shown for shown in grids)]\n")
COLUMN_ENDS = "print(*np.cumsum(list(grid._datagrid.column_widths.values())))"


def test_header_menus_name_the_column_clicked_beside_a_name_like_an_array_index(
        jupyter_server, browser, artifacts):
    viewport = {"width": 1400, "height": 1000}
    with notebook_page(browser, jupyter_server, "grid_index_names.ipynb", MAKE_INDEX_NAMES, "", "df = numbers\ndf",
                       viewport=viewport) as page:
        def first_row(selector):
            return page.wait_for_function(HOVER_ROW, arg=[selector, 30]).json_value()

        # each grid: a sort and a filter from the header menus of columns before, at and
        # after the one named like an index; what the status line and the first row read
        cases = [
            # grid, sort (column, item), filter (column, operator, value), status, pager, first row
            (0, (1, "Sort Descending"), (2, "=", "4"), ["sorted by 0 descending", "filter 1 = 4"],
             "rows 1-1 of 1 (filtered from 4)", ["1", "3", "4", "5"]),
            (1, (2, "Sort Ascending"), (1, ">", "1"), ["sorted by 5 ascending", "filter a > 1"],
             "rows 1-2 of 2 (filtered from 3)", ["1", "3", "10"]),
            (2, (3, "Sort Descending"), (1, "<", "3"), ["sorted by c descending", "filter b < 3"],
             "rows 1-2 of 2 (filtered from 3)", ["0", "2", "30", "200"]),
        ]
        for n, (sorted_at, item), (filtered_at, operator, value), (sorted_note, filter_note), pager, row in cases:
            output = page.locator(f".index-names-{n}")
            canvas = output.locator(".weftpane-datagrid")
            canvas.wait_for(state="visible")
            status = output.locator(".weftpane-status")
            ends = [int(end) for end in kernel_output(page, 1, f"grid = grids[{n}]\n" + COLUMN_ENDS).split()]
            header_menu(page, canvas, ends[sorted_at], item)
            expect(status).to_contain_text(sorted_note)
            filter_by_condition(page, canvas, ends[filtered_at], operator, value)
            expect(status).to_contain_text(filter_note)
            expect(status).to_contain_text(sorted_note)
            expect(output.locator(".weftpane-pager")).to_contain_text(pager)
            assert first_row(f".index-names-{n} .weftpane-datagrid") == row
        page.locator(".index-names").first.screenshot(path=str(artifacts / "grid-pages-4-index-names.png"))
        printed = kernel_output(page, 1, "print([(g._sort, g._filters) for g in grids])")
        assert printed.strip() == ("[((0, False), {1: ('=', 4)}), ((5, True), {'a': ('>', 1)}), "
                                   "(('c', False), {'b': ('<', 3)})]")

        # the wrangler's grid of the numpy array's frame, whose columns it names "0", "1", "2"
        run_cell(page, 2)
        ui = show_wrangler(page, 2)
        canvas = ui.locator(".weftpane-datagrid").first
        canvas.wait_for(state="visible")
        ends = [int(end) for end in kernel_output(page, 1, FIND_WRANGLER_GRID + COLUMN_ENDS).split()]
        status = ui.locator(".weftpane-status")
        header_menu(page, canvas, ends[1], "Sort Descending")
        expect(status).to_contain_text("sorted by 0 descending")
        filter_by_condition(page, canvas, ends[-1], "=", "8")
        expect(status).to_contain_text("filter 2 = 8")
        expect(status).to_contain_text("sorted by 0 descending")
        expect(ui.locator(".weftpane-pager")).to_contain_text("rows 1-1 of 1 (filtered from 4)")
        ui.screenshot(path=str(artifacts / "grid-pages-5-index-names-wrangler.png"))
        assert first_row(".quorvex-wrangler .weftpane-datagrid")[-3:] == ["6", "7", "8"]
        assert page.errors == [] and page.dialogs == []


# The ink of the text drawn in a column of a grid, along one row (``dy`` pixels below the
# grid's top): [its first and last x with ink, in pixels from the column's left edge, and
# the column's width], read from the grid's canvas; null while the row shows no text there.
INK = """([selector, left, right, dy]) => {
    const host = document.querySelector(selector);
    const box = host.getBoundingClientRect();
    const y = box.top + dy;
    for (const canvas of host.querySelectorAll("canvas")) {
        const rect = canvas.getBoundingClientRect();
        if (rect.width === 0 || y < rect.top || y > rect.bottom) continue;
        const scale = canvas.width / rect.width;
        const x0 = Math.round((box.left + left - rect.left + 2) * scale);
        const x1 = Math.round((box.left + right - rect.left - 2) * scale);
        const y0 = Math.round((y - rect.top - 4) * scale);
        if (x1 <= x0) continue;
        const pixels = canvas.getContext("2d").getImageData(x0, y0, x1 - x0, Math.round(8 * scale)).data;
        let first = null, last = null;
        for (let i = 0; i < pixels.length; i += 4) {
            const dark = pixels[i + 3] > 0 && pixels[i] + pixels[i + 1] + pixels[i + 2] < 3 * 140;
            if (!dark) continue;
            const x = ((i / 4) % (x1 - x0)) / scale + 2;
            first = first === null ? x : Math.min(first, x);
            last = last === null ? x : Math.max(last, x);
        }
        if (first !== null) return [first, last, right - left];
    }
    return null;
}"""
MAKE_WIDE_NUMBERS = (
    "import numpy as np, pandas as pd, quorvex\n"
    "wide = pd.DataFrame(np.arange(250 * 120).reshape(250, 120) % 97 + 1000)\n"
    "wide"
)


def test_numbers_stand_right_on_every_page_of_columns(browser, artifacts, front_end):
    grid = ".quorvex-wrangler .weftpane-datagrid"
    with notebook_page(browser, front_end.server, f"grid_aligned_{front_end.app}.ipynb", MAKE_WIDE_NUMBERS,
                       app=front_end.app) as page:
        ui = show_wrangler(page, 0)
        ui.locator(".weftpane-datagrid").first.wait_for(state="visible")
        pick = ui.locator(".weftpane-column-pager select")
        for page_number, first in enumerate(["0", "50", "100"], start=1):
            if page_number > 1:
                ui.locator(".weftpane-column-pager button[title='next columns']").click()
            expect(pick).to_have_value(re.compile(rf"^columns {int(first) + 1}-"))
            spans = page.wait_for_function(
                f"(selector) => {{ const s = ({HEADER_SPANS})(selector); "
                f"return s && s[0][0] === {first!r} ? s : null; }}", arg=grid).json_value()
            for name, left, right in spans[:3]:
                # the first row's number (four digits) stands by the column's right edge
                page.wait_for_function(f"(args) => {{ const ink = ({INK})(args);"
                                       " return ink && ink[2] - ink[1] < ink[0]; }", arg=[grid, left, right, 30])
            ui.screenshot(path=str(artifacts / f"grid-pages-6-aligned-{front_end.app}-{page_number}.png"))
        assert page.errors == [] and page.dialogs == []
