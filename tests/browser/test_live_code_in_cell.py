"""The live code export written into the notebook cell, in real JupyterLab and Notebook 7 pages.

The cell that shows a frame ends up holding the user's code followed by the code of
the steps made in the interface; run again without the interface, that code gives
the frame the interface showed. The text is read from the notebook model and from
the saved file; screenshots show the cell before and after.
"""
import json
import urllib.request

import pytest
from browser_fixtures import cell, kernel_output, open_notebook, put_notebook, run_cell, saving, wait_for_kernel_idle

# A column name with both quotes and a line break: it must reach the cell as a literal.
ODD_COLUMN = "say \"hi\"\nit's"

FRAME_CELL = (
    "import pandas as pd\n"
    "import quorvex\n"
    f"start = pd.DataFrame({{{ODD_COLUMN!r}: ['1', '2', '30'], 'units': [12, 7, 30]}})\n"
    "df = start.copy()\n"
    "df"
)
OTHER_FRAME_CELL = "other = pd.DataFrame({'k': ['4', '5']})\nother"


def cell_source(page, index):
    """The cell's text in the notebook model."""
    return page.evaluate(
        "(i) => window.jupyterapp.shell.currentWidget.content.widgets[i].model.sharedModel.getSource()", index
    )


def wait_for_cell_source(page, index, text):
    page.wait_for_function(
        """([i, text]) => window.jupyterapp.shell.currentWidget.content.widgets[i]
            .model.sharedModel.getSource() === text""",
        arg=[index, text],
    )


def select_cell(page, index):
    page.evaluate("(i) => { window.jupyterapp.shell.currentWidget.content.activeCellIndex = i; }", index)


def save(page):
    """Save the notebook from the page, and wait until the page has finished saving."""
    with saving(page):
        page.evaluate("() => window.jupyterapp.commands.execute('docmanager:save')")


def save_and_read(page, server, path):
    """Save the notebook from the page and return the cells' sources of the saved file."""
    save(page)
    return saved_sources(server, path)


def run_command(page, command, index):
    page.evaluate(
        """([command, index]) => {
            const panel = window.jupyterapp.shell.currentWidget;
            panel.content.activeCellIndex = index;
            return window.jupyterapp.commands.execute(command);
        }""",
        [command, index],
    )


def set_windowing_mode(server, mode):
    """JupyterLab's notebook windowing setting for pages opened from now on."""
    body = json.dumps({"raw": json.dumps({"windowingMode": mode})}).encode()
    setting = urllib.request.Request(
        f"{server}/lab/api/settings/@jupyterlab/notebook-extension:tracker", data=body, method="PUT",
        headers={"Content-Type": "application/json"},
    )
    urllib.request.urlopen(setting).close()


def saved_sources(server, path):
    with urllib.request.urlopen(f"{server}/api/contents/{path}?content=1") as response:
        notebook = json.load(response)["content"]
    return ["".join(c["source"]) if isinstance(c["source"], list) else c["source"] for c in notebook["cells"]]


# What the page shows of a save that did not reach the file: the focused element, whether the
# notebook still has unsaved changes, and the texts of the dialogs it shows.
SAVE_STATE = """() => [document.activeElement && document.activeElement.outerHTML.slice(0, 160),
    window.jupyterapp.shell.currentWidget.context.model.dirty,
    [...document.querySelectorAll('.jp-Dialog')].map((dialog) => dialog.innerText)]"""


def show_interface(page, index):
    """The interface over the frame shown by the cell at `index`, after a click on "Show
    quorvex UI" where the static table is shown (the choice holds for later frames)."""
    out = cell(page, index)
    show = out.get_by_role("button", name="Show quorvex UI")
    show.or_(out.get_by_role("button", name="Show static HTML")).wait_for()
    if show.count():
        show.click()
    ui = out.locator(".quorvex-ui")
    ui.get_by_role("button", name="Open").wait_for(state="visible")
    return ui


def form(ui):
    return ui.locator(".quorvex-window:not(.quorvex-hidden) .quorvex-window-body").first


def change_to_float(ui, column_index):
    """Change the data type of the column at `column_index` to Float, through the form."""
    from playwright.sync_api import expect

    ui.get_by_label("Transformation").select_option(label="Change data type")
    ui.get_by_role("button", name="Open").click()
    form(ui).get_by_role("button", name="Execute").wait_for(state="visible")
    selects = form(ui).locator(".quorvex-singleselect select")
    column = selects.nth(0)
    if column.evaluate("s => s.selectedIndex") != column_index:
        old_type_select = selects.nth(1).element_handle()
        column.select_option(index=column_index)
        old_type_select.wait_for_element_state("hidden")
    selects.nth(1).select_option(label="Float")
    steps = ui.locator(".quorvex-live-code").inner_text()
    form(ui).get_by_role("button", name="Execute").click()
    expect(ui.locator(".quorvex-live-code")).not_to_have_text(steps)


def live_code(ui):
    return ui.locator(".quorvex-live-code pre").inner_text()


def assert_no_errors(page):
    assert page.errors == [] and page.dialogs == []
    stderr = page.locator(".jp-OutputArea-output[data-mime-type='application/vnd.jupyter.stderr']")
    assert stderr.count() == 0, stderr.all_inner_texts()


@pytest.fixture
def notebook(request, jupyter_server, browser):
    """A page on the notebook `<test name>.ipynb` of the given cells."""
    context = browser.new_context(permissions=["clipboard-read", "clipboard-write"])

    def open_with(*sources):
        path = request.node.name + ".ipynb"
        put_notebook(jupyter_server, path, *sources)
        page = open_notebook(context, jupyter_server, path, viewport={"width": 1400, "height": 1400})
        return page, path

    yield open_with
    context.close()


def test_steps_written_into_the_cell_reproduce_the_frame(notebook, jupyter_server, artifacts):
    from playwright.sync_api import expect

    page, path = notebook(FRAME_CELL, "", "import quorvex\nquorvex.disable()")
    run_cell(page, 0)
    ui = show_interface(page, 0)
    cell(page, 0).screenshot(path=str(artifacts / "live-code-cell-1-before.png"))

    change_to_float(ui, 0)      # the column with quotes and a line break
    first_export = live_code(ui)
    wait_for_cell_source(page, 0, FRAME_CELL + "\n" + first_export)
    change_to_float(ui, 1)      # units
    ui.get_by_role("button", name="Undo").click()
    expect(ui.locator(".quorvex-live-code pre")).to_have_text(first_export)

    # the user's code, then the remaining step's code; nothing of the undone step
    expected_text = FRAME_CELL + "\n" + first_export
    wait_for_cell_source(page, 0, expected_text)
    assert repr(ODD_COLUMN) in first_export and "units" not in first_export
    assert first_export.splitlines()[-1] == "df"
    expect(cell(page, 0).locator(".quorvex-cell-writer-note")).to_have_text(
        "The code is written into the cell that shows this frame."
    )
    # "Copy code" puts the exported code on the clipboard
    cell(page, 0).get_by_role("button", name="Copy code").click()
    assert page.evaluate("() => navigator.clipboard.readText()") == first_export
    # the frame the interface shows, kept for the comparison after the restart
    shown = kernel_output(page, 1, "df.to_pickle('shown.pkl')\nprint(df.dtypes.astype(str).tolist())")
    assert shown.strip() == "['float64', 'int64']"
    page.evaluate("() => window.jupyterapp.shell.currentWidget.content.scrollToItem(0)")
    cell(page, 0).screenshot(path=str(artifacts / "live-code-cell-2-after.png"))
    # the text reaches the saved file
    assert save_and_read(page, jupyter_server, path)[0] == expected_text
    assert_no_errors(page)

    # a fresh kernel runs the cell's code without the interface: the same frame
    page.evaluate("() => window.jupyterapp.shell.currentWidget.sessionContext.session.kernel.restart()")
    page.wait_for_function(
        "() => window.jupyterapp.shell.currentWidget.sessionContext.session.kernel.status === 'idle'"
    )
    run_cell(page, 2)
    run_cell(page, 0)
    expect(cell(page, 0).get_by_role("button", name="Show quorvex UI")).to_have_count(0)
    same = kernel_output(page, 1, "pd.testing.assert_frame_equal(df, pd.read_pickle('shown.pkl'))\nprint('same')")
    assert same.strip() == "same"
    assert_no_errors(page)


def test_each_cell_gets_its_own_code_across_reload_rerun_and_moves(notebook, jupyter_server, artifacts):
    from playwright.sync_api import expect

    page, path = notebook(FRAME_CELL, "", OTHER_FRAME_CELL, "# another cell")
    run_cell(page, 0)
    run_cell(page, 2)
    ui_a, ui_b = show_interface(page, 0), show_interface(page, 2)

    # a step in each interface, another cell selected before: each text lands in the
    # cell that showed its frame, nothing in the other cells
    select_cell(page, 3)
    change_to_float(ui_a, 1)
    export_a = live_code(ui_a)
    wait_for_cell_source(page, 0, FRAME_CELL + "\n" + export_a)
    select_cell(page, 1)
    change_to_float(ui_b, 0)
    export_b = live_code(ui_b)
    wait_for_cell_source(page, 2, OTHER_FRAME_CELL + "\n" + export_b)
    assert "other['k']" in export_b and "units" in export_a
    assert cell_source(page, 0) == FRAME_CELL + "\n" + export_a
    assert [cell_source(page, i) for i in (1, 3)] == ["", "# another cell"]

    # after a reload the interface (restored from the kernel) still writes, and the
    # user's code is the one read at the first write
    save_and_read(page, jupyter_server, path)
    page.reload()
    page.wait_for_selector(".jp-Notebook .jp-Cell .quorvex-ui")
    page.wait_for_function(
        "() => window.jupyterapp.shell.currentWidget.sessionContext.session.kernel.status === 'idle'"
    )
    ui_a = cell(page, 0).locator(".quorvex-ui")
    ui_a.get_by_role("button", name="Undo").click()
    wait_for_cell_source(page, 0, FRAME_CELL)
    ui_a.get_by_role("button", name="Redo").click()
    wait_for_cell_source(page, 0, FRAME_CELL + "\n" + export_a)

    # run again, the cell's whole text is the user's code of the new interface
    run_cell(page, 0)
    ui_a = show_interface(page, 0)
    change_to_float(ui_a, 0)
    rerun_export = live_code(ui_a)
    assert rerun_export.splitlines()[-1] == "df"
    wait_for_cell_source(page, 0, FRAME_CELL + "\n" + export_a + "\n" + rerun_export)

    # a cell cut and pasted elsewhere keeps its id, and with it its code
    run_command(page, "notebook:cut-cell", 2)
    run_command(page, "notebook:paste-cell-below", 2)
    assert cell_source(page, 3) == OTHER_FRAME_CELL + "\n" + export_b
    cell(page, 3).locator(".quorvex-ui").get_by_role("button", name="Undo").click()
    wait_for_cell_source(page, 3, OTHER_FRAME_CELL)

    # a copied cell has a new id: with the original gone the write does nothing, and
    # the interface says so
    run_command(page, "notebook:copy-cell", 3)
    run_command(page, "notebook:paste-cell-below", 3)
    run_command(page, "notebook:delete-cell", 3)
    moved = 3
    assert cell_source(page, moved) == OTHER_FRAME_CELL
    cell(page, moved).locator(".quorvex-ui").get_by_role("button", name="Redo").click()
    expect(cell(page, moved).locator(".quorvex-cell-writer-note")).to_contain_text(
        "The cell that showed this frame is not in the notebook any more"
    )
    assert cell_source(page, moved) == OTHER_FRAME_CELL
    cell(page, moved).locator(".quorvex-cell-writer").screenshot(path=str(artifacts / "live-code-moved-cell.png"))
    assert save_and_read(page, jupyter_server, path)[0] == FRAME_CELL + "\n" + export_a + "\n" + rerun_export
    assert_no_errors(page)


def test_a_cell_out_of_view_is_written_while_another_cell_runs(notebook, jupyter_server):
    """With full windowing a cell out of view has no editor in the page; the write goes
    through the notebook model all the same, and not into the cell that is running."""
    fillers = ["# filler\n" + "x = 1\n" * 20] * 30
    set_windowing_mode(jupyter_server, "full")
    try:
        page, _ = notebook(FRAME_CELL, *fillers, "")
    finally:
        set_windowing_mode(jupyter_server, "none")
    last = len(fillers) + 1
    run_cell(page, 0)
    ui = show_interface(page, 0)
    change_to_float(ui, 1)
    wait_for_cell_source(page, 0, FRAME_CELL + "\n" + live_code(ui))

    # the manager's undo, run from the last cell while the first one is out of view
    undo = (
        "import gc\n"
        "from quorvex.hobrick import Hobrick\n"
        "(manager,) = [o for o in gc.get_objects() if isinstance(o, Hobrick)]\n"
        "manager.undo()"
    )
    page.evaluate(f"() => window.jupyterapp.shell.currentWidget.content.scrollToItem({last})")
    run_cell(page, last, undo)
    assert page.evaluate(
        "() => window.jupyterapp.shell.currentWidget.content.widgets[0].node.getBoundingClientRect().bottom <= 0"
    )
    wait_for_cell_source(page, 0, FRAME_CELL)
    assert cell_source(page, last) == undo
    assert_no_errors(page)


def test_notebook_7_writes_the_cell(request, jupyter_server, browser, artifacts):
    """The same in Notebook 7's page (served by the same server), driven as a user does."""
    from playwright.sync_api import expect

    pytest.importorskip("notebook", minversion="7")
    path = request.node.name + ".ipynb"
    put_notebook(jupyter_server, path, FRAME_CELL)
    # as a user does, the cell is run once the kernel shows as idle
    page = open_notebook(browser, jupyter_server, path, viewport={"width": 1400, "height": 1400}, app="notebook")
    try:
        editor = page.locator(".jp-Notebook .jp-CodeCell .cm-content").first
        editor.click()
        page.keyboard.press("Control+Enter")
        ui = show_interface(page, 0)
        change_to_float(ui, 0)
        export = live_code(ui)
        expect(editor).to_contain_text(export.splitlines()[0])
        with saving(page):
            page.keyboard.press("Control+s")
        expect(ui.locator(".quorvex-cell-writer-note")).to_have_text(
            "The code is written into the cell that shows this frame."
        )
        saved = saved_sources(jupyter_server, path)
        assert saved == [FRAME_CELL + "\n" + export], (saved, page.evaluate(SAVE_STATE))
        cell(page, 0).screenshot(path=str(artifacts / "live-code-notebook7.png"))
    finally:
        page.close()


# A frame cell whose kernel also holds a gate for a step: the step's code tells that it began
# (the file `started` appears) and waits until the test lets it go on (the file `go_on`), and
# tells once the step has ended, its code handed to the cell writer (the file `ended`, written
# once quorvex's worker has no job left).
GATED_FRAME_CELL = (
    "import os, threading, time\n"
    "import pandas as pd\n"
    "import quorvex\n"
    "def gate():\n"
    "    open({started!r}, 'w').close()\n"
    "    while not os.path.exists({go_on!r}):\n"
    "        time.sleep(0.05)\n"
    "    threading.Thread(target=tell_the_end).start()\n"
    "def tell_the_end():\n"
    "    from quorvex.helper.utils import async_jobs\n"
    "    async_jobs.wait(None)\n"
    "    open({ended!r}, 'w').close()\n"
    "df = pd.DataFrame({{'units': [12, 7, 30]}})\n"
    "df"
)


def wait_for_file(path, present=True):
    """Wait until the file `path` is there (or, with `present=False`, gone)."""
    import time

    from waits import TIMEOUT

    deadline = time.monotonic() + TIMEOUT
    while path.exists() != present:
        assert time.monotonic() < deadline, f"{path.name} {'never came' if present else 'stayed'}"
        time.sleep(0.05)


# How the notebook was saved before the page went, and so what the page shows when it comes back:
# saved with the interface shown, the page shows the interface again (its cell writer among it);
# saved only before the interface was shown (as written before its cell ran), the page shows no
# output of the cell, so no view of any widget, and restores the widgets' models from the kernel
# all the same.
AWAY_CASES = [
    pytest.param(True, id="saved-with-the-interface"),
    pytest.param(False, id="saved-before-the-interface"),
]


@pytest.mark.parametrize("saved_with_interface", AWAY_CASES)
def test_a_step_that_ends_while_the_page_is_away_reaches_the_cell(
    browser, front_end, saved_with_interface, tmp_path, artifacts
):
    """A step runs on while the user leaves the page (a reload, the page closed and opened
    again) and ends before the page is back: the page that comes back writes its code into the
    cell, whether it shows the interface again or not, and once only: a later edit of the cell
    stays."""
    from playwright.sync_api import expect

    started, go_on, ended = tmp_path / "started", tmp_path / "go-on", tmp_path / "ended"
    frame_cell = GATED_FRAME_CELL.format(started=str(started), go_on=str(go_on), ended=str(ended))
    name = "step-while-away" + ("" if saved_with_interface else "-unsaved") + f"-{front_end.app}"
    path = name.replace("-", "_") + ".ipynb"
    put_notebook(front_end.server, path, frame_cell)
    page = open_notebook(browser, front_end.server, path, viewport={"width": 1400, "height": 1400}, app=front_end.app)
    try:
        run_cell(page, 0)
        ui = show_interface(page, 0)
        if saved_with_interface:
            save(page)
        ui.get_by_label("Transformation").select_option(label="Custom code")
        ui.get_by_role("button", name="Open").click()
        form(ui).get_by_placeholder("Enter Python code").fill("gate(); df['slept'] = 1")
        form(ui).get_by_role("button", name="Execute").click()
        wait_for_file(started)

        # the page goes; the step ends meanwhile; the page comes back
        url = page.url
        if not saved_with_interface:
            # the user leaves the notebook unsaved (answers the page's question to leave)
            page.evaluate("() => { window.jupyterapp.shell.currentWidget.context.model.dirty = false; }")
        page.goto("about:blank")
        go_on.touch()
        wait_for_file(ended)  # the step has ended while the page is away
        page.goto(url)
        wait_for_kernel_idle(page)
        if saved_with_interface:
            ui = cell(page, 0).locator(".quorvex-ui")
            expect(ui.locator(".quorvex-wrangler-steps")).to_have_text("1 step")
            export = live_code(ui)
        else:
            export = "gate(); df['slept'] = 1\ndf"
        assert "gate(); df['slept'] = 1" in export
        wait_for_cell_source(page, 0, frame_cell + "\n" + export)
        if saved_with_interface:
            expect(ui.locator(".quorvex-cell-writer-note")).to_have_text(
                "The code is written into the cell that shows this frame."
            )
        cell(page, 0).screenshot(path=str(artifacts / f"live-code-{name}.png"))
        if saved_with_interface:
            # the cell's code read then is the user's: an undo gives it back
            ui.get_by_role("button", name="Undo").click()
            wait_for_cell_source(page, 0, frame_cell)
            ui.get_by_role("button", name="Redo").click()
            wait_for_cell_source(page, 0, frame_cell + "\n" + export)

        # the write is not made again when the page comes back once more
        edited = frame_cell + "\n" + export + "\n# my own line"
        page.evaluate("(text) => window.jupyterapp.shell.currentWidget.content.widgets[0]"
                      ".model.sharedModel.setSource(text)", edited)
        save(page)
        page.reload()
        wait_for_kernel_idle(page)
        if saved_with_interface:
            expect(cell(page, 0).locator(".quorvex-cell-writer-note")).to_have_text(
                "The code is written into the cell that shows this frame."
            )
        assert cell_source(page, 0) == edited
        assert_no_errors(page)
    finally:
        page.close()
