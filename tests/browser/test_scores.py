"""The score views in a real JupyterLab page: `qvx.patterns(df)` draws the score heatmap
after the columns are chosen, a click on a cell compares its two columns below it,
`qvx.predictors` lists the predictors best first and `qvx.correlations` draws the
correlation matrix. Screenshots go to test-artifacts/browser/."""
import pytest
from browser_fixtures import assert_no_errors, cell, notebook_page, run_cell, still_figure_box

FRAME = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import quorvex as qvx\n"
    "rng = np.random.default_rng(0)\n"
    "size = rng.normal(size=400)\n"
    "df = pd.DataFrame({'size': size, 'price': size * 3 + rng.normal(scale=0.3, size=400),\n"
    "                   '<i>noise</i>': rng.normal(size=400), 'kind': np.where(size > 0, 'big', 'small')})\n"
)


def output(page, index):
    return cell(page, index).locator(".jp-OutputArea-output")


@pytest.fixture
def notebook(jupyter_server, browser):
    viewport = {"width": 1400, "height": 1400}
    with notebook_page(browser, jupyter_server, "scores.ipynb", FRAME, "", "", "", viewport=viewport) as page:
        yield page


def test_score_heatmap_predictors_and_correlations(notebook, artifacts):
    from playwright.sync_api import expect

    page = notebook
    run_cell(page, 1, "qvx.patterns(df)")
    patterns = output(page, 1)
    expect(patterns.get_by_text("qvx.patterns(df)")).to_be_visible()
    # nothing is scored until Show: the line beside the button says so
    next_step = patterns.locator(".quorvex-columns-reducer-next-step")
    expect(next_step).to_contain_text("Nothing is computed yet: press Show to compute this view")
    show = patterns.get_by_role("button", name="Show")
    assert show.bounding_box()["y"] <= next_step.bounding_box()["y"] + next_step.bounding_box()["height"]
    patterns.screenshot(path=str(artifacts / "scores-0-before-show.png"))
    show.click()
    expect(next_step).to_be_hidden()
    expect(patterns.get_by_text("of the feature on the x axis for the target on the y axis.")).to_be_visible(
        timeout=90_000)
    heatmap = patterns.locator(".js-plotly-plot")
    expect(heatmap.locator(".hm, .heatmaplayer image, image").first).to_be_attached(timeout=90_000)
    expect(heatmap.locator(".xtick")).to_have_count(4)
    expect(patterns.get_by_text("Click on a heatmap cell to inspect the relationship")).to_be_visible()
    patterns.screenshot(path=str(artifacts / "scores-1-heatmap.png"))

    expect(heatmap.locator(".xtick text", has_text="<i>noise</i>")).to_have_count(1)  # a label stays text

    # a click on the cell of the first row and second column compares price (x) with size (y) below;
    # the user points at it once the figure has its width, reads its label, then clicks
    box = still_figure_box(heatmap, ".nsewdrag")
    x, y = box["x"] + box["width"] * 3 / 8, box["y"] + box["height"] / 8
    page.mouse.move(x, y)
    label = heatmap.locator(".hoverlayer .hovertext")
    expect(label).to_contain_text("x: price")
    expect(label).to_contain_text("y: size")
    page.mouse.click(x, y)
    expect(patterns.get_by_text("qvx.plot(df, 'price', 'size')")).to_be_visible(timeout=90_000)
    expect(patterns.get_by_text("Click on a heatmap cell to inspect the relationship")).to_have_count(0)
    patterns.screenshot(path=str(artifacts / "scores-2-heatmap-clicked.png"))

    run_cell(page, 2, "qvx.predictors(df, 'price')")
    predictors = output(page, 2)
    expect(predictors.get_by_text("qvx.predictors(df, target='price')")).to_be_visible(timeout=90_000)
    expect(predictors.get_by_text("'price' is predicted with 1 feature")).to_be_visible()
    labels = predictors.locator(".widget-hbox .widget-html-content")
    expect(labels).to_have_count(3)
    expect(labels.first).to_contain_text("using 'size'")
    expect(labels.last).to_contain_text("using '<i>noise</i>'")  # a label stays text
    assert predictors.locator(".widget-hbox i").count() == 0
    predictors.screenshot(path=str(artifacts / "scores-3-predictors.png"))

    run_cell(page, 3, "qvx.correlations(df)")
    correlations = output(page, 3)
    expect(correlations.get_by_text("Pearson correlation")).to_be_visible(timeout=90_000)
    expect(correlations.locator(".js-plotly-plot .xtick")).to_have_count(3)  # the numeric columns
    correlations.screenshot(path=str(artifacts / "scores-4-correlations.png"))
    assert_no_errors(page)
