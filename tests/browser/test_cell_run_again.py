"""A cell run again in a real JupyterLab page: the kernel closes what the cell's earlier
run showed (the toggle row, the static table, the interface), so the live widgets stay
where one run leaves them, while the frame another cell shows keeps its interface. The
closing waits for the page to let go: JupyterLab's log console shows no "No such comm".
Screenshots go to test-artifacts/browser/."""
import collections
import json
import time

import pytest
from browser_fixtures import (COUNT_WIDGETS, TIMEOUT_MS, assert_no_errors, assert_no_lost_comms, cell, collect_kernel_log,
                              kernel_output, notebook_page, open_notebook, run_cell, settled_widgets, show_wrangler,
                              still_figure_box, wait_for_kernel_idle, wait_quiet)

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
        # the last run's histogram is drawn at its box's width, as the user reads it
        still_figure_box(cell(page, 0).locator(".js-plotly-plot").first, ".nsewdrag")
        cell(page, 0).screenshot(path=str(artifacts / "cell-run-again-4-view.png"))

        assert_no_lost_comms(page)
        assert_no_errors(page)


# A frame of a few thousand rows. A comparison of two of its columns shows a loading
# indicator, which a background job replaces right after the cell has run: before the page
# shows the new output and its release watch.
SHOP_FRAME = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import quorvex as qvx\n"
    "rng = np.random.default_rng(7)\n"
    "df = pd.DataFrame({'price': rng.gamma(2.0, 10.0, 3000).round(2), 'units': rng.integers(1, 40, 3000),\n"
    "                   'shop': pd.Categorical(rng.choice(['north', 'south', 'east'], 3000)),\n"
    "                   'sku': pd.Categorical(rng.choice(['a1', 'b2', 'c3', 'd4', 'e5'], 3000))})\n"
)


def settled_without_lost_comms(page, index):
    """``settled_widgets``, failing as soon as the kernel reports a message to a comm it no
    longer has: a question the page answered on a watch closed meanwhile stays waiting."""
    deadline = time.monotonic() + TIMEOUT_MS / 1000
    while True:
        settled, kinds = json.loads(kernel_output(page, index))
        assert_no_lost_comms(page)
        if settled:
            return collections.Counter(kinds)
        assert time.monotonic() < deadline, "questions waiting for the page: " + kernel_output(page, index + 1)


# A cell that prints how many release questions wait for the page's answer.
WAITING = (
    "from quorvex.widgets.page_watchers import waiting_for_the_page_release\n"
    "print(len(waiting_for_the_page_release))"
)


def test_a_comparison_run_again_with_nothing_else_on_the_page_loses_no_answer(jupyter_server, browser, artifacts):
    """The only release watch the page has shown is the one in the output the page clears as
    the cell runs again: it answers for that output, and for what the new run replaces before
    the page shows the new watch, and closes only once it has answered both."""
    from playwright.sync_api import expect

    pairs = ["'price', 'units'", "'shop', 'sku'", "'sku', 'price'", "'price', 'sku'", "'price', 'units'"]
    with notebook_page(browser, jupyter_server, "comparison_run_again.ipynb", SHOP_FRAME + f"qvx.plot(df, {pairs[0]})",
                       COUNT_WIDGETS, WAITING) as page:
        collect_kernel_log(page)
        hint = cell(page, 0).locator(".quorvex-function-hint")
        for pair in pairs:
            run_cell(page, 0, SHOP_FRAME + f"qvx.plot(df, {pair})")
            expect(hint).to_have_text(f"qvx.plot(df, {pair})")
            counts = settled_without_lost_comms(page, 1)
            assert counts["ReleaseWatch"] == 1, counts  # the one beside the view shown now
        cell(page, 0).screenshot(path=str(artifacts / "cell-run-again-5-comparison.png"))
        assert_no_errors(page)


KEPT_STEP = (
    "import pandas as pd\n"
    "from quorvex.transformations.pellory import Pellory\n"
    "df = pd.DataFrame({'a': [1, 2, 30], 'b': [10, 20, 30]})\n"
    "t = Pellory(df=df)"
)


def execute_formula(ui, name, formula):
    """Fill the formula form shown in the interface `ui` and execute it."""
    ui.get_by_label("New column name").filter(visible=True).fill(name)
    ui.locator(".widget-combobox input, input[list]").filter(visible=True).fill(formula)
    ui.get_by_role("button", name="Execute").filter(visible=True).click()


def test_a_step_kept_in_a_variable_keeps_its_history_when_its_cell_runs_again(jupyter_server, browser, artifacts):
    """`t = Pellory(df=df)` in one cell, `t` in the next: two steps executed in the shown
    interface, then the cell `t` run again shows the interface anew over the same history."""
    from playwright.sync_api import expect

    from browser_fixtures import form

    with notebook_page(browser, jupyter_server, "step_kept.ipynb", KEPT_STEP, "t", "") as page:
        collect_kernel_log(page)
        ui = run_cell(page, 1).locator(".quorvex-ui")
        execute_formula(ui, "total", "a + b")
        expect(ui.get_by_text("total from formula 'a + b'")).to_be_visible()  # the wrangler's history
        ui.get_by_label("Transformation").select_option(label="New column from formula")
        ui.get_by_role("button", name="Open").click()
        expect(form(ui).get_by_label("New column name")).to_have_value("")  # the new form, in place of the step's
        execute_formula(ui, "twice", "a * 2")
        expect(ui.get_by_text("twice from formula 'a * 2'")).to_be_visible()
        ui.screenshot(path=str(artifacts / "step-kept-1-two-steps.png"))

        expect(cell(page, 1).locator(".jp-InputArea")).to_contain_text("df['twice'] = df['a'] * 2")  # the code written
        run_cell(page, 1)  # the cell as it now stands: its earlier output closes, `t` stays whole
        check = "print(t.hobrick.get_current_df().columns.tolist(), 'twice' in t.hobrick.get_transformations_code())"
        assert kernel_output(page, 2, check).split() == ["['a',", "'b',", "'total',", "'twice']", "True"]

        ui = run_cell(page, 1, "t").locator(".quorvex-ui")  # shown again, over the same history
        expect(ui.get_by_role("button", name="Execute").filter(visible=True)).to_be_visible()  # the step's form
        expect(cell(page, 1).locator(".jp-OutputArea-output[data-mime-type='application/vnd.jupyter.stderr']")).to_have_count(0)
        expect(cell(page, 1)).not_to_contain_text("KeyError")
        ui.screenshot(path=str(artifacts / "step-kept-2-shown-again.png"))
        assert_no_lost_comms(page)
        assert_no_errors(page)


SHOWN = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import quorvex as qvx\n"
    "df = pd.DataFrame({'price': np.arange(40) * 0.5, 'units': np.arange(40) % 7, 'city': list('abcd') * 10})"
)
SHOWING = ("df", "qvx.glimpse(df)", "qvx.plot(df, 'price', 'units')")  # an interface, a glimpse, a two-column plot


def reloaded_page_errors(errors):
    """The errors of a reloaded page, less "widget model not found": as it restores the kernel's
    widgets, the front end may draw a saved output before it has its model, and gives up on it."""

    class ReloadedPageErrors(type(errors)):
        OWN = type(errors).OWN + ("widget model not found",)

    kept = ReloadedPageErrors()
    for error in errors:
        kept.append(error)
    return kept


def reloaded(page, browser, front_end, path):
    """The page reloaded: a new set of widget views, which shows the saved outputs again."""
    page.reload(wait_until="commit")
    page.errors = reloaded_page_errors(page.errors)
    wait_for_kernel_idle(page)
    wait_quiet(page.locator(".jp-Notebook"))
    return page


def beside_a_second_page(page, browser, front_end, path):
    """The same notebook opened in a second page, which shows the saved outputs too."""
    page.second = open_notebook(browser, front_end.server, path, app=front_end.app)
    wait_quiet(page.second.locator(".jp-Notebook"))
    page.bring_to_front()
    return page


@pytest.mark.parametrize("reopen", [pytest.param(reloaded, id="reloaded"),
                                    pytest.param(beside_a_second_page, id="beside a second page")])
def test_cells_run_again_after_the_page_reloaded_close_what_they_showed(front_end, browser, artifacts, reopen):
    """The notebook is saved with the outputs shown, and the page reloaded (or the notebook opened
    in a second page): the kernel counts the views that the earlier page showed, which that page
    never counts away. The cells run again close what they showed as soon as the page that runs
    them has let go of it: the kernel settles, with the widgets of one run. (A second page that
    still shows the saved outputs loses them as they close: only the page that runs a cell is
    asked, and that page's view counts are waited for.)"""
    path = f"reopened_{reopen.__name__}.ipynb"
    with notebook_page(browser, front_end.server, path, SHOWN, *SHOWING, COUNT_WIDGETS,
                       app=front_end.app) as page:
        counted = len(SHOWING) + 1

        def run_them():
            for index in range(1, counted):
                run_cell(page, index)
            interface_ready(page, 1)
            return settled_widgets(page, counted)

        run_them()
        once = run_them()  # the first run makes a few widgets the later ones share
        page.evaluate("window.jupyterapp.commands.execute('docmanager:save')")
        expect_saved(page)
        page = reopen(page, browser, front_end, path)
        try:
            assert run_them() == once
            page.screenshot(path=str(artifacts / f"cell-run-again-6-{reopen.__name__}-{front_end.app}.png"))
            assert_no_errors(page)
        finally:
            second = getattr(page, "second", None)
            if second is not None:
                second.close()


def expect_saved(page):
    page.wait_for_function("() => !window.jupyterapp.shell.currentWidget.context.model.dirty")
