"""A cell run again in a real JupyterLab page: the kernel closes what the cell's earlier
run showed (the toggle row, the static table, the interface), so the live widgets stay
where one run leaves them, while the frame another cell shows keeps its interface. The
closing waits for the page to let go: JupyterLab's log console shows no "No such comm".
Screenshots go to test-artifacts/browser/."""
from browser_fixtures import (COUNT_WIDGETS, assert_no_errors, assert_no_lost_comms, cell, collect_kernel_log,
                              notebook_page, run_cell, settled_widgets, show_wrangler)

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'price': [1.5, 2.0, 3.25, 4.0], 'units': [3, 1, 4, 1], 'city': ['Lyon', 'Oslo', 'Lyon', 'Quito']})\n"
    "df[df.price > 0]"
)
OTHER_FRAME = "pd.DataFrame({'kind': ['a', 'b'], 'size': [1, 2]})"


def interface_ready(page, index):
    """Wait until the interface of the frame shown by the cell at `index` is built: the row
    offers "Show quorvex UI", or the interface shows its picker."""
    shown = cell(page, index)
    shown.locator(".quorvex-show-ui-button, .quorvex-ui button:has-text('Open')").first.wait_for(state="visible")


def test_a_cell_run_again_leaves_one_interface(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    with notebook_page(browser, jupyter_server, "cell_run_again.ipynb", MAKE_FRAME, OTHER_FRAME, COUNT_WIDGETS) as page:
        collect_kernel_log(page)
        run_cell(page, 1)
        interface_ready(page, 0)
        interface_ready(page, 1)
        counts = [settled_widgets(page, 2)]
        for round_ in range(3):
            if round_ == 1:
                show_wrangler(page, 0)  # the earlier run's interface was open on the page
                settled_widgets(page, 2)  # the user reads it: the kernel has had the page's messages of it
                page.screenshot(path=str(artifacts / "cell-run-again-1-interface-open.png"))
            run_cell(page, 0)
            interface_ready(page, 0)
            counts.append(settled_widgets(page, 2))
        # the first interface of the kernel makes a few widgets the later ones share
        assert counts[1].total() <= counts[0].total() and counts[2:] == [counts[1]] * 2, counts
        page.screenshot(path=str(artifacts / "cell-run-again-2-after-runs.png"))

        # the other cell's frame kept its interface, which still answers
        ui = show_wrangler(page, 1)
        expect(ui.locator(".quorvex-wrangler-shape")).to_contain_text("2 rows, 2 columns")
        expect(cell(page, 0).locator(".quorvex-ui")).to_have_count(1)
        ui.screenshot(path=str(artifacts / "cell-run-again-3-other-cell.png"))

        assert_no_lost_comms(page, log_console=True)
        assert_no_errors(page)


VIEW = (
    "import pandas as pd\n"
    "import quorvex as qvx\n"
    "df = pd.DataFrame({'price': [1.5, 2.0, 3.25, 4.0], 'city': ['Lyon', 'Oslo', 'Lyon', 'Quito']})\n"
    "qvx.plot(df, 'price')"
)


def test_a_view_run_again_leaves_one_view(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    with notebook_page(browser, jupyter_server, "view_run_again.ipynb", VIEW, COUNT_WIDGETS) as page:
        collect_kernel_log(page)
        hint = cell(page, 0).locator(".quorvex-function-hint")
        expect(hint).to_have_text("qvx.plot(df, 'price')")
        counts = []
        for _ in range(4):
            counts.append(settled_widgets(page, 1))  # the view's background jobs have ended: what they made is counted
            run_cell(page, 0)
            expect(hint).to_have_text("qvx.plot(df, 'price')")
        assert counts[2:] == [counts[1]] * 2 and counts[1].total() <= counts[0].total(), counts
        expect(cell(page, 0).locator(".quorvex-function-hint")).to_have_count(1)
        cell(page, 0).screenshot(path=str(artifacts / "cell-run-again-4-view.png"))

        assert_no_lost_comms(page)
        assert_no_errors(page)
