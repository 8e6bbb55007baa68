"""The plot widgets in a real JupyterLab page, as the comparison of two columns shows them:
the density heatmap and the scatter plot of two numeric columns, and the box plot of a
column of few categories against a numeric one. Moving a bin slider redraws the heatmap.
Screenshots go to test-artifacts/browser/."""
import pytest
from browser_fixtures import notebook_page, run_cell

FRAME = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import quorvex as qvx\n"
    "rng = np.random.default_rng(5)\n"
    "n = 400\n"
    "shop = pd.DataFrame({\n"
    "    'price': rng.normal(50, 12, n),\n"
    "    'units': rng.normal(20, 5, n),\n"
    "    'store': rng.choice(['north', 'south', 'east'], n),\n"
    "})\n"
    "shop['units'] += shop['price'] / 5\n"
)


@pytest.fixture
def notebook(request, jupyter_server, browser):
    path = request.node.name + ".ipynb"
    viewport = {"width": 1400, "height": 1600}
    with notebook_page(browser, jupyter_server, path, FRAME, "", "", viewport=viewport) as page:
        yield page


def test_heatmap_scatter_and_box_plot_in_the_comparison(notebook, artifacts):
    from playwright.sync_api import expect

    page = notebook
    pair = run_cell(page, 1, "qvx.plot(shop, 'price', 'units')")
    expect(pair.get_by_role("tab", name="Density plot")).to_be_visible()
    heatmap = pair.locator(".js-plotly-plot").first
    expect(heatmap.locator(".heatmaplayer .hm")).to_have_count(1)
    expect(heatmap.locator(".bars .point")).to_have_count(20)  # the bars of 10 x and 10 y bins
    expect(heatmap.locator(".xtitle")).to_have_text("price")
    expect(pair.locator("[data-mime-type='application/vnd.jupyter.stderr']")).to_have_count(0)
    pair.screenshot(path=str(artifacts / "plot-widgets-1-heatmap.png"))

    slider = pair.locator(".widget-hslider").first
    slider.locator(".ui-slider-handle, .noUi-handle").first.focus()
    for _ in range(5):
        page.keyboard.press("ArrowLeft")
    expect(heatmap.locator(".bars .point")).to_have_count(15)  # 5 x bins now, the y bars as drawn

    pair.get_by_role("tab", name="Scatter").first.click()
    scatter = pair.locator(".js-plotly-plot").filter(has=page.locator(".scatterlayer .point")).first
    expect(scatter.locator(".scatterlayer .point")).to_have_count(400)
    expect(scatter.locator(".ytitle")).to_have_text("units")
    pair.screenshot(path=str(artifacts / "plot-widgets-2-scatter.png"))

    boxes = run_cell(page, 2, "qvx.plot(shop, 'store', 'price')")
    expect(boxes.get_by_role("tab", name="Boxplot")).to_be_visible()
    box_plot = boxes.locator(".js-plotly-plot").filter(has=page.locator(".boxlayer")).first
    expect(box_plot.locator(".boxlayer .trace")).to_have_count(4)  # three stores and the total
    expect(box_plot.locator(".xtitle")).to_have_text("store")
    boxes.screenshot(path=str(artifacts / "plot-widgets-3-box-plot.png"))
    assert page.errors == [] and page.dialogs == []
