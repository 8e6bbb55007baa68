"""Helpers of the plot widgets and score views (imported by name by ``__modules__``)."""

import collections
import html

import ipywidgets as widgets
import numpy as np
import pandas as pd


# ---------------------------------------------------------------- bins


def create_bin_slider(n_bins=10, n_min_bins=2, n_max_bins=100, orientation="horizontal", step=1,
                      description="Bins", readout=True, readout_format="d"):
    """An integer slider for a number of bins; observe ``value`` for changes."""
    return widgets.IntSlider(value=n_bins, min=n_min_bins, max=n_max_bins, step=step, orientation=orientation,
                             description=description, readout=readout, readout_format=readout_format,
                             continuous_update=False)


def _get_bin_settings(series, n):
    """A plotly histogram bin setting (``xbins``/``ybins``) of ``n`` bins over the series' values.

    The views do not use it: they count their bars themselves (``_class_bars``), as plotly.js
    cannot be made to bin exactly as numpy. With this setting its bars come close to numpy's
    ``n`` equal-width bins from the smallest to the largest value (the bins of the heatmaps and
    the column summary): each closed on the left, the last one on both sides; a value within a
    few millionths of a bin below an edge, or beside one at large magnitudes, may still land in
    the next bar. plotly.js makes its bins from ``start`` in steps of ``size`` until it
    reaches ``end``, counts a value ``v`` into the bin ``floor((v - start) / size + 1e-9)`` and
    leaves out what lands past its last bin. So the bins are a hair (a millionth of a bin or
    more) wider than numpy's and start a little below the smallest value: each edge lies just
    below numpy's, a value on it (or within rounding of it) still opens its bin, and the last
    edge lies just above the largest value. ``end`` is the middle of the last bin, so the
    rounding of plotly's steps makes no bin more or fewer. A constant column spans one unit
    around its value, as in numpy; a range too narrow to be cut at its magnitude (ids near
    2**53) is widened around its middle.
    """
    values = _float_values(series)
    values = values[np.isfinite(values)]  # infinite values fall in no bin, as in the heatmaps
    if values.size == 0:
        return dict(start=0, end=1, size=1)
    n = max(int(n), 1)
    low, high = float(values.min()), float(values.max())
    if low == high:
        low, high = low - 0.5, high + 0.5
    magnitude = max(abs(low), abs(high))
    least = magnitude * 2.0**-30
    if high - low < least:
        middle = low / 2 + high / 2
        low, high = middle - least / 2, middle + least / 2
    width = (high - low) / n
    # the hair outweighs the rounding of values and steps at this magnitude
    hair = max(1e-6, 4096 * float(np.spacing(magnitude)) / width)
    if hair * n <= 0.01:
        size = width / (1 - hair)
        start = low - (n - 0.5) * hair * size
    else:  # too narrow for edges a hair apart: the values stay a quarter bin inside the bins
        size = (high - low) / (n - 0.5)
        start = low - size / 4
    return dict(start=start, end=start + (n - 0.5) * size, size=size)


def get_lower_bounds_of_bins(bins):
    """The lower bound of each bin (pandas Intervals or (low, high) pairs), in order."""
    return [getattr(b, "left", b[0] if isinstance(b, (tuple, list)) else b) for b in bins]


def get_edges_of_bins(bins):
    """The n + 1 edges of n bins: a heatmap given them draws each tile from the bin's lower
    edge to its upper one (given one position per tile, it would centre the tile there)."""
    bins = list(bins)
    return [b.left for b in bins] + [bins[-1].right] if bins else []


def get_widths_of_bins(bins):
    """The width of each bin, in order."""
    return [b.right - b.left for b in bins]


def _float_values(series):
    """The values as one contiguous float64 array (missing ones NaN); an array that already is
    one is used as it stands, so a view converts its column once, not at every slider move."""
    if isinstance(series, np.ndarray) and series.dtype == np.float64 and series.ndim == 1 \
            and series.flags.c_contiguous:
        return series
    return np.ascontiguousarray(pd.to_numeric(series, errors="coerce").to_numpy(dtype="float64", na_value=np.nan))


def _binned_column(series, n):
    """The bin of each value of ``series`` among ``n`` equal-width bins over its finite values
    (the bins of every other view: numpy's edges over the values as float64), as a categorical
    series of intervals with the series' index: each closed on the left, the last one on both
    sides, as numpy counts them, so that each interval holds the values of its rows (pandas'
    IntervalIndex is closed alike throughout, so the categories are the intervals as objects).
    A missing or infinite value is in no bin. Returns it with the number of bins, fewer than
    ``n`` where doubles cannot cut the range into ``n`` bins."""
    from quorvex.vistrel.__modules__ import _bin_codes

    codes, edges = _bin_codes(_float_values(series), int(n))
    bins = pd.Index(_intervals(edges), dtype=object) if len(edges) else pd.IntervalIndex([], closed="left")
    return pd.Series(pd.Categorical.from_codes(codes, bins), index=series.index, name=series.name), len(bins)


def _bins_note(label, asked, drawn):
    """The words saying that ``label`` is drawn in fewer bins than asked ("" when it is not)."""
    asked, drawn = int(asked), int(drawn)
    if drawn >= asked or drawn == 0:
        return ""
    return (f"{html.escape(str(label))}: {drawn} bin{'' if drawn == 1 else 's'} drawn, not {asked}: "
            "64-bit floats cannot cut its range finer")


def _note_bins(figure, notes):
    """Shows the notes of ``_bins_note`` that are not empty in the figure's upper left corner,
    or none; the figure's other annotations stay."""
    notes = [n for n in notes if n]
    kept = [a for a in figure.layout.annotations if getattr(a, "name", None) != "bins note"]
    if notes:
        kept.append(dict(name="bins note", text="<br>".join(notes), xref="paper", yref="paper", x=0, y=1,
                         xanchor="left", yanchor="top", align="left", showarrow=False, font=dict(size=11),
                         bgcolor="rgba(255, 255, 255, 0.85)"))
    figure.layout.annotations = kept


def _intervals(edges):
    """Equal-width bins from their edges: closed on the left, the last one on both sides."""
    edges = edges.tolist()
    last = len(edges) - 2
    return [pd.Interval(lo, hi, closed="both" if i == last else "left")
            for i, (lo, hi) in enumerate(zip(edges, edges[1:]))]


def _column_frequencies(tiles, x_counts):
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.where(x_counts > 0, tiles / np.maximum(x_counts, 1), 0.0)


def compute_numeric_to_numeric_heatmap_data(df_complete, x, y, n_bins, frequencies=True):
    """x bins, rows per x bin, y bins, rows per y bin and a (y bins × x bins) matrix.

    The bins are equal-width from the smallest to the largest value (as numpy's
    histogram makes them); values that are missing or infinite count nowhere.
    With ``frequencies`` each tile holds its share of the rows of its x bin (0 in
    an empty x bin), else its row count.
    """
    from quorvex.vistrel.__modules__ import _tile_counts

    nx, ny = n_bins
    tiles, x_edges, y_edges = _tile_counts(_float_values(df_complete[x]), _float_values(df_complete[y]),
                                           int(nx), int(ny))
    x_counts, y_counts = tiles.sum(axis=0), tiles.sum(axis=1)
    matrix = _column_frequencies(tiles, x_counts) if frequencies else tiles
    return _intervals(x_edges), x_counts, _intervals(y_edges), y_counts, matrix


def compute_numeric_to_cat_heatmap_data(df, num, cat, n):
    """As for two numeric columns, with the categories of ``cat`` (sorted when they
    can be) in place of the y bins, as the texts that name them (``_class_labels``); the
    matrix holds column frequencies."""
    from quorvex.vistrel.__modules__ import _tile_counts

    data = df[[num, cat]].dropna()
    try:
        codes, categories = pd.factorize(data[cat], sort=True)
    except TypeError:
        codes, categories = pd.factorize(data[cat])
    tiles, x_edges, _ = _tile_counts(_float_values(data[num]), np.ascontiguousarray(codes, dtype="int64"), int(n),
                                     len(categories), True)
    x_counts, y_counts = tiles.sum(axis=0), tiles.sum(axis=1)
    # the categories as the page names them: pandas' classes, two that read alike told apart
    return _intervals(x_edges), x_counts, _class_labels(categories), y_counts, _column_frequencies(tiles, x_counts)


def _class_codes(values, classes):
    """Each row's position among ``classes`` (int64; -1 for a class not among them) and the
    classes with every missing one after the first left out: the rows whose class is missing
    (None, NaN, pandas' NA, however held) are one class, at the first missing one's position."""
    classes = list(classes)
    missing = [i for i, c in enumerate(classes) if _is_missing(c)]
    classes = [c for i, c in enumerate(classes) if i not in missing[1:]]
    positions = [i for i, c in enumerate(classes) if not _is_missing(c)]
    if getattr(values, "dtype", None) == object:
        # as an array: pandas 2 warned that it will stop inferring a dtype (intervals, numbers)
        # for an index of a Series of objects, which get_indexer makes of it
        values = np.asarray(values, dtype=object)
    found = pd.Index([classes[i] for i in positions], tupleize_cols=False).get_indexer(values)
    codes = np.asarray(positions + [-1], dtype="int64")[found]  # a row of no class (-1) picks the -1
    if missing:
        codes[np.asarray(pd.isna(values), dtype=bool)] = missing[0]
    return codes, classes


def _class_labels(classes, missing=None):
    """The texts that name ``classes`` on a page, one per class and no two alike: the text of
    each class (``str``; a missing class reads ``missing`` when given). Classes that would read
    alike (the int 1 and the text "1", a text "(missing)" and the missing class) are told
    apart: a text then shows its quotes (``'1'``), then the other classes their type, then a
    number."""
    classes = list(classes)
    texts = [missing if missing is not None and _is_missing(c) else str(c) for c in classes]
    steps = [
        lambda c, t: str.__repr__(c) if isinstance(c, str) else t,
        lambda c, t: t if isinstance(c, str) else f"{t} ({type(c).__name__})",
    ]
    for step in steps:
        counts = collections.Counter(texts)
        texts = [step(c, t) if counts[t] > 1 else t for c, t in zip(classes, texts)]
    seen = collections.Counter()
    for i, t in enumerate(list(texts)):
        seen[t] += 1
        if seen[t] > 1:
            texts[i] = f"{t} #{seen[t]}"
    return texts


def _class_series(series, missing=None):
    """A column's entries as the texts of their classes (``_class_labels``), in a categorical
    whose categories follow the classes' order (sorted where they compare, else first seen;
    the missing class last). Classes are pandas' own, as ``value_counts`` tells them apart;
    entries that cannot be hashed (lists) are classed by their text."""
    values = series.reset_index(drop=True)
    try:
        codes, uniques = pd.factorize(values)
    except TypeError:  # unhashable entries: their text stands for them
        values = values.map(lambda v: v if _hashable(v) else str(v))
        codes, uniques = pd.factorize(values)
    classes = list(uniques)
    try:
        order = sorted(range(len(classes)), key=lambda i: classes[i])
    except TypeError:
        order = list(range(len(classes)))
    if (codes < 0).any():  # the missing entries, one class after the others
        classes.append(np.nan)
        order.append(len(classes) - 1)
        codes = np.where(codes < 0, len(classes) - 1, codes)
    labels = _class_labels(classes, missing)
    rank = np.empty(len(classes), dtype="int64")
    rank[order] = np.arange(len(classes))
    return pd.Series(pd.Categorical.from_codes(rank[codes], categories=[labels[i] for i in order]),
                     index=series.index, name=series.name)


def _hashable(value):
    try:
        hash(value)
    except TypeError:
        return False
    return True


def _bars(bins, values, orientation, hovertext):
    """The keywords of a bar trace with one bar per bin, standing on its lower bound over its width."""
    positions, values = get_lower_bounds_of_bins(bins), list(values)
    along = dict(x=positions, y=values) if orientation == "v" else dict(x=values, y=positions)
    return dict(orientation=orientation, **along, **_bin_spans(get_widths_of_bins(bins)), hovertext=hovertext)


def _count_texts(bins, counts, label):
    label = html.escape(str(label))
    return [f"{label}: {t}<br>Count: {int(c):,}" for t, c in zip(_bin_texts(bins), counts)]


def _stacked(bars, heights):
    """Each trace's bars with their ``base``, the heights of the traces before it in their bin:
    plotly.js draws them stacked so, where its own stacking would merge neighbouring bins (bins a
    few doubles wide, which it tells apart by position / width)."""
    below = [0] * (len(heights[0]) if heights else 0)
    for trace, tops in zip(bars, heights):
        trace["base"] = list(below)
        below = [b + (t or 0) for b, t in zip(below, tops)]
    return bars


def _class_bars(values, codes, n_classes, n_bins, label, orientation="v", own_bins=False, stacked=False):
    """The keywords of one bar trace per class (code) of a histogram: each bar holds the rows
    of its class in its bin, as numpy's ``histogram`` counts them, with a hover text of the
    bin's range and its count. The bins are ``n_bins`` equal-width bins over every finite
    value of ``values`` (rows of every code, the heatmaps' bins), or with ``own_bins`` over
    the class's own values. With ``stacked`` each class's bars stand on those of the classes
    before it."""
    from quorvex.vistrel.__modules__ import _own_bin_counts, _tile_counts

    values, codes = _float_values(values), np.ascontiguousarray(codes, dtype="int64")
    if own_bins:
        per_class = [(counts.tolist(), _intervals(edges))
                     for counts, edges in _own_bin_counts(values, codes, int(n_bins), int(n_classes))]
    else:
        tiles, edges, _ = _tile_counts(values, codes, int(n_bins), int(n_classes), True)
        bins = _intervals(edges)
        per_class = [(counts, bins) for counts in tiles.tolist()]
    bars = [_bars(bins, counts, orientation, _count_texts(bins, counts, label)) for counts, bins in per_class]
    return _stacked(bars, [counts for counts, _ in per_class]) if stacked and not own_bins else bars


def _share_bars(values, codes, n_classes, n_bins, label):
    """The keywords of the bar traces of a class share histogram: one per class (code), each
    bar the class's share of its bin's rows in percent (no bar in a bin without rows) standing
    on the shares of the classes before it, then one of the rows per bin. Bins and counts as in
    ``_class_bars``."""
    from quorvex.vistrel.__modules__ import _tile_counts

    tiles, edges, _ = _tile_counts(_float_values(values), np.ascontiguousarray(codes, dtype="int64"), int(n_bins),
                                   int(n_classes), True)
    bins, totals = _intervals(edges), tiles.sum(axis=0).tolist()
    shown = html.escape(str(label))
    bars = []
    for counts in tiles.tolist():
        shares = [100 * c / t if t else None for c, t in zip(counts, totals)]
        texts = [f"{shown}: {b}<br>Share: {s:.1f}% ({c:,} of {t:,} rows)" if t else ""
                 for b, s, c, t in zip(_bin_texts(bins), shares, counts, totals)]
        bars.append(_bars(bins, shares, "v", texts))
    _stacked(bars, [b["y"] for b in bars])
    # the rows per bin stand on 0 too, or plotly.js would stack a bin on its neighbour there as well
    return bars + _stacked([_bars(bins, totals, "v", _count_texts(bins, totals, label))], [totals])


def _bin_text(b, digits=4):
    if isinstance(b, pd.Interval):
        opening = "[" if b.closed in ("left", "both") else "("
        closing = "]" if b.closed in ("right", "both") else ")"
        return f"{opening}{b.left:.{digits}g}, {b.right:.{digits}g}{closing}"
    return html.escape(str(b))


def _bin_texts(bins):
    """The text of each bin (or category), its edges written with as many significant digits
    (4 at least) as tell them apart: epoch milliseconds differ in their tenth digit."""
    bins = list(bins)
    edges = sorted({e for b in bins if isinstance(b, pd.Interval) for e in (b.left, b.right)})
    digits = 4
    while digits < 17 and len({f"{e:.{digits}g}" for e in edges}) < len(edges):
        digits += 1
    return [_bin_text(b, digits) for b in bins]


def _tile_text(value):
    if isinstance(value, (int, np.integer)):
        return f"{int(value):,}"
    return f"{float(value):.3g}"


def heatmap_hovertext(x_bins, y_bins_or_cats, matrix, x_label, y_label, z_name):
    """One hover text per tile, shaped like the matrix (labels and categories escaped)."""
    x_label, y_label = html.escape(str(x_label)), html.escape(str(y_label))
    matrix = np.asarray(matrix)
    x_texts = _bin_texts(x_bins)
    return [
        [f"{x_label}: {xt}<br>{y_label}: {yt}<br>{z_name}: {_tile_text(matrix[i, j])}"
         for j, xt in enumerate(x_texts)]
        for i, yt in enumerate(_bin_texts(y_bins_or_cats))
    ]


def set_zero_to_nan(matrix):
    """The matrix as nested lists of floats, with every 0 (and NaN) as None: a missing
    value that the figure widget's JSON messages carry (NaN is no JSON)."""
    values = np.array(matrix, dtype=float)
    result = values.astype(object)
    result[(values == 0) | np.isnan(values)] = None
    return result.tolist()


# ---------------------------------------------------------------- figures


_figure_widget_class = []


def _figure_widget(data, layout):
    """``go.FigureWidget(data=data, layout=layout)``, given plotly's default template as plotly's
    ``go.Figure`` is given it: without checking that template again, property by property, which
    costs a figure widget more than counting the bars of a column of 50,000 rows. The figure's own
    data and layout are checked as in any figure widget."""
    if not _figure_widget_class:
        from quorvex.views.figure_widgets import figure_widget_class

        # quorvex's figure widget, which sends dates as plotly writes them
        page_figure_widget = figure_widget_class()

        class FigureWidget(page_figure_widget):
            _allow_disable_validation = True

        # named as plotly's own, wherever a figure is told by its class's name
        FigureWidget.__module__ = page_figure_widget.__module__
        FigureWidget.__qualname__ = page_figure_widget.__qualname__
        _figure_widget_class.append(FigureWidget)
    return _figure_widget_class[0](data=data, layout=layout)


def _bin_spans(widths):
    """The bar keywords that make each bar stand on its bin, from the lower bound given as
    its position over the bin's width (plotly centres a bar on its position otherwise)."""
    return {} if widths is None else dict(width=list(widths), offset=0)


def create_marginal_density_bar_chart(along_x, along_y, orientation, label, xref, yref, widths=None):
    """Bars of counts on the axes ``xref``/``yref``; with ``widths`` (of the bins whose lower
    bounds are the positions) each bar spans its bin."""
    import plotly.graph_objs as go

    from quorvex.vistrel.constants import MARGINAL_DENSITY_COLOR

    return go.Bar(x=along_x, y=along_y, orientation=orientation, name=str(label), xaxis=xref, yaxis=yref,
                  marker=dict(color=MARGINAL_DENSITY_COLOR), showlegend=False, **_bin_spans(widths))


def create_numeric_heatmap_layout_with_marginal_densities(x_label, y_label):
    import plotly.graph_objs as go

    from quorvex.vistrel.constants import PLOTLY_BACKGROUND

    return go.Layout(
        xaxis=dict(domain=[0, 0.85], title=str(x_label)),
        yaxis=dict(domain=[0, 0.85], title=str(y_label)),
        # the bars of counts share the heatmap's range, so each stands over its tiles
        xaxis2=dict(domain=[0, 0.85], anchor="y2", showticklabels=False, matches="x"),
        yaxis2=dict(domain=[0.87, 1], anchor="x2"),
        xaxis3=dict(domain=[0.87, 1], anchor="y3"),
        yaxis3=dict(domain=[0, 0.85], anchor="x3", showticklabels=False, matches="y"),
        showlegend=False,
        margin=dict(l=10, r=10, t=10, b=10),
        **PLOTLY_BACKGROUND,
    )


def _update_heatmap_figure_data(trace, x=None, y=None, z=None, hovertext=None):
    trace.x, trace.y, trace.z, trace.hovertext = x, y, z, hovertext


def _update_count_figure_data(trace, along_x, along_y, widths=None):
    trace.x, trace.y = along_x, along_y
    for key, value in _bin_spans(widths).items():
        trace[key] = value


# ---------------------------------------------------------------- values as pandas shows them


def format_values(values):
    """The texts of ``values`` (a Series or an Index: one column) as pandas shows them, as
    the grid shows them too: its formatters and display options ("display.precision",
    "display.float_format"), so floats of one column share their decimals and dates show
    no midnight times. Texts are whole and without the spaces that line them up."""
    from weftpane.formatting import format_values as format_array

    return format_array(values._values)


def _is_missing(value):
    return pd.api.types.is_scalar(value) and pd.isna(value)


# the kinds of a column of Python objects (pandas' `infer_dtype`) whose values plotly draws
# as numbers, and those that the page receives as they are (texts, booleans, dates)
_NUMBER_KINDS = {"integer", "floating", "mixed-integer-float", "decimal"}
_SENT_AS_THEY_ARE = {"string", "empty", "datetime", "datetime64", "date"}


def plotly_values(values):
    """The values of one column (a Series, an Index, an array or a list) as a numpy array that
    a figure widget sends to the page and plotly draws: numbers as numbers (decimals and
    pandas' nullable numbers as floats, a missing one NaN), dates as they are (those of a time
    zone at their time there, as plotly takes such a column), texts and booleans as they are
    with a missing one None, and every other kind (durations, times, periods, intervals, UUIDs,
    complex numbers, bytes, lists ...), which JSON cannot carry, by its text as pandas writes
    the column, a missing one None."""
    if isinstance(values, (pd.Series, pd.Index)):
        column = values
    elif isinstance(values, (list, tuple)):
        column = pd.Series(list(values), dtype=object)
    else:
        column = pd.Series(values)
    dtype = column.dtype
    types = pd.api.types
    if isinstance(dtype, pd.CategoricalDtype):
        return plotly_values(pd.Series(np.asarray(column, dtype=object)))
    if types.is_bool_dtype(dtype) and not column.hasnans:
        return column.to_numpy(dtype=bool)
    if types.is_complex_dtype(dtype) or types.is_timedelta64_dtype(dtype):
        return _texts(column)
    if types.is_numeric_dtype(dtype) and not types.is_bool_dtype(dtype):
        if isinstance(dtype, np.dtype) and (dtype.kind in "iu" or dtype.itemsize in (4, 8)):
            return column.to_numpy()
        # float16 and long doubles, which have no typed array on the page, and pandas' nullable
        # numbers (NA)
        return column.to_numpy(dtype="float64", na_value=np.nan)
    if isinstance(dtype, pd.DatetimeTZDtype):
        # dates of a time zone at their time there, as plotly takes a column of them
        column = column.tz_localize(None) if isinstance(column, pd.Index) else column.dt.tz_localize(None)
        dtype = column.dtype
    if types.is_datetime64_any_dtype(dtype):
        return column.to_numpy() if isinstance(dtype, np.dtype) else column.to_numpy(dtype=object)
    textual = dtype == object or isinstance(dtype, (pd.StringDtype, pd.BooleanDtype))
    kind = types.infer_dtype(column, skipna=True) if textual else "other"
    if kind in _NUMBER_KINDS:
        return pd.to_numeric(column, errors="coerce").to_numpy(dtype="float64", na_value=np.nan)
    if kind == "boolean":  # Python's booleans: numpy's are no JSON
        return column.astype("boolean").to_numpy(dtype=object, na_value=None)
    if kind in _SENT_AS_THEY_ARE:
        return _with_none(column.to_numpy(dtype=object, copy=True), column)
    return _texts(column)


def _with_none(array, column):
    """``array``, a copy of the column's values or texts, with None where the column misses a value."""
    array[np.asarray(column.isna(), dtype=bool)] = None
    return array


def _texts(column):
    texts = np.asarray(format_values(column), dtype=object)
    return _with_none(texts, column)


def values_formatter(values):
    """A formatter for ``Styler.format`` of the table column that holds ``values`` (a Series
    or an Index): each value written as pandas shows the column (``format_values``),
    HTML-escaped. Pass it without ``escape``: the Styler would escape a text before the
    formatter looks it up."""
    texts, missing = {}, None
    for value, text in zip(values, format_values(values)):
        if _is_missing(value):
            missing = text
            continue
        try:
            texts[value] = text
        except TypeError:  # a value that cannot be hashed keeps its str()
            pass

    def formatter(value):
        if _is_missing(value):
            text = missing
        else:
            try:
                text = texts.get(value)
            except TypeError:
                text = None
        return html.escape(str(value) if text is None else text)

    return formatter


# ---------------------------------------------------------------- counts and texts


def all_value_counts(series, dropna=True):
    """``series.value_counts(dropna=dropna)`` as pandas 3 counts: the index of a column of
    objects holds its values as they are. pandas 2 made an index of another dtype of them
    where it could (intervals, numbers), warning in the cell that it will stop doing so."""
    if int(pd.__version__.split(".")[0]) >= 3 or series.dtype != object:
        return series.value_counts(dropna=dropna)
    from pandas.core.algorithms import value_counts_arraylike

    values, counts, _ = value_counts_arraylike(series.to_numpy(), dropna)
    index = pd.Index(values, dtype=object, name=series.name, copy=False)
    return pd.Series(counts, index=index, name="count", copy=False).sort_values(ascending=False)


def value_counts(series):
    """Rows per distinct value, most frequent first, indexed by the values (a category
    that no row holds is no value)."""
    counts = all_value_counts(series)
    return counts[counts > 0]


def link(url, label):
    """The HTML of a link opening ``url`` in a new tab."""
    return (f'<a href="{html.escape(str(url))}" target="_blank" class="quorvex-link">'
            f"{html.escape(str(label))}</a>")


def _user_info_when_one_column_is_id(id_col_label):
    from quorvex.helper import notification

    return notification(
        f"The column <b>{html.escape(str(id_col_label))}</b> looks like an identifier column "
        "(almost every value is unique), so the rows are shown instead of a plot.",
        type="info",
    )
