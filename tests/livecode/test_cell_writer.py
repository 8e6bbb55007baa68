"""The cell writer: the live code export carried to the notebook cell that showed the frame.

The kernel side is tested here (the cell id taken from the request that displayed the
frame, the writes the writer keeps for the page, the cell's code handed back at the first write);
the front-end module runs under Node against a stand-in of JupyterLab's widget model
and notebook model. The real page is tests/browser/test_live_code_in_cell.py.
"""
import json
import shutil
import subprocess
import threading

import pytest

from quorvex.cell_writer import INITIAL_CODE_MESSAGE, CellWriter, displaying_cell_id
from waits import TIMEOUT

pytestmark = pytest.mark.usefixtures("sync")


def request(msg_type, metadata):
    return {"header": {"msg_type": msg_type}, "metadata": metadata, "content": {}}


@pytest.mark.parametrize(
    "parent, expected",
    [
        pytest.param(request("execute_request", {"cellId": "c-1"}), "c-1", id="notebook cell"),
        pytest.param(request("execute_request", {}), "", id="front end without cell ids"),
        pytest.param(request("comm_msg", {"cellId": "c-1"}), "", id="widget event"),
        pytest.param(request("execute_request", {"cellId": 7}), "", id="id not text"),
        pytest.param(request("execute_request", None), "", id="no metadata"),
        pytest.param({}, "", id="no request (plain IPython)"),
    ],
)
def test_displaying_cell_id(parent, expected):
    assert displaying_cell_id(parent) == expected


def test_a_background_job_sees_the_cell_that_submitted_it(monkeypatch):
    """The interface is built by a job in the worker thread; by then the kernel may
    handle the next cell ("Run all"). The job still finds its own cell."""
    from quorvex.helper import utils

    class Kernel:
        parent = request("execute_request", {"cellId": "first"})

        def get_parent(self, channel=None):
            return self.parent

    kernel = Kernel()
    monkeypatch.setattr(utils, "_kernel", lambda: kernel)
    seen, started, go_on = [], threading.Event(), threading.Event()

    def job():
        started.set()
        go_on.wait(TIMEOUT)
        seen.append(displaying_cell_id())

    with utils.async_jobs.use("thread"):
        utils.execute_asynchronously(job)
        assert started.wait(TIMEOUT)
        kernel.parent = request("execute_request", {"cellId": "second"})
        go_on.set()
        assert utils.async_jobs.wait(TIMEOUT)
    assert seen == ["first"]
    assert displaying_cell_id() == "second"  # outside the worker: the request handled now


def test_the_wrangler_writes_through_the_cell_writer_and_keeps_the_first_cell_code(interface, monkeypatch):
    from quorvex.helper import utils
    from quorvex.transformations.dunsome import Dunsome
    from quorvex.wrangler import Wrangler

    hobrick, df, _ = interface
    monkeypatch.setattr(utils, "current_parent", lambda: request("execute_request", {"cellId": "cell-9"}))
    wrangler = Wrangler(hobrick=hobrick, parent_tabs=hobrick.wrangler.parent_tabs)
    writer = wrangler.grid.writer
    assert isinstance(writer, CellWriter) and writer.cell_id == "cell-9"
    assert writer.newest_write == {} and writer.applied == 0

    step = Dunsome(hobrick=hobrick)
    step.input_.value = "df.head(2)"
    step.execute()
    export = "df = df.head(2)\ndf"
    assert writer.newest_write == {"type": "qvx_live_code_export", "code_export": export, "initial_user_code": "",
                                   "cell_id": "cell-9", "writer": writer.model_id, "number": 1}
    assert writer.code == export

    # the front end read the cell's code at its first write: later messages carry it
    writer._handle_custom_msg({"type": INITIAL_CODE_MESSAGE, "code": "df"}, [])
    assert hobrick.get_initial_user_code() == "df"
    writer._handle_custom_msg({"type": INITIAL_CODE_MESSAGE, "code": "edited later"}, [])
    writer._handle_custom_msg({"type": "something else", "code": "x"}, [])
    assert hobrick.get_initial_user_code() == "df"
    hobrick.undo()
    assert writer.newest_write["code_export"] == "" and writer.newest_write["initial_user_code"] == "df"
    assert writer.newest_write["number"] == 2
    assert writer.code == ""


def test_without_a_front_end_nothing_fails(interface):
    from quorvex.transformations.dunsome import Dunsome

    hobrick, _, _ = interface
    writer = hobrick.wrangler.grid.writer
    assert writer.cell_id == ""  # no kernel: no cell
    step = Dunsome(hobrick=hobrick)
    step.input_.value = "df.head(1)"
    step.execute()
    assert writer.code == "df = df.head(1)\ndf" and writer.status == ""


@pytest.fixture
def show(monkeypatch):
    """show(obj): the interface that showing `obj` as a cell's value displays."""
    from quorvex.helper import seldane

    displayed = []
    monkeypatch.setattr(seldane, "display", displayed.append)

    def show_(obj):
        obj._ipython_display_()
        return displayed[-1]

    return show_


def a_view_over(hobrick):
    from quorvex.helper.seldane import TabViewable

    class View(TabViewable):
        def render(self):
            self.set_content()

    return View(hobrick=hobrick)


@pytest.mark.parametrize("shown_again", [
    pytest.param(lambda step: step, id="the kept step"),
    pytest.param(lambda step: a_view_over(step.hobrick), id="a view over its manager"),
])
def test_an_interface_shown_over_a_manager_with_steps_shows_their_code_from_the_start(show, shown_again):
    """A cell that shows a kept step again (or a view over its manager) makes a new interface
    over the manager: its live code shows the steps' code at once, as its history does, and
    "Copy code" copies it. Nothing is written into that cell before the next change."""
    import pandas as pd

    from quorvex.transformations.pellory import Pellory

    small = pd.DataFrame({"price": [1.0, 2.5], "units": [4, 2]})
    t = Pellory(df=small, symbols={"small": small})
    show(t)
    first = t.hobrick.wrangler
    t.new_column_input.value, t.formula_input.value = "total", "price * units"
    t.execute()
    more = first.open_transformation(Pellory)
    more.new_column_input.value, more.formula_input.value = "twice", "total * 2"
    more.execute()
    code = first.grid.messages[-1]["code_export"]
    assert "twice" in code

    section = show(shown_again(t))
    wrangler = section.tab_windows[0].viewable
    assert wrangler is t.hobrick.wrangler and wrangler is not first
    assert wrangler.steps_html.value == "2 steps"
    assert wrangler.grid.value == first.grid.value
    assert wrangler.grid.writer.code == code
    assert wrangler.grid.messages == []


# ---------------------------------------------------------------- the front-end module

# Runs the writer's ES module under Node with stand-in widget models (anywidget hands the
# writer's initialize and each view a model of its own over one state) whose widget manager
# holds a notebook of cells. The scenario's actions, in order: "heard" (the kernel makes a
# write while the page listens), "missed" (the kernel made it before the page came),
# "applied" (an earlier page applied the newest write), "render" (the page shows a view of
# the writer), "restore" (a page that comes back restores the writer's model from the
# kernel's state: its initialize runs), "load" (the notebook's cells are loaded, with
# `loaded=False` not before), "edit" (the user types the cell's text). Prints what happened.
NODE_HARNESS = r"""
const [esmPath, scenarioJson] = process.argv.slice(2);
const scenario = JSON.parse(scenarioJson);
const element = () => ({ classList: { add() {}, toggle() {} }, addEventListener() {}, append() {} });
globalThis.document = { createElement: element };
const widget = (await import(esmPath)).default;
const cells = scenario.cells.map(([id, source]) => ({
  id, source, setSource(text) { this.source = text; },
}));
const state = { cell_id: scenario.cell_id, status: "", code: "", newest_write: {}, applied: 0 };
const handlers = {};
const sentBack = [];
let load;
const ready = scenario.loaded ? Promise.resolve() : new Promise((resolve) => { load = resolve; });
let loaded = scenario.loaded;
const sharedModel = { get cells() { return loaded ? cells : []; } };
const manager = scenario.notebook ? { context: { model: { sharedModel }, ready } } : {};
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
const model = () => ({
  get: (key) => state[key],
  set: (key, value) => { state[key] = value; },
  save_changes() {},
  send: (content) => sentBack.push(content),
  on: (name, callback) => { (handlers[name] = handlers[name] || []).push(callback); },
  off() {},
  widget_manager: manager,
});
widget.initialize({ model: model() });
await settled();
let number = 0;
const statuses = [];
for (const [action, argument] of scenario.actions) {
  if (action === "heard" || action === "missed") {
    number += 1;
    state.newest_write = { type: "qvx_live_code_export", cell_id: scenario.cell_id, writer: "w1", number, ...argument };
    if (action === "heard") for (const handler of handlers["change:newest_write"] || []) handler();
  } else if (action === "applied") {
    state.applied = number;
  } else if (action === "render") {
    widget.render({ model: model(), el: element() });
  } else if (action === "restore") {
    widget.initialize({ model: model() });
  } else if (action === "load") {
    loaded = true;
    load();
  } else if (action === "edit") {
    cells.find((cell) => cell.id === scenario.cell_id).source = argument;
  }
  await settled();
  statuses.push(state.status);
}
console.log(JSON.stringify({ sources: cells.map((c) => c.source), statuses, sentBack, applied: state.applied }));
"""

USER = "df = load()\ndf"


def export(code, initial=""):
    return {"code_export": code, "initial_user_code": initial}


def heard(code, initial=""):
    return ["heard", export(code, initial)]


def missed(code, initial=""):
    return ["missed", export(code, initial)]


RENDER, APPLIED, RESTORE, LOAD = ["render", None], ["applied", None], ["restore", None], ["load", None]

FRONT_END_CASES = [
    pytest.param(
        dict(cell_id="b", cells=[["a", "x = 1"], ["b", USER]], actions=[heard("s1\ndf"), heard("s1\ns2\ndf")]),
        [["x = 1", USER + "\ns1\ns2\ndf"]], ["written", "written"], [USER],
        id="first write reads the cell once; other cells untouched",
    ),
    pytest.param(
        dict(cell_id="b", cells=[["b", USER + "\n"]], actions=[heard("s1\ndf"), heard("")]),
        [[USER + "\n"]], ["written", "written"], [USER + "\n"],
        id="empty export gives back the user's code; no doubled line break",
    ),
    pytest.param(
        dict(cell_id="b", cells=[["b", USER + "\nold\ndf"]], actions=[heard("s1\ndf", initial=USER)]),
        [[USER + "\ns1\ndf"]], ["written"], [],
        id="the manager's initial code wins over the cell's text",
    ),
    pytest.param(
        dict(cell_id="gone", cells=[["b", USER]], actions=[heard("s1\ndf")]),
        [[USER]], ["missing"], [], id="copied or cut cell: not found",
    ),
    pytest.param(
        dict(cell_id="", cells=[["b", USER]], actions=[heard("s1\ndf")]),
        [[USER]], ["no-cell"], [], id="no cell id (a widget event)",
    ),
    pytest.param(
        dict(cell_id="b", cells=[["b", USER]], actions=[heard("s1\ndf")], notebook=False),
        [[USER]], ["no-notebook"], [], id="console or other front end: no notebook model",
    ),
    pytest.param(
        dict(cell_id="b", cells=[["b", USER]], actions=[missed("s1\ndf"), RENDER, heard("s1\ns2\ndf")]),
        [[USER + "\ns1\ns2\ndf"]], ["", "written", "written"], [USER],
        id="a write made while the page was away is applied when a view shows; the cell read once",
    ),
    pytest.param(
        dict(cell_id="b", cells=[["b", USER + "\ns1\ndf\n# mine"]],
             actions=[missed("s1\ndf", initial=USER), APPLIED, RENDER, missed("s1\ns2\ndf", initial=USER), RENDER]),
        [[USER + "\ns1\ns2\ndf"]], ["", "", "", "", "written"], [],
        id="a write an earlier page applied is not applied again; a newer one is",
    ),
    pytest.param(
        dict(cell_id="b", cells=[["b", USER]], actions=[heard("s1\ndf"), ["edit", USER + "\n# mine"], RENDER, RENDER]),
        [[USER + "\n# mine"]], ["written", "written", "written", "written"], [USER],
        id="views shown after a write apply it no more",
    ),
    pytest.param(
        dict(cell_id="b", cells=[["b", USER]],
             actions=[missed("s1\ndf"), RESTORE, ["edit", USER + "\ns1\ndf\n# mine"], RENDER]),
        [[USER + "\ns1\ndf\n# mine"]], ["", "written", "written", "written"], [USER],
        id="a write made while the page was away is applied when the page restores the writer, shown or not; once",
    ),
    pytest.param(
        dict(cell_id="b", cells=[["b", USER]], actions=[missed("s1\ndf"), RESTORE, LOAD], loaded=False),
        [[USER + "\ns1\ndf"]], ["", "", "written"], [USER],
        id="a writer restored before the notebook's cells are loaded: applied once they are",
    ),
    pytest.param(
        dict(cell_id="b", cells=[["a", "x = 1"]], actions=[missed("s1\ndf"), RESTORE]),
        [["x = 1"]], ["", ""], [],
        id="another notebook on the kernel restores the writer: it says nothing and leaves the write",
    ),
    pytest.param(
        dict(cell_id="b", cells=[["b", USER]], actions=[missed("s1\ndf"), RESTORE], notebook=False),
        [[USER]], ["", ""], [],
        id="a console restores the writer: it says nothing and leaves the write",
    ),
]


@pytest.mark.parametrize("scenario, sources, statuses, initial_codes", FRONT_END_CASES)
def test_front_end_module_writes_the_cell(tmp_path, scenario, sources, statuses, initial_codes):
    from quorvex.cell_writer import _ESM

    node = shutil.which("node")
    if node is None:
        pytest.skip("Node is not installed")
    scenario.setdefault("notebook", True)
    scenario.setdefault("loaded", True)
    (tmp_path / "writer.mjs").write_text(_ESM)
    (tmp_path / "harness.mjs").write_text(NODE_HARNESS)
    run = subprocess.run(
        [node, str(tmp_path / "harness.mjs"), str(tmp_path / "writer.mjs"), json.dumps(scenario)],
        capture_output=True, text=True, timeout=TIMEOUT,
    )
    assert run.returncode == 0, run.stderr
    result = json.loads(run.stdout)
    assert [result["sources"]] == sources
    assert result["statuses"] == statuses
    assert [m["code"] for m in result["sentBack"]] == initial_codes
    assert all(m["type"] == INITIAL_CODE_MESSAGE for m in result["sentBack"])
    # the newest write once written into the cell; a page that cannot write it leaves it to another
    writes = [action for action, _ in scenario["actions"] if action in ("heard", "missed")]
    assert result["applied"] == (len(writes) if statuses[-1] == "written" else 0)
