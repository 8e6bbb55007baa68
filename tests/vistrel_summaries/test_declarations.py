"""The declarations of the column summary views: parameters, decorators, order, docstrings."""
import inspect
import os
import subprocess
import sys

import pytest

HL, UE, EPB, EPA = "high_level_function", "user_exposed_function", "embeddable_plain_blocking", "embeddable_plain_async"
EOB, EOA = "embeddable_with_outlet_blocking", "embeddable_with_outlet_async"
VIEW = "(df, series_name, target=None, outlet=None, loading=None, **kwargs)"

DECLARATIONS = [
    ("missing_values_count", "(df, series_name, **kwargs)", []),
    ("percent_of_max", "(value_list, max_value, **kwargs)", []),
    ("missing_values", "(df, series_name, outlet=None, loading=None, **kwargs)", [HL, EOA]),
    ("missing_values_rows", "(df, series_name, **kwargs)", []),
    ("column_numeric_distribution", VIEW, [EOB]),
    ("column_object_distribution", VIEW, [EOB]),
    ("generic_column_summary_tabbed",
     "(df, series_name, summary_function, target=None, outlet=None, loading=None, **kwargs)", [EOB]),
    ("column_small_summary", "(df, series_name, outlet=None, loading=None, **kwargs)", [EOB]),
    ("column_boolean_distribution", VIEW, [EOB]),
    ("unsupported_dtype_distribution", VIEW, [EOB]),
    ("generic_summary", "(column_distribution_function, **kwargs)", []),
    ("numeric_stats_dense", "(df, series_name, outlet=None, loading=None, **kwargs)", [EOB]),
    ("numeric_dist_stats_df", "(df, series_name, **kwargs)", []),
    ("numeric_pos_neg_stats_df", "(df, series_name, **kwargs)", []),
    ("column_summary", "(*args, **kwargs)", [EPB]),
    ("_column_summary", "(*args, **kwargs)", [HL, EPB]),
    ("df_column_summary", "(*args, **kwargs)", [EPB]),
    ("series_column_summary", "(series, **kwargs)", []),
    ("column_summary_with_tabs", None, None),
    ("datetime_column_distribution", "(df, series_name, **kwargs)", [EPB]),
    ("over_time", "(df, x, **kwargs)", [HL, UE, EPA]),
]
FUNCTIONS = [d for d in DECLARATIONS if d[1] is not None]


@pytest.mark.parametrize("name, signature, decorators", FUNCTIONS, ids=[d[0] for d in FUNCTIONS])
def test_signature_and_decorators(views, name, signature, decorators):
    fn = getattr(views, name)
    chain = []
    while hasattr(fn, "__wrapped__"):
        chain.append(fn.__code__.co_qualname.split(".")[0])
        fn = fn.__wrapped__
    assert chain == decorators and fn.__name__ == name
    assert str(inspect.signature(fn)) == signature


def test_definition_order_and_the_class(views):
    # the order of a fresh import (other tests rebind names of the module)
    script = "from quorvex.vistrel import __modules__ as m; print(' '.join(n for n in vars(m)))"
    bound = subprocess.run([sys.executable, "-c", script], check=True, capture_output=True, text=True,
                           env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}).stdout.split()
    names = [d[0] for d in DECLARATIONS]
    assert [n for n in bound if n in names] == names
    cls = views.column_summary_with_tabs
    assert cls.__bases__ == (views.Embeddable,) and cls.__doc__ is None
    assert str(inspect.signature(cls.init_embeddable)) == "(self, df, column, target=None, **kwargs)"


def test_docstrings(views):
    assert views.missing_values.__wrapped__.__wrapped__.__doc__ == (
        "\n    Show the subset of df to the user where values in column df[series_name] are missing values.\n    ")
    assert inspect.getdoc(views.column_small_summary) == (
        "Create a small summary of a column, containing its data type, number of missings, and number of\n"
        "unique values.")
    assert views.percent_of_max.__doc__ is None and views.column_summary.__doc__ is None


def test_over_time_is_a_public_view():
    import quorvex as qvx
    from quorvex.vistrel import __modules__

    assert qvx.over_time is __modules__.over_time
