"""Selects: ``Singleselect`` (one value) and ``Multiselect`` (several values); the searchable
drop-down of grouped options, ``GroupedSelect``, is in ``quorvex.widgets.grouped_select``.

A select of more than a few options has a search field beside its list. What is typed
there keeps the options whose label or description holds every typed word (the rule of
``matches``); the chosen options always stay. The field suggests the matching labels,
and Enter in it chooses the option of the typed label, else the first match, and
empties the field. In the interface, the arrow keys in the field move through the
listed options (``page_watchers.SelectKeys``).

Every select of the kit (these two, ``GroupedSelect`` and the ``PickList`` that the
interface and the grid use as a plain drop-down) hears of a pick as the keys of the
options the page showed, never as their positions: the kernel may have changed the
options while the page still showed the old ones (an option added or removed, a search
typed), and a pick is read as the option of that key among the options there are now,
or ignored when none has it (``option_keys``, ``_PicksByKey``).
"""

import html
from pathlib import Path

import ipywidgets as widgets
import traitlets

from quorvex.widgets.widget_core import (Callbacks, PageScriptWidget, _FirstSame, _focus_soon, _KitWidget, _same, _width,
                                         set_label_width, text_room, user_event)

# a select offers its search field from this many options on
SEARCH_FROM_OPTIONS = 6

__all__ = ["Singleselect", "Multiselect", "PickList", "matches", "option_keys"]


def matches(query, *texts):
    """Whether every blank-separated word of ``query`` occurs (in any case) in one of ``texts``."""
    haystack = " ".join(str(text) for text in texts if text).casefold()
    return all(word in haystack for word in str(query).casefold().split())


# ---------------------------------------------------------------- picks by key


def option_keys(labels):
    """The keys by which the page names the options of ``labels`` when the user picks one:
    the label after the number of options of that label before it ("0:Color", and
    "1:Color" for a second "Color"). An option keeps its key while the options around it
    come and go, and a key never names an option of another label."""
    seen, keys = {}, []
    for label in labels:
        count = seen.get(label, 0)
        seen[label] = count + 1
        keys.append(f"{count}:{label}")
    return keys


def _keys_in(content, name):
    keys = content.get(name)
    return [key for key in keys if isinstance(key, str)] if isinstance(keys, list) else []


class _PicksByKey:
    """What every select of the kit shares: its page sends ``{"type": "pick", "picked":
    [key, ...], "dropped": [key, ...]}``, the keys of the options the user chose and of
    those the user took out of the choice (in a list of several choices), as the page
    showed them. A pick that names an option no longer offered is ignored as a whole (a
    click on it in a list also drops the choice it replaces); when the choice stays as it
    was, the page is sent the choice again, so that it shows what the kernel holds.

    A select keeps the synced list ``chosen`` (the keys of its chosen options), calls
    ``_offer_keys`` with the keys of the options it offers, and reads a pick in
    ``_picked(picked, dropped)``."""

    def _offer_keys(self, keys):
        self._positions = {key: position for position, key in enumerate(keys)}

    def _handle_custom_msg(self, content, buffers):
        if not (isinstance(content, dict) and content.get("type") == "pick"):
            super()._handle_custom_msg(content, buffers)
            return
        picked, dropped = _keys_in(content, "picked"), set(_keys_in(content, "dropped"))
        before = list(self.chosen)
        if all(key in self._positions for key in picked):
            with user_event():
                self._picked(picked, dropped)
        if list(self.chosen) == before:
            self.send_state("chosen")


class PickList(_PicksByKey, _KitWidget, PageScriptWidget):
    """A drop-down, or with ``multiple=True`` a list to choose several options, whose page
    names each pick by the key of the option it showed (see the module docstring).

    ``PickList(options=[(label, value), ...], value=None, description="", multiple=False)``:
    ``options`` as an ipywidgets drop-down takes them (plain values or (label, value)
    pairs), ``value`` the chosen option's value (None for none; a tuple of values, in
    option order, for a list), ``index`` its position among the options, ``label`` its
    label. ``rows`` sets the rows a list shows, ``description_width`` the width of the
    label that ``description`` gives, ``tooltip`` the list's tooltip.

    As an ipywidgets drop-down does, a drop-down chooses its first option when it is made
    without a value and when its choice leaves the options; a choice still offered stays.
    """

    _esm = traitlets.Unicode((Path(__file__).parent / "pick_list.js").read_text(encoding="utf-8")).tag(sync=True)
    entries = traitlets.List().tag(sync=True)  # [[key, label], ...] in the order shown
    chosen = traitlets.List(traitlets.Unicode()).tag(sync=True)  # the keys of the chosen entries
    multiple = traitlets.Bool(False).tag(sync=True)
    rows = traitlets.Int(0).tag(sync=True)  # the rows a list shows (0: the browser's own)
    description = traitlets.Unicode("").tag(sync=True)
    description_width = traitlets.Unicode("").tag(sync=True)
    value = traitlets.TraitType(None)  # (not Any, whose None skips the validation: a list takes it as ())

    def __init__(self, options=(), value=None, **kwargs):
        super().__init__(**kwargs)
        self._keys, self._labels, self._values = [], [], []  # the options shown, then those hidden
        self._shown = 0
        self._by_value = None
        self._offer_keys([])
        self.options = options
        if value is not None or self.multiple:
            self.value = value

    @property
    def options(self):
        return list(zip(self._labels[: self._shown], self._values[: self._shown]))

    @options.setter
    def options(self, options):
        pairs, _ = _normalize_options(options)
        labels = [label for label, _ in pairs]
        self.offer(zip(option_keys(labels), labels, [value for _, value in pairs]))

    def offer(self, entries, hidden=()):
        """Show ``entries``, (key, label, value) triples, in this order. ``hidden``, more
        such triples, are options the page no longer shows (a search left them out) that a
        pick made on the page before may still name. The chosen options stay chosen while
        their keys are still offered."""
        entries = list(entries)
        self._shown = len(entries)
        entries += hidden
        self._keys = [key for key, _, _ in entries]
        self._labels = [str(label) for _, label, _ in entries]
        self._values = [value for _, _, value in entries]
        self._by_value = None  # made when first asked for (_key_of)
        self._offer_keys(self._keys)
        shown = [[key, label] for key, label in zip(self._keys[: self._shown], self._labels)]
        kept = [key for key in self.chosen if key in self._positions]
        if not kept and not self.multiple and self._shown:
            kept = self._keys[:1]
        with self.hold_sync():
            if self.entries != shown:
                self.entries = shown
            self._choose_keys(kept)

    @property
    def index(self):
        positions = tuple(self._positions[key] for key in self.chosen)
        return positions if self.multiple else (positions[0] if positions else None)

    @index.setter
    def index(self, index):
        positions = (index or ()) if self.multiple else (() if index is None else (index,))
        self._choose_keys([self._keys[position] for position in positions])

    @property
    def label(self):
        labels = tuple(self._labels[self._positions[key]] for key in self.chosen)
        return labels if self.multiple else (labels[0] if labels else None)

    def _choose_keys(self, keys):
        values = [self._values[self._positions[key]] for key in keys]
        self.chosen = list(keys)
        self.value = tuple(values) if self.multiple else (values[0] if values else None)

    def _keys_of(self, value):
        """The keys of the options of ``value``: those chosen when they hold it, else the
        first options that hold each value. A value not offered raises TraitError."""
        values = list(value) if self.multiple else ([] if value is None else [value])
        chosen = [self._values[self._positions[key]] for key in self.chosen if key in self._positions]
        if len(chosen) == len(values) and all(_same(a, b) for a, b in zip(chosen, values)):
            return list(self.chosen)
        keys = [self._key_of(one) for one in values]
        if None in keys:
            raise traitlets.TraitError(f"{values[keys.index(None)]!r} is not among the options")
        return keys

    def _key_of(self, value):
        """The key of the first option that holds ``value`` (None for none), found by hash."""
        if self._by_value is None:
            self._by_value = _FirstSame(self._values)
        position = self._by_value(value)
        return None if position is None else self._keys[position]

    @traitlets.validate("value")
    def _valid_value(self, proposal):
        value = tuple(proposal["value"] or ()) if self.multiple else proposal["value"]
        self._keys_of(value)
        return value

    @traitlets.observe("value")
    def _value_did_change(self, change):
        keys = self._keys_of(change["new"])
        if keys != list(self.chosen):
            self.chosen = keys

    def _picked(self, picked, dropped):
        if self.multiple:
            keep = set(self.chosen) - dropped | set(picked)
            self._choose_keys([key for key in self._keys if key in keep])
        elif picked:
            self._choose_keys(picked[-1:])


# ---------------------------------------------------------------- selects


def _normalize_options(options):
    """Options as a list of (label, value) pairs and the list of their descriptions.

    Accepted: plain values, (label, value) pairs, dicts with "label" and "value"
    (and optionally "description"), a mapping {label: value}, a pandas Index.
    """
    if options is None:
        return [], []
    if isinstance(options, dict):
        return [(str(label), value) for label, value in options.items()], [""] * len(options)
    pairs, descriptions = [], []
    for option in list(options):
        description = ""
        if isinstance(option, dict) and "value" in option:
            pairs.append((str(option.get("label", option["value"])), option["value"]))
            description = option.get("description") or ""
        elif isinstance(option, (tuple, list)) and len(option) == 2:
            pairs.append((str(option[0]), option[1]))
        else:
            pairs.append((str(option), option))
        descriptions.append(str(description))
    return pairs, descriptions


class _SearchField(_KitWidget, widgets.Combobox):
    """The search field of a select: a text field that suggests the matching labels."""

    def __init__(self, on_query, on_submit):
        super().__init__(placeholder="Search ...", ensure_option=False, continuous_update=True,
                         layout=widgets.Layout(width="130px", display="none"))
        self.add_class("quorvex-select-search")
        self._on_query, self._on_submit = on_query, on_submit
        self.observe(lambda change: self._on_query(change["new"]), "value")

    def _handle_string_msg(self, _, content, buffers):
        if content.get("event", "") == "submit":
            with user_event():
                self._on_submit()


_NO_CHOICE = -1
_KEPT_VALUE = -2


class _Select(_KitWidget):
    """What both selects share: options given as values, (label, value) pairs or
    dicts, replaceable at any time, and the callbacks of value changes."""

    def _select_setup(self, options, placeholder):
        self._change_callbacks = Callbacks()
        self._syncing = False
        self.placeholder = placeholder
        self._options_given = options
        self._set_pairs(options)
        self._query = ""
        self._search = _SearchField(self._query_did_change, self._submit_search)

    @property
    def options(self):
        return self._options_given

    @options.setter
    def options(self, options):
        self._options_given = options
        self._set_pairs(options)
        self._options_did_change()

    def _set_pairs(self, options):
        self._pairs, self._descriptions = _normalize_options(options)
        self._keys = option_keys(label for label, _ in self._pairs)
        self._by_value = None  # made when first asked for (_index_of)

    def on_change(self, callback, remove=False):
        """Register ``callback(select)`` for every change of ``value``."""
        self._change_callbacks.register(callback, remove=remove)

    def _index_of(self, value):
        """The position of the first option whose value is ``value`` (``_same``), None for none."""
        if self._by_value is None:
            self._by_value = _FirstSame(value for _, value in self._pairs)
        return self._by_value(value)

    # -- search ------------------------------------------------------------------

    def search(self, query):
        """The (label, value) pairs of the options that the search field keeps for ``query``."""
        return [self._pairs[i] for i in self._matching(query)]

    def clear_search(self):
        """Empty the search field: the list shows every option again."""
        self._search.value = ""

    def _matching(self, query):
        if not str(query).split():  # no word to look for: every option matches
            return list(range(len(self._pairs)))
        return [i for i, ((label, _), description) in enumerate(zip(self._pairs, self._descriptions))
                if matches(query, label, description)]

    def _shown_indexes(self, chosen):
        """The options the list shows: the matches of the search, and the chosen ones."""
        if not self._query.strip():
            return range(len(self._pairs))
        keep = set(self._matching(self._query)) | set(chosen)
        return [i for i in range(len(self._pairs)) if i in keep]

    def _hidden_entries(self, shown):
        """The options the search leaves out, as entries (key, label, position) of the list:
        a pick made on the page before the search was typed may name one."""
        if len(shown) == len(self._pairs):
            return []
        shown = set(shown)
        return [(key, label, i) for i, (key, (label, _)) in enumerate(zip(self._keys, self._pairs)) if i not in shown]

    def _sync_search(self):
        self._search.layout.display = None if len(self._pairs) >= SEARCH_FROM_OPTIONS else "none"
        suggestions = tuple(dict.fromkeys(self._pairs[i][0] for i in self._matching(self._query)))
        if self._search.options != suggestions:
            self._search.options = suggestions

    def _query_did_change(self, query):
        self._query = "" if query is None else str(query)
        self._options_did_change()

    def _submit_search(self):
        """Enter in the search field: the option of the typed label, else the first match."""
        found = self._matching(self._query) if self._query.strip() else []
        exact = [i for i in found if self._pairs[i][0] == self._query]
        self._search.value = ""
        if found:
            self._choose((exact or found)[0])


class Singleselect(_Select, widgets.HBox):
    """A dropdown to choose one value.

    ``Singleselect(options=[...], value=None, placeholder="Choose column", width="md",
    set_soft_value=False, focus_after_init=False, on_change=callback)``.

    - ``value`` is the chosen option's value, None while nothing is chosen.
      An option whose value is None reads as no choice; False is a real choice.
    - ``set_soft_value=True``: the select always holds an option value. Without a
      value it holds the first option's value from the start (no ``on_change`` at
      construction); assigning None takes the first option's value again.
    - A value that is not among the options is kept, reported by ``value`` and
      shown as an extra entry; replacing ``options`` never resets the value.
    - ``on_change`` fires after every change of ``value`` (user or code).
    """

    def __init__(
        self,
        options=None,
        value=None,
        *,
        placeholder=None,
        width=None,
        set_soft_value=False,
        focus_after_init=False,
        on_change=None,
        css_classes=None,
        description=None,
        **kwargs,
    ):
        super().__init__(**kwargs)
        self.add_class("quorvex-singleselect")
        self._select_setup(options, placeholder)
        self.set_soft_value = bool(set_soft_value)
        self._value = value
        if self._value is None and self.set_soft_value and self._pairs:
            self._value = self._pairs[0][1]
        dropdown_kwargs = {}
        if description:
            dropdown_kwargs = {"description": description, "description_width": "initial"}
        self._dropdown = PickList(**dropdown_kwargs)
        token_width = _width(width)
        self._field_width = token_width
        if token_width is not None:
            self._dropdown.layout.width = token_width
        if self.placeholder and not self.set_soft_value and not description:
            # a narrow row takes width from the select down to what shows its placeholder whole
            # (the select's padding and arrow, its border and margins: 34 px)
            self._dropdown.layout.min_width = f"min(calc({text_room(self.placeholder)} + 34px), 100%)"
        self._sync_dropdown()
        self._dropdown.observe(self._dropdown_did_change, "value")
        self.children = (self._dropdown, self._search)
        self._kit_setup(css_classes)
        if on_change is not None:
            self.on_change(on_change)
        if focus_after_init:
            _focus_soon(self._dropdown)

    # -- value and options -------------------------------------------------------

    @property
    def value(self):
        return self._value

    @value.setter
    def value(self, value):
        self._set_value(value)

    def _label_text(self):
        return self._dropdown.description

    def _set_label_width(self, label_width):
        """Give the label beside the drop-down the width ``label_width`` (a CSS length); the
        drop-down keeps the width it was given."""
        set_label_width(self._dropdown, self._field_width, label_width)

    def _options_did_change(self):
        self._set_value(self._value)

    def _choose(self, index):
        self._set_value(self._pairs[index][1])

    @property
    def label(self):
        """The label of the chosen option (None without a choice)."""
        index = self._index_of(self._value)
        if index is None:
            return None if self._value is None else str(self._value)
        return self._pairs[index][0]

    def select(self, value):
        """Choose ``value`` as the user would (fires ``on_change`` when it changes)."""
        self.value = value

    # -- internals ---------------------------------------------------------------

    def _index_of(self, value):
        # None is no choice, even where an option's value is None
        return None if value is None else super()._index_of(value)

    def _set_value(self, value):
        if value is None and self.set_soft_value and self._pairs:
            value = self._pairs[0][1]
        changed = not _same(self._value, value)
        self._value = value
        self._sync_dropdown()
        if changed:
            self._change_callbacks(self)

    def _sync_dropdown(self):
        # entries (key, label, value): the placeholder (key "-"), the options shown, a kept
        # value (key "+" and its text); an option's value is its position among the options
        entries = []
        if not self.set_soft_value or not self._pairs:
            entries.append(("-", self.placeholder or "", _NO_CHOICE))
        index = self._index_of(self._value)
        shown = self._shown_indexes([] if index is None else [index])
        entries += [(self._keys[i], self._pairs[i][0], i) for i in shown]
        hidden = self._hidden_entries(shown)
        if index is None and self._value is not None:
            entries.append(("+" + str(self._value), str(self._value), _KEPT_VALUE))
            index = _KEPT_VALUE
        elif index is None:
            index = _NO_CHOICE if entries and entries[0][2] == _NO_CHOICE else None
        self._syncing = True
        try:
            with self._dropdown.hold_sync():  # the entries and the choice reach the page at once
                self._dropdown.offer(entries, hidden)
                self._dropdown.value = index
        finally:
            self._syncing = False
        self._sync_search()

    def _dropdown_did_change(self, change):
        if self._syncing:
            return
        index = change["new"]
        if index is None or index == _NO_CHOICE:
            value = None
        elif index == _KEPT_VALUE:
            value = self._value
        else:
            value = self._pairs[index][1]
        self._set_value(value)


class Multiselect(_Select, widgets.VBox):
    """A list to choose several values.

    ``Multiselect(options=[...], placeholder="Choose columns", width="lg",
    focus_after_init=False, on_change=callback)``.

    - ``value`` is a new list on every read, starting ``[]``. The user's choice
      reads in option order; a list assigned in code keeps its order, including
      values that are not among the options.
    - ``options`` can be replaced; the value is kept.
    - ``on_change`` fires after every change of ``value`` (user or code).
    """

    def __init__(
        self,
        options=None,
        value=None,
        *,
        placeholder=None,
        width=None,
        focus_after_init=False,
        on_change=None,
        css_classes=None,
        rows=None,
        **kwargs,
    ):
        super().__init__(**kwargs)
        self.add_class("quorvex-multiselect")
        self._select_setup(options, placeholder)
        self._rows = rows
        self._value = list(value) if value is not None else []
        self._list = PickList(multiple=True, tooltip=placeholder or None)
        token_width = _width(width)
        if token_width is not None:
            self._list.layout.width = token_width
        self._sync_list()
        self._list.observe(self._list_did_change, "value")
        row = widgets.HBox([self._list, self._search])
        row.add_class("quorvex-multiselect-row")
        children = [row]
        if placeholder:
            hint = widgets.HTML(html.escape(str(placeholder)) + " (Ctrl/Cmd-click to choose several)")
            hint.add_class("quorvex-multiselect-hint")
            children.insert(0, hint)
        self.children = tuple(children)
        self._kit_setup(css_classes)
        if on_change is not None:
            self.on_change(on_change)
        if focus_after_init:
            _focus_soon(self._list)

    @property
    def value(self):
        return list(self._value)

    @value.setter
    def value(self, value):
        self._set_value(list(value) if value is not None else [])

    def _options_did_change(self):
        self._sync_list()

    def _choose(self, index):
        value = self._pairs[index][1]
        if not any(_same(value, chosen) for chosen in self._value):
            self._set_value(self._value + [value])

    def _set_value(self, value):
        old = self._value
        changed = len(old) != len(value) or not all(_same(a, b) for a, b in zip(old, value))
        self._value = value
        self._sync_list()
        if changed:
            self._change_callbacks(self)

    def _sync_list(self):
        # entries (key, label, value): the options shown, each valued by its position
        chosen = tuple(i for i in (self._index_of(v) for v in self._value) if i is not None)
        shown = self._shown_indexes(chosen)
        entries = [(self._keys[i], self._pairs[i][0], i) for i in shown]
        self._syncing = True
        try:
            with self._list.hold_sync():  # the entries and the choice reach the page at once
                self._list.offer(entries, self._hidden_entries(shown))
                self._list.rows = self._rows or max(2, min(len(entries), 8))
                self._list.value = chosen
        finally:
            self._syncing = False
        self._sync_search()

    def _list_did_change(self, change):
        if self._syncing:
            return
        indexes = sorted(change["new"])
        self._set_value([self._pairs[i][1] for i in indexes])
