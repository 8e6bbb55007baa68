"""Picks made in a real JupyterLab page whose link to the kernel is slow (a kernel on a
server): the page still shows the options it had while the kernel has changed them, and
a pick is read as the option the page showed. The page delays every message between it
and the kernel (80 ms each way), and holds the kernel's messages while the user makes
the picks that race them. Screenshots go to test-artifacts/browser/."""
import re

from browser_fixtures import ROUND_TRIP, SLOW_LINK, notebook_page, select_having, show_view, show_wrangler

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'region': ['north', 'south', 'west'], 'units': [1, 2, 3], 'price': [1.5, 2.25, 3.0],\n"
    "                   'weight': [0.5, 0.75, 1.0], 'height': [10, 20, 30], 'width': [3, 2, 1]})\n"
    "df"
)

# Choose the option `label` of `select` as a click does (replacing the choice), in the page.
CHOOSE = """
    const choose = (select, label) => {
        const option = [...select.options].find((o) => o.textContent.replace(/\\u00a0/g, " ") === label);
        if (!option) throw new Error("the page shows no option " + label);
        for (const o of select.options) o.selected = o === option;
        select.dispatchEvent(new Event("change", { bubbles: true }));
    };
"""

# With the kernel's messages held: pick `first`, and 30 ms later `second` from the options
# the page still shows; then let the kernel's messages through.
TWO_PICKS = """async (select, [first, second]) => {""" + CHOOSE + """
    window.qvxLink.held = true;
    choose(select, first);
    await new Promise((resolve) => setTimeout(resolve, 30));
    choose(select, second);
    window.qvxLink.held = false;
    window.qvxLink.pump();
}"""

# With the kernel's messages held: type `typed` into the search field beside `select`, then
# pick `label` from the options the page still shows; then let the kernel's messages through.
TYPE_THEN_PICK = """async (select, [typed, label]) => {""" + CHOOSE + """
    window.qvxLink.held = true;
    const field = select.closest(".quorvex-singleselect").querySelector(".quorvex-select-search input");
    field.value = typed;
    field.dispatchEvent(new Event("input", { bubbles: true }));
    await new Promise((resolve) => setTimeout(resolve, 30));
    choose(select, label);
    window.qvxLink.held = false;
    window.qvxLink.pump();
}"""

def test_picks_over_a_slow_link_are_read_as_the_options_shown(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    context = browser.new_context()
    context.add_init_script(SLOW_LINK)
    viewport = {"width": 1400, "height": 1600}
    with notebook_page(context, jupyter_server, "slow_link.ipynb", MAKE_FRAME, viewport=viewport) as page:
        ui = show_wrangler(page)
        show_view(ui, "Create plot")
        plot = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Figure type").last
        properties = plot.locator(".quorvex-multiselect select[title='Search properties']")
        expect(properties.locator("option", has_text="Mark: size")).to_have_count(1)
        page.evaluate("window.qvxLink.delay = 80")
        assert page.evaluate(ROUND_TRIP) >= 160

        # "Color", then "Mark: size" 30 ms later: the page still shows "Color" among the
        # properties, while the kernel has taken it out of the list
        names = plot.locator(".quorvex-block-name")
        before = names.count()
        properties.evaluate(TWO_PICKS, ["Color", "Mark: size"])
        expect(names).to_have_count(before + 2)
        shown = [text.strip() for text in names.all_inner_texts()]
        assert "Color" in shown and "Mark: size" in shown and "Mark: shape" not in shown, shown

        # a column search typed, and a column picked from the list the page still shows
        x_column = plot.locator(".quorvex-singleselect select", has=page.locator("option", has_text="Choose column")).first
        x_column.evaluate(TYPE_THEN_PICK, ["wei", "height"])
        # the kernel's answer: the matches of the search, and the column chosen
        expect(x_column.locator("option")).to_have_text(["Choose column", "weight", "height"])
        expect(x_column.locator("option:checked")).to_have_text("height")
        plot.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "picks-over-a-slow-link.png"))

        # the pivot table's "Add property": "Rows", then "Values" 30 ms later from the offer the
        # page still shows, while the kernel has added "Rows" and taken it out of the offer
        ui.locator(".quorvex-tab-title", has_text="Data").click()
        show_view(ui, "Pivot table")
        pivot = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Add property:").last
        add = select_having(pivot, "Add property")
        expect(add.locator("option", has_text=re.compile("^Values$"))).to_have_count(1)
        labels = pivot.locator(".widget-html-content").filter(has_text=re.compile(r"^(Columns|Rows|Values):$"))
        expect(labels).to_have_count(0)
        add.evaluate(TWO_PICKS, ["Rows", "Values"])
        expect(labels).to_have_text(["Rows:", "Values:"])
        # the offer left holds neither, and the select shows its placeholder
        expect(add.locator("option")).to_have_text(
            ["Add property", "Columns", "Aggregation function", "Margins", "Margins - column/row name",
             "Replace missing values", "Keep columns with missing values only", "Set precision"])
        expect(add.locator("option:checked")).to_have_text("Add property")
        pivot.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "picks-over-a-slow-link-pivot.png"))
        assert page.errors == [] and page.dialogs == []
    context.close()
