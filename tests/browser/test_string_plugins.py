"""String plugins in a real JupyterLab page: a find and replace with a regular
expression, then a split into columns, both picked in the wrangler. The live code
shows each step with its typed text as a literal, and run on the starting frame it
gives the user's variable. Screenshots go to test-artifacts/browser/."""

import pytest
from browser_fixtures import assert_no_errors, form, kernel_output, notebook_page, show_wrangler

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "start = pd.DataFrame({'name': ['Lee, Ann', 'Ko, Bo', 'Ruiz, Cy'], 'code': ['AB-12', 'CD-7', 'EF-300']})\n"
    "df = start.copy()\n"
    "df"
)


def open_transformation(ui, label, field):
    """Open the transformation `label`; its form is there once its field `field` shows
    (the form of the step before may still be in view until then)."""
    ui.get_by_label("Transformation").select_option(label=label)
    ui.get_by_role("button", name="Open").click()
    form(ui).get_by_label(field, exact=True).wait_for(state="visible")
    return form(ui)


def grid_shows(ui, column, text):
    """The wrangler's grid (it draws its cells on a canvas) holds `text` in `column`: its
    filter on that column keeps one row of the three."""
    from playwright.sync_api import expect

    toolbar = ui.locator(".weftpane-toolbar")
    toolbar.get_by_label("Filter", exact=True).select_option(label=column)
    toolbar.get_by_placeholder("contains ...").fill(text)
    toolbar.get_by_placeholder("contains ...").press("Enter")
    expect(ui.locator(".weftpane-pager")).to_contain_text("of 1 (filtered from 3)")


@pytest.fixture
def text_wrangler(request, jupyter_server, browser):
    path = request.node.name + ".ipynb"
    viewport = {"width": 1400, "height": 1400}
    with notebook_page(browser, jupyter_server, path, MAKE_FRAME, "", viewport=viewport) as page:
        yield page, show_wrangler(page)


def test_find_and_replace_with_a_regular_expression_then_split(text_wrangler, artifacts):
    from playwright.sync_api import expect

    page, ui = text_wrangler
    step = open_transformation(ui, "Find and replace text in column", "and replace with")
    step.locator(".quorvex-singleselect select").first.select_option(label="code")
    expect(step.get_by_label("New column name")).to_have_value("code")
    step.get_by_label("Find", exact=True).fill(r"(\w+)-(\d+)")
    step.get_by_label("and replace with").fill(r"\2/\1")
    step.get_by_label("Use regular expression in find").check()
    ui.screenshot(path=str(artifacts / "strings-1-find-replace-form.png"))
    step.get_by_role("button", name="Execute").click()

    live_code = ui.locator(".quorvex-live-code")
    expect(live_code).to_contain_text(r"df['code'] = df['code'].str.replace('(\\w+)-(\\d+)', '\\2/\\1', regex=True)")
    grid_shows(ui, "code", "300/EF")
    expect(ui.get_by_text(r"Manipulate strings of 'code' via Find '(\w+)-(\d+)' and Replace with '\2/\1'")) \
        .to_be_visible()
    ui.screenshot(path=str(artifacts / "strings-2-find-replace-executed.png"))

    step = open_transformation(ui, "Split text column", "Separator")
    step.locator(".quorvex-singleselect select").first.select_option(label="name")
    step.get_by_label("Separator", exact=True).fill(", ")
    ui.screenshot(path=str(artifacts / "strings-3-split-form.png"))
    step.get_by_role("button", name="Execute").click()

    expect(live_code).to_contain_text("df = pd.concat([df, split_df], axis=1)")
    expect(live_code).to_contain_text(r"split_df = df['name'].str.split(',\\ ', expand=True)")
    for header in ["name_0", "name_1"]:
        expect(ui.locator(".weftpane-toolbar").get_by_label("Sort by").locator("option", has_text=header)) \
            .to_have_count(1)
    grid_shows(ui, "name_1", "Cy")
    ui.screenshot(path=str(artifacts / "strings-4-split-executed.png"))

    code = live_code.inner_text()
    check = (
        f"code = {code!r}\n"
        "fresh = {'pd': pd, 'df': start.copy()}\n"
        "exec(code, fresh)\n"
        "print(fresh['df'].equals(df), start.equals(pd.DataFrame({'name': ['Lee, Ann', 'Ko, Bo', 'Ruiz, Cy'],"
        " 'code': ['AB-12', 'CD-7', 'EF-300']})), '|'.join(df['code']), '|'.join(df['name_1']))"
    )
    assert kernel_output(page, 1, check).split() == ["True", "True", "12/AB|7/CD|300/EF", "Ann|Bo|Cy"]
    assert_no_errors(page)
