"""Closing a view's tab in a real JupyterLab page: the tab and its view leave the page,
and the kernel closes the view's widgets only once the page has let go of them, so
JupyterLab's log console shows no "No such comm" warning. A view opened and closed
again leaves no widget behind in the kernel, also when the user opened one of its inner
tabs (a column's summary, built when it is first shown). Screenshots go to test-artifacts/browser/."""
import re

from browser_fixtures import (COUNT_WIDGETS, assert_no_errors, assert_no_lost_comms, collect_kernel_log, notebook_page,
                              settled_widgets, show_view, show_wrangler)

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'price': [1.5, 2.0, 3.25, 4.0, 2.5, 1.0], 'units': [3, 1, 4, 1, 5, 9],\n"
    "                   'city': ['Lyon', 'Oslo', 'Lyon', 'Quito', 'Oslo', 'Lyon']})\n"
    "df"
)


def test_closing_view_tabs_leaves_no_comm_warnings(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    with notebook_page(browser, jupyter_server, "closing_tabs.ipynb", MAKE_FRAME, COUNT_WIDGETS) as page:
        ui = show_wrangler(page)
        collect_kernel_log(page)
        tabs = ui.locator(".quorvex-tab-header .quorvex-tab")
        left_after_closing = []
        for round_ in range(2):
            for label in ("Correlations", "Compare two columns"):
                show_view(ui, label)
                expect(tabs).to_have_count(2)
                expect(ui.locator(".js-plotly-plot").first).to_be_visible()
                if label == "Compare two columns":
                    # the user opens the summary of "units" and waits for its own tabs
                    ui.locator(".widget-tab .lm-TabBar-tab").filter(has_text=re.compile(r"^units$")).click()
                    expect(ui.locator(".widget-tab .lm-TabBar-tab").filter(
                        has_text=re.compile(r"^Categoric overview$"))).to_be_visible()
                if round_ == 0:
                    ui.screenshot(path=str(artifacts / f"closing-tabs-1-{label.replace(' ', '-')}.png"))
                active = tabs.filter(has=page.locator(".quorvex-tab-close")).last
                expect(active).to_have_class(re.compile(r"\bquorvex-tab-active\b"))
                active.locator(".quorvex-tab-close").click()
                # the user waits for the tab and its figure to go; the wrangler is shown again
                expect(tabs).to_have_count(1)
                expect(ui.locator(".js-plotly-plot")).to_have_count(0)
                expect(ui.get_by_role("button", name="Open")).to_be_visible()
            # the kernel closes the tab's widgets once the page has let go of them
            left_after_closing.append(settled_widgets(page, 1))
        ui.screenshot(path=str(artifacts / "closing-tabs-2-closed.png"))

        assert_no_lost_comms(page, log_console=True)
        page.screenshot(path=str(artifacts / "closing-tabs-3-log-console.png"))
        # the closed views' widgets are closed all the same: a second round leaves none behind
        assert left_after_closing[1] == left_after_closing[0], left_after_closing
        assert_no_errors(page)


# The page's counts of the views it makes (``_view_count``) held back on their way to the kernel
# until ``qvxSendCounts()``: a loaded kernel may handle them after a press sent later (the page's
# widget messages may run on a kernel subshell beside the press's).
HOLD_VIEW_COUNTS = """() => {
    const kernel = window.jupyterapp.shell.currentWidget.sessionContext.session.kernel;
    const send = kernel._sendMessage.bind(kernel);
    const held = [];
    let holding = true;
    kernel._sendMessage = (message, ...rest) => {
        const data = message.header.msg_type === "comm_msg" ? message.content.data : null;
        if (holding && data && data.state && "_view_count" in data.state) held.push([message, rest]);
        else send(message, ...rest);
    };
    window.qvxSendCounts = () => {
        holding = false;
        for (const [message, rest] of held.splice(0)) send(message, ...rest);
    };
}"""


def test_a_tab_closed_before_the_kernel_heard_its_views_counted_leaves_no_comm_warnings(jupyter_server, browser,
                                                                                      artifacts):
    """The user closes a view's tab as soon as its figures show, and the kernel handles the page's
    counts of the views it made of them only after the press: the kernel closes the tab's widgets
    once the page has let go of them all the same."""
    from playwright.sync_api import expect

    with notebook_page(browser, jupyter_server, "closing_tab_early.ipynb", MAKE_FRAME, COUNT_WIDGETS) as page:
        ui = show_wrangler(page)
        before = settled_widgets(page, 1)
        collect_kernel_log(page)
        tabs = ui.locator(".quorvex-tab-header .quorvex-tab")
        page.evaluate(HOLD_VIEW_COUNTS)
        show_view(ui, "Correlations")
        expect(ui.locator(".js-plotly-plot").first).to_be_visible()
        tabs.filter(has=page.locator(".quorvex-tab-close")).last.locator(".quorvex-tab-close").click()
        expect(tabs).to_have_count(1)
        expect(ui.locator(".js-plotly-plot")).to_have_count(0)
        page.evaluate("() => window.qvxSendCounts()")
        assert settled_widgets(page, 1) == before
        ui.screenshot(path=str(artifacts / "closing-tabs-4-closed-early.png"))
        assert_no_lost_comms(page)
        assert_no_errors(page)


def test_closing_forms_in_the_side_window_leaves_no_comm_warnings(jupyter_server, browser, artifacts):
    """A form that leaves the side window (its close control, Escape, the back control to
    the form below) closes its widgets once the page has let go of them: no "No such comm",
    a second round leaves no widget behind, and a form opened after works."""
    from playwright.sync_api import expect

    with notebook_page(browser, jupyter_server, "closing_forms.ipynb", MAKE_FRAME, COUNT_WIDGETS) as page:
        ui = show_wrangler(page)
        collect_kernel_log(page)
        side = ui.locator(".quorvex-wrangler-side-window").first
        title = side.locator(".quorvex-window-title")

        def open_form(label):
            ui.get_by_label("Transformation", exact=True).select_option(label=label)
            ui.get_by_role("button", name="Open").click()
            expect(title).to_have_text(re.compile(r"\S"))
            expect(side.get_by_role("button", name="Execute")).to_be_visible()

        left = []
        for round_ in range(2):
            open_form("Change data type")
            side.locator(".quorvex-window-header button[title='Close']").click()
            expect(side).to_be_hidden()
            open_form("New column from formula")
            side.get_by_role("textbox").first.press("Escape")
            expect(side).to_be_hidden()
            open_form("Convert to lowercase")
            below = title.inner_text()
            open_form("Custom code")  # on top of the form before: the back control returns to it
            expect(title).not_to_have_text(below)
            side.locator(".quorvex-window-header button[title='Back']").click()
            expect(title).to_have_text(below)
            expect(side.get_by_role("button", name="Execute")).to_be_visible()
            if round_ == 0:
                ui.screenshot(path=str(artifacts / "closing-forms-1-back.png"))
            side.locator(".quorvex-window-header button[title='Close']").click()
            expect(side).to_be_hidden()
            left.append(settled_widgets(page, 1))
        open_form("New column from formula")  # the wrangler opens forms as before
        ui.screenshot(path=str(artifacts / "closing-forms-2-open-again.png"))
        assert_no_lost_comms(page, log_console=True)
        assert left[1] == left[0], left
        assert_no_errors(page)
