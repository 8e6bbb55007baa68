"""The histograms of the two-column views in a real JupyterLab page draw, bar by bar, what numpy's
`histogram` counts: what plotly.js computed for each bar (`gd.calcdata`: its extent along the
binned axis and its height) is numpy's bin and the rows numpy counts in it for that trace, at
the first draw and after a bins slider moved. Over frames whose largest value holds many rows (a
1-to-5 rating, amounts capped at 100, the README's frame), a missing class, and columns where a
binning of plotly.js' own put rows in other bars than numpy: a narrow range, a value a few
millionths of a bin below an edge, epoch milliseconds; and columns that doubles cannot cut into
the bins asked (epoch nanoseconds, int64 near 2**62, floats a few doubles apart), drawn in as many
bins as they can, with a note that says so. So does the column summary's histogram, each bar on its
bin to the last bit where a bin is a few doubles wide. Screenshots go to test-artifacts/browser/."""
import numpy as np
import pandas as pd
import pytest
from browser_fixtures import assert_no_errors, notebook_page, run_cell, still_figure_box
from vistrel_plots.plots_kit import numpy_edges  # numpy's bins, as the views draw them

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
    "def two_classes(values):\n"
    "    return pd.DataFrame({'v': values, 'c': rng.choice(['p', 'q'], len(values))})\n"
    "narrow = two_classes(1 + rng.integers(0, 40, 400) * 1e-12)\n"
    "edge = two_classes(np.array([0.0, 4.999997, 10.0] * 4))\n"
    "epoch = two_classes(1e12 + np.arange(10000.0))\n"
    "epoch37 = two_classes(1.7e12 + 37 * np.arange(3000.0))\n"
    "nanos = two_classes(np.arange(24) + 1_700_000_000_000_000_000)\n"
    "big = two_classes(2**62 + np.arange(41))\n"
    "fine = two_classes(1e9 + np.arange(41) * 1.2e-7)\n"
    "ids = pd.DataFrame({'v': 2**53 + np.arange(200)})\n"
    "instants = pd.DataFrame({'v': 1_700_000_000_000_000_000 + 25 * np.arange(200)})\n"
)
SETUP = FRAMES + "import quorvex as qvx\nfrom quorvex.vistrel import __modules__ as views\n"

# Per bar trace of a plotly graph that stands on bins (the count bars of classes have no widths;
# the widths of the summary's histogram come as a typed array): its name and, for each bar, its
# extent along the binned axis, its height and the height it stands on as plotly.js computed them
# (a share of an empty bin is no number: null).
BARS = """(gd) => gd.calcdata.map((trace, i) => {
    const t = gd._fullData[i];
    if (t.type !== 'bar' || !(Array.isArray(t.width) || ArrayBuffer.isView(t.width))) return null;
    return {name: t.name, bars: trace.map((bar) => [bar.p0, bar.p1, Number.isFinite(bar.s) ? bar.s : null, bar.b])};
}).filter((trace) => trace !== null)"""


@pytest.fixture(scope="module")
def namespace():
    names = {}
    exec(FRAMES, names)
    return names


@pytest.fixture(scope="module")
def notebook(jupyter_server, browser):
    """One notebook for every view: each test runs its cells anew."""
    with notebook_page(browser, jupyter_server, "histogram_counts.ipynb", SETUP, *[""] * 7,
                       viewport={"width": 1400, "height": 1400}) as page:
        yield page


def numpy_counts(values, edges):
    values = np.asarray(values, dtype=float)
    return np.histogram(values[np.isfinite(values)], bins=edges)[0].tolist()


def drawn(view, *n):
    """{trace name: [(p0, p1, height, base) per bar]} of the first graph in `view`, once its
    histograms are drawn, every one with n bars or one of the numbers given (as the user waits for
    the bars to change after moving the slider). The graph is looked up anew as the page draws:
    a figure drawn again (at the width its cell gives it) is another element, and a graph whose
    traces plotly.js has not yet computed holds no histogram yet."""
    graph = "root.querySelector('.js-plotly-plot')"
    view.page.wait_for_function(
        f"(root) => {graph} && {graph}.calcdata && ((drawn) => drawn.length > 0 && "
        f"drawn.every((t) => {list(n)}.includes(t.bars.length)))(({BARS})({graph}))",
        arg=view.element_handle())
    return {trace["name"]: trace["bars"] for trace in view.evaluate(f"(root) => ({BARS})({graph})")}


def assert_bars(bars, edges, heights):
    """Each bar spans its bin of `edges`, with the height given."""
    p0, p1, drawn_heights, _ = (list(v) for v in zip(*bars))
    tolerance = (edges[-1] - edges[0]) / (len(edges) - 1) * 1e-9
    assert all(b[1] > b[0] for b in bars)  # every bar has a width: none is drawn invisible
    np.testing.assert_allclose(p0, edges[:-1], rtol=0, atol=tolerance)
    np.testing.assert_allclose(p1, edges[1:], rtol=0, atol=tolerance)
    assert [h is None for h in drawn_heights] == [h is None for h in heights]
    np.testing.assert_allclose([h for h in drawn_heights if h is not None], [h for h in heights if h is not None],
                               rtol=1e-12)


def assert_stacked(bars, names):
    """The traces of `names`, in this order, stand on each other: each bar on the heights of the
    bars before it in its bin (none standing on a bar of a neighbouring bin)."""
    below = np.zeros(len(bars[names[0]]))
    for name in names:
        np.testing.assert_allclose([b[3] for b in bars[name]], below, rtol=1e-12, atol=1e-12)
        below += [b[2] or 0 for b in bars[name]]


def classes_of(series):
    """{class text: rows of the class}: the missing entries, however held, are one class."""
    present = series.dropna()
    classes = {str(c): series == c for c in present.unique()}
    if series.isna().any():
        classes[str(series[series.isna()].iloc[0])] = series.isna()
    return classes


def set_bins(view, n):
    """Type a number of bins into the slider's readout and press Enter, as a user does."""
    from playwright.sync_api import expect

    readout = view.locator(".widget-readout").first
    readout.click()
    readout.fill(str(n))
    readout.press("Enter")
    expect(readout).to_have_text(str(n))


def check_stacked(view, df, numeric, cat, own_bins=False):
    """One trace per class, the missing class holding the rows whose class is missing: the rows
    of the class in the bins of every finite value (or with `own_bins`, of the class's own)."""
    classes = classes_of(df[cat])
    edges = {c: numpy_edges(df.loc[rows, numeric] if own_bins else df[numeric], 10) for c, rows in classes.items()}
    bars = drawn(view, *{len(e) - 1 for e in edges.values()})
    assert sorted(bars) == sorted(f"{cat} {c}" for c in classes)
    for c, rows in classes.items():
        assert_bars(bars[f"{cat} {c}"], edges[c], numpy_counts(df.loc[rows, numeric], edges[c]))
    if not own_bins:
        assert_stacked(bars, list(bars))


def check_shares(view, df, numeric, cat, n):
    complete = df[[numeric, cat]].dropna()
    edges = numpy_edges(complete[numeric], n)
    bars = drawn(view, len(edges) - 1)
    totals = numpy_counts(complete[numeric], edges)
    assert_bars(bars[numeric], edges, totals)
    for c in complete[cat].unique():
        rows = numpy_counts(complete.loc[complete[cat] == c, numeric], edges)
        assert_bars(bars[str(c)], edges, [100 * r / t if t else None for r, t in zip(rows, totals)])
    assert len(bars) == complete[cat].nunique() + 1
    assert_stacked(bars, [name for name in bars if name != numeric])
    assert_stacked(bars, [numeric])  # the rows per bin, on a chart of their own


def check_sides(view, df, numeric, cat2, n):
    complete = df[[numeric, cat2]].dropna()
    edges = numpy_edges(complete[numeric], n)
    bars = drawn(view, len(edges) - 1)
    left, right = sorted(complete[cat2].unique())[:2]
    assert sorted(bars) == sorted([str(left), str(right)])
    for c in (left, right):
        assert_bars(bars[str(c)], edges, numpy_counts(complete.loc[complete[cat2] == c, numeric], edges))


def test_the_histograms_of_the_relation_views_count_as_numpy(notebook, namespace, artifacts):
    page = notebook
    ratings, amounts, readme = namespace["ratings"], namespace["amounts"], namespace["readme"]
    # the stacked histograms of the README's frame (both complete rows drawn) and of a column
    # of three classes
    pair = run_cell(page, 1, "qvx.plot(readme, 'a', 'b')")
    check_stacked(pair, readme, "a", "b")
    pair.screenshot(path=str(artifacts / "histogram-counts-1-readme.png"))
    pair = run_cell(page, 2, "qvx.plot(ratings, 'rating', 'shop')")
    check_stacked(pair, ratings, "rating", "shop")
    pair.screenshot(path=str(artifacts / "histogram-counts-2-ratings-three-classes.png"))

    for index, (df, numeric, cat2, name) in enumerate([(ratings, "rating", "buyer", "ratings"),
                                                       (amounts, "amount", "paid", "amounts")]):
        # the buyers' missing class holds its two rows
        pair = run_cell(page, 3 + 2 * index, f"qvx.plot({name}, '{numeric}', '{cat2}')")
        check_stacked(pair, df, numeric, cat2)
        pair.screenshot(path=str(artifacts / f"histogram-counts-{3 + 2 * index}-{name}-stacked.png"))

        # the share histograms of the two classes and the histogram of the numeric column
        pair.get_by_role("tab", name="Predictive Power Plot").click()
        view = pair.locator(".widget-vbox").filter(has=page.locator(".widget-hslider")).last
        for n in (10, 7):
            if n != 10:
                set_bins(view, n)
            check_shares(view, df, numeric, cat2, n)
        pair.screenshot(path=str(artifacts / f"histogram-counts-{3 + 2 * index}-{name}-shares.png"))

        # the two histograms of a two-class column against the numeric one
        sides = run_cell(page, 4 + 2 * index, f"views.cat2_to_numeric_ppplot({name}, '{cat2}', '{numeric}')")
        for n in (10, 4):
            if n != 10:
                set_bins(sides, n)
            check_sides(sides, df, numeric, cat2, n)
        sides.screenshot(path=str(artifacts / f"histogram-counts-{4 + 2 * index}-{name}-two-classes.png"))
    assert_no_errors(page)


def assert_noted(view, df, n):
    """The figure says when it draws fewer bins than asked, and how many."""
    fewer = len(numpy_edges(df["v"], n)) - 1
    note = view.locator(".annotation-text").filter(has_text="bins drawn, not")
    if fewer < n:
        from playwright.sync_api import expect

        expect(note).to_contain_text(f"{fewer} bin{'s' if fewer > 1 else ''} drawn, not {n}")
    else:
        assert note.count() == 0


@pytest.mark.parametrize("name, bins", [("narrow", (10, 7)), ("edge", (10, 3)), ("epoch", (10, 64)),
                                        ("epoch37", (10, 64)), ("nanos", (10, 60)), ("big", (10, 100)),
                                        ("fine", (10, 60))])
def test_columns_that_plotly_would_bin_otherwise(notebook, namespace, artifacts, name, bins):
    page, df = notebook, namespace[name]
    stacked = run_cell(page, 1, f"views.stacked_histogram({name}, 'v', 'c')")
    check_stacked(stacked, df, "v", "c")
    split = run_cell(page, 2, f"views.compare_numeric_split_by_cat2({name}, 'v', 'c')")
    check_stacked(split, df, "v", "c", own_bins=True)
    shares = run_cell(page, 3, f"views.numeric_to_cat2_ppplot({name}, 'v', 'c')")
    sides = run_cell(page, 4, f"views.cat2_to_numeric_ppplot({name}, 'c', 'v')")
    for n in bins:
        for view, check in ((shares, check_shares), (sides, check_sides)):
            if n != 10:
                set_bins(view, n)
            check(view, df, "v", "c", n)
            assert_noted(view, df, n)
    assert_noted(stacked, df, 10)
    for index, view in enumerate((stacked, split, shares, sides), start=1):
        view.screenshot(path=str(artifacts / f"histogram-counts-{name}-{index}.png"))
    assert_no_errors(page)


@pytest.mark.parametrize("name, bins", [("ids", (10, 100)), ("instants", (10, 60))])
def test_the_summary_histogram_stands_each_bar_on_its_bin(notebook, namespace, artifacts, name, bins):
    """The column summary's histogram at magnitudes where a bin is a few doubles wide (ids from 2**53, epoch
    nanoseconds within 5 microseconds): each bar drawn on its bin to the last bit, with a width, and its
    hover naming its bin and its rows."""
    from playwright.sync_api import expect

    page, df = notebook, namespace[name]
    summary = run_cell(page, 1, f"qvx.plot({name}, 'v')")
    values = df["v"].to_numpy(dtype=float)
    for n in bins:
        if n != 10:
            set_bins(summary, n)
        edges = numpy_edges(values, n)
        counts = numpy_counts(values, edges)
        (bars,) = drawn(summary, len(edges) - 1).values()
        assert_bars(bars, edges, counts)
        # to the last bit (a whole number comes from the page as an int, written in its shortest digits)
        assert [float(b[0]) for b in bars] == edges[:-1].tolist()
        assert [float(b[1]) for b in bars] == edges[1:].tolist()
        assert_noted(summary, df, n)
        if n == 10:
            # the user points at the tallest bar once the figure stands still (plotly.js finds the bar under the
            # pointer from the bar's middle, which rounds where a bin is a single double wide, as at more bins)
            tallest = counts.index(max(counts))
            box = still_figure_box(summary.locator(".js-plotly-plot"), f".bars .point:nth-child({tallest + 1})")
            page.mouse.move(box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
            expect(summary.locator(".hoverlayer .hovertext")).to_have_text(  # d3's 4 digits keep their zeros
                f"{edges[tallest]:#.4g} to {edges[tallest + 1]:#.4g}: {counts[tallest]}")
        summary.screenshot(path=str(artifacts / f"histogram-counts-summary-{name}-{n}.png"))
    assert_no_errors(page)
