"""Figure adjustments in a real JupyterLab page: in the plot creator a user adds an axis
range, a log axis and a rectangle, then exports the figure as a PNG file, which is read
back through the server. A focus request that reaches the page only after the user clicked
into another field and began typing leaves the caret there. Screenshots go to
test-artifacts/browser/."""
import base64
import json
import struct
import time
import urllib.error
import urllib.request

from browser_fixtures import (
    add_plot_property,
    open_notebook,
    put_notebook,
    run_cell,
    select_having,
    show_view,
    show_wrangler,
    type_and_enter,
)

MAKE_FRAME = (
    "import pandas as pd\n"
    "import quorvex\n"
    "df = pd.DataFrame({'day': [1, 2, 3, 4, 5, 6], 'sales': [1, 10, 100, 1000, 50, 500]})\n"
    "df"
)
# The next focus request of a new field is held in the kernel until the file RELEASE_FOCUS
# exists (a busy page or kernel), then sent; the field is marked once it was sent.
HOLD_FOCUS = (
    "import os, threading, time\n"
    "from quorvex.widgets import widget_core, widget_text\n"
    "def _held_focus(widget, _plain=widget_text._focus_soon):\n"
    "    widget_text._focus_soon = _plain\n"
    "    def send():\n"
    "        while not os.path.exists('release-focus'):\n"
    "            time.sleep(0.05)\n"
    "        widget_core._request_focus(widget)\n"
    "        widget.add_class('focus-request-sent')\n"
    "    threading.Thread(target=send, daemon=True).start()\n"
    "widget_text._focus_soon = _held_focus"
)
RELEASE_FOCUS = "release-focus"
FILE_NAME = "sales adjusted.png"
WAIT_MS = 90_000  # a figure is drawn after the kernel ran its code


def read_back(server, path, wait_s=60):
    """The bytes of a file in the server's root folder, once it exists."""
    url = f"{server}/api/contents/{urllib.request.quote(path)}?content=1&format=base64&type=file"
    deadline = time.monotonic() + wait_s
    while True:
        try:
            with urllib.request.urlopen(url) as response:
                return base64.b64decode(json.load(response)["content"])
        except urllib.error.HTTPError as error:
            if error.code != 404 or time.monotonic() > deadline:
                raise
            time.sleep(0.5)


def put_file(server, path, text):
    request = urllib.request.Request(
        f"{server}/api/contents/{urllib.request.quote(path)}", method="PUT",
        data=json.dumps({"type": "file", "format": "text", "content": text}).encode(),
        headers={"Content-Type": "application/json"},
    )
    urllib.request.urlopen(request).close()


def test_axis_range_log_axis_shape_and_png_export(jupyter_server, browser, artifacts):
    from playwright.sync_api import expect

    put_notebook(jupyter_server, "adjust.ipynb", MAKE_FRAME, HOLD_FOCUS)
    page = open_notebook(browser, jupyter_server, "adjust.ipynb", viewport={"width": 1400, "height": 2200})
    try:
        run_cell(page, 0)
        ui = show_wrangler(page)
        show_view(ui, "Create plot")
        view = ui.locator(".quorvex-min-height-for-tab-viewables", has_text="Figure type").last
        columns = select_having(view, "Choose column")
        expect(columns).to_have_count(2)
        columns.nth(0).select_option(label="day")
        columns.nth(1).select_option(label="sales")
        figure = view.locator(".js-plotly-plot")
        expect(figure).to_have_count(1, timeout=WAIT_MS)

        add_plot_property(view, "xAxis: min & max range")
        type_and_enter(view.get_by_placeholder("min e.g. 0 or 0.1"), "0")
        type_and_enter(view.get_by_placeholder("max e.g. 5 or 12.2"), "8")
        add_plot_property(view, "yAxis: log scale")
        expect(view.get_by_label("Use log scale")).to_be_checked(timeout=WAIT_MS)
        run_cell(page, 1)  # the rectangle's first field asks for the focus late
        add_plot_property(view, "Shape: draw rectangle")
        x_from = view.get_by_placeholder("from", exact=True).nth(0)
        y_to = view.get_by_placeholder("to", exact=True).nth(1)
        y_to.click()  # the user is in the field before the focus request arrives
        page.keyboard.press("Control+A")
        page.keyboard.type("2")
        put_file(jupyter_server, RELEASE_FOCUS, "")
        expect(view.locator(".focus-request-sent")).to_have_count(1, timeout=WAIT_MS)
        page.keyboard.type("0")
        page.keyboard.press("Enter")
        expect(y_to).to_have_value("20")
        expect(x_from).to_have_value("0")
        type_and_enter(view.get_by_placeholder("to", exact=True).nth(0), "3")  # x from 0 to 3
        type_and_enter(view.get_by_placeholder("from", exact=True).nth(1), "2")  # y from 2 to 20
        expect(figure.locator(".ytick").first).to_have_text("1.0e+0", timeout=WAIT_MS)  # log axis, scientific ticks
        expect(figure.locator(".xtick", has_text="8")).to_have_count(1, timeout=WAIT_MS)  # the range reaches 8
        expect(figure.locator(".shapelayer path")).to_have_count(1, timeout=WAIT_MS)

        add_plot_property(view, "Figure: export as static image")
        file_name = view.get_by_placeholder("File name e.g. fig.png")
        expect(file_name).to_be_focused(timeout=WAIT_MS)  # a new field still takes the caret
        type_and_enter(file_name, FILE_NAME)
        view.get_by_role("button", name="Show code").click()
        code = view.locator(".quorvex-output-wrap-text")
        expect(code).to_contain_text("range_x=(0, 8)")
        expect(code).to_contain_text("fig.update_yaxes(type='log', tickformat='.1e')")
        expect(code).to_contain_text("fig.add_shape(type='rect', x0=0, x1=3, y0=2, y1=20")
        expect(code).to_contain_text(f"fig.write_image('{FILE_NAME}')")
        png = read_back(jupyter_server, FILE_NAME)
        assert png[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", png[16:24]) == (700, 500)
        figure.scroll_into_view_if_needed()
        view.screenshot(path=str(artifacts / "plot-adjustments-1-view.png"))
        (artifacts / "plot-adjustments-2-exported.png").write_bytes(png)
        assert page.errors == [] and page.dialogs == []
    except Exception:
        page.screenshot(path=str(artifacts / "plot-adjustments-failure.png"))
        raise
    finally:
        page.close()
