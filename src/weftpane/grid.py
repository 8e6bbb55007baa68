"""The paged grid over ipydatagrid (see the package docstring)."""

import html

import ipywidgets as widgets
import numpy as np
import pandas as pd

DEFAULT_PAGE_SIZE = 100
DEFAULT_MAX_VISIBLE_ROWS = 15
ROW_HEIGHT = 20  # pixels, ipydatagrid's base row size
SCROLLBAR_HEIGHT = 16
EVENTS = ("selection_changed", "sort_changed", "filter_changed", "cell_edited", "page_changed")

# Filter operators: the ones ipydatagrid's header menu offers, and ours.
_TEXT_OPERATORS = {
    "stringContains": lambda s, v: s.astype(str).str.contains(str(v), case=False, regex=False, na=False),
    "contains": lambda s, v: s.astype(str).str.contains(str(v), case=False, regex=False, na=False),
    "!contains": lambda s, v: ~s.astype(str).str.contains(str(v), case=False, regex=False, na=False),
    "startswith": lambda s, v: s.astype(str).str.startswith(str(v), na=False),
    "endswith": lambda s, v: s.astype(str).str.endswith(str(v), na=False),
}
_COMPARISONS = {
    "<": lambda s, v: s < v,
    ">": lambda s, v: s > v,
    "<=": lambda s, v: s <= v,
    ">=": lambda s, v: s >= v,
    "=": lambda s, v: s == v,
    "!=": lambda s, v: s != v,
}


_OPERATOR_TEXTS = {"stringContains": "contains", "contains": "contains", "!contains": "does not contain",
                   "startswith": "starts with", "endswith": "ends with", "empty": "is empty",
                   "notempty": "is not empty", "in": "is one of", "between": "is between"}


def _coerce_like(series, value):
    """The typed value for comparing with ``series`` (the front end sends text)."""
    if isinstance(value, str):
        if pd.api.types.is_numeric_dtype(series.dtype) and not pd.api.types.is_bool_dtype(series.dtype):
            return pd.to_numeric(value)
        if pd.api.types.is_datetime64_any_dtype(series.dtype):
            return pd.Timestamp(value)
    return value


def filter_mask(series, operator, value=None):
    """The rows of ``series`` that the filter keeps, as a boolean array."""
    if operator == "empty":
        return series.isna().to_numpy()
    if operator == "notempty":
        return series.notna().to_numpy()
    if operator in _TEXT_OPERATORS:
        return _TEXT_OPERATORS[operator](series, value).to_numpy(dtype=bool)
    if operator == "in":
        values = value if isinstance(value, (list, tuple, set)) else [value]
        return series.isin([_coerce_like(series, v) for v in values]).to_numpy()
    if operator == "between":
        low, high = (_coerce_like(series, v) for v in value)
        return ((series >= low) & (series <= high)).fillna(False).to_numpy(dtype=bool)
    if operator in _COMPARISONS:
        result = _COMPARISONS[operator](series, _coerce_like(series, value))
        return pd.Series(result).fillna(False).to_numpy(dtype=bool)
    raise ValueError(f"Unknown filter operator {operator!r}")


class Grid(widgets.VBox):
    """A data grid over a frame: paged, sortable, filterable, selectable, editable.

    - ``get_changed_df()``: the frame as the grid shows it (edits, filters, sort).
    - ``on(event, handler)``: ``handler(event_dict, grid)`` for "selection_changed"
      (``event["new"]``: selected positions in ``get_changed_df()``), "sort_changed",
      "filter_changed", "cell_edited" and "page_changed".
    - ``sort(column, ascending=True)``, ``filter(column, operator, value)``,
      ``clear_filters()``, ``select(positions)``, ``edit(position, column, value)``,
      ``set_page(n)``: the same actions from code.
    """

    def __init__(self, df, show_toolbar=False, grid_options=None, page_size=DEFAULT_PAGE_SIZE, **kwargs):
        super().__init__(**kwargs)
        self.add_class("weftpane-grid")
        self.grid_options = dict(grid_options or {})
        self.show_toolbar = show_toolbar
        self.page_size = max(int(page_size), 1)
        self._df = df  # the caller's frame: read, never written
        self._edited = None  # the grid's own copy, made at the first edit
        self._sort = None  # (column, ascending)
        self._filters = {}  # column -> (operator, value)
        self._order = np.arange(len(df))  # positions in the frame of the shown rows, in order
        self._page = 0
        self._selected = []
        self._handlers = {name: [] for name in EVENTS}
        self._syncing = False
        self._toolbar_syncing = False

        editable = bool(self.grid_options.get("editable", False))
        self._datagrid = self._make_datagrid(editable)
        self._pager_text = widgets.HTML()
        self._previous = widgets.Button(icon="chevron-left", tooltip="previous page",
                                        layout=widgets.Layout(width="36px"))
        self._next = widgets.Button(icon="chevron-right", tooltip="next page", layout=widgets.Layout(width="36px"))
        self._previous.on_click(lambda _: self.set_page(self._page - 1))
        self._next.on_click(lambda _: self.set_page(self._page + 1))
        self._pager = widgets.HBox([self._previous, self._pager_text, self._next])
        self._pager.add_class("weftpane-pager")
        self._status = widgets.HTML()
        self._status.add_class("weftpane-status")
        self._toolbar = self._make_toolbar() if show_toolbar else None
        self._refresh()

    # ---------------------------------------------------------------- building

    def _visible_rows(self):
        """Rows the grid is tall enough for: the page's rows within "minVisibleRows" and
        "maxVisibleRows" (default at most 15; more rows scroll)."""
        low = self.grid_options.get("minVisibleRows")
        high = self.grid_options.get("maxVisibleRows", DEFAULT_MAX_VISIBLE_ROWS)
        rows = min(self.page_size, len(self._df), int(high))
        if low is not None:
            rows = max(rows, int(low))
        return max(rows, 2)

    def _make_datagrid(self, editable):
        from ipydatagrid import DataGrid

        height = (self._visible_rows() + 1) * ROW_HEIGHT + SCROLLBAR_HEIGHT + 4
        grid = DataGrid(
            self._page_frame(),
            selection_mode="row",
            editable=editable,
            auto_fit_columns=not self.grid_options.get("forceFitColumns", False),
            layout=widgets.Layout(height=f"{height}px", width="auto"),
        )
        grid.observe(self._selections_did_change, names="selections")
        grid.observe(self._transforms_did_change, names="_transforms")
        grid.on_cell_change(self._cell_did_change)
        return grid

    def _make_toolbar(self):
        columns = [(str(c), i) for i, c in enumerate(self._df.columns)]
        self._sort_select = widgets.Dropdown(options=[("(none)", None), *columns], description="Sort by",
                                             layout=widgets.Layout(width="auto"))
        self._sort_descending = widgets.ToggleButton(value=False, description="descending", icon="sort-amount-desc",
                                                     layout=widgets.Layout(width="130px", min_width="130px"))
        self._filter_column = widgets.Dropdown(options=columns, description="Filter",
                                               layout=widgets.Layout(width="auto"))
        self._filter_text = widgets.Text(placeholder="contains ...", continuous_update=False,
                                         layout=widgets.Layout(width="180px"))
        self._filter_button = widgets.Button(description="Apply", icon="filter")
        self._clear_button = widgets.Button(description="Clear filters", icon="times")

        def sort_from_toolbar(_):
            if self._toolbar_syncing:
                return
            index = self._sort_select.value
            if index is None:
                self.sort(None)
            else:
                self.sort(self._df.columns[index], ascending=not self._sort_descending.value)

        self._sort_select.observe(sort_from_toolbar, names="value")
        self._sort_descending.observe(sort_from_toolbar, names="value")

        def filter_from_toolbar(_):
            if self._filter_column.value is None:
                return
            column = self._df.columns[self._filter_column.value]
            if self._filter_text.value == "":
                self.clear_filters(column)
            else:
                self.filter(column, "stringContains", self._filter_text.value)

        self._filter_button.on_click(filter_from_toolbar)
        self._filter_text.observe(filter_from_toolbar, names="value")
        self._clear_button.on_click(lambda _: self.clear_filters())
        toolbar = widgets.HBox([self._sort_select, self._sort_descending, self._filter_column, self._filter_text,
                                self._filter_button, self._clear_button])
        toolbar.add_class("weftpane-toolbar")
        return toolbar

    # ---------------------------------------------------------------- the frame as shown

    def _source(self):
        return self._df if self._edited is None else self._edited

    def get_changed_df(self):
        """The frame as the grid shows it: the grid's edits, filters and sort, all rows.

        A new frame each time; while the grid neither sorts nor filters it shares the
        data of the frame it shows (copy on write), so a long frame is not copied."""
        if self._sort is None and not self._filters:
            return self._source().copy(deep=False)
        return self._source().iloc[self._order]

    def _recompute_order(self):
        source = self._source()
        keep = np.ones(len(source), dtype=bool)
        for column, (operator, value) in self._filters.items():
            keep &= filter_mask(source[column], operator, value)
        positions = np.flatnonzero(keep)
        if self._sort is not None:
            column, ascending = self._sort
            values = source[column].iloc[positions]
            try:
                ranks = values.rank(method="first", na_option="bottom", ascending=ascending)
            except TypeError:  # values that do not compare (lists, dicts, mixed types): by their text
                text = values.map(str).where(values.notna())
                ranks = text.rank(method="first", na_option="bottom", ascending=ascending)
            order = np.argsort(ranks.to_numpy(), kind="stable")
            positions = positions[order]
        self._order = positions

    def page_count(self):
        return max(1, -(-len(self._order) // self.page_size))

    def _page_frame(self):
        start = self._page * self.page_size
        return self._source().iloc[self._order[start:start + self.page_size]]

    # ---------------------------------------------------------------- refresh

    def _refresh(self):
        self._syncing = True
        try:
            self._datagrid.data = self._page_frame()
            self._datagrid.selections = []
            if self._datagrid._transforms:
                self._datagrid._transforms = []
        finally:
            self._syncing = False
        total, shown = len(self._df), len(self._order)
        start = self._page * self.page_size
        end = min(start + self.page_size, shown)
        self._pager_text.value = (
            f"rows {start + 1 if shown else 0:,}-{end:,} of {shown:,}" + (f" (filtered from {total:,})"
                                                                          if shown != total else "")
            + f" &middot; page {self._page + 1:,} of {self.page_count():,}"
        )
        self._previous.disabled = self._page == 0
        self._next.disabled = self._page >= self.page_count() - 1
        notes = []
        if self._sort is not None:
            notes.append(f"sorted by <b>{html.escape(str(self._sort[0]))}</b> "
                         + ("ascending" if self._sort[1] else "descending"))
        for column, (operator, value) in self._filters.items():
            shown_operator = _OPERATOR_TEXTS.get(operator, operator)
            shown_value = "" if value is None else " " + html.escape(str(value))
            notes.append(f"filter <b>{html.escape(str(column))}</b> {html.escape(shown_operator)}{shown_value}")
        self._status.value = " &middot; ".join(notes)
        self._sync_toolbar()
        children = [self._toolbar] if self._toolbar is not None else []
        children += [self._datagrid]
        if self.page_count() > 1 or shown != total:
            children.append(self._pager)
        if notes:
            children.append(self._status)
        self.children = children
        self._set_selection([], source="refresh")

    def _sync_toolbar(self):
        """The toolbar's sort picker shows the sort, however it was chosen."""
        if self._toolbar is None:
            return
        self._toolbar_syncing = True
        try:
            if self._sort is None:
                self._sort_select.value = None
            else:
                self._sort_select.value = self._df.columns.get_loc(self._sort[0])
                self._sort_descending.value = not self._sort[1]
        finally:
            self._toolbar_syncing = False

    # ---------------------------------------------------------------- events

    def on(self, event, handler, remove=False):
        """Register ``handler(event, grid)`` for one of the grid's events."""
        if event not in self._handlers:
            raise ValueError(f"Unknown grid event {event!r}; use one of {EVENTS}")
        if remove:
            if handler in self._handlers[event]:
                self._handlers[event].remove(handler)
        else:
            self._handlers[event].append(handler)

    def off(self, event, handler):
        self.on(event, handler, remove=True)

    def _notify(self, event, **payload):
        payload["name"] = event
        for handler in list(self._handlers[event]):
            handler(payload, self)

    def _set_selection(self, positions, source):
        positions = list(positions)
        old = self._selected
        if positions == old:
            return
        self._selected = positions
        self._notify("selection_changed", old=old, new=positions, source=source)

    def _selections_did_change(self, change):
        if self._syncing:
            return
        start = self._page * self.page_size
        page_rows = len(self._datagrid.data)
        rows = set()
        for rect in change["new"] or []:
            r1, r2 = sorted((rect.get("r1", 0), rect.get("r2", 0)))
            rows.update(r for r in range(max(r1, 0), min(r2, page_rows - 1) + 1))
        self._set_selection([start + r for r in sorted(rows)], source="gui")

    def _transforms_did_change(self, change):
        """Sort and filter chosen in a column's header menu apply to the whole frame."""
        if self._syncing or not change["new"]:
            return
        sort, filters = None, {}
        for transform in change["new"]:
            column = transform.get("column")
            if column not in self._df.columns:
                continue
            if transform.get("type") == "sort":
                sort = (column, not transform.get("desc", False))
            elif transform.get("type") == "filter":
                filters[column] = (transform.get("operator"), transform.get("value"))
        self._sort = sort
        self._filters = filters
        self._page = 0
        self._recompute_order()
        self._refresh()
        self._notify("sort_changed", sort=self._sort, source="gui")
        self._notify("filter_changed", filters=dict(self._filters), source="gui")

    def _cell_did_change(self, cell):
        if self._syncing:
            return
        self._apply_edit(self._page * self.page_size + int(cell["row"]), cell["column"], cell["value"], "gui")

    # ---------------------------------------------------------------- actions

    def sort(self, column, ascending=True):
        """Sort all rows by ``column`` (None: the frame's own order)."""
        self._sort = None if column is None else (column, bool(ascending))
        self._page = 0
        self._recompute_order()
        self._refresh()
        self._notify("sort_changed", sort=self._sort, source="api")

    def filter(self, column, operator, value=None):
        """Keep the rows whose ``column`` passes ``operator`` (one filter per column)."""
        filter_mask(self._source()[column].iloc[:0], operator, value)  # unknown operators fail here
        self._filters[column] = (operator, value)
        self._page = 0
        self._recompute_order()
        self._refresh()
        self._notify("filter_changed", filters=dict(self._filters), source="api")

    def clear_filters(self, column=None):
        if column is None:
            self._filters.clear()
        else:
            self._filters.pop(column, None)
        self._page = 0
        self._recompute_order()
        self._refresh()
        self._notify("filter_changed", filters=dict(self._filters), source="api")

    def set_page(self, page):
        page = min(max(int(page), 0), self.page_count() - 1)
        if page == self._page:
            return
        self._page = page
        self._refresh()
        self._notify("page_changed", page=page)

    @property
    def page(self):
        return self._page

    def select(self, positions):
        """Select rows by their positions in ``get_changed_df()`` (shows the page of the first)."""
        positions = sorted(int(p) for p in positions)
        if positions:
            self.set_page(positions[0] // self.page_size)
        start = self._page * self.page_size
        on_page = [p - start for p in positions if start <= p < start + self.page_size]
        self._syncing = True
        try:
            self._datagrid.selections = [{"r1": r, "r2": r, "c1": 0, "c2": max(len(self._df.columns) - 1, 0)}
                                         for r in on_page]
        finally:
            self._syncing = False
        self._set_selection(positions, source="api")

    def get_selected_df(self):
        return self.get_changed_df().iloc[self._selected]

    def edit(self, position, column, value):
        """Set one cell, at ``position`` in ``get_changed_df()``, in the grid's own copy."""
        self._apply_edit(int(position), column, value, "api")
        self._refresh()

    def _apply_edit(self, position, column, value, source):
        if self._edited is None:
            self._edited = self._df.copy(deep=True)
        row = int(self._order[position])
        col = self._edited.columns.get_loc(column)
        old = self._edited.iat[row, col]
        value = _coerce_like(self._edited.iloc[:, col], value) if isinstance(value, str) else value
        self._edited.iat[row, col] = value
        self._notify("cell_edited", index=self._edited.index[row], column=column, old=old, new=value,
                     position=position, source=source)


def show_grid(df, show_toolbar=False, grid_options=None, **kwargs):
    """A ``Grid`` over ``df``; ``grid_options`` as "editable", "minVisibleRows", "maxVisibleRows" ..."""
    return Grid(df, show_toolbar=show_toolbar, grid_options=grid_options, **kwargs)
