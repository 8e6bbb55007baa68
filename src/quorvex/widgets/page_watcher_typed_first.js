// TypedFirst: what the user typed into the kit's text fields reaches the kernel before the
// click, Enter or choice that follows it. withScope() comes from page_watcher_scope.js,
// which goes before this script.
//
// ipywidgets sends the changes of one model one message at a time: while one waits for the
// kernel's answer, the later ones wait in the model (its `_msg_buffer`) and leave when the
// answer comes, a round trip later. A click, an Enter or a pick is a message of its own that
// leaves at once: over a slow link it reached the kernel before the last keys typed, and
// Execute ran the text as it was before them. So, before such an action leaves, the changes
// waiting in the fields the user went into leave first, as ipywidgets sends them when the
// answer comes. A kit text field names its model by its class "quorvex-model-<id>".

const MODEL_CLASS = "quorvex-model-";

function render({ model, el, signal }) {
  keepLateMessages(model);
  el.classList.add("quorvex-page-watcher");
  const fields = new Set();  // the models of the fields the user went into
  let scope = null;
  const note = (event) => {
    const field = event.target instanceof Element ? event.target.closest(`[class*="${MODEL_CLASS}"]`) : null;
    const name = field && [...field.classList].find((c) => c.startsWith(MODEL_CLASS));
    const manager = model.widget_manager;
    if (!name || !manager) return;
    manager.get_model(name.slice(MODEL_CLASS.length)).then((m) => { if (m) fields.add(m); }).catch(() => {});
  };
  const sendTyped = (event) => {
    if (event.type === "keydown" && event.key !== "Enter") return;
    for (const field of fields) {
      if (!field.comm) { fields.delete(field); continue; }  // closed
      if (field._msg_buffer == null) continue;
      const sent = field.send_sync_message(field._msg_buffer, field._msg_buffer_callbacks);
      if (typeof field.rememberLastUpdateFor === "function") field.rememberLastUpdateFor(sent);
      field._msg_buffer = null;
      field._msg_buffer_callbacks = null;
    }
  };
  const listeners = [["focusin", note], ["input", note], ["click", sendTyped], ["keydown", sendTyped],
                     ["change", sendTyped]];
  withScope(el, model.get("scope"), (found) => {
    scope = found;
    // capture: before the button, field or select below sends its own message
    for (const [type, listener] of listeners) scope.addEventListener(type, listener, true);
  }, signal);
  return () => {
    if (scope) for (const [type, listener] of listeners) scope.removeEventListener(type, listener, true);
  };
}

export default { render };
