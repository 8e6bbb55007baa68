// ApproachWatch: tells the kernel when the user comes to the controls inside the scope:
// the pointer enters it, a press lands in it, or the focus enters it from outside.
// withScope() comes from page_watcher_scope.js, which goes before this script.

function render({ model, el, signal }) {
  keepLateMessages(model);
  el.classList.add("quorvex-page-watcher");
  let scope = null;
  const tell = () => model.send({ type: "approach" });
  const focused = (event) => {
    if (!(event.relatedTarget && scope.contains(event.relatedTarget))) tell();
  };
  withScope(el, model.get("scope"), (found) => {
    scope = found;
    scope.addEventListener("pointerenter", tell);
    scope.addEventListener("pointerdown", tell, true);  // capture: a control may stop the bubbling
    scope.addEventListener("focusin", focused);
  }, signal);
  return () => {
    if (!scope) return;
    scope.removeEventListener("pointerenter", tell);
    scope.removeEventListener("pointerdown", tell, true);
    scope.removeEventListener("focusin", focused);
  };
}

export default { render };
