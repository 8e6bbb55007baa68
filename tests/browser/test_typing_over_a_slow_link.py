"""Text typed in a real JupyterLab page whose link to the kernel is slow (a kernel on a
server). Typed and executed at once: the step runs what the field shows. The page sends a
field's typed changes one at a time, each once the kernel has answered the one before,
while a click or Enter leaves at once; the page delays every message between it and the
kernel (80 ms each way) and holds the kernel's answers while the user types and executes,
so the last keys typed are still waiting in the page when Execute or Enter leaves. Typed
right after a form was opened, while the page still shows the form the new one replaces:
it goes into no form that the new one then hides, and a form that nothing replaces (the
open failed) takes keys again. Screenshots go to test-artifacts/browser/."""
import contextlib

import pytest
from browser_fixtures import ROUND_TRIP, SLOW_LINK, cell, form, kernel_output, notebook_page, show_wrangler

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'region': ['north', 'south', 'west'], 'units': [1, 2, 3]})\n"
    "df"
)


@contextlib.contextmanager
def wrangler_over_a_slow_link(jupyter_server, browser, notebook, source, transformation):
    """The interface of `source`'s frame in a page whose link is slowed at will, with the form of
    `transformation` open in its side window: yields the page and the interface."""
    context = browser.new_context()
    context.add_init_script(SLOW_LINK)
    try:
        with notebook_page(context, jupyter_server, notebook, source, "",
                           viewport={"width": 1400, "height": 1400}) as page:
            ui = show_wrangler(page)
            ui.get_by_label("Transformation").select_option(label=transformation)
            ui.get_by_role("button", name="Open").click()
            yield page, ui
            assert page.errors == [] and page.dialogs == []
    finally:
        context.close()


def custom_code_then_execute(page, sidebar):
    code = sidebar.get_by_placeholder("Enter Python code")
    code.click()
    page.keyboard.press("End")  # after the "df" the field shows
    held(page, lambda: (code.press_sequentially(".assign(total=df.units * 2)"),
                        sidebar.get_by_role("button", name="Execute").click()))


def formula_then_enter(page, sidebar):
    sidebar.get_by_label("New column name").fill("total")
    formula = sidebar.locator(".quorvex-autocomplete-text input")
    formula.click()
    held(page, lambda: (formula.press_sequentially("units * 2"), formula.press("Enter")))


def held(page, act):
    """Do `act` with the kernel's answers held back, then let them through."""
    page.evaluate("window.qvxLink.held = true")
    try:
        act()
    finally:
        page.evaluate("window.qvxLink.held = false; window.qvxLink.pump()")


@pytest.mark.parametrize("transformation, type_and_execute", [
    pytest.param("Custom code", custom_code_then_execute, id="custom-code-then-execute-clicked"),
    pytest.param("New column from formula", formula_then_enter, id="formula-then-enter"),
])
def test_text_typed_and_executed_at_once_over_a_slow_link_is_the_text_run(
        jupyter_server, browser, artifacts, request, transformation, type_and_execute):
    from playwright.sync_api import expect

    name = request.node.callspec.id
    with wrangler_over_a_slow_link(jupyter_server, browser, f"typing_{name}.ipynb", MAKE_FRAME,
                                   transformation) as (page, ui):
        sidebar = form(ui)
        expect(sidebar.get_by_role("button", name="Execute")).to_be_visible()
        page.evaluate("window.qvxLink.delay = 80")
        assert page.evaluate(ROUND_TRIP) >= 160

        type_and_execute(page, sidebar)
        steps = ui.locator(".quorvex-wrangler-steps")
        expect(steps).to_have_text("1 step")
        expect(ui.locator(".quorvex-notification-error")).to_have_count(0)
        ui.screenshot(path=str(artifacts / f"typing-over-a-slow-link-{name}.png"))
        page.evaluate("window.qvxLink.delay = 0")
        assert kernel_output(page, 1, "print(df['total'].tolist())").strip() == "[2, 4, 6]"


def type_into(field, text):
    """Click into `field` and type `text`, as the user does: a focus request that the kernel sends
    late for another field of the form then leaves the caret where it is."""
    field.click()
    field.page.keyboard.type(text)


def fields_holding(ui, text):
    """The values of the fields of `ui` that hold `text`."""
    return [value for value in ui.locator("input").evaluate_all("(all) => all.map((f) => f.value)") if text in value]


def press_then_type_into_the_form_shown(page, ui, press, screenshot):
    """With the kernel's answers held: `press`, click into the name field of the form shown and
    type "ratio" at once. The form shown is loading, and the keys went into none of its fields."""
    from playwright.sync_api import expect

    sidebar = form(ui)
    field = sidebar.get_by_label("New column name")
    shown = field.input_value()
    page.evaluate("window.qvxLink.delay = 80")
    assert page.evaluate(ROUND_TRIP) >= 160

    def act():
        press(ui)
        box = field.bounding_box()  # where the field is now: nothing from the kernel moves it meanwhile
        page.mouse.click(box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
        page.keyboard.type("ratio")
        assert fields_holding(ui, "ratio") == []
        assert field.input_value() == shown
        expect(sidebar.locator("> [aria-busy='true']")).to_have_count(1)
        ui.screenshot(path=screenshot)

    held(page, act)


def open_clicked(ui):
    ui.get_by_role("button", name="Open").click()


def enter_in_the_picker(ui):
    ui.get_by_placeholder("Search transformations").press("Enter")


def edit_last_step_clicked(ui):
    ui.get_by_role("button", name="Edit last step").click()


@pytest.mark.parametrize("press, form_shown_next", [
    pytest.param(open_clicked, "", id="open-clicked"),
    pytest.param(enter_in_the_picker, "", id="enter-in-the-picker"),
    pytest.param(edit_last_step_clicked, "total", id="edit-last-step-clicked"),
])
def test_keys_typed_while_a_form_opens_go_to_no_form_the_kernel_hides(
        jupyter_server, browser, artifacts, request, press, form_shown_next):
    """The user opens a form while one is shown, and at once clicks into the shown form's name
    field and types: the kernel's new form comes a round trip later (the kernel's answers are
    held meanwhile). From the press on, the shown form is loading and takes no keys, so
    nothing typed goes into a form the new one then hides, nor to the notebook."""
    from playwright.sync_api import expect

    name = request.node.callspec.id
    with wrangler_over_a_slow_link(jupyter_server, browser, f"opening_{name}.ipynb", MAKE_FRAME,
                                   "New column from formula") as (page, ui):
        sidebar = form(ui)
        field, formula = sidebar.get_by_label("New column name"), sidebar.locator(".quorvex-autocomplete-text input")
        type_into(field, "total")
        type_into(formula, "units * 2")
        sidebar.get_by_role("button", name="Execute").click()
        steps = ui.locator(".quorvex-wrangler-steps")
        expect(steps).to_have_text("1 step")
        # the step's code written into the cell above moves the interface down
        expect(cell(page, 0).locator(".jp-InputArea")).to_contain_text("df['total'] = df['units'] * 2")
        if press is edit_last_step_clicked:  # a new form stands over the step's own
            open_clicked(ui)
            expect(field).to_have_value("")

        press_then_type_into_the_form_shown(
            page, ui, press, str(artifacts / f"opening-over-a-slow-link-{name}-loading.png"))
        # the form the press opens, once it came, and no longer loading
        expect(field).to_have_value(form_shown_next)
        expect(sidebar.locator("[aria-busy]")).to_have_count(0)
        assert fields_holding(ui, "ratio") == []
        # nor to the notebook (in command mode its keys add cells or make a cell raw, among others)
        expect(page.locator(".jp-Notebook .jp-CodeCell")).to_have_count(2)
        if not form_shown_next:  # the name typed into the new form is the one the step runs with
            type_into(field, "ratio")
            type_into(formula, "units * 3")
            sidebar.get_by_role("button", name="Execute").click()
            expect(steps).to_have_text("2 steps")
        ui.screenshot(path=str(artifacts / f"opening-over-a-slow-link-{name}.png"))
        page.evaluate("window.qvxLink.delay = 0")
        columns = "print(list(df.columns), df.iloc[:, -1].tolist())"
        expected = "['region', 'units', 'total'] [2, 4, 6]"
        if not form_shown_next:
            expected = "['region', 'units', 'total', 'ratio'] [3, 6, 9]"
        assert kernel_output(page, 1, columns).strip() == expected


UNOPENABLE = (
    "from quorvex.plugins import TransformationPlugin\n\n"
    "class Unopenable(TransformationPlugin):\n"
    "    name = 'Unopenable'\n"
    "    description = 'Cannot be opened.'\n\n"
    "    def __init__(self, **kwargs):\n"
    "        raise RuntimeError('cannot be opened')\n\n"
)


def test_the_form_shown_takes_keys_again_once_an_open_failed(jupyter_server, browser, artifacts):
    """The press opens nothing (the transformation fails as it is made): the form shown stays,
    beside the error, and takes keys again once the kernel has handled the press."""
    from playwright.sync_api import expect

    with wrangler_over_a_slow_link(jupyter_server, browser, "opening_fails.ipynb", UNOPENABLE + MAKE_FRAME,
                                   "New column from formula") as (page, ui):
        picker = ui.get_by_label("Transformation")
        sidebar = form(ui)
        field, formula = sidebar.get_by_label("New column name"), sidebar.locator(".quorvex-autocomplete-text input")
        type_into(field, "total")
        picker.select_option(label="Unopenable")

        press_then_type_into_the_form_shown(
            page, ui, open_clicked, str(artifacts / "opening-over-a-slow-link-fails-loading.png"))
        expect(sidebar.locator(".quorvex-notification-error")).to_contain_text("cannot be opened")
        expect(sidebar.locator("[aria-busy]")).to_have_count(0)
        assert fields_holding(ui, "ratio") == [] and field.input_value() == "total"
        type_into(formula, "units * 3")
        expect(formula).to_have_value("units * 3")
        ui.screenshot(path=str(artifacts / "opening-over-a-slow-link-fails.png"))
