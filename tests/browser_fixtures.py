"""One JupyterLab server and one headless Chromium for all browser tests.

The server runs token-less on a free localhost port over a temporary root folder
that holds the test notebook; its kernel imports the same quorvex as these tests
(the folder that holds the package goes first on the server's PYTHONPATH). A test that
takes the `front_end` fixture runs once in JupyterLab and once in Notebook 7's page, which
a server of its own shows (started as the JupyterLab one, with Notebook 7's app): a Notebook 7
page shown by the JupyterLab server after JupyterLab pages tries to restore their file
browser, and reports errors of its own.
Chromium is Debian's (`scripts/install-browser`), driven by Playwright through
its executable path. Outside CI a missing browser or playwright skips these
tests; with CI=true it fails them.
"""
import collections
import contextlib
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]
ARTIFACTS = ROOT / "test-artifacts" / "browser"
IN_CI = os.environ.get("CI", "").lower() == "true"
SERVER_START_TIMEOUT = 300  # seconds: on a loaded machine a server took minutes to import and load what it serves


def _unavailable(reason):
    if IN_CI:
        pytest.fail(reason + " (required in CI: run scripts/install-browser)", pytrace=False)
    pytest.skip(reason + "; run scripts/install-browser")


def _chromium_path():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _code_cell(number, source):
    return {
        "cell_type": "code", "id": f"cell-{number}", "execution_count": None,
        "metadata": {}, "outputs": [], "source": source,
    }


def write_notebook(path, *cell_sources):
    notebook = {
        "cells": [_code_cell(n, s) for n, s in enumerate(cell_sources)],
        "metadata": {
            "kernelspec": {"display_name": "Python 3", "language": "python", "name": "python3"},
            "language_info": {"name": "python"},
        },
        "nbformat": 4,
        "nbformat_minor": 5,
    }
    path.write_text(json.dumps(notebook))


# The notebook every browser test works on: one frame of the user's, one whose
# column name is markup that would run if it reached the page as such.
NOTEBOOK_CELLS = (
    "import pandas as pd\n"
    "import quorvex\n"
    "sales = pd.DataFrame({'city': ['Lyon', 'Oslo', 'Quito'], 'units': [12, 7, 30]})\n"
    "sales",
    "pd.DataFrame({'<img src=x onerror=alert(1)>': ['<b>not bold</b>']})",
)


def _once_per_session(request, name, start):
    """Run the generator `start` once per test session and yield what it yields.

    Each conftest that imports these fixtures registers them anew (tests/browser and
    tests/platform do); every registration then shares the one server and the one
    browser (two Playwright instances cannot run in one thread). The first registration set up
    is torn down last, and it closes the resource."""
    shared = request.config.__dict__.setdefault("_quorvex_browser_resources", {})
    if name in shared:
        yield shared[name]
        return
    resource = start()
    shared[name] = next(resource)
    try:
        yield shared[name]
    finally:
        del shared[name]
        resource.close()


@pytest.fixture(scope="session")
def jupyter_server(request):
    """The base URL of a JupyterLab server whose root folder holds test.ipynb and a copy of examples/."""
    yield from _once_per_session(request, "jupyter_server", _start_jupyter_server)


@pytest.fixture(scope="session")
def notebook7_server(request):
    """The base URL of a Notebook 7 server over a root folder like the JupyterLab server's."""
    yield from _once_per_session(request, "notebook7_server", lambda: _start_jupyter_server("notebook"))


# A front end to show a notebook in: `app` for `open_notebook` and `notebook_page`, and the
# base URL of its server.
FrontEnd = collections.namedtuple("FrontEnd", "app server")


@pytest.fixture(params=[pytest.param("lab", id="jupyterlab"), pytest.param("notebook", id="notebook7")])
def front_end(request):
    """JupyterLab, then Notebook 7 (a FrontEnd each). The two handle the notebook's keys apart:
    JupyterLab as a key bubbles up from the element that has the focus, Notebook 7 at the
    document before that element sees it."""
    if request.param == "lab":
        return FrontEnd("lab", request.getfixturevalue("jupyter_server"))
    return FrontEnd("notebook", request.getfixturevalue("notebook7_server"))


@pytest.fixture(scope="session")
def browser(request):
    """Headless Chromium (Debian's), driven by Playwright."""
    yield from _once_per_session(request, "browser", _start_browser)


def _start_jupyter_server(app="lab"):
    """Start a server of JupyterLab (`app="lab"`) or of Notebook 7 (`app="notebook"`) and yield
    its base URL; stop it at the end."""
    import quorvex

    module, name = {"lab": ("jupyterlab", "JupyterLab"), "notebook": ("notebook", "Notebook 7")}[app]
    if not _module_available(module):
        _unavailable(f"{name} is not installed")
    home = Path(tempfile.mkdtemp(prefix=f"qvx-{app}-"))
    root = home / "root"
    root.mkdir()
    write_notebook(root / "test.ipynb", *NOTEBOOK_CELLS)
    shutil.copytree(ROOT / "examples", root / "examples")

    package_parent = str(Path(quorvex.__file__).resolve().parents[1])
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in [package_parent, env.get("PYTHONPATH", "")] if p)
    for var, sub in [
        ("JUPYTER_CONFIG_DIR", "config"),
        ("JUPYTER_RUNTIME_DIR", "runtime"),
        ("JUPYTERLAB_SETTINGS_DIR", "settings"),
        ("JUPYTERLAB_WORKSPACES_DIR", "workspaces"),
        ("IPYTHONDIR", "ipython"),
    ]:
        env[var] = str(home / sub)
    # no news or update toasts over the page; every cell in the page (no windowing)
    settings = {
        ("apputils-extension", "notification"): {"fetchNews": "false", "checkForUpdates": False},
        ("notebook-extension", "tracker"): {"windowingMode": "none"},
    }
    for (extension, plugin), values in settings.items():
        folder = home / "settings" / "@jupyterlab" / extension
        folder.mkdir(parents=True, exist_ok=True)
        (folder / f"{plugin}.jupyterlab-settings").write_text(json.dumps(values))

    log = open(home / "server.log", "w")
    server = None
    try:
        # a port found free may be taken before the server binds it (by a kernel, or by the
        # server of another pytest worker): the server then starts again on another one
        for attempt in range(5):
            port = _free_port()
            base_url = f"http://127.0.0.1:{port}"
            log.seek(0)
            log.truncate()
            server = subprocess.Popen(
                [
                    sys.executable, "-m", module,
                    "--no-browser",
                    f"--ServerApp.port={port}",
                    "--ServerApp.port_retries=0",
                    "--ServerApp.ip=127.0.0.1",
                    "--IdentityProvider.token=",
                    "--ServerApp.password=",
                    "--ServerApp.disable_check_xsrf=True",
                    f"--ServerApp.root_dir={root}",
                    "--ServerApp.allow_root=True",
                    "--LabApp.expose_app_in_browser=True",
                    "--JupyterNotebookApp.expose_app_in_browser=True",
                ],
                env=env, cwd=root, stdout=log, stderr=subprocess.STDOUT,
            )
            if _wait_for_server(server, base_url, name, home, last_try=attempt == 4):
                break
        yield base_url
    finally:
        if server is not None:
            server.terminate()
            try:
                server.wait(timeout=15)
            except subprocess.TimeoutExpired:
                server.kill()
        log.close()
        shutil.rmtree(home, ignore_errors=True)


def _wait_for_server(server, base_url, name, home, last_try):
    """Wait until the server answers at `base_url` (True), or has ended as its port was
    taken (False, unless it was the last try); fail when it ended otherwise or did not start.
    The server is this one once it has written its runtime file, which it does once it holds
    its port (what answers on the port before may be another worker's server)."""
    log_path, info = home / "server.log", home / "runtime" / f"jpserver-{server.pid}.json"
    deadline = time.monotonic() + SERVER_START_TIMEOUT
    while True:
        if server.poll() is not None:
            log = log_path.read_text()
            if "already in use" in log and not last_try:
                return False
            pytest.fail(f"{name} exited:\n" + log, pytrace=False)
        try:
            if info.exists():
                with urllib.request.urlopen(base_url + "/api/status", timeout=2):
                    return True
        except OSError:
            pass
        if time.monotonic() > deadline:
            pytest.fail(f"{name} did not start:\n" + log_path.read_text(), pytrace=False)
        time.sleep(0.3)


def _module_available(name):
    import importlib.util

    return importlib.util.find_spec(name) is not None


def _start_browser():
    chromium = _chromium_path()
    if chromium is None:
        _unavailable("Chromium is not installed")
    try:
        from playwright.sync_api import sync_playwright
    except ImportError:
        _unavailable("the Python package playwright is not installed")
    with sync_playwright() as p:
        b = p.chromium.launch(executable_path=chromium, headless=True, args=["--no-sandbox"])
        yield b
        b.close()


@pytest.fixture(scope="session")
def artifacts():
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    return ARTIFACTS


# ---------------------------------------------------------------- pages

TIMEOUT_MS = 90_000


def put_notebook(server, path, *sources):
    """Write a notebook of code cells to the running server (its contents API)."""
    notebook = {
        "type": "notebook",
        "content": {
            "cells": [_code_cell(n, s) for n, s in enumerate(sources)],
            "metadata": {"kernelspec": {"display_name": "Python 3", "language": "python", "name": "python3"}},
            "nbformat": 4,
            "nbformat_minor": 5,
        },
    }
    request = urllib.request.Request(
        f"{server}/api/contents/{path}", data=json.dumps(notebook).encode(), method="PUT",
        headers={"Content-Type": "application/json"},
    )
    urllib.request.urlopen(request).close()


def open_notebook(opener, server, path, viewport=None, app="lab"):
    """A page showing the notebook at `path` with an idle kernel, in JupyterLab or, with
    `app="notebook"`, in Notebook 7's page. `opener` is the browser or a browser context.
    The page records JavaScript errors (page errors and console errors) in `page.errors`
    and dismisses dialogs, recording them in `page.dialogs`. One workspace per notebook,
    so no other notebook is restored."""
    from playwright.sync_api import expect

    page = opener.new_page()
    page.set_viewport_size(viewport or {"width": 1400, "height": 1000})
    page.set_default_timeout(TIMEOUT_MS)
    # assertions wait as long as actions: the kernel's work on a loaded machine can be slow
    expect.set_options(timeout=TIMEOUT_MS)
    page.errors = Notebook7Errors() if app == "notebook" else PageErrors()
    page.dialogs = []
    page.on("pageerror", lambda error: page.errors.append("page error: " + str(error)))
    page.on("console", lambda msg: msg.type == "error" and page.errors.append("console: " + msg.text))

    def on_dialog(dialog):
        page.dialogs.append(dialog.message)
        dialog.dismiss()

    page.on("dialog", on_dialog)
    if app == "notebook":
        page.goto(f"{server}/notebooks/{path}")
    else:
        workspace = "qvx-" + path.replace("/", "-").replace(".", "-")
        page.goto(f"{server}/lab/workspaces/{workspace}/tree/{path}")
    wait_for_kernel_idle(page)
    session = page.evaluate("() => window.jupyterapp.shell.currentWidget.sessionContext.session.id")
    page.on("close", lambda _: _end_session(server, session))
    return page


def wait_for_kernel_idle(page):
    """Wait until the page shows its notebook's cells and the notebook's kernel is idle."""
    page.wait_for_selector(".jp-Notebook .jp-Cell")
    page.wait_for_function(
        """() => {
            const widget = window.jupyterapp && window.jupyterapp.shell.currentWidget;
            const kernel = widget && widget.sessionContext && widget.sessionContext.session
                && widget.sessionContext.session.kernel;
            return kernel && kernel.status === 'idle';
        }"""
    )


@contextlib.contextmanager
def saving(page):
    """Run the block (a key or a command that saves the notebook), then wait until the page
    has finished the saves it began: each has reached the document's "completed" state (what
    JupyterLab's status bar shows as "Saving completed", and what Notebook 7's checkpoint
    indicator waits for) and the notebook shows no unsaved change.

    Read a saved notebook only then. Jupyter writes a notebook in place, its former text kept
    aside until the write ends; a read that meets the file half written puts that former text
    back in the file's place and moves the new one to `<name>.invalid`. The page's save is then
    lost, or, when the write ends between those two moves (it deletes the text kept aside), the
    file is gone (404) and the page's save fails."""
    page.evaluate(
        """() => {
            const context = window.jupyterapp.shell.currentWidget.context;
            const states = [];
            const record = (_, state) => { states.push(state); };
            context.saveState.connect(record);
            window.qvxSaves = { context, states, record };
        }"""
    )
    try:
        yield
        page.wait_for_function(
            """() => {
                const { context, states } = window.qvxSaves;
                const since = states.indexOf('started');
                if (since < 0) return false;
                const mine = states.slice(since);
                const begun = mine.filter((state) => state === 'started').length;
                return mine.includes('failed') || (2 * begun === mine.length && !context.model.dirty);
            }"""
        )
        states = page.evaluate("() => window.qvxSaves.states")
        assert "failed" not in states, (states, page.dialogs, page.evaluate(
            "() => [...document.querySelectorAll('.jp-Dialog')].map((dialog) => dialog.innerText)"
        ))
    finally:
        page.evaluate(
            """() => {
                const { context, record } = window.qvxSaves;
                context.saveState.disconnect(record);
                delete window.qvxSaves;
            }"""
        )


class PageErrors(list):
    """The JavaScript errors of a page, less those the front end's own code reports of itself
    (``OWN``).

    ipywidgets' Lumino wrapper of a widget's view lets go of the view as it is disposed, and a
    Lumino message that reaches the wrapper afterwards fails in its ``processMessage`` (reading
    ``processLuminoMessage`` of null). ipywidgets posts such messages itself: the resize it sends a
    box's child views once they are made, when a later change of the box's children already took
    one of them away. The page shows nothing of it. A widget that the kernel closes while the page
    still makes a view of it fails the same way, and the page then also reports that the widget
    has no comm ("no comm channel defined"), which stays an error here."""

    OWN = ("Cannot read properties of null (reading 'processLuminoMessage')",)

    def append(self, error):
        if not any(own in error for own in self.OWN):
            super().append(error)


class Notebook7Errors(PageErrors):
    """The errors of a Notebook 7 page, less the one that Notebook 7 (7.6) reports of its own
    as it starts, with no cell run yet."""

    OWN = PageErrors.OWN + ("Cannot read properties of undefined (reading 'schema')",)


def _end_session(server, session):
    """Shut the kernel of a notebook down once its page has closed. The suite opens some sixty
    notebooks, each with a kernel of 150 to 600 MB that would otherwise live until the server
    stops: on a small machine the last tests ran out of memory."""
    request = urllib.request.Request(f"{server}/api/sessions/{session}", method="DELETE")
    try:
        urllib.request.urlopen(request, timeout=60).close()
    except OSError:
        pass  # gone already, or the server has stopped


def run_all_cells(page):
    page.evaluate("window.jupyterapp.commands.execute('notebook:run-all-cells')")


@contextlib.contextmanager
def notebook_page(opener, server, path, *sources, viewport=None, app="lab"):
    """Write the notebook `path` of code cells `sources` to the server, open it (see
    open_notebook; in Notebook 7's page with `app="notebook"`), run its first cell and hand
    over the page; the page is closed at the end."""
    put_notebook(server, path, *sources)
    page = open_notebook(opener, server, path, viewport=viewport, app=app)
    try:
        run_cell(page, 0)
        yield page
    finally:
        page.close()


# ---------------------------------------------------------------- cells

def cell(page, index):
    """The code cell at `index` of the notebook shown in `page`."""
    return page.locator(".jp-Notebook .jp-CodeCell").nth(index)


def run_cell(page, index, source=None):
    """Run the code cell at `index` (its text replaced by `source` if given), wait until it
    has run and the kernel is idle again, and return the cell. A cell run before is run
    anew: its execution count is cleared first, so the wait is for this run."""
    page.evaluate(
        """([index, source]) => {
            const panel = window.jupyterapp.shell.currentWidget;
            const cell = panel.content.widgets[index];
            if (source !== null) cell.model.sharedModel.setSource(source);
            cell.model.executionCount = null;
            panel.content.activeCellIndex = index;
            return window.jupyterapp.commands.execute('notebook:run-cell');
        }""",
        [index, source],
    )
    page.wait_for_function(
        """(index) => {
            const panel = window.jupyterapp.shell.currentWidget;
            return panel.content.widgets[index].model.executionCount !== null
                && panel.sessionContext.session.kernel.status === 'idle';
        }""",
        arg=index,
    )
    return cell(page, index)


def notebook_cells(page):
    """The notebook's cells as its model holds them: [type, text] of each, in order."""
    return page.evaluate("""() => window.jupyterapp.shell.currentWidget.content.widgets.map(
        (c) => [c.model.type, c.model.sharedModel.getSource()])""")


# A long cell: it runs until the test lets it end (the file `{path}` appears).
LONG_CELL = (
    "import os, time\n"
    "print('running', flush=True)\n"
    "while not os.path.exists({path}):\n"
    "    time.sleep(0.02)\n"
    "print('done')"
)


def start_long_cell(page, index, done):
    """Run the cell at `index` as a cell that keeps the kernel busy until the file `done` (a
    Path) appears, and return once it has begun (it printed "running")."""
    from playwright.sync_api import expect

    page.evaluate(
        """([index, source]) => {
            const panel = window.jupyterapp.shell.currentWidget;
            const cell = panel.content.widgets[index];
            cell.model.sharedModel.setSource(source);
            panel.content.activeCellIndex = index;
            window.jupyterapp.commands.execute('notebook:run-cell');  // resolves once the cell has run
        }""",
        [index, LONG_CELL.format(path=json.dumps(str(done)))],
    )
    expect(cell(page, index).locator(".jp-OutputArea-output")).to_contain_text("running")


def end_long_cell(page, index, done):
    """Let the long cell at `index` end, and wait until it has."""
    from playwright.sync_api import expect

    done.touch()
    expect(cell(page, index).locator(".jp-OutputArea-output")).to_contain_text("done")


def kernel_output(page, index, source=None):
    """Run the cell at `index` (its text replaced by `source` if given) and return the text it
    printed, once the page shows it: the page may learn that the cell ran and the kernel is
    idle before it has drawn the text (one run of the browser tests read an empty output)."""
    from playwright.sync_api import expect

    output = run_cell(page, index, source).locator(".jp-OutputArea-output")
    expect(output.first).not_to_be_empty()
    return output.inner_text()


def kernel_output_once(page, index, source, expected, tries=20):
    """`kernel_output` once it prints `expected`, or what it printed at the last of `tries`
    runs: what the page sends from a widget (a click on a grid's row) reaches the kernel on
    the widgets' own channel, which a cell run right after may overtake."""
    for _ in range(tries):
        printed = kernel_output(page, index, source).strip()
        if printed == expected:
            break
    return printed


# Resolves once no element was added to or removed from the element for ten frames in a row
# (after 30 s, as it is): the kernel is done rebuilding its parts, so a click lands on a
# control that stays.
QUIET = """async (el) => {
    let changes = 0;
    const observer = new MutationObserver((records) => { changes += records.length; });
    observer.observe(el, {childList: true, subtree: true});
    const started = performance.now();
    let seen = -1, quiet = 0;
    while (performance.now() - started < 30000) {
        await new Promise((done) => requestAnimationFrame(done));
        quiet = changes === seen ? quiet + 1 : 0;
        seen = changes;
        if (quiet >= 10) break;
    }
    observer.disconnect();
}"""


def wait_quiet(locator):
    """Wait until the kernel no longer rebuilds the parts of `locator`, as the user waits for
    a view to settle before clicking in it."""
    locator.evaluate(QUIET)


def assert_no_errors(page):
    """No JavaScript error or dialog in the page, and no traceback in a cell (a failed
    background job started by a cell, such as building the interface, writes there)."""
    assert page.errors == [] and page.dialogs == [], (page.errors, page.dialogs)
    stderr = page.locator(".jp-OutputArea-output[data-mime-type='application/vnd.jupyter.stderr']")
    assert stderr.count() == 0, stderr.all_inner_texts()


# A cell that prints whether the kernel has settled (see settled_widgets) and how many
# widgets of each class live in it. JupyterLab sends the widgets' messages to a kernel
# subshell, whose thread handles them beside the cells: when a cell runs, a closing the
# page set off (a tab or form that left, see when_the_page_lets_go; what a render replaced,
# see when_the_page_releases) may still wait for the page's answer or be running in that
# thread (ipykernel's `dispatch_shell` on its stack), and a job of the background worker
# may still make or close widgets.
COUNT_WIDGETS = """\
def _widgets_once_settled():
    import collections, json, sys, threading
    from ipywidgets.widgets.widget import _instances
    from quorvex.helper.closing import waiting_for_the_page
    from quorvex.helper.utils import async_jobs
    from quorvex.widgets.page_watchers import waiting_for_the_page_release

    def handling_a_message_elsewhere():
        for thread, frame in sys._current_frames().items():
            while thread != threading.get_ident() and frame is not None:
                if frame.f_code.co_name == "dispatch_shell":
                    return True
                frame = frame.f_back
        return False

    def busy():
        waiting = waiting_for_the_page or waiting_for_the_page_release
        return handling_a_message_elsewhere() or bool(waiting) or not async_jobs.wait(0)

    settled = not busy()
    kinds = collections.Counter(type(widget).__name__ for widget in list(_instances.values()))
    print(json.dumps([settled and not busy(), kinds]))

_widgets_once_settled()"""


def settled_widgets(page, index):
    """Run the cell at `index`, which holds COUNT_WIDGETS, until the kernel has settled (no
    message of the page is being handled, no closing waits for the page, no job runs) and
    return the live widgets then, as a Counter of class names."""
    deadline = time.monotonic() + TIMEOUT_MS / 1000
    while True:
        settled, kinds = json.loads(kernel_output(page, index))
        if settled:
            return collections.Counter(kinds)
        assert time.monotonic() < deadline, f"the kernel did not settle within {TIMEOUT_MS} ms"


def collect_kernel_log(page):
    """From now on, collect the notebook kernel's messages that go to JupyterLab's log
    console (output that belongs to no cell, such as "No such comm")."""
    page.evaluate("""() => {
        const kernel = window.jupyterapp.shell.currentWidget.sessionContext.session.kernel;
        window.qvxKernelLog = [];
        kernel.iopubMessage.connect((_, msg) => {
            if (msg.header.msg_type === 'stream') window.qvxKernelLog.push(msg.content.text);
        });
    }""")


def assert_no_lost_comms(page, log_console=False):
    """The page sent no message to a widget that the kernel had closed already: no "No
    such comm" among the kernel's messages collected since ``collect_kernel_log``, nor,
    with ``log_console``, in JupyterLab's log console, which it opens."""
    from playwright.sync_api import expect

    kernel_log = page.evaluate("() => window.qvxKernelLog")
    assert not [text for text in kernel_log if "No such comm" in text], kernel_log
    if log_console:
        page.evaluate("window.jupyterapp.commands.execute('logconsole:open')")
        console = page.locator(".jp-LogConsolePanel")
        expect(console).to_be_visible()
        expect(console).not_to_contain_text("No such comm")


# ---------------------------------------------------------------- a slow link to the kernel

# The kernel's websocket, as a slow link (an init script: `context.add_init_script(SLOW_LINK)`):
# what the page sends leaves `window.qvxLink.delay` ms later, and what the kernel sends is
# handed to the page `delay` ms after it came, in order, and not while `qvxLink.held` is true
# (`qvxLink.pump()` hands on what waits once it is false again).
SLOW_LINK = """
(() => {
  const link = window.qvxLink = { delay: 0, held: false, pump: () => {} };
  const kernelSocket = (socket) => String(socket.url).includes("/channels");
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    if (!link.delay || !kernelSocket(this)) return send.call(this, data);
    setTimeout(() => { if (this.readyState === WebSocket.OPEN) send.call(this, data); }, link.delay);
  };
  const queue = [];
  let timer = null;
  link.pump = () => {
    clearTimeout(timer);
    while (queue.length && !link.held) {
      const wait = queue[0].due - performance.now();
      if (wait > 0) { timer = setTimeout(link.pump, wait); return; }
      const { handler, socket, event } = queue.shift();
      handler.call(socket, event);
    }
  };
  const onmessage = Object.getOwnPropertyDescriptor(WebSocket.prototype, "onmessage");
  Object.defineProperty(WebSocket.prototype, "onmessage", {
    configurable: true,
    get() { return onmessage.get.call(this); },
    set(handler) {
      const socket = this;
      onmessage.set.call(this, !handler || !kernelSocket(this) ? handler : (event) => {
        if (!link.delay && !link.held && !queue.length) return handler.call(socket, event);
        queue.push({ handler, socket, event, due: performance.now() + link.delay });
        link.pump();
      });
    },
  });
})();
"""

# The time of one round trip to the kernel, in ms (a kernel_info request).
ROUND_TRIP = """async () => {
    const kernel = window.jupyterapp.shell.currentWidget.sessionContext.session.kernel;
    const start = performance.now();
    await kernel.requestKernelInfo();
    return performance.now() - start;
}"""


def set_theme(page, theme):
    """Switch JupyterLab to ``theme`` ("JupyterLab Light" or "JupyterLab Dark") and wait until
    the page wears it."""
    page.evaluate(f"window.jupyterapp.commands.execute('apputils:change-theme', {{theme: '{theme}'}})")
    light = "true" if theme == "JupyterLab Light" else "false"
    page.wait_for_function(f"() => document.body.dataset.jpThemeLight === '{light}'")


def themes_and_widths(page, height=1000):
    """Show the page in JupyterLab's light and dark theme, each at 1400 and 900 px wide;
    yields ("light" or "dark", width) once the page is so."""
    for theme in ("JupyterLab Light", "JupyterLab Dark"):
        set_theme(page, theme)
        for width in (1400, 900):
            page.set_viewport_size({"width": width, "height": height})
            yield theme.split()[-1].lower(), width


# ---------------------------------------------------------------- the wrangler

def show_wrangler(page, index=0):
    """Click "Show quorvex UI" under the frame that the cell at `index` shows and return the
    wrangler's box once its transformation picker can be opened."""
    shown = cell(page, index)
    shown.get_by_role("button", name="Show quorvex UI").click()
    ui = shown.locator(".quorvex-ui")
    ui.get_by_role("button", name="Open").wait_for(state="visible")
    return ui


def show_view(ui, label):
    """Open the view `label` from the wrangler's view picker (it opens as a tab)."""
    ui.get_by_label("View").select_option(label=label)
    ui.get_by_role("button", name="Show").click()


def form(ui):
    """The transformation form open in the wrangler's side window."""
    return ui.locator(".quorvex-window:not(.quorvex-hidden) .quorvex-window-body").first


# ---------------------------------------------------------------- views in a tab

# The number of lines that the text of an element takes on the page: its text pieces that
# share a height stand on one line.
TEXT_LINES = """(el) => {
    const rects = [];
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    while (walker.nextNode()) {
        const range = document.createRange();
        range.selectNodeContents(walker.currentNode);
        rects.push(...[...range.getClientRects()].filter((r) => r.width > 0));
    }
    rects.sort((a, b) => a.top - b.top);
    let lines = 0, bottom = -Infinity;
    for (const r of rects) {
        if (r.top >= bottom - 1) { lines += 1; bottom = r.bottom; } else { bottom = Math.max(bottom, r.bottom); }
    }
    return lines;
}"""

# TEXT_LINES once the element is laid out and still: its text on the page, with the same
# lines and boxes for five frames in a row. null when the element left the page meanwhile
# (a row built anew); after 10 s, the lines as they are.
STILL_TEXT_LINES = """async (el) => {
    const lines = TEXT_LINES;
    const started = performance.now();
    let last = null, same = 0;
    while (performance.now() - started < 10000) {
        await new Promise((done) => requestAnimationFrame(done));
        if (!el.isConnected) return null;
        const count = lines(el);
        const now = JSON.stringify([count, [...el.getClientRects()].map((r) => [r.x, r.y, r.width, r.height])]);
        same = count > 0 && now === last ? same + 1 : 0;
        last = now;
        if (same >= 5) return count;
    }
    return lines(el);
}""".replace("TEXT_LINES", TEXT_LINES)


def text_lines(locator):
    """The number of lines that the text of `locator` takes once the page has laid it out
    and it stays so: measured right after the element shows, it may be caught while its row
    is built anew (no text on the page yet, or in an element about to be replaced)."""
    for _ in range(10):
        count = locator.evaluate(STILL_TEXT_LINES)
        if count is not None:
            return count
    raise AssertionError(f"{locator} kept being replaced")


# The box of `part` inside a plotly figure once the figure is drawn at its box's width and
# stays still for five frames: the page draws a self-sizing figure again at its box's width
# just after it first shows, so a box measured earlier is where the user no longer sees it.
STILL_FIGURE_PART = """async (figure, part) => {
    const started = performance.now();
    let last = null, same = 0;
    while (performance.now() - started < 30000) {
        await new Promise((done) => requestAnimationFrame(done));
        const layout = figure._fullLayout, found = figure.querySelector(part);
        const fitted = layout && (!layout.autosize || (figure.layout && figure.layout.width)
            || Math.abs(figure.getBoundingClientRect().width - layout.width) <= 1);
        const r = found && found.getBoundingClientRect();
        const now = r && JSON.stringify([r.x, r.y, r.width, r.height]);
        same = fitted && now && now === last ? same + 1 : 0;
        last = now;
        if (same >= 5) return {x: r.x, y: r.y, width: r.width, height: r.height};
    }
    return null;
}"""


def still_figure_box(figure, part):
    """The bounding box of `part` (a selector) in the plotly figure `figure` once the figure
    has its final width and has stopped moving, as the user sees it before pointing at it."""
    box = figure.evaluate(STILL_FIGURE_PART, part)
    assert box is not None, f"{figure} kept moving or was never drawn at its width"
    return box


# Resolves once the boxes of the parts `selector` finds inside the element, and how wide their
# text is, stay the same for five frames in a row (after 10 s, as they are): a tab bar lays its
# labels out again for a frame or more after the window or the tab in front changes.
PARTS_STILL = """async (el, selector) => {
    const started = performance.now();
    let last = null, same = 0;
    while (performance.now() - started < 10000) {
        await new Promise((done) => requestAnimationFrame(done));
        const now = JSON.stringify([...el.querySelectorAll(selector)].map((part) => {
            const r = part.getBoundingClientRect();
            return [r.x, r.y, r.width, r.height, part.scrollWidth];
        }));
        same = now === last ? same + 1 : 0;
        last = now;
        if (same >= 5) return;
    }
}"""


def wait_still(locator, selector):
    """Wait until the parts `selector` of `locator` are laid out and stand still, as the user
    sees them before reading them."""
    locator.evaluate(PARTS_STILL, selector)


def select_having(view, option_text):
    """The single-choice drop-downs of `view` that offer `option_text`."""
    return view.locator(".quorvex-singleselect select", has=view.page.locator("option", has_text=option_text))


def add_plot_property(view, label):
    """Pick the property `label` in the plot creator's property search and wait for its row, as
    the user does before the next pick (the search's options change with each property added)."""
    from playwright.sync_api import expect

    view.locator(".quorvex-multiselect select[title='Search properties']").select_option(label=label)
    expect(view.locator(".quorvex-block-name", has_text=label).first).to_be_visible()


def add_pivot_property(view, label):
    """Pick the property `label` in the pivot table's "Add property" and wait until the select
    offers it no more: the kernel has added its row, whose fields the test fills next."""
    import re

    from playwright.sync_api import expect

    select_having(view, "Add property").select_option(label=label)
    picked = select_having(view, "Add property").locator("option").filter(has_text=re.compile(f"^{re.escape(label)}$"))
    expect(picked).to_have_count(0)


def type_and_enter(field, text):
    """Click into `field`, type `text` and press Enter, as the user does. The click tells the
    page that the user went into the field (text put in without a key or a click does not): a
    focus that the page asked for earlier, such as that of the new empty row an Enter adds, and
    that comes only now is then dropped, instead of taking the text or the Enter away from
    `field`."""
    field.click()
    field.fill(text)
    field.press("Enter")


# Colour helpers for scripts that judge contrast, spliced in where a script says COLOURS:
# rgba(css) -> [r, g, b, a]; over(top, under) blends a colour over an opaque one; behind(el)
# is the opaque colour the page shows behind el (white under transparent layers); ratio(a, b)
# is the contrast ratio of two opaque colours.
COLOURS = """
    const rgba = (text) => {
        const v = (text.match(/[\\d.]+/g) || ['0', '0', '0', '0']).map(Number);
        return v.length === 3 ? [...v, 1] : v;
    };
    const luminance = ([r, g, b]) => {
        const c = (x) => { x /= 255; return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4; };
        return 0.2126 * c(r) + 0.7152 * c(g) + 0.0722 * c(b);
    };
    const over = (top, under) => top.slice(0, 3).map((c, i) => c * top[3] + under[i] * (1 - top[3]));
    const behind = (el) => {
        const layers = [];
        for (let up = el; up; up = up.parentElement) {
            const bg = rgba(getComputedStyle(up).backgroundColor);
            if (bg[3] > 0) layers.push(bg);
            if (bg[3] >= 1) break;
        }
        let colour = [255, 255, 255];
        for (const layer of layers.reverse()) colour = over(layer, colour);
        return colour;
    };
    const ratio = (a, b) => {
        const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
        return (x + 0.05) / (y + 0.05);
    };
"""


# ---------------------------------------------------------------- a grid's header menus

def header_menu(page, canvas, end, item):
    """Chooses ``item`` in the header menu of the column whose right edge is ``end`` pixels
    from the grid's left."""
    canvas.scroll_into_view_if_needed()
    box = canvas.bounding_box()
    page.mouse.click(box["x"] + end - 8, box["y"] + 10)  # the column's menu icon
    page.get_by_text(item, exact=True).click()


def filter_by_condition(page, canvas, end, operator, value):
    """Filters the column whose right edge is ``end`` by its header menu's condition dialog."""
    header_menu(page, canvas, end, "Filter by condition...")
    dialog = page.locator(".ipydatagrid-filterMenu")
    dialog.locator("select").select_option(operator)
    dialog.locator("input[type=text]:visible").fill(value)
    dialog.get_by_role("button", name="Apply").click()


# Moves the pointer along one row of a grid (its header's or a row of values, y pixels below
# its top) and returns the texts its cells tell (the cell tips' title), once it tells any:
# what a user reads hovering the row's cells.
HOVER_ROW = """([selector, dy]) => {
    const host = document.querySelector(selector);
    const box = host.getBoundingClientRect();
    const seen = [];
    for (let x = box.left + 2; x < box.right - 2; x += 4) {
        const y = box.top + dy;
        const target = document.elementFromPoint(x, y);
        if (!target || !host.contains(target)) continue;
        target.dispatchEvent(new MouseEvent("mousemove", {clientX: x, clientY: y, bubbles: true}));
        if (host.title && !seen.includes(host.title)) seen.push(host.title);
    }
    return seen.length ? seen : null;
}"""


# The columns of the header on screen: [name, left, right] of each, in pixels from the grid's
# left, found by moving the pointer along the header and reading what its cells tell. None
# until the grid is drawn across its box: a grid placed on the page draws at a small size
# first, scrolled to the end of that size, and at its box's width once the page has measured it.
HEADER_SPANS = """(selector) => {
    const host = document.querySelector(selector);
    const box = host.getBoundingClientRect();
    const edge = document.elementFromPoint(box.right - 25, box.top + 10);  // left of the scroll bar
    if (!edge || edge.tagName !== "CANVAS" || !host.contains(edge)) return null;
    const spans = [];
    for (let x = box.left + 1; x < box.right - 1; x += 2) {
        const y = box.top + 10;
        const target = document.elementFromPoint(x, y);
        if (!target || !host.contains(target)) continue;
        host.title = "";
        target.dispatchEvent(new MouseEvent("mousemove", {clientX: x, clientY: y, bubbles: true}));
        const name = host.title;
        const last = spans[spans.length - 1];
        if (last && last[0] === name) last[2] = x - box.left;
        else if (name) spans.push([name, x - box.left, x - box.left]);
    }
    return spans.length ? spans : null;
}"""
