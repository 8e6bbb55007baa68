"""The wrangler's layout in a real JupyterLab page, over a long and wide frame
(200,000 rows, 60 columns): nothing runs past the cell's width except inside the
grid, at a wide and a narrow window; a preset found in the grouped picker opens in
the side window and Escape closes it; the live code has its copy button; the dark
theme is readable. Screenshots go to test-artifacts/browser/wrangler-layout-*.png."""
import pytest
from browser_fixtures import open_notebook, put_notebook

from browser.test_wrangler_flows import assert_no_errors, cell, form, run_cell, wait_for_live_code

MAKE_FRAME = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import quorvex\n"
    "rng = np.random.default_rng(0)\n"
    "n = 200_000\n"
    "columns = {}\n"
    "for i in range(60):\n"
    "    if i % 3 == 0:\n"
    "        columns[f'text_{i}'] = rng.choice(['alpha', 'beta', 'gamma'], n)\n"
    "    elif i % 3 == 1:\n"
    "        columns[f'amount_{i}'] = rng.normal(1000, 250, n).round(2)\n"
    "    else:\n"
    "        columns[f'count_{i}'] = rng.integers(0, 500, n)\n"
    "df = pd.DataFrame(columns)\n"
    "df"
)

# The elements inside the cell's output that end right of the output's own box; the
# data grid scrolls inside itself, so what it draws is left out.
OVERFLOWING = """(ui) => {
    const area = ui.closest('.jp-OutputArea-output') || ui.parentElement;
    const right = area.getBoundingClientRect().right + 1;
    const found = [];
    for (const el of ui.querySelectorAll('*')) {
        if (el.closest('.lm-DataGrid, .p-DataGrid')) continue;
        const box = el.getBoundingClientRect();
        if (box.width === 0 || box.height === 0) continue;
        if (box.right > right) found.push((el.className || el.tagName).toString().slice(-60) + ' ' + Math.round(box.right - right));
    }
    if (area.scrollWidth > area.clientWidth + 1) found.push('output area scrolls sideways');
    return found;
}"""

# Whether a text field cuts its placeholder: its text laid out as the field's value (no
# event is sent) overflows the room the field gives its text, beside the clear button of a
# search field, which keeps its place while the placeholder shows.
PLACEHOLDER_CUT = """(field) => {
    const typed = field.value;
    field.value = field.placeholder;
    const cut = field.scrollWidth > field.clientWidth;
    field.value = typed;
    return cut;
}"""

# The relative luminance of an element's computed text colour.
LUMINANCE = """(el) => {
    const [r, g, b] = getComputedStyle(el).color.match(/[\\d.]+/g).map(Number);
    const channel = (c) => { c /= 255; return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}"""


@pytest.fixture
def wide_frame(request, jupyter_server, browser):
    """A page (of the width the test names) showing the wrangler over the 60-column frame."""
    width = request.param
    path = f"{request.node.name}.ipynb".replace("[", "-").replace("]", "")
    put_notebook(jupyter_server, path, MAKE_FRAME, "")
    context = browser.new_context(permissions=["clipboard-read", "clipboard-write"])
    page = open_notebook(context, jupyter_server, path, viewport={"width": width, "height": 1300})
    try:
        run_cell(page, 0)
        first = cell(page, 0)
        first.get_by_role("button", name="Show quorvex UI").click()
        ui = first.locator(".quorvex-ui")
        ui.get_by_role("button", name="Open").wait_for(state="visible")
        ui.locator(".quorvex-wrangler-frame canvas").first.wait_for(state="visible")
        yield page, ui, width
    finally:
        context.close()


@pytest.mark.parametrize("wide_frame", [1400, 900], indirect=True)
def test_layout_holds_and_a_grouped_preset_opens(wide_frame, artifacts):
    from playwright.sync_api import expect

    page, ui, width = wide_frame
    wrangler = ui.locator(".quorvex-wrangler")
    expect(wrangler.locator(".quorvex-wrangler-shape")).to_have_text("df: 200,000 rows, 60 columns")
    expect(wrangler.locator(".quorvex-wrangler-steps")).to_have_text("0 steps")
    ui.screenshot(path=str(artifacts / f"wrangler-layout-{width}-1-frame.png"))
    assert ui.evaluate(OVERFLOWING) == []
    assert not wrangler.get_by_placeholder("Search transformations").evaluate(PLACEHOLDER_CUT)

    # the picker: search narrows the groups; the preset opens beside the grid
    picker = wrangler.locator(".quorvex-grouped-select")
    picker.get_by_label("Search by name or description").fill("float")
    groups = picker.locator("optgroup")
    expect(groups).to_have_count(1)
    assert groups.first.get_attribute("label") == "Data types"
    picker.get_by_label("Transformation").select_option(label="To Float (32-bit)")
    ui.get_by_role("button", name="Open").click()
    side = ui.locator(".quorvex-wrangler-side-window")
    expect(side.locator(".quorvex-window-title")).to_have_text("To Float (32-bit)")
    form(ui).get_by_role("button", name="Execute").wait_for(state="visible")
    ui.screenshot(path=str(artifacts / f"wrangler-layout-{width}-2-preset.png"))
    assert ui.evaluate(OVERFLOWING) == []

    # Escape in the form closes the side window
    form(ui).locator("input").first.press("Escape")
    expect(side).to_be_hidden()
    assert_no_errors(page)


@pytest.mark.parametrize("wide_frame", [1400], indirect=True)
def test_a_step_in_the_dark_theme_and_its_code_copied(wide_frame, artifacts):
    from playwright.sync_api import expect

    page, ui, width = wide_frame
    page.evaluate("window.jupyterapp.commands.execute('apputils:change-theme', {theme: 'JupyterLab Dark'})")
    page.wait_for_function("() => document.body.dataset.jpThemeLight === 'false'")
    ui.get_by_label("Transformation").select_option(label="To Float")
    ui.get_by_role("button", name="Open").click()
    form(ui).get_by_role("button", name="Execute").click()
    wait_for_live_code(ui, "astype('float64')")
    wrangler = ui.locator(".quorvex-wrangler")
    expect(wrangler.locator(".quorvex-wrangler-steps")).to_have_text("1 step")
    # light text on the dark page: the header, the picker and the code
    for selector in (".quorvex-wrangler-shape", ".quorvex-grouped-select-label", ".quorvex-live-code pre"):
        assert wrangler.locator(selector).first.evaluate(LUMINANCE) > 0.4, selector
    ui.screenshot(path=str(artifacts / "wrangler-layout-dark.png"))
    assert ui.evaluate(OVERFLOWING) == []

    wrangler.get_by_role("button", name="Copy code").click()
    copied = page.evaluate("() => navigator.clipboard.readText()")
    assert "astype('float64')" in copied
    page.evaluate("window.jupyterapp.commands.execute('apputils:change-theme', {theme: 'JupyterLab Light'})")
    assert_no_errors(page)
