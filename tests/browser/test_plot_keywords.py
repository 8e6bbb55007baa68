"""Keyword properties of the plot creator in a real JupyterLab page: a user opens the plot
creator from the wrangler, picks the axes, adds a title, a colour column and a facet column
through the property search and sees each in the figure and in its code; a width that is
not a number is refused with the field's hint. Closing the plot creator's tab takes it
away, and opening it again starts a new one. The colour column's name holds quotes and markup.
The property rows line up at a wide and a narrow window: each removable row has one button to
remove the property, a marker theme's entries beside it have their own, and a row that the
figure type does not support says so on one line. Screenshots go to test-artifacts/browser/."""
import pytest
from browser_fixtures import (
    add_plot_property,
    notebook_page,
    open_notebook,
    put_notebook,
    select_having,
    show_view,
    show_wrangler,
    text_lines,
)

KIND = "<b>kind</b> \"q\""
MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'region': ['north', 'south', 'north', 'south'], 'units': [1, 2, 3, 4],\n"
    f"                   'price': [1.5, 2.25, 3.0, 4.125], {KIND!r}: ['a', 'b', 'b', 'a']}})\n"
    "df"
)
TITLE = "Units & 'price' <by region>"


def run_first_cell(page):
    page.evaluate("window.jupyterapp.commands.execute('notebook:run-cell')")
    page.wait_for_function(
        """() => {
            const panel = window.jupyterapp.shell.currentWidget;
            return panel.content.widgets[0].model.executionCount !== null
                && panel.sessionContext.session.kernel.status === 'idle';
        }"""
    )


def test_title_axes_colour_and_facet_in_figure_and_code(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    put_notebook(jupyter_server, "plot_keywords.ipynb", MAKE_FRAME)
    page = open_notebook(browser, jupyter_server, "plot_keywords.ipynb", viewport={"width": 1400, "height": 2000})
    try:
        run_first_cell(page)
        cell = page.locator(".jp-Notebook .jp-CodeCell").nth(0)
        cell.get_by_role("button", name="Show quorvex UI").click()
        ui = cell.locator(".quorvex-ui")
        ui.get_by_label("View").select_option(label="Create plot")
        ui.get_by_role("button", name="Show").click()
        view = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Figure type").last

        def column_selects():  # the newest property's select comes last
            return view.locator(".quorvex-singleselect select",
                                has=page.locator("option", has_text="Choose column"))

        def add_property(label):
            view.locator(".quorvex-multiselect select[title='Search properties']").select_option(label=label)

        expect(column_selects()).to_have_count(2)
        column_selects().nth(0).select_option(label="units")
        column_selects().nth(1).select_option(label="price")

        add_property("Figure: title")
        title = view.get_by_placeholder("Figure title")
        title.fill(TITLE)
        title.press("Enter")
        add_property("Color")
        expect(column_selects()).to_have_count(3)
        column_selects().last.select_option(label=KIND)
        add_property("Facet column")
        expect(column_selects()).to_have_count(4)
        column_selects().last.select_option(label="region")

        add_property("Figure: width")
        width = view.get_by_placeholder("Width in pixel e.g. 400")
        width.fill("wide")
        width.press("Enter")  # not a number: refused with the field's own hint

        figure = view.locator(".js-plotly-plot")
        expect(figure).to_have_count(1, timeout=90_000)  # the first figure loads plotly in the page
        expect(figure.locator(".gtitle")).to_have_text(TITLE)
        expect(figure.locator(".legendtext")).to_have_text(["a", "b"])
        expect(figure.locator(".annotation-text")).to_have_text(["region=north", "region=south"])
        view.get_by_role("button", name="Show code").click()
        code = ("fig = px.scatter(df, x='units', y='price', title=\"Units & 'price' <by region>\", "
                "color='<b>kind</b> \"q\"', facet_col='region')")
        expect(view.locator(".quorvex-output-wrap-text")).to_contain_text(code)
        expect(view.locator(".quorvex-notification-warning")).to_have_text("Width in pixel e.g. 400")
        view.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "plot-keywords-1-title-colour-facet.png"))

        # closing the tab takes the view away; opened again, it starts anew
        plot_tab = ui.locator(".quorvex-tab.quorvex-tab-active")
        plot_tab.locator(".quorvex-tab-close").click()
        expect(ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Figure type")).to_have_count(0)
        expect(ui.locator(".js-plotly-plot")).to_have_count(0)
        expect(ui.locator(".quorvex-tab")).to_have_count(1)
        ui.get_by_label("View").select_option(label="Create plot")
        ui.get_by_role("button", name="Show").click()
        view = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Figure type").last
        expect(column_selects()).to_have_count(2)
        expect(view.get_by_placeholder("Figure title")).to_have_count(0)
        column_selects().nth(0).select_option(label="units")
        column_selects().nth(1).select_option(label="price")
        expect(view.locator(".js-plotly-plot")).to_have_count(1, timeout=90_000)
        expect(ui.locator(".quorvex-tab")).to_have_count(2)
        ui.screenshot(path=str(artifacts / "plot-keywords-2-closed-and-opened-again.png"))
        assert page.errors == [] and page.dialogs == []
    finally:
        page.close()


# Where each property row of the view starts and where its content starts after the name
# (left edges, rounded), by the row's name.
ROW_EDGES = """(view) => [...view.querySelectorAll('.quorvex-block-name')]
    .filter((name) => name.getClientRects().length > 0)
    .map((name) => [name.textContent.trim(), Math.round(name.getBoundingClientRect().left),
                    Math.round(name.nextElementSibling.getBoundingClientRect().left)])"""


@pytest.mark.parametrize("width", [1400, 900])
def test_property_rows_line_up_with_one_remove_button_each(jupyter_server, browser, artifacts, width):
    from playwright.sync_api import expect

    viewport = {"width": width, "height": 1400}
    with notebook_page(browser, jupyter_server, f"plot-rows-{width}.ipynb", MAKE_FRAME, viewport=viewport) as page:
        ui = show_wrangler(page)
        show_view(ui, "Create plot")
        view = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Figure type").last
        columns = select_having(view, "Choose column")
        expect(columns).to_have_count(2)
        columns.nth(0).select_option(label="units")
        columns.nth(1).select_option(label="price")

        def row(name):
            return view.locator(".quorvex-block", has=page.locator(".quorvex-block-name", has_text=name))

        add_plot_property(view, "Mark: theme")
        row("Mark: theme").get_by_role("button", name="Add").click()
        expect(select_having(row("Mark: theme"), "circle")).to_have_count(1)
        add_plot_property(view, "Mark: size")
        expect(columns).to_have_count(3)
        columns.nth(2).select_option(label="units")
        add_plot_property(view, "Figure: title")
        view.get_by_placeholder("Figure title").wait_for(state="visible")

        for name in ("Mark: theme", "Mark: size", "Figure: title"):
            expect(row(name).locator("button[title='Remove property']")).to_have_count(1)
        theme = row("Mark: theme")
        expect(theme.locator(".quorvex-list-input button[title='Remove property']")).to_have_count(0)
        expect(theme.locator(".quorvex-list-input .quorvex-close-button")).to_have_count(1)
        edges = view.evaluate(ROW_EDGES)
        assert [name for name, _, _ in edges] == [
            "Figure type", "xAxis", "yAxis", "Mark: theme", "Mark: size", "Figure: title", "Add property"]
        assert len({left for _, left, _ in edges}) == 1 and len({start for _, _, start in edges}) == 1, edges
        expect(view.locator(".js-plotly-plot")).to_have_count(1, timeout=90_000)
        ui.screenshot(path=str(artifacts / f"plot-rows-{width}-1-scatter.png"))

        # a line plot takes the marker theme; the marker size stays, marked as not supported
        select_having(view, "Line plot").first.select_option(label="Line plot")
        note = row("Mark: size").get_by_text("not supported by Line plot")
        expect(note).to_be_visible()
        assert text_lines(note) == 1
        expect(row("Mark: theme").get_by_text("not supported by")).to_have_count(0)
        expect(select_having(row("Mark: theme"), "circle")).to_have_count(1)
        edges = view.evaluate(ROW_EDGES)
        assert len({left for _, left, _ in edges}) == 1 and len({start for _, _, start in edges}) == 1, edges
        expect(view.locator(".js-plotly-plot")).to_have_count(1, timeout=90_000)
        view.get_by_role("button", name="Show code").click()
        expect(view.locator(".quorvex-output-wrap-text")).to_contain_text("symbol_sequence=['circle']")
        expect(view.locator(".quorvex-output-wrap-text")).not_to_contain_text("size=")
        ui.screenshot(path=str(artifacts / f"plot-rows-{width}-2-line.png"))
        page.evaluate("window.jupyterapp.commands.execute('apputils:change-theme', {theme: 'JupyterLab Dark'})")
        page.wait_for_function("() => document.body.dataset.jpThemeLight === 'false'")
        row("Mark: theme").scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / f"plot-rows-{width}-3-dark.png"))
        page.evaluate("window.jupyterapp.commands.execute('apputils:change-theme', {theme: 'JupyterLab Light'})")
        page.wait_for_function("() => document.body.dataset.jpThemeLight === 'true'")
        assert page.errors == [] and page.dialogs == []
