// Shared by the page watchers' scripts (see page_watchers.py), which follow it in one module.
// Finds the element `selector` around `el` once the element is in the page (a widget's
// element is placed there after it renders), then calls `found(scope)`. A busy page may
// place it seconds later: it looks every 100 ms for 5 s, then every second until the view
// goes (`signal`, the view's own, aborts), or for ten minutes where no signal comes.
function withScope(el, selector, found, signal) {
  const started = performance.now();
  const attach = () => {
    if (signal && signal.aborted) return;
    const scope = el.isConnected && el.closest(selector);
    if (scope) { found(scope); return; }
    const waited = performance.now() - started;
    if (!signal && waited > 600000) return;
    setTimeout(attach, waited < 5000 ? 100 : 1000);
  };
  attach();
}

// Resolves once the page has applied what it heard from the kernel so far. The page hears a
// message at once, but unpacks a model's new state (a box's new children) on its own time,
// and makes or takes away the views of what changed only then: a message of the kernel that
// came after a change (a question about what the change replaced, a request to focus a new
// field, the answer to a press) finds the page as the kernel left it once this resolves.
// The views being made are waited for a while only: one that never ends (a script that
// failed) holds nothing up for good.
const VIEWS_WAIT_MS = 2000;

async function appliedSoFar(manager) {
  const found = Object.values((manager && manager._models) || {});
  const models = await Promise.all(found.map((model) => Promise.resolve(model).catch(() => null)));
  await Promise.allSettled(models.map((model) => model && model.state_change));
  const views = models.flatMap((model) => (model ? Object.values(model.views || {}) : []));
  await Promise.race([Promise.allSettled(views), new Promise((resolve) => setTimeout(resolve, VIEWS_WAIT_MS))]);
  await new Promise((resolve) => setTimeout(resolve, 20));  // the views taken away, their elements placed
}

// The event that FormOpening sends to the field it focuses once a form came, with
// {typed: true} when it put in the keys typed while the form loaded: the focus guard
// (page_watcher_focus_guard.js) takes it as the user's own input in that field.
const TOOK_OVER = "quorvex-took-over";

// anywidget gives a widget's script two seconds to load: on a busy page, a widget whose
// script loads later has every message of the kernel dropped for good ("Failed to initialize
// model"): a figure never takes its new data, a select never its new options, a watcher never
// hears the kernel. Once one of these scripts runs, the page applies such a message as it does
// any widget's, once that wait has failed: the state it brings is there when the widget is
// drawn. Widgets made before then take it too, for the messages that come from then on.
// Once for each widget manager (a notebook's): widgets made after take the mended handler.
// anywidget's failed wait is then no error of the page either: it reports it as an unheard
// rejection unless a message of the kernel waits for the script, and a widget that the page
// restores as it reloads (every widget of the kernel at once, a figure's script of megabytes
// among them) hears none.
function keepLateMessages(model) {
  const manager = model && model.widget_manager;
  if (!manager || manager.quorvexTakesLate) return;
  manager.quorvexTakesLate = true;
  for (const found of Object.values(manager._models || {})) {
    Promise.resolve(found).then(takesLateMessages, () => {});
  }
}

// A message that no widget acts on: through anywidget's handler, it waits for the widget's script.
const NO_MESSAGE = { content: { data: { method: "quorvex-none" } } };

// Hears out anywidget's wait for the script of `widgetModel` (`waiting`: anywidget's handler of
// a widget's messages, which waits for the script first), failed or not.
function hearWait(widgetModel, waiting) {
  if (widgetModel.quorvexHeard || typeof waiting !== "function") return;
  widgetModel.quorvexHeard = true;
  Promise.resolve(waiting.call(widgetModel, NO_MESSAGE)).catch(() => {});
}

function takesLateMessages(widgetModel) {
  if (!widgetModel || typeof widgetModel.get !== "function" || widgetModel.get("_esm") === undefined) return;
  const scripted = Object.getPrototypeOf(widgetModel);
  if (!Object.prototype.hasOwnProperty.call(scripted, "_handle_comm_msg")) return;
  if (!scripted._handle_comm_msg.quorvexTakesLate) {
    const waiting = scripted._handle_comm_msg;
    const plain = Object.getPrototypeOf(scripted)._handle_comm_msg;
    if (typeof plain !== "function") return;
    const handle = async function (...message) {
      try {
        return await waiting.apply(this, message);
      } catch (error) {
        if (!(error instanceof Error) || !error.message.includes("Failed to initialize model")) throw error;
        return plain.apply(this, message);
      }
    };
    handle.quorvexTakesLate = true;
    handle.waiting = waiting;
    scripted._handle_comm_msg = handle;
    // a widget made from now on has its wait heard out from the start
    const made = scripted.initialize;
    if (typeof made === "function") {
      scripted.initialize = function (...options) {
        const result = made.apply(this, options);
        hearWait(this, waiting);
        return result;
      };
    }
  }
  hearWait(widgetModel, scripted._handle_comm_msg.waiting);
  // a model hears its comm through the handler it had when it was made
  if (!widgetModel.quorvexTakesLate && widgetModel.comm && typeof widgetModel.comm.on_msg === "function") {
    widgetModel.quorvexTakesLate = true;
    widgetModel.comm.on_msg(widgetModel._handle_comm_msg.bind(widgetModel));
  }
}
