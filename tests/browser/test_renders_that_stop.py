"""What a real JupyterLab page shows once the kernel's Interrupt stopped a render that the page's
pick started: a view's tab that was opened says that it stopped and is built once opened again;
the grid's sort shows the rows as before, its picker reads the sort shown and its caption says that
the sort stopped. The Interrupt is the signal, which the kernel sends itself as the render comes to a
chosen function (replaced once by a cell). Screenshots go to test-artifacts/browser/."""
from playwright.sync_api import expect

from browser_fixtures import assert_no_errors, notebook_page, run_cell

SETUP = (
    "import os, signal\n"
    "import numpy as np, pandas as pd, quorvex as qvx, weftpane\n"
    "import quorvex.vistrel.base\n"
    "df = pd.DataFrame({'a': np.arange(300) % 7, 'b': np.arange(300) * 0.5})\n"
    "def interrupt_at(owner, name):\n"
    "    original = owner.__dict__[name]\n"
    "    def interrupting(*args, **kwargs):\n"
    "        setattr(owner, name, original)\n"
    "        os.kill(os.getpid(), signal.SIGINT)\n"
    "        return original(*args, **kwargs)\n"
    "    setattr(owner, name, interrupting)\n"
)

TAB_STOPPED = "The view stopped: the kernel's Interrupt ended it before it was shown. Open it again to show it."


def test_a_tab_and_a_sort_that_the_interrupt_stops_say_so_and_are_made_when_asked_again(
        jupyter_server, browser, artifacts):
    viewport = {"width": 1300, "height": 1600}
    with notebook_page(browser, jupyter_server, "renders-stopped.ipynb", SETUP, "qvx.plot(df, 'b', 'a')",
                       "interrupt_at(quorvex.vistrel.base, '_children_of')",
                       "interrupt_at(weftpane.grid.Grid, '_recompute_order')",
                       "grid = weftpane.show_grid(df, show_toolbar=True)\ngrid", viewport=viewport) as page:
        view = run_cell(page, 1)
        tab_bar = view.locator(".quorvex-view-tabs > .lm-TabBar .lm-TabBar-tab")
        expect(tab_bar).not_to_have_count(0)
        second = tab_bar.nth(1)
        run_cell(page, 2)
        second.click()
        stopped = view.locator(".quorvex-notification-warning", has_text="The view stopped")
        expect(stopped).to_contain_text(TAB_STOPPED)
        expect(stopped.locator("pre.quorvex-stopped-detail")).to_have_text("KeyboardInterrupt")
        assert stopped.evaluate("box => box.scrollWidth <= box.clientWidth && box.scrollHeight <= box.clientHeight")
        view.screenshot(path=str(artifacts / "renders-stopped-1-a-tab.png"))
        tab_bar.nth(0).click()
        second.click()
        expect(view.locator(".js-plotly-plot")).not_to_have_count(0)
        expect(stopped).to_have_count(0)
        view.screenshot(path=str(artifacts / "renders-stopped-2-the-tab-opened-again.png"))

        run_cell(page, 3)
        grid = run_cell(page, 4).locator(".weftpane-grid")
        sort = grid.locator(".weftpane-toolbar select").first
        sort.select_option(label="b")
        status = grid.locator(".weftpane-status")
        expect(status).to_contain_text("sort by b stopped: the kernel's Interrupt ended it")
        expect(sort.locator("option:checked")).to_have_text("(none)")
        grid.screenshot(path=str(artifacts / "renders-stopped-3-the-grid-sort.png"))
        sort.select_option(label="b")
        expect(status).to_have_text("sorted by b ascending")
        assert_no_errors(page)
