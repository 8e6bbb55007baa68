"""Column summaries in a real JupyterLab page: rows of the wrangler's glimpse open the
summary of a numeric, a text and a datetime column as tabs, each with its overview page,
and markup in a value stays text; `quorvex.over_time` plots a column over the frame's
datetime column. Screenshots go to test-artifacts/browser/."""
import re

from browser_fixtures import (COLOURS, assert_no_errors, notebook_page, run_cell, set_theme, show_view, show_wrangler,
                              themes_and_widths)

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
        page.wait_for_function(f"(root) => ({LAYOUT_HOLDS})(({LAYOUT})(root))", arg=overview)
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
        set_theme(page, "JupyterLab Dark")
        expect(page.locator("#jupyterlab-splash")).to_have_count(0)  # the theme change is over
        check_overview_layout(page, numeric)
        ui.screenshot(path=str(artifacts / "column-summary-1-numeric-900-dark.png"))
        page.set_viewport_size({"width": 1400, "height": 1400})
        check_overview_layout(page, numeric)
        ui.screenshot(path=str(artifacts / "column-summary-1-numeric-dark.png"))
        set_theme(page, "JupyterLab Light")
        # the amounts have two decimals: their value table shows them as pandas does
        numeric.get_by_role("tab", name="Categoric overview", exact=True).click()
        counts = numeric.locator("table", has_text="Top 10 values of column")
        expect(counts).to_be_visible()
        values = counts.locator("td.col0").all_inner_texts()
        assert len(values) == 10 and all(re.fullmatch(r"-?\d+\.\d\d", v.strip()) for v in values), values
        ui.screenshot(path=str(artifacts / "column-summary-1-numeric-categoric.png"))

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


# The boxes of the lines of text below an element (its text nodes' boxes, not the
# elements' own boxes; a text on a padded label counts as the label's box).
TEXT_RECTS = """(el) => {
    const rects = [];
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent.trim()) continue;
      // text on a label of its own (an inline box with padding): the label's box
      const holder = node.parentElement;
      const range = document.createRange();
      range.selectNodeContents(node);
      const boxes = holder !== el && getComputedStyle(holder).display === 'inline'
          && parseFloat(getComputedStyle(holder).paddingRight) > 0 ? holder.getClientRects() : range.getClientRects();
      rects.push(...[...boxes].filter(r => r.width > 0 && r.height > 0));
    }
    return rects;
  }"""


# The right edge of what the user sees of an element: the page's edge or the inner edge
# of the nearest box around it that cuts off (or scrolls away) what stands past it.
VISIBLE_RIGHT = """(el) => {
    let right = window.innerWidth;
    for (let up = el.parentElement; up; up = up.parentElement) {
      if (getComputedStyle(up).overflowX === 'visible') continue;
      right = Math.min(right, up.getBoundingClientRect().left + up.clientLeft + up.clientWidth);
    }
    return right;
  }"""


# Where the texts of each line of the glimpse stand: per header and row, each text (the
# column's name, its data type and its two figures) with the tops of its line boxes, its
# left and right edges and the right edge of what the user sees there. A text that wraps
# has more than one top.
GLIMPSE_TEXTS = ("""(root) => {
  const textRects = TEXT_RECTS;
  const visibleRight = VISIBLE_RIGHT;
  const lines = (el) => {
    const rects = textRects(el);
    return {text: el.textContent.trim(), tops: [...new Set(rects.map(r => Math.round(r.top)))],
            middle: rects.length ? (rects[0].top + rects[0].bottom) / 2 : null,
            left: Math.min(...rects.map(r => r.left)), right: Math.max(...rects.map(r => r.right)),
            visible: visibleRight(el)};
  };
  return [...root.querySelectorAll('.quorvex-glimpse-header, .quorvex-glimpse-row')]
    .filter(row => row.getClientRects().length)
    .map(row => [row.firstElementChild, ...row.querySelectorAll('.quorvex-glimpse-figure')].map(lines));
}""").replace("TEXT_RECTS", TEXT_RECTS).replace("VISIBLE_RIGHT", VISIBLE_RIGHT)


def cut_off(prefix, texts):
    """The texts that reach past the right edge of what the user sees of them."""
    return [f"{prefix}'{t['text']}' ends at {t['right']:.0f} px, past the visible edge at {t['visible']:.0f} px"
            for t in texts if t["right"] > t["visible"] + 0.5]


def glimpse_problems(lines):
    """What keeps a glimpse line from reading as one line: a text that wraps, a text
    standing above or below the others, two texts run together, a figure that does not
    start under its header, or a text cut off at the right edge of what the user sees."""
    problems = []
    header = lines[0]
    for texts in lines:
        name = texts[0]["text"]
        problems += cut_off(f"{name}: ", texts)
        problems += [f"{name}: '{t['text']}' starts at {t['left']:.0f} px, under '{h['text']}' at {h['left']:.0f} px"
                     for h, t in zip(header[1:], texts[1:]) if abs(h["left"] - t["left"]) > 1.5]
        for t in texts:
            if len(t["tops"]) != 1:
                problems.append(f"{name}: '{t['text']}' stands on {len(t['tops'])} lines")
        middles = [t["middle"] for t in texts if t["middle"] is not None]
        if max(middles) - min(middles) > 2:
            problems.append(f"{name}: its texts stand on different lines {[round(m) for m in middles]}")
        for a, b in zip(texts, texts[1:]):
            if b["left"] - a["right"] < 8:
                problems.append(f"{name}: '{a['text']}' and '{b['text']}' are {b['left'] - a['right']:.0f} px apart")
    return problems


# The texts of every visible table below `root`: per table, per row, each cell's text with
# the number of lines it stands on, its left and right edges and the right edge of what
# the user sees there (null for a cell without text).
TABLE_TEXTS = ("""(root) => {
  const textRects = TEXT_RECTS;
  const visibleRight = VISIBLE_RIGHT;
  COLOURS
  // the contrast of a cell's text on the colour behind it (a bar's gradient aside: where it
  // leaves the cell transparent, the page shows through)
  const contrast = (cell) => {
    const paper = behind(cell);
    return ratio(over(rgba(getComputedStyle(cell).color), paper), paper);
  };
  return [...root.querySelectorAll('table')].filter(t => t.getClientRects().length).map(table =>
    [...table.rows].map(row => [...row.cells].map(cell => {
      const rects = textRects(cell);
      if (!rects.length) return null;
      return {text: cell.textContent.trim(), header: cell.tagName === 'TH', contrast: contrast(cell),
              lines: new Set(rects.map(r => Math.round(r.top))).size,
              left: Math.min(...rects.map(r => r.left)), right: Math.max(...rects.map(r => r.right)),
              visible: visibleRight(cell)};
    })));
}""").replace("TEXT_RECTS", TEXT_RECTS).replace("VISIBLE_RIGHT", VISIBLE_RIGHT).replace("COLOURS", COLOURS)


def table_problems(tables):
    """What keeps a value table from being read: a text that hardly stands out from its
    background, neighbouring texts of a row closer than a few px ("0.2 4" reads as one
    number), a text broken inside a word (on more lines than it has words), a text cut off
    at the right edge of what the user sees, and a figure that stands under no edge of its
    column's header (neither its left nor its right edge lines up with the header's)."""
    problems = []
    for rows in tables:
        header = next((row for row in rows if any(c and c["header"] for c in row)), None)
        title = " | ".join(c["text"] for c in header or [] if c)
        for row in rows:
            texts = [c for c in row if c]
            problems += [f"[{title}] '{c['text']}' has a contrast of {c['contrast']:.1f} on its background"
                         for c in texts if c["contrast"] < 3]
            problems += [f"[{title}] '{c['text']}' stands on {c['lines']} lines"
                         for c in texts if c["lines"] > len(c["text"].split())]
            problems += cut_off(f"[{title}] ", texts)
            for a, b in zip(texts, texts[1:]):
                if b["left"] - a["right"] < 8:
                    problems.append(f"[{title}] '{a['text']}' and '{b['text']}' are "
                                    f"{b['left'] - a['right']:.0f} px apart")
            if header is None or row is header or len(row) != len(header):
                continue
            for head, c in zip(header, row):
                if head and c and abs(head["left"] - c["left"]) > 1.5 and abs(head["right"] - c["right"]) > 1.5:
                    problems.append(f"[{title}] '{c['text']}' is not under '{head['text']}' "
                                    f"({c['left']:.0f}..{c['right']:.0f} under {head['left']:.0f}..{head['right']:.0f})")
    return problems


def assert_readable(page, root, measure, problems_of, screenshot):
    """Once `measure` finds texts below `root` and the page has drawn a frame more (it
    settles after a resize or a theme change), fail naming the problems that `problems_of`
    finds in what `measure` reads; the screenshot is taken either way."""
    from playwright.sync_api import TimeoutError

    handle = root.element_handle()
    try:
        page.wait_for_function(f"(root) => (({measure})(root)).length > 0", arg=handle)
    except TimeoutError:
        raise AssertionError(f"nothing to measure below {root}") from None
    for _ in range(2):  # a layout may still move for a frame
        page.evaluate("() => new Promise(requestAnimationFrame)")
    problems = problems_of(root.evaluate(measure))
    screenshot()  # after measuring: taking it scrolls the page, which may lay it out anew
    assert problems == [], "\n".join(problems)


READABLE_FRAME = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import quorvex\n"
    "rng = np.random.default_rng(7)\n"
    "orders = pd.DataFrame({'amount': rng.integers(1, 40, 500),\n"
    "                       'city': rng.choice(['Lyon', 'Oslo', 'Quito', 'Rome', 'Turin'], 500),\n"
    "                       'paid': rng.choice([True, False], 500, p=[.7, .3]),\n"
    "                       'note': [None] * 499 + ['late']})\n"
    "orders"
)


def test_glimpse_lines_and_value_tables_read_in_the_interface(jupyter_server, browser, artifacts):
    """Inside the interface each glimpse line (header and rows) stands on one line, and the
    value tables of the column summaries keep their texts apart, each under its header, at
    1400 and 900 px, in the light and the dark theme; every text of them stands whole
    inside the view's visible width."""
    from playwright.sync_api import expect

    viewport = {"width": 1400, "height": 1200}
    with notebook_page(browser, jupyter_server, "readable.ipynb", READABLE_FRAME, viewport=viewport) as page:
        ui = show_wrangler(page)
        show_view(ui, "Glimpse")
        glimpse = ui.locator(".quorvex-glimpse-table").last
        expect(glimpse.locator(".quorvex-glimpse-row")).to_have_count(4)

        def open_summary(column):
            ui.locator(".quorvex-tab-title", has_text="Glimpse").click()
            glimpse.get_by_role("button", name=column).click()
            summary = ui.locator(".quorvex-embeddable", has_text=f"qvx.plot(orders, '{column}')").last
            expect(summary.get_by_role("tab", name="Overview", exact=True)).to_be_visible()
            return ui.locator(".quorvex-tab-title", has_text=column), summary

        # the pages of the summaries and a header of the value table each shows: the numbers'
        # statistics and "Categoric overview", the text column's and the boolean column's counts
        pages = {"amount": [("Overview", "Statistics"), ("Categoric overview", "Cum. %")],
                 "city": [("Overview", "Cum. %")], "paid": [("Overview", "'paid' value")]}
        summaries = {column: open_summary(column) for column in pages}
        try:
            for shade, width in themes_and_widths(page, height=1200):
                ui.locator(".quorvex-tab-title", has_text="Glimpse").click()
                shot = artifacts / f"readable-glimpse-{width}-{shade}.png"
                assert_readable(page, glimpse, GLIMPSE_TEXTS, glimpse_problems,
                                lambda: ui.screenshot(path=str(shot)))
                for column, (title, summary) in summaries.items():
                    title.click()
                    for tab, header in pages[column]:
                        summary.get_by_role("tab", name=tab, exact=True).click()
                        expect(summary.locator("table:visible th", has_text=header)).to_have_count(1)
                        name = f"readable-{column}-{tab.split()[0].lower()}-{width}-{shade}.png"
                        assert_readable(page, summary, TABLE_TEXTS, table_problems,
                                        lambda: summary.screenshot(path=str(artifacts / name)))
        finally:
            set_theme(page, "JupyterLab Light")
        assert_no_errors(page)
