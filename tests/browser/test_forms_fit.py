"""Every transformation form fits the wrangler's side window, and a plugin's loader opens
from the toolbar, in one real JupyterLab page.

The page opens each entry of the transformation picker in turn, at 1400 and at 900 px,
and measures from the page that every input, select and button of the form lies inside
the side window, is wide enough to use and is the element found at its own centre (so a
click reaches it), and that the toolbar's Open, Undo and Redo stay where they were
whatever the chosen entry's description. The README's loader example, defined in the
notebook (and its cell run again), then reads a CSV file into a new frame from the
toolbar's "New data", and closing its tab takes the new interface away while the frame
stays bound. In a loader's tab, and in the interface it opens there, tab labels show whole
and the frame header's texts and window titles stand on one line each. The README's loader,
as a cell's value and in a tab, reads as one form: its fields start at one x, evenly apart,
in a window that ends at Execute. Screenshots (light and dark) go to
test-artifacts/browser/forms-*.png and loader-*.png."""
import re
from pathlib import Path

import pytest
from browser_fixtures import (
    TEXT_LINES,
    assert_no_errors,
    cell,
    form,
    kernel_output,
    open_notebook,
    put_notebook,
    run_cell,
    set_theme,
    text_lines,
    themes_and_widths,
    wait_still,
)

README = Path(__file__).resolve().parents[2] / "README.md"
# the README's loader example, as a user copies it into a cell
README_LOADER = next(
    block for block in re.findall(r"^```python\n(.*?)^```", README.read_text(encoding="utf-8"), flags=re.S | re.M)
    if "(LoaderPlugin)" in block
)

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    + README_LOADER
    + "\n"
    "with open('cities.csv', 'w') as file:\n"
    "    file.write('city,units\\nLyon,12\\nOslo,7\\nQuito,30\\n')\n"
    "df = pd.DataFrame({'name': ['Ann Lee', 'Bo Ko'], 'amount': [1.5, 2.25], 'count': [1, 2],\n"
    "                   'when': pd.to_datetime(['2024-01-01', '2024-02-01'])})\n"
    "df"
)

# What keeps a form's controls from being used: each visible input, select, textarea
# and button of the box given (the side window) that reaches past its edges, is cut by a
# box inside it that hides what overflows sideways, is squeezed below a usable width, or
# is covered at its centre by another element.
UNREACHABLE = """(side) => {
    const found = [];
    const nameOf = (el) => {
        const holder = el.closest('.widget-inline-hbox, .widget-box, .quorvex-grouped-select');
        const label = holder && holder.querySelector('label');
        return (el.getAttribute('aria-label') || (label && label.textContent) || el.textContent
                || el.title || el.placeholder || el.tagName).trim().slice(0, 60);
    };
    for (const el of side.querySelectorAll('input, select, textarea, button')) {
        if (el.getClientRects().length === 0) continue;
        const style = getComputedStyle(el);
        if (style.visibility === 'hidden' || el.type === 'hidden') continue;
        let r = el.getBoundingClientRect();
        if (r.width === 0 || r.height === 0) continue;
        const box = side.getBoundingClientRect();  // anew: each element is scrolled into view below
        const name = nameOf(el);
        if (r.left < box.left - 1 || r.right > box.right + 1 || r.top < box.top - 1 || r.bottom > box.bottom + 1) {
            found.push(`${name}: ${Math.round(r.left - box.left)}..${Math.round(r.right - box.left)} px across, `
                       + `${Math.round(r.top - box.top)}..${Math.round(r.bottom - box.top)} down, in a box of `
                       + `${Math.round(box.width)} x ${Math.round(box.height)}`);
            continue;
        }
        let cut = null;
        for (let up = el.parentElement; up && up !== side.parentElement; up = up.parentElement) {
            if (getComputedStyle(up).overflowX === 'visible') continue;
            const clip = up.getBoundingClientRect();
            const left = clip.left + up.clientLeft, right = left + up.clientWidth;
            if (r.left < left - 1 || r.right > right + 1) { cut = up; break; }
        }
        if (cut) {
            found.push(`${name}: cut by ${(cut.className || cut.tagName).toString().slice(-40)}`);
            continue;
        }
        const small = el.type === 'checkbox' || el.type === 'radio' ? 10 : el.tagName === 'BUTTON' ? 16 : 50;
        if (r.width < small) found.push(`${name}: only ${Math.round(r.width)} px wide`);
        el.scrollIntoView({block: 'center', inline: 'nearest'});
        r = el.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        if (!hit || !(hit === el || el.contains(hit) || (el.labels && [...el.labels].includes(hit)))) {
            found.push(`${name}: covered by ${hit ? (hit.className || hit.tagName) : 'nothing'}`);
        }
    }
    return found;
}"""

# Where the toolbar's Open, Undo and Redo buttons stand in the toolbar (left and top, rounded).
BUTTON_PLACES = """(toolbar) => ['Open', 'Undo', 'Redo'].map((name) => {
    const button = [...toolbar.querySelectorAll('button')].find((b) => b.textContent.trim() === name);
    const r = button.getBoundingClientRect(), bar = toolbar.getBoundingClientRect();
    return [name, Math.round(r.left - bar.left), Math.round(r.top - bar.top)];
})"""


# The labelled fields of the box given whose label does not stand beside the field, on its line.
LABELS_BESIDE_FIELDS = """(box) => [...box.querySelectorAll('.widget-inline-hbox')].flatMap((row) => {
    const label = row.querySelector(':scope > .widget-label'), field = row.querySelector(':scope > input');
    if (!label || !field || !label.textContent.trim()) return [];
    const a = label.getBoundingClientRect(), b = field.getBoundingClientRect();
    const apart = Math.abs((a.top + a.bottom) / 2 - (b.top + b.bottom) / 2);
    return apart > 4 || a.right > b.left + 1 ? [`${label.textContent.trim()}: ${Math.round(apart)} px apart`] : [];
})"""


# The blank space, in px, between a loader's Execute button and the bottom of the tab the
# loader's window stands in.
BLANK_BELOW_THE_FORM = """(window) => {
    const tab = window.parentElement.closest('.quorvex-min-height-for-tab-viewables');
    const execute = [...window.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Execute');
    return Math.round(tab.getBoundingClientRect().bottom - execute.getBoundingClientRect().bottom);
}"""


# The visible tab labels inside the box given that do not show their whole text: the
# interface's own tabs and the tab bars of the views.
TAB_LABELS = ".quorvex-tab-title, .lm-TabBar-tabLabel"
CUT_TAB_LABELS = """(ui) => [...ui.querySelectorAll('TAB_LABELS')]
    .filter((label) => label.getClientRects().length > 0 && label.scrollWidth > label.clientWidth)
    .map((label) => `${label.textContent.trim()}: ${label.clientWidth} of ${label.scrollWidth} px`)""".replace("TAB_LABELS", TAB_LABELS)


def cut_tab_labels(root):
    """The tab labels inside `root` cut short, read once they stand still."""
    wait_still(root, TAB_LABELS)
    return root.evaluate(CUT_TAB_LABELS)


# How a loader's form reads, from the window given: where each text field starts, the
# space between one field's row and the next (the rows stand one above the other), the
# lines each field's label takes, and the blank space from the Execute button down to the
# bottom of the window.
LOADER_FORM = """(window) => {
    const rows = [...window.querySelectorAll('.widget-text')].filter((row) => row.getClientRects().length > 0);
    const fields = rows.map((row) => row.querySelector('input').getBoundingClientRect());
    const execute = [...window.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Execute');
    return {
        starts: fields.map((field) => Math.round(field.left)),
        gaps: fields.slice(1).map((field, i) => Math.round(field.top - fields[i].bottom)),
        label_lines: rows.map((row) => [row.querySelector('.widget-label').textContent, LINES(row.querySelector('.widget-label'))]),
        below_execute: Math.round(window.getBoundingClientRect().bottom - execute.getBoundingClientRect().bottom),
    };
}""".replace("LINES", "(" + TEXT_LINES + ")")


@pytest.fixture(scope="module")
def page_and_ui(jupyter_server, browser):
    """The wrangler over a small frame of text, numbers and dates, in one page for the module."""
    path = "forms-fit.ipynb"
    put_notebook(jupyter_server, path, MAKE_FRAME, "")
    context = browser.new_context()
    page = open_notebook(context, jupyter_server, path, viewport={"width": 1400, "height": 1000})
    try:
        run_cell(page, 0)
        first = cell(page, 0)
        first.get_by_role("button", name="Show quorvex UI").click()
        ui = first.locator(".quorvex-ui").first
        ui.get_by_role("button", name="Open").wait_for(state="visible")
        yield page, ui
    finally:
        context.close()


# The first data grid inside the element given is drawn at a usable width (a grid drawn
# while hidden keeps no width until the page measures it again).
GRID_DRAWN = """(scope) => {
    const viewport = scope.querySelector('.lm-DataGrid-viewport, .p-DataGrid-viewport');
    return !!viewport && viewport.getBoundingClientRect().width > 200;
}"""


def side_window(ui):
    return ui.locator(".quorvex-wrangler-side-window").first


def open_entry(ui, label):
    """Open the picker's entry `label` in a side window closed before, and wait for its form."""
    from playwright.sync_api import expect

    side = side_window(ui)
    if side.is_visible():
        side.locator(".quorvex-window-header button[title='Close']").click()
        expect(side).to_be_hidden()
    ui.get_by_label("Transformation", exact=True).select_option(label=label)
    ui.get_by_role("button", name="Open").click()
    form(ui).get_by_role("button", name="Execute").wait_for(state="visible")
    expect(side.locator(".quorvex-window-title")).not_to_have_text("")
    return side


def test_every_transformation_form_fits_the_side_window(page_and_ui, artifacts):
    page, ui = page_and_ui
    toolbar = ui.locator(".quorvex-wrangler-toolbar").first
    labels = ui.locator(".quorvex-grouped-select-list option").all_inner_texts()
    assert len(labels) > 20 and "Convert to lowercase" in labels and "Bulk change data types" in labels
    problems = []
    for width in (1400, 900):
        page.set_viewport_size({"width": width, "height": 1000})
        places = set()
        for label in labels:
            side = open_entry(ui, label)
            problems += [f"{width} px, {label}: {found}" for found in side.evaluate(UNREACHABLE)]
            places.add(tuple(map(tuple, toolbar.evaluate(BUTTON_PLACES))))
        if len(places) != 1:
            problems.append(f"{width} px: Open, Undo and Redo move with the chosen entry: {sorted(places)}")
        for label in ("Convert to lowercase", "Bulk change data types", "Change data type"):
            side = open_entry(ui, label)
            side.scroll_into_view_if_needed()
            ui.screenshot(path=str(artifacts / f"forms-{width}-{label.split()[-1].lower()}.png"))
    assert problems == [], "\n".join(problems)

    set_theme(page, "JupyterLab Dark")
    try:
        for label in ("Convert to lowercase", "Bulk change data types"):
            side = open_entry(ui, label)
            assert side.evaluate(UNREACHABLE) == []
            ui.screenshot(path=str(artifacts / f"forms-900-dark-{label.split()[-1].lower()}.png"))
    finally:
        set_theme(page, "JupyterLab Light")
        page.set_viewport_size({"width": 1400, "height": 1000})
    assert_no_errors(page)


def test_a_plugin_loader_opens_from_the_toolbar_and_its_frame_gets_the_interface(page_and_ui, artifacts):
    from playwright.sync_api import expect

    page, ui = page_and_ui
    # the loader's cell runs again: its form shows as the cell's value, and the interface
    # opened before offers the loader once, as its new definition
    again = run_cell(page, 1, README_LOADER)
    expect(again.locator(".quorvex-window-title")).to_have_text("Read a CSV file")
    expect(again.get_by_label("Dataframe name")).to_have_value("orders")
    again.screenshot(path=str(artifacts / "loader-0-cell-value.png"))
    ui.get_by_label("New data").select_option(label="Read a CSV file")
    ui.get_by_role("button", name="Load").click()
    loader_window = ui.locator(".quorvex-loader-window")
    expect(loader_window.locator(".quorvex-window-title")).to_have_text("Read a CSV file")
    expect(ui.locator(".quorvex-tab-active")).to_contain_text("Read a CSV file")
    expect(loader_window.get_by_label("Dataframe name")).to_have_value("orders")
    expect(loader_window.get_by_label("Separator")).to_have_value(",")
    assert loader_window.evaluate(UNREACHABLE) == []
    assert loader_window.evaluate(LABELS_BESIDE_FIELDS) == []
    ui.screenshot(path=str(artifacts / "loader-1-form.png"))

    loader_window.get_by_label("File").fill("cities.csv")
    loader_window.get_by_label("Dataframe name").fill("cities")
    loader_window.get_by_role("button", name="Execute").click()
    # the tab now holds the interface over the new frame, its wrangler in front
    new_wrangler = loader_window.locator(".quorvex-wrangler")
    expect(new_wrangler.locator(".quorvex-wrangler-shape")).to_have_text("cities: 3 rows, 2 columns")
    new_data = new_wrangler.get_by_label("New data").locator("option").all_inner_texts()
    assert [text.replace("\xa0", " ") for text in new_data] == ["Read a CSV file"]  # the select shows no-break spaces
    for part in (".quorvex-wrangler-toolbar", ".weftpane-toolbar"):
        assert new_wrangler.locator(part).first.evaluate(UNREACHABLE) == [], part
    ui.screenshot(path=str(artifacts / "loader-2-new-interface.png"))
    assert kernel_output(page, 1, "print(cities.units.tolist(), df.shape)").strip() == "[12, 7, 30] (2, 4)"

    # the interface it came from is as it was
    ui.locator(".quorvex-tab").first.click()
    expect(ui.locator(".quorvex-wrangler-shape").first).to_have_text("df: 2 rows, 4 columns")
    # its grid, drawn again at its width although the new interface made the page measure
    # itself while the grid was hidden
    page.wait_for_function(GRID_DRAWN, arg=ui.locator(".quorvex-wrangler").first.element_handle())

    # closing the loader's tab takes the new interface with it; the frame stays bound
    ui.locator(".quorvex-tab", has_text="Read a CSV file").locator(".quorvex-tab-close").click()
    expect(ui.locator(".quorvex-loader-window")).to_have_count(0)
    expect(ui.locator(".quorvex-wrangler")).to_have_count(1)
    expect(ui.locator(".quorvex-wrangler-shape")).to_have_text("df: 2 rows, 4 columns")
    assert kernel_output(page, 1, "print(cities.shape)").strip() == "(3, 2)"
    ui.screenshot(path=str(artifacts / "loader-3-tab-closed.png"))
    assert_no_errors(page)


def test_a_loaders_tab_and_the_interface_in_it_read_as_the_first_one(page_and_ui, artifacts):
    """A loader's tab and the interface that the loader opens in it show whole tab labels, the
    frame header and a window's title on one line each, at a wide and a narrow window."""
    from playwright.sync_api import expect

    def assert_on_one_line(*texts):
        for text in texts:
            assert (text.inner_text(), text_lines(text)) == (text.inner_text(), 1), width

    page, ui = page_and_ui
    ui.get_by_label("New data").select_option(label="Read a CSV file")
    ui.get_by_role("button", name="Load").click()
    loader_window = ui.locator(".quorvex-loader-window")
    title = loader_window.locator(".quorvex-window-title")
    expect(title).to_have_text("Read a CSV file")
    try:
        for width in (1400, 900):
            page.set_viewport_size({"width": width, "height": 1000})
            assert cut_tab_labels(ui) == [], width
            assert_on_one_line(title)
            assert loader_window.evaluate(BLANK_BELOW_THE_FORM) <= 12, width
            ui.screenshot(path=str(artifacts / f"loader-tab-{width}-1-form.png"))

        loader_window.get_by_label("File").fill("cities.csv")
        loader_window.get_by_label("Dataframe name").fill("towns")
        loader_window.get_by_role("button", name="Execute").click()
        new_wrangler = loader_window.locator(".quorvex-wrangler")
        header = new_wrangler.locator(".quorvex-wrangler-header")
        expect(header.locator(".quorvex-wrangler-shape")).to_have_text("towns: 3 rows, 2 columns")
        expect(loader_window.locator(".quorvex-tab")).to_have_count(2)
        for width in (900, 1400):
            page.set_viewport_size({"width": width, "height": 1000})
            new_wrangler.get_by_label("Transformation", exact=True).select_option(label="Convert to uppercase")
            new_wrangler.get_by_role("button", name="Open").click()
            side = new_wrangler.locator(".quorvex-wrangler-side-window")
            expect(side.locator(".quorvex-window-title")).to_have_text("To uppercase")
            side.get_by_role("button", name="Execute").wait_for(state="visible")
            assert cut_tab_labels(ui) == [], width
            assert_on_one_line(header.locator(".quorvex-wrangler-shape"), header.locator(".quorvex-wrangler-steps"),
                               side.locator(".quorvex-window-title"))
            ui.screenshot(path=str(artifacts / f"loader-tab-{width}-2-interface.png"))
    finally:
        page.set_viewport_size({"width": 1400, "height": 1000})
        ui.locator(".quorvex-tab", has_text="Read a CSV file").first.locator(".quorvex-tab-close").click()
        expect(ui.locator(".quorvex-loader-window")).to_have_count(0)
    assert_no_errors(page)


def test_the_readme_loader_reads_as_one_form(page_and_ui, artifacts):
    """The README's loader, as a cell's value and in a tab opened from "New data": its text
    fields start at one x with each label on one line, the name field stands as close to the
    field above it as the others do, and the loader's window ends at its Execute button."""
    from playwright.sync_api import expect

    page, ui = page_and_ui
    shown = run_cell(page, 1, README_LOADER)
    in_cell = shown.locator(".quorvex-form-window")
    expect(in_cell.get_by_label("Dataframe name")).to_have_value("orders")
    ui.get_by_label("New data").select_option(label="Read a CSV file")
    ui.get_by_role("button", name="Load").click()
    in_tab = ui.locator(".quorvex-loader-window")
    expect(in_tab.get_by_label("Dataframe name")).to_have_value("orders")
    problems = []
    try:
        for shade, width in themes_and_widths(page):
            for where, window, picture in (("cell", in_cell, shown), ("tab", in_tab, ui)):
                form = window.evaluate(LOADER_FORM)
                seen = f"{width} px, {shade}, in a {where}: {form}"
                if len(form["starts"]) != 3 or len(set(form["starts"])) != 1:
                    problems.append(f"{seen}: the fields start at different x")
                if max(form["gaps"]) - min(form["gaps"]) > 1:
                    problems.append(f"{seen}: the rows stand unevenly apart")
                if any(lines != 1 for _, lines in form["label_lines"]):
                    problems.append(f"{seen}: a label takes more than one line")
                if form["below_execute"] > 8:
                    problems.append(f"{seen}: the window reaches {form['below_execute']} px below Execute")
                window.scroll_into_view_if_needed()
                picture.screenshot(path=str(artifacts / f"loader-form-{width}-{shade}-{where}.png"))
    finally:
        set_theme(page, "JupyterLab Light")
        page.set_viewport_size({"width": 1400, "height": 1000})
        ui.locator(".quorvex-tab", has_text="Read a CSV file").first.locator(".quorvex-tab-close").click()
        expect(ui.locator(".quorvex-loader-window")).to_have_count(0)
    assert problems == [], "\n".join(problems)
    assert_no_errors(page)
