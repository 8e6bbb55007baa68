"""A real ipykernel, driven through jupyter_client as JupyterLab drives it.

Cells go as ``execute_request`` messages whose metadata names the cell ("cellId"), so the
kernel's own hooks run (IPython's "pre_run_cell" and "post_run_cell", the event loop after
each message). The harness keeps the widget models the kernel opened, as the page's widget
manager does, from the ``comm_open``, ``comm_msg`` and ``comm_close`` messages it receives;
a click or typing goes back as a ``comm_msg`` to the widget's comm, as a page sends it.
As the page's widget manager does, the harness tells the kernel how many views of a widget it
shows where the widget has the kernel count them (``_view_count``: a tab, a figure, quorvex's
page watchers), every widget below a cell's outputs being shown, and a cell's outputs cleared
as the cell runs again; and it answers a release watch's questions ("release?") once it shows
none of the widgets asked about, with nothing more on its way for them, as the watch's page
script does (``unanswered`` holds the answers back; ``answer_from`` has a second page on the same
notebook, a connection of its own, answer too). Nothing here calls into
quorvex: what the tests look at in the kernel they read through ``kernel_probe`` (imported by
the kernel), in silent executions that IPython's hooks and output cache never see."""
import ast
import contextlib
import itertools
import os
import queue
import time
from pathlib import Path

import quorvex
from waits import TIMEOUT  # also what a loaded machine may take to answer one message
_TESTS = Path(__file__).resolve().parent


class KernelDied(AssertionError):
    pass


class NoReply(TimeoutError):
    """The kernel sent no reply to the request ``msg_id``."""

    def __init__(self, msg_id, timeout):
        super().__init__(f"no reply to {msg_id} in {timeout} s")
        self.msg_id = msg_id


class Kernel:
    """One kernel process. ``run(source, cell=...)`` runs a cell, ``click``/``type`` act on a
    widget as the page would, ``probe(expression)`` evaluates ``kernel_probe``'s functions."""

    def __init__(self, stderr=None, cwd=None):
        """``stderr``: a file that receives what the kernel process writes to its stderr; ``cwd``:
        the folder the kernel starts in (JupyterLab's is the notebook's)."""
        from jupyter_client import KernelManager

        env = dict(os.environ)
        package_parent = str(Path(quorvex.__file__).resolve().parent.parent)
        env["PYTHONPATH"] = os.pathsep.join(p for p in [package_parent, str(_TESTS), env.get("PYTHONPATH", "")] if p)
        self.manager = KernelManager(kernel_name="python3")
        options = {key: value for key, value in (("stderr", stderr), ("cwd", cwd)) if value is not None}
        self.manager.start_kernel(env=env, **options)
        self.client = self.manager.client()
        self.client.start_channels()
        self.client.wait_for_ready(timeout=TIMEOUT)
        self.models = {}  # model id -> state, as the page's widget manager keeps them
        self.outputs = {}  # cell id -> the outputs of its last run
        # cell id -> what its last run wrote (stdout, stderr) once the kernel was idle after it:
        # a background job's prints and warnings, whose parent is the cell's request
        self.written_later = {}
        self._ended_runs = {}  # request id -> cell id, of the cells' last runs that have ended
        self._questions = []  # (release watch, token) the page has still to answer
        self._answering = True
        self._cells = itertools.count(1)
        self.probe("0")  # the probe's module, loaded before any count

    def close(self):
        try:
            self.client.stop_channels()
        finally:
            self.manager.shutdown_kernel(now=True)

    # ------------------------------------------------------------ messages

    def _send(self, msg_type, content, metadata=None, page=None):
        """Send a message; ``page``: the session of another page's connection, which the kernel
        reads from the message's header."""
        message = self.client.session.msg(msg_type, content, metadata=metadata or {})
        if page is not None:
            message["header"]["session"] = page
        self.client.shell_channel.send(message)
        return message["header"]["msg_id"]

    def _handled(self, msg_id):
        """Read iopub until the kernel is idle after ``msg_id``; returns that message's outputs."""
        outputs, deadline = [], time.monotonic() + TIMEOUT
        while True:
            if not self.manager.is_alive():
                raise KernelDied("the kernel process has ended")
            try:
                message = self.client.get_iopub_msg(timeout=min(1.0, max(0.01, deadline - time.monotonic())))
            except queue.Empty:
                if time.monotonic() > deadline:
                    raise TimeoutError(f"no answer to {msg_id} in {TIMEOUT} s")
                continue
            self._keep(message)
            if message["parent_header"].get("msg_id") != msg_id:
                continue
            kind, content = message["msg_type"], message["content"]
            if kind == "status" and content["execution_state"] == "idle":
                return outputs
            if kind in ("stream", "display_data", "execute_result", "error", "clear_output"):
                if kind == "clear_output":
                    outputs.clear()
                else:
                    outputs.append(message)

    def wait(self, condition, what="the page to show it"):
        """Read what the kernel sends (as the page does, keeping its models) until
        ``condition()`` holds: what the user waits for (a background job's widgets)."""
        deadline = time.monotonic() + TIMEOUT
        while not condition():
            if not self.manager.is_alive():
                raise KernelDied("the kernel process has ended")
            if time.monotonic() > deadline:
                raise TimeoutError(f"waited {TIMEOUT} s for {what}")
            try:
                self._keep(self.client.get_iopub_msg(timeout=0.2))
            except queue.Empty:
                pass
        while True:  # and what came with it
            try:
                self._keep(self.client.get_iopub_msg(timeout=0.05))
            except queue.Empty:
                break
        self._as_the_page()

    def _reply(self, msg_id, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.manager.is_alive():
                raise KernelDied("the kernel process has ended")
            try:
                reply = self.client.get_shell_msg(timeout=1.0)
            except queue.Empty:
                continue
            if reply["parent_header"].get("msg_id") == msg_id:
                if reply["content"]["status"] == "error" and reply["parent_header"].get("msg_type") == "execute_request":
                    self._past_the_abort()
                return reply["content"]
        raise NoReply(msg_id, timeout)

    def _past_the_abort(self):
        """After a cell's error the kernel aborts the cells that reach it before it has let go of
        what was queued then (the notebook's "stop on error"); a user's next cell comes later. Wait,
        by empty silent requests, until a request runs again."""
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            msg_id = self._send("execute_request", dict(code="", silent=True, store_history=False,
                                                        user_expressions={}, allow_stdin=False))
            self._handled(msg_id)
            if self._reply(msg_id)["status"] != "aborted":
                return
        raise TimeoutError(f"the kernel aborted every request for {TIMEOUT} s")

    def _keep(self, message):
        """Keep the widget models as the page's widget manager does."""
        kind, content = message["msg_type"], message["content"]
        if kind == "comm_open" and content.get("target_name") == "jupyter.widget":
            self.models[content["comm_id"]] = dict(content["data"].get("state", {}))
        elif kind == "comm_msg" and content["comm_id"] in self.models:
            data = content["data"]
            if data.get("method") in ("update", "echo_update"):
                self.models[content["comm_id"]].update(data.get("state", {}))
            question = data.get("content") if data.get("method") == "custom" else None
            if isinstance(question, dict) and question.get("type") == "release?":
                self._questions.append((content["comm_id"], question.get("token")))
        elif kind == "comm_close":
            self.models.pop(content["comm_id"], None)
        elif kind == "stream" and message["parent_header"].get("msg_id") in self._ended_runs:
            self.written_later[self._ended_runs[message["parent_header"]["msg_id"]]].append(content)

    # ------------------------------------------------------------ cells

    def run(self, source, cell=None, check=True, reply_timeout=TIMEOUT):
        """Run ``source`` as the notebook cell ``cell`` (an id; a new one when None) and wait
        until the kernel is idle; returns the cell's outputs. ``check``: an error fails. The
        page clears the cell's outputs first. ``reply_timeout``: how long the reply may take
        once the kernel is idle after the cell (TimeoutError past it)."""
        cell = cell or f"cell-{next(self._cells)}"
        if self.outputs.pop(cell, None):
            self._as_the_page()
        content = dict(code=source, silent=False, store_history=True, user_expressions={}, allow_stdin=False,
                       stop_on_error=True)
        msg_id = self._send("execute_request", content, metadata={"cellId": cell, "deletedCells": []})
        self._ended_runs = {run: ran for run, ran in self._ended_runs.items() if ran != cell}
        outputs = self._handled(msg_id)
        self.outputs[cell] = outputs
        self.written_later[cell] = []
        self._ended_runs[msg_id] = cell
        reply = self._reply(msg_id, reply_timeout)
        self._as_the_page()
        if check and reply["status"] != "ok":
            raise AssertionError(f"cell {cell} failed: {reply.get('ename')}: {reply.get('evalue')}")
        return outputs

    def probe(self, expression, reply_timeout=TIMEOUT):
        """The value of ``expression`` (with ``kernel_probe`` imported as ``probe``), evaluated in
        the kernel by a silent execution: no hook runs for it and the output cache never sees it.
        The value must be a Python literal."""
        wrapped = f"__import__('kernel_probe').evaluate({expression!r})"
        msg_id = self._send("execute_request", dict(code="", silent=True, store_history=False,
                                                    user_expressions={"value": wrapped}, allow_stdin=False))
        self._handled(msg_id)
        reply = self._reply(msg_id, reply_timeout)
        # an Interrupt that stops the request before its expressions are read leaves none of them
        result = reply.get("user_expressions", {}).get("value", reply)
        if result["status"] != "ok":
            raise AssertionError(f"probe {expression!r} failed: {result.get('ename')}: {result.get('evalue')}")
        return ast.literal_eval(result["data"]["text/plain"])

    def settled(self):
        """Wait until what the kernel's loop had to do after the last message is done (a
        message goes round the loop behind it)."""
        msg_id = self._send("kernel_info_request", {})
        self._reply(msg_id)

    # ------------------------------------------------------------ the page's actions

    def send(self, model_id, data):
        """Send ``data`` to the widget ``model_id`` as the page does, and wait until the kernel
        has handled it."""
        msg_id = self._send("comm_msg", {"comm_id": model_id, "data": data})
        self._handled(msg_id)
        self._as_the_page()

    def _as_the_page(self):
        """What the page's widget manager and the release watches' page scripts send on their
        own once the kernel's messages have arrived: the views counted, the questions answered.
        Until the kernel has nothing more to ask."""
        while True:
            shown = set(self.below(*[model for cell in self.outputs for model in self.shown(cell)]))
            sent = []
            for model, state in list(self.models.items()):
                count = int(model in shown)
                if state.get("_view_count") not in (None, count):
                    state["_view_count"] = count
                    sent.append(self._send("comm_msg", {"comm_id": model, "data": {
                        "method": "update", "state": {"_view_count": count}, "buffer_paths": []}}))
            if self._answering:
                questions, self._questions = self._questions, []
                sent += self._answer(questions)
            if not sent:
                return
            for msg_id in sent:
                self._handled(msg_id)

    def _answer(self, questions, page=None):
        """Answer ``questions`` as the release watches' page script does (of ``page``, another page):
        the page shows none of the widgets asked about, and has nothing on its way for them."""
        return [self._send("comm_msg", {"comm_id": watch, "data": {  # nothing on its way: no count
                    "method": "custom", "content": {"type": "released", "token": token, "counts": {}}}}, page=page)
                for watch, token in questions if watch in self.models]

    @contextlib.contextmanager
    def unanswered(self):
        """The page leaves the release watches' questions unanswered inside the block (a busy
        page), and answers them as the block ends."""
        self._answering = False
        try:
            yield
        finally:
            self._answering = True
        self._as_the_page()

    def answer_from(self, page):
        """A second page open on the same notebook (``page``: the session of its connection) has the
        release watches too, shows none of what they ask about, and answers the questions that wait
        for the page; they still wait for the page's own answer. Waits until the kernel has handled
        the answers."""
        for msg_id in self._answer(self._questions, page=page):
            self._handled(msg_id)

    def click(self, model_id):
        self.send(model_id, {"method": "custom", "content": {"event": "click"}})

    def set(self, model_id, **state):
        """Change synced values of a widget, as typing or picking does."""
        self.send(model_id, {"method": "update", "state": state, "buffer_paths": []})

    def pick(self, model_id, label):
        """Choose the entry ``label`` of a kit pick list or grouped select, as the page does."""
        state = self.models[model_id]
        entries = [tuple(entry) for entry in state.get("entries", ())]
        entries += [(option["key"], option["label"]) for group in state.get("groups", ()) for option in group["options"]]
        keys = [key for key, shown in entries if shown == label]
        assert keys, f"{label!r} is not offered"
        self.send(model_id, {"method": "custom", "content": {"type": "pick", "picked": keys[:1], "dropped": []}})

    def shown(self, cell):
        """The model ids of the widgets the cell's last run shows."""
        return [output["content"]["data"]["application/vnd.jupyter.widget-view+json"]["model_id"]
                for output in self.outputs.get(cell, ())
                if "application/vnd.jupyter.widget-view+json" in output["content"].get("data", {})]

    def below(self, *roots):
        """The open models that ``roots`` show, at any depth (the roots among them)."""
        found, stack = [], list(roots)
        while stack:
            model = stack.pop()
            if model in found or model not in self.models:
                continue
            found.append(model)
            stack.extend(_model_refs(self.models[model]))
        return found

    def find(self, *roots, **state):
        """The open models below ``roots`` (all open models when none) whose state has the
        given values (``_model_name="ButtonModel", description="Execute"``), newest last."""
        models = self.below(*roots) if roots else list(self.models)
        order = {model: index for index, model in enumerate(self.models)}
        matching = [model for model in models if all(self.models[model].get(key) == value
                                                     for key, value in state.items())]
        return sorted(matching, key=order.get)

    def text(self, *roots):
        """What the widgets below ``roots`` show as text: their values and outputs."""
        shown = []
        for model in self.below(*roots):
            state = self.models[model]
            if isinstance(state.get("value"), str):
                shown.append(state["value"])
            shown += [str(output) for output in state.get("outputs", ())]
        return "\n".join(shown)

    def figures(self, *roots):
        """The plotly figures below ``roots`` (all open ones when none)."""
        return [model for model in self.find(*roots) if "_widget_data" in self.models[model]]

    def one(self, *roots, **state):
        found = self.find(*roots, **state)
        assert found, f"no widget {state} is shown"
        return found[-1]


def _model_refs(value):
    if isinstance(value, str):
        return [value[len("IPY_MODEL_"):]] if value.startswith("IPY_MODEL_") else []
    if isinstance(value, dict):
        view = value.get("application/vnd.jupyter.widget-view+json")  # an output's widget
        shown = [view["model_id"]] if isinstance(view, dict) and isinstance(view.get("model_id"), str) else []
        return shown + [ref for item in value.values() for ref in _model_refs(item)]
    if isinstance(value, (list, tuple)):
        return [ref for item in value for ref in _model_refs(item)]
    return []
