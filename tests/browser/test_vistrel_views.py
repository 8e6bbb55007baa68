"""The exploratory views in a real JupyterLab page: `qvx.glimpse(df)` and the overview
show their tables, and the wrangler's grid sorts and selects rows over the whole frame.
Screenshots go to test-artifacts/browser/."""
import pytest
from browser_fixtures import assert_no_errors, cell, kernel_output, kernel_output_once, notebook_page, run_cell

FRAME = (
    "import pandas as pd\n"
    "import quorvex as qvx\n"
    "sales = pd.DataFrame({'city': ['Lyon', 'Oslo', 'Quito', None], 'units': [12, 7, 30, 7],\n"
    "                      '<i>odd</i>': [1.5, None, 2.5, 3.5]})\n"
    "long = pd.DataFrame({'n': range(20_001), 'half': [None, 1] * 10_000 + [None]})\n"
)


@pytest.fixture
def notebook(request, jupyter_server, browser):
    path = request.node.name + ".ipynb"
    viewport = {"width": 1400, "height": 1200}
    with notebook_page(browser, jupyter_server, path, FRAME, "", "", viewport=viewport) as page:
        yield page


def test_glimpse_and_overview_show_their_tables(notebook, artifacts):
    from playwright.sync_api import expect

    page = notebook
    run_cell(page, 1, "qvx.glimpse(sales)")
    glimpse = cell(page, 1)
    rows = glimpse.locator(".quorvex-glimpse-row")
    expect(rows).to_have_count(3)
    expect(glimpse.get_by_text("4 rows and 3 columns")).to_be_visible()
    # the hint names the user's variable, so it runs as pasted
    expect(glimpse.locator(".quorvex-function-hint")).to_have_text("qvx.glimpse(sales)")
    expect(rows.nth(2).get_by_role("button", name="<i>odd</i>")).to_be_visible()  # a label stays text
    assert glimpse.locator(".quorvex-glimpse-row i").count() == 0
    expect(rows.nth(1)).to_contain_text("3 (75.0%)")
    glimpse.screenshot(path=str(artifacts / "vistrel-1-glimpse.png"))

    # outside the interface a column's button shows its summary below the view
    rows.nth(1).get_by_role("button", name="units").click()
    below = glimpse.locator(".quorvex-summary-below")
    expect(below.locator(".quorvex-function-hint")).to_have_text("qvx.plot(sales, 'units')")
    expect(below.locator(".quorvex-loading")).to_have_count(0)
    glimpse.screenshot(path=str(artifacts / "vistrel-1a-glimpse-column-summary.png"))

    # a long frame: estimates from a sample first, the exact figures replace them
    run_cell(page, 1, "qvx.glimpse(long)")
    expect(glimpse.locator(".quorvex-glimpse-row")).to_have_count(2)
    expect(glimpse.locator(".quorvex-glimpse-estimate")).to_have_count(0)
    expect(glimpse.locator(".quorvex-glimpse-row").nth(1)).to_contain_text("10,001 (50.0%)")

    # a Series is shown as the frame of its one column
    run_cell(page, 1, "qvx.plot(sales['units'])")
    expect(glimpse.get_by_text("4 rows and 1 columns")).to_be_visible()
    expect(glimpse.locator(".quorvex-glimpse-row")).to_have_count(1)
    expect(glimpse.locator(".quorvex-glimpse-row").get_by_role("button", name="units")).to_be_visible()
    glimpse.screenshot(path=str(artifacts / "vistrel-1b-plot-of-a-series.png"))

    # the overview: the glimpse page is built at once, the score pages when selected
    overview = (
        "from quorvex.vistrel import __modules__ as views\n"
        "import ipywidgets as widgets\n"
        "for name in ('patterns', 'correlations'):  # the score views, where this build has none yet\n"
        "    if not hasattr(views, name):\n"
        "        setattr(views, name, lambda df, *a, _n=name, **k: widgets.HTML(f'{_n} of {len(df)} rows'))\n"
        "views.overview(sales)"
    )
    run_cell(page, 2, overview)
    shown = cell(page, 2)
    expect(shown.get_by_role("tab", name="Glimpse")).to_be_visible()
    expect(shown.get_by_role("tab", name="Correlation Matrix")).to_be_visible()
    expect(shown.locator(".quorvex-glimpse-row")).to_have_count(3)
    expect(shown.locator(".quorvex-function-hint").first).to_have_text("qvx.plot(sales)")
    shown.screenshot(path=str(artifacts / "vistrel-2-overview.png"))
    assert_no_errors(page)


def test_wrangler_grid_sorts_and_selects(notebook, artifacts):
    from playwright.sync_api import expect

    page = notebook
    run_cell(page, 1, "sales")
    frame_cell = cell(page, 1)
    frame_cell.get_by_role("button", name="Show quorvex UI").click()
    ui = frame_cell.locator(".quorvex-ui")
    grid = ui.locator(".weftpane-grid")
    expect(grid).to_be_visible()
    expect(ui.get_by_text("sales: 4 rows, 3 columns")).to_be_visible()
    frame_cell.screenshot(path=str(artifacts / "vistrel-3-wrangler-grid.png"))

    find_grid = (
        "import gc, weftpane\n"
        "grid = [g for g in gc.get_objects() if isinstance(g, weftpane.Grid)][-1]\n"
    )
    grid.get_by_label("Sort by").select_option(label="units")
    grid.get_by_role("button", name="descending").click()
    expect(grid.get_by_text("sorted by units descending")).to_be_visible()
    order = kernel_output(page, 2, find_grid + "print(grid.get_changed_df()['units'].tolist())")
    assert order.strip() == "[30, 12, 7, 7]"

    # a click on the second data row selects it: the event names that row of the sorted frame
    box = grid.locator("canvas").first.bounding_box()  # the grid draws its cells on canvases
    page.mouse.click(box["x"] + 100, box["y"] + 20 + 20 * 1.5)  # below the header row, second row
    selected = kernel_output_once(page, 2, find_grid + "print(grid.get_selected_df()['city'].tolist())", "['Lyon']")
    assert selected == "['Lyon']"
    frame_cell.screenshot(path=str(artifacts / "vistrel-4-wrangler-sorted-selected.png"))

    # the sort of a column's header menu applies to the whole frame too
    header = grid.locator("canvas").first.bounding_box()
    # the header "city" ends where the index and its own column, sized to their text, end
    city_end = kernel_output(page, 2, find_grid + "print(sum(grid._datagrid.column_widths[c] for c in ('', 'city')))")
    page.mouse.click(header["x"] + int(city_end) - 8, header["y"] + 10)  # its menu icon, at its right end
    page.get_by_text("Sort Ascending").click()
    expect(grid.get_by_text("sorted by city ascending")).to_be_visible()
    expect(grid.get_by_label("Sort by")).to_have_value("city")  # the toolbar follows the header menu
    order = kernel_output(page, 2, find_grid + "print(grid.get_changed_df()['city'].tolist())")
    assert order.strip() == "['Lyon', 'Oslo', 'Quito', nan]"
    frame_cell.screenshot(path=str(artifacts / "vistrel-5-wrangler-header-sort.png"))
    assert_no_errors(page)
