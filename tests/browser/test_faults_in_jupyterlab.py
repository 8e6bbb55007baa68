"""A long session in a real JupyterLab page: the user rebinds `df` while an interface
over an unnamed frame is still open; the next step there is refused in the interface,
and the user's frame is kept."""
from browser_fixtures import form, kernel_output, notebook_page, run_cell, show_wrangler

SHOW_UNNAMED = (
    "import pandas as pd\n"
    "import quorvex\n"
    "pd.DataFrame({'a': [1, 2, 30]})"
)


def test_a_step_that_would_overwrite_a_rebound_variable_is_refused(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    path = "faults-rebound-variable.ipynb"
    cells = (SHOW_UNNAMED, "df = pd.DataFrame({'important': [1, 2, 3]})", "print(df.columns.tolist())")
    with notebook_page(browser, jupyter_server, path, *cells, viewport={"width": 1400, "height": 1400}) as page:
        ui = show_wrangler(page)
        run_cell(page, 1)  # the user's own df, made after the interface named its frame "df"

        ui.get_by_label("Transformation").select_option(label="New column from formula")
        ui.get_by_role("button", name="Open").click()
        step = form(ui)
        step.get_by_label("New column name").fill("total")
        step.locator(".widget-combobox input, input[list]").last.fill("a * 2")
        step.get_by_role("button", name="Execute").click()

        modal = ui.locator(".quorvex-error-modal")
        expect(modal).to_contain_text("The variable df no longer holds the data frame of this interface")
        ui.screenshot(path=str(artifacts / "faults-1-rebound-variable-refused.png"))
        assert kernel_output(page, 2).strip() == "['important']"
        expect(ui.locator(".quorvex-live-code")).not_to_contain_text("total")
