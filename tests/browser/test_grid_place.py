"""The wrangler's grid over a wide frame keeps the columns the user looks at, in JupyterLab
and in Notebook 7: scrolled sideways, it shows the same columns after a sort and a filter
from a header menu, "Clear filters", a sort from the toolbar and a turn of the rows; a turn
of the columns shows the new page from its first column, a step that adds a column shows
it, and a step that renames the first column on screen keeps it there. What is on screen is read as the
user reads it, the header's and a row's cells told on hover. Screenshots go to
test-artifacts/browser/grid-place-*.png."""
import numpy as np
import pandas as pd
from playwright.sync_api import expect

from browser_fixtures import HEADER_SPANS, filter_by_condition, header_menu, notebook_page, run_cell, show_wrangler

ROWS, COLUMNS = 250, 120
MAKE_WIDE = (
    "import numpy as np, pandas as pd, quorvex\n"
    f"wide = pd.DataFrame(np.arange({ROWS} * {COLUMNS}).reshape({ROWS}, {COLUMNS}) % 97)\n"
    "wide"
)
GRID = ".quorvex-wrangler .weftpane-datagrid"
# a step as "Execute" of the custom code form runs it
ADD_A_COLUMN = (
    "import gc\n"
    "from quorvex.transformations.dunsome import Dunsome\n"
    "hobrick, = [h for h in gc.get_objects() if type(h).__name__ == 'Hobrick']\n"
    "step = Dunsome(hobrick=hobrick, column='0')\n"
    "step.input_.value = \"wide['new'] = 1\"\n"
    "step.execute()"
)

# The index label of the first row on screen, as its row header tells it on hover.
FIRST_ROW_LABEL = """(selector) => {
    const host = document.querySelector(selector);
    const box = host.getBoundingClientRect();
    const [x, y] = [box.left + 4, box.top + 30];
    const target = document.elementFromPoint(x, y);
    if (!target || !host.contains(target)) return null;
    host.title = "";
    target.dispatchEvent(new MouseEvent("mousemove", {clientX: x, clientY: y, bubbles: true}));
    return host.title || null;
}"""


def test_the_grid_keeps_the_columns_on_screen(browser, artifacts, front_end):
    wide = pd.DataFrame(np.arange(ROWS * COLUMNS).reshape(ROWS, COLUMNS) % 97)
    with notebook_page(browser, front_end.server, f"grid_place_{front_end.app}.ipynb", MAKE_WIDE, "",
                       app=front_end.app) as page:
        ui = show_wrangler(page, 0)
        canvas = ui.locator(".weftpane-datagrid").first
        canvas.wait_for(state="visible")
        toolbar = ui.locator(".weftpane-toolbar")
        pager = ui.locator(".weftpane-pager").first
        status = ui.locator(".weftpane-status")

        def on_screen():
            spans = page.wait_for_function(HEADER_SPANS, arg=GRID).json_value()
            return [name for name, _, _ in spans if name.isdigit()], {name: right for name, _, right in spans}

        def shows(label, shot):
            """Waits until the first row on screen is the row ``label``, then reads the columns."""
            page.wait_for_function(f"(selector) => ({FIRST_ROW_LABEL})(selector) === {str(label)!r}", arg=GRID)
            ui.screenshot(path=str(artifacts / f"grid-place-{front_end.app}-{shot}.png"))
            return on_screen()[0]

        expect(pager).to_contain_text("rows 1-100 of 250")
        # scrolled sideways to the right end of the first page of columns
        box = canvas.bounding_box()
        page.mouse.move(box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
        page.mouse.wheel(5000, 0)
        page.wait_for_function(f"(selector) => {{ const s = ({HEADER_SPANS})(selector);"
                               " return s && s[s.length - 1][0] === '49'; }", arg=GRID)
        looked_at, right_edges = on_screen()
        assert looked_at[0] != "0" and looked_at[-1] == "49"
        ui.screenshot(path=str(artifacts / f"grid-place-{front_end.app}-0-scrolled.png"))

        def first(frame):
            return frame.index[0]

        by_49 = wide.sort_values(49, ascending=False, kind="stable")
        header_menu(page, canvas, right_edges["49"], "Sort Descending")
        expect(status).to_contain_text("sorted by 49 descending")
        assert shows(first(by_49), "1-sorted") == looked_at

        filter_by_condition(page, canvas, right_edges["48"], ">", "50")
        expect(pager).to_contain_text("filtered from 250")
        assert shows(first(by_49[by_49[48] > 50]), "2-filtered") == looked_at

        toolbar.get_by_role("button", name="Clear filters").click()
        expect(pager).to_contain_text("rows 1-100 of 250")
        assert shows(first(by_49), "3-filters-cleared") == looked_at

        # the toolbar's "descending" follows the header menu's sort
        toolbar.get_by_label("Sort by").select_option(label="48")
        expect(status).to_contain_text("sorted by 48 descending")
        by_48 = wide.sort_values(48, ascending=False, kind="stable")
        assert shows(first(by_48), "4-toolbar-sort") == looked_at

        pager.locator("button[title='next page']").click()
        expect(pager).to_contain_text("page 2 of 3")
        assert shows(by_48.index[100], "5-next-rows") == looked_at

        # a step that adds a column shows it: its page of columns, scrolled to it
        run_cell(page, 1, ADD_A_COLUMN)
        expect(ui).to_contain_text("1 step")
        canvas.scroll_into_view_if_needed()  # the cell run went below the interface
        page.wait_for_function(f"(selector) => {{ const s = ({HEADER_SPANS})(selector);"
                               " return s && s[s.length - 1][0] === 'new'; }", arg=GRID)
        expect(ui.locator(".weftpane-column-pager select")).to_have_value("columns 101-121 of 121: 100 … new")
        ui.screenshot(path=str(artifacts / f"grid-place-{front_end.app}-6-new-column.png"))
        ui.locator(".weftpane-column-pager button[title='previous columns']").click()

        # another page of columns shows from its first column
        expect(ui.locator(".weftpane-column-pager select")).to_have_value("columns 51-100 of 121: 50 … 99")
        page.wait_for_function(f"(selector) => {{ const s = ({HEADER_SPANS})(selector);"
                               " return s && s.some(([name]) => name === '50'); }", arg=GRID)
        assert on_screen()[0][0] == "50"
        ui.screenshot(path=str(artifacts / f"grid-place-{front_end.app}-7-other-columns.png"))
        assert page.errors == [] and page.dialogs == []


RENAME_A_COLUMN = ADD_A_COLUMN.replace("\"wide['new'] = 1\"", "{!r}")


def test_a_step_that_renames_the_first_column_on_screen_keeps_it_there(browser, artifacts, front_end):
    with notebook_page(browser, front_end.server, f"grid_rename_{front_end.app}.ipynb", MAKE_WIDE, "",
                       app=front_end.app) as page:
        ui = show_wrangler(page, 0)
        canvas = ui.locator(".weftpane-datagrid").first
        canvas.wait_for(state="visible")
        box = canvas.bounding_box()
        page.mouse.move(box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
        page.mouse.wheel(5000, 0)
        spans = page.wait_for_function(f"(selector) => {{ const s = ({HEADER_SPANS})(selector);"
                                       " return s && s[s.length - 1][0] === '49' ? s : null; }", arg=GRID).json_value()
        first = next(name for name, _, _ in spans if name.isdigit())
        assert first != "0"
        ui.screenshot(path=str(artifacts / f"grid-place-{front_end.app}-8-before-rename.png"))

        code = f"wide = wide.rename(columns={{{first!r}: 'renamed'}})"
        run_cell(page, 1, RENAME_A_COLUMN.format(code))
        expect(ui).to_contain_text("1 step")
        canvas.scroll_into_view_if_needed()  # the cell run went below the interface
        page.wait_for_function(f"(selector) => {{ const s = ({HEADER_SPANS})(selector);"
                               " return s && s.some(([name]) => name === 'renamed'); }", arg=GRID)
        ui.screenshot(path=str(artifacts / f"grid-place-{front_end.app}-9-renamed.png"))
        spans = page.wait_for_function(HEADER_SPANS, arg=GRID).json_value()
        columns = [name for name, _, _ in spans if name.isdigit() or name == "renamed"]
        assert columns[0] == "renamed", columns
        assert page.errors == [] and page.dialogs == []
