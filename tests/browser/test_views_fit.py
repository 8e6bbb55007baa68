"""Every view the wrangler offers fits its box, in one real JupyterLab page.

The page opens each view from the wrangler's view picker as a tab (the column summary
from a glimpse row), brings each to the state a user looks at (a figure drawn, a pivot
built, the score heatmap shown) and measures from the page, at 1400 and at 900 px and
in the light and the dark theme, that no visible control, table or figure reaches past
the view's box or is cut or covered by another part of the page, that text stays
readable on its background and that tab titles show whole; the views shown as cells'
values show whole tab titles too. Screenshots go to test-artifacts/browser/views-*.png."""
import re

import pytest
from browser_fixtures import (
    COLOURS,
    add_pivot_property,
    add_plot_property,
    assert_no_errors,
    cell,
    notebook_page,
    open_notebook,
    put_notebook,
    run_cell,
    select_having,
    set_theme,
    show_view,
    themes_and_widths,
)

from browser.test_column_summary import TABLE_TEXTS, table_problems
from browser.test_forms_fit import cut_tab_labels

MAKE_FRAME = (
    "import pandas as pd\n"
    "import plotly.express as px\n"
    "import quorvex\n"
    "tips = px.data.tips()\n"
    "tips['paid_at'] = pd.date_range('2024-03-01 12:00', periods=len(tips), freq='7h')\n"
    "tips['big_party'] = tips['size'] > 3\n"
    "tips"
)

# Containers that scroll sideways on purpose: what lies beyond their edges is reached
# by scrolling them (the data grid, wide tables, code, list boxes).
SCROLLS_ON_PURPOSE = ".quorvex-glimpse-table, .quorvex-pivot-html, pre, .lm-DataGrid, .weftpane-grid, select"

# What keeps a view from being seen or used: each visible control, table, figure and label
# of the view's box that reaches past its edges, is cut by a box between them that hides
# (or scrolls, not on purpose) what overflows, or is covered by another element.
OUT_OF_PLACE = """(view, onPurpose) => {
    const found = [];
    const what = 'input, select, textarea, button, table, .js-plotly-plot > div > .svg-container, canvas, img, '
        + '.widget-label, .widget-html-content, .lm-TabBar-tab, h1, h2, h3, h4';
    const nameOf = (el) => {
        const text = (el.getAttribute('aria-label') || el.title || el.textContent || '').trim().slice(0, 40);
        return `${el.tagName.toLowerCase()}${el.className && el.className.baseVal === undefined
            ? '.' + String(el.className).split(' ').filter(Boolean).slice(0, 2).join('.') : ''} "${text}"`;
    };
    const box = view.getBoundingClientRect();
    for (const el of view.querySelectorAll(what + ', ' + onPurpose)) {
        if (el.getClientRects().length === 0 || getComputedStyle(el).visibility === 'hidden') continue;
        if (el.closest('.svg-container') && !el.matches('.svg-container')) continue;  // the figure's own parts
        if (el.parentElement.closest(onPurpose)) continue;  // inside what scrolls on purpose: its box is checked
        let r = el.getBoundingClientRect();
        if (r.width === 0 || r.height === 0) continue;
        const name = nameOf(el);
        if (r.left < box.left - 1 || r.right > box.right + 1) {
            found.push(`${name}: ${Math.round(r.left - box.left)}..${Math.round(r.right - box.left)} px across `
                       + `a view ${Math.round(box.width)} px wide`);
            continue;
        }
        let cut = null;
        for (let up = el.parentElement; up && up !== view.parentElement; up = up.parentElement) {
            const style = getComputedStyle(up);
            if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
            const clip = up.getBoundingClientRect();
            const left = clip.left + up.clientLeft, top = clip.top + up.clientTop;
            const across = style.overflowX !== 'visible' && (r.left < left - 1 || r.right > left + up.clientWidth + 1);
            const down = style.overflowY !== 'visible' && (r.top < top - 1 || r.bottom > top + up.clientHeight + 1);
            if (across || down) {
                cut = up;
                cut.overshoot = across ? `${Math.round(r.left - left)}..${Math.round(r.right - left)} across ${up.clientWidth}`
                    : `${Math.round(r.top - top)}..${Math.round(r.bottom - top)} down ${up.clientHeight}`;
                break;
            }
        }
        if (cut) {
            found.push(`${name}: cut by ${nameOf(cut).split(' ')[0]} (overflow ${getComputedStyle(cut).overflow}, ${cut.overshoot} px)`);
            continue;
        }
        // a label or a tab whose own text is cut at its edge
        const label = el.matches('.lm-TabBar-tab') ? el.querySelector('.lm-TabBar-tabLabel') : el;
        if (label && el.matches('button, .widget-label, .lm-TabBar-tab') && getComputedStyle(label).overflowX !== 'visible'
                && label.scrollWidth > label.clientWidth + 1) {
            found.push(`${name}: its text is cut (${label.scrollWidth} px in ${label.clientWidth})`);
            continue;
        }
        // covered: points inside its edges show another element on top of it
        el.scrollIntoView({block: 'center', inline: 'nearest'});
        r = el.getBoundingClientRect();
        const inset = Math.min(6, r.width / 3, r.height / 3);
        const points = [[r.left + r.width / 2, r.top + r.height / 2], [r.left + inset, r.top + inset],
                        [r.right - inset, r.top + inset], [r.left + inset, r.bottom - inset],
                        [r.right - inset, r.bottom - inset]];
        for (const [x, y] of points) {
            if (y < 0 || y > window.innerHeight || x < 0 || x > window.innerWidth) continue;
            const hit = document.elementFromPoint(x, y);
            if (hit && (hit === el || el.contains(hit) || hit.contains(el)
                        || (el.labels && [...el.labels].includes(hit)))) continue;
            found.push(`${name}: covered by ${hit ? nameOf(hit) : 'nothing'} at ${Math.round(x - r.left)},`
                       + `${Math.round(y - r.top)}`);
            break;
        }
    }
    return found;
}"""

# Text that cannot be read: each element of the view showing text of its own whose colour
# stands out from the background behind it by a contrast ratio below 3 (the figures' tick
# labels and titles against their paper, or the page where the paper is transparent).
UNREADABLE = """(view) => {
COLOURS
    const found = [];
    for (const el of view.querySelectorAll('*')) {
        if (el.closest('svg, canvas, .lm-DataGrid') || el.getClientRects().length === 0) continue;
        const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
        if (!own || getComputedStyle(el).visibility === 'hidden') continue;
        // a data bar drawn as a gradient behind the text: its colours are not measured here
        let drawn = false;
        for (let up = el; up && !drawn && rgba(getComputedStyle(up).backgroundColor)[3] < 1; up = up.parentElement) {
            drawn = getComputedStyle(up).backgroundImage !== 'none';
        }
        if (drawn) continue;
        const ink = rgba(getComputedStyle(el).color), paper = behind(el);
        const seen = ratio(over(ink, paper), paper);
        if (seen < 3) found.push(`"${el.textContent.trim().slice(0, 30)}" (${el.tagName.toLowerCase()}): `
                                 + `contrast ${seen.toFixed(1)}`);
    }
    for (const figure of view.querySelectorAll('.js-plotly-plot')) {
        const paper = behind(figure.querySelector('.main-svg') || figure);  // the paper is the first layer's background
        for (const text of figure.querySelectorAll('.xtick text, .ytick text, .gtitle, .g-xtitle text, .g-ytitle text')) {
            const seen = ratio(over(rgba(getComputedStyle(text).fill), paper), paper);
            if (seen < 3) { found.push(`figure text "${text.textContent.slice(0, 30)}": contrast ${seen.toFixed(1)}`); break; }
        }
    }
    return [...new Set(found)];
}""".replace("COLOURS", COLOURS)


# The figures of a view that size themselves are drawn at their box's width: the page
# draws them again when their tab shows or the window changes (what the user sees settle).
FIGURES_FITTED = """(view) => [...view.querySelectorAll('.js-plotly-plot')].every((figure) => {
    const layout = figure._fullLayout;
    if (!layout || !layout.autosize || (figure.layout && figure.layout.width)) return true;
    if (figure.getClientRects().length === 0) return true;
    return Math.abs(figure.getBoundingClientRect().width - layout.width) <= 1;
})"""

# FIGURES_FITTED once the view stands still: its box and those of its shown figures and tables
# the same for five frames in a row, its figures drawn at their boxes' widths. After the window
# changes, the page lays itself out anew for a frame or more before the figures are drawn again,
# and a figure measured meanwhile still fits the box it had. False after 30 s.
FITTED_AND_STILL = """async (view) => {
    const fitted = FIGURES_FITTED;
    const started = performance.now();
    let last = null, same = 0;
    while (performance.now() - started < 30000) {
        await new Promise((done) => requestAnimationFrame(done));
        const boxes = [view, ...view.querySelectorAll('.js-plotly-plot, table')]
            .filter((el) => el.getClientRects().length > 0)
            .map((el) => { const r = el.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; });
        const now = JSON.stringify(boxes);
        same = fitted(view) && now === last ? same + 1 : 0;
        last = now;
        if (same >= 5) return true;
    }
    return false;
}""".replace("FIGURES_FITTED", FIGURES_FITTED)

# The search fields of the kit's selects too narrow for their placeholder ("Searc"): the
# field's room for text against the placeholder's width in the field's own font.
PLACEHOLDERS_CUT = """(view) => {
    const context = document.createElement('canvas').getContext('2d');
    const found = [];
    for (const input of view.querySelectorAll('.quorvex-select-search input[placeholder]')) {
        if (input.getClientRects().length === 0) continue;
        const style = getComputedStyle(input);
        context.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        const needed = context.measureText(input.placeholder).width;
        if (needed + 4 > room) {  // the text editor inside the field keeps a few px of its own
            found.push(`field "${input.placeholder}": its placeholder is cut (${Math.ceil(needed)} px in ${Math.floor(room)})`);
        }
    }
    return found;
}"""

# The drop-downs of the view whose shown text (the chosen option, or the placeholder while
# nothing is chosen) is wider than the room for text inside them ("Choose columr").
SELECT_TEXTS_CUT = """(view) => {
    const context = document.createElement('canvas').getContext('2d');
    const found = [];
    for (const select of view.querySelectorAll('select:not([multiple])')) {
        if (select.getClientRects().length === 0 || select.selectedIndex < 0) continue;
        const style = getComputedStyle(select);
        context.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        const text = select.options[select.selectedIndex].text;
        const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        const needed = context.measureText(text).width;
        if (needed > room) found.push(`select "${text}": its text is cut (${Math.ceil(needed)} px in ${Math.floor(room)})`);
    }
    return found;
}"""

# Views that do not fit yet, and why: their problems are reported, not failed on.
NOT_FITTING_YET = {}


def view_box(ui):
    """The box of the view in the active tab (the outermost one: views hold views)."""
    return ui.locator(".quorvex-min-height-for-tab-viewables:visible").first


def open_tab(ui, number):
    """Bring the tab `number` (counted from 0, the wrangler's) to the front; return its view's box."""
    from playwright.sync_api import expect

    tab = ui.locator(".quorvex-tab-header .quorvex-tab").nth(number)
    tab.locator(".quorvex-tab-title").click()
    expect(tab).to_have_class(re.compile(r"\bquorvex-tab-active\b"))
    return view_box(ui)


def open_views(ui):
    """Open every view the wrangler offers, each brought to what a user looks at; return
    how many tabs there are then."""
    from playwright.sync_api import expect

    tabs = ui.locator(".quorvex-tab-header .quorvex-tab")
    opened_count = [1]

    def opened(label):
        if opened_count[0] > 1:
            open_tab(ui, 0)  # back to the wrangler
        show_view(ui, label)
        opened_count[0] += 1
        expect(tabs).to_have_count(opened_count[0])
        expect(tabs.last).to_have_class(re.compile(r"\bquorvex-tab-active\b"))
        return view_box(ui)

    labels = [text.replace("\xa0", " ") for text in ui.get_by_label("View").locator("option").all_inner_texts()]
    for label in ("Overview", "Glimpse", "Columns", "Compare two columns", "Create plot", "Pivot table",
                  "Predictors", "Correlations"):
        assert label in labels, labels
    heatmap_label = "Predictor patterns" if "Predictor patterns" in labels else "Score heatmap"

    view = opened("Overview")
    expect(view.locator(".quorvex-glimpse-row")).to_have_count(9)

    view = opened("Glimpse")
    rows = view.locator(".quorvex-glimpse-row")
    expect(rows).to_have_count(9)
    rows.filter(has_text="total_bill").get_by_role("button", name="total_bill").click()
    summary = view_box(ui)
    expect(summary.get_by_role("tab", name="Overview", exact=True)).to_be_visible()
    expect(summary.locator(".js-plotly-plot").first).to_be_visible()
    opened_count[0] += 1
    expect(tabs).to_have_count(opened_count[0])

    view = opened("Columns")
    expect(view.get_by_role("button", name="paid_at")).to_be_visible()

    view = opened("Compare two columns")
    expect(view.locator(".js-plotly-plot").first).to_be_visible()

    view = opened("Create plot")
    select_having(view, "Scatter plot").select_option(label="Bar chart")
    x_column = select_having(view, "Choose column")  # a bar chart's y axis takes several columns
    expect(x_column).to_have_count(1)
    x_column.select_option(label="day")
    view.locator(".quorvex-multiselect select[title='Choose columns']").select_option(label="total_bill")
    expect(view.locator(".js-plotly-plot .xtick")).to_have_count(4)
    add_plot_property(view, "Color")  # a column not chosen yet, in a row beside its remove button
    expect(view.locator("button[title='Remove property']")).to_have_count(1)

    view = opened("Pivot table")
    add_pivot_property(view, "Rows")
    view.locator(".quorvex-multiselect select").first.select_option(label="day")
    add_pivot_property(view, "Columns")
    view.locator(".quorvex-multiselect select").nth(1).select_option(label="time")
    add_pivot_property(view, "Values")
    select_having(view, "Choose column").select_option(label="total_bill")
    expect(view.locator(".quorvex-pivot-html table")).to_contain_text("Dinner")

    view = opened("Predictors")
    select_having(view, "Choose the target column").select_option(label="tip")
    expect(view.get_by_text("'tip' is predicted with")).to_be_visible()

    view = opened(heatmap_label)
    view.get_by_role("button", name="Show").click()
    expect(view.locator(".js-plotly-plot .xtick").first).to_be_visible()

    view = opened("Correlations")
    expect(view.locator(".js-plotly-plot .xtick").first).to_be_visible()
    return opened_count[0]


@pytest.fixture(scope="module")
def page_and_ui(jupyter_server, browser):
    """The wrangler over tips (numbers, text, a datetime and a bool column), in one page."""
    path = "views-fit.ipynb"
    put_notebook(jupyter_server, path, MAKE_FRAME)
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


def test_every_view_fits_its_box_at_both_widths_light_and_dark(page_and_ui, artifacts):
    page, ui = page_and_ui
    from playwright.sync_api import TimeoutError as PlaywrightTimeout

    count = open_views(ui)
    problems, known = [], []
    try:
        for shade, width in themes_and_widths(page):
            for number in range(1, count):
                view = open_tab(ui, number)
                title = ui.locator(".quorvex-tab-active .quorvex-tab-title").inner_text()
                try:
                    page.wait_for_function(FIGURES_FITTED, arg=view.element_handle())
                except PlaywrightTimeout:
                    pass  # measured as they are: the figures that do not fit are named below
                found = (view.evaluate(OUT_OF_PLACE, SCROLLS_ON_PURPOSE) + view.evaluate(PLACEHOLDERS_CUT)
                         + view.evaluate(SELECT_TEXTS_CUT) + cut_tab_labels(view))
                if shade == "dark":
                    found += view.evaluate(UNREADABLE)
                found = [f"{width} px, {shade}, {title}: {problem}" for problem in found]
                (known if title in NOT_FITTING_YET else problems).extend(found)
                view.scroll_into_view_if_needed()
                ui.screenshot(path=str(artifacts / f"views-{width}-{shade}-{number:02}.png"))
    finally:
        set_theme(page, "JupyterLab Light")
        page.set_viewport_size({"width": 1400, "height": 1000})
    assert problems == [], "\n".join(problems)
    assert_no_errors(page)
    if known:
        reasons = "; ".join(NOT_FITTING_YET.values())
        pytest.xfail(f"views that do not fit yet ({reasons}):\n" + "\n".join(known))


# The public views of gapminder that show tabs, as a user writes them in cells.
VIEWS_IN_CELLS = ("qvx.plot(gap, 'lifeExp')", "qvx.plot(gap, 'continent')", "qvx.plot(gap, 'continent', 'lifeExp')",
                  "qvx.plot(gap, 'lifeExp', 'gdpPercap')", "qvx.plot(gap)")


def test_the_tab_labels_of_views_in_cells_are_whole(jupyter_server, browser, artifacts):
    """Each view shown as a cell's value shows every tab label whole, whichever of its tabs
    is in front, at 1400 and at 900 px, light and dark."""
    from playwright.sync_api import expect

    sources = ("import plotly.express as px\nimport quorvex as qvx\ngap = px.data.gapminder()",) + VIEWS_IN_CELLS
    problems = []
    with notebook_page(browser, jupyter_server, "views-in-cells.ipynb", *sources) as page:
        shown = []
        for number, source in enumerate(VIEWS_IN_CELLS, start=1):
            output = run_cell(page, number).locator(".jp-Cell-outputArea")
            expect(output.locator(".lm-TabBar-tab").first).to_be_visible()
            shown.append((source, output))
        try:
            for shade, width in themes_and_widths(page):
                for number, (source, output) in enumerate(shown, start=1):
                    tabs = output.locator(".widget-tab").first.locator(":scope > .lm-TabBar .lm-TabBar-tab")
                    for tab in [tabs.nth(i) for i in range(tabs.count())]:
                        tab.click()
                        expect(tab).to_have_class(re.compile(r"\blm-mod-current\b"))
                        problems += [f"{width} px, {shade}, {source}: {cut}"
                                     for cut in cut_tab_labels(output)]
                    tabs.first.click()
                    output.screenshot(path=str(artifacts / f"views-cell-{width}-{shade}-{number}.png"))
        finally:
            set_theme(page, "JupyterLab Light")
        assert sorted(set(problems)) == [], "\n".join(sorted(set(problems)))
        assert_no_errors(page)


# Comparisons shown as cells' values, each with the paths of tabs (a tab, then a tab of the tab
# set it shows, ...) that show a figure or a table of a column's summary: tips' days by smokers
# and the coffee orders of the examples folder, prices by shop and order dates by whether more
# than one cup was paid for. Their figures were drawn 700 px wide in a narrower box, their last
# bars and legend cut; the tables of the summaries in their tabs (a number's, a text's, a
# date's and a yes/no column's) reached past the tab's edge beside the file browser, their
# last column cut, and further past it in the summary of a comparison shown in a summary.
VIEWS_OF_COMPARISONS = [
    ("qvx.plot(tips, 'day', 'smoker')", [("A predicts B", "Stacked Bar Chart"), ("A predicts B", "Predictive Power Plot"),
                                         ("B predicts A", "Predictive Power Plot"), ("day", "Bivariate plots"),
                                         ("day", "Overview"), ("day", "Bivariate plots", "day"),
                                         ("day", "Bivariate plots", "total_bill")]),
    ("qvx.plot(orders, 'price', 'shop')", [("A predicts B", "Stacked Histogram"), ("B predicts A", "Boxplot"),
                                           ("price", "Overview"), ("price", "Over time"),
                                           ("price", "Categoric overview"), ("shop", "Overview")]),
    ("qvx.plot(orders, 'order_date', 'paid')", [("order_date", "Overview"), ("order_date", "Categoric overview"),
                                                ("paid", "Overview")]),
]


def bring_to_front(tab_set, title):
    """Click the tab `title` of the tab set (not of the sets inside it) and wait until it is in front."""
    from playwright.sync_api import expect

    tab = tab_set.locator(":scope > .lm-TabBar").get_by_role("tab", name=title, exact=True)
    tab.click()
    expect(tab).to_have_class(re.compile(r"\blm-mod-current\b"))


def show_tabs(output, path):
    """Bring the tab path[0] of the view in `output` to the front, then the tab path[1] of the
    tab set it shows, and so on; wait until the last one shows a figure or a table."""
    from playwright.sync_api import expect

    tab_set = output.locator(".widget-tab").first
    for title in path:
        bring_to_front(tab_set, title)
        shown = tab_set
        tab_set = tab_set.locator(".widget-tab:visible").first  # the tab set of the tab in front
    expect(shown.locator(".js-plotly-plot:visible, table:visible").first).to_be_visible()


def not_whole(output, where, one_line=False):
    """The shown figures of `output` that are not drawn at their box's width once the page has
    had its time to draw them again, the figures and tables that reach past its edges or are cut
    by a box around them, and the texts of its tables that cannot be read whole (cut at the edge
    of what the user sees, run together, wrapped inside a word, faint, or, with `one_line`,
    standing on more than one line)."""
    problems = []
    if not output.evaluate(FITTED_AND_STILL):
        drawn = output.evaluate("""(out) => [...out.querySelectorAll('.js-plotly-plot')]
            .filter((figure) => figure.getClientRects().length > 0)
            .map((figure) => `${Math.round((figure._fullLayout || {}).width)} px in ${Math.round(figure.getBoundingClientRect().width)}`)""")
        problems.append(f"figures drawn at another width than their box's ({', '.join(drawn)})")
    problems += [problem for problem in output.evaluate(OUT_OF_PLACE, SCROLLS_ON_PURPOSE)
                 if "svg-container" in problem or problem.startswith("table")]
    tables = output.evaluate(TABLE_TEXTS)
    problems += table_problems(tables)
    if one_line:
        problems += [f"'{c['text']}' stands on {c['lines']} lines" for rows in tables for row in rows
                     for c in row if c and c["lines"] > 1]
    return [f"{where}: {problem}" for problem in problems]


def test_figures_and_tables_of_views_in_cells_take_the_width_they_are_given(jupyter_server, browser, artifacts):
    """At 900 px with JupyterLab's file browser open, each figure of a comparison shown as a
    cell's value, in whichever tab it shows, is drawn at its box's width and shows whole (its
    last bars, its legend), and so does every table of the column summaries in its tabs, each
    text of them readable; the figures in front follow the window widened to 1400 px and
    narrowed again. In the light and the dark theme, at 1400 and at 900 px, every such figure
    and table fits, and at 1400 px each text of the tables stands on one line."""
    from playwright.sync_api import expect

    frames = ("import pandas as pd\nimport plotly.express as px\nimport quorvex as qvx\ntips = px.data.tips()\n"
              "orders = pd.read_csv('examples/coffee_orders.csv', parse_dates=['order_date'])\n"
              "orders['paid'] = orders['quantity'] > 1")
    sources = (frames, *(source for source, _ in VIEWS_OF_COMPARISONS))
    viewport = {"width": 900, "height": 1000}
    problems, outputs = [], []
    with notebook_page(browser, jupyter_server, "figures-in-cells.ipynb", *sources, viewport=viewport) as page:
        expect(page.locator(".jp-FileBrowser")).to_be_visible()
        for number, (source, tabs) in enumerate(VIEWS_OF_COMPARISONS, start=1):
            output = run_cell(page, number).locator(".jp-Cell-outputArea")
            outputs.append((source, output, tabs))
            for shown, path in enumerate(tabs, start=1):
                show_tabs(output, path)
                problems += not_whole(output, f"900 px, {source}, {' > '.join(path)}")
                output.screenshot(path=str(artifacts / f"figures-cell-{number}-{shown}.png"))
        for width in (1400, 900):
            page.set_viewport_size({"width": width, "height": 1000})
            for number, (source, output, _) in enumerate(outputs, start=1):
                problems += not_whole(output, f"{width} px after a resize, {source}")
                output.screenshot(path=str(artifacts / f"figures-cell-{number}-resized-{width}.png"))
        try:
            for shade, width in themes_and_widths(page):
                for number, (source, output, tabs) in enumerate(outputs, start=1):
                    for shown, path in enumerate(tabs, start=1):
                        show_tabs(output, path)
                        problems += not_whole(output, f"{width} px, {shade}, {source}, {' > '.join(path)}",
                                              one_line=width == 1400)
                        output.screenshot(path=str(artifacts / f"figures-cell-{number}-{shown}-{width}-{shade}.png"))
        finally:
            set_theme(page, "JupyterLab Light")
        assert problems == [], "\n".join(problems)
        assert_no_errors(page)
