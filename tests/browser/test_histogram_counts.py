"""The histograms of the two-column views in a real JupyterLab page count every row they stand
for: what plotly.js counts into each bar (`gd.calcdata`) is what pandas and numpy count for
that trace and bin, at the first draw and after a bins slider moved, over frames whose
largest value holds many rows (a 1-to-5 rating, amounts capped at 100, the README's frame).
Screenshots go to test-artifacts/browser/."""
import json

import numpy as np
import pandas as pd
from browser_fixtures import assert_no_errors, notebook_page, run_cell

FRAMES = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "rng = np.random.default_rng(79)\n"
    "rating = np.repeat(np.array([1, 2, 3, 4, 5]), [6, 9, 14, 25, 46])\n"
    "rng.shuffle(rating)\n"
    "buyer = rng.choice(['new', 'old'], 100).astype(object)\n"
    "buyer[[5, 50]] = None\n"
    "shop = rng.choice(['east', 'north', 'south'], 100)\n"
    "ratings = pd.DataFrame({'rating': rating, 'buyer': buyer, 'shop': shop})\n"
    "amount = np.minimum(rng.gamma(2.0, 40.0, 200).round(2), 100.0)\n"
    "amount[[7, 8]] = [np.inf, np.nan]\n"
    "amounts = pd.DataFrame({'amount': amount, 'paid': rng.choice(['card', 'cash'], 200)})\n"
    "readme = pd.DataFrame({'a': [1, 2, None], 'b': ['x', 'y', 'z']})\n"
)
SETUP = FRAMES + "import quorvex as qvx\nfrom quorvex.vistrel.__modules__ import cat2_to_numeric_ppplot\n"

# Per histogram trace of a plotly graph: its name and the bars plotly.js counted rows into:
# the middle of each bar on the binned axis and the rows in it.
BARS = """(gd) => gd.calcdata.map((trace, i) => gd._fullData[i].type !== 'histogram' ? null : {
    name: gd._fullData[i].name,
    bars: trace.filter((bar) => bar.pts && bar.pts.length).map((bar) => [bar.p, bar.pts.length]),
}).filter((trace) => trace !== null)"""


def frames():
    namespace = {}
    exec(FRAMES, namespace)
    return namespace


def edges(column, n):
    """numpy's n equal-width bins over the finite values of `column`."""
    column = np.asarray(column, dtype=float)
    return np.histogram_bin_edges(column[np.isfinite(column)], bins=n)


def counted(graph, column, n):
    """{trace name: {bin: rows}} as plotly.js counted them, each bar placed by its middle in
    numpy's n bins over `column` (bars that straddle no edge of those bins)."""
    result, bin_edges = {}, edges(column, n)
    width = bin_edges[1] - bin_edges[0]
    for trace in graph.evaluate(BARS):
        bins = {}
        for middle, rows in trace["bars"]:
            k = int(np.floor((middle - bin_edges[0]) / width))
            bins[k] = bins.get(k, 0) + rows
        result[trace["name"]] = bins
    return result


def expected(values, column, n):
    """{bin: rows} of the finite `values` in numpy's n bins over `column`, empty bins left out."""
    values = np.asarray(values, dtype=float)
    counts, _ = np.histogram(values[np.isfinite(values)], bins=edges(column, n))
    return {k: int(c) for k, c in enumerate(counts) if c}


def wait_for_bins(graph, series, n):
    """Wait until every histogram of the figure is drawn with n bins over `series` (as the user
    waits for the bars to change after moving the slider): plotly.js bins the histograms of a
    bin group (those sharing their axes) alike, with the group's bins."""
    from quorvex.vistrel.utils import _get_bin_settings

    size = _get_bin_settings(series, n)["size"]
    graph.page.wait_for_function(
        """([gd, size]) => gd.calcdata && gd._fullData.filter((t) => t.type === 'histogram').every((t) => {
            const group = gd._fullLayout._histogramBinOpts[t[t.orientation === 'h' ? '_ybingroup' : '_xbingroup']];
            return Math.abs(group.size - size) <= 1e-12 * size;
        })""",
        arg=[graph.element_handle(), size],
    )


def move_slider(page, view, steps, key):
    handle = view.locator(".noUi-handle, .ui-slider-handle").first
    handle.focus()
    for _ in range(steps):
        page.keyboard.press(key)


def class_counts(df, numeric, classes, n, within=None):
    """Expected bins of one histogram per class: the class's values of `numeric`."""
    within = df if within is None else within
    return {str(c): expected(within.loc[within[classes] == c, numeric], within[numeric], n)
            for c in sorted(within[classes].dropna().unique())}


def check_stacked_histogram(pair, df, numeric, classes):
    """One trace per class, over the bins of every non-missing value; a missing class's trace
    stays empty."""
    stacked = pair.locator(".js-plotly-plot").first
    wait_for_bins(stacked, df[numeric].dropna(), 10)
    drawn = counted(stacked, df[numeric], 10)
    expected_bins = {f"{classes} {c}": bins for c, bins in class_counts(df, numeric, classes, 10).items()}
    assert {name: drawn[name] for name in expected_bins} == expected_bins
    assert len(drawn) == len(expected_bins) + df[classes].isna().any()
    assert not any(bins for name, bins in drawn.items() if name not in expected_bins)


def test_histograms_count_every_row(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    f = frames()
    ratings, amounts, readme = f["ratings"], f["amounts"], f["readme"]
    cells = [SETUP] + [""] * 6
    with notebook_page(browser, jupyter_server, "histogram_counts.ipynb", *cells,
                       viewport={"width": 1400, "height": 1400}) as page:
        # the stacked histograms of the README's frame (both complete rows drawn) and of a column
        # of three classes
        pair = run_cell(page, 1, "qvx.plot(readme, 'a', 'b')")
        check_stacked_histogram(pair, readme, "a", "b")
        assert counted(pair.locator(".js-plotly-plot").first, readme["a"], 10) == {"b x": {0: 1}, "b y": {9: 1},
                                                                                   "b z": {}}
        pair.screenshot(path=str(artifacts / "histogram-counts-1-readme.png"))
        pair = run_cell(page, 2, "qvx.plot(ratings, 'rating', 'shop')")
        check_stacked_histogram(pair, ratings, "rating", "shop")
        pair.screenshot(path=str(artifacts / "histogram-counts-2-ratings-three-classes.png"))

        for index, (df, numeric, cat2, name) in enumerate([(ratings, "rating", "buyer", "ratings"),
                                                           (amounts, "amount", "paid", "amounts")]):
            pair = run_cell(page, 3 + 2 * index, f"qvx.plot({name}, '{numeric}', '{cat2}')")
            check_stacked_histogram(pair, df, numeric, cat2)
            pair.screenshot(path=str(artifacts / f"histogram-counts-{3 + 2 * index}-{name}-stacked.png"))

            # the share histograms of the two classes and the histogram of the numeric column
            pair.get_by_role("tab", name="Predictive Power Plot").click()
            view = pair.locator(".widget-vbox").filter(has=page.locator(".widget-hslider")).last
            shares = view.locator(".js-plotly-plot").first
            complete = df[[numeric, cat2]].dropna()
            values = complete[numeric].to_numpy(float)
            for n in (10, 7):
                if n != 10:
                    move_slider(page, view, 10 - n, "ArrowLeft")
                    expect(view.locator(".widget-readout")).to_have_text(str(n))
                wait_for_bins(shares, complete[numeric], n)
                every_row = expected(values, values, n)
                # each share histogram averages over every row of its bins, as the numeric one counts them
                classes = {str(c): every_row for c in sorted(complete[cat2].unique())}
                assert counted(shares, values, n) == {**classes, numeric: every_row}
            pair.screenshot(path=str(artifacts / f"histogram-counts-{3 + 2 * index}-{name}-shares.png"))

            # the two histograms of a two-class column against the numeric one
            sides = run_cell(page, 4 + 2 * index, f"cat2_to_numeric_ppplot({name}, '{cat2}', '{numeric}')")
            graph = sides.locator(".js-plotly-plot").first
            for n in (10, 4):
                if n != 10:
                    move_slider(page, sides, 10 - n, "ArrowDown")
                    expect(sides.locator(".widget-readout")).to_have_text(str(n))
                wait_for_bins(graph, complete[numeric], n)
                assert counted(graph, values, n) == class_counts(df, numeric, cat2, n, within=complete)
            sides.screenshot(path=str(artifacts / f"histogram-counts-{4 + 2 * index}-{name}-two-classes.png"))
        assert_no_errors(page)
