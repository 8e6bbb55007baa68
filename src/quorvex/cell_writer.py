"""The cell writer: the live code export written into the notebook cell.

After every step, undo and redo the data frame manager sends the live code export
message ({"type": "qvx_live_code_export", "code_export": ..., "initial_user_code":
...}). ``CellWriter`` carries it to the notebook front end, which makes the cell that
showed the frame hold the user's own code followed by the exported code, so that the
notebook run again without the interface gives the same frame.

The writer keeps its newest write as synced state (``newest_write``: the message, the
target cell and the write's number), not as a message of its comm: a message reaches only
the pages that listen at that moment, and a step that ends while the page reloads would
never reach the cell. The page applies a write whose number is above ``applied`` (which
the page sets to the number it wrote into the cell) as soon as it hears of it, when it
restores the writer's model (once its notebook is loaded) and when it shows a view of the
writer: a page that comes back restores the writer from the kernel's state, whether or not
it shows a view of it (a notebook saved before the interface was shown has no output that
shows it), and applies the write it missed. Each write is written once, and only the
newest.

How the front end finds the cell: JupyterLab (and Notebook 7) send the id of the
executing cell in the metadata of each ``execute_request`` ("cellId"). The writer is
created while that cell runs (or by a background job that the cell submitted) and
keeps the id. Its front-end part (an anywidget ES module, shipped here as a string:
no front-end build) looks the cell up in the notebook model of its widget manager
(``model.widget_manager.context.model``, the document context that JupyterLab's
widget manager keeps for its notebook) and replaces the cell's source through the
shared model. That works whichever cell is active, for a cell scrolled out of view,
and reaches the saved file with the notebook's next save.

The first write reads the cell's code and hands it back to the kernel (message
"qvx_initial_user_code"), where the wrangler stores it as the manager's initial user
code; later messages carry it.

Where the write cannot happen the writer's own view says so and offers "Copy code":
a console (no notebook), a widget event (no cell id), a copy of the cell (a copy has a new id; a cell cut and
pasted keeps its id and its code), a front end without a notebook model. Without any front end (a plain IPython shell,
tests) the messages go nowhere and nothing fails.
"""

import traitlets

from quorvex.widgets.widget_core import PageScriptWidget

__all__ = ["CellWriter", "displaying_cell_id", "INITIAL_CODE_MESSAGE"]

# The front end's answer at its first write: {"type": ..., "code": the cell's code}.
INITIAL_CODE_MESSAGE = "qvx_initial_user_code"


def displaying_cell_id(parent=None):
    """The id of the cell whose execution is being handled (``parent``, else the kernel's
    current request), or the empty string: a widget event, or a front end that sends no
    cell id. (JupyterLab's console sends the id of its prompt cell, which no notebook
    holds.)"""
    if parent is None:
        from quorvex.helper.utils import current_parent

        parent = current_parent()
    if not isinstance(parent, dict):
        return ""
    header = parent.get("header")
    if not isinstance(header, dict) or header.get("msg_type") != "execute_request":
        return ""
    metadata = parent.get("metadata")
    cell_id = metadata.get("cellId") if isinstance(metadata, dict) else None
    return cell_id if isinstance(cell_id, str) else ""


_ESM = r"""
const MESSAGE = "qvx_live_code_export";
const INITIAL_CODE_MESSAGE = "qvx_initial_user_code";
const COPY_HINT = ' Use "Copy code" and paste the code yourself.';
const NOTES = {
  written: "The code is written into the cell that shows this frame.",
  "no-cell": "No notebook cell showed this frame, so the code cannot be written into one." + COPY_HINT,
  "no-notebook": "This frame is not shown in a notebook that the code can be written into"
    + " (a console, or another front end)." + COPY_HINT,
  missing: "The cell that showed this frame is not in the notebook any more"
    + " (a copy of a cell gets a new id)." + COPY_HINT,
  failed: "Writing the code into the cell failed." + COPY_HINT,
};

// The shared model of the notebook that this widget's manager belongs to (JupyterLab's
// widget manager keeps its document context), or null in any other front end.
function notebookOf(model) {
  const manager = model.widget_manager;
  const context = manager && manager.context;
  const notebook = context && context.model;
  const shared = notebook && notebook.sharedModel;
  return shared && Array.isArray(shared.cells) ? shared : null;
}

function findCell(shared, id) {
  for (const cell of shared.cells) {
    if (cell.id === id) return cell;
  }
  return null;
}

function compose(initialCode, codeExport) {
  if (!codeExport) return initialCode;
  if (!initialCode) return codeExport;
  return initialCode + (initialCode.endsWith("\n") ? "" : "\n") + codeExport;
}

// Tells the kernel of the values among `changes` that changed.
function report(model, changes) {
  const changed = Object.keys(changes).filter((key) => model.get(key) !== changes[key]);
  if (!changed.length) return;
  for (const key of changed) model.set(key, changes[key]);
  model.save_changes();
}

// What this page read of each writer's cell at the writer's first write, by the writer's
// model id: the writer's initialize and its views get models of their own from anywidget.
const READ_CELL_CODE = new Map();

function write(model, message) {
  const shared = notebookOf(model);
  if (!shared) return "no-notebook";
  const cellId = message.cell_id || model.get("cell_id");
  if (!cellId) return "no-cell";
  const cell = findCell(shared, cellId);
  if (!cell) return "missing";
  let initialCode = message.initial_user_code;
  if (!initialCode) {
    // the first write: the cell still holds the user's own code
    if (!READ_CELL_CODE.has(message.writer)) {
      READ_CELL_CODE.set(message.writer, cell.source);
      model.send({ type: INITIAL_CODE_MESSAGE, code: cell.source });
    }
    initialCode = READ_CELL_CODE.get(message.writer);
  }
  const text = compose(initialCode, message.code_export || "");
  if (cell.source !== text) cell.setSource(text);
  return "written";
}

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (error) {
    // no clipboard API outside a secure page: copy through a selected text area
    const area = document.createElement("textarea");
    area.value = text;
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    area.select();
    let done = false;
    try {
      done = document.execCommand("copy");
    } catch (ignored) {}
    area.remove();
    return done;
  }
}

// Applies the writer's newest write unless a page wrote it already ("applied" holds the
// number of the newest write written into the cell), and tells the kernel how it went. A
// page that could not write it (another notebook on the same kernel, a console) leaves it
// to the page that shows the cell; with `quiet` it does not tell the kernel so either.
function apply(model, quiet = false) {
  const message = model.get("newest_write");
  if (!message || message.type !== MESSAGE || !(message.number > model.get("applied"))) return;
  let status;
  try {
    status = write(model, message);
  } catch (error) {
    console.warn("quorvex: the code could not be written into the cell", error);
    status = "failed";
  }
  if (status === "written") report(model, { status, applied: message.number });
  else if (!quiet) report(model, { status });
}

function initialize({ model }) {
  model.on("change:newest_write", () => apply(model));
  // a write made while no page listened (the page reloading): a page that comes back
  // restores the writer from the kernel's state whether or not it shows a view of it, and
  // applies the write once its notebook is loaded. Another page on the kernel may restore
  // the writer too: one that cannot write the cell says nothing, and leaves the write
  const manager = model.widget_manager;
  const context = manager && manager.context;
  if (context && context.ready) context.ready.then(() => apply(model, true), () => {});
}

function render({ model, el }) {
  // a write made while no page listened (the page reloading): the page that shows the
  // writer again applies it
  apply(model);
  el.classList.add("quorvex-cell-writer");
  const button = document.createElement("button");
  button.className = "jupyter-button quorvex-copy-code";
  button.textContent = "Copy code";
  const note = document.createElement("span");
  note.className = "quorvex-cell-writer-note";
  const update = () => {
    const status = model.get("status");
    note.textContent = NOTES[status] || "";
    note.classList.toggle("quorvex-cell-writer-warning", !!status && status !== "written");
    button.disabled = !model.get("code");
  };
  button.addEventListener("click", async () => {
    const copied = await copyText(model.get("code"));
    button.textContent = copied ? "Copied" : "Copy failed";
    setTimeout(() => { button.textContent = "Copy code"; }, 1500);
  });
  model.on("change:status", update);
  model.on("change:code", update);
  update();
  el.append(button, note);
}

export default { initialize, render };
"""

_CSS = """
.quorvex-cell-writer { display: flex; align-items: center; gap: 8px; margin: 4px 0; }
.quorvex-cell-writer .quorvex-copy-code { flex: none; width: auto; padding: 0 12px; }
.quorvex-cell-writer-note { color: var(--jp-ui-font-color2, #616161); font-size: var(--jp-ui-font-size1, 13px); }
.quorvex-cell-writer-warning { color: var(--jp-warn-color0, #bf5b00); }
"""


class CellWriter(PageScriptWidget):
    """Writes the live code export into the notebook cell ``cell_id`` (the cell that
    showed the frame; by default the cell running now) and shows a "Copy code" button.

    ``write(message)`` passes one live code export message on, kept as the writer's
    ``newest_write`` (numbered from 1) until a newer one; ``applied`` is the number of the
    newest write that a page wrote into the cell, and ``status`` the front end's report of
    its last attempt:
    "written", "no-cell", "no-notebook", "missing", "failed", or "" before any.
    ``on_initial_user_code(code)`` is called with the cell's code that the front end read
    at its first write."""

    _esm = traitlets.Unicode(_ESM).tag(sync=True)
    _css = traitlets.Unicode(_CSS).tag(sync=True)
    cell_id = traitlets.Unicode("").tag(sync=True)
    code = traitlets.Unicode("").tag(sync=True)
    status = traitlets.Unicode("").tag(sync=True)
    newest_write = traitlets.Dict().tag(sync=True)
    applied = traitlets.Int(0).tag(sync=True)

    def __init__(self, cell_id=None, on_initial_user_code=None, **kwargs):
        if cell_id is None:
            cell_id = displaying_cell_id()
        super().__init__(cell_id=cell_id, **kwargs)
        self.on_initial_user_code = on_initial_user_code
        self.on_msg(self._receive)

    def write(self, message):
        """Hand the live code export message to the front end, with the target cell: the
        writer's newest write, which the page applies once, now or when it comes back."""
        code = message.get("code_export", "")
        self.code = code if isinstance(code, str) else ""
        number = self.newest_write.get("number", 0) + 1
        writer = getattr(self.comm, "comm_id", "")  # the model id; none once closed
        self.newest_write = {**message, "cell_id": self.cell_id, "writer": writer, "number": number}

    def _receive(self, _widget, content, _buffers):
        if not isinstance(content, dict) or content.get("type") != INITIAL_CODE_MESSAGE:
            return
        code = content.get("code")
        if isinstance(code, str) and self.on_initial_user_code is not None:
            self.on_initial_user_code(code)
