// FocusGuard: passes the kit's focus requests on to the page, dropping those that arrive late.
// withScope() comes from page_watcher_scope.js, which goes before this script.

function render({ model, el, signal }) {
  keepLateMessages(model);
  el.classList.add("quorvex-page-watcher");
  const selector = model.get("scope");
  const entered = new WeakMap();  // element -> when it entered the scope (performance.now())
  const userFields = new WeakSet();  // fields the user focused or typed into
  let scope = null, lastInput = -1, lastPointer = null, lastKey = null, lastKeyAt = -1, lastKeyTarget = null;
  let inputs = 0, lastInside = 0, lastElsewhere = 0;  // the user's inputs counted: the last inside the scope, outside it
  const isField = (node) => node instanceof Element &&
    (["INPUT", "TEXTAREA", "SELECT"].includes(node.tagName) || node.isContentEditable);
  // the latest time the element or one of its ancestors entered the scope (-1: before the guard)
  const enteredAt = (node) => {
    let at = -1;
    for (let n = node; n && n !== scope; n = n.parentNode) {
      const t = entered.get(n);
      if (t !== undefined && t > at) at = t;
    }
    return at;
  };
  const causedByUser = (target) => {
    if (lastPointer && (lastPointer.contains(target) || target.contains(lastPointer))) return true;
    const label = lastPointer instanceof Element ? lastPointer.closest("label") : null;
    if (label && label.control === target) return true;
    return lastKey === "Tab" && performance.now() - lastKeyAt < 1000;
  };
  // the user's last input was a key in `active` that keeps them there: typing, or the
  // arrows stepping through a select's options (Enter and Tab move on)
  const stillAtWork = (active) => lastKeyAt === lastInput && lastKeyTarget === active &&
    lastKey !== "Enter" && lastKey !== "Tab";
  // where the user's input went: inside the scope, or elsewhere in the page (a notebook cell,
  // the notebook in command mode); the page's body, which the keys reach while nothing has
  // the focus, is neither
  const noteWhere = (target) => {
    if (!(target instanceof Node) || !scope || target === document.body || target === document.documentElement) return;
    if (scope.contains(target)) lastInside = ++inputs;
    else lastElsewhere = ++inputs;
  };
  // the user pressed or typed inside the scope (a control that opens a form), then went elsewhere
  // in the page, and the focus is there still: the field that came meanwhile leaves it there
  const wentElsewhere = (active) => lastInside > 0 && lastElsewhere > lastInside && active instanceof Element &&
    active !== document.body && active !== document.documentElement && !scope.contains(active);
  const added = new MutationObserver((records) => {
    const now = performance.now();
    for (const record of records) for (const node of record.addedNodes) entered.set(node, now);
  });
  const pointerdown = (event) => {
    lastInput = performance.now();
    lastPointer = event.target instanceof Node ? event.target : null;
    noteWhere(event.target);
  };
  const keydown = (event) => {
    lastInput = lastKeyAt = performance.now();
    lastKey = event.key;
    lastKeyTarget = event.target;
    noteWhere(event.target);
    if (isField(event.target)) userFields.add(event.target);
  };
  // a field that the page focused for the user once a form came, and the keys the user typed
  // while it loaded, put into it then (FormOpening): the user's own input there
  const tookOver = (event) => {
    if (!isField(event.target)) return;
    lastInput = performance.now();
    userFields.add(event.target);
    if (event.detail && event.detail.typed) {
      lastKeyAt = lastInput;
      lastKey = "Unidentified";
      lastKeyTarget = event.target;
    } else {
      lastPointer = event.target;
    }
  };
  const focusin = (event) => {
    if (isField(event.target) && causedByUser(event.target)) userFields.add(event.target);
  };
  // the field a view takes the focus in: its element, else the first field inside it
  const fieldOf = (view) => isField(view.el) ? view.el : view.el.querySelector("input, textarea, select");
  const focusRequested = async (modelId) => {
    const manager = model.widget_manager;
    const target = manager && await manager.get_model(modelId);
    // the request came after the change that shows the field: its view is made by then
    await appliedSoFar(manager);
    for (const promise of Object.values((target && target.views) || {})) {
      const view = await promise;
      if (!view || !view.el || !view.el.isConnected) continue;
      const field = fieldOf(view);
      if (!field) continue;
      const inside = scope && scope.contains(view.el);
      if (!inside && view.el.closest(selector)) continue;  // another guard's scope: its own call
      const active = document.activeElement;
      const late = inside && active !== field && (wentElsewhere(active) || isField(active) && userFields.has(active) &&
        (enteredAt(field) < lastInput || stillAtWork(active)));
      if (!late) field.focus();
    }
  };
  model.on("msg:custom", (content) => {
    if (content && content.type === "focus") focusRequested(content.model).catch(() => {});
  });
  withScope(el, selector, (found) => {
    scope = found;
    added.observe(scope, { childList: true, subtree: true });
    // the whole document: the user may be typing outside the scope (a notebook cell)
    document.addEventListener("pointerdown", pointerdown, true);
    document.addEventListener("keydown", keydown, true);
    document.addEventListener("focusin", focusin, true);
    document.addEventListener(TOOK_OVER, tookOver, true);
  }, signal);
  return () => {
    added.disconnect();
    document.removeEventListener("pointerdown", pointerdown, true);
    document.removeEventListener("keydown", keydown, true);
    document.removeEventListener("focusin", focusin, true);
    document.removeEventListener(TOOK_OVER, tookOver, true);
  };
}

export default { render };
