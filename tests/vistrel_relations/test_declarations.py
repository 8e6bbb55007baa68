"""Declarations of the relation half of the module: decorators, docstrings, definition order."""
import pytest

UE, CE, EPB, EOB = "user_exposed_function", "catch_empty_df", "embeddable_plain_blocking", \
    "embeddable_with_outlet_blocking"


def decorators_of(fn):
    chain = []
    while hasattr(fn, "__wrapped__"):
        chain.append(fn.__code__.co_qualname.split(".")[0])
        fn = fn.__wrapped__
    return chain, fn


@pytest.mark.parametrize("name, decorators", [
    ("plot", [UE, CE, EPB]),
    ("compare", ["log_function", "maybe_show_notifications", EPB]),
    ("_datetime_bivariate_plot", [EPB]),
    ("bivariate_plot", ["log_function", UE, CE, EPB]),
    ("relation_numeric_to_cat300", [EOB]),
    ("relation_datetime_to_cat2", [EOB]),
    ("relation_any_to_empty", [EPB]),
    ("relation_cat10_to_datetime", [EPB]),
    ("_relation_cat300_to_cat2", [EPB]),
    ("_relation_only_nans_to_any", [EOB]),
    ("_relation_has_no_visualization_yet", [EPB]),
    ("semantic_column_class", []),
    ("get_compare_functions", []),
    ("category_count", []),
])
def test_decorators(views, name, decorators):
    chain, inner = decorators_of(getattr(views, name))
    assert chain == decorators
    assert inner.__name__ == name and inner.__module__ == "quorvex.vistrel.__modules__"


def test_docstrings_and_order(views):
    assert views.semantic_column_class.__doc__ == (
        "\n    Determine the semantic data type of a column which is relevant for plotting.\n\n"
        "    For example: if an integer column has only two values, a histogramm doesn't make sense, so we\n"
        "    we treat it like a categorical column with two categories.\n    ")
    assert views.get_compare_functions.__doc__ == (
        "\n    Given the semantic data types of column A and B, col_a_desc and col_b_desc, respectively,\n"
        "    call the respective relation_..._to_... function\n    ")
    assert all(getattr(views, n).__doc__ is None for n in vars(views) if n.startswith(("relation_", "_relation_")))
    names = list(vars(views))
    relations = [n for n in names if n.startswith("relation_")]
    assert relations[0] == "relation_id_to_id" and relations[-1] == "relation_datetime_to_datetime"
    order = ["relation_datetime_to_datetime", "_relation_id_to_any", "_relation_cat10_to_cat300", "is_cat2_for_plot",
             "semantic_column_class", "plot", "get_compare_functions", "compare", "_datetime_bivariate_plot",
             "bivariate_plot"]
    assert sorted(order, key=names.index) == order
