"""What the figures of the exploratory views draw, read from plotly.js in a real JupyterLab
page (`calcdata`: the bars, tiles and boxes as the page computed them), against the rows that
pandas counts for each, over a frame whose smallest and largest values and inner bin edges
each hold many rows, at the first draw and after a bin slider moved. Screenshots go to
test-artifacts/browser/."""
import numpy as np
import pandas as pd
import pytest
from browser_fixtures import assert_no_errors, cell, notebook_page, run_cell

FRAME = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "df = pd.DataFrame({\n"
    "    'rate': np.repeat([1.0, 2.0, 3.0, 4.0, 5.0], 20),\n"
    "    'level': np.tile(np.repeat([-2.0, -0.5, 0.5, 2.0], 5), 5),\n"
    "    'kind': np.tile(['x', 'y', 'z', 'x'], 25),\n"
    "})\n"
    "df.loc[[0, 57], 'rate'] = np.nan\n"
    "df.loc[[3, 98], 'level'] = np.nan\n"
    "df.loc[[10], 'kind'] = None\n"
    "rng = np.random.default_rng(0)\n"
    "size = rng.normal(size=300)\n"
    "shop = pd.DataFrame({'size': size, 'price': size * 3 + rng.normal(scale=0.5, size=300),\n"
    "                     'noise': rng.normal(size=300), 'kind': np.where(size > 0.3, 'big', 'small')})\n"
    "shop.loc[::7, 'price'] = np.nan\n"
)
SETUP = "import quorvex as qvx\nfrom quorvex.vistrel import __modules__ as views\n"

# The traces of a figure as plotly.js computed them: a heatmap's tile edges and values, each
# bar's count and its extent along its position axis, the rows of each box or violin.
READ = """(gd) => gd.calcdata.map((cd, i) => {
    const t = gd._fullData[i];
    if (t.type === 'heatmap') return {type: t.type, x: cd[0].x, y: cd[0].y, z: cd[0].z};
    if (t.type === 'bar') return {type: t.type, s: cd.map((b) => b.s), p: cd.map((b) => b.p),
                                  p0: cd.map((b) => b.p0), p1: cd.map((b) => b.p1)};
    return {type: t.type, name: t.name, rows: cd.map((b) => b.pts.length), pos: cd.map((b) => b.pos)};
})"""


@pytest.fixture(scope="module")
def frame():
    namespace = {}
    exec(FRAME, namespace)
    return namespace


@pytest.fixture(scope="module")
def notebook(jupyter_server, browser):
    """One notebook for every figure: each test shows its figures in its cells anew."""
    viewport = {"width": 1400, "height": 1400}
    with notebook_page(browser, jupyter_server, "figure_counts.ipynb", FRAME + SETUP, "", "", "", "",
                       viewport=viewport) as page:
        yield page


def figure_of(page, index, drawn=None, n=0):
    """The traces of the `n`th figure of the cell at `index`, once `drawn(traces)` holds."""
    plot = cell(page, index).locator(".js-plotly-plot").nth(n)
    plot.locator(".main-svg").first.wait_for(state="attached")
    check = "() => true" if drawn is None else drawn
    page.wait_for_function(f"(gd) => gd.calcdata !== undefined && ({check})(({READ})(gd))",
                           arg=plot.element_handle())
    return plot.evaluate(READ)


def move_slider(page, slider, steps):
    """Move a bin slider by `steps` (negative: to the left or down) with the keyboard."""
    slider.locator(".noUi-handle").first.focus()
    for _ in range(abs(steps)):
        page.keyboard.press("ArrowRight" if steps > 0 else "ArrowLeft")


def cut(values, n_bins):
    """pandas' equal-width bins of `values` (left-closed, the largest value in the last bin),
    their row counts and edges (pandas widens the last edge past the largest value)."""
    binned, edges = pd.cut(values, bins=n_bins, right=False, retbins=True)
    return binned, binned.value_counts(sort=False).to_numpy(), edges


def assert_bars(bars, counts, edges):
    assert bars["s"] == list(counts)
    np.testing.assert_allclose(bars["p0"], edges[:-1])  # each bar stands on its bin
    np.testing.assert_allclose(bars["p1"][:-1], edges[1:-1])
    assert bars["p1"][-1] == pytest.approx(edges[-1], rel=2e-3)


def assert_tile_edges(drawn, edges):
    np.testing.assert_allclose(drawn[:-1], edges[:-1])
    assert drawn[-1] == pytest.approx(edges[-1], rel=2e-3)


@pytest.mark.parametrize("view, frequencies", [("hexbin", False), ("numeric_to_numeric_ppplot", True)])
def test_numeric_heatmaps_and_their_bars(notebook, frame, artifacts, view, frequencies):
    page, frame = notebook, frame["df"]
    complete = frame[["rate", "level"]].dropna()
    figure = run_cell(page, 1, f"views.{view}(df, 'rate', 'level')")
    for x_bins in (10, 7):
        traces = figure_of(page, 1, f"(t) => t[0].x.length === {x_bins + 1}"
                           f" && t[1].s.length === {x_bins}")
        heatmap, top, right = traces
        x_binned, x_counts, x_edges = cut(complete.rate, x_bins)
        y_binned, y_counts, y_edges = cut(complete.level, 10)
        tiles = pd.crosstab(y_binned, x_binned, dropna=False).to_numpy()
        expected = np.round(tiles / np.maximum(tiles.sum(axis=0), 1), 2) if frequencies else tiles
        np.testing.assert_allclose(np.array(heatmap["z"], dtype=float), np.where(expected == 0, np.nan, expected))
        assert_tile_edges(heatmap["x"], x_edges)
        assert_tile_edges(heatmap["y"], y_edges)
        assert_bars(top, x_counts, x_edges)
        assert_bars(right, y_counts, y_edges)
        assert sum(top["s"]) == sum(right["s"]) == len(complete)
        figure.screenshot(path=str(artifacts / f"figure-counts-{view}-{x_bins}-bins.png"))
        if x_bins == 10:
            move_slider(page, figure.locator(".widget-hslider").first, -3)
    assert_no_errors(page)


def test_category_heatmap_column_histogram_boxes_and_violins(notebook, frame, artifacts):
    from playwright.sync_api import expect

    page, frame = notebook, frame["df"]
    complete = frame[["rate", "kind"]].dropna()
    figure = run_cell(page, 1, "views.numeric_to_cat10_ppplot(df, 'rate', 'kind')")
    for x_bins in (10, 7):
        heatmap, top, right = figure_of(page, 1, f"(t) => t[0].x.length === {x_bins + 1}"
                                        f" && t[1].s.length === {x_bins}")
        x_binned, x_counts, x_edges = cut(complete.rate, x_bins)
        tiles = pd.crosstab(complete.kind, x_binned, dropna=False).to_numpy()
        np.testing.assert_allclose(heatmap["z"], np.round(tiles / np.maximum(tiles.sum(axis=0), 1), 2))
        assert_tile_edges(heatmap["x"], x_edges)
        assert_bars(top, x_counts, x_edges)
        assert right["s"] == complete.kind.value_counts().sort_index().tolist()
        figure.screenshot(path=str(artifacts / f"figure-counts-category-heatmap-{x_bins}-bins.png"))
        if x_bins == 10:
            move_slider(page, figure.locator(".widget-hslider").first, -3)

    # the column summary's histogram: every finite value of the column in one bar
    summary = run_cell(page, 2, "qvx.plot(df, 'rate')")
    for n_bins in (10, 13):
        (bars,) = figure_of(page, 2, f"(t) => t[0].s.length === {n_bins}")
        _, counts, edges = cut(frame.rate.dropna(), n_bins)
        assert bars["s"] == list(counts) and sum(bars["s"]) == frame.rate.count()
        assert_bars(bars, counts, edges)
        summary.screenshot(path=str(artifacts / f"figure-counts-column-histogram-{n_bins}-bins.png"))
        if n_bins == 10:
            move_slider(page, summary.locator(".widget-hslider").first, 3)

    # its value counts: each value with its rows
    summary.get_by_role("tab", name="Categoric overview").click()
    table = summary.locator("table", has_text="Count").last
    expect(table.locator("tbody tr")).to_have_count(frame.rate.nunique())
    rows = [r.locator("td").all_inner_texts()[:2] for r in table.locator("tbody tr").all()]
    assert {float(v): int(c) for v, c in rows} == frame.rate.value_counts().to_dict()
    summary.screenshot(path=str(artifacts / "figure-counts-value-counts.png"))

    complete = frame[["kind", "level"]].dropna()
    per_kind = complete.kind.value_counts()
    for index, view in ((3, "boxplot"), (4, "violin_plot")):
        plot = run_cell(page, index, f"views.{view}(df, 'kind', 'level')")
        *groups, bar, total = figure_of(page, index)
        assert [g["name"] for g in groups] == per_kind.index.tolist()
        assert [sum(g["rows"]) for g in groups] == per_kind.tolist()
        assert bar["s"] == per_kind.tolist() and total["rows"] == [len(complete)]
        plot.screenshot(path=str(artifacts / f"figure-counts-{view}.png"))
    assert_no_errors(page)


HEATMAP = "(gd) => ({x: gd.data[0].x, y: gd.data[0].y, z: gd.data[0].z})"


def test_score_and_correlation_heatmaps_hold_what_the_list_and_pandas_say(notebook, frame, artifacts):
    from playwright.sync_api import expect

    page, shop = notebook, frame["shop"]
    patterns = run_cell(page, 1, "qvx.patterns(shop)")
    patterns.get_by_role("button", name="Show").click()
    heatmap = patterns.locator(".js-plotly-plot")
    expect(heatmap.locator(".xtick")).to_have_count(4, timeout=90_000)
    scores = heatmap.evaluate(HEATMAP)
    patterns.screenshot(path=str(artifacts / "figure-counts-score-heatmap.png"))

    # each row of the predictors list of a target: the score of its feature, as its cell holds it
    for target in ("price", "kind"):
        listed = run_cell(page, 2, f"qvx.predictors(shop, {target!r})")
        labels = listed.locator(".widget-hbox .widget-html-content")
        expect(labels).to_have_count(3, timeout=90_000)
        row = scores["y"].index(target)
        for text in labels.all_inner_texts():
            score, feature = text.split(" using ")
            cell_value = scores["z"][row][scores["x"].index(feature.strip("'"))]
            assert f"{cell_value:.3f}" == score, (target, feature)
        listed.screenshot(path=str(artifacts / f"figure-counts-predictors-{target}.png"))

    correlations = run_cell(page, 3, "qvx.correlations(shop)")
    heatmap = correlations.locator(".js-plotly-plot")
    expect(heatmap.locator(".xtick")).to_have_count(3, timeout=90_000)
    drawn = heatmap.evaluate(HEATMAP)
    expected = shop.select_dtypes("number").corr()
    assert drawn["x"] == drawn["y"] == expected.columns.tolist()
    np.testing.assert_allclose(drawn["z"], expected.to_numpy())
    correlations.screenshot(path=str(artifacts / "figure-counts-correlations.png"))
    assert_no_errors(page)
