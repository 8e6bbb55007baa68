"""The texts the grid shows: each value as pandas' own display writes it, the kind of value
the front end reads a column as, and the widths of the columns.

A float is written as pandas writes it alone, whatever else its column holds: fixed
notation with the display precision less its trailing zeros (0.5, 0.123457), scientific
notation only for a value that needs it (3.000000e-07). pandas writes floats together with
a format decided from all of them, so ``ColumnTexts`` writes them in groups that share that
format (``_float_texts``, vectorised), each group at once. Other values are written as
pandas writes their whole column, whose format is decided from all of its values (the
finest fraction of a second of its dates and durations, the categories a categorical
holds): ``ColumnTexts`` decides it once, from the whole column and vectorised, by finding
the few values that decide it (a time not at midnight, the finest time), and writes any rows
of the column together with those values, which is as the whole column is written. A kind
of column whose format those values do not decide (complex numbers) is written whole, once.
Every text the grid shows or reads (every page, the header menu's values, the text filters)
comes from here, with the display options the grid was shown with, so that a value has one
text everywhere.
"""

import contextlib
import re

import numpy as np
import pandas as pd
from pandas.io.formats.printing import pprint_thing

# column widths: sized to the text of the page shown, within these bounds (pixels)
CHAR_WIDTH = 7.5  # the grid's 12px font, a little wide for digits, so values are not cut
CELL_PADDING = 24
HEADER_MENU_WIDTH = 16  # the header's menu button beside its label
MIN_COLUMN_WIDTH = 48
MAX_COLUMN_WIDTH = 320


def format_values(values):
    """The texts of ``values`` (a column or an index level) as pandas' own display writes
    them together: its formatters and options ("display.precision", "display.float_format"),
    so floats written together share their decimals and dates show no midnight times. Texts
    are whole: the grid cuts them to the column's width and shows them whole on hover."""
    from pandas.io.formats.format import format_array

    # pandas compares float16 values with bounds beyond float16 (1e6), which numpy warns of
    with pd.option_context("display.max_colwidth", None), np.errstate(over="ignore"):
        return [text.strip() for text in format_array(values, None)]


# ---------------------------------------------------------------- the format of a column or a float


# the display options that the texts of values depend on
_OPTIONS = ("display.precision", "display.chop_threshold", "display.float_format", "display.max_seq_items")


def display_options():
    """The display options in force that the texts of values depend on."""
    return tuple(pd.get_option(name) for name in _OPTIONS)


def _shown_digits(magnitudes, digits):
    """(decimals, places): for each of ``magnitudes`` (finite, not negative), the decimals it
    keeps written with ``digits`` decimals less its trailing zeros, and the digits before its
    point, as Python rounds it."""
    decimals = np.zeros(len(magnitudes), dtype=np.int64)
    places = np.ones(len(magnitudes), dtype=np.int64)
    if digits > 22:  # beyond the powers of ten that a float holds exactly
        doubtful = np.ones(len(magnitudes), dtype=bool)
    else:
        scaled = magnitudes * 10.0 ** digits
        # a product within its rounding of a half, or too large to hold every digit, is
        # written by Python, which rounds the value itself
        doubtful = (np.abs(scaled - np.floor(scaled) - 0.5) <= scaled * 2.0 ** -50) | (scaled >= 2.0 ** 52)
        whole = np.rint(np.where(doubtful, 0.0, scaled))
        for zeros in range(digits):  # the first power of ten that does not divide it
            uneven = (decimals == 0) & (np.fmod(whole, 10.0 ** (zeros + 1)) != 0)
            decimals[uneven] = digits - zeros
        if digits < 16:  # else every whole part that a product holds is 0
            # digits before the point: how many powers of ten (10, 100, ...) the whole part reaches
            places += np.searchsorted(10 ** np.arange(1, 19, dtype=np.int64), whole.astype(np.int64) // 10 ** digits,
                                      side="right")
    if doubtful.any():
        candidates, inverse = np.unique(magnitudes[doubtful], return_inverse=True)
        written = [f"{value:.{digits}f}".partition(".") for value in candidates.tolist()]
        decimals[doubtful] = np.array([len(fraction.rstrip("0")) for _, _, fraction in written])[inverse]
        places[doubtful] = np.array([len(whole) for whole, _, _ in written])[inverse]
    return decimals, places


def _less_trailing_zeros(texts):
    """``texts`` of floats in fixed notation, each less its trailing zeros (one kept after
    its point), as pandas trims a float written alone; vectorised."""
    written = np.array(texts, dtype=str)
    ending = np.flatnonzero(np.strings.endswith(written, "0") & (np.strings.find(written, ".") >= 0))
    if len(ending) == 0:
        return texts
    trimmed = np.strings.rstrip(written[ending], "0")
    result = np.array(texts, dtype=object)
    result[ending] = np.where(np.strings.endswith(trimmed, "."), np.strings.add(trimmed, "0"), trimmed)
    return result.tolist()


def _float_texts(values):
    """The texts of the floats ``values`` (a float array, or a categorical of floats), each
    as pandas writes it alone, vectorised.

    pandas writes floats together with a format decided from all of them: scientific
    notation for all when one is small (below the last decimal shown), or when one is large
    (above 1e6) and the longest text too long; else fixed notation with the decimals that
    the value with the most needs. So the values are written in groups that pandas writes
    as it writes each of them alone: those in neither bound (and the missing ones), in fixed
    notation, each then less its trailing zeros; the infinite ones; those written in
    scientific notation alone (small, or large with more digits before the point than the
    texts may hold); and the other large ones by their decimals and digits (the length of
    their text)."""
    if pd.get_option("display.float_format") is not None:
        return format_values(values)  # pandas writes each value alone
    digits = pd.get_option("display.precision")
    numbers = np.asarray(values)
    magnitudes = np.abs(numbers)  # compared in their own type, as pandas compares them
    with np.errstate(over="ignore", under="ignore"):  # bounds beyond a small float type
        small = (magnitudes < 10 ** (-digits)) & (magnitudes > 0)
        large = magnitudes > 1e6
    infinite = np.isinf(magnitudes)
    groups = np.where(infinite, 1, 0)
    if large.any() or small.any():
        threshold = pd.get_option("display.chop_threshold")
        kept = large if threshold is None else large & (magnitudes > threshold)  # else written as 0
        shown = np.where(kept & ~infinite, magnitudes, 0.0).astype(np.float64)
        scientific = small | (large & (shown >= 10.0 ** (digits + 5)))
        groups[scientific] = 2
        apart = large & ~scientific & ~infinite
        if apart.any():
            decimals, places = _shown_digits(shown[apart], digits)
            key = (decimals * 1024 + places) * 2 + np.signbit(numbers[apart])
            groups[apart] = 3 + np.unique(key, return_inverse=True)[1].reshape(-1)
    if not groups.any():
        return _less_trailing_zeros(format_values(values))
    texts = np.empty(len(numbers), dtype=object)
    order = np.argsort(groups, kind="stable")
    for rows in np.split(order, np.flatnonzero(np.diff(groups[order])) + 1):
        written = format_values(values.take(rows))
        texts[rows] = _less_trailing_zeros(written) if groups[rows[0]] == 0 else written
    return texts.tolist()


def _tick_witnesses(values):
    """The positions of the times (or durations) of an array that decide how pandas writes
    it: one not at midnight (a whole number of days), and one with a fraction of a second of
    each finer step (milli-, micro-, nanoseconds)."""
    ticks = np.asarray(values).view("i8")
    present = ticks != np.iinfo(np.int64).min
    per_second = {"s": 1, "ms": 10**3, "us": 10**6, "ns": 10**9}.get(np.datetime_data(values.dtype)[0], 10**9)
    steps = [10**power for power in (3, 6, 9) if 10**power <= per_second] + [per_second, per_second * 86_400]
    witnesses = []
    for step in steps:
        uneven = present & (ticks % step != 0)
        if uneven.any():
            witnesses.append(int(np.argmax(uneven)))
    return witnesses


def _category_witnesses(values):
    """The rows of a categorical column with the categories that decide how pandas writes
    the categories it holds, or None when those are written whole."""
    codes = values.codes
    held = np.flatnonzero(np.bincount(codes[codes >= 0], minlength=len(values.categories)))
    witnesses = _witnesses(values.categories[held]._values)
    if witnesses is None:
        return None
    return [int(np.argmax(codes == held[witness])) for witness in witnesses]


def _witnesses(values):
    """The positions of the few values of ``values`` that decide how pandas writes all of
    them; [] when each value is written alone, None when no few values decide it."""
    if len(values) == 0:
        return []
    if isinstance(values, pd.Categorical):
        return _category_witnesses(values)
    dtype = values.dtype
    if isinstance(dtype, pd.DatetimeTZDtype):
        # the times as the clock of their zone shows them and as UTC: whichever pandas reads
        return sorted(set(_tick_witnesses(values.tz_localize(None)) + _tick_witnesses(values.tz_convert(None))))
    if isinstance(dtype, np.dtype):
        if dtype.kind == "c":
            return None
        if dtype.kind in "mM":
            return _tick_witnesses(values)
    return []


def _written_as_floats(values):
    """Whether pandas writes ``values`` as floats: a float array, or categories of floats."""
    dtype = values.categories.dtype if isinstance(values, pd.Categorical) else values.dtype
    return isinstance(dtype, np.dtype) and dtype.kind == "f"


# a float as pandas writes it without a float format: digits, a fraction, an exponent
_FLOAT_TEXT = re.compile(r"-?\d+(?:\.(\d*))?(?:e([+-]\d+))?")


def _float_rows_written_as(values, texts):
    """The positions of the rows of the float array ``values`` that pandas may write as one
    of ``texts``: every such row, and perhaps a few others. A value written as a number lies
    within a unit of that number's last digit of it (or a step of the float next to it,
    where that is wider); a missing or infinite value may be
    written as any text that is no number. None when they cannot be told apart so (a float
    format or a chop threshold writes numbers otherwise)."""
    if pd.get_option("display.float_format") is not None or pd.get_option("display.chop_threshold") is not None:
        return None
    lows, highs, other = [], [], False
    for text in set(texts):
        found = _FLOAT_TEXT.fullmatch(text)
        if found is None:
            other = True
            continue
        try:
            number, unit = float(text), 10.0 ** (int(found[2] or 0) - len(found[1] or ""))
        except OverflowError:  # beyond any float ("1e+999")
            return None
        if not np.isfinite(number):
            return None
        # a few of the float's own steps more, for the roundings of the text and of the value
        reach = unit + 4 * np.spacing(abs(number))
        lows.append(number - reach)
        highs.append(number + reach)
    numbers = np.asarray(values, dtype=np.float64)
    near = ~np.isfinite(numbers) if other else np.zeros(len(numbers), dtype=bool)
    if lows:
        order = np.argsort(lows)
        lows, highs = np.asarray(lows)[order], np.maximum.accumulate(np.asarray(highs)[order])
        # the last range that starts at or below a number, and the highest end up to it
        last = np.searchsorted(lows, numbers, side="right") - 1
        near |= (last >= 0) & (numbers <= highs[np.maximum(last, 0)])
    return np.flatnonzero(near)


def _joined(first, second):
    if isinstance(first, np.ndarray):
        return np.concatenate([first, second])
    return type(first)._concat_same_type([first, second])


def _written_with(options):
    """A context in which the display options are ``options`` (see ``display_options``)."""
    if options == display_options():
        return contextlib.nullcontext()
    return pd.option_context(*[part for pair in zip(_OPTIONS, options) for part in pair])


class ColumnTexts:
    """The texts of the values of one column (or index level), each as pandas writes it:
    a float alone, other values as their whole column is written (see the module's
    docstring), all with the display options ``options`` (those in force when not given)."""

    def __init__(self, values, options=None):
        self.values = values
        self.options = display_options() if options is None else options
        self._floats = _written_as_floats(values)
        with _written_with(self.options):
            witnesses = [] if self._floats else _witnesses(values)
        self._witnesses = None if witnesses is None else values.take(np.asarray(witnesses, dtype=np.intp))
        self._whole = None  # the texts of every row, for a column whose format no few values decide

    def texts(self, positions):
        """The texts of the rows at ``positions``."""
        with _written_with(self.options):
            if self._witnesses is None:
                if self._whole is None:
                    self._whole = np.asarray(format_values(self.values), dtype=object)
                return self._whole[positions].tolist()
            rows = self.values.take(positions)
            if self._floats:
                return _float_texts(rows)
            if len(self._witnesses):
                rows = _joined(rows, self._witnesses)
            return format_values(rows)[:len(positions)]

    def rows_written_as(self, texts):
        """The positions of the rows that may be written as one of ``texts`` (every such row,
        perhaps a few others), found without writing the column; None for every row."""
        if isinstance(self.values, np.ndarray) and self.values.dtype.kind == "f":
            with _written_with(self.options):
                return _float_rows_written_as(self.values, texts)
        return None


# exact types whose equal values are written alike (equal values of other types may not be:
# Decimal("1.0") and Decimal("1.00"), (1, 2) and (1.0, 2.0), 0.0 and -0.0)
_ALIKE_WHEN_EQUAL = (str, int, bool)


def shown_alike(values):
    """(first, inverse): the position of one row for each text the rows of ``values`` are
    written with, and for each row the index of its text among them; found without writing
    them. Equal values are written alike unless their types differ (1, 1.0 and True), their
    zeros' signs differ (0.0 and -0.0), or they are objects of other types than texts and
    integers, which are told apart by identity."""
    if values.dtype == object:
        types, kinds = pd.factorize(np.fromiter(map(type, values), dtype=object, count=len(values)))
        alike = np.isin(types, [code for code, kind in enumerate(kinds) if kind in _ALIKE_WHEN_EQUAL])
        codes = np.empty(len(values), dtype=np.int64)
        codes[alike] = pd.factorize(values[alike])[0]
        codes[~alike] = pd.factorize(np.fromiter(map(id, values[~alike]), dtype=np.int64))[0]
        codes = codes * max(len(kinds), 1) + types
    else:
        try:
            codes = pd.factorize(values, use_na_sentinel=False)[0].astype(np.int64)
        except (TypeError, NotImplementedError):  # values that cannot be hashed: each row apart
            rows = np.arange(len(values))
            return rows, rows
        if pd.api.types.is_float_dtype(values.dtype) or pd.api.types.is_complex_dtype(values.dtype):
            numbers = np.asarray(values.to_numpy(na_value=np.nan) if not isinstance(values, np.ndarray) else values)
            for part in ((numbers.real, numbers.imag) if numbers.dtype.kind == "c" else (numbers,)):
                codes = codes * 2 + np.signbit(part)
    _, first, inverse = np.unique(codes, return_index=True, return_inverse=True)
    return first, inverse.reshape(-1)


# the types of names that pandas writes as ``str`` writes them (no sequence, no mapping)
_WRITTEN_BY_STR = frozenset({str, int, float, complex, bool, type(None), pd.Timestamp, pd.Timedelta}
                            | {np.dtype(code).type for code in "?bBhHiIlLqQefdgFDGMm"})


def name_text(label):
    """A column's or a level's name as pandas writes it in a frame's header: a tuple as
    its parts written bare, ``(1.5, 2020-01-04 00:00:00, 3)``, not as code."""
    if type(label) in _WRITTEN_BY_STR:
        return str(label)
    return pprint_thing(label)


def name_texts(columns):
    """``name_text`` of each of the labels of ``columns`` (an index): names that are all
    text are their own texts."""
    if columns.nlevels == 1 and columns.inferred_type == "string":
        return [label if type(label) is str else str(label) for label in columns]
    return [name_text(label) for label in columns]


def column_headers(columns, texts=None):
    """The grid's header of each column, by which the page names it: its name as pandas
    writes it (``name_text``, or ``texts`` where given, as ``name_texts`` writes them; of
    several levels, each level's, as a tuple), each apart from the others, a space longer
    where one is taken (1 beside "1"). A name that is text keeps it."""
    multi = columns.nlevels > 1
    if not multi and columns.inferred_type == "string":
        return name_texts(columns) if texts is None else list(texts)  # all names are their own, apart
    if multi:
        texts = [tuple(map(name_text, label)) for label in columns]
    elif texts is None:
        texts = name_texts(columns)
    own = [all(isinstance(part, str) for part in label) if multi else isinstance(label, str) for label in columns]
    taken = {text for text, is_own in zip(texts, own) if is_own}
    headers = []
    for text, is_own in zip(texts, own):
        while not is_own and text in taken:
            text = (*text[:-1], text[-1] + " ") if multi else text + " "
        taken.add(text)
        headers.append(text)
    return headers


def _index_header(index, headers):
    """The headers of the index columns: the level's name as pandas writes it, blank when it
    has none, each apart from the others and from the columns' ``headers`` (a space longer
    where one is taken)."""
    taken, names = {str(header) for header in headers}, []
    for level, name in enumerate(index.names):
        header = " " * level if name is None else name_text(name)
        while header in taken:
            header = f"{header} "
        taken.add(header)
        names.append(header)
    return names


class FrameTexts:
    """The texts of a frame's columns and index levels (each a ``ColumnTexts``), decided when
    first asked for and again after ``forget``, all with the display options ``options``
    (those in force when not given): a grid's texts keep the options it was shown with, so
    that a page and every filter read one text of each value, whatever the options become."""

    def __init__(self, frame, options=None):
        self.frame = frame
        self.options = display_options() if options is None else options
        self._known = {}
        # the headers of the columns and of the index, and what they were read from: read
        # again only once the frame's index names or columns change in place
        self._headers = self._headers_of = None
        self._names = self._names_of = None  # the columns' names as pandas writes them, and their index

    def _texts(self, key, values):
        if key not in self._known:
            self._known[key] = ColumnTexts(values(), self.options)
        return self._known[key]

    def column(self, position):
        """The ``ColumnTexts`` of the column at ``position``."""
        return self._texts(("column", position), lambda: self.frame.iloc[:, position]._values)

    def level(self, level):
        """The ``ColumnTexts`` of the index level ``level``."""
        return self._texts(("level", level), lambda: self.frame.index.get_level_values(level)._values)

    def forget(self, position):
        """The column at ``position`` changed: its format is decided again."""
        self._known.pop(("column", position), None)

    def names(self):
        """The name of each column as pandas writes it (``name_texts``), written once for
        the frame's columns, again when the frame's columns change in place."""
        columns = self.frame.columns
        if self._names_of is not columns:
            self._names, self._names_of = name_texts(columns), columns
        return self._names

    def headers(self):
        """The headers of the columns (``column_headers``) and of the index (``_index_header``):
        read once for the frame's index names and columns (it goes over every column's
        name), again when the frame changed them in place (``df.index.name = ...``,
        ``df.columns = ...``)."""
        frame = self.frame
        source = (frame.columns, tuple(frame.index.names))
        held = self._headers_of
        if held is None or held[0] is not source[0] or held[1] != source[1]:
            columns = column_headers(frame.columns, None if frame.columns.nlevels > 1 else self.names())
            self._headers, self._headers_of = (columns, _index_header(frame.index, columns)), source
        return self._headers

    def page(self, positions, columns=None):
        """The rows at ``positions`` of the columns at ``columns`` (a range; all when None) as
        the grid shows them: a frame of texts with those columns, headed by their headers
        (``column_headers``), its index written the same way and headed by its name
        (``_index_header``). Only those columns are written."""
        frame = self.frame
        columns = range(frame.shape[1]) if columns is None else columns
        positions = np.asarray(positions, dtype=np.intp)
        texts = pd.DataFrame({position: self.column(position).texts(positions) for position in columns},
                             index=pd.RangeIndex(len(positions)))
        headers, names = self.headers()
        headers = headers[columns.start:columns.stop]
        if frame.columns.nlevels > 1 and headers:
            texts.columns = pd.MultiIndex.from_tuples(headers)
        else:
            texts.columns = pd.Index(headers, dtype=object) if headers else frame.columns[:0]
        levels = [self.level(level).texts(positions) for level in range(frame.index.nlevels)]
        if frame.index.nlevels == 1:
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


def show_page(datagrid, page, texts, columns=None):
    """Send ``texts``, those of the columns at ``columns`` of ``page`` (a range; all when
    None), to ``datagrid``, each column declared with the kind of its values (see
    ``column_kind``), so that its header menu offers the conditions that fit."""
    dtypes = page.dtypes if columns is None else page.dtypes.iloc[columns.start:columns.stop]
    with datagrid.hold_sync():
        datagrid.data = texts
        data = datagrid._data
        fields = [dict(field) for field in data["schema"]["fields"]]
        first = page.index.nlevels  # the index columns come first
        for position, dtype in enumerate(dtypes):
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
