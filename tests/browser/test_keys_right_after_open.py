"""Keys typed right after "Open", in JupyterLab and in Notebook 7's page, with the kernel idle
and while another cell keeps it busy. The keys typed before the form came go into it, whole
and in order, and none reaches the notebook, whose keys in command mode add, cut, delete
cells or change their type ("a", "b", "x", "dd", "m", "y", "l" and "1" among them): Notebook 7
handles them at the document before the interface sees them. Meanwhile a press that waits
shows that its form is coming. Keys typed elsewhere (in a cell, or in command mode) keep
their shortcuts. Screenshots go to test-artifacts/browser/."""
import pytest
from browser_fixtures import (cell, end_long_cell, form, notebook_cells, notebook_page, show_wrangler,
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
