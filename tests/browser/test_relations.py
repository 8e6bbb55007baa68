"""The comparison of two columns in a real JupyterLab page: `qvx.plot(df, x, y)` shows the
tabs of the pair's classes, the drilldown of many values shows its table for lists and under
MultiIndex labels, a datetime pair shows its line over time, a label with markup
stays text, a pair of columns labelled by dates (as `pivot` makes them) draws its
figures, long labels keep the axis titles apart and each figure inside its box, classes
that are dates stand on a category axis, and
`qvx.bivariate_plot(df)` rebuilds the comparison when a drop-down changes.
Screenshots go to test-artifacts/browser/."""
import pytest
from browser_fixtures import notebook_page, run_cell, wait_still

FRAME = (
    "import pandas as pd\n"
    "import quorvex as qvx\n"
    "n = 40\n"
    "shop = pd.DataFrame({\n"
    "    'units': [float(i % 13) + i / 10 for i in range(n)],\n"
    "    'big': [i % 3 == 0 for i in range(n)],\n"
    "    'when': pd.date_range('2024-01-01', periods=n, freq='D'),\n"
    "    '<b>kind</b>': ['<i>same</i>'] * n,\n"
    "})\n"
    "daily = pd.DataFrame({'day': pd.date_range('2021-01-01', periods=2).repeat(n), 'shop': list(range(n)) * 2,\n"
    "                      'units': [float((i * 7) % 11) for i in range(2 * n)]})\n"
    "wide = daily.pivot(index='shop', columns='day', values='units')  # dates as column labels\n"
    "sizes = pd.DataFrame({pd.Timestamp('2024-01-01'): ['small', 'medium', 'large', 'huge'] * (n // 4),\n"
    "                      pd.Timestamp('2024-01-02'): [float(i * 7 % 23) for i in range(n)],\n"
    "                      pd.Timestamp('2024-01-03'): ['yes', 'no'] * (n // 2)})\n"
    "visits = pd.DataFrame({'day': pd.to_datetime(['2024-01-01', '2024-03-01']).repeat(n // 2),\n"
    "                       'minutes': [float(i * 7 % 23) for i in range(n)]})\n"
    "visits['zoned day'] = visits['day'].dt.tz_localize('US/Eastern')\n"
    "tags = pd.DataFrame({'k': [[i % 3] for i in range(400)], 'many': [f'id{i % 300}' for i in range(400)]})\n"
    "levels = pd.DataFrame({('k', 'x'): [float(i % 37) for i in range(400)],\n"
    "                       ('many', ''): [f'id{i % 300}' for i in range(400)]})\n"
)

# the boxes of every axis title that a figure draws, and of the figure and what holds it
DRAWN_BOXES = """(output) => [...output.querySelectorAll('.js-plotly-plot')].map((plot) => {
    const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
    const titles = [...plot.querySelectorAll('.infolayer [class*="title"] text')]
        .filter((t) => t.textContent.trim() && /^g-[xy]\\d*title$/.test(t.closest('g').getAttribute('class')))
        .map((t) => [t.textContent, box(t)]);
    const texts = [...plot.querySelectorAll('.xtick text, .ytick text, .infolayer text')]
        .filter((t) => t.textContent.trim()).map((t) => [t.textContent, box(t)]);
    const holder = plot.parentElement.closest('.widget-box, .widget-tab-contents, .jp-OutputArea-output');
    return {titles, texts, figure: box(plot.querySelector('.main-svg')), holder: box(holder)};
})"""


def wait_until_drawn(output):
    """Waits until each figure of the output has drawn its marks and an axis title at the width
    of its box, and stands still: a figure that sizes itself is drawn at plotly's own width
    first, before the page has placed it, and again at its box's width just after."""
    output.page.wait_for_function(
        """(output) => { const plots = [...output.querySelectorAll('.js-plotly-plot')];
            return plots.length > 0 && plots.every((p) => {
                const layout = p._fullLayout, width = p.getBoundingClientRect().width;
                const fitted = layout && (!layout.autosize || (p.layout && p.layout.width) || width === 0
                    || Math.abs(width - layout.width) <= 1);  // (a hidden tab's figure: sized when shown)
                return fitted && p.querySelector('.barlayer .point, .boxlayer .trace, .heatmaplayer image')
                    && [...p.querySelectorAll('.infolayer [class*="title"] text')].some((t) => t.textContent.trim());
            }); }""",
        arg=output.element_handle(),
    )
    wait_still(output, ".js-plotly-plot .main-svg")


def overlap(a, b):
    return min(a[2], b[2]) - max(a[0], b[0]) > 0.5 and min(a[3], b[3]) - max(a[1], b[1]) > 0.5


def assert_titles_apart_and_figures_inside(output):
    drawn = output.evaluate(DRAWN_BOXES)
    assert drawn
    for figure in drawn:
        titles = figure["titles"]
        assert titles
        for i, (text, box) in enumerate(titles):
            for other, other_box in titles[i + 1:]:
                assert not overlap(box, other_box), f"{text!r} overlaps {other!r}"
        left, top, right, bottom = figure["figure"]
        assert left >= figure["holder"][0] - 0.5 and right <= figure["holder"][2] + 0.5, figure
        for text, (text_left, _, text_right, _) in figure["texts"]:  # ticks and titles drawn in the figure
            assert text_left >= left - 0.5 and text_right <= right + 0.5, f"{text!r} leaves the figure"



@pytest.fixture
def notebook(request, jupyter_server, browser):
    path = request.node.name + ".ipynb"
    viewport = {"width": 1400, "height": 1400}
    with notebook_page(browser, jupyter_server, path, FRAME, "", "", "", "", viewport=viewport) as page:
        yield page


def test_plot_shows_the_tabs_of_each_pair(notebook, artifacts):
    from playwright.sync_api import expect

    page = notebook
    pair = run_cell(page, 1, "qvx.plot(shop, 'units', 'big')")
    # the hint names the user's variable, so it runs as pasted
    expect(pair.locator(".quorvex-function-hint").first).to_have_text("qvx.plot(shop, 'units', 'big')")
    for title in ("A predicts B", "B predicts A", "units", "big", "Stacked Histogram"):
        expect(pair.get_by_role("tab", name=title)).to_be_visible()
    pair.screenshot(path=str(artifacts / "relations-1-numeric-cat2.png"))

    over_time = run_cell(page, 2, "qvx.plot(shop, 'units', 'when')")
    for title in ("Over time", "when", "units"):
        expect(over_time.get_by_role("tab", name=title)).to_be_visible()
    expect(over_time.locator(".js-plotly-plot")).to_have_count(1)
    over_time.screenshot(path=str(artifacts / "relations-2-over-time.png"))

    constant = run_cell(page, 3, "qvx.plot(shop, '<b>kind</b>', 'units')")
    expect(constant.get_by_text("only has a single, constant value:")).to_be_visible()
    expect(constant.get_by_text("<i>same</i>")).to_be_visible()  # data shown as text
    expect(constant.get_by_role("tab", name="<b>kind</b>")).to_be_visible()
    assert constant.locator(".jp-OutputArea-output b, .jp-OutputArea-output i").count() == 0
    constant.screenshot(path=str(artifacts / "relations-3-constant-markup-label.png"))
    assert page.errors == [] and page.dialogs == []


def test_bivariate_plot_follows_its_drop_downs(notebook, artifacts):
    from playwright.sync_api import expect

    page = notebook
    chooser = run_cell(page, 1, "qvx.bivariate_plot(shop)")
    expect(chooser.locator(".quorvex-function-hint").first).to_have_text("qvx.bivariate_plot(shop)")
    expect(chooser.get_by_role("tab", name="Stacked Histogram")).to_be_visible()  # units against big
    second = chooser.locator(".quorvex-singleselect select").nth(1)
    second.select_option(label="when")
    expect(chooser.get_by_role("tab", name="Over time")).to_be_visible()
    expect(chooser.locator(".js-plotly-plot")).to_have_count(1)
    chooser.screenshot(path=str(artifacts / "relations-4-bivariate-plot.png"))
    assert page.errors == [] and page.dialogs == []


def test_columns_labelled_by_dates_draw_their_figures(notebook, artifacts):
    """A pivoted frame's columns are labelled by dates: the comparison draws its figures, names
    the columns as pandas writes them, and its hint writes the labels as code that runs."""
    from playwright.sync_api import expect

    page = notebook
    pair = run_cell(page, 1, "qvx.plot(wide, wide.columns[0], wide.columns[1])")
    hint = "qvx.plot(wide, pd.Timestamp('2021-01-01 00:00:00'), pd.Timestamp('2021-01-02 00:00:00'))"
    expect(pair.locator(".quorvex-function-hint").first).to_have_text(hint)
    expect(pair.get_by_role("tab", name="2021-01-01 00:00:00")).to_be_visible()
    figure = pair.locator(".js-plotly-plot")
    expect(figure).to_have_count(1)
    expect(figure.locator(".g-xtitle")).to_have_text("2021-01-01 00:00:00")
    expect(figure.locator(".g-ytitle")).to_have_text("2021-01-02 00:00:00")
    expect(figure.locator(".heatmaplayer, .hexbin, .scatterlayer .trace").first).to_be_attached()
    pair.screenshot(path=str(artifacts / "relations-5-date-labels.png"))

    # the hint runs as pasted, and a column's own summary draws its histogram
    first = "qvx.plot(wide, pd.Timestamp('2021-01-01 00:00:00'))"
    summary = run_cell(page, 2, first)
    expect(summary.locator(".quorvex-function-hint").first).to_have_text(first)
    expect(summary.locator(".js-plotly-plot")).to_have_count(1)
    expect(summary.locator(".js-plotly-plot .g-xtitle")).to_have_text("2021-01-01 00:00:00")
    summary.screenshot(path=str(artifacts / "relations-6-date-label-summary.png"))
    assert page.errors == [] and page.dialogs == []


def test_long_labels_keep_axis_titles_apart_and_figures_in_their_box(notebook, artifacts):
    """Dates as labels (as a pivot makes them) are long axis titles: no title covers another,
    and each figure stays inside the box that holds it."""
    from playwright.sync_api import expect

    page = notebook
    cells = [
        ("qvx.plot(sizes, sizes.columns[0], sizes.columns[1])", "relations-7-long-labels-box-plot.png"),
        ("qvx.plot(sizes, sizes.columns[1], sizes.columns[0])", "relations-8-long-labels-histograms.png"),
        ("qvx.plot(sizes, sizes.columns[1])", "relations-9-long-label-summary.png"),
    ]
    for index, (cell, shot) in enumerate(cells, start=1):
        output = run_cell(page, index, cell)
        wait_until_drawn(output)
        output.screenshot(path=str(artifacts / shot))
        assert_titles_apart_and_figures_inside(output)
    # the predictive power plot of a number against two classes
    output = run_cell(page, 2, "qvx.plot(sizes, sizes.columns[1], sizes.columns[2])")
    output.get_by_role("tab", name="Predictive Power Plot").click()
    expect(output.locator(".js-plotly-plot")).to_have_count(2)  # beside the stacked histogram
    wait_until_drawn(output)
    output.screenshot(path=str(artifacts / "relations-12-long-labels-shares.png"))
    assert_titles_apart_and_figures_inside(output)
    # a column's own summary inside the comparison, in its tab
    output = run_cell(page, 1, "qvx.plot(sizes, sizes.columns[0], sizes.columns[1])")
    output.get_by_role("tab", name="2024-01-02 00:00:00").click()
    expect(output.get_by_text("Bins")).to_be_visible()  # the summary's histogram
    wait_until_drawn(output)
    output.screenshot(path=str(artifacts / "relations-10-long-label-summary-in-a-comparison.png"))
    assert_titles_apart_and_figures_inside(output)
    # on a narrow page the histogram takes the width its box gives it
    page.set_viewport_size({"width": 760, "height": 1400})
    output = run_cell(page, 2, "qvx.plot(sizes, sizes.columns[1])")
    wait_until_drawn(output)
    output.screenshot(path=str(artifacts / "relations-11-long-label-summary-on-a-narrow-page.png"))
    assert_titles_apart_and_figures_inside(output)
    assert page.errors == [] and page.dialogs == []


# what plotly.js drew of the axis of the classes' count bars, above the two histograms
CLASS_AXIS = """(output) => {
    const axis = output.querySelector('.js-plotly-plot')._fullLayout.xaxis3;
    return {type: axis.type, categories: axis._categories};
}"""


def test_classes_that_are_dates_are_counted_on_a_category_axis(notebook, artifacts):
    """The two-class comparison counts each class's rows in a bar of its own: two dates, with
    or without a time zone, are two categories, not two instants on a time axis."""
    page = notebook
    classes = {
        "day": ["2024-01-01 00:00:00", "2024-03-01 00:00:00"],
        "zoned day": ["2024-01-01 00:00:00-05:00", "2024-03-01 00:00:00-05:00"],
    }
    for index, (column, labels) in enumerate(classes.items(), start=1):
        output = run_cell(page, index, "from quorvex.vistrel.__modules__ import cat2_to_numeric_ppplot\n"
                                       f"cat2_to_numeric_ppplot(visits, {column!r}, 'minutes')")
        wait_until_drawn(output)
        output.screenshot(path=str(artifacts / f"relations-{12 + index}-date-classes-{column.replace(' ', '-')}.png"))
        assert output.evaluate(CLASS_AXIS) == {"type": "category", "categories": labels}
    assert page.errors == [] and page.dialogs == []


STDERR = "[data-mime-type='application/vnd.jupyter.stderr']"


def test_the_drilldown_of_many_values_shows_its_table(notebook, artifacts):
    """A column of lists against one of many values, and a number against many values under
    MultiIndex labels: the Drilldown tab that opens first shows its table of subsets, not a
    traceback, and a row clicked there shows its subset."""
    from playwright.sync_api import expect

    page = notebook
    calls = {"lists": "qvx.plot(tags, 'k', 'many')", "multiindex": "qvx.plot(levels, ('k', 'x'), ('many', ''))"}
    for index, (name, call) in enumerate(calls.items(), start=1):
        pair = run_cell(page, index, call)
        expect(pair.locator(".quorvex-function-hint").first).to_have_text(call)  # runs as pasted
        expect(pair.get_by_role("tab", name="Drilldown")).to_be_visible()
        grid = pair.locator(".weftpane-datagrid").first
        expect(grid).to_be_visible()
        expect(pair.locator(STDERR)).to_have_count(0)
        grid.scroll_into_view_if_needed()
        wait_still(pair, ".weftpane-datagrid canvas")  # as the user sees it before a click
        box = grid.locator("canvas").first.bounding_box()  # the grid draws its cells on canvases
        page.mouse.click(box["x"] + 100, box["y"] + 20 + 10)  # below the header row, the first row
        expect(pair.get_by_text("Selected subset:")).to_be_visible()
        expect(pair.get_by_role("tab", name="Raw data view")).to_be_visible()
        expect(pair.locator(STDERR)).to_have_count(0)
        pair.screenshot(path=str(artifacts / f"relations-{14 + index}-drilldown-{name}.png"))
    assert page.errors == [] and page.dialogs == []
