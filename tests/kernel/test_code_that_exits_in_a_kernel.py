"""In a real kernel, as JupyterLab drives it, `exit()` or `quit()` typed into a custom code
step is that step's error: the kernel goes on, with every frame and step of the session.
There `exit` and `quit` are the kernel's own (they ask the kernel to end once the running
request returns), not Python's. A cell that calls `exit()` still ends the kernel.

The kernel is ipykernel started through jupyter_client; cells carry cell ids, a click is the
comm message the page sends, and what the interface holds is read by silent queries that
are kept out of the history."""
import ast
import json
import os
import sys
import time
import uuid
from pathlib import Path

import pytest

jupyter_client = pytest.importorskip("jupyter_client")
pytest.importorskip("ipykernel")

import quorvex  # noqa: E402  (the kernel imports the same tree)

# the longest a kernel may take to answer before the test gives up on it: a bound on a
# failure, not a speed goal
PATIENCE = 120.0


class KernelEnded(AssertionError):
    pass


class Kernel:
    """ipykernel on the tested tree, driven through jupyter_client."""

    def __init__(self, folder):
        from jupyter_client.kernelspec import KernelSpecManager
        from jupyter_client.manager import KernelManager

        specs = folder / "kernels"
        (specs / "qvx").mkdir(parents=True)
        argv = [sys.executable, "-m", "ipykernel_launcher", "-f", "{connection_file}"]
        (specs / "qvx" / "kernel.json").write_text(json.dumps({"argv": argv, "display_name": "qvx", "language": "python"}))
        env = dict(os.environ)
        tree = str(Path(quorvex.__file__).resolve().parent.parent)
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [tree, env.get("PYTHONPATH")]))
        env["IPYTHONDIR"] = str(folder / "ipython")
        self.manager = KernelManager(
            kernel_name="qvx",
            kernel_spec_manager=KernelSpecManager(kernel_dirs=[str(specs)]),
            connection_file=str(folder / "connection.json"),
        )
        self.manager.start_kernel(env=env)
        self.client = self.manager.client()
        self.client.start_channels()
        self.client.wait_for_ready(timeout=PATIENCE)

    def stop(self):
        self.client.stop_channels()
        if self.manager.is_alive():
            self.manager.shutdown_kernel(now=True)

    def _send(self, kind, content, metadata=None):
        message = self.client.session.msg(kind, content, metadata=metadata or {})
        self.client.shell_channel.send(message)
        return message["header"]["msg_id"]

    def _reply(self, msg_id):
        """The reply to ``msg_id``; KernelEnded when the kernel process ends first."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            if not self.manager.is_alive():
                raise KernelEnded("the kernel ended")
            try:
                reply = self.client.get_shell_msg(timeout=0.5)
            except Exception:  # nothing yet
                continue
            if reply["parent_header"].get("msg_id") == msg_id:
                return reply["content"]
        raise AssertionError("the kernel gave no answer")

    def run(self, source, cell_id=None):
        """Run a cell as JupyterLab does (with its cell id); the execute reply."""
        content = {"code": source, "silent": False, "store_history": True, "user_expressions": {},
                   "allow_stdin": False, "stop_on_error": True}
        reply = self._reply(self._send("execute_request", content, {"cellId": cell_id or str(uuid.uuid4())}))
        assert reply["status"] == "ok", reply
        return reply

    def query(self, source, answer="_qvx_answer"):
        """Run ``source`` silently, out of the history, and read ``answer`` back; with the
        execute reply."""
        content = {"code": source, "silent": True, "store_history": False, "user_expressions": {"answer": answer},
                   "allow_stdin": False, "stop_on_error": False}
        reply = self._reply(self._send("execute_request", content))
        assert reply["status"] == "ok", reply
        value = reply["user_expressions"]["answer"]
        assert value["status"] == "ok", value
        return ast.literal_eval(value["data"]["text/plain"]), reply

    def comm(self, model_id, data):
        """A message of the page to the widget ``model_id``."""
        self._send("comm_msg", {"comm_id": model_id, "data": data})

    def type_text(self, model_id, text):
        self.comm(model_id, {"method": "update", "state": {"value": text}, "buffer_paths": []})

    def click(self, model_id):
        self.comm(model_id, {"method": "custom", "content": {"event": "click"}})

    def ended(self):
        """Whether the kernel process ends (without being asked by the test)."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            if not self.manager.is_alive():
                return True
            time.sleep(0.1)
        return False


@pytest.fixture
def kernel(tmp_path):
    kernel = Kernel(tmp_path)
    yield kernel
    kernel.stop()


SETUP = """\
import pandas as pd
import quorvex as qvx
from quorvex import config
config.SHOW_QUORVEX_UI = True
df = pd.DataFrame({"a": [1, 2, 3]})"""

# opens a custom code step in the side window of the interface shown, and answers the model
# ids of its code field and of its Execute button
OPEN_STEP = """\
from quorvex.helper.utils import async_jobs as _qvx_jobs
assert _qvx_jobs.wait(60)
import ipywidgets as _qvx_widgets
from quorvex.helper.seldane import TabSection as _qvx_section
from quorvex.transformations.dunsome import Dunsome as _qvx_dunsome
(_qvx_hobrick,) = {w.hobrick for w in list(_qvx_widgets.widgets.widget._instances.values())
                   if isinstance(w, _qvx_section)}
_qvx_step = _qvx_hobrick.wrangler.open_transformation(_qvx_dunsome)
_qvx_answer = (_qvx_step.input_.model_id, _qvx_step.execute_button.model_id)"""

# once the step's work is done: the manager's steps, its frame's columns, the form's error,
# the columns of the user's `df`, and whether the kernel is to end once this request returns
STATE = """\
assert _qvx_jobs.wait(60)
_qvx_answer = (len(_qvx_hobrick.transformations), list(_qvx_hobrick.get_current_df().columns),
               _qvx_step.outlet.error_message, list(df.columns), get_ipython().exit_now)"""


def test_exit_typed_into_a_custom_code_step_is_its_error_and_the_kernel_goes_on(kernel):
    kernel.run(SETUP)
    kernel.run("df")  # the interface
    (field, execute), _ = kernel.query(OPEN_STEP)
    kernel.type_text(field, "df = df.assign(ok=1)")
    kernel.click(execute)
    (steps, columns, error, names_frame, ending), _ = kernel.query(STATE)
    assert (steps, columns, error, names_frame, ending) == (1, ["a", "ok"], None, ["a", "ok"], False)

    (field, execute), _ = kernel.query(OPEN_STEP)
    for code in ["exit()", "quit()", "exit(keep_kernel=True)"]:
        kernel.type_text(field, code)
        kernel.click(execute)
        try:
            (steps, columns, error, names_frame, ending), reply = kernel.query(STATE)
            next_reply = kernel.run("len(df)")  # the next cell gets its answer
        except KernelEnded:
            pytest.fail(f"{code} typed into a custom code step ended the kernel")
        assert not ending, f"{code} typed into a custom code step ends the kernel"
        assert "SystemExit" in (error or ""), code  # the form shows it
        assert (steps, columns, names_frame) == (1, ["a", "ok"], ["a", "ok"])  # the earlier step stays
        assert reply["payload"] == next_reply["payload"] == []  # nothing asks the page to end the kernel

    kernel.type_text(field, "df = df.assign(more=2)")
    kernel.click(execute)
    (steps, columns, error, names_frame, ending), _ = kernel.query(STATE)
    assert (steps, columns, error, names_frame, ending) == (2, ["a", "ok", "more"], None, ["a", "ok", "more"], False)
    assert kernel.run("print(len(df))")["status"] == "ok"

    # the user's own exit() in a cell ends the kernel, as asked
    reply = kernel.run("exit()")
    assert [payload["source"] for payload in reply["payload"]] == ["ask_exit"]
    assert kernel.ended()
