"""The wrangler's grid in a real JupyterLab page shows values as pandas displays them,
in columns sized to their text, an unnamed index under a blank header, and the whole
text of a cut cell on hover; its sort picker shows "(none)" also after another tab was in
front, the header menu's "Filter by value" keeps the rows shown with the chosen text, and a
number column's header menu offers the comparisons. Filters chosen in the toolbar and in
the header menus combine until one is removed; one that cannot apply is refused, and
the status line says why.
Screenshots go to test-artifacts/browser/grid-*.png."""
from playwright.sync_api import expect

from browser_fixtures import (HOVER_ROW, filter_by_condition, header_menu, kernel_output, notebook_page, show_view,
                              show_wrangler)

LONG = "a long remark that does not fit into any column of a reasonable width, told in full"
MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'population': [10267, 3], 'share': [0.0806, 41.76300000000001],\n"
    "                   'day': pd.to_datetime(['2018-01-01', '2018-02-03']),\n"
    f"                   'remark': [{LONG!r}, 'short']}})\n"
    "df"
)


# the option a drop-down shows (blank when it shows none)
SHOWN_OPTION = "s => s.selectedIndex < 0 ? '' : s.options[s.selectedIndex].text"


def hovered_texts(page, dy):
    selector = ".quorvex-wrangler .weftpane-datagrid"
    return page.wait_for_function(HOVER_ROW, arg=[selector, dy]).json_value()


def test_the_grid_shows_whole_pandas_formatted_values(jupyter_server, browser, artifacts):
    viewport = {"width": 1400, "height": 900}
    with notebook_page(browser, jupyter_server, "grid_display.ipynb", MAKE_FRAME, "", viewport=viewport) as page:
        ui = show_wrangler(page)
        grid = ui.locator(".weftpane-datagrid").first
        grid.wait_for(state="visible")
        grid.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "grid-1-formatted.png"))

        header = hovered_texts(page, 10)
        assert header[:4] == ["population", "share", "day", "remark"] and "key" not in header
        first_row = hovered_texts(page, 30)
        assert first_row == ["0", "10267", "0.0806", "2018-01-01", LONG]
        second_row = hovered_texts(page, 50)
        assert second_row == ["1", "3", "41.763", "2018-02-03", "short"]

        # the toolbar's sort picker shows its choice, "(none)" too, also after another tab
        # was in front
        sort_by = ui.locator(".weftpane-toolbar select").first
        assert sort_by.evaluate(SHOWN_OPTION) == "(none)"
        first_cell = ui.locator(".weftpane-datagrid").first
        sort_by.select_option(label="share")
        expect(ui.locator(".weftpane-status")).to_contain_text("sorted by share ascending")
        sort_by.select_option(label="(none)")
        expect(ui.locator(".weftpane-status")).to_be_hidden()
        assert sort_by.evaluate(SHOWN_OPTION) == "(none)"
        show_view(ui, "Columns")
        expect(ui.locator(".quorvex-tab-active")).to_contain_text("Columns")
        expect(first_cell).to_be_hidden()
        ui.locator(".quorvex-tab").first.click()
        expect(first_cell).to_be_visible()
        ui.screenshot(path=str(artifacts / "grid-2-tab-shown-again.png"))
        assert sort_by.evaluate(SHOWN_OPTION) == "(none)"

        # the header menu's "Filter by value" offers the texts shown and keeps their rows:
        # 41.763 is the row holding 41.76300000000001
        find_grid = "import gc, weftpane\ngrid = [g for g in gc.get_objects() if isinstance(g, weftpane.Grid)][-1]\n"
        widths = "print(sum(grid._datagrid.column_widths[c] for c in ('', 'population', 'share')))"
        share_end = int(kernel_output(page, 1, find_grid + widths))
        header = first_cell.bounding_box()
        page.mouse.click(header["x"] + share_end - 8, header["y"] + 10)  # its menu icon, at its right end
        page.get_by_text("Filter by value...").click()
        values = page.locator(".ipydatagrid-filterMenu .ipydatagrid-unique-value-grid")  # drawn on a canvas
        values.wait_for(state="visible")
        box = values.bounding_box()
        page.mouse.click(box["x"] + 10, box["y"] + 10)  # takes the first value, 0.0806, out
        page.locator(".ipydatagrid-filterMenu").get_by_role("button", name="Apply").click()
        expect(ui.locator(".weftpane-status")).to_contain_text("filter share is one of")
        expect(ui.locator(".weftpane-pager")).to_contain_text("rows 1-1 of 1 (filtered from 2)")
        ui.screenshot(path=str(artifacts / "grid-3-filtered-by-value.png"))
        assert hovered_texts(page, 30)[:3] == ["1", "3", "41.763"]  # the text pandas writes for it

        # a number column's header menu offers the comparisons; "> 2" keeps both rows, and
        # with the filter of share the row of 41.763
        population_end = int(kernel_output(page, 1, "print(sum(grid._datagrid.column_widths[c] for c in ('', 'population')))"))
        first_cell.scroll_into_view_if_needed()
        header = first_cell.bounding_box()
        page.mouse.click(header["x"] + population_end - 8, header["y"] + 10)
        page.get_by_text("Filter by condition...").click()
        dialog = page.locator(".ipydatagrid-filterMenu")
        operators = dialog.locator("select")
        operators.wait_for(state="visible")
        offered = operators.locator("option").all_inner_texts()
        assert "Greater than:" in offered and "In between:" in offered
        operators.select_option(">")
        dialog.locator("input[type=text]:visible").fill("2")
        dialog.get_by_role("button", name="Apply").click()
        expect(ui.locator(".weftpane-status")).to_contain_text("filter population > 2")
        expect(ui.locator(".weftpane-status")).to_contain_text("filter share is one of")
        expect(ui.locator(".weftpane-pager")).to_contain_text("rows 1-1 of 1 (filtered from 2)")
        ui.screenshot(path=str(artifacts / "grid-4-filtered-by-condition.png"))
        assert hovered_texts(page, 30)[:3] == ["1", "3", "41.763"]  # the text pandas writes for it
        assert page.errors == [] and page.dialogs == []


FILTER_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'life': [45.0, 72.5, 80.1, 75.0, 68.0], 'year': [2002, 2002, 2010, 2001, 2003],\n"
    "                   'continent': ['Asia', 'Europe', 'Europe', 'Africa', 'Europe']}, index=list('abcde'))\n"
    "df"
)
FIND_GRID = "import gc, weftpane\ngrid = [g for g in gc.get_objects() if isinstance(g, weftpane.Grid)][-1]\n"


def grid_column_ends(page):
    """The right edges of the columns life and year (the wrangler keeps the labels a to e
    in the column "index")."""
    ends = kernel_output(page, 1, FIND_GRID + "w = grid._datagrid.column_widths\n"
                         "start = w[''] + w['index']\nprint(start + w['life'], start + w['life'] + w['year'])")
    return [int(end) for end in ends.split()]


def grid_parts(ui):
    """The grid's canvas, once it shows, and its status line and pager."""
    canvas = ui.locator(".weftpane-datagrid").first
    canvas.wait_for(state="visible")
    return canvas, ui.locator(".weftpane-status"), ui.locator(".weftpane-pager")


def test_filters_from_the_toolbar_and_the_header_menus_combine(jupyter_server, browser, artifacts):
    viewport = {"width": 1400, "height": 900}
    with notebook_page(browser, jupyter_server, "grid_filters.ipynb", FILTER_FRAME, "", viewport=viewport) as page:
        ui = show_wrangler(page)
        canvas, status, pager = grid_parts(ui)
        toolbar = ui.locator(".weftpane-toolbar")
        text = toolbar.get_by_placeholder("contains ...")
        life_end, year_end = grid_column_ends(page)
        toolbar.get_by_label("Filter", exact=True).select_option(label="continent")
        text.fill("Europe")
        text.press("Enter")
        expect(pager).to_contain_text("of 3 (filtered from 5)")

        # two header filters of two columns, and the toolbar's filter: each keeps the others
        filter_by_condition(page, canvas, life_end, ">", "70")
        expect(pager).to_contain_text("of 2 (filtered from 5)")
        filter_by_condition(page, canvas, year_end, "<", "2005")
        expect(pager).to_contain_text("rows 1-1 of 1 (filtered from 5)")
        for named in ("filter continent contains Europe", "filter life > 70", "filter year < 2005"):
            expect(status).to_contain_text(named)
        expect(text).to_have_value("Europe")
        ui.screenshot(path=str(artifacts / "grid-5-filters-combined.png"))
        assert hovered_texts(page, 30)[:5] == ["1", "b", "72.5", "2002", "Europe"]
        shown = "print(grid.get_changed_df()['index'].tolist())"
        assert kernel_output(page, 1, FIND_GRID + shown).strip() == "['b']"

        # "Clear This Filter" in one column's menu removes that filter only
        header_menu(page, canvas, life_end, "Clear This Filter")
        expect(pager).to_contain_text("of 2 (filtered from 5)")
        expect(status).not_to_contain_text("life")
        expect(status).to_contain_text("filter year < 2005")
        expect(text).to_have_value("Europe")
        assert kernel_output(page, 1, FIND_GRID + shown).strip() == "['b', 'e']"

        # "Clear filters" clears them all, the toolbar's text too
        toolbar.get_by_role("button", name="Clear filters").click()
        expect(status).to_be_hidden()
        expect(pager).to_be_hidden()
        expect(text).to_have_value("")
        ui.screenshot(path=str(artifacts / "grid-6-filters-cleared.png"))
        assert page.errors == [] and page.dialogs == []


def test_a_header_filter_that_cannot_apply_is_refused(jupyter_server, browser, artifacts):
    viewport = {"width": 1400, "height": 900}
    with notebook_page(browser, jupyter_server, "grid_refused.ipynb", FILTER_FRAME, "", viewport=viewport) as page:
        ui = show_wrangler(page)
        canvas, status, pager = grid_parts(ui)
        life_end, year_end = grid_column_ends(page)
        filter_by_condition(page, canvas, year_end, "<", "2005")
        expect(pager).to_contain_text("of 4 (filtered from 5)")

        # "Less than abc" on a number column: refused, with the text typed; the rows and the
        # filter of year stay
        filter_by_condition(page, canvas, life_end, "<", "abc")
        expect(status).to_contain_text("filter life < abc refused: abc is not a number")
        expect(status).to_contain_text("filter year < 2005")
        expect(pager).to_contain_text("of 4 (filtered from 5)")
        ui.screenshot(path=str(artifacts / "grid-7-filter-refused.png"))
        shown = "print(grid.get_changed_df()['index'].tolist(), list(grid._filters))"
        assert kernel_output(page, 1, FIND_GRID + shown).strip() == "['a', 'b', 'd', 'e'] ['year']"

        # the life column's menu no longer holds it: its dialog starts empty
        header_menu(page, canvas, life_end, "Filter by condition...")
        dialog = page.locator(".ipydatagrid-filterMenu")
        expect(dialog.locator("input[type=text]:visible")).to_have_value("")
        page.keyboard.press("Escape")
        expect(dialog).to_be_hidden()

        # the grid keeps working
        filter_by_condition(page, canvas, life_end, ">", "70")
        expect(pager).to_contain_text("of 2 (filtered from 5)")
        expect(status).not_to_contain_text("refused")
        ui.screenshot(path=str(artifacts / "grid-8-working-after-refusal.png"))
        assert page.errors == [] and page.dialogs == []


# 3,000 columns: the last three of kinds that pandas writes by their whole column (a
# time on a later row gives every day its time) or each value alone
WIDE_FRAME = (
    "import numpy as np, pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame(np.arange(20 * 2997).reshape(20, 2997) % 97).add_prefix('c')\n"
    "df['ratio'] = [0.125] + [1e-7] + [2.5] * 18\n"
    "df['day'] = pd.date_range('2020-01-01', periods=20, freq='D')\n"
    "df.loc[19, 'day'] += pd.Timedelta(hours=6)\n"
    "df['remark'] = 'the last column'\n"
    "df"
)

# HOVER_ROW once the row shows `wanted` among its tooltips: the grid drew the columns
# scrolled to
HOVER_ROW_UNTIL = """([selector, dy, wanted]) => {
    const seen = (HOVER_ROW)([selector, dy]);
    return seen && seen.includes(wanted) ? seen : null;
}""".replace("HOVER_ROW", HOVER_ROW)

# the width of the option a drop-down shows, and the width the drop-down gives it
SHOWN_OPTION_FITS = """(s) => {
    const probe = document.createElement("span");
    probe.style.font = getComputedStyle(s).font;
    probe.style.whiteSpace = "pre";
    probe.textContent = s.options[s.selectedIndex].text;
    document.body.append(probe);
    const width = probe.getBoundingClientRect().width;
    probe.remove();
    return [width, s.clientWidth];
}"""


def test_a_wide_frame_is_scrolled_to_its_last_column(front_end, browser, artifacts):
    viewport = {"width": 1400, "height": 900}
    with notebook_page(browser, front_end.server, "grid_wide.ipynb", WIDE_FRAME, "", viewport=viewport,
                       app=front_end.app) as page:
        ui = show_wrangler(page)
        canvas = ui.locator(".weftpane-datagrid").first
        canvas.wait_for(state="visible")
        columns = ui.locator(".weftpane-column-pager")
        pick = columns.locator("select")
        expect(pick).to_have_value("columns 1-50 of 3,000: c0 … c49")
        # the pager's controls stand on one line, and its drop-down shows the whole text
        boxes = [columns.get_by_role("button").first.bounding_box(), pick.bounding_box(),
                 columns.get_by_role("button").last.bounding_box()]
        middles = [box["y"] + box["height"] / 2 for box in boxes]
        assert max(middles) - min(middles) < 4 and boxes[0]["x"] < boxes[1]["x"] < boxes[2]["x"], boxes
        text_width, width = pick.evaluate(SHOWN_OPTION_FITS)
        assert text_width < width, (text_width, width)

        # the last page of columns, then the grid scrolled to its right end
        last = "columns 2,951-3,000 of 3,000: c2950 … remark"
        pick.select_option(value=last)
        selector = ".quorvex-wrangler .weftpane-datagrid"
        page.wait_for_function(HOVER_ROW_UNTIL, arg=[selector, 10, "c2950"])
        canvas.scroll_into_view_if_needed()
        box = canvas.bounding_box()
        page.mouse.move(box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
        page.mouse.wheel(20_000, 0)
        header = page.wait_for_function(HOVER_ROW_UNTIL, arg=[selector, 10, "remark"]).json_value()
        assert header[-3:] == ["ratio", "day", "remark"], header
        first = page.wait_for_function(HOVER_ROW_UNTIL, arg=[selector, 30, "the last column"]).json_value()
        assert first[0] == "0" and first[-3:] == ["0.125", "2020-01-01 00:00:00", "the last column"], first
        second = page.wait_for_function(HOVER_ROW_UNTIL, arg=[selector, 50, "the last column"]).json_value()
        assert second[0] == "1" and second[-3:] == ["1.000000e-07", "2020-01-02 00:00:00", "the last column"], second
        ui.screenshot(path=str(artifacts / f"grid-9-wide-last-column-{front_end.app}.png"))
        assert page.errors == [] and page.dialogs == []
