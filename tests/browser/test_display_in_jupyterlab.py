"""A new user's first minutes, in a real JupyterLab page.

`import quorvex`, then a DataFrame as a cell value: the toggle row and pandas'
static table appear; "Show quorvex UI" shows the interface over the frame and
"Show static HTML" brings the table back. Column names stay text. Screenshots of
each state go to test-artifacts/browser/.
"""
import pytest
from browser_fixtures import cell, open_notebook, run_all_cells

HIDDEN = "quorvex-hidden"


def open_and_run(browser, server, path):
    """A page showing the notebook at `path` with all its cells run (see open_notebook)."""
    page = open_notebook(browser, server, path)
    run_all_cells(page)
    return page


@pytest.fixture(scope="module")
def notebook(jupyter_server, browser):
    page = open_and_run(browser, jupyter_server, "test.ipynb")
    yield page
    page.close()


def frame_outlet_parts(cell_locator):
    """The static table's output area and the interface outlet of a displayed frame."""
    static_html = cell_locator.locator(".jp-OutputArea-output .widget-output").first
    interface_outlet = cell_locator.locator(".widget-output + .widget-vbox").first
    return static_html, interface_outlet


def has_class(locator, css_class):
    return css_class in (locator.get_attribute("class") or "").split()


def test_toggle_between_static_table_and_interface(notebook, artifacts):
    page = notebook
    first = cell(page, 0)
    show_ui = first.get_by_role("button", name="Show quorvex UI")
    # the interface is built in the background; the row offers it once it is ready
    show_ui.wait_for(state="visible")
    static_html, interface_outlet = frame_outlet_parts(first)
    table = static_html.locator("table.dataframe")
    assert table.is_visible()
    assert table.locator("td", has_text="Quito").count() == 1
    assert not interface_outlet.is_visible() and has_class(interface_outlet, HIDDEN)
    first.screenshot(path=str(artifacts / "1-static-table.png"))

    show_ui.click()
    show_static = first.get_by_role("button", name="Show static HTML")
    show_static.wait_for(state="visible")
    interface_outlet.wait_for(state="visible")
    assert not table.is_visible()
    # the wrangler over the user's frame, which it knows by its variable name, in its data grid
    interface_outlet.locator(".weftpane-grid").first.wait_for(state="visible")
    assert interface_outlet.get_by_text("sales: 3 rows, 2 columns").count() == 1
    assert interface_outlet.get_by_text("sales").count() >= 1
    assert first.get_by_text("quorvex is loading ...").count() == 0
    first.screenshot(path=str(artifacts / "2-interface.png"))

    show_static.click()
    first.get_by_role("button", name="Show quorvex UI").wait_for(state="visible")
    table.wait_for(state="visible")
    assert not interface_outlet.is_visible()
    first.screenshot(path=str(artifacts / "3-static-again.png"))

    assert page.errors == []


def test_markup_in_a_column_name_stays_text(notebook, artifacts):
    page = notebook
    second = cell(page, 1)
    header = second.locator(".widget-output table.dataframe th", has_text="<img src=x onerror=alert(1)>")
    header.first.wait_for(state="visible")
    assert second.locator(".jp-OutputArea-output img").count() == 0
    assert second.locator(".widget-output td", has_text="<b>not bold</b>").count() == 1
    assert second.locator(".widget-output b").count() == 0
    second.get_by_role("button", name="Show quorvex UI").wait_for(state="visible")
    second.screenshot(path=str(artifacts / "4-markup-column-name.png"))
    assert page.dialogs == []
    assert page.errors == []


def test_quickstart_notebook_runs_for_a_new_user(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect  # after the browser fixture, which checks it is there

    page = open_and_run(browser, jupyter_server, "examples/quickstart.ipynb")
    try:
        cells = page.locator(".jp-Notebook .jp-CodeCell")
        # run-all resolves when every cell has run; a failing cell stops it
        page.wait_for_function(
            """() => Array.from(window.jupyterapp.shell.currentWidget.content.model.cells)
                .filter(c => c.type === 'code')
                .every(c => c.executionCount !== null)"""
        )
        # code cells: import, orders, by_shop, disable() + head, enable() + head
        expect(cells).to_have_count(5)
        assert page.locator(".jp-OutputArea-output[data-mime-type='application/vnd.jupyter.stderr']").count() == 0
        for with_row in (1, 2, 4):
            cells.nth(with_row).get_by_role("button", name="Show quorvex UI").wait_for(state="visible")
        after_disable = cells.nth(3)
        assert after_disable.locator("table.dataframe").is_visible()
        assert after_disable.locator(".widget-hbox, .widget-output").count() == 0
        assert after_disable.get_by_role("button").count() == 0
        cells.nth(1).screenshot(path=str(artifacts / "5-quickstart-orders.png"))
        after_disable.screenshot(path=str(artifacts / "6-quickstart-after-disable.png"))
        assert page.errors == [] and page.dialogs == []
    finally:
        page.close()
