// FormOpening: from the press that opens a form in a window of the scope until the kernel has
// handled it, the forms those windows show stand as loading and take no keys.
// withScope() comes from page_watcher_scope.js, which goes before this script.
//
// The kernel's new form comes a round trip after the press (longer on a busy kernel), and
// meanwhile the page still shows the form it replaces: keys typed into that one went into a
// form the kernel then hid. So at the press (a click on a control of class
// "quorvex-opens-form", or Enter in a field inside one) the window's content is marked busy:
// a press on it moves the focus to it, not into its fields, and the keys aimed at it go
// nowhere, not to its fields nor to the notebook's keys in command mode. A form that comes
// while a later press waits is marked too; the one the last press opens is not. The page sends
// {type: "opening", token} after the press's own message, and the kernel answers
// {type: "opened", token} once it has handled it: it handles the widgets' messages of a page
// in the order they were sent, so the new form has reached the page by then.

const OPENS = "quorvex-opens-form";
const BUSY = "quorvex-form-opening";
const SHOWN = ".quorvex-form-window > .quorvex-window-body > *";
const BLOCKED = ["pointerdown", "mousedown", "pointerup", "mouseup", "click", "dblclick", "auxclick", "contextmenu",
                 "keydown", "keypress", "keyup", "beforeinput", "paste", "cut", "drop"];
let tokens = 0;

function render({ model, el }) {
  el.classList.add("quorvex-page-watcher");
  const selector = model.get("scope");
  let scope = null;
  const waiting = new Set();  // the tokens of the presses the kernel has not answered yet
  const marked = new Set();  // the contents marked busy
  const ours = (node) => node.closest(selector) === scope;  // not a wrangler shown inside this one
  const busyAround = (node) => {
    const content = node instanceof Element ? node.closest("." + BUSY) : null;
    return content && marked.has(content) ? content : null;
  };
  const mark = () => {
    for (const content of scope.querySelectorAll(SHOWN)) {
      if (marked.has(content) || !ours(content)) continue;
      marked.add(content);
      content.classList.add(BUSY);
      content.setAttribute("aria-busy", "true");
      content.tabIndex = -1;  // holds the focus, in place of its fields
    }
  };
  // the content shown takes the focus: the keys typed next go to no field, nor to the notebook
  const holdFocus = () => {
    const shown = [...marked].find((content) => content.isConnected && content.getClientRects().length);
    if (shown && document.activeElement !== shown) shown.focus({ preventScroll: true });
  };
  const unmark = () => {
    for (const content of marked) {
      content.classList.remove(BUSY);
      content.removeAttribute("aria-busy");
      content.removeAttribute("tabindex");
    }
    marked.clear();
  };
  // a form that comes while a later press waits is replaced in turn (a press made twice)
  const arrived = new MutationObserver(() => { if (waiting.size > 1) mark(); });
  const opening = () => {
    if (!waiting.size) arrived.observe(scope, { childList: true, subtree: true });
    const token = ++tokens;
    waiting.add(token);
    mark();
    holdFocus();
    // the press's own message leaves as the event reaches its control: this one goes after it
    setTimeout(() => model.send({ type: "opening", token }), 0);
  };
  const answered = (content) => {
    if (!content || content.type !== "opened" || !waiting.delete(content.token) || waiting.size) return;
    arrived.disconnect();
    // after the page has taken away the views the kernel's answers replaced
    setTimeout(() => { if (!waiting.size) unmark(); }, 0);
  };
  const pressed = (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (!target || !ours(target)) return;
    const control = target.closest("." + OPENS);
    if (!control) return;
    if (event.type === "click" ? control.matches("button") && !control.disabled
        : event.key === "Enter" && !event.isComposing && target.matches("input")) opening();
  };
  const blocked = (event) => {
    const content = busyAround(event.target);
    if (!content) return false;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.type === "pointerdown" || event.type === "mousedown") content.focus({ preventScroll: true });
    return true;
  };
  const focused = (event) => {
    const content = busyAround(event.target);
    if (content && content !== event.target) content.focus({ preventScroll: true });
  };
  const listener = (event) => {
    if (!blocked(event) && (event.type === "click" || event.type === "keydown")) pressed(event);
  };
  model.on("msg:custom", answered);
  withScope(el, selector, (found) => {
    scope = found;
    // capture: before the controls below see the event
    for (const type of BLOCKED) scope.addEventListener(type, listener, true);
    scope.addEventListener("focusin", focused, true);
  });
  return () => {
    model.off("msg:custom", answered);
    arrived.disconnect();
    if (scope) {
      for (const type of BLOCKED) scope.removeEventListener(type, listener, true);
      scope.removeEventListener("focusin", focused, true);
      unmark();
    }
  };
}

export default { render };
