"""Widgets made of other kit widgets: an editable list of inputs and an editable dictionary.

- ``ListInput(header=, item_class=Text, item_kwargs={}, item_is_valid=, add_button_text=,
  focus_after_init=)``: a list of ``item_class(**item_kwargs)`` entries, each with a remove
  button (a cross, "Remove entry"), and an add button below. ``value`` lists the values of the entries that pass
  ``item_is_valid(value)``, in order; entries that fail it are left out. The list may be
  empty: a new editor's ``value`` is ``[]``. While it has no entries it offers one blank
  entry to type into, when such an entry adds nothing to ``value`` (a text that the test
  refuses while empty); an entry that holds a value from the start (a select with a soft
  value) is only added by the add button, so a new or emptied list of selects stays empty.
- ``DictInput(header=, item_class=SideBySideDictItem, add_button_text=, focus_after_init=,
  key_class=Text, key_kwargs={}, key_is_valid=, value_class=Text, value_kwargs={},
  value_is_valid=)``: rows of a key widget and a value widget, laid out by ``item_class``,
  each with a remove button (a cross, "Remove row").
  ``value`` maps the key of each row whose key and value both pass their tests to its value
  (a later row wins over an earlier one with the same key).

Submitting (Enter) in the last text entry of a list, or in the last row's value, adds a new
empty entry or row when the submitted one is valid, so that a sequence can be typed entry
after entry. The callbacks in ``item_kwargs`` / ``value_kwargs`` run first, as given.

Both take ``on_change=callback``: ``callback(editor)`` runs after adding or removing an entry
or row changed ``value`` (a removed colour, a new entry of a select that holds a value at
once); edits inside an entry report through the entry's own callbacks.

The row of an entry is made once and shown while the entry is in the list; the row of a
removed entry or dictionary row closes with what it shows (see ``quorvex.helper.replaced``),
and so does the entry made only to learn whether a blank one would add to ``value``.
"""

import ipywidgets as widgets

from quorvex.helper.replaced import close_replaced, replace_children
from quorvex.widgets import Button, Callbacks, CloseButton, Text

__all__ = ["ListInput", "DictInput", "IndentationDictItem", "SideBySideDictItem"]


def _always_valid(value):
    return True


def _header_widgets(header):
    return [header] if header is not None else []


def _add_button(text, on_click):
    """The add button; its label is shown whole ("add column value")."""
    button = Button(description=text or "Add", icon="plus", on_click=on_click)
    button.layout.width = "max-content"
    button.layout.min_width = "148px"
    return button


def _remove_button(tooltip, on_click):
    """The remove button of one entry or row: a cross, unlike the trash can that removes a
    whole property beside it in the plot creator."""
    return CloseButton(icon="times", tooltip=tooltip, on_click=on_click)


def _on_submit_of(widget, callback):
    if hasattr(widget, "on_submit"):
        widget.on_submit(callback)


class ListInput(widgets.VBox):
    """An editable list of input widgets; ``value`` is the list of the valid entries' values."""

    def __init__(
        self,
        header=None,
        item_class=Text,
        item_kwargs=None,
        item_is_valid=_always_valid,
        add_button_text="Add",
        focus_after_init=False,
        on_change=None,
        **kwargs,
    ):
        super().__init__(**kwargs)
        self.add_class("quorvex-list-input")
        self._change_callbacks = Callbacks()
        self.header = header
        self.item_class = item_class
        self.item_kwargs = dict(item_kwargs or {})
        self.item_is_valid = item_is_valid or _always_valid
        self.add_button = _add_button(add_button_text, lambda _: self.add_item(focus=True))
        self.items = []
        self._item_rows = {}  # the id of each entry: the row that shows it with its remove button
        self._rows = widgets.VBox()
        self._offer_blank_entry(focus_after_init)
        self._update()
        self.on_change(on_change)

    @property
    def value(self):
        return [item.value for item in self.items if self.item_is_valid(item.value)]

    def _offer_blank_entry(self, focus):
        """An empty list gets one entry to type into, unless that entry would add to ``value``."""
        if self.items:
            return
        item = self._new_item(focus)
        if self.item_is_valid(item.value):
            self.items.remove(item)
            close_replaced(item, keep=(self,))

    def on_change(self, callback, remove=False):
        """Register ``callback(editor)`` for changes of ``value`` by adding or removing an entry."""
        self._change_callbacks.register(callback, remove=remove)

    def add_item(self, focus=False):
        """Add a new entry at the end; returns its widget."""
        before = self.value
        item = self._new_item(focus)
        self._update()
        _report_change(self, before)
        return item

    def _new_item(self, focus):
        kwargs = dict(self.item_kwargs)
        if "focus_after_init" in _init_parameters(self.item_class):
            kwargs["focus_after_init"] = focus
        item = self.item_class(**kwargs)
        _on_submit_of(item, self._item_submitted)
        self.items.append(item)
        return item

    def remove_item(self, item):
        """Remove an entry; the list may become empty (see ``_offer_blank_entry``)."""
        before = self.value
        if item in self.items:
            self.items.remove(item)
        self._offer_blank_entry(False)
        self._update()
        _report_change(self, before)

    def _item_submitted(self, item):
        if self.items and item is self.items[-1] and self.item_is_valid(item.value):
            self.add_item(focus=True)

    def _row_of(self, item):
        row = self._item_rows.get(id(item))
        if row is None:
            remove = _remove_button("Remove entry", lambda _: self.remove_item(item))
            row = self._item_rows[id(item)] = widgets.HBox([item, remove])
        return row

    def _update(self):
        rows = [self._row_of(item) for item in self.items]
        shown = {id(row) for row in rows}
        self._item_rows = {key: row for key, row in self._item_rows.items() if id(row) in shown}
        replace_children(self._rows, rows, keep=(self,))  # the row of a removed entry closes
        self.children = [*_header_widgets(self.header), self._rows, self.add_button]


def _report_change(editor, before):
    try:
        changed = editor.value != before
    except Exception:  # values that do not compare plainly count as changed
        changed = True
    if changed:
        editor._change_callbacks(editor)


def _init_parameters(cls):
    import inspect

    try:
        return inspect.signature(cls).parameters
    except (TypeError, ValueError):
        return {}


class SideBySideDictItem(widgets.HBox):
    """A dictionary row: key, value and remove button side by side."""

    def __init__(self, key_widget, value_widget, remove_button, **kwargs):
        super().__init__([key_widget, value_widget, remove_button], **kwargs)
        self.key_widget = key_widget
        self.value_widget = value_widget


class IndentationDictItem(widgets.VBox):
    """A dictionary row: the key with its remove button, and the value indented below it."""

    def __init__(self, key_widget, value_widget, remove_button, **kwargs):
        indent = widgets.HTML(layout=widgets.Layout(width="40px", min_width="40px"))
        super().__init__([widgets.HBox([key_widget, remove_button]), widgets.HBox([indent, value_widget])], **kwargs)
        self.key_widget = key_widget
        self.value_widget = value_widget


class DictInput(widgets.VBox):
    """An editable dictionary; ``value`` maps each valid row's key to its value."""

    def __init__(
        self,
        header=None,
        item_class=SideBySideDictItem,
        add_button_text="Add",
        focus_after_init=False,
        key_class=Text,
        key_kwargs=None,
        key_is_valid=_always_valid,
        value_class=Text,
        value_kwargs=None,
        value_is_valid=_always_valid,
        on_change=None,
        **kwargs,
    ):
        super().__init__(**kwargs)
        self.add_class("quorvex-dict-input")
        self._change_callbacks = Callbacks()
        self.header = header
        self.item_class = item_class or SideBySideDictItem
        self.key_class = key_class
        self.key_kwargs = dict(key_kwargs or {})
        self.key_is_valid = key_is_valid or _always_valid
        self.value_class = value_class
        self.value_kwargs = dict(value_kwargs or {})
        self.value_is_valid = value_is_valid or _always_valid
        self.add_button = _add_button(add_button_text, lambda _: self.add_row(focus=True))
        self.rows = []
        self._rows = widgets.VBox()
        self.add_row(focus=focus_after_init)
        self.on_change(on_change)

    @property
    def value(self):
        result = {}
        for row in self.rows:
            key, value = row.key_widget.value, row.value_widget.value
            if self.key_is_valid(key) and self.value_is_valid(value):
                result[key] = value
        return result

    def on_change(self, callback, remove=False):
        """Register ``callback(editor)`` for changes of ``value`` by adding or removing a row."""
        self._change_callbacks.register(callback, remove=remove)

    def add_row(self, focus=False):
        """Add a new row at the end; returns it."""
        before = self.value
        row = self._new_row(focus)
        self._update()
        _report_change(self, before)
        return row

    def _new_row(self, focus):
        key_kwargs = dict(self.key_kwargs)
        if "focus_after_init" in _init_parameters(self.key_class):
            key_kwargs["focus_after_init"] = focus
        key_widget = self.key_class(**key_kwargs)
        value_widget = self.value_class(**self.value_kwargs)
        row = self.item_class(key_widget, value_widget, _remove_button("Remove row", lambda _: self.remove_row(row)))
        _on_submit_of(value_widget, lambda _: self._row_submitted(row))
        self.rows.append(row)
        return row

    def remove_row(self, row):
        """Remove a row (the dictionary keeps at least one, which is emptied instead)."""
        before = self.value
        if row in self.rows:
            self.rows.remove(row)
        if not self.rows:
            self._new_row(False)
        self._update()
        _report_change(self, before)

    def _row_submitted(self, row):
        valid = self.key_is_valid(row.key_widget.value) and self.value_is_valid(row.value_widget.value)
        if self.rows and row is self.rows[-1] and valid:
            self.add_row(focus=True)

    def _update(self):
        replace_children(self._rows, self.rows, keep=(self,))  # a removed row closes
        self.children = [*_header_widgets(self.header), self._rows, self.add_button]
