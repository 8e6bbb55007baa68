"""Columns of dates at nanoseconds (what pandas 2 makes of every date column), with a time zone
or without, drawn in a real page (JupyterLab and Notebook 7): the views that draw them over time
(the values of a number over the dates, the summary of the dates, a relation view) and the plot
creator draw them on a date axis, whose first tick names a day around the first date, as plotly draws the figure
of the plot creator's code in a cell. Screenshots go to test-artifacts/browser/."""
import re

from browser_fixtures import assert_no_errors, notebook_page, run_cell, select_having, show_view, show_wrangler

FRAMES = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import quorvex as qvx\n"
    "days = pd.date_range('2024-01-01', periods=50).as_unit('ns')\n"
    "df = pd.DataFrame({'t': days, 'w': np.arange(50.0)})\n"
    "zoned = pd.DataFrame({'t': days.tz_localize('Europe/Berlin'), 'w': np.arange(50.0)})\n"
    "df"
)

VIEWS = [
    ("over-time", "qvx.over_time(df, 'w')"),
    ("over-time-zoned", "qvx.over_time(zoned, 'w')"),
    ("summary-of-the-dates", "qvx.plot(df, 't')"),
    ("summary-of-zoned-dates", "qvx.plot(zoned, 't')"),
    ("relation-of-a-number-and-the-dates", "qvx.plot(df, 'w', 't')"),
]

# The x axis of the dates (titled "t") as plotly.js drew it in the first figure of an element that
# has one: its type and the text of its first tick (null until such a figure is drawn with its ticks).
X_AXIS = """(root) => {
    for (const plot of root.querySelectorAll('.js-plotly-plot')) {
        const layout = plot._fullLayout, tick = plot.querySelector('.xtick text');
        if (layout && tick && layout.xaxis.title.text === 't') return [layout.xaxis.type, tick.textContent];
    }
    return null;
}"""

# a day as plotly.js writes a date axis' first tick, its year below it ("Jan 8" over "2024"): around
# the first of the dates, the plot creator's axis a little before it
A_DAY = re.compile(r"(Dec \d{1,2}2023|(Jan|Feb) \d{1,2}2024)")


def x_axis(element):
    return element.page.wait_for_function(X_AXIS, arg=element.element_handle()).json_value()


def test_dates_of_nanoseconds_are_drawn_on_a_date_axis(front_end, browser, artifacts):
    viewport = {"width": 1400, "height": 1400}
    with notebook_page(browser, front_end.server, f"dates_drawn_{front_end.app}.ipynb", FRAMES, *[""] * len(VIEWS),
                       viewport=viewport, app=front_end.app) as page:
        for index, (name, call) in enumerate(VIEWS, start=1):
            view = run_cell(page, index, call)
            kind, first_tick = x_axis(view)
            view.screenshot(path=str(artifacts / f"dates-drawn-{index}-{name}-{front_end.app}.png"))
            assert kind == "date" and A_DAY.fullmatch(first_tick), (call, kind, first_tick)

        # the plot creator: x = the dates, y = the numbers
        ui = show_wrangler(page)
        show_view(ui, "Create plot")
        creator = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Figure type").last
        columns = select_having(creator, "Choose column")
        columns.nth(0).select_option(label="t")
        columns.nth(1).select_option(label="w")
        kind, first_tick = x_axis(creator)
        creator.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / f"dates-drawn-{len(VIEWS) + 1}-plot-creator-{front_end.app}.png"))
        assert kind == "date" and A_DAY.fullmatch(first_tick), (kind, first_tick)
        assert_no_errors(page)
