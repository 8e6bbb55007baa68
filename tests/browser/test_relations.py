"""The comparison of two columns in a real JupyterLab page: `qvx.plot(df, x, y)` shows the
tabs of the pair's classes, a datetime pair shows its line over time, a label with markup
stays text, a pair of columns labelled by dates (as `pivot` makes them) draws its
figures, and `qvx.bivariate_plot(df)` rebuilds the comparison when a drop-down changes.
Screenshots go to test-artifacts/browser/."""
import pytest
from browser_fixtures import notebook_page, run_cell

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
)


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
