"""Bulk change data types in a real JupyterLab page: a user picks three columns,
converts them in one step and undoes it; the kernel's variable follows."""
from browser_fixtures import assert_no_errors, form, kernel_output

from browser.test_wrangler_flows import (  # noqa: F401  (the fixture is used by name)
    choose_transformation,
    live_code,
    wait_for_live_code,
    wrangler,
)


def test_three_columns_at_once_and_undo(wrangler, artifacts):
    from playwright.sync_api import expect

    page, ui = wrangler
    choose_transformation(ui, "Bulk change data types")
    body = form(ui)
    expect(body.get_by_text("Change data type of column(s)")).to_be_visible()
    # a new choice of columns brings a new type selector: wait for it before choosing the type
    old_type_select = body.locator(".quorvex-singleselect select").first.element_handle()
    body.locator(".quorvex-columns-selector select").select_option(label=["a", "b", "c"])
    old_type_select.wait_for_element_state("hidden")
    body.locator(".quorvex-singleselect select").first.select_option(label="Float")
    ui.screenshot(path=str(artifacts / "bulk-dtype-1-form.png"))
    body.get_by_role("button", name="Execute").click()

    step = "for column_name in ['a', 'b', 'c']:\n    df[column_name] = df[column_name].astype('float64')"
    wait_for_live_code(ui, "for column_name in ['a', 'b', 'c']:")
    assert step in live_code(ui)
    expect(ui.get_by_text("Change data type of ['a', 'b', 'c'] to Float")).to_be_visible()
    ui.screenshot(path=str(artifacts / "bulk-dtype-2-executed.png"))
    check = "print(*[str(t) for t in df.dtypes], df.equals(start.astype('float64')))"
    assert kernel_output(page, 1, check).split() == ["float64", "float64", "float64", "True"]

    ui.get_by_role("button", name="Undo").click()
    wait_for_live_code(ui, "for column_name", present=False)
    ui.screenshot(path=str(artifacts / "bulk-dtype-3-undone.png"))
    check = "print(*[str(t) for t in df.dtypes], df.equals(start))"
    assert kernel_output(page, 1, check).split() == ["int64", "int64", "str", "True"]
    assert_no_errors(page)
