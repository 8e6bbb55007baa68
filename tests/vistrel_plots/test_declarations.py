"""The plot widgets as the module declares them: parameters, decorator, documentation, place."""
import inspect
import os
import subprocess
import sys

import pytest

EPB, EOB = "embeddable_plain_blocking", "embeddable_with_outlet_blocking"

DECLARED = [
    ("hexbin", "(df, x, y, **kwargs)", EPB),
    ("numeric_to_numeric_ppplot", "(df, x, y, **kwargs)", EPB),
    ("scatter", "(df, numeric1, numeric2, outlet=None, loading=None, **kwargs)", EOB),
    ("cat2_to_numeric_ppplot", "(df, cat2, numeric, same_y_axis=False, **kwargs)", EPB),
    ("compare_numeric_split_by_cat2", "(df, numeric, cat2, outlet=None, loading=None, **kwargs)", EOB),
    ("stacked_histogram", "(df, col_a, col_b, outlet=None, loading=None, **kwargs)", EOB),
    ("numeric_to_cat2_ppplot", "(df, numeric, cat, **kwargs)", EPB),
    ("cat300_downsample_cat10_plot", "(base_plot, df, x, y, **kwargs)", EPB),
    ("box_or_violin_plot", "(df, x, y, plot_type='violin', **kwargs)", EPB),
    ("violin_plot", "(df, x, y, **kwargs)", EPB),
    ("boxplot", "(df, x, y, **kwargs)", EPB),
    ("numeric_to_cat10_ppplot", "(df, x, y, **kwargs)", EPB),
    ("cat2_to_cat2_ppplot", "(df, x, y, **kwargs)", EPB),
    ("numeric_to_cat_drilldown", "(df, x, y, **kwargs)", EPB),
    ("cat_to_cat_uniques_table", "(df, cat300, y_any, show_df_subset_string=True, **kwargs)", EPB),
]


@pytest.mark.parametrize("name, signature, decorator", DECLARED, ids=[d[0] for d in DECLARED])
def test_declaration(views, name, signature, decorator):
    fn = getattr(views, name)
    assert str(inspect.signature(fn)) == signature
    assert fn.__code__.co_qualname.split(".")[0] == decorator
    inner = fn.__wrapped__
    assert not hasattr(inner, "__wrapped__")
    assert inner.__name__ == name and inner.__module__ == "quorvex.vistrel.__modules__"


def test_documentation_and_definition_order(views):
    assert inspect.getdoc(views.hexbin) == (
        "Create kind of an interactive hexbin plot widget with marginal densities, where bins for x and y\n"
        "can be changed by the user.")
    assert inspect.getdoc(views.numeric_to_numeric_ppplot) == "Display an interactive predictive power plot."
    assert inspect.getdoc(views.scatter) == "An interactive scatter plot"
    assert inspect.getdoc(views.numeric_to_cat_drilldown).endswith(
        "count and number of unique value of column y in each created bin of x.")
    assert views.boxplot.__doc__ is None and views.cat_to_cat_uniques_table.__doc__ is None
    # the order of a fresh import (other tests may rebind names of the module)
    script = "from quorvex.vistrel import __modules__ as m; print(' '.join(n for n in vars(m)))"
    names = subprocess.run([sys.executable, "-c", script], check=True, capture_output=True, text=True,
                           env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}).stdout.split()
    order = ["_relation_cat10_to_numeric", *[d[0] for d in DECLARED[:12]], "_relation_cat2_to_cat2",
             "cat2_to_cat2_ppplot", "_relation_cat2_to_cat10", "change_df_column_order", "_relation_numeric_to_cat300",
             "numeric_to_cat_drilldown", "_relation_cat300_to_cat10", "cat_to_cat_uniques_table",
             "_relation_cat300_to_cat300"]
    assert sorted(order, key=names.index) == order
