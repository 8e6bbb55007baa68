"""weftpane: an interactive data grid for pandas frames in a notebook.

``show_grid(df, show_toolbar=False, grid_options={...})`` returns a ``Grid``
widget over the frame. The grid shows one page of rows and columns at a time (100
rows and 50 columns), so a frame of any length or width never travels to the page at
once, and a step or a page turn writes the texts of that page alone: a frame wider than a
page pages its columns with the column pager below the grid, whose drop-down names each
page of columns by the first and last it holds. Sorting and filtering apply to the
whole frame in the kernel, and edits go to the grid's own copy, never to the
frame it was given. ``grid.on("selection_changed", handler)`` calls
``handler(event, grid)`` with ``event["new"]`` the selected row positions in
``grid.get_changed_df()``, the frame as the grid shows it. ``grid.set_df(new_df)``
shows another frame in the same grid; ``grid.close()`` closes the grid with all of
its widgets (``close_widget_tree`` does the same for any widget) and lets go of its
frames, which reference counting frees at once, also while a name still holds the grid:
a closed grid ignores changes, and asking it for a frame raises ``ValueError``.

Each value has one text everywhere in the grid, on every page, in the header menus
and in every text filter: the text pandas' own display writes for it, with the display
options in force when the grid was shown (or given its frame by ``set_df``), whatever they
become later. A float is written as pandas writes it alone, whatever else its column holds
(0.5, 0.123457, and scientific notation only for a value that needs it, 3.000000e-07);
other values as pandas writes their whole column (times to the finest fraction of a
second the column holds, dates without a midnight time).
Texts are whole, in columns sized to their text within a bound; a column is headed by
its name as pandas writes it (each level's of several: 1.5, 2020-01-04 00:00:00, (t, 0),
None), as the toolbar, the column pager and the caption write it, a space longer beside a
column written alike (1 beside "1"); the index is headed by its name, blank when it has
none, and apart from the columns' names, also once the frame renamed its index or columns
in place. A filter
chosen in a column's header menu reads its texts as the grid shows them: "is one of"
keeps the rows shown with the chosen texts (41.763 keeps the rows holding
41.76300000000001), and a typed value that the grid shows stands for the values shown
with it. A numeric column is declared a number to the front end (its cells still hold
the texts), so its header menu offers "<", ">" and "between" on the values; other
columns offer the text conditions. "=" with a missing value keeps the missing rows,
as "is one of" does.

Filters combine, whatever chose them (``filter()``, the toolbar, a header menu), one per
column, until one is removed: the rows shown are those that pass them all, and the caption
below the grid names each. The header menus hold the sort and every filter (a filtered
column's icon is coloured, "Clear This Filter" removes that filter only) but leave the page
as the kernel sent it; each names the column it heads, also beside a column named like an
array index (0, "12"), as a numpy array's frame names its columns. "Clear filters" removes
every filter and empties the toolbar's text.
The toolbar holds one filter, "contains" on the column it picks: a text typed for another
column moves it there, and emptying the text removes it, whichever column is picked. The
text conditions ("contains" and the like) read each value as the grid shows it ("contains"
ignoring case, as its caption says).

A filter that cannot apply to its column (a text that is not a boolean, a number or a date
for such a column, an order without a value, values that do not compare with the one given,
categories without an order) is refused, from a header menu or from ``filter()``: the grid
keeps its rows and the filters it had, the header menus no longer hold it, and the caption
names it and says why. A frame the grid cannot show (repeated column labels) is refused
with ``ValueError`` and leaves no widget behind; ``set_df`` with it leaves the grid as it was.

A sort orders the rows as pandas' ``sort_values`` does (stable, missing values last,
complex numbers by their real, then their imaginary parts); values that do not compare
(lists, texts among numbers) by their text. A sort that cannot be made is refused: the rows
keep the frame's order and their filters, and the caption says why.
The grid keeps the columns on screen (its horizontal scroll) through a sort, a filter,
"Clear filters", a turn of the rows and a new frame whose page still holds them; another
page of columns shows from its first column, and ``show_column(column)`` turns to the
column's page and scrolls it into view (the wrangler shows a step's new column so).

Modules: ``grid`` (the widget), ``filters`` (operators, typed values, the page's transforms),
``formatting`` (the texts of the values and the column widths); the page script of ``PageKeeper`` is
``page_keeper.js`` beside them.
"""

from weftpane.grid import DEFAULT_PAGE_COLUMNS, DEFAULT_PAGE_SIZE, Grid, close_widget_tree, show_grid

__all__ = ["Grid", "show_grid", "close_widget_tree", "DEFAULT_PAGE_SIZE", "DEFAULT_PAGE_COLUMNS"]
