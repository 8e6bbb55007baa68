"""Column summaries in a real JupyterLab page: rows of the wrangler's glimpse open the
summary of a numeric, a text and a datetime column as tabs, each with its overview page,
and markup in a value stays text; `quorvex.over_time` plots a column over the frame's
datetime column. Screenshots go to test-artifacts/browser/."""
from browser_fixtures import notebook_page, run_cell, show_view, show_wrangler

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
        ui.screenshot(path=str(artifacts / "column-summary-1-numeric.png"))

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
