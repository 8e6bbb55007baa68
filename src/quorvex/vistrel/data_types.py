"""Tests of a column's kind that pick its summary view."""

import pandas as pd
from pandas.api import types


def is_binary(series):
    """A bool column, or one with exactly two distinct non-missing values (never a complex column,
    whose summary is the notice of unsupported types)."""
    if types.is_bool_dtype(series.dtype):
        return True
    if types.is_complex_dtype(series.dtype):
        return False
    try:
        values = series.dropna()
        # three distinct values among the first ones settle it without a pass over the column
        if values.iloc[:1000].nunique() > 2:
            return False
        return values.nunique() == 2
    except TypeError:  # unhashable entries
        return False


def is_numeric(series):
    """A numeric column that is neither bool nor complex (complex numbers have no order to bin or rank)."""
    dtype = series.dtype
    return types.is_numeric_dtype(dtype) and not types.is_bool_dtype(dtype) and not types.is_complex_dtype(dtype)


def is_object(series):
    """A column of Python objects or of text (any text dtype), or a categorical column."""
    dtype = series.dtype
    return (
        types.is_object_dtype(dtype)
        or isinstance(dtype, pd.StringDtype)
        or isinstance(dtype, pd.CategoricalDtype)
    )


def is_dtype_timedelta(series):
    return types.is_timedelta64_dtype(series.dtype)
