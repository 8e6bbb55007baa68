// KeyCatcher: sends the keys named in `key_names` pressed inside the scope to the kernel.
// withScope() comes from page_watcher_scope.js, which goes before this script.

function render({ model, el, signal }) {
  keepLateMessages(model);
  el.classList.add("quorvex-page-watcher");
  let scope = null;
  const listener = (event) => {
    if (!model.get("key_names").includes(event.key)) return;
    model.send({ type: "key", key: event.key });
  };
  withScope(el, model.get("scope"), (found) => {
    scope = found;
    scope.addEventListener("keydown", listener, true);  // capture: inputs stop the bubbling
  }, signal);
  return () => { if (scope) scope.removeEventListener("keydown", listener, true); };
}

export default { render };
