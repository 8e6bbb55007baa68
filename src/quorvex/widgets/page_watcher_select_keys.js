// SelectKeys: the arrow keys and Enter in the search fields of the kit's selects.
// withScope() comes from page_watcher_scope.js, which goes before this script.

function render({ model, el, signal }) {
  keepLateMessages(model);
  el.classList.add("quorvex-page-watcher");
  let scope = null;
  const CURSOR = "quorvex-select-cursor";
  const listener = (event) => {
    const field = event.target instanceof Element ? event.target.closest(".quorvex-select-search") : null;
    const box = field && field.closest(".quorvex-singleselect, .quorvex-multiselect");
    const list = box && box.querySelector("select");
    if (!list) return;
    if (!["ArrowDown", "ArrowUp", "Enter"].includes(event.key)) {
      delete field.dataset.arrowed;  // typing again: Enter takes the typed label or the first match
      return;
    }
    const options = [...list.options];
    const step = event.key === "ArrowDown" ? 1 : -1;
    const changed = () => list.dispatchEvent(new Event("change", { bubbles: true }));
    if (!list.multiple) {
      if (event.key === "Enter") {
        if (!field.dataset.arrowed) return;  // the field's own Enter
        // the arrows chose already: Enter only ends the search
        event.preventDefault();
        event.stopPropagation();
        delete field.dataset.arrowed;
        event.target.value = "";
        event.target.dispatchEvent(new Event("input", { bubbles: true }));
        return;
      }
      event.preventDefault();
      field.dataset.arrowed = "1";
      const next = Math.min(options.length - 1, Math.max(0, list.selectedIndex + step));
      if (next !== list.selectedIndex) { list.selectedIndex = next; changed(); }
      return;
    }
    const at = options.findIndex((option) => option.classList.contains(CURSOR));
    if (event.key === "Enter") {
      if (at < 0) return;
      event.preventDefault();
      event.stopPropagation();  // the choice is the cursor's option, not the field's first match
      options[at].selected = !options[at].selected;
      options[at].classList.remove(CURSOR);
      changed();
      return;
    }
    event.preventDefault();
    const next = at < 0 ? (step > 0 ? 0 : options.length - 1) : Math.min(options.length - 1, Math.max(0, at + step));
    options.forEach((option, i) => option.classList.toggle(CURSOR, i === next));
    if (options[next]) options[next].scrollIntoView({ block: "nearest" });
  };
  withScope(el, model.get("scope"), (found) => {
    scope = found;
    scope.addEventListener("keydown", listener, true);  // capture: before the field's own Enter
  }, signal);
  return () => { if (scope) scope.removeEventListener("keydown", listener, true); };
}

export default { render };
