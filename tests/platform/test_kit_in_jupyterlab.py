"""The widget kit and the window outlets in a real JupyterLab page.

Checks what only a browser shows: the style sheet hides "quorvex-hidden" widgets,
clicks, typing, Enter and choices reach the kernel callbacks, the copy button
copies and reports the click, and a wrapped execution on the worker thread shows
its loader and then its error modal (the execution started by a button click),
and the traceback of a failed background job reaches the cell that started it.
"""
import pytest
from browser_fixtures import open_notebook, put_notebook, run_all_cells

CELLS = (
    "import ipywidgets as w\n"
    "import quorvex.widgets as kit\n"
    "from quorvex.helper import gui_outlets, utils\n"
    "from quorvex.helper.error import QuorvexError\n"
    "log = []\n"
    "status = w.HTML('events:')\n"
    "def note(text):\n"
    "    log.append(text)\n"
    "    status.value = 'events: ' + ' | '.join(log)\n"
    "hidden = w.HTML('SHOULD-NOT-SHOW').add_class('quorvex-hidden')\n"
    "button = kit.Button('Kit button', style='primary', on_click=lambda b: note('click'))\n"
    "text = kit.Text(placeholder='type here', on_submit=lambda t: note('submit:' + t.value))\n"
    "select = kit.Singleselect(options=['alpha', 'beta'], placeholder='Choose column',\n"
    "                          on_change=lambda s: note('select:' + str(s.value)))\n"
    "multi = kit.Multiselect(options=['a', 'b', 'c'], on_change=lambda m: note('multi:' + ','.join(m.value)))\n"
    "copy = kit.CopyButton(copy_string='df[\"x\"] = 1', on_click=lambda c: note('copied'))\n"
    "tab = kit.Tab(closable=True, title='My tab', on_click=lambda t: note('tab'), on_close=lambda t: note('close'))\n"
    "w.VBox([kit.BrowserCheck(None), status, hidden, button, text, select, multi, copy, tab,\n"
    "        kit.notification('Careful <b>now</b>', type='warning')])",
    "class View:\n"
    "    def get_exception_message(self, exception):\n"
    "        return None\n"
    "    @gui_outlets.show_loader_and_maybe_error_modal\n"
    "    def execute(self, instance):\n"
    "        import time\n"
    "        time.sleep(1.5)\n"
    "        raise QuorvexError('The name <b>1x</b> is invalid')\n"
    "view = View()\n"
    "window = gui_outlets.WindowWithLoaderAndErrorModal()\n"
    "view.outlet = window\n"
    "window.show_view(view)\n"
    "window.set_title('Loader window')\n"
    "window.set_content(kit.Button('Execute', on_click=lambda b: view.execute(view)))\n"
    "print('mode', utils.async_jobs.effective_mode())\n"
    "window",
    "import time\n"
    "utils.execute_asynchronously(lambda: (time.sleep(1), 1 / 0))",
)


@pytest.fixture(scope="module")
def page(jupyter_server, browser):
    put_notebook(jupyter_server, "kit.ipynb", *CELLS)
    context = browser.new_context(permissions=["clipboard-read", "clipboard-write"])
    page = open_notebook(context, jupyter_server, "kit.ipynb", viewport={"width": 1200, "height": 1000})
    run_all_cells(page)
    yield page
    context.close()


def cell(page, index):
    """The output area of a code cell (the source holds the same texts)."""
    return page.locator(".jp-Notebook .jp-CodeCell").nth(index).locator(".jp-OutputArea")


def wait_for_event(kit_cell, text):
    kit_cell.get_by_text(text, exact=False).first.wait_for(state="attached")
    kit_cell.locator(".widget-html", has_text="events:").filter(has_text=text).first.wait_for()


def test_style_sheet_and_user_events_reach_the_kernel(page, artifacts):
    kit_cell = cell(page, 0)
    kit_cell.get_by_role("button", name="Kit button").wait_for(state="visible")
    assert not kit_cell.get_by_text("SHOULD-NOT-SHOW").is_visible()

    kit_cell.get_by_role("button", name="Kit button").click()
    wait_for_event(kit_cell, "click")

    field = kit_cell.get_by_placeholder("type here")
    field.fill("hello")
    field.press("Enter")
    wait_for_event(kit_cell, "submit:hello")

    kit_cell.locator(".quorvex-singleselect select").select_option(label="beta")
    wait_for_event(kit_cell, "select:beta")

    kit_cell.locator(".quorvex-multiselect select").select_option(label=["a", "c"])
    wait_for_event(kit_cell, "multi:a,c")

    kit_cell.locator(".quorvex-tab .quorvex-tab-title").click()
    wait_for_event(kit_cell, "tab")
    kit_cell.locator(".quorvex-tab .quorvex-tab-close").click()
    wait_for_event(kit_cell, "close")

    kit_cell.get_by_role("button", name="Copy code").click()
    wait_for_event(kit_cell, "copied")
    assert page.evaluate("navigator.clipboard.readText()") == 'df["x"] = 1'
    kit_cell.screenshot(path=str(artifacts / "kit-widgets.png"))
    assert page.errors == []


def test_wrapped_execution_shows_loader_then_error_modal_from_the_worker_thread(page, artifacts):
    window_cell = cell(page, 1)
    execute = window_cell.get_by_role("button", name="Execute")
    execute.wait_for(state="visible")
    assert window_cell.get_by_text("mode thread").count() == 1
    assert window_cell.get_by_text("Loader window").is_visible()
    execute.click()
    window_cell.get_by_text("Working ...").wait_for(state="visible")
    error = window_cell.locator(".quorvex-error-modal")
    error.wait_for(state="visible")
    assert error.locator("b", has_text="1x").count() == 1  # the message is HTML
    assert window_cell.get_by_text("Working ...").count() == 0
    window_cell.screenshot(path=str(artifacts / "kit-error-modal.png"))
    error.get_by_role("button", name="Dismiss").click()
    error.wait_for(state="detached")


def test_an_error_of_a_background_job_is_shown_as_a_traceback(page):
    job_cell = cell(page, 2)
    # the job failed after its cell had finished, while widget events came in
    job_cell.get_by_text("ZeroDivisionError", exact=False).first.wait_for(state="visible")
