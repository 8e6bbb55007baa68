"""Start-up of the exploratory module: what it binds, and the declarations of the core views."""
import inspect

import pytest

CORE = [
    # name, parameters, decorators (outermost first, by wrapper chain)
    ("lazy_collection", "(collection_object, contents, render_first_content, **kwargs)"),
    ("lazy_accordion", "(contents, **kwargs)"),
    ("lazy_tabs", "(contents, render_first_content=True, **kwargs)"),
    ("overview", "(df, with_preview=False, target=None, **kwargs)"),
    ("open_univariate_summary_callback", "(column, hobrick, parent_tabs)"),
    ("glimpse", "(df, outlet=None, loading=None, **kwargs)"),
    ("preview", "(df, **kwargs)"),
    ("grid_widget", "(df, show_rows=None, **kwargs)"),
    ("columns_do_not_exist", "(df, columns_list)"),
    ("columns_missing_error", "(df, columns_list, context='Error:')"),
    ("columns", "(df, target=None, outlet=None, loading=None, **kwargs)"),
    ("change_df_column_order", "(df, top_columns, **kwargs)"),
    ("create_toggle_output", "(button_name, lazy_widget_old, style='secondary', **kwargs)"),
]


def decorators_of(fn):
    chain = []
    while hasattr(fn, "__wrapped__"):
        chain.append(fn)
        fn = fn.__wrapped__
    return chain, fn


def test_constants_and_imports(views):
    import ipywidgets
    import numpy
    import pandas
    import plotly.graph_objs
    import weftpane

    assert (views.SAMPLE_FOR_SCORES, views.PREDICTIVE_POWER_ERROR_SCORE, views.EXCLUDE_ID_TYPE) == (5000, 0, False)
    assert views.widgets is ipywidgets and views.np is numpy and views.pd is pandas
    assert views.go is plotly.graph_objs and views.weftpane is weftpane
    from quorvex.helper import DF_OLD
    from quorvex.widgets import GlimpseRow

    assert views.DF_OLD == DF_OLD and views.GlimpseRow is GlimpseRow
    assert views.__spec__.origin.endswith(".so")  # a compiled extension


@pytest.mark.parametrize("name, signature", CORE, ids=[c[0] for c in CORE])
def test_core_signatures(views, name, signature):
    assert str(inspect.signature(getattr(views, name))) == signature


@pytest.mark.parametrize(
    "name, decorators",
    [
        ("overview", ["high_level_function", "embeddable_plain_blocking"]),
        ("glimpse", ["high_level_function", "user_exposed_function", "catch_empty_df",
                     "embeddable_with_outlet_async"]),
        ("columns", ["high_level_function", "user_exposed_function", "catch_empty_df",
                     "embeddable_with_outlet_async"]),
        ("preview", ["high_level_function", "embeddable_plain_async"]),
        ("lazy_tabs", []),
    ],
)
def test_decorators_wrap_in_declared_order(views, name, decorators):
    chain, inner = decorators_of(getattr(views, name))
    assert [w.__code__.co_qualname.split(".")[0] for w in chain] == decorators
    assert inner.__name__ == name and inner.__module__ == "quorvex.vistrel.__modules__"


def test_definition_order_and_classes(views):
    names = [n for n in vars(views) if n in dict(CORE) or n in ("GlimpseTable", "ColumnsList")]
    assert names == ["lazy_collection", "lazy_accordion", "lazy_tabs", "overview",
                     "open_univariate_summary_callback", "GlimpseTable", "glimpse", "preview", "grid_widget",
                     "columns_do_not_exist", "columns_missing_error", "columns", "ColumnsList",
                     "change_df_column_order", "create_toggle_output"]
    assert views.GlimpseTable.__bases__ == (views.AsyncEmbeddable,)
    assert list(vars(views.GlimpseTable)).count("init_embeddable") == 1
    assert [m for m in vars(views.GlimpseTable) if not m.startswith("_")] == ["missings", "uniques",
                                                                              "init_embeddable"]
    assert str(inspect.signature(views.ColumnsList.init_embeddable)) == (
        "(self, df=None, df_column_indices=None, hobrick=None, parent_tabs=None, **kwargs)")
    assert views.GlimpseTable.init_embeddable.__qualname__ == "GlimpseTable.init_embeddable"


def test_docstrings_are_stored_as_indented_blocks(views):
    assert views.grid_widget.__doc__ == "\n    Render any given dataset df as a grid widget.\n    "
    assert inspect.getdoc(views.overview) == (
        "Create an overview over a dataset, containing e.g. a glimpse on the data.\n\n"
        ":return: a lazy-loaded version of ipywidgets.Tab")
    assert inspect.getdoc(views.ColumnsList).startswith("Create a list of buttons, one button for each column.")
    assert views.lazy_tabs.__doc__ is None and views.columns_do_not_exist.__doc__ is None


@pytest.mark.parametrize(
    "call",
    [
        lambda v: v.columns_missing_error(None, [], "ctx", extra=1),
        lambda v: v.open_univariate_summary_callback("a", None),
        lambda v: v.lazy_accordion([], render_first_content=True),
        lambda v: v.lazy_tabs([], collection_object=list),
        lambda v: v.GlimpseTable.missings(None, None, None, None),
    ],
    ids=["unknown keyword", "missing argument", "accordion flag", "tabs collection", "too many"],
)
def test_calls_are_bound_as_python_calls(views, call):
    with pytest.raises(TypeError):
        call(views)


def test_public_views_reach_the_package():
    import quorvex as qvx
    from quorvex.vistrel import __modules__

    assert qvx.glimpse is __modules__.glimpse and qvx.columns is __modules__.columns
    assert qvx.glimpse.user_exposed and "glimpse" in dir(qvx)


def test_a_docstring_may_end_with_an_empty_line(views):
    assert views.glimpse.__doc__.endswith(
        "wants to see the glimpse table.\n\n    ")
