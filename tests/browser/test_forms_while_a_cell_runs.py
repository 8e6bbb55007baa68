"""A form opened in a real JupyterLab page, and in Notebook 7's, while another cell keeps the
kernel busy. The page's widget messages may run on a kernel subshell beside the cell, and
each widget's go to the thread on which the kernel last spoke for it: the press that opens
the form can wait behind the cell while other widgets' messages are answered at once. The
form shown meanwhile stands as loading until the press was handled, and what the user typed
into it goes into the form that comes then, not into the notebook. Screenshots go to
test-artifacts/browser/."""
from browser_fixtures import cell, end_long_cell, form, notebook_cells, notebook_page, show_wrangler, start_long_cell

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'region': ['north', 'south', 'west'], 'units': [1, 2, 3]})\n"
    "df"
)


def test_a_name_typed_into_the_form_shown_while_a_long_cell_runs_goes_into_the_form_that_comes(
        browser, artifacts, tmp_path, front_end):
    """A formula step executed (its form stays shown); a cell runs on; the user opens "Custom
    code", clicks into the shown form's name field and types. The shown form is loading until
    the press was handled, once the cell has run, and the keys go into no form the kernel then
    hides: they are in the custom code form once it came, which has the focus."""
    from playwright.sync_api import expect

    done = tmp_path / "let-the-cell-end"
    with notebook_page(browser, front_end.server, "forms_while_a_cell_runs.ipynb", MAKE_FRAME, "",
                       app=front_end.app) as page:
        ui = show_wrangler(page)
        ui.get_by_label("Transformation").select_option(label="New column from formula")
        ui.get_by_placeholder("Search transformations").press("Enter")
        sidebar = form(ui)
        name = sidebar.get_by_label("New column name")
        name.fill("total")
        sidebar.locator(".quorvex-autocomplete-text input").fill("units * 2")
        sidebar.get_by_role("button", name="Execute").click()
        expect(ui.locator(".quorvex-wrangler-steps")).to_have_text("1 step")
        # the step's code written into the cell above moves the interface down
        expect(cell(page, 0).locator(".jp-InputArea")).to_contain_text("df['total'] = df['units'] * 2")

        start_long_cell(page, 1, done)
        cells = notebook_cells(page)
        ui.get_by_label("Transformation").select_option(label="Custom code")
        # the first press on "Open": the kernel handles it once the cell has run
        ui.get_by_role("button", name="Open").click()
        name.click()
        page.keyboard.type("ratio")
        expect(sidebar.locator("> [aria-busy='true']")).to_have_count(1)
        assert name.input_value() == "total"
        # nor did a key reach the notebook (in command mode "r" makes a cell raw, "a" adds one)
        assert notebook_cells(page) == cells
        # "Open" stands busy, with a note that shows what was typed
        expect(ui.get_by_role("button", name="Open")).to_have_attribute("aria-busy", "true")
        expect(page.locator(".quorvex-form-opening-typed")).to_have_text("ratio")
        ui.screenshot(path=str(artifacts / f"form-while-a-cell-runs-{front_end.app}-loading.png"))

        end_long_cell(page, 1, done)
        code = sidebar.get_by_role("combobox", name="Python code", exact=True)
        expect(code).to_have_value("ratio")
        expect(code).to_be_focused()
        expect(sidebar.locator("[aria-busy]")).to_have_count(0)
        values = ui.locator("input, textarea").evaluate_all("(all) => all.map((f) => f.value)")
        assert [value for value in values if "ratio" in value] == ["ratio"]
        # the keys after it go there too
        page.keyboard.type(" = 1")
        expect(code).to_have_value("ratio = 1")
        assert notebook_cells(page) == cells
        ui.screenshot(path=str(artifacts / f"form-while-a-cell-runs-{front_end.app}.png"))
        assert page.errors == [] and page.dialogs == []
