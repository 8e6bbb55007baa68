// FormOpening: from the press that opens a form in a window of the scope until the kernel has
// handled it, the forms those windows show stand as loading, and the keys typed meanwhile go
// into the form that comes, once it came. withScope(), appliedSoFar() and TOOK_OVER come from
// page_watcher_scope.js, which goes before this script.
//
// The kernel's new form comes a round trip after the press (longer on a busy kernel), and
// meanwhile the page still shows the form it replaces: keys typed into that one went into a
// form the kernel then hid. So at the press (a click on a control of class
// "quorvex-opens-form", or Enter in a field inside one) the window's content is marked busy:
// it holds the focus in place of its fields, and presses on it go nowhere (a press on one of
// its fields notes which field the user meant). The keys aimed at it, or at the control just
// pressed, reach neither its fields nor the notebook's keys in command mode: they are kept. A
// form that comes while a later press waits is marked too; the one the last press opens is not.
// The notebook may handle its keys before the output area sees them (Notebook 7 listens at the
// document as a key goes down the page, JupyterLab as it bubbles back up), so the keys are
// looked at on the window, as they start down: only those aimed at the control pressed, at its
// loading form, or at the page's body once the loading form went, are held there; every other
// key (in a cell, in command mode with the focus outside this scope) goes on as it came.
//
// While the press waits, the control pressed stands as busy, and a note under it says that the
// form is opening and shows the text kept so far: on a busy kernel the form may be seconds
// away, and without a form shown the page shows nothing else of it.
//
// Once the kernel has handled the press and the page shows what it answered, the focus goes
// into the form shown (the one the press opened, or the one that stays when the open failed):
// into its field of the name of the field the user pressed while it loaded, with the caret at
// its end; else into the field the kernel focused, or its first field, with its text
// selected, as a key that moves the focus leaves it. There the kept keys go in, in order, as
// if the form had been there: characters and pastes, deletions, the caret's moves, select-all,
// and Tab to the next field; Enter and the other presses stay dropped. A user who went
// elsewhere meanwhile (a notebook cell) keeps the focus there; the keys typed while the page's
// body has the focus (the loading form went, the new one is being placed) are kept too.
//
// The press is handled when the kernel answers {type: "opened", token} to {type: "opening",
// token}, which the page sends after the press's own message and through the same widget,
// the control pressed (its class "quorvex-opens-form-<model id>"). The kernel handles the
// messages of one widget in the order they were sent, but not those of two: the page's widget
// messages may run on a kernel subshell, and each widget's go to the thread on which the
// kernel last spoke for it, so an answer through another widget could come while the press
// still waits behind a long cell. A control without a model id, or closed before it answered,
// is asked through this watcher.

const OPENS = "quorvex-opens-form";
const BUSY = "quorvex-form-opening";
const BUSY_CONTROL = "quorvex-form-opening-control";
const CUE = "quorvex-form-opening-cue";
const TYPED = "quorvex-form-opening-typed";
const SHOWN = ".quorvex-form-window > .quorvex-window-body > *";
const TEXT_FIELDS = ["input:not([type])", "input[type=text]", "input[type=search]", "input[type=number]",
                     "input[type=email]", "input[type=url]", "input[type=tel]", "input[type=password]",
                     "textarea", "[contenteditable='']", "[contenteditable='true']"].join(", ");
const KEYS = ["keydown", "keypress", "keyup", "beforeinput", "paste", "cut"];
const POINTER = ["pointerdown", "mousedown", "pointerup", "mouseup", "click", "dblclick", "auxclick", "contextmenu",
                 "drop"];
const MOVES = new Set(["ArrowLeft", "ArrowRight", "Home", "End", "Backspace", "Delete", "Tab"]);
const CUE_DELAY_MS = 250;
let tokens = 0;

const visible = (node) => node.isConnected && node.getClientRects().length > 0;
const usable = (field) => visible(field) && !field.disabled && !field.readOnly;
const fieldsIn = (content) => [...content.querySelectorAll(TEXT_FIELDS)].filter(usable);
const nameOf = (field) => {
  const label = field.labels && field.labels[0];
  return ((label && label.textContent) || field.getAttribute("aria-label") || field.getAttribute("placeholder") || "").trim();
};
// the model id of a control that opens a form (null: none named)
const modelOf = (control) => {
  const name = [...control.classList].find((c) => c.startsWith(OPENS + "-"));
  return name ? name.slice(OPENS.length + 1) : null;
};
// the key a kept keydown stands for, as put in later (null: a press, dropped)
const keptKey = (event) => {
  if (event.isComposing) return null;
  const command = (event.ctrlKey || event.metaKey) && !(event.ctrlKey && event.altKey);  // AltGr types
  if (command) return !event.altKey && event.key.toLowerCase() === "a" ? { name: "selectAll" } : null;
  if ([...event.key].length === 1) return { text: event.key };
  return MOVES.has(event.key) ? { name: event.key, shift: event.shiftKey } : null;
};
const isPaste = (event) => event.type === "keydown" && (event.ctrlKey || event.metaKey) && !event.altKey &&
  event.key.toLowerCase() === "v";

function selectAll(field) {
  if (typeof field.select === "function") field.select();
  else document.execCommand("selectAll");
}

function caretAtEnd(field) {
  if (typeof field.selectionStart === "number") field.setSelectionRange(field.value.length, field.value.length);
}

function moveCaret(field, name) {
  if (typeof field.selectionStart !== "number") return;  // a contenteditable's caret stays
  const { selectionStart: start, selectionEnd: end, value } = field;
  const at = { Home: 0, End: value.length, ArrowLeft: start === end ? start - 1 : start,
               ArrowRight: start === end ? end + 1 : end }[name];
  const to = Math.max(0, Math.min(value.length, at));
  field.setSelectionRange(to, to);
}

// Put `keys` into `field` of `content`, which has the focus; returns the field focused at the end.
function putIn(field, keys, content) {
  for (const key of keys) {
    if (!field.isConnected) break;
    if (key.text !== undefined) document.execCommand("insertText", false, key.text);
    else if (key.name === "Backspace") document.execCommand("delete");
    else if (key.name === "Delete") document.execCommand("forwardDelete");
    else if (key.name === "selectAll") selectAll(field);
    else if (key.name === "Tab") {
      const fields = fieldsIn(content);
      const next = fields[fields.indexOf(field) + (key.shift ? -1 : 1)];
      if (next) {
        next.focus();
        selectAll(next);
        field = next;
      }
    } else moveCaret(field, key.name);
  }
  return field;
}

// The text that the kept keys give, as the note shows it: the characters typed and pasted,
// less those the deletions took back (the caret's moves and Tab are left out).
function keptText(keys) {
  let text = "";
  for (const key of keys) {
    if (key.text !== undefined) text += key.text;
    else if (key.name === "Backspace") text = [...text].slice(0, -1).join("");
    else if (key.name === "selectAll") text = "";  // what follows replaces the whole field
  }
  return text;
}

function render({ model, el, signal }) {
  keepLateMessages(model);
  el.classList.add("quorvex-page-watcher");
  const selector = model.get("scope");
  let scope = null;
  const waiting = new Set();  // the tokens of the presses the kernel has not answered yet
  const marked = new Set();  // the contents marked busy
  let pressedControl = null;  // the control of the last press, until what it opened came
  let typed = [];  // the keys kept since the last press
  let clicked = null;  // the name of the field pressed since the last press (null: none)
  let cue = null, cueTimer = null;  // the note shown while a press waits, and its timer
  const ours = (node) => node.closest(selector) === scope;  // not a wrangler shown inside this one
  const busyAround = (node, key) => {
    if (!(node instanceof Element)) return null;
    const content = node.closest("." + BUSY);
    if (content && marked.has(content)) return content;
    return key && pressedControl && pressedControl.contains(node) ? pressedControl : null;  // until loaded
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
  // the content shown takes the focus: the keys typed next are kept
  const holdFocus = () => {
    const shown = [...marked].find(visible);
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
  // The note under the control pressed, and the control marked busy: shown once the press has
  // waited a moment (a form that comes at once shows nothing of it), until what it opened came.
  const placeCue = () => {
    if (!cue) return;
    const control = pressedControl;
    const box = control && control.isConnected ? control.getBoundingClientRect() : null;
    // hidden while the control is out of sight (scrolled away, or under the notebook's header)
    const hit = box && box.width > 0 && document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    cue.hidden = !(hit && control.contains(hit));
    if (!cue.hidden) {
      cue.style.left = `${box.left}px`;
      cue.style.top = `${box.bottom + 4}px`;
    }
    requestAnimationFrame(placeCue);
  };
  const showCue = () => {
    cueTimer = null;
    const control = pressedControl;
    if (!control) return;
    control.classList.add(BUSY_CONTROL);
    control.setAttribute("aria-busy", "true");
    if (!cue) {
      cue = document.createElement("div");
      cue.className = CUE;
      cue.setAttribute("role", "status");
      const spinner = document.createElement("span");
      spinner.className = "quorvex-spinner";
      const label = document.createElement("span");
      label.textContent = "Opening the form";
      const kept = document.createElement("span");
      kept.className = TYPED;
      cue.append(spinner, label, kept);
      document.body.append(cue);
      placeCue();
    }
    showTyped();
  };
  const showTyped = () => {
    if (!cue) return;
    const kept = cue.querySelector("." + TYPED);
    kept.textContent = keptText(typed);
    kept.hidden = !kept.textContent;
  };
  const hideCue = (control) => {
    clearTimeout(cueTimer);
    cueTimer = null;
    if (cue) cue.remove();
    cue = null;
    if (control) {
      control.classList.remove(BUSY_CONTROL);
      control.removeAttribute("aria-busy");
    }
  };
  // the form has come: the focus goes into it, and the kept keys after it
  const loaded = () => {
    const keys = typed, name = clicked, control = pressedControl;
    typed = [];
    clicked = null;
    pressedControl = null;
    hideCue(control);
    const active = document.activeElement;
    const left = active && active !== document.body && active.isConnected &&
      ![...marked].some((content) => content.contains(active)) && !(control && control.contains(active));
    unmark();
    const content = [...scope.querySelectorAll(SHOWN)].find((shown) => ours(shown) && visible(shown));
    if (!content || (left && !content.contains(active))) return;  // the user is elsewhere
    const fields = fieldsIn(content);
    const named = name === null ? undefined : fields.find((field) => nameOf(field) === name);
    const field = named || (fields.includes(active) ? active : fields[0]);
    if (!field) return;
    if (named) {
      field.focus();
      caretAtEnd(field);
    } else if (field !== active || keys.length) {
      field.focus();
      selectAll(field);
    }
    const last = putIn(field, keys, content);
    if (named || keys.length) last.dispatchEvent(new CustomEvent(TOOK_OVER, { detail: { typed: keys.length > 0 } }));
  };
  // a form that comes while a later press waits is replaced in turn (a press made twice)
  const arrived = new MutationObserver(() => { if (waiting.size > 1) mark(); });
  const answered = (token) => {
    if (!waiting.delete(token) || waiting.size) return;
    arrived.disconnect();
    // once the page shows what the kernel answered, and no later press waits
    appliedSoFar(model.widget_manager).then(() => { if (!waiting.size) loaded(); });
  };
  const ask = (control, token) => {
    const throughThisWatcher = () => model.send({ type: "opening", token });
    const id = modelOf(control), manager = model.widget_manager;
    if (!id || !manager) return throughThisWatcher();
    manager.get_model(id).then((pressed) => {
      if (!pressed || !pressed.comm) return answered(token);  // gone: the kernel hears nothing more of it
      const done = () => {
        pressed.off("msg:custom", heard);
        pressed.off("comm:close", closed);
      };
      const heard = (content) => {
        if (!content || content.type !== "opened" || content.token !== token) return;
        done();
        answered(token);
      };
      const closed = () => {
        done();
        throughThisWatcher();
      };
      pressed.on("msg:custom", heard);
      pressed.on("comm:close", closed);
      pressed.send({ type: "opening", token });
    }).catch(throughThisWatcher);
  };
  const opening = (control) => {
    if (!waiting.size) arrived.observe(scope, { childList: true, subtree: true });
    const token = ++tokens;
    waiting.add(token);
    hideCue(pressedControl);
    pressedControl = control;
    typed = [];  // meant for a form this press replaces
    clicked = null;
    cueTimer = setTimeout(showCue, CUE_DELAY_MS);
    mark();
    holdFocus();
    // the press's own message leaves as the event reaches its control: this one goes after it
    setTimeout(() => ask(control, token), 0);
  };
  const pressed = (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (!target || !ours(target)) return;
    const control = target.closest("." + OPENS);
    if (!control) return;
    if (event.type === "click" ? control.matches("button") && !control.disabled
        : event.key === "Enter" && !event.isComposing && target.matches("input")) opening(control);
  };
  const blocked = (event, content = busyAround(event.target, KEYS.includes(event.type))) => {
    if (!content) return false;
    if (!isPaste(event)) event.preventDefault();  // a paste's keys go on to the paste, kept below
    event.stopImmediatePropagation();
    if (event.type === "keydown") {
      const key = keptKey(event);
      if (key) typed.push(key);
      showTyped();
    } else if (event.type === "paste") {
      const text = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
      if (text) typed.push({ text });
      showTyped();
    } else if ((event.type === "pointerdown" || event.type === "mousedown") && content !== pressedControl) {
      if (event.type === "pointerdown") {  // the field the user meant: pressed, or the one its label names
        const label = event.target.closest("label");
        const field = event.target.closest(TEXT_FIELDS) || (label && label.control && label.control.matches(TEXT_FIELDS) ? label.control : null);
        clicked = field ? nameOf(field) : null;
      }
      content.focus({ preventScroll: true });
    }
    return true;
  };
  const focused = (event) => {
    const content = busyAround(event.target, false);
    if (content && content !== event.target) content.focus({ preventScroll: true });
  };
  const listener = (event) => {
    if (!blocked(event) && (event.type === "click" || event.type === "keydown")) pressed(event);
  };
  // The keys, on the window as they start down the page: those inside this scope go through the
  // listener above, before any listener of the notebook's. Those typed once the loading form
  // went and before the focus went into the new one are kept too: the page's body has the focus
  // meanwhile.
  const keyed = (event) => {
    const target = event.target;
    if (target instanceof Element && ours(target)) return listener(event);
    const fell = [...marked].some((content) => !content.isConnected);  // the focus fell off the form that went
    if (pressedControl && fell && (target === document.body || target === document.documentElement)) {
      blocked(event, document.body);
    }
  };
  const fallback = (content) => {
    if (content && content.type === "opened") answered(content.token);
  };
  model.on("msg:custom", fallback);
  withScope(el, selector, (found) => {
    scope = found;
    // capture: before the controls below see the event
    for (const type of POINTER) scope.addEventListener(type, listener, true);
    scope.addEventListener("focusin", focused, true);
    for (const type of KEYS) window.addEventListener(type, keyed, true);
  }, signal);
  return () => {
    model.off("msg:custom", fallback);
    arrived.disconnect();
    if (scope) {
      for (const type of POINTER) scope.removeEventListener(type, listener, true);
      scope.removeEventListener("focusin", focused, true);
      for (const type of KEYS) window.removeEventListener(type, keyed, true);
      unmark();
    }
    hideCue(pressedControl);
  };
}

export default { render };
