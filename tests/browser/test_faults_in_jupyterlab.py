"""A long session in a real JupyterLab page: the user rebinds `df` while an interface
over an unnamed frame is still open; the next step there is refused in the interface,
and the user's frame is kept."""
from browser_fixtures import open_notebook, put_notebook

SHOW_UNNAMED = (
    "import pandas as pd\n"
    "import quorvex\n"
    "pd.DataFrame({'a': [1, 2, 30]})"
)



def run_cell(page, index):
    """Run the code cell at `index` and wait until the kernel is idle again."""
    page.evaluate(
        """(index) => {
            const panel = window.jupyterapp.shell.currentWidget;
            panel.content.widgets[index].model.executionCount = null;
            panel.content.activeCellIndex = index;
            return window.jupyterapp.commands.execute('notebook:run-cell');
        }""",
        index,
    )
    page.wait_for_function(
        """(index) => {
            const panel = window.jupyterapp.shell.currentWidget;
            return panel.content.widgets[index].model.executionCount !== null
                && panel.sessionContext.session.kernel.status === 'idle';
        }""",
        arg=index,
    )


def test_a_step_that_would_overwrite_a_rebound_variable_is_refused(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    path = "faults-rebound-variable.ipynb"
    put_notebook(jupyter_server, path, SHOW_UNNAMED, "df = pd.DataFrame({'important': [1, 2, 3]})",
                 "print(df.columns.tolist())")
    page = open_notebook(browser, jupyter_server, path, viewport={"width": 1400, "height": 1400})
    try:
        run_cell(page, 0)
        cells = page.locator(".jp-Notebook .jp-CodeCell")
        first = cells.nth(0)
        first.get_by_role("button", name="Show quorvex UI").click()
        ui = first.locator(".quorvex-ui")
        ui.get_by_role("button", name="Open").wait_for(state="visible")
        run_cell(page, 1)  # the user's own df, made after the interface named its frame "df"

        ui.get_by_label("Transformation").select_option(label="New column from formula")
        ui.get_by_role("button", name="Open").click()
        form = ui.locator(".quorvex-window:not(.quorvex-hidden) .quorvex-window-body").first
        form.get_by_label("New column name").fill("total")
        form.locator(".widget-combobox input, input[list]").last.fill("a * 2")
        form.get_by_role("button", name="Execute").click()

        modal = ui.locator(".quorvex-error-modal")
        expect(modal).to_contain_text("The variable df no longer holds the data frame of this interface")
        ui.screenshot(path=str(artifacts / "faults-1-rebound-variable-refused.png"))
        run_cell(page, 2)
        assert cells.nth(2).locator(".jp-OutputArea-output").inner_text().strip() == "['important']"
        expect(ui.locator(".quorvex-live-code")).not_to_contain_text("total")
    finally:
        page.close()
