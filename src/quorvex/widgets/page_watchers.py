"""Widgets without a face that watch the page around them.

``KeyCatcher(keys=("Escape",), scope=".quorvex-wrangler", on_key=callback)`` listens
to the keys pressed anywhere inside the nearest element matching ``scope`` around it
and calls ``callback(key)`` in the kernel.

``ResizeNudge(scope=".quorvex-wrangler")`` tells the page's widgets to measure
themselves again whenever the element ``scope`` around it changes its size or gains
new content. Canvas-drawn widgets (the data grid) measure themselves only when told;
one drawn while its box was hidden or being built stays empty until then. A plotly
figure that sizes itself to its box (no width of its own) is drawn again at its box's
width, whenever the scope or the figure's own box changes width: one drawn while its
tab was hidden took plotly's default width, one in an inner tab changes its box while
the scope keeps its size, and plotly figures do not follow their box by themselves.

``SelectKeys(scope=".quorvex-ui")`` lets the arrow keys in the search field of a kit
select move through the options its list shows: in a drop-down they choose the
next or previous option, as in the drop-down itself; in a list they move a cursor,
and Enter adds the option under it to the choice, or takes it out.

``CellTips(scope=".quorvex-ui")`` shows the whole text of the grid cell under the pointer
(a value, a column header or an index entry cut to its column's width) as the tooltip
of the grids inside the element ``scope`` around it. A grid takes part through the
classes "weftpane-datagrid" and "weftpane-model-<its model id>" of its canvas widget.

``FocusGuard(scope=".quorvex-ui")`` keeps the caret where the user put it. A new field
asks the page for the focus (``focus_after_init``); on a busy kernel or page that request
can arrive after the user has already clicked into another field and begun typing. While
a guard is shown, the kit's focus requests go through it (``request_focus``). The guard
notes when each element entered the scope, the user's last key or pointer press, and the
fields the user focused (a click on the field or its label, a Tab) or typed into. A
request for a field that entered the page after the user's last input (the field that
Enter or a button just made) takes the focus. A request for a field that was already
there before the user's last input, while the user is in a field of their own, is late
and is dropped: the caret stays, and the keys typed next go where the user typed before.
So is a request while the user's last input was a key in their field other than Enter or
Tab: the user is still at work there (typing, or stepping through a select's options with
the arrows, each step of which may build new fields), however long they pause.
A field outside every element matching ``scope`` takes the focus as ipywidgets gives it.
"""

import weakref

import anywidget
import traitlets

__all__ = ["KeyCatcher", "ResizeNudge", "SelectKeys", "CellTips", "FocusGuard"]

# Finds the element `scope` around `el` once the element is in the page (a widget's
# element is placed there after it renders), then calls `found(scope)`.
_FIND_SCOPE = r"""
function withScope(el, selector, found) {
  const attach = (tries) => {
    const scope = el.isConnected && el.closest(selector);
    if (scope) found(scope);
    else if (tries > 0) setTimeout(() => attach(tries - 1), 100);
  };
  attach(50);
}
"""

_KEYS_ESM = _FIND_SCOPE + r"""
function render({ model, el }) {
  el.classList.add("quorvex-page-watcher");
  let scope = null;
  const listener = (event) => {
    if (!model.get("key_names").includes(event.key)) return;
    model.send({ type: "key", key: event.key });
  };
  withScope(el, model.get("scope"), (found) => {
    scope = found;
    scope.addEventListener("keydown", listener, true);  // capture: inputs stop the bubbling
  });
  return () => { if (scope) scope.removeEventListener("keydown", listener, true); };
}

export default { render };
"""


class KeyCatcher(anywidget.AnyWidget):
    """Calls ``on_key(key)`` for the ``keys`` pressed inside the element ``scope`` around it."""

    _esm = _KEYS_ESM
    key_names = traitlets.List(traitlets.Unicode()).tag(sync=True)
    scope = traitlets.Unicode("").tag(sync=True)

    def __init__(self, keys=("Escape",), scope="", on_key=None, **kwargs):
        super().__init__(key_names=list(keys), scope=scope, **kwargs)
        self.on_key = on_key
        self.on_msg(self._receive)

    def press(self, key):
        """A key pressed inside the scope (the front end's message, or code)."""
        if key in self.key_names and self.on_key is not None:
            self.on_key(key)

    def _receive(self, _widget, content, _buffers):
        if isinstance(content, dict) and content.get("type") == "key":
            self.press(content.get("key"))


_RESIZE_ESM = _FIND_SCOPE + r"""
function render({ model, el }) {
  el.classList.add("quorvex-page-watcher");
  let timer = null, width = -1, height = -1, scope = null;
  // only while the scope is shown: a hidden one is measured when it shows again, and
  // the widgets of other tabs are left alone meanwhile
  const shown = () => scope && scope.getClientRects().length > 0 && scope.getBoundingClientRect().width > 0;
  // the shown figures of the scope that size themselves and are not as wide as their box
  const fitFigures = () => {
    const plotly = window.Plotly;
    if (!plotly || !plotly.Plots) return;
    for (const figure of scope.querySelectorAll(".js-plotly-plot")) {
      const layout = figure._fullLayout;
      if (!layout || !layout.autosize || (figure.layout && figure.layout.width)) continue;
      if (figure.getClientRects().length === 0) continue;
      const width = figure.getBoundingClientRect().width;
      if (width > 0 && Math.abs(width - layout.width) > 1) plotly.Plots.resize(figure);
    }
  };
  const nudge = () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      if (!shown()) return;
      window.dispatchEvent(new Event("resize"));
      fitFigures();
    }, 150);
  };
  // a figure's own box changes without the scope changing: its inner tab comes to the
  // front, or the row it shares with other widgets is laid out anew
  let figureTimer = null;
  const figureWidths = new WeakMap();
  const figureSized = new ResizeObserver((entries) => {
    let changed = false;
    for (const entry of entries) {
      if (!entry.target.isConnected) { figureSized.unobserve(entry.target); continue; }
      const width = Math.round(entry.contentRect.width);
      if (width > 0 && figureWidths.get(entry.target) !== width) changed = true;
      figureWidths.set(entry.target, width);
    }
    if (!changed) return;
    clearTimeout(figureTimer);
    figureTimer = setTimeout(() => { if (shown()) fitFigures(); }, 150);
  });
  const watchFigures = (node) => {
    if (node.nodeType !== 1) return;
    if (node.classList.contains("js-plotly-plot")) figureSized.observe(node);
    else if (node.tagName !== "svg" && !node.closest("svg")) {
      for (const figure of node.querySelectorAll(".js-plotly-plot")) figureSized.observe(figure);
    }
  };
  const sized = new ResizeObserver((entries) => {
    const box = entries[entries.length - 1].contentRect;
    // hidden (another tab in front): a resize meanwhile leaves its grids drawn at no size,
    // so showing it again, even at its old size, measures anew
    if (box.width === 0) { width = -1; height = -1; return; }
    if (Math.round(box.width) !== width || Math.round(box.height) !== height) {
      width = Math.round(box.width);
      height = Math.round(box.height);
      nudge();
    }
  });
  // new widgets placed inside (a new grid after each change); the grid's own drawing
  // changes no children, so this does not feed itself
  const grown = new MutationObserver((records) => {
    for (const record of records) record.addedNodes.forEach(watchFigures);
    if (records.some((r) => [...r.addedNodes].some((n) => n.nodeType === 1 && n.classList.contains("jupyter-widgets")))) nudge();
  });
  withScope(el, model.get("scope"), (found) => {
    scope = found;
    sized.observe(scope);
    watchFigures(scope);
    grown.observe(scope, { childList: true, subtree: true });
  });
  return () => {
    clearTimeout(timer);
    clearTimeout(figureTimer);
    sized.disconnect();
    figureSized.disconnect();
    grown.disconnect();
  };
}

export default { render };
"""


class ResizeNudge(anywidget.AnyWidget):
    """Makes the widgets of the page measure themselves again when the element ``scope``
    around it changes size or gains new widgets."""

    _esm = _RESIZE_ESM
    scope = traitlets.Unicode("").tag(sync=True)

    def __init__(self, scope="", **kwargs):
        super().__init__(scope=scope, **kwargs)


_SELECT_KEYS_ESM = _FIND_SCOPE + r"""
function render({ model, el }) {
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
  });
  return () => { if (scope) scope.removeEventListener("keydown", listener, true); };
}

export default { render };
"""


class SelectKeys(anywidget.AnyWidget):
    """The arrow keys and Enter in the search fields of the kit's selects inside the
    element ``scope`` around it (see the module docstring)."""

    _esm = _SELECT_KEYS_ESM
    scope = traitlets.Unicode("").tag(sync=True)

    def __init__(self, scope="", **kwargs):
        super().__init__(scope=scope, **kwargs)


_TIPS_ESM = _FIND_SCOPE + r"""
function render({ model, el }) {
  el.classList.add("quorvex-page-watcher");
  const manager = model.widget_manager;
  let scope = null, host = null, grid = null;
  // the canvas grid drawn for the grid widget's element `node` (its view's inner data grid)
  const canvasGrid = async (node) => {
    const mark = [...node.classList].find((c) => c.startsWith("weftpane-model-"));
    if (!mark || !manager) return null;
    const gridModel = await manager.get_model(mark.slice("weftpane-model-".length));
    for (const promise of Object.values((gridModel && gridModel.views) || {})) {
      const view = await promise;
      if (view && view.el === node && view.grid && view.grid.grid) return view.grid.grid;
    }
    return null;
  };
  const move = (event) => {
    const node = event.target instanceof Element ? event.target.closest(".weftpane-datagrid") : null;
    if (!node) return;
    if (node !== host) {
      host = node;
      grid = null;
      canvasGrid(node).then((found) => { if (host === node) grid = found; }).catch(() => {});
      return;
    }
    if (!grid || !grid.dataModel) return;
    const hit = grid.hitTest(event.clientX, event.clientY);
    let text = "";
    if (hit && hit.region !== "void") {
      const value = grid.dataModel.data(hit.region, hit.row, hit.column);
      text = value === null || value === undefined ? "" : String(value);
    }
    if (node.title !== text) node.title = text;
  };
  withScope(el, model.get("scope"), (found) => {
    scope = found;
    scope.addEventListener("mousemove", move);
  });
  return () => { if (scope) scope.removeEventListener("mousemove", move); };
}

export default { render };
"""


class CellTips(anywidget.AnyWidget):
    """Shows the whole text of the grid cell under the pointer, for the grids inside the
    element ``scope`` around it."""

    _esm = _TIPS_ESM
    scope = traitlets.Unicode("").tag(sync=True)

    def __init__(self, scope="", **kwargs):
        super().__init__(scope=scope, **kwargs)


_FOCUS_GUARD_ESM = _FIND_SCOPE + r"""
function render({ model, el }) {
  el.classList.add("quorvex-page-watcher");
  const selector = model.get("scope");
  const entered = new WeakMap();  // element -> when it entered the scope (performance.now())
  const userFields = new WeakSet();  // fields the user focused or typed into
  let scope = null, lastInput = -1, lastPointer = null, lastKey = null, lastKeyAt = -1, lastKeyTarget = null;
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
  const added = new MutationObserver((records) => {
    const now = performance.now();
    for (const record of records) for (const node of record.addedNodes) entered.set(node, now);
  });
  const pointerdown = (event) => {
    lastInput = performance.now();
    lastPointer = event.target instanceof Node ? event.target : null;
  };
  const keydown = (event) => {
    lastInput = lastKeyAt = performance.now();
    lastKey = event.key;
    lastKeyTarget = event.target;
    if (isField(event.target)) userFields.add(event.target);
  };
  const focusin = (event) => {
    if (isField(event.target) && causedByUser(event.target)) userFields.add(event.target);
  };
  // the field a view takes the focus in: its element, else the first field inside it
  const fieldOf = (view) => isField(view.el) ? view.el : view.el.querySelector("input, textarea, select");
  const focusRequested = async (modelId) => {
    const manager = model.widget_manager;
    const target = manager && await manager.get_model(modelId);
    for (const promise of Object.values((target && target.views) || {})) {
      const view = await promise;
      if (!view || !view.el || !view.el.isConnected) continue;
      const field = fieldOf(view);
      if (!field) continue;
      const inside = scope && scope.contains(view.el);
      if (!inside && view.el.closest(selector)) continue;  // another guard's scope: its own call
      const active = document.activeElement;
      const late = inside && active !== field && isField(active) && userFields.has(active) &&
        (enteredAt(field) < lastInput || stillAtWork(active));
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
    model.send({ type: "shown" });
  });
  return () => {
    added.disconnect();
    document.removeEventListener("pointerdown", pointerdown, true);
    document.removeEventListener("keydown", keydown, true);
    document.removeEventListener("focusin", focusin, true);
    if (scope) { try { model.send({ type: "hidden" }); } catch (error) {} }
  };
}

export default { render };
"""

_shown_guards = weakref.WeakSet()  # the guards with at least one view in the page


class FocusGuard(anywidget.AnyWidget):
    """Passes the kit's focus requests on to the page, dropping those that arrive late
    (for a field older than the user's last input while the user is in a field), inside
    the element ``scope`` around it (see the module docstring)."""

    _esm = _FOCUS_GUARD_ESM
    scope = traitlets.Unicode("").tag(sync=True)

    def __init__(self, scope="", **kwargs):
        super().__init__(scope=scope, **kwargs)
        self._views = 0
        self.on_msg(self._receive)

    def _receive(self, _widget, content, _buffers):
        kind = content.get("type") if isinstance(content, dict) else None
        if kind == "shown":
            self._views += 1
        elif kind == "hidden":
            self._views = max(0, self._views - 1)
        else:
            return
        if self._views:
            _shown_guards.add(self)
        else:
            _shown_guards.discard(self)


def request_focus(widget):
    """Ask the page to focus ``widget`` through the guards shown there; False when none is."""
    guards = [guard for guard in list(_shown_guards) if getattr(guard, "comm", None) is not None]
    for guard in guards:
        guard.send({"type": "focus", "model": widget.model_id})
    return bool(guards)
