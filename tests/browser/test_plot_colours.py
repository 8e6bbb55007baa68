"""Colours in the plot creator, in a real JupyterLab page: a scatter plot coloured by a text
column through a typed colour map (one value holds a quote), then by a numeric column with a
diverging continuous scale centred on a midpoint of 0; and a float16 column with a missing
value as the colour and on the x axis, then as the colour of a line plot, which names the
column's conversion; and an Int64 column holding <NA> as the colour of a box plot, which names
the column's conversion too. Screenshots go to test-artifacts/browser/."""
import time
from browser_fixtures import (
    add_plot_property,
    notebook_page,
    select_having,
    show_view,
    show_wrangler,
    type_and_enter,
    wait_quiet,
)

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'region': ['north', 'south', \"d'or\", 'north', 'south', \"d'or\"],\n"
    "                   'x': [1, 2, 3, 4, 5, 6], 'y': [2.0, 1.0, 4.0, 3.0, 6.0, 5.0],\n"
    "                   'delta': [-4, -1, 0, 1, 2, 8]})\n"
    "df"
)



def wait_for_figure(figure, predicate, timeout_s=90):
    """Wait until `predicate` (JavaScript over the plot element) holds for the figure as it is
    now: each try finds the element anew, since a new figure may replace the old element."""
    deadline = time.monotonic() + timeout_s
    while True:
        try:
            if figure.evaluate(predicate, timeout=5_000):
                return
        except Exception:  # the element is being replaced
            pass
        assert time.monotonic() < deadline, f"the figure never met: {predicate}"
        time.sleep(0.25)

def test_scatter_coloured_by_a_map_then_by_a_centred_scale(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    viewport = {"width": 1400, "height": 2200}
    with notebook_page(browser, jupyter_server, "colours.ipynb", MAKE_FRAME, viewport=viewport) as page:
        ui = show_wrangler(page)
        show_view(ui, "Create plot")
        view = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Figure type").last
        columns = select_having(view, "Choose column")
        expect(columns).to_have_count(2)
        columns.nth(0).select_option(label="x")
        columns.nth(1).select_option(label="y")

        # colour by the text column, with a colour for each value typed into the map
        add_plot_property(view, "Color")
        expect(columns).to_have_count(3)
        columns.nth(2).select_option(label="region")
        add_plot_property(view, "Color: style for *discrete* value")
        for index, (value, colour) in enumerate([("north", "crimson"), ("d'or", "gold")]):
            keys = view.locator("input[placeholder='Column value']")
            expect(keys).to_have_count(index + 1)
            type_and_enter(keys.nth(index), value)
            type_and_enter(view.locator("input[placeholder='Color e.g. #228b22 or green']").nth(index), colour)
        figure = view.locator(".js-plotly-plot")
        colours = "el => Object.fromEntries(el.data.map(t => [t.name, t.marker.color]))"
        wait_for_figure(figure, "el => el.data && el.data.some(t => t.name === \"d'or\" && t.marker.color === 'gold')")
        shown = figure.evaluate(colours)
        assert shown["north"] == "crimson" and shown["d'or"] == "gold" and shown["south"] not in ("crimson", "gold")
        # the legend in an order of the user's: the column, then its values one by one
        add_plot_property(view, "Figure: category orders")
        orders = view.locator(".quorvex-dict-input", has=page.locator("input[placeholder='Column name']"))
        type_and_enter(orders.locator("input[placeholder='Column name']"), "region")
        for index, value in enumerate(["d'or", "south", "north"]):
            type_and_enter(orders.locator("input[placeholder='Column value']").nth(index), value)
        wait_for_figure(figure, "el => el.data && el.data.map(t => t.name).join('|') === \"d'or|south|north\"")
        wait_quiet(view)  # the code's buttons are made anew with each figure
        view.get_by_role("button", name="Show code").click()
        code = view.locator(".quorvex-output-wrap-text")
        try:
            expect(code).to_be_visible(timeout=30_000)
        except AssertionError:  # the click met buttons being made anew and was lost: the user clicks again
            view.get_by_role("button", name="Show code").click()
        expect(code).to_contain_text("color_discrete_map={'north': 'crimson', \"d'or\": 'gold'}")
        expect(code).to_contain_text("category_orders={'region': [\"d'or\", 'south', 'north']}")
        view.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "plot-colours-1-discrete-map.png"))

        # colour by the numeric column: a diverging scale centred on 0
        columns.nth(2).select_option(label="delta")
        add_plot_property(view, "Color: *continuous* theme")
        select_having(view, "rdbu").select_option(label="rdbu")
        add_plot_property(view, "Color: continuous theme midpoint")
        type_and_enter(view.locator("input[placeholder='Number of midpoint e.g. 3.5']"), "0")
        wait_for_figure(figure, "el => el.layout && el.layout.coloraxis && el.layout.coloraxis.cmid === 0")
        expect(code).to_contain_text("color_continuous_scale='rdbu', color_continuous_midpoint=0")
        layout = figure.evaluate("el => [el.layout.coloraxis.cmid, el.layout.coloraxis.colorscale[0][1]]")
        assert layout[0] == 0 and layout[1].replace(" ", "") == "rgb(103,0,31)"
        view.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "plot-colours-2-continuous-midpoint.png"))
        assert page.errors == [] and page.dialogs == []


MAKE_HALVES = (
    "import numpy as np\n"
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'half': np.array([0.5, np.nan, 2, 3, 4, 5], dtype='float16'), 'y': np.arange(6.0),\n"
    "                   't': list('abcabc')})\n"
    "df"
)


def test_a_float16_column_with_a_missing_value_as_the_colour_and_on_an_axis(jupyter_server, browser, artifacts):
    """float16 reaches the page as 64-bit floats, the missing value NaN, as plotly draws the
    exported code's figure in a cell: a point without a colour of the scale."""
    from playwright.sync_api import expect

    viewport = {"width": 1400, "height": 1600}
    with notebook_page(browser, jupyter_server, "halves.ipynb", MAKE_HALVES, viewport=viewport) as page:
        ui = show_wrangler(page)
        show_view(ui, "Create plot")
        view = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Figure type").last
        columns = select_having(view, "Choose column")
        expect(columns).to_have_count(2)
        columns.nth(0).select_option(label="y")
        columns.nth(1).select_option(label="t")
        add_plot_property(view, "Color")
        expect(columns).to_have_count(3)
        columns.nth(2).select_option(label="half")
        figure = view.locator(".js-plotly-plot")
        colours = "el => el.data && el.data.length === 1 && el.data[0].marker && el.data[0].marker.color"
        wait_for_figure(figure, f"el => {{ const c = ({colours})(el); return !!c && c.length === 6; }}")
        shown = figure.evaluate(f"el => Array.from(({colours})(el), v => Number.isNaN(v) ? 'NaN' : v)")
        assert shown == [0.5, "NaN", 2, 3, 4, 5]
        assert figure.evaluate("el => !!el.layout.coloraxis") and "Full stack trace" not in view.inner_text()
        view.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "plot-colours-3-float16-with-a-missing-value.png"))

        # and on the x axis
        columns.nth(0).select_option(label="half")
        wait_for_figure(figure, "el => el.data && el.data[0].x && Number.isNaN(el.data[0].x[1])"
                                " && el.data[0].x[0] === 0.5")
        view.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "plot-colours-4-float16-on-the-x-axis.png"))

        # a line plot splits its lines by the colour, which plotly express cannot do over float16:
        # the notice names the column and its conversion in the figure's place
        select_having(view, "Line plot").first.select_option(label="Line plot")
        notice = view.get_by_text("holds 16-bit floats")
        expect(notice).to_be_visible(timeout=90_000)
        expect(notice).to_contain_text("Column half holds 16-bit floats (float16)")
        expect(notice).to_contain_text("df['half'].astype('float64')")
        expect(view.locator(".js-plotly-plot")).to_have_count(0)
        assert "Full stack trace" not in view.inner_text()
        view.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "plot-colours-5-float16-colour-of-a-line-plot.png"))
        assert page.errors == [] and page.dialogs == []


MAKE_NULLABLE = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'num': [1., 2., 3., 4.], 'cat': list('abca'),\n"
    "                   'k': pd.array([1, None, 2, 3], dtype='Int64')})\n"
    "df"
)


def test_a_nullable_number_colour_with_a_missing_value_of_a_box_plot(jupyter_server, browser, artifacts):
    """A box plot splits its boxes by the colour, which plotly express cannot do over an Int64
    column whose <NA> comes ahead of a value: the notice names the column and its conversion in
    the figure's place, no stack trace."""
    from playwright.sync_api import expect

    viewport = {"width": 1400, "height": 1600}
    with notebook_page(browser, jupyter_server, "nullable.ipynb", MAKE_NULLABLE, viewport=viewport) as page:
        ui = show_wrangler(page)
        show_view(ui, "Create plot")
        view = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Figure type").last
        select_having(view, "Box plot").first.select_option(label="Box plot")
        columns = select_having(view, "Choose column")
        expect(columns).to_have_count(2)
        columns.nth(0).select_option(label="cat")
        columns.nth(1).select_option(label="num")
        expect(view.locator(".js-plotly-plot")).to_have_count(1, timeout=90_000)
        add_plot_property(view, "Color")
        expect(columns).to_have_count(3)
        columns.nth(2).select_option(label="k")
        notice = view.get_by_text("numbers with missing values")
        expect(notice).to_be_visible(timeout=90_000)
        expect(notice).to_contain_text("Column k holds Int64 numbers with missing values (<NA>)")
        expect(notice).to_contain_text("df['k'].astype('float64')")
        expect(view.locator(".js-plotly-plot")).to_have_count(0)
        assert "Full stack trace" not in view.inner_text()
        view.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "plot-colours-6-nullable-colour-of-a-box-plot.png"))
        assert page.errors == [] and page.dialogs == []
