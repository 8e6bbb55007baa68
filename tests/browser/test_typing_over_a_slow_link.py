"""Text typed in a real JupyterLab page whose link to the kernel is slow (a kernel on a
server). Typed and executed at once: the step runs what the field shows. The page sends a
field's typed changes one at a time, each once the kernel has answered the one before,
while a click or Enter leaves at once; the page delays every message between it and the
kernel (80 ms each way) and holds the kernel's answers while the user types and executes,
so the last keys typed are still waiting in the page when Execute or Enter leaves. Typed
right after a form was opened, while the page still shows the form the new one replaces:
it goes into no form that the new one then hides, but into the new one once it came, as if
it had been there; a form that nothing replaces (the open failed) takes them then. Screenshots go to test-artifacts/browser/."""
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


def open_clicked_with_no_form_shown(ui):
    """The user closes the form shown, and once it went, clicks "Open"."""
    from playwright.sync_api import expect

    ui.locator(".quorvex-wrangler-side-window .quorvex-window-header button[title='Close']").click()
    expect(ui.locator(".quorvex-wrangler-side-window")).to_be_hidden()
    open_clicked(ui)


def enter_in_the_picker(ui):
    ui.get_by_placeholder("Search transformations").press("Enter")


def edit_last_step_clicked(ui):
    ui.get_by_role("button", name="Edit last step").click()


def a_formula_step(page, ui):
    """Execute the step "total = units * 2" in the form shown, which stays shown."""
    from playwright.sync_api import expect

    sidebar = form(ui)
    # what the user waits for before typing: the form built, and the code that the steps write shown
    expect(sidebar.get_by_role("button", name="Execute")).to_be_visible()
    expect(sidebar.locator("[aria-busy]")).to_have_count(0)
    expect(ui.get_by_role("button", name="Copy code")).to_be_visible()
    type_into(sidebar.get_by_label("New column name"), "total")
    type_into(sidebar.locator(".quorvex-autocomplete-text input"), "units * 2")
    sidebar.get_by_role("button", name="Execute").click()
    expect(ui.locator(".quorvex-wrangler-steps")).to_have_text("1 step")
    # the step's code written into the cell above moves the interface down
    expect(cell(page, 0).locator(".jp-InputArea")).to_contain_text("df['total'] = df['units'] * 2")


@pytest.mark.parametrize("press, steps_after, columns_after", [
    pytest.param(open_clicked, "2 steps", "['region', 'units', 'total', 'ratio'] [3, 6, 9]", id="open-clicked"),
    pytest.param(open_clicked_with_no_form_shown, "2 steps", "['region', 'units', 'total', 'ratio'] [3, 6, 9]",
                 id="open-clicked-with-no-form-shown"),
    pytest.param(enter_in_the_picker, "2 steps", "['region', 'units', 'total', 'ratio'] [3, 6, 9]",
                 id="enter-in-the-picker"),
    pytest.param(edit_last_step_clicked, "1 step", "['region', 'units', 'ratio'] [3, 6, 9]", id="edit-last-step-clicked"),
])
def test_a_name_typed_right_after_a_form_is_opened_goes_whole_into_the_new_form(
        jupyter_server, browser, artifacts, request, press, steps_after, columns_after):
    """The user opens a form (while one is shown, but for one case) and types a name at once, a key
    every 90 ms: the new form comes a round trip later. Its first field then has the focus, and the keys typed
    meanwhile went there in order, before those typed since: the name is whole (the text the
    edited step's form shows is selected, and the name replaces it), and the step runs with it."""
    from playwright.sync_api import expect

    name = request.node.callspec.id
    with wrangler_over_a_slow_link(jupyter_server, browser, f"typed_at_once_{name}.ipynb", MAKE_FRAME,
                                   "New column from formula") as (page, ui):
        a_formula_step(page, ui)
        sidebar = form(ui)
        field, formula = sidebar.get_by_label("New column name"), sidebar.locator(".quorvex-autocomplete-text input")
        page.evaluate("window.qvxLink.delay = 80")
        assert page.evaluate(ROUND_TRIP) >= 160

        press(ui)
        page.keyboard.type("ratio", delay=90)
        expect(field).to_have_value("ratio")
        expect(field).to_be_focused()
        expect(sidebar.locator("[aria-busy]")).to_have_count(0)
        ui.screenshot(path=str(artifacts / f"typed-at-once-over-a-slow-link-{name}.png"))
        formula.fill("units * 3")
        sidebar.get_by_role("button", name="Execute").click()
        expect(cell(page, 0).locator(".jp-InputArea")).to_contain_text("df['ratio'] = df['units'] * 3")
        expect(ui.locator(".quorvex-wrangler-steps")).to_have_text(steps_after)
        expect(ui.locator(".quorvex-notification-error")).to_have_count(0)
        # nor did a key reach the notebook (in command mode its keys add cells or make a cell raw, among others)
        expect(page.locator(".jp-Notebook .jp-CodeCell")).to_have_count(2)
        page.evaluate("window.qvxLink.delay = 0")
        columns = "print(list(df.columns), df.iloc[:, -1].tolist())"
        assert kernel_output(page, 1, columns).strip() == columns_after


def test_keys_typed_into_the_loading_form_go_into_the_field_of_that_name_in_the_new_form(
        jupyter_server, browser, artifacts):
    """The user opens a form while one is shown, and at once clicks into the shown form's name
    field and types, while the kernel's answers are held: the form shown is loading and takes
    no keys, and nothing reaches the notebook. Once the new form came, the keys are in its name
    field, which has the focus with the caret after them."""
    from playwright.sync_api import expect

    with wrangler_over_a_slow_link(jupyter_server, browser, "opening_clicked_into.ipynb", MAKE_FRAME,
                                   "New column from formula") as (page, ui):
        a_formula_step(page, ui)
        sidebar = form(ui)
        field = sidebar.get_by_label("New column name")
        press_then_type_into_the_form_shown(
            page, ui, open_clicked, str(artifacts / "opening-over-a-slow-link-loading.png"))
        expect(field).to_have_value("ratio")
        expect(field).to_be_focused()
        expect(sidebar.locator("[aria-busy]")).to_have_count(0)
        expect(page.locator(".jp-Notebook .jp-CodeCell")).to_have_count(2)
        page.keyboard.press("Backspace")
        expect(field).to_have_value("rati")
        ui.screenshot(path=str(artifacts / "opening-over-a-slow-link.png"))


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
        # the keys went where the user clicked, as if the form had taken them at once
        expect(field).to_have_value("totalratio")
        assert fields_holding(ui, "ratio") == ["totalratio"]
        type_into(formula, "units * 3")
        expect(formula).to_have_value("units * 3")
        ui.screenshot(path=str(artifacts / "opening-over-a-slow-link-fails.png"))
