"""Text typed in a real JupyterLab page whose link to the kernel is slow (a kernel on a
server), and executed at once: the step runs what the field shows. The page sends a
field's typed changes one at a time, each once the kernel has answered the one before,
while a click or Enter leaves at once; the page delays every message between it and the
kernel (80 ms each way) and holds the kernel's answers while the user types and executes,
so the last keys typed are still waiting in the page when Execute or Enter leaves.
Screenshots go to test-artifacts/browser/."""
import pytest
from browser_fixtures import ROUND_TRIP, SLOW_LINK, form, kernel_output, notebook_page, show_wrangler

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'region': ['north', 'south', 'west'], 'units': [1, 2, 3]})\n"
    "df"
)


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

    context = browser.new_context()
    context.add_init_script(SLOW_LINK)
    name = request.node.callspec.id
    with notebook_page(context, jupyter_server, f"typing_{name}.ipynb", MAKE_FRAME, "",
                       viewport={"width": 1400, "height": 1400}) as page:
        ui = show_wrangler(page)
        ui.get_by_label("Transformation").select_option(label=transformation)
        ui.get_by_role("button", name="Open").click()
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
        assert page.errors == [] and page.dialogs == []
    context.close()
