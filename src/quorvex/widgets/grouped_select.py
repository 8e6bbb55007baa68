"""A searchable drop-down whose options stand in named groups.

``GroupedSelect(groups=[(group, [(label, value, description), ...]), ...],
description="Transformation")`` shows a search box beside a drop-down with one
``<optgroup>`` per group. Typing in the search box keeps the options whose label,
description or group hold every typed word (the same rule as ``matches``) and chooses
the option whose label is what was typed (case aside), else keeps the choice while it is
shown, else chooses the first match; Enter in the search box submits the choice
(``on_submit``), and the arrow keys there move the choice through the options shown. The
note under the list describes the page's choice as soon as it is made. ``value`` is the chosen option's value (None
while the list is empty), ``label`` its label. The page names a pick by the key of the
option it showed, as every select of the kit does (``widget_selection``).
"""

import traitlets

from quorvex.widgets.widget_core import Callbacks, PageScriptWidget, _same
from quorvex.widgets.widget_selection import _PicksByKey, matches, option_keys

__all__ = ["GroupedSelect", "matches"]


_SELECT_ESM = r"""
function matches(query, texts) {
  const haystack = texts.filter(Boolean).join(" ").toLowerCase();
  return query.toLowerCase().split(/\s+/).filter(Boolean).every((word) => haystack.includes(word));
}

function render({ model, el }) {
  el.classList.add("quorvex-grouped-select");
  const id = "quorvex-grouped-select-" + Math.random().toString(36).slice(2);
  const label = document.createElement("label");
  label.className = "widget-label quorvex-grouped-select-label";
  label.htmlFor = id;
  const search = document.createElement("input");
  search.type = "search";
  search.className = "quorvex-grouped-select-search";
  search.setAttribute("aria-label", "Search by name or description");
  const select = document.createElement("select");
  select.className = "quorvex-grouped-select-list";
  select.id = id;
  const note = document.createElement("span");
  note.className = "quorvex-grouped-select-note";

  // The key of the page's last pick until the kernel's choice is that key: the kernel's
  // answers to earlier picks (each typed letter may pick the first match) may come after
  // it, and the page keeps showing the user's last pick, never picking anew over it.
  let pending = null;
  const describe = (option) => {
    note.textContent = option.description || "";
    note.title = option.description || "";
  };
  // `typed`: the user typed in the search box, and the option of that label is the choice
  const fill = (typed = false) => {
    const query = search.value;
    const chosen = model.get("chosen")[0];
    if (pending === chosen) pending = null;
    const wanted = pending === null ? chosen : pending;
    const named = query.trim().toLowerCase();
    label.textContent = model.get("description");
    select.setAttribute("aria-label", model.get("description"));
    search.placeholder = model.get("placeholder");
    // room for the whole placeholder in any font: a "0" (1ch) is at least as wide as the
    // average lower-case letter, and 2.5em holds the padding, the border and the clear button
    search.style.width = `max(170px, calc(${search.placeholder.length}ch + 2.5em))`;
    select.replaceChildren();
    let shown = [];
    for (const group of model.get("groups")) {
      const kept = group.options.filter((o) => matches(query, [o.label, o.description, group.label]));
      if (!kept.length) continue;
      const optgroup = document.createElement("optgroup");
      optgroup.label = group.label;
      for (const o of kept) {
        const option = document.createElement("option");
        option.value = o.label;  // the text, as a plain drop-down's value
        option.dataset.key = o.key;
        option.textContent = o.label;
        if (o.description) option.title = o.description;
        optgroup.appendChild(option);
        shown.push(o);
      }
      select.appendChild(optgroup);
    }
    if (!shown.length) {
      const option = document.createElement("option");
      option.textContent = "No match";
      option.disabled = true;
      select.appendChild(option);
      select.disabled = true;
      note.textContent = "";
      return;
    }
    select.disabled = false;
    const exact = typed ? shown.find((o) => o.label.toLowerCase() === named) : undefined;
    let current = exact || shown.find((o) => o.key === wanted);
    if (!current) current = shown[0];
    if (current.key !== wanted) pick(current.key);
    for (const option of select.options) option.selected = option.dataset.key === current.key;
    describe(current);
  };

  const pick = (key) => {
    pending = key;
    model.send({ type: "pick", picked: [key], dropped: [] });
  };
  const describeKey = (key) => {
    for (const group of model.get("groups")) for (const o of group.options) if (o.key === key) return describe(o);
  };
  select.addEventListener("change", () => {
    const option = select.selectedOptions[0];
    if (!option || option.dataset.key === undefined) return;
    pick(option.dataset.key);
    describeKey(option.dataset.key);
  });
  search.addEventListener("input", () => fill(true));
  search.addEventListener("keydown", (event) => {
    if (event.key === "Enter") {
      event.preventDefault();
      model.send({ type: "submit" });
    } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      // the caret stays in the field; the choice moves through the shown options,
      // as the arrows move it in the drop-down itself
      event.preventDefault();
      event.stopPropagation();  // nor do they move through the notebook's cells
      const options = [...select.options].filter((o) => !o.disabled && o.dataset.key !== undefined);
      const at = options.findIndex((o) => o.selected);
      const next = options[Math.min(options.length - 1, Math.max(0, at + (event.key === "ArrowDown" ? 1 : -1)))];
      if (!next || next.selected) return;
      for (const option of options) option.selected = option === next;
      pick(next.dataset.key);
      describeKey(next.dataset.key);
    }
  });
  model.on("change:groups", () => {
    // a pick of an option no longer offered is one the kernel ignores: its choice holds
    if (!model.get("groups").some((group) => group.options.some((o) => o.key === pending))) pending = null;
    fill();
  });
  model.on("change:chosen", () => fill());
  model.on("change:description", () => fill());
  fill();
  const field = document.createElement("div");
  field.className = "widget-dropdown quorvex-grouped-select-field";
  field.append(label, select);
  const row = document.createElement("div");
  row.className = "quorvex-grouped-select-row";
  row.append(field, search);
  el.append(row, note);
}

export default { render };
"""


class GroupedSelect(_PicksByKey, PageScriptWidget):
    """A drop-down of grouped options with a search box (see the module docstring)."""

    _esm = traitlets.Unicode(_SELECT_ESM).tag(sync=True)
    groups = traitlets.List().tag(sync=True)  # [{"label": group, "options": [{"label", "description", "key"}]}]
    chosen = traitlets.List(traitlets.Unicode()).tag(sync=True)  # the chosen option's key
    index = traitlets.Int(-1)  # the chosen option's position in `options`, -1 for none
    description = traitlets.Unicode("").tag(sync=True)
    placeholder = traitlets.Unicode("Search ...").tag(sync=True)

    def __init__(self, groups=(), *, description="", placeholder="Search ...", on_change=None, on_submit=None, **kwargs):
        super().__init__(description=description, placeholder=placeholder, **kwargs)
        self._change_callbacks = Callbacks()
        self._submit_callbacks = Callbacks()
        self._entries = []  # (group, label, value, description), in the order shown
        self._keys = []
        self.set_groups(groups)
        self.observe(self._index_did_change, names="index")
        self.on_msg(self._receive)
        if on_change is not None:
            self.on_change(on_change)
        if on_submit is not None:
            self.on_submit(on_submit)

    _groups_changing = False  # set_groups tells of a change of value itself, once the groups are in

    def set_groups(self, groups):
        """Offer ``groups`` as [(group label, [(label, value, description), ...]), ...]; the
        chosen value stays chosen while it is still offered (the option that holds it
        itself, else one that holds an equal value), else the first option is. The
        ``on_change`` callbacks run when the value changes so, whether or not its
        position does."""
        current = self.value
        groups = [(str(group), list(options)) for group, options in groups]
        keys = iter(option_keys(str(label) for _, options in groups for label, _, _ in options))
        entries, shown = [], []
        for group, options in groups:
            shown_options = []
            for label, value, description in options:
                shown_options.append({"label": str(label), "description": str(description or ""), "key": next(keys)})
                entries.append((group, str(label), value, str(description or "")))
            if shown_options:
                shown.append({"label": group, "options": shown_options})
        self._entries = entries
        self._keys = [option["key"] for group in shown for option in group["options"]]
        self._offer_keys(self._keys)
        kept = ([i for i, entry in enumerate(entries) if entry[2] is current]
                or [i for i, entry in enumerate(entries) if _same(entry[2], current)])
        with self.hold_sync():
            self.groups = shown
            self._groups_changing = True
            try:
                self.index = kept[0] if kept else (0 if entries else -1)
            finally:
                self._groups_changing = False
            self._show_index()
        if not _same(self.value, current):
            self._change_callbacks(self)

    @property
    def options(self):
        """The options as (label, value) pairs, in the order shown."""
        return [(label, value) for _, label, value, _ in self._entries]

    @property
    def value(self):
        return self._entries[self.index][2] if 0 <= self.index < len(self._entries) else None

    @value.setter
    def value(self, value):
        for i, entry in enumerate(self._entries):
            if entry[2] is value or entry[2] == value:
                self.index = i
                return
        raise ValueError(f"{value!r} is not offered")

    @property
    def label(self):
        return self._entries[self.index][1] if 0 <= self.index < len(self._entries) else None

    def search(self, query):
        """(group, label, value) of the options that the search box keeps for ``query``."""
        return [(group, label, value) for group, label, value, description in self._entries
                if matches(query, label, description, group)]

    def on_change(self, callback, remove=False):
        """Register ``callback(select)``, run when the chosen option changes (by a pick, by
        ``value`` or ``index``, or by ``set_groups`` when the value it leaves differs)."""
        self._change_callbacks.register(callback, remove=remove)

    def on_submit(self, callback, remove=False):
        """Register ``callback(select)``, run when Enter is pressed in the search box."""
        self._submit_callbacks.register(callback, remove=remove)

    def submit(self):
        self._submit_callbacks(self)

    def _index_did_change(self, _change):
        self._show_index()
        if not self._groups_changing:
            self._change_callbacks(self)

    def _show_index(self):
        chosen = [self._keys[self.index]] if 0 <= self.index < len(self._keys) else []
        if chosen != self.chosen:
            self.chosen = chosen

    def _picked(self, picked, _dropped):
        if picked:
            self.index = self._positions[picked[-1]]

    def _receive(self, _widget, content, _buffers):
        if isinstance(content, dict) and content.get("type") == "submit":
            self.submit()
