"""The pivot table view in a real JupyterLab page: opened from the wrangler as a
tab, built by picking properties, showing the styled table with its code, a data
value with markup shown as text, a typed precision that names a notebook
variable, typed code that exits shown as an error the view recovers from, and a
computation that the kernel's Interrupt stopped, which says so and computes again
at the next change. Screenshots go to test-artifacts/browser/."""
from browser_fixtures import add_pivot_property, notebook_page, select_having, show_view, show_wrangler

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "import sys\n"
    "df = pd.DataFrame({'region': ['north', 'south', 'north', '<b>east</b>'],\n"
    "                   'units': [1, 2, 3, 4], 'price': [1.5, 2.25, 3.0, 4.125]})\n"
    "digits = 1\n"
    "df"
)


def test_a_pivot_with_two_aggregated_columns_from_the_wrangler(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    viewport = {"width": 1400, "height": 1600}
    with notebook_page(browser, jupyter_server, "pivot.ipynb", MAKE_FRAME, viewport=viewport) as page:
        ui = show_wrangler(page)
        show_view(ui, "Pivot table")

        view = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Add property:").last
        expect(view.get_by_text("Please add the property 'Columns' or 'Rows'")).to_be_visible()
        add_pivot_property(view, "Rows")
        view.locator(".quorvex-multiselect select").first.select_option(label="region")
        add_pivot_property(view, "Aggregation function")
        select_having(view, "Choose function").select_option(label="Sum")
        add_pivot_property(view, "Margins")
        select_having(view, "Choose state").select_option(label="True")

        code = "pd.pivot_table(df, index=['region'], aggfunc='sum', margins=True).style"
        expect(view.locator(".quorvex-output-wrap-text")).to_contain_text(code)
        table = view.locator(".quorvex-pivot-html table")
        expect(table).to_contain_text("All")
        # both numeric columns are aggregated: units and price, each with its total
        expect(table.locator("th", has_text="units")).to_have_count(1)
        expect(table.locator("th", has_text="price")).to_have_count(1)
        expect(table.locator("td", has_text="10")).not_to_have_count(0)
        expect(table.locator("td", has_text="10.875")).to_have_count(1)
        # the markup in a value is text on the page, not a bold element
        expect(table.locator("th", has_text="<b>east</b>")).to_have_count(1)
        assert table.locator("b").count() == 0
        view.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "pivot-1-two-aggregated-columns.png"))

        # typed precision is the user's own code, evaluated with the notebook's variables
        add_pivot_property(view, "Set precision")
        precision = view.get_by_placeholder("Max total number of digits, eg 4")
        precision.fill("digits")
        precision.press("Enter")
        expect(view.locator(".quorvex-output-wrap-text")).to_contain_text(code + ".format(precision=digits)")
        expect(table.locator("td", has_text="10.9")).to_have_count(1)
        expect(table.locator("td", has_text="10.875")).to_have_count(0)
        ui.screenshot(path=str(artifacts / "pivot-2-precision-from-a-variable.png"))

        view.get_by_role("button", name="Hide code").click()
        expect(view.get_by_role("button", name="Show code")).to_be_visible()
        expect(view.locator(".quorvex-output-wrap-text")).to_have_count(0)

        # typed code that exits is an error like any other: shown in place of the
        # table, and the next change is evaluated and shown again (the notebook's own
        # `exit` is the kernel's, which shuts the kernel down, as in a cell)
        add_pivot_property(view, "Replace missing values")
        fill = view.get_by_placeholder("Numeric replace value, e.g. 0")
        fill.fill("sys.exit()")
        fill.press("Enter")
        error = view.locator(".quorvex-pivot-html .quorvex-output-wrap-text")
        expect(error).to_contain_text("SystemExit")
        expect(view.get_by_text("Loading ...")).to_have_count(0)
        expect(table).to_have_count(0)
        error.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "pivot-3-typed-exit-shows-its-error.png"))
        fill.fill("0")
        fill.press("Enter")
        expect(table.locator("td", has_text="10.9")).to_have_count(1)
        expect(error).to_have_count(0)
        assert page.errors == [] and page.dialogs == []


SPINNING_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'region': ['north', 'south', 'north'], 'units': [1, 2, 3]})\n"
    "def spin():\n"
    "    while True:\n"
    "        pass\n"
    "df"
)


def test_a_pivot_stopped_by_the_kernels_interrupt_says_so_and_computes_again(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    viewport = {"width": 1400, "height": 1400}
    with notebook_page(browser, jupyter_server, "pivot-stopped.ipynb", SPINNING_FRAME, viewport=viewport) as page:
        ui = show_wrangler(page)
        show_view(ui, "Pivot table")
        view = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Add property:").last
        add_pivot_property(view, "Rows")
        view.locator(".quorvex-multiselect select").first.select_option(label="region")
        table = view.locator(".quorvex-pivot-html table")
        expect(table).to_be_visible()

        # the typed precision calls the user's function, which runs until the user stops it
        add_pivot_property(view, "Set precision")
        precision = view.get_by_placeholder("Max total number of digits, eg 4")
        precision.fill("spin()")
        precision.press("Enter")
        expect(view.get_by_text("Loading ...")).to_be_visible()
        page.wait_for_function(  # the kernel is idle: the pivot computes on quorvex's worker
            "() => window.jupyterapp.shell.currentWidget.sessionContext.session.kernel.status === 'idle'")
        page.locator(".jp-NotebookPanel-toolbar [data-command='notebook:interrupt-kernel']").click()

        stopped = view.locator(".quorvex-pivot-html .quorvex-notification-warning")
        expect(stopped).to_contain_text("The pivot table stopped: the kernel's Interrupt ended its computation. "
                                        "Change a property to compute it again.")
        expect(stopped.locator("pre.quorvex-stopped-detail")).to_have_text("KeyboardInterrupt")
        expect(view.get_by_text("Loading ...")).to_have_count(0)
        expect(view.get_by_text("There was an error")).to_have_count(0)
        # the sentence is read whole: nothing of it is cut off by its box
        assert stopped.evaluate("box => box.scrollWidth <= box.clientWidth && box.scrollHeight <= box.clientHeight")
        view.scroll_into_view_if_needed()
        view.screenshot(path=str(artifacts / "pivot-4-stopped-by-the-interrupt.png"))

        precision.fill("1")
        precision.press("Enter")
        expect(table).to_be_visible()
        expect(stopped).to_have_count(0)
        assert page.errors == [] and page.dialogs == []
