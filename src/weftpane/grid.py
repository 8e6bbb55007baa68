"""The paged grid over ipydatagrid (see the package docstring)."""

import contextlib
import functools
import html
from pathlib import Path

import ipywidgets as widgets
import numpy as np
import pandas as pd
import traitlets

from quorvex.widgets.widget_core import PageScriptWidget
from weftpane.filters import (
    BOUND_OF_TEXT, FilterRefused, caption, coerce_like, filter_mask, operator_of, page_value,
    shown_filter_mask, transform_key, values_shown_as,
)
from weftpane.formatting import FrameTexts, column_widths, name_text, show_page

DEFAULT_PAGE_SIZE = 100
# columns the page holds at a time: what a step or a showing writes and sends costs the
# page, not the width of the frame (a wide frame pages its columns as a long one its rows)
DEFAULT_PAGE_COLUMNS = 50
DEFAULT_MAX_VISIBLE_ROWS = 15
ROW_HEIGHT = 20  # pixels, ipydatagrid's base row size
SCROLLBAR_HEIGHT = 16
EVENTS = ("selection_changed", "sort_changed", "filter_changed", "cell_edited", "page_changed")


def _copy_on_write():
    """Whether a shallow copy is safe to hand out: pandas 3 always copies on write,
    pandas 2 only with its option switched on."""
    return int(pd.__version__.split(".")[0]) >= 3 or pd.get_option("mode.copy_on_write") is True


# What names no column of the frame (a column may be labelled None).
_UNNAMED = object()

# The value of the sort picker's "(none)" option. Not None: a drop-down's value None
# means that no option is chosen, and the page shows it blank.
_NO_SORT = -1


def _nothing_once_closed(method):
    """A change that a closed grid ignores, as the changes of a closed widget reach nothing."""

    @functools.wraps(method)
    def change(self, *args, **kwargs):
        return None if self._closed else method(self, *args, **kwargs)

    return change


class Grid(widgets.VBox):
    """A data grid over a frame: paged, sortable, filterable, selectable, editable.

    - ``get_changed_df()``: the frame as the grid shows it (edits, filters, sort).
    - ``on(event, handler)``: ``handler(event_dict, grid)`` for "selection_changed"
      (``event["new"]``: selected positions in ``get_changed_df()``), "sort_changed",
      "filter_changed", "cell_edited" and "page_changed".
    - ``sort(column, ascending=True)``, ``filter(column, operator, value)``,
      ``clear_filters()``, ``select(positions)``, ``edit(position, column, value)``,
      ``set_page(n)``, ``set_column_page(n)``, ``show_column(column)``: the same actions
      from code.
    - ``set_df(df)``: show another frame in the same grid (see there).
    - ``close()``: closes the grid with every widget it is made of and lets go of its
      frame, the frame it shows and what it keeps of them, and of the handlers it was
      given: they are freed at once, also while a name still holds the grid. A closed
      grid ignores changes (``sort``, ``filter``, ``on`` ... do nothing, as a closed
      widget's changes reach nothing); asking it for a frame (``get_changed_df``,
      ``get_selected_df``, ``page_frame``, ``page_count``) raises ``ValueError``.

    ``align_numbers_right=True`` right-aligns the cells of numeric columns (booleans
    excepted); other cells stay left-aligned.

    The page holds ``page_size`` rows and ``page_columns`` columns: a frame wider than
    that pages its columns as a long frame pages its rows (the column pager below the grid
    picks a page of columns by the columns it holds), so a wide frame costs what the page
    shows. Sorts and filters on columns of other pages stay, as the caption says; the sort
    or filter chosen in the toolbar shows its column's page.

    A frame the grid cannot show (repeated column labels) raises ``ValueError`` before any
    widget is made.
    """

    _closed = False

    def __new__(cls, df, *args, **kwargs):
        _check_columns(df)  # before a widget exists: a refused frame leaves none behind
        return super().__new__(cls, df, *args, **kwargs)

    def __init__(self, df, show_toolbar=False, grid_options=None, page_size=DEFAULT_PAGE_SIZE,
                 align_numbers_right=False, page_columns=DEFAULT_PAGE_COLUMNS, **kwargs):
        super().__init__(**kwargs)
        # the parts, made below: a grid that fails on the way is closed with those it has
        self._datagrid = self._keeper = self._pager = self._status = self._toolbar = self._number_renderer = None
        self._column_pager = None
        try:
            self._build(df, show_toolbar, grid_options, page_size, align_numbers_right, page_columns)
        except BaseException:
            self.close()
            raise

    def _build(self, df, show_toolbar, grid_options, page_size, align_numbers_right, page_columns):
        self.add_class("weftpane-grid")
        self.grid_options = dict(grid_options or {})
        self.show_toolbar = show_toolbar
        self.page_size = max(int(page_size), 1)
        self.page_columns = max(int(page_columns), 1)
        self.align_numbers_right = bool(align_numbers_right)
        self._df = df  # the caller's frame: read, never written
        self._edited = None  # the grid's own copy, made at the first edit
        # the texts of the frame shown: one text for each value, with the display options in
        # force now, which the page and every filter keep (see ``FrameTexts``)
        self._texts = FrameTexts(df)
        self._sort = None  # (column, ascending)
        self._filters = {}  # column -> (operator, value)
        # column -> what the texts of a header menu filter stand for: the menu offers the
        # texts the grid shows, which are not the values (41.763 for 41.76300000000001)
        self._shown_filters = {}
        # column -> (what its filter says, the rows it keeps): a filter's rows are found
        # once, not at each sort or change of another filter, until the frame changes
        self._masks = {}
        self._refusals = []  # the filters refused by the last change, as the caption says them
        # positions in the frame of the shown rows, in order; None while the grid neither
        # sorts nor filters (the frame's own order: no array of the frame's length is kept)
        self._order = None
        self._page = 0
        self._column_page = 0
        self._selected = []
        self._handlers = {name: [] for name in EVENTS}
        self._names = self._names_of = None  # see ``_page_names``
        self._renamed = None  # see ``set_df``
        self._syncing = False
        self._toolbar_syncing = False

        editable = bool(self.grid_options.get("editable", False))
        self._make_datagrid(editable)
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
        self._keeper = PageKeeper(grid=self._datagrid.model_id, layout=widgets.Layout(display="none"))
        self._toolbar_column = None  # the column of the toolbar's filter, while it has one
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

    def _height(self):
        return f"{(self._visible_rows() + 1) * ROW_HEIGHT + SCROLLBAR_HEIGHT + 4}px"

    def _make_datagrid(self, editable):
        """The page's data grid, held at once, so that closing the grid closes it also when
        the rest of it fails."""
        from ipydatagrid import DataGrid

        # made without rows: the first refresh writes and sends the page, once
        grid = DataGrid(
            self._texts.page(np.arange(0), self._page_columns()),
            selection_mode="row",
            editable=editable,
            auto_fit_columns=False,
            layout=widgets.Layout(height=self._height(), width="auto"),
        )
        self._datagrid = grid
        grid.add_class("weftpane-datagrid")
        # how a page watcher finds this grid's view to show the whole text of a cell on hover
        grid.add_class("weftpane-model-" + grid.model_id)
        grid.observe(self._selections_did_change, names="selections")
        grid.observe(self._transforms_did_change, names="_transforms")
        grid.on_cell_change(self._cell_did_change)

    def _column_options(self):
        return [(text, i) for i, text in enumerate(self._texts.names())]

    def _align_numbers(self):
        """One right-aligned renderer shared by the numeric columns of the page (see
        ``align_numbers_right``)."""
        if not self.align_numbers_right:
            return
        from ipydatagrid import TextRenderer
        from pandas.api.types import is_bool_dtype, is_numeric_dtype

        if self._number_renderer is None:
            self._number_renderer = TextRenderer(horizontal_alignment="right")
        columns = self._page_columns()
        headers = self._texts.headers()[0]  # the page's names of the columns
        dtypes = self._source().dtypes
        renderers = {str(headers[position]): self._number_renderer for position in columns
                     if is_numeric_dtype(dtypes.iloc[position]) and not is_bool_dtype(dtypes.iloc[position])}
        if renderers != self._datagrid.renderers:
            self._datagrid.renderers = renderers

    def _make_column_pager(self):
        """The pager of a frame wider than a page: the previous and the next page of columns,
        and a pick of any page by the columns it holds."""
        from quorvex.widgets.widget_selection import PickList

        self._columns_previous = widgets.Button(icon="chevron-left", tooltip="previous columns",
                                                layout=widgets.Layout(width="36px"))
        self._columns_next = widgets.Button(icon="chevron-right", tooltip="next columns",
                                            layout=widgets.Layout(width="36px"))
        self._columns_pick = PickList(layout=widgets.Layout(width="auto"))
        self._columns_previous.on_click(lambda _: self.set_column_page(self._column_page - 1))
        self._columns_next.on_click(lambda _: self.set_column_page(self._column_page + 1))
        self._columns_pick.observe(self._column_page_picked, names="value")
        pager = widgets.HBox([self._columns_previous, self._columns_pick, self._columns_next])
        pager.add_class("weftpane-pager")
        pager.add_class("weftpane-column-pager")
        return pager

    def _column_page_picked(self, change):
        if not self._toolbar_syncing and change["new"] is not None:
            self.set_column_page(change["new"])

    def _sync_column_pager(self):
        """The column pager names the pages of the frame's columns and shows the one shown."""
        if self._column_pager is None:
            return
        columns, size = self._df.columns, self.page_columns
        named = _levels_apart(columns)
        texts = self._texts.names() if named is None else None  # each name as written once

        def short(position):
            return _short_name(columns[position], named, text=None if texts is None else texts[position])

        options = []
        for page in range(self.column_page_count()):
            start, end = page * size, min((page + 1) * size, len(columns))
            names = short(start) + ("" if end - start == 1 else f" … {short(end - 1)}")
            span = f"{start + 1:,}" if end - start == 1 else f"{start + 1:,}-{end:,}"
            options.append((f"columns {span} of {len(columns):,}: {names}", page))
        held, self._toolbar_syncing = self._toolbar_syncing, True  # the pick follows the page: it changes nothing
        try:
            with self._columns_pick.hold_sync():
                if self._columns_pick.options != options:
                    self._columns_pick.options = options
                self._columns_pick.value = self._column_page
        finally:
            self._toolbar_syncing = held
        self._columns_previous.disabled = self._column_page == 0
        self._columns_next.disabled = self._column_page >= self.column_page_count() - 1

    def _make_toolbar(self):
        # the kit's drop-down: the page names a pick by the column it showed, not its
        # position, so a pick made while a new frame's columns were on their way is not
        # read as another column
        from quorvex.widgets.widget_selection import PickList

        columns = self._column_options()
        self._sort_select = PickList(options=[("(none)", _NO_SORT), *columns], description="Sort by",
                                     layout=widgets.Layout(width="auto"))
        self._sort_descending = widgets.ToggleButton(value=False, description="descending", icon="sort-amount-desc",
                                                     layout=widgets.Layout(width="130px", min_width="130px"))
        self._filter_column = PickList(options=columns, description="Filter", layout=widgets.Layout(width="auto"))
        self._filter_text = widgets.Text(placeholder="contains ...", continuous_update=False,
                                         layout=widgets.Layout(width="180px"))
        self._filter_button = widgets.Button(description="Apply", icon="filter")
        self._clear_button = widgets.Button(description="Clear filters", icon="times")

        def sort_from_toolbar(_):
            if self._toolbar_syncing:
                return
            index = self._sort_select.value
            if index is None or index == _NO_SORT:
                self.sort(None)
            else:  # the page shows the column sorted by
                self._sort_by((self._df.columns[index], not self._sort_descending.value),
                              column_page=index // self.page_columns)

        self._sort_select.observe(sort_from_toolbar, names="value")
        self._sort_descending.observe(sort_from_toolbar, names="value")

        def filter_from_toolbar(_):
            if self._toolbar_syncing or self._filter_column.value is None:
                return
            if self._filter_text.value:  # the page shows the column filtered
                self._column_page = self._filter_column.value // self.page_columns
            self._filter_from_toolbar(self._df.columns[self._filter_column.value], self._filter_text.value)

        self._filter_button.on_click(filter_from_toolbar)
        self._filter_text.observe(filter_from_toolbar, names="value")
        self._clear_button.on_click(lambda _: self.clear_filters())
        toolbar = widgets.HBox([self._sort_select, self._sort_descending, self._filter_column, self._filter_text,
                                self._filter_button, self._clear_button])
        toolbar.add_class("weftpane-toolbar")
        return toolbar

    @contextlib.contextmanager
    def _as_before_if_stopped(self, what):
        """The block changes the rows shown (a sort, the filters): where the kernel's Interrupt
        stops it, the grid shows the rows, the page, the selection and the toolbar as before,
        and the caption says that ``what`` (HTML) stopped; the Interrupt goes on. The toolbar's
        picker then reads the sort shown, so picking the sort again makes it."""
        from quorvex.helper.gui_outlets import saying_if_stopped

        before = (self._sort, dict(self._filters), dict(self._shown_filters), self._order, self._page,
                  self._column_page, self._toolbar_column)
        selected = list(self._selected)

        def say(_):
            (self._sort, self._filters, self._shown_filters, self._order, self._page, self._column_page,
             self._toolbar_column) = before
            self._refusals = [f"{what} stopped: the kernel's Interrupt ended it"]
            self._refresh(selection=selected)  # the rows selected before, in the order shown before

        with saying_if_stopped(say):
            yield

    def _filter_from_toolbar(self, column, text):
        """The toolbar holds one filter, "contains" on the column picked: a text typed for
        another column moves it there, and an empty text removes it, whichever column is
        picked. Filters chosen elsewhere stay as they are."""
        old, self._toolbar_column = self._toolbar_column, None
        if text == "":
            if old is not None:
                self.clear_filters(old)
            return
        if old is not None and old != column:
            self._filters.pop(old, None)
            self._shown_filters.pop(old, None)
        self._toolbar_column = column
        self.filter(column, "stringContains", text)

    # ---------------------------------------------------------------- the frame as shown

    def _source(self):
        if self._closed:
            raise ValueError("The grid is closed: it no longer holds a frame.")
        return self._df if self._edited is None else self._edited

    def get_changed_df(self):
        """The frame as the grid shows it: the grid's edits, filters and sort, all rows.

        A new frame each time; while the grid neither sorts nor filters it shares the
        data of the frame it shows (copy on write), so a long frame is not copied; without
        copy on write (pandas 2) it is a full copy, so that writing to it reaches nothing."""
        if self._order is None:
            return self._source().copy(deep=not _copy_on_write())
        return self._source().iloc[self._order]

    def _shown_count(self):
        return len(self._source()) if self._order is None else len(self._order)

    def _position_in_source(self, position):
        return int(position) if self._order is None else int(self._order[position])

    def _mask(self, column, operator, value, shown=None):
        """The rows of the whole frame that a filter keeps (``shown``: the values its texts
        stand for, see ``_values_shown_as``). Raises ``FilterRefused`` when it cannot apply."""
        said = (operator, repr(value), repr(shown))
        known = self._masks.get(column)
        if known is not None and known[0] == said:
            return known[1]
        series = self._source()[column]
        texts = self._texts.column(self._source().columns.get_loc(column))
        if shown is None:
            mask = filter_mask(series, operator, value, texts)
        else:
            mask = shown_filter_mask(series, operator, shown, texts)
        self._masks[column] = (said, mask)
        return mask

    def _refuse(self, column, operator, value, reason):
        self._refusals.append(f"filter <b>{html.escape(name_text(column))}</b> {html.escape(caption(operator, value))}"
                              f" refused: {html.escape(reason)}")

    def _recompute_order(self):
        """The shown rows after the filters and the sort. A filter that no longer applies
        (a new frame or an edit whose values do not compare with its value) is dropped,
        and the caption says so."""
        source = self._source()
        # a sort or filter whose column the frame no longer holds (renamed in place) ends,
        # as with a new frame
        if self._sort is not None and self._sort[0] not in source.columns:
            self._sort = None
        for column in [column for column in self._filters if column not in source.columns]:
            del self._filters[column]
            self._shown_filters.pop(column, None)
        # the rows of filters that were removed are given back
        self._masks = {column: known for column, known in self._masks.items() if column in self._filters}
        if self._sort is None and not self._filters:
            self._order = None
            return
        keep = np.ones(len(source), dtype=bool)
        for column, (operator, value) in list(self._filters.items()):
            try:
                keep &= self._mask(column, operator, value, self._shown_filters.get(column))
            except FilterRefused as refused:
                del self._filters[column]
                self._shown_filters.pop(column, None)
                self._refuse(column, operator, value, refused.reason)
        positions = np.flatnonzero(keep)
        if self._sort is not None:
            try:
                positions = positions[_sort_order(source[self._sort[0]].iloc[positions], self._sort[1])]
            except Exception as error:  # noqa: BLE001 - values no order fits: the grid goes on unsorted
                self._refusals.append(f"sort by <b>{html.escape(name_text(self._sort[0]))}</b> refused: "
                                      f"{html.escape(_reason(error))}")
                self._sort = None
                if not self._filters:
                    positions = None
        self._order = positions

    def page_count(self):
        return max(1, -(-self._shown_count() // self.page_size))

    def _page_rows(self):
        """Positions in the frame of the rows of the page shown."""
        start = self._page * self.page_size
        if self._order is None:
            return np.arange(start, min(start + self.page_size, len(self._source())))
        return self._order[start:start + self.page_size]

    def column_page_count(self):
        return max(1, -(-len(self._source().columns) // self.page_columns))

    def _page_columns(self):
        """Positions in the frame of the columns of the page shown."""
        start = self._column_page * self.page_columns
        return range(start, min(start + self.page_columns, len(self._source().columns)))

    def page_frame(self):
        """The rows and columns of the page shown: all that the grid sends to the front end."""
        columns = self._page_columns()
        return self._source().iloc[self._page_rows(), columns.start:columns.stop]

    # ---------------------------------------------------------------- refresh

    def _refresh(self, selection=()):
        """Show the page again; ``selection`` (positions in ``get_changed_df()``) stays selected."""
        selection = list(selection)
        self._syncing = True
        try:
            columns = self._page_columns()
            texts = self._texts.page(self._page_rows(), columns)
            if self._renamed is not None:
                # the page keeper knows the columns a new frame renamed before its first page comes
                if self._keeper.renamed != self._renamed:
                    self._keeper.renamed = self._renamed
                self._renamed = None
            # the page's rows and the widths of its columns in one message: the page keeper
            # shows the columns the user looked at once both are in place
            with self._datagrid.hold_sync():
                show_page(self._datagrid, self._source(), texts, columns)
                self._align_numbers()
                if not self.grid_options.get("forceFitColumns", False):
                    widths = column_widths(texts)
                    if widths != self._datagrid.column_widths:
                        self._datagrid.column_widths = widths
            transforms = self._page_transforms()
            if sorted(map(transform_key, transforms)) != sorted(map(transform_key, self._datagrid._transforms)):
                self._datagrid._transforms = transforms
            self._datagrid.selections = self._page_selections(selection)
        finally:
            self._syncing = False
        total, shown = len(self._df), self._shown_count()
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
            notes.append(f"sorted by <b>{html.escape(name_text(self._sort[0]))}</b> "
                         + ("ascending" if self._sort[1] else "descending"))
        for column, (operator, value) in self._filters.items():
            notes.append(f"filter <b>{html.escape(name_text(column))}</b> {html.escape(caption(operator, value))}")
        notes += self._refusals
        self._status.value = " &middot; ".join(notes)
        self._sync_toolbar()
        children = [self._toolbar] if self._toolbar is not None else []
        children += [self._datagrid, self._keeper]
        if self.page_count() > 1 or shown != total:
            children.append(self._pager)
        if self.column_page_count() > 1:
            if self._column_pager is None:
                self._column_pager = self._make_column_pager()
            self._sync_column_pager()
            children.append(self._column_pager)
        if notes:
            children.append(self._status)
        if tuple(children) != tuple(self.children):
            self.children = children
        self._set_selection(selection, source="refresh")

    def _page_selections(self, positions):
        """The page's selection rectangles of ``positions`` (those on the page shown)."""
        start = self._page * self.page_size
        last_column = max(len(self._page_columns()) - 1, 0)
        return [{"r1": p - start, "r2": p - start, "c1": 0, "c2": last_column}
                for p in positions if start <= p < start + self.page_size]

    def _page_transforms(self):
        """The sort and the filters, from every source, as the page's header menus hold them
        (those of the page's columns: the others stay, and the caption names them)."""
        transforms = []
        columns = self._page_columns()
        shown = self._source().columns[columns.start:columns.stop]
        if self._sort is not None and self._sort[0] in shown:
            name = self._page_name(self._sort[0])
            if name is not _UNNAMED:
                transforms.append({"type": "sort", "column": name, "desc": not self._sort[1]})
        for column, (operator, value) in self._filters.items():
            name = self._page_name(column) if column in shown else _UNNAMED
            if name is not _UNNAMED:
                transforms.append({"type": "filter", "column": name, "operator": operator,
                                   "value": page_value(value)})
        return transforms

    def _page_names(self):
        """(the page's name -> column, column -> the page's name) of the columns the page
        shows, each named by its header, read again when the headers change."""
        headers = self._texts.headers()[0]
        if self._names_of is not headers:
            named = [(str(header), label) for header, label in zip(headers, self._source().columns)]
            self._names = (dict(named), {label: name for name, label in named})
            self._names_of = headers
        return self._names

    def _page_name(self, column):
        """The name by which the page's header menus hold ``column``'s sort and filter: its
        header; ``_UNNAMED`` for a column not in the frame."""
        return self._page_names()[1].get(column, _UNNAMED)

    def _named(self, name):
        """The column that the page's header menus call ``name`` (``_UNNAMED`` for none)."""
        return self._page_names()[0].get(name, _UNNAMED) if isinstance(name, str) else _UNNAMED

    def _sync_toolbar(self):
        """The toolbar's sort picker shows the sort, however it was chosen; its filter text
        shows the toolbar's filter while that filter applies, and is empty once it is gone."""
        if self._toolbar is None:
            return
        self._toolbar_syncing = True
        try:
            if self._sort is None:
                self._sort_select.value = _NO_SORT
            else:
                self._sort_select.value = self._df.columns.get_loc(self._sort[0])
                self._sort_descending.value = not self._sort[1]
            text = self._filter_text.value
            if text and self._filters.get(self._toolbar_column) != ("stringContains", text):
                self._filter_text.value = ""
                self._toolbar_column = None
        finally:
            self._toolbar_syncing = False

    # ---------------------------------------------------------------- events

    @_nothing_once_closed
    def on(self, event, handler, remove=False):
        """Register ``handler(event, grid)`` for one of the grid's events."""
        if event not in self._handlers:
            raise ValueError(f"Unknown grid event {event!r}; use one of {EVENTS}")
        if remove:
            if handler in self._handlers[event]:
                self._handlers[event].remove(handler)
        else:
            self._handlers[event].append(handler)

    @_nothing_once_closed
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
        """Sort and filter chosen in a column's header menu apply to the whole frame.

        The page's header menus hold the sort and every filter, whatever chose them (the
        kernel gives them each change), so what the page sends is the whole set: a filter
        it no longer holds was removed in a header menu, one it holds unchanged stays as
        it is (with the values its texts stood for), and a new or changed one is added.
        A new filter that cannot apply is refused: the column keeps the filter it had, the
        page's menus are given the filters without it, and the caption says why."""
        if self._syncing:
            return
        said_before, self._refusals = self._refusals, []
        sent = {}
        for transform in self._page_transforms():
            sent[transform["type"], self._named(transform["column"])] = transform_key(transform)
        held = {}  # what the page holds, by column, in its order
        sort = None
        for transform in change["new"] or []:
            column = self._named(transform.get("column"))
            if column is _UNNAMED:
                continue
            if transform.get("type") == "sort":
                sort = (column, not transform.get("desc", False))
            elif transform.get("type") == "filter":
                held[column] = transform
        # what the page sends of the header menus of another page of columns (an echo of
        # what the kernel gave it there) removes nothing of this page's
        columns = self._page_columns()
        on_page = set(self._source().columns[columns.start:columns.stop])
        named = [self._named(t.get("column")) for t in change["new"] or []]
        echo = bool(change["new"]) and not any(column in on_page for column in named if column is not _UNNAMED)
        if sort is None and self._sort is not None and (echo or ("sort", self._sort[0]) not in sent):
            sort = self._sort  # a sort the page cannot name stays
        filters, shown, changed = {}, {}, False
        for column, current in self._filters.items():
            transform = held.pop(column, None)
            if transform is None and ("filter", column) in sent and not echo:
                changed = True  # removed in its header menu
            elif transform is None or transform_key(transform) in (sent.get(("filter", column)),
                                                                    _filter_key(self._page_name(column), current)):
                filters[column] = current
                if column in self._shown_filters:
                    shown[column] = self._shown_filters[column]
            else:
                changed |= self._take_header_filter(filters, shown, column, transform, current)
        for column, transform in held.items():
            changed |= self._take_header_filter(filters, shown, column, transform)
        sort_changed = sort != self._sort
        if not (changed or sort_changed or self._refusals):
            self._refusals = said_before
            # the page holds what the kernel holds, perhaps in its own order; a transform
            # the kernel cannot apply (on the index) leaves the page again
            transforms = self._page_transforms()
            if sorted(map(transform_key, transforms)) != sorted(map(transform_key, change["new"] or [])):
                self._syncing = True
                try:
                    self._datagrid._transforms = transforms
                finally:
                    self._syncing = False
            return
        with self._as_before_if_stopped("the sort and filters of the header menus"):
            self._sort = sort
            self._filters = filters
            self._shown_filters = shown
            self._page = 0
            self._recompute_order()
            self._refresh()
        if sort_changed:
            self._notify("sort_changed", sort=self._sort, source="gui")
        if changed:
            self._notify("filter_changed", filters=dict(self._filters), source="gui")

    def _take_header_filter(self, filters, shown, column, transform, current=None):
        """Take a header menu's filter of ``column`` into ``filters`` and ``shown``, or refuse
        it, keeping ``current`` (the column's filter so far). Whether it was taken."""
        operator, value = transform.get("operator"), transform.get("value")
        try:
            operator_of(operator)
        except ValueError:
            self._refuse(column, operator, value, "the grid does not know this condition")
            return self._keep_filter(filters, shown, column, current)
        try:
            values = self._values_shown_as(column, operator, value)
            self._mask(column, operator, value, values)
        except FilterRefused as refused:
            self._refuse(column, operator, value, refused.reason)
            return self._keep_filter(filters, shown, column, current)
        filters[column] = (operator, value)
        if values is not None:
            shown[column] = values
        return True

    def _keep_filter(self, filters, shown, column, current):
        if current is not None:
            filters[column] = current
            if column in self._shown_filters:
                shown[column] = self._shown_filters[column]
        return False

    def _values_shown_as(self, column, operator, value):
        """What a header menu filter's texts stand for: for "in", "=" and "!=" the texts
        chosen (which keep the rows shown with them), for a comparison the values of the
        column shown as its text (a text not shown stands for itself, read as a value of
        the column). None for the operators that read text."""
        if operator in ("in", "=", "!="):
            return list(value) if isinstance(value, (list, tuple)) else [value]
        series = self._source()[column]
        texts = self._texts.column(self._source().columns.get_loc(column))
        try:
            if operator in BOUND_OF_TEXT:
                return BOUND_OF_TEXT[operator](values_shown_as(series, value, texts))
            if operator == "between" and isinstance(value, (list, tuple)) and len(value) == 2:
                return [min(values_shown_as(series, value[0], texts)), max(values_shown_as(series, value[1], texts))]
        except TypeError:  # one text shown for values that do not compare (1 and "1")
            raise FilterRefused(f"the values of {column} do not compare with {value}") from None
        return None

    def _cell_did_change(self, cell):
        if self._syncing:
            return
        name = tuple(cell["column"]) if isinstance(cell["column"], list) else cell["column"]
        column = self._source().columns[self._texts.headers()[0].index(name)]  # its header, on the page
        self._apply_edit(self._page * self.page_size + int(cell["row"]), column, cell["value"], "gui")

    # ---------------------------------------------------------------- actions

    @_nothing_once_closed
    def sort(self, column, ascending=True):
        """Sort all rows by ``column`` (None: the frame's own order), in the order pandas'
        ``sort_values`` gives them (stable, missing values last); values that do not compare
        by their text. A sort that cannot be made is refused: the rows stay in the frame's
        order with their filters, and the caption says why."""
        self._sort_by(None if column is None else (column, bool(ascending)))

    def _sort_by(self, sort, column_page=None):
        """Sort by ``sort``, (column, ascending), or not at all (None): also by a column
        labelled None, which the toolbar names apart from "(none)"; showing the page of
        columns ``column_page`` where it is given. Stopped by the kernel's Interrupt, the
        grid shows the rows as before and says so (``_as_before_if_stopped``)."""
        what = "removing the sort" if sort is None else f"sort by <b>{html.escape(name_text(sort[0]))}</b>"
        with self._as_before_if_stopped(what):
            if column_page is not None:
                self._column_page = column_page
            self._sort = sort
            self._refusals = []
            self._page = 0
            self._recompute_order()
            self._refresh()
        self._notify("sort_changed", sort=self._sort, source="api")

    @_nothing_once_closed
    def filter(self, column, operator, value=None):
        """Keep the rows whose ``column`` passes ``operator`` (one filter per column, so it
        replaces the column's filter), and return True.

        A filter that cannot apply to the column's values is refused as one chosen in a
        header menu is: a text that is not a number or a date for such a column, no value
        for an order, values that do not compare with it (texts among numbers, categories
        without an order). The grid stays as it was, the caption says why, and the call
        returns False. An operator the grid does not know, or a column the frame does not
        hold, is a mistake of the caller's: ``ValueError`` or ``KeyError``."""
        operator_of(operator)
        self._refusals = []
        try:
            self._mask(column, operator, value)
        except FilterRefused as refused:
            self._refuse(column, operator, value, refused.reason)
            self._refresh()
            return False
        with self._as_before_if_stopped(f"filter <b>{html.escape(name_text(column))}</b> "
                                        f"{html.escape(caption(operator, value))}"):
            self._filters[column] = (operator, value)
            self._shown_filters.pop(column, None)
            self._page = 0
            self._recompute_order()
            self._refresh()
        self._notify("filter_changed", filters=dict(self._filters), source="api")
        return True

    @_nothing_once_closed
    def clear_filters(self, column=None):
        """Remove every filter (and empty the toolbar's text), or the filter of ``column``."""
        with self._as_before_if_stopped("clearing the filters"):
            self._refusals = []
            if column is None:
                self._filters.clear()
                self._shown_filters.clear()
            else:
                self._filters.pop(column, None)
                self._shown_filters.pop(column, None)
            self._page = 0
            self._recompute_order()
            self._refresh()
        self._notify("filter_changed", filters=dict(self._filters), source="api")

    @_nothing_once_closed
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

    @_nothing_once_closed
    def set_column_page(self, page):
        """Show the page of columns ``page`` (the rows shown and the selection stay)."""
        page = min(max(int(page), 0), self.column_page_count() - 1)
        if page == self._column_page:
            return
        self._column_page = page
        self._refresh(selection=self._selected)

    @property
    def column_page(self):
        return self._column_page

    @_nothing_once_closed
    def show_column(self, column):
        """Turn to the page of columns that holds ``column`` and scroll it into view."""
        position = self._source().columns.get_loc(column)
        self.set_column_page(position // self.page_columns)
        # the page finds it by its header's rows: of several levels, their texts joined
        header = self._texts.headers()[0][position]
        self._keeper.reveal = [_page_name_text(header), self._keeper.reveal[1] + 1 if self._keeper.reveal else 1]

    @_nothing_once_closed
    def select(self, positions):
        """Select rows by their positions in ``get_changed_df()`` (shows the page of the first)."""
        positions = sorted(int(p) for p in positions)
        if positions:
            self.set_page(positions[0] // self.page_size)
        self._syncing = True
        try:
            self._datagrid.selections = self._page_selections(positions)
        finally:
            self._syncing = False
        self._set_selection(positions, source="api")

    def get_selected_df(self):
        return self.get_changed_df().iloc[self._selected]

    @_nothing_once_closed
    def edit(self, position, column, value):
        """Set one cell, at ``position`` in ``get_changed_df()``, in the grid's own copy."""
        self._apply_edit(int(position), column, value, "api")
        self._refresh()

    def _apply_edit(self, position, column, value, source):
        if self._edited is None:
            self._edited = self._df.copy(deep=True)
            self._texts = FrameTexts(self._edited, self._texts.options)  # written as before the edit
        row = self._position_in_source(position)
        col = self._edited.columns.get_loc(column)
        old = self._edited.iat[row, col]
        value = coerce_like(self._edited.iloc[:, col], value) if isinstance(value, str) else value
        self._edited.iat[row, col] = value
        self._texts.forget(col)
        self._masks.clear()
        self._notify("cell_edited", index=self._edited.index[row], column=column, old=old, new=value,
                     position=position, source=source)

    # ---------------------------------------------------------------- a new frame

    @_nothing_once_closed
    def set_df(self, df):
        """Show ``df`` in place of the frame shown so far, in the same widgets.

        The sort stays while its column exists, as do the filters whose columns exist
        and still apply; the page stays, or becomes the last page when fewer are left.
        Selected rows stay selected where the old and the new frame have unique
        indexes (a row is found again by its index label); otherwise the selection is
        cleared. The grid's own edits belonged to the old frame and are dropped.
        "sort_changed", "filter_changed" and "selection_changed" tell of what changed.
        The new frame's texts are written with the display options in force now.
        A column renamed in place (the new frame holds another name where the old one's
        name is gone) keeps its place on screen, as it would under its old name.
        A frame the grid cannot show (repeated column labels) raises ``ValueError``, and
        any failure on the way leaves the grid as it was."""
        _check_columns(df)
        old_sort, old_filters = self._sort, dict(self._filters)
        labels = self._selected_labels()
        kept = {name: getattr(self, name) for name in _FRAME_STATE}
        try:
            old_headers = self._texts.headers()[0]
            self._df = df
            self._edited = None
            self._texts = FrameTexts(df)
            self._renamed = _renamed_in_place(old_headers, self._texts.headers()[0])
            if self._sort is not None and self._sort[0] not in df.columns:
                self._sort = None
            self._filters = {c: f for c, f in self._filters.items() if c in df.columns}
            self._shown_filters = {c: v for c, v in self._shown_filters.items() if c in self._filters}
            self._masks = {}
            self._refusals = []
            self._recompute_order()
            self._page = min(self._page, self.page_count() - 1)
            self._column_page = min(self._column_page, self.column_page_count() - 1)
            self._show_frame(selection=self._positions_of(labels))
        except BaseException:
            for name, value in kept.items():
                setattr(self, name, value)
            self._renamed = None
            self._show_frame(selection=self._selected)
            raise
        if self._sort != old_sort:
            self._notify("sort_changed", sort=self._sort, source="frame")
        if self._filters != old_filters:
            self._notify("filter_changed", filters=dict(self._filters), source="frame")

    def _show_frame(self, selection):
        """Show the frame the grid holds now in its widgets, ``selection`` selected."""
        self._datagrid.layout.height = self._height()
        if self._toolbar is not None:
            self._update_toolbar_columns()
        self._refresh(selection=selection)

    def _selected_labels(self):
        """The index labels of the selected rows, or None when labels cannot find them again."""
        if not self._selected:
            return None
        index = self._source().index
        if not index.is_unique:
            return None
        rows = [self._position_in_source(p) for p in self._selected if p < self._shown_count()]
        return index[rows]

    def _positions_of(self, labels):
        """Positions in ``get_changed_df()`` of the rows with these index labels (those found)."""
        if labels is None or len(labels) == 0:
            return []
        index = self._source().index
        if self._order is not None:
            index = index[self._order]
        if not index.is_unique:
            return []
        try:
            found = index.get_indexer(labels)
        except (TypeError, ValueError):
            return []
        return sorted(int(p) for p in found if p >= 0)

    def _update_toolbar_columns(self):
        columns = self._column_options()
        if [label for label, _ in self._filter_column.options] == [label for label, _ in columns]:
            return
        chosen = self._filter_column.value
        chosen = None if chosen is None else self._filter_column.label
        self._toolbar_syncing = True
        try:
            self._sort_select.options = [("(none)", _NO_SORT), *columns]
            self._filter_column.options = columns
            labels = [label for label, _ in columns]
            if chosen in labels:
                self._filter_column.value = labels.index(chosen)
        finally:
            self._toolbar_syncing = False

    # ---------------------------------------------------------------- closing

    def close(self):
        """Close the grid and every widget it is made of (its page grid, toolbar and pager),
        and let go of its frames (see the class)."""
        if self._closed:
            return
        self._closed = True
        parts = [self.layout, self._datagrid, self._keeper, self._pager, self._column_pager, self._status,
                 self._toolbar, self._number_renderer]
        parts += [getattr(self, name, None) for name in ("_columns_previous", "_columns_pick", "_columns_next")]
        super().close()
        close_widget_tree(*[part for part in parts if part is not None], closed_anyway=[self], holders=[parts])
        from quorvex.helper.closing import forget_callbacks

        forget_callbacks(self, list(vars(self).values()))  # a closed grid calls nothing again
        # the frames and what is kept of them: the rows found, the texts, the filters' rows
        self._df = self._edited = self._texts = self._order = self._sort = self._toolbar_column = None
        self._names = self._names_of = None
        self._filters, self._shown_filters, self._masks = {}, {}, {}
        self._refusals, self._selected, self._page, self._column_page = [], [], 0, 0
        self._handlers = {name: [] for name in EVENTS}


def page_script(name):
    """The text of the page script ``name`` that ships beside this module. Given to anywidget
    as text, not as a path: for a path, anywidget ties every instance to the file's change
    signal (to reload it while it is developed), which keeps each one alive for good."""
    return (Path(__file__).parent / name).read_text(encoding="utf-8")


class PageKeeper(PageScriptWidget):
    """Without a face: keeps the page of the data grid with model id ``grid`` showing the
    rows the kernel sent, while its header menus hold the sorts and filters (see its script)."""

    _esm = traitlets.Unicode(page_script("page_keeper.js")).tag(sync=True)
    grid = traitlets.Unicode("").tag(sync=True)
    # [the header of a column to scroll into view, a count that tells each ask apart]
    reveal = traitlets.List().tag(sync=True)
    # {header before: header now} of the columns the last new frame renamed in place
    renamed = traitlets.Dict().tag(sync=True)


# what a frame shown decides: kept by ``set_df`` to restore when the new frame fails
_FRAME_STATE = ("_df", "_edited", "_texts", "_sort", "_filters", "_shown_filters", "_masks", "_refusals", "_order",
                "_page", "_column_page", "_selected", "_toolbar_column")


def _filter_key(column, filter_):
    """What a header menu holding the filter ``filter_`` (operator, value) of ``column`` says
    (see ``transform_key``)."""
    operator, value = filter_
    return transform_key({"type": "filter", "column": column, "operator": operator, "value": value})


def _page_name_text(header):
    """A column's header as the page names it: the levels' texts joined by NUL."""
    return "\u0000".join(header) if isinstance(header, tuple) else str(header)


def _renamed_in_place(old, new):
    """{old header: new header} of the columns renamed in place between two frames' headers:
    at one position, a header the new frame does not hold gave way to one the old frame did
    not hold. Columns that moved, came or went are no renames."""
    old_set, new_set = set(old), set(new)
    return {_page_name_text(before): _page_name_text(after) for before, after in zip(old, new)
            if before != after and before not in new_set and after not in old_set}


def _levels_apart(columns):
    """The levels of the columns' names that tell them apart: of several levels, those
    not alike in every column (all when none differs)."""
    if columns.nlevels == 1:
        return None
    apart = [level for level, codes in enumerate(columns.codes) if len(codes) and (codes != codes[0]).any()]
    return apart or list(range(columns.nlevels))


def _short_name(label, levels=None, most=24, text=None):
    """A column's name as the column pager says it: as the caption and the toolbar write
    it, cut to ``most`` characters; of a name of several levels, those of ``levels`` (those
    that tell the columns apart, see ``_levels_apart``), each cut so, so that no cut drops
    a level that tells pages apart. ``text``: the label's name as written already."""
    def cut(text):
        return text if len(text) <= most else text[:most - 1] + "…"

    if levels is None:
        return cut(name_text(label) if text is None else text)
    parts = [cut(name_text(label[level])) for level in levels]
    return parts[0] if len(parts) == 1 else f"({', '.join(parts)})"


def _sort_order(values, ascending):
    """The positions of ``values`` in the order pandas' ``sort_values`` gives them (a stable
    sort, missing values last); values that do not compare (lists, mixed types) by their text."""
    values = values.reset_index(drop=True)
    try:
        ordered = values.sort_values(ascending=ascending, kind="stable", na_position="last")
    except (TypeError, ValueError):  # arrays' comparisons are no truth value
        ordered = values.map(str).where(values.notna()).sort_values(ascending=ascending, kind="stable",
                                                                     na_position="last")
    return ordered.index.to_numpy()


def _reason(error):
    return str(error) or type(error).__name__


def _check_columns(df):
    if not df.columns.is_unique:
        raise ValueError("The dataframe must not contain duplicate column names.")


def close_widget_tree(*roots, keep=(), closed_anyway=(), holders=()):
    """Close ``roots`` and every widget they hold (children, layout, style, renderers ...), at
    any depth, and forget their callbacks, but what is still in use: a widget in ``keep``, or
    one that anything but ``closed_anyway`` (widgets closed by name, the grid) refers to (a
    layout shared with a button) stays open as it is (see
    ``quorvex.helper.closing.close_widget_tree``); ``holders``: the caller's containers."""
    from quorvex.helper.closing import close_widget_tree as close

    close(*roots, keep=keep, closed_anyway=closed_anyway, holders=holders)


def show_grid(df, show_toolbar=False, grid_options=None, **kwargs):
    """A ``Grid`` over ``df``; ``grid_options`` as "editable", "minVisibleRows", "maxVisibleRows" ...;
    ``align_numbers_right=True`` right-aligns numbers."""
    return Grid(df, show_toolbar=show_toolbar, grid_options=grid_options, **kwargs)
