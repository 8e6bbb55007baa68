"""The figure type switched quickly, again and again, in a real JupyterLab page whose link to
the kernel is slow (80 ms each way): each switch gives the plot creator new property rows
(with selects that bring their own page script) and a new plotly figure, and what a switch
replaced closes. A widget with a page script closed before the page had run its script
makes anywidget report "Failed to initialize model" two seconds later; a widget closed
while the page still sends to it loses that message ("No such comm"). Neither happens,
and the page shows the figure of the last type picked. Screenshots go to
test-artifacts/browser/."""
import re

from browser_fixtures import (
    COUNT_WIDGETS, ROUND_TRIP, SLOW_LINK, assert_no_lost_comms, collect_kernel_log, notebook_page, run_cell,
    select_having, settled_widgets, show_view, show_wrangler,
)

MAKE_FRAME = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'price': np.arange(5000) % 25 * 1.5, 'units': np.arange(5000) % 7})\n"
    "df"
)

# A render that replaces the figures and selects it has just made, within one run: the page
# gets them and their replacement at once, long before it has run a figure's script.
REPLACED_AT_ONCE = (
    "import ipywidgets as widgets\n"
    "import plotly.graph_objects as go\n"
    "from quorvex.helper.replaced import replace_children\n"
    "from quorvex.widgets import PickList\n"
    "box = widgets.VBox([go.FigureWidget(go.Bar(y=[1, 2])), PickList(options=['north', 'south'])])\n"
    "display(box)\n"
    "replace_children(box, [widgets.HTML('replaced')])"
)

# anywidget gives the script of each widget that reached the page two seconds to run
# (`AbortSignal.timeout(2000)`) before it reports "Failed to initialize model". The page
# counts these waits while they run, so that the test can wait until anywidget has judged
# every widget it was given.
SCRIPT_WAITS = """
(() => {
  const waits = window.qvxScriptWaits = { running: 0 };
  const timeout = AbortSignal.timeout.bind(AbortSignal);
  AbortSignal.timeout = (ms) => {
    const signal = timeout(ms);
    if (ms === 2000) {
      waits.running += 1;
      signal.addEventListener("abort", () => { waits.running -= 1; }, { once: true });
    }
    return signal;
  };
})();
"""

# (figure type, its plotly express function)
TYPES = [("Line plot", "line"), ("Bar chart", "bar"), ("Scatter plot", "scatter")]


def test_figure_types_switched_quickly_leave_no_page_errors_and_show_the_last(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    context = browser.new_context()
    context.add_init_script(SLOW_LINK)
    context.add_init_script(SCRIPT_WAITS)
    viewport = {"width": 1400, "height": 1600}
    with notebook_page(context, jupyter_server, "figure_types.ipynb", MAKE_FRAME, COUNT_WIDGETS, REPLACED_AT_ONCE,
                       viewport=viewport) as page:
        ui = show_wrangler(page)
        show_view(ui, "Create plot")
        view = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Figure type").last
        columns = select_having(view, "Choose column")
        expect(columns).to_have_count(2)
        columns.first.select_option(label="price")
        expect(columns.first.locator("option:checked")).to_have_text("price")
        columns.last.select_option(label="units")
        figure = view.locator(".js-plotly-plot")
        expect(figure.locator(".main-svg").first).to_be_attached()

        collect_kernel_log(page)
        page.evaluate("window.qvxLink.delay = 80")
        assert page.evaluate(ROUND_TRIP) >= 160
        figure_type = select_having(view, "Scatter plot")
        code = view.locator(".quorvex-copy-button button[data-copy]")

        def shows_the_code_of(function):
            expect(code).to_have_attribute("data-copy", re.compile(rf"px\.{function}\(df"))

        # each type picked as soon as the figure of the one before is on its way to the page
        # (its script still loading there), then three in a row as fast as the user clicks
        for label, function in TYPES * 2:
            figure_type.select_option(label=label)
            shows_the_code_of(function)
            expect(view.get_by_text("Loading ...")).to_have_count(0)
        for label in ("Line plot", "Scatter plot", "Bar chart"):
            figure_type.select_option(label=label)

        # what the user waits for: the figure and the code of the last type picked, and the
        # kernel done with the switches (no job running, nothing waiting for the page)
        expect(figure_type.locator("option:checked")).to_have_text("Bar chart")
        shows_the_code_of("bar")
        expect(figure.locator(".barlayer .point").first).to_be_attached()
        page.evaluate("window.qvxLink.delay = 0")
        expect(run_cell(page, 2).locator(".jp-OutputArea-output").get_by_text("replaced")).to_be_visible()
        settled_widgets(page, 1)
        page.wait_for_function("() => window.qvxScriptWaits.running === 0")

        expect(figure).to_have_count(1)
        assert figure.evaluate("(el) => el.data.map((trace) => trace.type)") == ["bar"]
        expect(view.get_by_text("Loading ...")).to_have_count(0)
        view.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "figure-types-over-a-slow-link.png"))
        assert not [error for error in page.errors if "Failed to initialize model" in error], page.errors
        assert page.errors == [] and page.dialogs == []
        assert_no_lost_comms(page, log_console=True)
    context.close()
