"""Selects: ``Singleselect`` (one value) and ``Multiselect`` (several values); the searchable
drop-down of grouped options, ``GroupedSelect``, is in ``quorvex.widgets.grouped_select``.

A select of more than a few options has a search field beside its list. What is typed
there keeps the options whose label or description holds every typed word (the rule of
``matches``); the chosen options always stay. The field suggests the matching labels,
and Enter in it chooses the option of the typed label, else the first match, and
empties the field. In the interface, the arrow keys in the field move through the
listed options (``page_watchers.SelectKeys``).
"""

import html

import ipywidgets as widgets

from quorvex.widgets.grouped_select import matches
from quorvex.widgets.widget_core import (Callbacks, _focus_soon, _KitWidget, _same, _width, set_label_width, text_room,
                                         user_event)

# a select offers its search field from this many options on
SEARCH_FROM_OPTIONS = 6

__all__ = ["Singleselect", "Multiselect"]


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


class _InnerDropdown(_KitWidget, widgets.Dropdown):
    pass


class _InnerSelectMultiple(_KitWidget, widgets.SelectMultiple):
    pass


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
        self._pairs, self._descriptions = _normalize_options(options)
        self._query = ""
        self._search = _SearchField(self._query_did_change, self._submit_search)

    @property
    def options(self):
        return self._options_given

    @options.setter
    def options(self, options):
        self._options_given = options
        self._pairs, self._descriptions = _normalize_options(options)
        self._options_did_change()

    def on_change(self, callback, remove=False):
        """Register ``callback(select)`` for every change of ``value``."""
        self._change_callbacks.register(callback, remove=remove)

    def _index_of(self, value):
        for index, (_, option_value) in enumerate(self._pairs):
            if _same(option_value, value):
                return index
        return None

    # -- search ------------------------------------------------------------------

    def search(self, query):
        """The (label, value) pairs of the options that the search field keeps for ``query``."""
        return [self._pairs[i] for i in self._matching(query)]

    def _matching(self, query):
        return [i for i, ((label, _), description) in enumerate(zip(self._pairs, self._descriptions))
                if matches(query, label, description)]

    def _shown_indexes(self, chosen):
        """The options the list shows: the matches of the search, and the chosen ones."""
        if not self._query.strip():
            return range(len(self._pairs))
        keep = set(self._matching(self._query)) | set(chosen)
        return [i for i in range(len(self._pairs)) if i in keep]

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
            dropdown_kwargs = {"description": description, "style": {"description_width": "initial"}}
        self._dropdown = _InnerDropdown(**dropdown_kwargs)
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
        entries = []
        if not self.set_soft_value or not self._pairs:
            entries.append((self.placeholder or "", _NO_CHOICE))
        index = self._index_of(self._value)
        shown = self._shown_indexes([] if index is None else [index])
        entries += [(self._pairs[i][0], i) for i in shown]
        if index is None and self._value is not None:
            entries.append((str(self._value), _KEPT_VALUE))
            index = _KEPT_VALUE
        elif index is None:
            index = _NO_CHOICE if entries and entries[0][1] == _NO_CHOICE else None
        self._syncing = True
        try:
            if tuple(self._dropdown.options) != tuple(entries):
                self._dropdown.options = entries
            if self._dropdown.value != index:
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
        self._list = _InnerSelectMultiple(tooltip=placeholder or None)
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
        chosen = tuple(i for i in (self._index_of(v) for v in self._value) if i is not None)
        entries = [(self._pairs[i][0], i) for i in self._shown_indexes(chosen)]
        self._syncing = True
        try:
            if tuple(self._list.options) != tuple(entries):
                self._list.options = entries
            self._list.rows = self._rows or max(2, min(len(entries), 8))
            if tuple(self._list.value) != chosen:
                self._list.value = chosen
        finally:
            self._syncing = False
        self._sync_search()

    def _list_did_change(self, change):
        if self._syncing:
            return
        indexes = sorted(change["new"])
        self._set_value([self._pairs[i][1] for i in indexes])
