"""The plot creator in a real JupyterLab page: opened from the wrangler as a tab, a
figure type and the x and y columns picked, the plotly figure and its code shown.
Screenshots go to test-artifacts/browser/."""
from browser_fixtures import notebook_page, select_having, show_view, show_wrangler

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'region': ['north', 'south', 'west', '<b>east</b>'],\n"
    "                   'units': [1, 2, 3, 4], 'price': [1.5, 2.25, 3.0, 4.125]})\n"
    "df"
)


def test_a_bar_chart_from_the_wrangler(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    viewport = {"width": 1400, "height": 1600}
    with notebook_page(browser, jupyter_server, "plot.ipynb", MAKE_FRAME, viewport=viewport) as page:
        ui = show_wrangler(page)
        show_view(ui, "Create plot")

        view = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Figure type").last
        expect(view.get_by_text("Choose xAxis, yAxis to see the figure.")).to_be_visible()
        select_having(view, "Scatter plot").select_option(label="Bar chart")
        x_column = select_having(view, "Choose column")  # a bar chart's y axis takes several columns
        expect(x_column).to_have_count(1)
        x_column.select_option(label="region")
        view.locator(".quorvex-multiselect select[title='Choose columns']").select_option(label="units")

        figure = view.locator(".js-plotly-plot")
        expect(figure).to_have_count(1)
        expect(figure.locator(".xtick")).to_have_text(["north", "south", "west", "east"])
        view.get_by_role("button", name="Show code").click()
        code = "fig = px.bar(df, x='region', y='units')"
        expect(view.locator(".quorvex-output-wrap-text")).to_contain_text(code)
        expect(view.locator(".quorvex-copy-button")).to_have_count(1)
        view.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "plot-creator-1-bar-chart.png"))
        assert page.errors == [] and page.dialogs == []
