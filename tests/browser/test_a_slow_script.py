"""A widget whose page script takes longer than anywidget's two seconds to load (a busy page:
a figure's script is megabytes) still takes what the kernel sends it meanwhile, once a page
script of quorvex has run in the page, in JupyterLab and in Notebook 7. Left alone, anywidget
drops every message of the kernel to such a widget for good ("Failed to initialize model")."""
from playwright.sync_api import expect

from browser_fixtures import notebook_page, run_cell

# a page watcher of quorvex's, as every view and interface carries one
A_WATCHER = (
    "from quorvex.widgets import ResizeNudge\n"
    "ResizeNudge(scope='.jp-OutputArea')"
)

# a widget whose script loads in four seconds, given a new value while it loads
SLOW_WIDGET = '''
import anywidget, traitlets

class Slow(anywidget.AnyWidget):
    _esm = """
    export default {
      async initialize() { await new Promise((done) => setTimeout(done, 4000)); },
      render({ model, el }) {
        el.classList.add("slow-widget");
        const show = () => { el.textContent = model.get("value"); };
        show();
        model.on("change:value", show);
      },
    };
    """
    value = traitlets.Unicode("as made").tag(sync=True)

slow = Slow()
display(slow)
slow.value = "as changed while its script loaded"
'''


def test_a_widget_whose_script_loads_slowly_takes_what_the_kernel_sent_meanwhile(browser, front_end):
    with notebook_page(browser, front_end.server, f"slow_script_{front_end.app}.ipynb", A_WATCHER, SLOW_WIDGET, "",
                       app=front_end.app) as page:
        expect(page.locator(".jp-Notebook .jp-CodeCell").nth(0).locator(".quorvex-page-watcher")).to_be_attached()
        output = run_cell(page, 1)
        expect(output.locator(".slow-widget")).to_have_text("as changed while its script loaded")
        # and what the kernel sends later
        run_cell(page, 2, "slow.value = 'changed again'")
        expect(output.locator(".slow-widget")).to_have_text("changed again")
        assert page.errors == [], page.errors


def test_a_widget_whose_script_loads_slowly_restored_by_a_reload_reports_no_error(browser, front_end):
    """The page reloaded restores every widget of the kernel at once: a script that starts later
    than anywidget's two seconds (a figure's, on a loaded page) is no error once a page script of
    quorvex has run, and its widget is drawn and takes what the kernel sends it."""
    path = f"slow_script_reloaded_{front_end.app}.ipynb"
    with notebook_page(browser, front_end.server, path, A_WATCHER, SLOW_WIDGET, "", app=front_end.app) as page:
        output = run_cell(page, 1)
        expect(output.locator(".slow-widget")).to_have_text("as changed while its script loaded")
        page.evaluate("() => window.jupyterapp.commands.execute('docmanager:save')")
        page.wait_for_function("() => !window.jupyterapp.shell.currentWidget.context.model.dirty")
        page.reload()
        # the saved output shows the widget again, once its script has started
        expect(output.locator(".slow-widget")).to_have_text("as changed while its script loaded")
        run_cell(page, 2, "slow.value = 'changed after the reload'")
        expect(output.locator(".slow-widget")).to_have_text("changed after the reload")
        assert page.errors == [], page.errors
