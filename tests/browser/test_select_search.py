"""Searching the kit's selects in a real JupyterLab page, as a user picks from long lists:
the plot creator's column choices on a frame of 50 columns and its "Search properties"
list (by label and by description), and the pivot's "Add property", each filtered by
typing and picked with the arrow keys and Enter; and the arrow keys pressed at a user's
unhurried pace through a few matches of the transformation picker and of a form's column
select. Screenshots go to test-artifacts/browser/."""
from browser_fixtures import assert_no_errors, form, notebook_page, select_having, show_view, show_wrangler

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "columns = {'region': ['north', 'south'], 'units': [1, 2], 'price': [1.5, 2.25]}\n"
    "columns.update({f'metric_{i:02d}': [i, i + 1] for i in range(47)})\n"
    "df = pd.DataFrame(columns)\n"
    "df"
)


def shown_options(select_box):
    return select_box.locator("select option")


def test_long_selects_filter_as_the_user_types_and_pick_with_the_keyboard(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    viewport = {"width": 1400, "height": 1800}
    with notebook_page(browser, jupyter_server, "select_search.ipynb", MAKE_FRAME, viewport=viewport) as page:
        ui = show_wrangler(page)
        show_view(ui, "Create plot")
        plot = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Figure type").last
        column_boxes = plot.locator(".quorvex-singleselect", has=page.locator("option", has_text="Choose column"))
        expect(column_boxes).to_have_count(2)

        # a column by part of its name: the list keeps the matches, Enter takes the first
        x_box = column_boxes.nth(0)
        x_search = x_box.get_by_placeholder("Search ...")
        x_search.click()  # the user's click: a focus request of the new view arriving late leaves the caret here
        x_search.press_sequentially("pri")
        expect(shown_options(x_box)).to_have_text(["Choose column", "price"])
        ui.screenshot(path=str(artifacts / "select-search-1-column-matches.png"))
        x_search.press("Enter")
        expect(x_box.locator("option:checked")).to_have_text("price")
        expect(x_search).to_have_value("")
        expect(shown_options(x_box)).to_have_count(51)  # every column and the placeholder again

        # several matches: the arrow keys in the field move through them, Enter ends the search
        y_box = column_boxes.nth(1)
        y_search = y_box.get_by_placeholder("Search ...")
        y_search.press_sequentially("metric_4")
        expect(shown_options(y_box)).to_have_count(8)  # the placeholder and metric_40 ... metric_46
        # each step is watched as a user watches it: the choice, then the figure drawn over it
        y_title = plot.locator(".js-plotly-plot .ytitle")
        for key, column in [("ArrowDown", "metric_40"), ("ArrowDown", "metric_41"), ("ArrowDown", "metric_42"),
                            ("ArrowUp", "metric_41")]:
            y_search.press(key)
            expect(y_box.locator("option:checked")).to_have_text(column)
            expect(y_title).to_have_text(column)
        y_search.press("Enter")
        expect(y_search).to_have_value("")
        expect(shown_options(y_box)).to_have_count(51)
        expect(y_box.locator("option:checked")).to_have_text("metric_41")
        expect(plot.locator(".js-plotly-plot")).to_have_count(1)

        # properties by words of their description, then by their label
        properties = plot.locator(".quorvex-multiselect", has=page.locator("select[title='Search properties']"))
        search = properties.get_by_placeholder("Search ...")
        search.fill("horizontal subplots")
        expect(shown_options(properties)).to_have_text(["Facet column"])
        ui.screenshot(path=str(artifacts / "select-search-2-property-by-description.png"))
        search.press("Enter")
        expect(column_boxes).to_have_count(3)
        expect(search).to_have_value("")
        # the new property's field takes the caret; the user clicks back into the search
        expect(plot.locator(".quorvex-singleselect select:focus")).to_have_count(1)
        search.click()
        search.fill("title")
        expect(properties.locator("option", has_text="Color")).to_have_count(0)
        labels = [text.replace("\xa0", " ") for text in shown_options(properties).all_text_contents()]
        assert "Figure: title" in labels and labels.index("Figure: title") > 0
        for _ in range(labels.index("Figure: title") + 1):  # the cursor to the title, then Enter adds it
            search.press("ArrowDown")
        expect(properties.locator("option.quorvex-select-cursor")).to_have_text("Figure: title")
        ui.screenshot(path=str(artifacts / "select-search-2-property-cursor.png"))
        search.press("Enter")
        expect(plot.get_by_placeholder("Figure title")).to_be_focused()
        # no match shows an empty list; emptying the field gives the whole list back
        search.click()
        search.fill("no such property")
        expect(shown_options(properties)).to_have_count(0)
        search.fill("")
        expect(shown_options(properties)).not_to_have_count(0)

        # the pivot's "Add property"
        ui.locator(".quorvex-tab-title", has_text="Data").click()
        show_view(ui, "Pivot table")
        pivot = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Add property:").last

        def add_box():
            return pivot.locator(".quorvex-singleselect", has=page.locator("option", has_text="Add property"))

        add_box().get_by_placeholder("Search ...").click()  # as the user does: no late focus request moves the caret
        add_box().get_by_placeholder("Search ...").fill("aggregation")
        expect(shown_options(add_box())).to_have_text(["Add property", "Aggregation function"])
        add_box().get_by_placeholder("Search ...").press("Enter")
        expect(select_having(pivot, "Choose function")).to_be_focused()  # the new row takes the caret
        add_box().get_by_placeholder("Search ...").click()
        add_box().get_by_placeholder("Search ...").fill("marg")
        expect(shown_options(add_box())).to_have_text(["Add property", "Margins", "Margins - column/row name"])
        pivot.scroll_into_view_if_needed()
        ui.screenshot(path=str(artifacts / "select-search-3-pivot-add-property.png"))
        add_box().locator("select").select_option(label="Margins - column/row name")
        expect(add_box().locator("option", has_text="Margins - column/row name")).to_have_count(0)
        expect(add_box().locator("option", has_text="Margins")).to_have_count(1)
        assert page.errors == [] and page.dialogs == []


# 51 columns, three of which hold "rating"
FEW_MATCHES_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "columns = {'region': ['north', 'south'], 'rating_food': [1, 2], 'rating_service': [3, 4], 'user_rating': [2, 5]}\n"
    "columns.update({f'metric_{i:02d}': [i, i + 1] for i in range(47)})\n"
    "df = pd.DataFrame(columns)\n"
    "df"
)
# a user's unhurried pace between two arrow keys: long enough for the kernel to answer each choice
USER_PACE_MS = 700


def test_arrow_keys_at_a_users_pace_move_through_few_matches(jupyter_server, browser, artifacts):
    """The keys go where the caret is, as a user's keys do: a choice that the arrows make
    never takes the caret away from the search field, however long the user pauses."""
    from playwright.sync_api import expect

    with notebook_page(browser, jupyter_server, "select_arrows.ipynb", FEW_MATCHES_FRAME) as page:
        ui = show_wrangler(page)

        def arrows_choose(field, checked, steps):
            for key, label in steps:
                page.keyboard.press(key)
                expect(checked).to_have_text(label)
                expect(field).to_be_focused()
                page.wait_for_timeout(USER_PACE_MS)

        # the transformation picker: the arrows move through the matches, Enter opens the choice
        picker_search = ui.get_by_placeholder("Search transformations")
        picker_search.click()
        page.keyboard.type("to float")
        picker = ui.locator(".quorvex-grouped-select-list")
        expect(picker.locator("option")).to_have_text(
            ["To Float", "To Float (32-bit)", "To Float (16-bit)", "Bulk change data types"])
        arrows_choose(picker_search, picker.locator("option:checked"),
                      [("ArrowDown", "To Float (32-bit)"), ("ArrowDown", "To Float (16-bit)"),
                       ("ArrowDown", "Bulk change data types"), ("ArrowDown", "Bulk change data types"),
                       ("ArrowUp", "To Float (16-bit)")])
        ui.screenshot(path=str(artifacts / "select-arrows-1-picker.png"))

        # a column select of a form whose choice builds the rest of the form anew
        picker_search.fill("")
        ui.get_by_label("Transformation").select_option(label="Change data type")
        ui.get_by_role("button", name="Open").click()
        # what the user waits for before typing: the form built, and its column select listing the columns
        opened = form(ui)
        expect(opened.get_by_role("button", name="Execute")).to_be_visible()
        expect(opened.locator("[aria-busy]")).to_have_count(0)
        column_box = opened.locator(".quorvex-singleselect", has=page.locator("option", has_text="rating_food"))
        expect(shown_options(column_box)).to_have_count(51)
        column_search = column_box.get_by_placeholder("Search ...")
        column_search.click()
        page.keyboard.type("rating")
        expect(shown_options(column_box)).to_have_text(["region", "rating_food", "rating_service", "user_rating"])
        arrows_choose(column_search, column_box.locator("option:checked"),
                      [("ArrowDown", "rating_food"), ("ArrowDown", "rating_service"), ("ArrowDown", "user_rating"),
                       ("ArrowUp", "rating_service")])
        ui.screenshot(path=str(artifacts / "select-arrows-2-column.png"))
        page.keyboard.press("Enter")  # ends the search and keeps the choice
        expect(column_search).to_have_value("")
        expect(shown_options(column_box)).to_have_count(51)
        expect(column_box.locator("option:checked")).to_have_text("rating_service")
        assert_no_errors(page)


# What the user types in the transformation search before Enter, and what the code field of the
# form that Enter opens shows first: "Custom code" starts from the frame's name, "Column formula
# (custom code)" from an assignment to a new column. "custom" names no entry: Enter opens the
# first match. Each search starts while the picker holds the choice the search before made.
SEARCHES = [
    ("custom", 'df["new_column"] = '),
    ("Custom code", "df"),
    ("column formula (custom code)", 'df["new_column"] = '),
    ("custom code", "df"),
]


def test_enter_in_the_transformation_search_opens_the_entry_of_the_name_typed(jupyter_server, browser, artifacts):
    """Enter opens the entry whose label is what the user typed (case aside), before the matches
    that only hold it; with no such entry, the first match. The picker shows that entry, and
    its note describes it, before Enter."""
    from playwright.sync_api import expect

    with notebook_page(browser, jupyter_server, "transformation_search.ipynb", FEW_MATCHES_FRAME) as page:
        ui = show_wrangler(page)
        picker = ui.locator(".quorvex-grouped-select")
        search = ui.get_by_placeholder("Search transformations")
        for n, (typed, code) in enumerate(SEARCHES, 1):
            search.click()
            search.fill("")
            search.press_sequentially(typed)
            chosen = picker.locator("option:checked")
            if typed.lower() != "custom":
                expect(chosen).to_have_text(typed, ignore_case=True)
            expect(picker.locator(".quorvex-grouped-select-note")).to_have_text(chosen.get_attribute("title"))
            search.press("Enter")
            expect(form(ui).get_by_role("combobox", name="Python code", exact=True)).to_have_value(code)
            ui.screenshot(path=str(artifacts / f"transformation-search-{n}.png"))
        assert_no_errors(page)
