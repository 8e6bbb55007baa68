"""Keys typed right after "Open", in JupyterLab and in Notebook 7's page, with the kernel idle
and while another cell keeps it busy. The keys typed before the form came go into it, whole
and in order, and none reaches the notebook, whose keys in command mode add, cut, delete
cells or change their type ("a", "b", "x", "dd", "m", "y", "l" and "1" among them): Notebook 7
handles them at the document before the interface sees them. Meanwhile a press that waits
shows that its form is coming. Keys typed elsewhere (in a cell, or in command mode) keep
their shortcuts. Screenshots go to test-artifacts/browser/."""
import pytest
from browser_fixtures import (cell, end_long_cell, form, notebook_cells, notebook_page, run_cell, show_wrangler,
                              start_long_cell)

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'region': ['north', 'south', 'west'], 'units': [1, 2, 3]})\n"
    "df"
)
# each of its keys but the last few is a shortcut of the notebook's command mode
TYPED = "lambda_my1 = x.add(1)"
VIEWPORT = {"width": 1400, "height": 1400}


def pick_custom_code(ui):
    """Pick "Custom code" in the transformation picker; its note describes it at once, also
    while the kernel is busy (it waits for nothing of the kernel's)."""
    from playwright.sync_api import expect

    picker = ui.locator(".quorvex-grouped-select")
    picker.get_by_label("Transformation").select_option(label="Custom code")
    description = picker.locator("option:checked").get_attribute("title")
    assert description
    expect(picker.locator(".quorvex-grouped-select-note")).to_have_text(description)


def caret(field):
    return field.evaluate("(f) => [f.selectionStart, f.selectionEnd]")


@pytest.mark.parametrize("kernel", ["idle", "busy"])
def test_a_text_typed_right_after_open_goes_whole_into_the_form_and_nowhere_else(
        browser, artifacts, tmp_path, front_end, kernel):
    """On a fresh interface, the user picks "Custom code", clicks "Open" and types at once, a key
    every 40 ms: with the kernel idle the form comes while they type; with a cell running it
    comes once the cell ended, and meanwhile "Open" stands busy, with a note that shows what
    was typed. The form's code field then holds the text whole (it replaced the frame's name
    that the field shows first), with the caret at its end, and the notebook is as it was."""
    from playwright.sync_api import expect

    name = f"{front_end.app}-{kernel}"
    done = tmp_path / "let-the-cell-end"
    with notebook_page(browser, front_end.server, f"typed_after_open_{kernel}.ipynb", MAKE_FRAME, "",
                       viewport=VIEWPORT, app=front_end.app) as page:
        ui = show_wrangler(page)
        if kernel == "busy":
            start_long_cell(page, 1, done)
        cells = notebook_cells(page)
        pick_custom_code(ui)
        opener = ui.get_by_role("button", name="Open")
        opener.click()
        page.keyboard.type(TYPED, delay=40)
        cue = page.locator(".quorvex-form-opening-cue")
        if kernel == "busy":
            expect(opener).to_have_attribute("aria-busy", "true")
            expect(cue).to_be_visible()
            expect(cue).to_contain_text("Opening the form")
            expect(cue.locator(".quorvex-form-opening-typed")).to_have_text(TYPED)
            assert notebook_cells(page) == cells
            ui.screenshot(path=str(artifacts / f"typed-after-open-{name}-waiting.png"))
            end_long_cell(page, 1, done)

        code = form(ui).get_by_role("combobox", name="Python code", exact=True)
        expect(code).to_have_value(TYPED)
        expect(code).to_be_focused()
        assert caret(code) == [len(TYPED), len(TYPED)]
        expect(cue).to_have_count(0)
        expect(opener).not_to_have_attribute("aria-busy", "true")
        assert notebook_cells(page) == cells
        ui.screenshot(path=str(artifacts / f"typed-after-open-{name}.png"))
        assert page.errors == [] and page.dialogs == []


def test_keys_typed_in_the_notebook_while_a_form_opens_keep_their_shortcuts(
        browser, artifacts, tmp_path, front_end):
    """While "Open" waits behind a running cell, the user goes to another cell and types there,
    then uses the notebook's keys in command mode: the text goes into the cell, and "b" and "a"
    add cells, before and after the form came, which takes the focus from nobody."""
    from playwright.sync_api import expect

    done = tmp_path / "let-the-cell-end"
    with notebook_page(browser, front_end.server, "typed_elsewhere.ipynb", MAKE_FRAME, "", "",
                       viewport=VIEWPORT, app=front_end.app) as page:
        ui = show_wrangler(page)
        start_long_cell(page, 1, done)
        pick_custom_code(ui)
        opener = ui.get_by_role("button", name="Open")
        opener.click()
        expect(opener).to_have_attribute("aria-busy", "true")

        editor = cell(page, 2).locator(".cm-content")
        editor.click()
        page.keyboard.type("x = 1")
        expect(editor).to_have_text("x = 1")
        code_cells = page.locator(".jp-Notebook .jp-Cell")
        expect(code_cells).to_have_count(3)
        page.keyboard.press("Escape")
        page.keyboard.press("b")
        expect(code_cells).to_have_count(4)

        end_long_cell(page, 1, done)
        code = form(ui).get_by_role("combobox", name="Python code", exact=True)
        expect(code).to_have_value("df")
        expect(opener).not_to_have_attribute("aria-busy", "true")
        expect(code).not_to_be_focused()
        page.keyboard.press("a")
        expect(code_cells).to_have_count(5)
        expect(code).to_have_value("df")
        page.screenshot(path=str(artifacts / f"typed-elsewhere-{front_end.app}.png"))
        assert page.errors == [] and page.dialogs == []


# A field outside the interface: a focus request for it goes through the interface's focus
# guard after the form's own and takes the focus, as a field outside every guard's scope does.
ELSEWHERE = "import ipywidgets\nelsewhere = ipywidgets.Text(description='elsewhere')\nelsewhere"
# Notes the models of the fields whose focus the kernel asks the page for from now on (in
# `window.qvxFocusRequests`) and each element that takes the focus (in `window.qvxFocused`).
WATCH_FOCUS = """() => {
    window.qvxFocusRequests = [];
    window.qvxFocused = [];
    const kernel = window.jupyterapp.shell.currentWidget.sessionContext.session.kernel;
    kernel.iopubMessage.connect((_, msg) => {
        const data = msg.header.msg_type === "comm_msg" ? msg.content.data : null;
        if (data && data.method === "custom" && data.content && data.content.type === "focus") {
            window.qvxFocusRequests.push(data.content.model);
        }
    });
    document.addEventListener("focusin", (event) => window.qvxFocused.push(event.target), true);
}"""
# Asks the page, through the focus guards, to focus the field `elsewhere`: a request that the
# guard handles after every request that came before it.
FOCUS_ELSEWHERE = """() => {
    const kernel = window.jupyterapp.shell.currentWidget.sessionContext.session.kernel;
    kernel.requestExecute({code: "from quorvex.widgets.page_watchers import request_focus\\n"
                                 + "request_focus(elsewhere)", silent: true, store_history: false});
}"""


def test_a_form_that_opens_while_the_user_went_to_the_notebook_in_command_mode_does_not_take_the_focus(
        browser, artifacts, tmp_path, front_end):
    """While "Open" waits behind a running cell, the user goes to another cell and then to the
    notebook's command mode. The form that comes asks the page for the focus (its code field);
    its request comes and goes, and no element of the interface ever takes the focus: once a
    later request, for a field outside the interface, has taken the focus, none has."""
    from playwright.sync_api import expect

    done = tmp_path / "let-the-cell-end"
    with notebook_page(browser, front_end.server, "left_for_command_mode.ipynb", MAKE_FRAME, "", ELSEWHERE,
                       viewport=VIEWPORT, app=front_end.app) as page:
        elsewhere = run_cell(page, 2).get_by_role("textbox", name="elsewhere")
        expect(elsewhere).to_be_visible()
        ui = show_wrangler(page)
        start_long_cell(page, 1, done)
        pick_custom_code(ui)
        opener = ui.get_by_role("button", name="Open")
        opener.click()
        expect(opener).to_have_attribute("aria-busy", "true")

        cell(page, 2).locator(".cm-content").click()
        page.keyboard.press("Escape")  # the notebook in command mode
        expect(cell(page, 2).locator(".cm-content")).not_to_be_focused()
        page.evaluate(WATCH_FOCUS)
        end_long_cell(page, 1, done)
        code = form(ui).get_by_role("combobox", name="Python code", exact=True)
        expect(code).to_have_value("df")
        expect(opener).not_to_have_attribute("aria-busy", "true")
        # the form's request for its code field came (a kit field names its model by a class)
        model = code.evaluate("""(field) => [...field.closest("[class*='quorvex-model-']").classList]
            .find((name) => name.startsWith("quorvex-model-")).slice("quorvex-model-".length)""")
        page.wait_for_function("(model) => window.qvxFocusRequests.includes(model)", arg=model)
        page.evaluate(FOCUS_ELSEWHERE)
        expect(elsewhere).to_be_focused()
        taken = ui.evaluate("(ui) => window.qvxFocused.filter((element) => ui.contains(element)).length")
        page.screenshot(path=str(artifacts / f"left-for-command-mode-{front_end.app}.png"))
        assert taken == 0
        assert page.errors == [] and page.dialogs == []
