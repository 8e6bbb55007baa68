"""The grid's filters: their operators, the values they compare with, and the transforms
of the page's header menus that hold them.

A filter is a column, an operator of ``OPERATORS`` and a value. The text conditions read
the text each value is shown as (``weftpane.formatting``: a float as pandas writes it
alone, other values as pandas writes their whole column), so that "contains 0.5" finds the
value the grid shows as 0.5, and "NaN" the missing ones. The other operators compare
values: a text typed for a number, a date or a boolean column is read as one first. A
filter that cannot apply to its column raises ``FilterRefused``, which says why: a text
that is not of the column's kind, an order without a value, values that do not compare
with the one given (texts among numbers, categories without an order).
"""

import json
from collections import namedtuple

import numpy as np
import pandas as pd

from weftpane.formatting import ColumnTexts, shown_alike

# how pandas shows a missing value
MISSING_TEXTS = ("NaN", "NaT", "<NA>", "None", "nan")


class FilterRefused(ValueError):
    """A filter that cannot apply to its column; ``reason`` says why, in words for the user."""

    def __init__(self, reason):
        super().__init__(reason)
        self.reason = reason


def _text(value):
    return "" if value is None else str(value)


def _missing(value):
    return value is None or (pd.api.types.is_scalar(value) and pd.isna(value))


def _ordered(keep):
    """An order needs a value: "< NaN" keeps nothing and says nothing."""
    def compare(series, value):
        if _missing(value):
            raise FilterRefused("no value was given")
        return keep(series, value)
    return compare


def _between(series, pair):
    if any(_missing(value) for value in pair):
        raise FilterRefused("no value was given")
    low, high = pair
    return (series >= low) & (series <= high)


def isin(series, values):
    """The rows of ``series`` equal to one of ``values``; a missing value among them keeps
    the missing rows. Values that cannot be hashed (lists, dicts) compare by their text."""
    present = [v for v in values if not _missing(v)]
    try:
        keep = series.isin(present).to_numpy(dtype=bool)
    except TypeError:
        keep = series.map(str).isin([str(v) for v in present]).to_numpy(dtype=bool)
    if len(present) < len(values):
        keep = keep | series.isna().to_numpy(dtype=bool)
    return keep


def _contains(texts, value):
    return texts.str.contains(_text(value), case=False, regex=False)


# What an operator reads: the texts shown ("text"), nothing ("none"), one value ("value"),
# a list of values ("values"), or a pair ("pair").
Operator = namedtuple("Operator", "reads caption keep")

OPERATORS = {
    "stringContains": Operator("text", "contains {} (any case)", _contains),
    "contains": Operator("text", "contains {} (any case)", _contains),
    "!contains": Operator("text", "does not contain {} (any case)", lambda texts, v: ~_contains(texts, v)),
    "startswith": Operator("text", "starts with {}", lambda texts, v: texts.str.startswith(_text(v))),
    "endswith": Operator("text", "ends with {}", lambda texts, v: texts.str.endswith(_text(v))),
    "empty": Operator("none", "is empty", lambda series, _: series.isna()),
    "notempty": Operator("none", "is not empty", lambda series, _: series.notna()),
    "in": Operator("values", "is one of {}", isin),
    # a missing value equals the missing rows, as in "is one of"
    "=": Operator("value", "= {}", lambda series, v: isin(series, [v])),
    "!=": Operator("value", "!= {}", lambda series, v: ~isin(series, [v])),
    "<": Operator("value", "< {}", _ordered(lambda series, v: series < v)),
    ">": Operator("value", "> {}", _ordered(lambda series, v: series > v)),
    "<=": Operator("value", "<= {}", _ordered(lambda series, v: series <= v)),
    ">=": Operator("value", ">= {}", _ordered(lambda series, v: series >= v)),
    "between": Operator("pair", "is between {}", _between),
}

# Which of the values shown with one text a typed text stands for in a comparison, so that
# "<= 41.763" keeps every row shown as 41.763 and "> 41.763" none of them.
BOUND_OF_TEXT = {"<": min, ">=": min, "<=": max, ">": max}


def operator_of(name):
    """The operator called ``name``; an unknown name raises ``ValueError``."""
    if name not in OPERATORS:
        raise ValueError(f"Unknown filter operator {name!r}")
    return OPERATORS[name]


def caption(operator, value):
    """What a filter says after its column's name: "contains Europe (any case)", "< 70"."""
    template = OPERATORS[operator].caption if operator in OPERATORS else operator + " {}"
    return template.format(_text(value)).strip()


def coerce_like(series, value):
    """The value of ``series``' kind that a text stands for (the front end sends text):
    a number, a date, a boolean, or None for a missing value's text. Other values stay.
    A text that is not of a boolean, a number or a date column's kind raises ``FilterRefused``."""
    if not isinstance(value, str):
        return value
    dtype = series.dtype
    if value in MISSING_TEXTS and not pd.api.types.is_object_dtype(dtype):
        return None
    if pd.api.types.is_bool_dtype(dtype):
        if value.lower() not in ("true", "false"):
            raise FilterRefused(f"{value} is not a boolean")
        return value.lower() == "true"
    if pd.api.types.is_numeric_dtype(dtype):
        try:
            return pd.to_numeric(value)
        except (TypeError, ValueError):
            pass
        try:  # a number beyond floats ("1e+999"), which pandas 2.2 refuses and later ones read as infinite
            return float(value)
        except ValueError:
            raise FilterRefused(f"{value} is not a number") from None
    if pd.api.types.is_datetime64_any_dtype(dtype):
        try:
            return pd.Timestamp(value)
        except (TypeError, ValueError):
            raise FilterRefused(f"{value} is not a date") from None
    return value


def shown_texts(series, texts=None):
    """The texts the rows of ``series`` are shown with: (each text once, as a Series; for
    each row, the position of its text in it). ``texts``: the column's ``ColumnTexts``
    (made here when not given), so that each text is the one the grid shows everywhere."""
    first, inverse = shown_alike(series._values)
    texts = texts if texts is not None else ColumnTexts(series._values)
    return pd.Series(texts.texts(first), dtype=object), inverse


def text_mask(series, test, texts=None):
    """``test`` applied to the text each value of ``series`` is shown as (see
    ``shown_texts``). Each text is tested once."""
    distinct, inverse = shown_texts(series, texts)
    return test(distinct).to_numpy(dtype=bool)[inverse]


def rows_shown_with(series, strings, texts=None):
    """(keep, shown): the rows of ``series`` shown with one of the texts ``strings``, as a
    boolean array, and the set of those texts that some row is shown with. Only the rows
    that may be shown so are written (``ColumnTexts.rows_written_as``), else each text the
    column shows once (``shown_texts``)."""
    texts = texts if texts is not None else ColumnTexts(series._values)
    rows = texts.rows_written_as(strings)
    if rows is None:
        distinct, inverse = shown_texts(series, texts)
    else:
        first, inverse = shown_alike(series._values.take(rows))  # each text of those rows written once
        distinct = pd.Series(texts.texts(rows[first]), dtype=object)
    hit = distinct.isin(strings).to_numpy(dtype=bool)
    if rows is None:
        return hit[inverse], set(distinct[hit])
    keep = np.zeros(len(series), dtype=bool)
    keep[rows] = hit[inverse]
    return keep, set(distinct[hit])


def chosen_texts_mask(series, chosen, texts=None):
    """The rows shown with one of the ``chosen`` texts (a header menu offers the texts the
    grid shows); a chosen text the column does not show, or a value that is no text, stands
    for the value of the column's kind it reads as (see ``coerce_like``)."""
    strings = [text for text in chosen if isinstance(text, str)]
    keep, shown = np.zeros(len(series), dtype=bool), set()
    if strings:  # the column is written only for texts
        keep, shown = rows_shown_with(series, strings, texts)
    others = [coerce_like(series, text) for text in chosen if not (isinstance(text, str) and text in shown)]
    return keep | isin(series, others) if others else keep


def values_shown_as(series, text, texts=None):
    """The values of ``series`` shown as ``text``, or when none is, the value it reads as."""
    if isinstance(text, str):
        shown, _ = rows_shown_with(series, [text], texts)
        if shown.any():
            return series[shown].tolist()
    return [coerce_like(series, text)]


def _refusal(series, value, error):
    """The ``FilterRefused`` for a comparison of ``series`` with ``value`` that raised ``error``."""
    if isinstance(error, FilterRefused):
        return error
    if isinstance(series.dtype, pd.CategoricalDtype) and not series.dtype.ordered:
        return FilterRefused(f"the categories of {series.name} have no order")
    shown = ", ".join(map(_text, value)) if isinstance(value, (list, tuple)) else _text(value)
    return FilterRefused(f"the values of {series.name} do not compare with {shown}")


def filter_mask(series, operator, value=None, texts=None):
    """The rows of ``series`` that the filter keeps, as a boolean array (``texts``: the
    column's ``ColumnTexts``, for the operators that read texts). An unknown operator
    raises ``ValueError``; a value that cannot apply to the column, ``FilterRefused``."""
    kind = operator_of(operator)
    try:
        if kind.reads == "text":
            return text_mask(series, lambda shown: kind.keep(shown, value).fillna(False), texts)
        if kind.reads == "values":
            values = value if isinstance(value, (list, tuple, set)) else [value]
            return kind.keep(series, [coerce_like(series, v) for v in values])
        if kind.reads == "pair":
            if not isinstance(value, (list, tuple)) or len(value) != 2:
                raise FilterRefused("it needs two values")
            value = [coerce_like(series, v) for v in value]
        elif kind.reads == "value":
            value = coerce_like(series, value)
        return pd.Series(kind.keep(series, value)).fillna(False).to_numpy(dtype=bool)
    except (TypeError, ValueError) as error:
        raise _refusal(series, value, error) from None


def shown_filter_mask(series, operator, shown, texts=None):
    """The rows that a header menu's filter keeps, whose texts stand for ``shown`` (see
    ``Grid``): for "in", "=" and "!=" the chosen texts (``chosen_texts_mask``), for the
    comparisons the value they stand for, for "between" a pair."""
    try:
        if operator in ("in", "="):
            return chosen_texts_mask(series, shown, texts)
        if operator == "!=":
            return ~chosen_texts_mask(series, shown, texts)
    except (TypeError, ValueError) as error:
        raise _refusal(series, shown, error) from None
    return filter_mask(series, operator, shown)


# ---------------------------------------------------------------- the page's transforms


def page_value(value):
    """``value`` as the page can hold it: JSON, with other objects as their text."""
    if isinstance(value, (list, tuple)):
        return [page_value(v) for v in value]
    if isinstance(value, np.generic):
        value = value.item()
    if isinstance(value, float):
        return value if np.isfinite(value) else str(value)
    if value is None or isinstance(value, (bool, int, str)):
        return value
    return str(value)


def transform_key(transform):
    """What a header menu's transform says, without the keys the page adds of its own."""
    def same_number(value):  # the page writes 70.0 as 70
        if isinstance(value, list):
            return [same_number(v) for v in value]
        return int(value) if isinstance(value, float) and value.is_integer() else value

    kind = transform.get("type")
    said = ({"desc": bool(transform.get("desc", False))} if kind == "sort"
            else {"operator": transform.get("operator"), "value": same_number(page_value(transform.get("value")))})
    return json.dumps({"type": kind, "column": transform.get("column"), **said}, sort_keys=True, default=str)
