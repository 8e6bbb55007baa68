"""The plot creator over a column of each kind pandas holds, on an axis and as the colour: the
figure reaches the page (its messages packed as the kernel packs them) holding what plotly
writes of it, as the exported code shows it in a cell; a column whose values plotly cannot
draw there gets a notice that names it and the conversion that draws it, as the exported
code fails in a cell too."""
import datetime
import decimal
import html
import uuid

import numpy as np
import pandas as pd
import plotly.graph_objs as go
import plotly.io as pio
import pytest

from page_packing import packed_as_the_kernel_does
from test_plot_creator import axes, choose, run_exported, same_figure

from quorvex.views import marrowick
from quorvex.views.plot_creator import FIGURE_TYPES

ROWS = 6


def few(values):
    return [values[i % len(values)] for i in range(ROWS)]


def with_missing(array):
    return pd.Series(array).mask(np.arange(ROWS) == 1)


# values, and whether plotly draws them on an axis and as the colour
KINDS = [
    pytest.param(few([decimal.Decimal("0.5"), decimal.Decimal("2")]), True, True, id="decimal"),
    pytest.param(few([datetime.time(8), datetime.time(12, 30)]), True, True, id="time"),
    pytest.param(with_missing(pd.array(few(["a", "b"]), dtype="string")), True, False, id="string-missing"),
    pytest.param(with_missing(pd.array(few([True, False]), dtype="boolean")), True, False, id="boolean-missing"),
    pytest.param(with_missing(pd.array(few([1, 2]), dtype="Int64")), True, True, id="Int64-missing"),
    pytest.param(np.linspace(0, 1, ROWS).astype("float16"), True, True, id="float16"),
    pytest.param(with_missing(np.linspace(0, 1, ROWS).astype("float16")), True, True, id="float16-missing"),
    pytest.param(few([[1], [2]]), True, False, id="lists"),
    pytest.param(few([{"a": 1}, {"b": 2}]), True, False, id="dicts"),
    pytest.param(pd.to_timedelta(few([0, 1]), unit="h"), False, True, id="timedelta"),
    pytest.param(pd.Categorical(pd.to_timedelta(few([0, 1]), unit="h")), False, True, id="categorical-of-timedeltas"),
    pytest.param(pd.period_range("2020-01", periods=ROWS, freq="M"), False, True, id="period"),
    pytest.param(pd.cut(np.arange(ROWS), 2), False, True, id="cut-intervals"),
    pytest.param(pd.Series(few([pd.Interval(0, 1), pd.Interval(1, 2)]), dtype=object), False, True, id="intervals"),
    pytest.param(few([uuid.UUID(int=1), uuid.UUID(int=2)]), False, True, id="uuid"),
    pytest.param(few([1 + 1j, 2j]), False, False, id="complex"),
    pytest.param(few([b"a", b"b"]), False, True, id="bytes"),
]


@pytest.fixture
def creator(m, sync):
    from quorvex.hobrick import Hobrick
    from quorvex.views.plot_creator import PlotCreator

    def make(df, figure_type=None):
        creator = PlotCreator(hobrick=Hobrick(df, symbols={"df": df}, df_name="df"), figure_type=figure_type)
        creator.render()
        return creator

    return make


@pytest.mark.parametrize("role", ["x", "y", "color"])
@pytest.mark.parametrize("values, on_an_axis, as_colour", KINDS)
def test_a_column_of_each_kind_on_an_axis_and_as_the_colour(m, creator, monkeypatch, values, on_an_axis, as_colour, role):
    refused = packed_as_the_kernel_does(monkeypatch)
    df = pd.DataFrame({"k": values, "num": np.linspace(1.0, 6.0, ROWS), "cat": few(["a", "b", "c"])})
    creator = creator(df)
    if role in ("x", "y"):
        choose(axes(creator)[role], "k")
        choose(axes(creator)["y" if role == "x" else "x"], "num")
    else:
        choose(axes(creator)["x"], "num")
        choose(axes(creator)["y"], "cat")
        creator.config_got_selected(m.Color)
        choose(creator.maybe_get_similar_config(m.Color), "k")
        assert "color='k'" in creator.renderer.final_code
    (shown,) = creator.renderer.result_outlet.children
    assert refused == []
    if as_colour if role == "color" else on_an_axis:
        assert isinstance(shown, go.FigureWidget), getattr(shown, "outputs", shown)
        assert same_figure(shown, run_exported(creator.renderer.final_code, df))
    else:
        said = shown.message
        assert "Column <b>k</b> holds " in said and "which plotly cannot draw in this figure: to draw it, " in said
        with pytest.raises((TypeError, ValueError)):  # the exported code fails in a cell too
            pio.to_json(run_exported(creator.renderer.final_code, df), engine="json")
    pd.testing.assert_frame_equal(creator.hobrick.get_current_df(), df)



@pytest.mark.parametrize("figure_type", ["Scatter plot", "Pie chart"])
@pytest.mark.parametrize("values", [
    pytest.param(with_missing(np.linspace(0, 1, ROWS)), id="float64-missing"),
    pytest.param(with_missing(np.linspace(0, 1, ROWS).astype("float16")), id="float16-missing"),
    pytest.param(with_missing(pd.array(few([1, 2]), dtype="Int64")), id="Int64-missing"),
])
def test_a_missing_number_in_the_hover_reaches_the_page(m, creator, monkeypatch, values, figure_type):
    """plotly keeps the hover's columns as a table of floats (`customdata`), which its widget sends
    as a list: a missing value reaches the page as null, as plotly writes it in a cell."""
    refused = packed_as_the_kernel_does(monkeypatch)
    df = pd.DataFrame({"k": values, "num": np.linspace(1.0, 6.0, ROWS), "cat": few(["a", "b", "c"])})
    creator = creator(df, figure_type)
    for config in list(creator.configs):
        set_columns(config, {"x": "num", "y": "num", "values": "num", "names": "cat"}[config.kwarg])
    creator.config_got_selected(m.HoverInfoColumns)
    set_columns(creator.maybe_get_similar_config(m.HoverInfoColumns), ["k"])
    assert "hover_data=['k']" in creator.renderer.final_code
    (shown,) = creator.renderer.result_outlet.children
    assert refused == []
    assert isinstance(shown, go.FigureWidget), getattr(shown, "outputs", shown)
    assert same_figure(shown, run_exported(creator.renderer.final_code, df))
    assert list(shown.data[0].customdata[1]) == [None]

# every property of every figure type that takes columns, with the columns of the required ones
COLUMN_ROLES = [pytest.param(t.name, cls.__name__, id=f"{t.function_name}-{cls.__name__}")
                for t in FIGURE_TYPES if t.function_name is not None for cls in t.get_all_supported_configs()
                if issubclass(cls, (marrowick.SingleDataframeColumnKwarg, marrowick.MultipleDataframeColumnsKwarg))]
REQUIRED = {"x": "num", "y": "num2", "z": "num", "values": "num", "names": "cat", "path": ["cat"],
            "dimensions": ["num", "num2"]}


def set_columns(config, columns):
    if isinstance(columns, list):
        config.columns.value = columns
    else:
        choose(config, columns)


def creator_with_k_in(m, creator, df, figure_type, role):
    creator = creator(df, figure_type)
    for config in list(creator.configs):
        set_columns(config, REQUIRED[config.kwarg])
    config_class = getattr(m, role)
    if creator.maybe_get_similar_config(config_class) is None:
        creator.config_got_selected(config_class)
    set_columns(creator.maybe_get_similar_config(config_class), "k")
    return creator


@pytest.mark.parametrize("figure_type, role", COLUMN_ROLES)
def test_a_float16_column_in_each_role_of_each_figure_type(m, creator, monkeypatch, figure_type, role):
    """plotly express fails over a float16 column that splits the traces (pandas makes no index of
    float16): the plot creator names the column and its conversion where the exported code fails,
    and draws what the exported code draws everywhere else."""
    refused = packed_as_the_kernel_does(monkeypatch)
    df = pd.DataFrame({"num": np.linspace(1.0, 9.0, ROWS), "num2": np.linspace(2.0, 3.0, ROWS),
                       "cat": few(["a", "b", "c"]), "k": np.array(few([0.5, 1.5, 2.5]), dtype="float16")})
    creator = creator_with_k_in(m, creator, df, figure_type, role)
    code = creator.renderer.final_code
    (shown,) = creator.renderer.result_outlet.children
    assert refused == []
    if isinstance(shown, go.FigureWidget):
        assert same_figure(shown, run_exported(code, df))
    else:
        said = html.unescape(getattr(shown, "message", ""))
        assert "Column <b>k</b> holds 16-bit floats" in said, getattr(shown, "outputs", shown)
        assert "df['k'].astype('float64')" in said
        with pytest.raises(NotImplementedError):  # the exported code fails in a cell too
            run_exported(code, df)
        run_exported(code, df.assign(k=df["k"].astype("float64")))  # and the conversion named draws it
    assert df["k"].dtype == np.float16


# a colour column plotly draws (float16, a nullable number with <NA>) beside an x column it
# cannot write: the notice names the x column alone
NOT_BLAMED = [
    pytest.param(lambda: pd.to_timedelta(few([0, 1]), unit="h"), "durations",
                 lambda: np.linspace(0, 1, ROWS).astype("float16"), id="float16"),
    pytest.param(lambda: few([1 + 1j, 2j]), "complex numbers",
                 lambda: with_missing(pd.array(few([1, 2, 3]), dtype="Int64")), id="nullable-number"),
]


@pytest.mark.parametrize("make_x, x_holds, make_k", NOT_BLAMED)
def test_a_colour_plotly_draws_is_not_blamed_for_another_column(m, creator, make_x, x_holds, make_k):
    df = pd.DataFrame({"num": np.linspace(1.0, 9.0, ROWS), "x": make_x(), "k": make_k()})
    creator = creator(df)
    choose(axes(creator)["x"], "x")
    choose(axes(creator)["y"], "num")
    creator.config_got_selected(m.Color)
    choose(creator.maybe_get_similar_config(m.Color), "k")
    (shown,) = creator.renderer.result_outlet.children
    assert f"Column <b>x</b> holds {x_holds}" in shown.message and "<b>k</b>" not in shown.message


# pandas' nullable numbers; where a missing value stands: nowhere, ahead of values first seen
# after it, after every value
NULLABLE_NUMBERS = ["Int64", "UInt8", "Float32", "Float64"]
MISSING_AT = {"none": None, "ahead": 1, "last": ROWS - 1}
COLOURED = [t.name for t in FIGURE_TYPES if t.function_name is not None
            and any(cls.__name__ == "Color" for cls in t.get_all_supported_configs())]


def with_nullable_numbers(dtype, missing_at):
    k = pd.array(few([1, 2, 3]), dtype=dtype)
    if missing_at is not None:
        k[missing_at] = pd.NA
    return pd.DataFrame({"num": np.linspace(1.0, 9.0, ROWS), "num2": np.linspace(2.0, 3.0, ROWS),
                         "cat": few(["a", "b", "c"]), "k": k})


def assert_drawn_or_named(creator, df):
    """The figure the exported code draws; where plotly express fails over the column's <NA>
    (it orders the classes of a column that splits the traces with `in`, which compares them
    with <NA>), a notice naming the column and its conversion to 64-bit floats, which draws it;
    a failure over a missing value of any type (a marker's size, a treemap's level) stays
    plotly's own, its stack trace shown: no conversion draws it."""
    code = creator.renderer.final_code
    (shown,) = creator.renderer.result_outlet.children
    as_floats = df.assign(k=df["k"].astype("float64"))
    if isinstance(shown, go.FigureWidget):
        assert same_figure(shown, run_exported(code, df))
    elif hasattr(shown, "message"):
        said = html.unescape(shown.message)
        assert f"Column <b>k</b> holds {df['k'].dtype} numbers with missing values (<NA>), " in said, said
        assert "df['k'].astype('float64')" in said and '"Change data type" to "Float"' in said
        with pytest.raises(TypeError, match="boolean value of NA is ambiguous"):  # the exported code fails in a cell too
            run_exported(code, df)
        run_exported(code, as_floats)  # and the conversion named draws it
    else:
        assert "Traceback" in str(shown.outputs)
        with pytest.raises(ValueError):
            run_exported(code, df)
        with pytest.raises(ValueError):
            run_exported(code, as_floats)


@pytest.mark.parametrize("missing", MISSING_AT)
@pytest.mark.parametrize("dtype", NULLABLE_NUMBERS)
@pytest.mark.parametrize("figure_type", COLOURED)
def test_a_nullable_number_colour_of_each_figure_type(m, creator, monkeypatch, figure_type, dtype, missing):
    refused = packed_as_the_kernel_does(monkeypatch)
    df = with_nullable_numbers(dtype, MISSING_AT[missing])
    creator = creator_with_k_in(m, creator, df, figure_type, "Color")
    assert "color='k'" in creator.renderer.final_code
    assert_drawn_or_named(creator, df)
    assert refused == []
    pd.testing.assert_frame_equal(creator.hobrick.get_current_df(), with_nullable_numbers(dtype, MISSING_AT[missing]))


@pytest.mark.parametrize("figure_type, role", COLUMN_ROLES)
def test_a_nullable_number_with_a_missing_value_in_each_role_of_each_figure_type(m, creator, monkeypatch,
                                                                                 figure_type, role):
    refused = packed_as_the_kernel_does(monkeypatch)
    df = with_nullable_numbers("Int64", MISSING_AT["ahead"])
    creator = creator_with_k_in(m, creator, df, figure_type, role)
    assert_drawn_or_named(creator, df)
    assert refused == []


