"""Column summaries in a real JupyterLab page: rows of the wrangler's glimpse open the
summary of a numeric, a text and a datetime column as tabs, each with its overview page,
and markup in a value stays text; `quorvex.over_time` plots a column over the frame's
datetime column. Screenshots go to test-artifacts/browser/."""
from browser_fixtures import notebook_page, run_cell, show_view, show_wrangler

# Where the overview page of a numeric summary puts things: the histogram and the
# statistics tables, the header and value cells of the small summary table and the
# missing count's label inside its cell.
LAYOUT = """(root) => {
  const box = (e) => e.getBoundingClientRect();
  const plot = box(root.querySelector('.js-plotly-plot .main-svg'));
  const table = [...root.querySelectorAll('table')].find(t => t.textContent.includes('Statistics'));
  const stats = box(table);
  const small = [...root.querySelectorAll('table')].find(t => t.textContent.includes('Pandas dtype'));
  const cells = [...small.querySelectorAll('tr')].map(r => [...r.children].map(box));
  const label = small.querySelector('.quorvex-bar-label');
  return {plot: [plot.left, plot.right, plot.top, plot.bottom],
          stats: [stats.left, stats.right, stats.top, stats.bottom],
          headers: cells[0].map(c => [c.left, c.right]), values: cells[1].map(c => [c.left, c.right]),
          label: [box(label).left, box(label).right], missing_cell: [cells[1][3].left, cells[1][3].right],
          text: getComputedStyle(label).color, background: getComputedStyle(label).backgroundColor,
          figures: [...table.querySelectorAll('td')].map(td => getComputedStyle(td).color),
          right: box(root).right};
}"""


LAYOUT_HOLDS = """(where) => {
  const [plot, stats] = [where.plot, where.stats];
  const apart = plot[1] <= stats[0] + 1 || plot[3] <= stats[2] + 1;
  const aligned = where.headers.every(([l, r], i) =>
      Math.abs(l - where.values[i][0]) < 1 && Math.abs(r - where.values[i][1]) < 1);
  const rights = where.values.map(v => v[1]);
  const roomy = rights.slice(1).every((r, i) => r - rights[i] >= 40);
  const labelled = where.missing_cell[1] - where.label[1] < 20 && where.text === 'rgb(26, 26, 26)'
      && where.background.startsWith('rgba(255, 255, 255');
  // dark figures on the tables' white cells in either theme; nothing beyond the page's right edge
  const readable = where.figures.every(c => c === 'rgb(26, 26, 26)');
  const inside = Math.max(where.plot[1], where.stats[1], ...where.values.map(v => v[1])) <= where.right + 1;
  return apart && aligned && roomy && labelled && readable && inside;
}"""


def check_overview_layout(page, summary):
    """Nothing overlaps: the histogram beside or above the statistics, each figure under its
    header with room between them, the missing count on a label at the missing (right) end
    of its bar. Waits for the page to settle after a resize or a theme change."""
    from playwright.sync_api import TimeoutError

    overview = summary.locator(".quorvex-lazy-widget").first.element_handle()
    try:
        page.wait_for_function(f"(root) => ({LAYOUT_HOLDS})(({LAYOUT})(root))", arg=overview, timeout=30_000)
    except TimeoutError:
        raise AssertionError(overview.evaluate(LAYOUT)) from None


MAKE_FRAME = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import quorvex\n"
    "rng = np.random.default_rng(1)\n"
    "amount = rng.normal(50, 15, 300).round(2)\n"
    "amount[::25] = np.nan\n"
    "sales = pd.DataFrame({'amount': amount,\n"
    "                      'city': rng.choice(['Lyon', 'Oslo', 'Quito', '<b>Rome</b>'], 300, p=[.4, .3, .2, .1]),\n"
    "                      'when': pd.date_range('2024-01-01', periods=300, freq='6h', tz='UTC')})\n"
    "sales"
)


def test_glimpse_rows_open_column_summaries(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    cells = (MAKE_FRAME, "quorvex.over_time(sales, 'amount')")
    viewport = {"width": 1400, "height": 1400}
    with notebook_page(browser, jupyter_server, "summaries.ipynb", *cells, viewport=viewport) as page:
        ui = show_wrangler(page)
        show_view(ui, "Glimpse")
        rows = ui.locator(".quorvex-glimpse-row")
        expect(rows).to_have_count(3, timeout=90_000)  # the glimpse fills itself in the background

        def open_summary(column):
            ui.locator(".quorvex-tab-title", has_text="Glimpse").click()
            rows.filter(has_text=column).get_by_role("button", name=column).click()
            summary = ui.locator(".quorvex-embeddable", has_text=f"qvx.plot(sales, '{column}')").last
            # the first summary also loads plotly in the kernel
            expect(summary.get_by_role("tab", name="Overview", exact=True)).to_be_visible(timeout=90_000)
            return summary

        numeric = open_summary("amount")
        for title in ["Categoric overview", "Missing values", "Over time", "Bivariate plots", "Predictors"]:
            expect(numeric.get_by_role("tab", name=title, exact=True)).to_be_visible()
        expect(numeric.locator("h4", has_text='"amount"')).to_be_visible()
        expect(numeric.locator("th", has_text="Statistics")).to_be_visible()
        expect(numeric.locator("th", has_text="Value counts")).to_be_visible()
        expect(numeric.get_by_role("button", name="show missing values")).to_be_visible()
        expect(numeric.locator(".js-plotly-plot")).to_be_visible()
        check_overview_layout(page, numeric)
        ui.screenshot(path=str(artifacts / "column-summary-1-numeric.png"))
        # the same page on a narrow window and in the dark theme
        page.set_viewport_size({"width": 900, "height": 1400})
        expect(numeric.locator(".js-plotly-plot")).to_be_visible()
        check_overview_layout(page, numeric)
        ui.screenshot(path=str(artifacts / "column-summary-1-numeric-900.png"))
        page.evaluate("window.jupyterapp.commands.execute('apputils:change-theme', {theme: 'JupyterLab Dark'})")
        page.wait_for_function("() => document.body.dataset.jpThemeLight === 'false'")
        expect(page.locator("#jupyterlab-splash")).to_have_count(0)  # the theme change is over
        check_overview_layout(page, numeric)
        ui.screenshot(path=str(artifacts / "column-summary-1-numeric-900-dark.png"))
        page.set_viewport_size({"width": 1400, "height": 1400})
        check_overview_layout(page, numeric)
        ui.screenshot(path=str(artifacts / "column-summary-1-numeric-dark.png"))
        page.evaluate("window.jupyterapp.commands.execute('apputils:change-theme', {theme: 'JupyterLab Light'})")
        page.wait_for_function("() => document.body.dataset.jpThemeLight === 'true'")

        text = open_summary("city")
        table = text.locator("table", has_text="All value counts of column")
        expect(table).to_be_visible()
        expect(table.locator("td", has_text="<b>Rome</b>")).to_have_count(1)  # markup in a value is text
        assert table.locator("b").count() == 0
        expect(text.get_by_role("tab", name="Categoric overview", exact=True)).to_have_count(0)
        ui.screenshot(path=str(artifacts / "column-summary-2-text.png"))

        dates = open_summary("when")
        expect(dates.get_by_role("tab", name="Categoric overview", exact=True)).to_be_visible()
        expect(dates.get_by_role("tab", name="Over time", exact=True)).to_have_count(0)
        expect(dates.locator(".js-plotly-plot")).to_be_visible()
        ui.screenshot(path=str(artifacts / "column-summary-3-datetime.png"))

        run_cell(page, 1)
        over_time = page.locator(".jp-Notebook .jp-CodeCell").nth(1).locator(".jp-OutputArea-output")
        expect(over_time.get_by_text("qvx.plot(sales, 'when', 'amount')")).to_be_visible(timeout=90_000)
        expect(over_time.locator(".js-plotly-plot").first).to_be_visible()
        over_time.screenshot(path=str(artifacts / "column-summary-4-over-time.png"))
        assert page.errors == [] and page.dialogs == []
