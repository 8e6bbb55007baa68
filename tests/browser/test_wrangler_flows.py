"""The wrangler's main jobs, done by a user in a real JupyterLab page.

Each test opens a notebook of its own whose first cell makes a small frame `df`
and shows it; "Show quorvex UI" brings up the wrangler, where the user picks a
transformation, fills its form and executes it. The tests read what the page
shows (live code, history, object view) and check the kernel through a second
cell. Screenshots of each key state go to test-artifacts/browser/.
"""
import pathlib
import re

import pytest
from browser_fixtures import (  # noqa: F401  (run_cell and cell are also used by other test files)
    assert_no_errors,
    cell,
    form,
    kernel_output,
    notebook_page,
    run_cell,
    show_wrangler,
)

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "start = pd.DataFrame({'a': [1, 2, 30], 'b': [10, 20, 30], 'c': ['1', '2', '30']})\n"
    "df = start.copy()\n"
    "df"
)


@pytest.fixture
def wrangler(request, jupyter_server, browser):
    """Opens the notebook `<test name>.ipynb` (the frame cell and an empty cell for
    checks), shows the wrangler over `df` and yields the page and the wrangler's box."""
    path = request.node.name + ".ipynb"
    viewport = {"width": 1400, "height": 1400}
    with notebook_page(browser, jupyter_server, path, MAKE_FRAME, "", viewport=viewport) as page:
        yield page, show_wrangler(page)


def live_code(ui):
    """The text of the wrangler's live code export."""
    return ui.locator(".quorvex-live-code").inner_text()


def choose_transformation(ui, label):
    ui.get_by_label("Transformation").select_option(label=label)
    ui.get_by_role("button", name="Open").click()
    form(ui).get_by_role("button", name="Execute").wait_for(state="visible")


def wait_for_live_code(ui, text, present=True):
    """Wait until the live code export shows `text` (or no longer shows it). The
    wrangler renders again at every change, so the element is looked up anew."""
    from playwright.sync_api import expect

    export = ui.locator(".quorvex-live-code")
    if present:
        expect(export).to_contain_text(text)
    else:
        expect(export).not_to_contain_text(text)


def test_change_data_type_undo_redo_and_kernel(wrangler, artifacts):
    from playwright.sync_api import expect

    page, ui = wrangler
    # the picker's label is shown in full and it offers its first choice at once
    picker = ui.get_by_label("Transformation")
    expect(picker).to_be_visible()
    expect(picker).to_have_value("Change data type")
    label = ui.locator(".widget-dropdown > label", has_text="Transformation")
    assert label.evaluate("l => l.scrollWidth <= l.clientWidth")
    ui.screenshot(path=str(artifacts / "flows-1-wrangler.png"))

    choose_transformation(ui, "Change data type")
    selects = form(ui).locator(".quorvex-singleselect select")
    # a new column brings a new type selector: wait for it before choosing the type
    old_type_select = selects.nth(1).element_handle()
    selects.nth(0).select_option(label="c")
    old_type_select.wait_for_element_state("hidden")
    selects.nth(1).select_option(label="Float")
    ui.screenshot(path=str(artifacts / "flows-2-dtype-form.png"))
    form(ui).get_by_role("button", name="Execute").click()

    step = "df['c'] = pd.to_numeric(df['c'], errors='coerce').astype('float64')"
    wait_for_live_code(ui, step)
    code = live_code(ui)
    assert code.strip().splitlines()[-1] == "df"
    expect(ui.get_by_text("Change data type of c to Float")).to_be_visible()
    undo, redo = ui.get_by_role("button", name="Undo"), ui.get_by_role("button", name="Redo")
    expect(undo).to_be_enabled()
    expect(redo).to_be_disabled()
    ui.screenshot(path=str(artifacts / "flows-3-dtype-executed.png"))

    # the user's variable holds the converted frame; the live code reproduces it
    check = (
        "import pandas as pd\n"
        f"code = {code!r}\n"
        "fresh = {'pd': pd, 'df': start.copy()}\n"
        "exec(code, fresh)\n"
        "print(str(df['c'].dtype), start['c'].tolist(), fresh['df'].equals(df), df['c'].tolist())"
    )
    assert kernel_output(page, 1, check).split() == [
        "float64", "['1',", "'2',", "'30']", "True", "[1.0,", "2.0,", "30.0]"
    ]

    undo.click()
    wait_for_live_code(ui, step, present=False)
    expect(redo).to_be_enabled()
    expect(ui.get_by_text("Change data type of c to Float")).to_have_count(0)
    ui.screenshot(path=str(artifacts / "flows-4-dtype-undone.png"))
    # undone, the user's variable holds the frame it held before
    assert kernel_output(page, 1, "print(df.equals(start), df['c'].tolist())").split() == [
        "True", "['1',", "'2',", "'30']"
    ]

    redo.click()
    wait_for_live_code(ui, step)
    expect(ui.get_by_text("Change data type of c to Float")).to_be_visible()
    ui.screenshot(path=str(artifacts / "flows-5-dtype-redone.png"))

    assert_no_errors(page)


def test_float_of_dates_keeps_a_missing_date_missing(request, jupyter_server, browser, artifacts):
    """"Float" on a column of dates with a missing one: the grid and the user's variable hold
    NaN there (not the -9.2e18 that stands in for a missing date), as the live code does."""
    from playwright.sync_api import expect

    frame = (
        "import pandas as pd\n"
        "import quorvex\n"
        "start = pd.DataFrame({'k': pd.to_datetime(['2020-01-01', None, '2020-01-03'])})\n"
        "df = start.copy()\n"
        "df"
    )
    path = request.node.name + ".ipynb"
    with notebook_page(browser, jupyter_server, path, frame, "", viewport={"width": 1400, "height": 1000}) as page:
        ui = show_wrangler(page)
        choose_transformation(ui, "Change data type")
        form(ui).locator(".quorvex-singleselect select").nth(1).select_option(label="Float")
        form(ui).get_by_role("button", name="Execute").click()
        wait_for_live_code(ui, "df['k'] = pd.to_numeric(df['k'], errors='coerce').mask(df['k'].isna()).astype('float64')")
        expect(ui.get_by_text("Change data type of k to Float")).to_be_visible()
        toolbar = ui.locator(".weftpane-toolbar")  # the grid draws on a canvas: its filter finds the row
        toolbar.get_by_placeholder("contains ...").fill("NaN")
        toolbar.get_by_placeholder("contains ...").press("Enter")
        expect(ui.locator(".weftpane-pager")).to_contain_text("of 1 (filtered from 3)")
        ui.screenshot(path=str(artifacts / "flows-float-of-dates.png"))
        check = (
            f"fresh = {{'pd': pd, 'df': start.copy()}}\n"
            f"exec({live_code(ui)!r}, fresh)\n"
            "print(df['k'].isna().tolist(), fresh['df'].equals(df))"
        )
        assert kernel_output(page, 1, check).split() == ["[False,", "True,", "False]", "True"]
        assert_no_errors(page)


def test_column_formula_adds_a_column(wrangler, artifacts):
    from playwright.sync_api import expect

    page, ui = wrangler
    choose_transformation(ui, "New column from formula")
    form(ui).get_by_label("New column name").fill("total")
    form(ui).locator(".widget-combobox input, input[list]").last.fill("a + b")
    ui.screenshot(path=str(artifacts / "flows-6-formula-form.png"))
    form(ui).get_by_role("button", name="Execute").click()

    wait_for_live_code(ui, "df['total'] = df['a'] + df['b']")
    expect(ui.get_by_text("Create new column total from formula 'a + b'")).to_be_visible()
    # the wrangler's grid shows the new column (it draws its cells on a canvas: its sort
    # picker lists the columns); the user's variable holds the values
    expect(ui.locator(".weftpane-toolbar select").first.locator("option", has_text="total")).to_have_count(1)
    assert kernel_output(page, 1, "print(df['total'].tolist())").strip() == "[11, 22, 60]"
    ui.screenshot(path=str(artifacts / "flows-7-formula-executed.png"))
    assert_no_errors(page)


def test_own_code_without_a_frame_shows_the_object_and_adds_no_step(wrangler, artifacts):
    from playwright.sync_api import expect

    page, ui = wrangler
    choose_transformation(ui, "Custom code")
    code_input = form(ui).get_by_placeholder("Enter Python code")
    expect(code_input).to_have_value("df")
    code_input.fill("len(df) * 1000 + 7")
    form(ui).get_by_role("button", name="Execute").click()

    view = ui.locator(".quorvex-window:not(.quorvex-hidden)", has_text="did not return a pd.DataFrame")
    expect(view.locator(".jp-OutputArea-output")).to_have_text("3007")
    ui.screenshot(path=str(artifacts / "flows-8-own-code-object.png"))
    expect(ui.locator(".quorvex-live-code")).to_have_text("No code yet: execute a transformation.")
    expect(ui.get_by_role("button", name="Undo")).to_be_disabled()
    expect(ui.get_by_text("Currently, there is nothing to show")).to_be_visible()
    assert_no_errors(page)


README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def test_plugins_defined_after_the_interface_was_shown_are_offered_when_the_user_opens_its_picker(
        jupyter_server, browser, artifacts):
    """The README as a user follows it: its first example shows the frame and the user
    opens the interface; then the cells of its loader and transformation examples run,
    and the interface shown before offers both once the user opens its picker."""
    from playwright.sync_api import expect

    first, loader_cell, transformation_cell = re.findall(
        r"^```python\n(.*?)^```", README.read_text(encoding="utf-8"), flags=re.S | re.M)
    viewport = {"width": 1400, "height": 1200}
    with notebook_page(browser, jupyter_server, "readme_plugins_later.ipynb", first, loader_cell,
                       transformation_cell, viewport=viewport) as page:
        ui = show_wrangler(page)
        plugins = ui.locator(".quorvex-grouped-select-list optgroup[label='Plugins'] option")
        new_data = ui.get_by_label("New data")
        expect(plugins).to_have_count(0)
        expect(new_data).to_have_count(0)
        run_cell(page, 1)
        run_cell(page, 2)

        picker = ui.get_by_label("Transformation")
        picker.click()
        expect(plugins).to_have_text(["Drop rows with missing values"])
        expect(new_data.locator("option")).to_have_text(["Read a CSV file"])
        picker.select_option(label="Drop rows with missing values")
        ui.screenshot(path=str(artifacts / "plugins-later-1-offered.png"))
        ui.get_by_role("button", name="Open").click()
        expect(form(ui).get_by_role("button", name="Execute")).to_be_visible()
        expect(form(ui).locator("select option")).to_have_text(["day", "price", "units"])  # the plugin's column choice
        ui.screenshot(path=str(artifacts / "plugins-later-2-opened.png"))
        assert_no_errors(page)


def test_column_formula_over_columns_named_like_numbers(request, jupyter_server, browser, artifacts):
    """A frame made from an array has the columns "0", "1": the form suggests them between
    backticks, its help says so, and a formula of them reads the columns, while a bare
    number stays a number."""
    from playwright.sync_api import expect

    frame = (
        "import numpy as np\n"
        "import pandas as pd\n"
        "import quorvex\n"
        "df = pd.DataFrame(np.array([[1, 10], [2, 20], [3, 30]]))\n"
        "df"
    )
    path = request.node.name + ".ipynb"
    with notebook_page(browser, jupyter_server, path, frame, "", viewport={"width": 1400, "height": 1400}) as page:
        ui = show_wrangler(page)
        choose_transformation(ui, "New column from formula")
        formula = form(ui).locator(".widget-combobox input, input[list]").last
        suggestions = form(ui).locator("datalist option")
        expect(suggestions).to_have_count(2)
        assert [suggestions.nth(i).get_attribute("value") for i in range(2)] == ["`0`", "`1`"]
        expect(form(ui).get_by_text("is written between backticks")).to_be_visible()
        form(ui).get_by_label("New column name").fill("total")
        formula.fill("`0` + `1` * 2 + 1")
        ui.screenshot(path=str(artifacts / "flows-formula-numbered-columns.png"))
        form(ui).get_by_role("button", name="Execute").click()
        wait_for_live_code(ui, "df['total'] = df['0'] + df['1'] * 2 + 1")
        assert kernel_output(page, 1, "print(df['total'].tolist())").strip() == "[22, 43, 64]"
        assert_no_errors(page)
