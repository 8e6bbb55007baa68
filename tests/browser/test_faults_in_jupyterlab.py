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


UNPRINTABLE = (
    "import pandas as pd\n"
    "import quorvex\n"
    "class Unprintable(Exception):\n"
    "    def __str__(self):\n"
    "        raise KeyboardInterrupt\n"
    "df = pd.DataFrame({'a': [1, 2, 30]})\n"
    "df"
)


def test_a_custom_code_error_is_shown_whatever_its_text(jupyter_server, browser, artifacts):
    """On the worker thread of a real kernel: an error whose text cannot be read names its
    type, a 3 MB message shows its start and its length, whole in the error window, and
    the next step runs."""
    from playwright.sync_api import expect

    path = "faults-unprintable-errors.ipynb"
    with notebook_page(browser, jupyter_server, path, UNPRINTABLE, viewport={"width": 1400, "height": 1400}) as page:
        ui = show_wrangler(page)
        ui.get_by_label("Transformation").select_option(label="Custom code")
        ui.get_by_role("button", name="Open").click()
        code = form(ui).get_by_placeholder("Enter Python code")
        modal = ui.locator(".quorvex-error-modal")

        code.fill("raise Unprintable()")
        form(ui).get_by_role("button", name="Execute").click()
        expect(modal).to_contain_text("Unprintable: (the text of this error could not be read)")
        ui.screenshot(path=str(artifacts / "faults-2-unprintable-error.png"))

        code.fill("raise ValueError('y' * 3_000_000)")
        form(ui).get_by_role("button", name="Execute").click()
        note = "(the text has 3,000,000 characters; the first 1,000 follow)"
        expect(modal).to_contain_text(note)
        message = modal.locator("pre")
        assert message.inner_text().startswith(f"ValueError: {note} yyyy")
        # the type and the length are read without scrolling, each word of them whole on
        # one line, and no line runs out of the box
        assert message.evaluate(
            """(pre, note) => {
                const text = pre.firstChild, at = text.data.indexOf(note);
                const range = (start, end) => {
                    const r = document.createRange();
                    r.setStart(text, start);
                    r.setEnd(text, end);
                    return r;
                };
                const read = range(0, at + note.length).getBoundingClientRect(), box = pre.getBoundingClientRect();
                let start = 0;
                const words = text.data.slice(0, at + note.length).split(" ").map(word => {
                    const r = range(start, start + word.length);
                    start += word.length + 1;
                    return r.getClientRects().length;
                });
                return read.bottom <= box.bottom && read.right <= box.right && pre.scrollWidth <= pre.clientWidth
                    && words.every(lines => lines === 1);
            }""",
            note,
        )
        modal.screenshot(path=str(artifacts / "faults-3-huge-error-message.png"))

        code.fill("df.assign(b=df.a * 2)")
        form(ui).get_by_role("button", name="Execute").click()
        expect(modal).to_have_count(0)
        expect(ui.locator(".quorvex-live-code")).to_contain_text("b=")
