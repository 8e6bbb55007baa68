"""The page as the grid shows it: each value as pandas' own display writes it, the kind
of value the front end reads a column as, and the widths of the columns."""

import pandas as pd

# column widths: sized to the text of the page shown, within these bounds (pixels)
CHAR_WIDTH = 7.5  # the grid's 12px font, a little wide for digits, so values are not cut
CELL_PADDING = 24
HEADER_MENU_WIDTH = 16  # the header's menu button beside its label
MIN_COLUMN_WIDTH = 48
MAX_COLUMN_WIDTH = 320


def format_values(values):
    """The texts of ``values`` (a column or an index level) as pandas' own display writes
    them: its formatters and options ("display.precision", "display.float_format"), so
    floats of one column share their decimals and dates show no midnight times. Texts are
    whole: the grid cuts them to the column's width and shows them whole on hover."""
    from pandas.io.formats.format import format_array

    with pd.option_context("display.max_colwidth", None):
        return [text.strip() for text in format_array(values, None)]


def _index_header(index):
    """The headers of the index columns: the level's name, blank when it has none (distinct
    blanks for several levels, as the page's column names must differ)."""
    return [(" " * level if name is None else name) for level, name in enumerate(index.names)]


def format_page(page):
    """The page as the grid shows it: a frame of texts (see ``format_values``) with the
    same columns, its index formatted the same way and headed by its name."""
    texts = pd.DataFrame({position: format_values(page.iloc[:, position]._values)
                          for position in range(page.shape[1])}, index=pd.RangeIndex(len(page)))
    texts.columns = page.columns
    levels = [format_values(page.index.get_level_values(level)._values) for level in range(page.index.nlevels)]
    names = _index_header(page.index)
    if page.index.nlevels == 1:
        texts.index = pd.Index(levels[0], dtype=object, name=names[0])
    else:
        texts.index = pd.MultiIndex.from_arrays(levels, names=names)
    return texts


def column_kind(dtype):
    """The kind the front end's header menu reads a column as: "integer" and "number"
    offer the comparisons ("<", ">", "between"), "string" the text conditions. Booleans
    and dates keep "string": their texts are what the menu can offer conditions on."""
    if pd.api.types.is_bool_dtype(dtype) or not pd.api.types.is_numeric_dtype(dtype):
        return "string"
    return "integer" if pd.api.types.is_integer_dtype(dtype) else "number"


def show_page(datagrid, page, texts):
    """Send the texts of ``page`` to ``datagrid``, each column declared with the kind of its
    values (see ``column_kind``), so that its header menu offers the conditions that fit."""
    with datagrid.hold_sync():
        datagrid.data = texts
        data = datagrid._data
        fields = [dict(field) for field in data["schema"]["fields"]]
        first = page.index.nlevels  # the index columns come first
        for position, dtype in enumerate(page.dtypes):
            fields[first + position]["type"] = column_kind(dtype)
        datagrid._data = {**data, "schema": {**data["schema"], "fields": fields}}


def _text_width(header, texts):
    longest = max([len(str(header)) * CHAR_WIDTH + HEADER_MENU_WIDTH, *(len(text) * CHAR_WIDTH for text in texts)])
    return int(min(MAX_COLUMN_WIDTH, max(MIN_COLUMN_WIDTH, longest + CELL_PADDING)))


def column_widths(texts):
    """Widths (pixels) of the columns of a formatted page: its longest text or header,
    within ``MIN_COLUMN_WIDTH`` and ``MAX_COLUMN_WIDTH``. Keys are the grid's column
    names (index columns included); columns of several header levels keep the default."""
    widths = {}
    for level, name in enumerate(texts.index.names):
        if isinstance(name, str):
            widths[name] = _text_width(name, texts.index.get_level_values(level))
    if texts.columns.nlevels == 1:
        for position, label in enumerate(texts.columns):
            widths[str(label)] = _text_width(label, texts.iloc[:, position])
    return widths
