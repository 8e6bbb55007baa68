"""Colour, style, hint and range configurations of the plot creator. Each is added as a user
adds it (the property search of the plot creator), filled through its widgets, and checked in
the figure code and in the figure that the code builds."""
import ast
import base64
import json

import numpy as np
import pandas as pd
import plotly.express as px
import plotly.graph_objs as go
import pytest

from quorvex.helper import string_to_code
from quorvex.hobrick import Hobrick
from quorvex.views import marrowick as m
from quorvex.views.plot_creator import FIGURE_TYPES, PlotCreator, is_implemented
from quorvex.widget_combinations import DictInput, ListInput
from quorvex.widgets import Singleselect

QUOTED = "it's \"q\" \\ <b>x</b>"
DF = pd.DataFrame({
    "a": [1, 2, 3, 4, 5, 6],
    "b": [4.0, 5.5, 6.0, 1.0, 2.0, 3.0],
    "c": ["x", "y", QUOTED, "x", "y", QUOTED],
    "e": [1, 1, 2, 2, 3, 3],
})
MY_COLORS = {"x": "red", "y": "#00ff00", QUOTED: "blue"}
REQUIRED = {"x": "a", "y": "b", "z": "e"}


@pytest.fixture(autouse=True)
def synchronous(sync):
    """Figures are built in the caller."""


# ---------------------------------------------------------------- acting as the user

def new_creator(figure_type, **chosen):
    symbols = {"df": DF, "my_colors": MY_COLORS, "not a name": 1}
    creator = PlotCreator(hobrick=Hobrick(DF, symbols=symbols, df_name="df"), figure_type=figure_type)
    creator.render()
    for config in creator.configs:
        column = chosen.get(config.kwarg, REQUIRED[config.kwarg])
        if isinstance(config, m.MultipleDataframeColumnsKwarg):
            config.columns.value = [column]
        else:
            config.singleselect.select(column)
    return creator


def add(creator, name):
    """The property `name`, added through the property search."""
    cls = getattr(m, name)
    assert cls in [option["value"] for option in creator.selector.config_type.options], name
    creator.selector.config_type.value = [cls]
    config = creator.configs[-1]
    assert type(config) is cls
    return config


def type_and_enter(text_input, value):
    text_input.value = value
    text_input.submit()


def fill_texts(list_input, values):
    """Type each value into the last entry and press Enter (which opens the next entry)."""
    for value in values:
        type_and_enter(list_input.items[-1], value)


def choose_styles(list_input, values):
    """A new entry per style (a list of selects starts empty), then the style chosen in it."""
    for value in values:
        list_input.add_button.click()
        list_input.items[-1].select(value)


def fill_pairs(dict_input, pairs):
    """Per pair: the key, then the value (a text with Enter, a select, or a list of texts)."""
    for index, (key, value) in enumerate(pairs):
        if index:
            dict_input.add_button.click()
        row = dict_input.rows[-1]
        type_and_enter(row.key_widget, key)
        if isinstance(value, list):
            fill_texts(row.value_widget, value)
        elif hasattr(row.value_widget, "select"):
            row.value_widget.select(value)
        else:
            type_and_enter(row.value_widget, value)


def set_range(config, low, high):
    type_and_enter(config.min_number, low)
    type_and_enter(config.max_number, high)


# ---------------------------------------------------------------- reading the result

def run_code(code):
    namespace = {"df": DF.copy(), "my_colors": dict(MY_COLORS)}
    exec(code, namespace)
    return namespace["fig"]


def plain(value):
    if isinstance(value, dict) and "bdata" in value:
        value = np.frombuffer(base64.b64decode(value["bdata"]), dtype=value["dtype"])
    return value.tolist() if isinstance(value, np.ndarray) else value


def dig(tree, path):
    for key in path.split("."):
        tree = plain(tree)
        tree = tree[int(key)] if isinstance(tree, (list, tuple)) else tree[key]
    return plain(tree)


def shown(creator):
    (figure,) = creator.renderer.result_outlet.children
    assert isinstance(figure, go.FigureWidget), getattr(figure, "outputs", figure)
    return go.Figure(figure)


def same_figure(a, b):
    def pruned(tree):
        if isinstance(tree, dict):
            return {key: pruned(value) for key, value in tree.items() if value != {}}
        return [pruned(value) for value in tree] if isinstance(tree, list) else tree
    return pruned(json.loads(a.to_json())) == pruned(json.loads(b.to_json()))


def trace_named(figure, name):
    return next(trace for trace in figure.data if trace.name == name)


# ---------------------------------------------------------------- value set -> code -> figure

def with_color(creator):
    add(creator, "Color").singleselect.select("c")


def color_e(creator):
    add(creator, "Color").singleselect.select("e")


def discrete_theme(config):
    config.theme.select("px.colors.qualitative.D3")
    config.reverse_scale.value = True


def custom_sequence(config):
    config.mode.select(m.COLOR_SEQUENCE_CUSTOM_LIST)
    fill_texts(config.color_list, ["#228b22", "green"])


def custom_map(config):
    fill_pairs(config.color_map, [("x", "red"), (QUOTED, "#0000ff")])


def variable_map(config):
    config.mode.select(m.COLOR_MAP_BY_VARIABLE)
    config.variable.select("my_colors")


def continuous_theme(config):
    config.singleselect.select("viridis")
    config.reverse_scale.value = True


D3 = px.colors.qualitative.D3
CASES = [
    pytest.param("ColorDiscreteTheme", "Scatter plot", with_color, discrete_theme,
                 "color_discrete_sequence=px.colors.qualitative.D3[::-1]", "data.0.marker.color", D3[-1],
                 id="discrete theme reversed"),
    pytest.param("ColorDiscreteTheme", "Scatter plot", with_color, custom_sequence,
                 "color_discrete_sequence=['#228b22', 'green']", "data.1.marker.color", "green",
                 id="custom colour sequence"),
    pytest.param("ColorStyleForDiscreteValue", "Scatter plot", with_color, custom_map,
                 "color_discrete_map=" + string_to_code({"x": "red", QUOTED: "#0000ff"}), "data.2.marker.color",
                 "#0000ff", id="colour map keyed by a quoted value"),
    pytest.param("ColorStyleForDiscreteValue", "Scatter plot", with_color, variable_map,
                 "color_discrete_map=my_colors", "data.1.marker.color", "#00ff00", id="colour map from a variable"),
    pytest.param("ColorScaleType", "Scatter plot", color_e, lambda c: c.singleselect.select("discrete"),
                 "px.scatter(df.astype({'e': 'str'})", "data.2.name", "3", id="scale type discrete"),
    pytest.param("ColorContinuousTheme", "Scatter plot", color_e, continuous_theme,
                 "color_continuous_scale='viridis_r'", "layout.coloraxis.colorscale.0.1",
                 px.colors.sequential.Viridis[-1], id="continuous theme reversed"),
    pytest.param("ColorContinuousThemeMidpoint", "Scatter plot", color_e,
                 lambda c: type_and_enter(c.textfield, "0"), "color_continuous_midpoint=0", "layout.coloraxis.cmid",
                 0, id="midpoint zero"),
    pytest.param("ColorContinuousThemeRange", "Scatter plot", color_e, lambda c: set_range(c, "0", "10"),
                 "range_color=(0, 10)", "layout.coloraxis.cmax", 10, id="colour range"),
    pytest.param("XAxisMinMaxRange", "Scatter plot", None, lambda c: set_range(c, "-1", "2.5e1"),
                 "range_x=(-1, 2.5e1)", "layout.xaxis.range", [-1, 25], id="x range"),
    pytest.param("YAxisMinMaxRange", "Scatter plot", None, lambda c: set_range(c, "0", "7"),
                 "range_y=(0, 7)", "layout.yaxis.range", [0, 7], id="y range"),
    pytest.param("ZAxisMinMaxRange", "Scatter 3D", None, lambda c: set_range(c, "0", "4"),
                 "range_z=(0, 4)", "layout.scene.zaxis.range", [0, 4], id="z range"),
    pytest.param("LineTypeTheme", "Line plot", lambda cr: add(cr, "LineType").singleselect.select("c"), lambda c: choose_styles(c.line_dash_sequence, ["dash", "dot"]),
                 "line_dash_sequence=['dash', 'dot']", "data.1.line.dash", "dot", id="line dash sequence"),
    pytest.param("MarkTheme", "Scatter plot", lambda cr: add(cr, "MarkShape").singleselect.select("c"),
                 lambda c: choose_styles(c.symbol_sequence, ["square"]), "symbol_sequence=['square']",
                 "data.0.marker.symbol", "square", id="symbol sequence"),
    pytest.param("LineTypeStyleForValue", "Line plot", lambda cr: add(cr, "LineType").singleselect.select("c"),
                 lambda c: fill_pairs(c.line_dash_map, [("y", "longdash")]), "line_dash_map={'y': 'longdash'}",
                 "data.1.line.dash", "longdash", id="line dash map"),
    pytest.param("MarkStyleForValue", "Scatter plot", lambda cr: add(cr, "MarkShape").singleselect.select("c"),
                 lambda c: fill_pairs(c.symbol_map, [(QUOTED, "star")]),
                 "symbol_map=" + string_to_code({QUOTED: "star"}), "data.2.marker.symbol", "star", id="symbol map"),
    pytest.param("FigureColumnLabels", "Scatter plot", None, lambda c: fill_pairs(c.labels, [("a", QUOTED)]),
                 "labels=" + string_to_code({"a": QUOTED}), "layout.xaxis.title.text", QUOTED, id="column labels"),
    pytest.param("FigureCategoryOrders", "Scatter plot", with_color,
                 lambda c: fill_pairs(c.category_orders, [("c", [QUOTED, "y", "x"])]),
                 "category_orders=" + string_to_code({"c": [QUOTED, "y", "x"]}), "data.0.name", QUOTED,
                 id="category orders"),
]


@pytest.mark.parametrize("name, figure_type, before, act, code, path, expected", CASES)
def test_value_reaches_code_and_figure(name, figure_type, before, act, code, path, expected):
    creator = new_creator(figure_type)
    if before:
        before(creator)
    config = add(creator, name)
    act(config)
    assert config.is_valid()
    final_code = creator.renderer.final_code
    assert code in final_code
    figure = run_code(final_code)
    assert dig(figure.to_dict(), path) == expected
    assert same_figure(figure, shown(creator))  # the exported code gives the shown figure


def test_every_class_of_the_catalogue_part_is_offered_and_implemented():
    offered = {name for figure_type in FIGURE_TYPES for name in figure_type.supported_names}
    for name in {param.values[0] for param in CASES} | {"TreemapHint", "TreemapAggregationFunctionHint",
                                                          "Animation_DemandTest"}:
        assert name in offered and is_implemented(getattr(m, name)), name


# ---------------------------------------------------------------- typed text stays a literal

def test_typed_colours_and_keys_enter_the_code_as_literals():
    creator = new_creator("Scatter plot")
    with_color(creator)
    hostile = "red'], x=__import__('os').getcwd(), y=['"
    sequence = add(creator, "ColorDiscreteTheme")
    sequence.mode.select(m.COLOR_SEQUENCE_CUSTOM_LIST)
    fill_texts(sequence.color_list, [hostile, "green"])
    mapping = add(creator, "ColorStyleForDiscreteValue")
    fill_pairs(mapping.color_map, [(hostile, "#000"), ("x", hostile)])
    call = ast.parse(creator.renderer.final_code).body[1].value  # fig = px.scatter(...)
    keywords = {keyword.arg: ast.literal_eval(keyword.value) for keyword in call.keywords}
    assert keywords["color_discrete_sequence"] == [hostile, "green"]
    assert keywords["color_discrete_map"] == {hostile: "#000", "x": hostile}
    assert keywords["x"] == "a"


def test_variable_select_offers_only_names_of_the_namespace():
    creator = new_creator("Scatter plot")
    mapping = add(creator, "ColorStyleForDiscreteValue")
    assert mapping.variable.options == ["df", "my_colors"]  # "not a name" cannot be named in code


# ---------------------------------------------------------------- modes and validity

def test_discrete_theme_modes_keep_their_inputs():
    creator = new_creator("Scatter plot")
    config = add(creator, "ColorDiscreteTheme")
    assert config.is_valid() and config.mode_outlet.children == (config.theme,)
    config.theme.select("px.colors.qualitative.Set2")
    config.mode.select(m.COLOR_SEQUENCE_CUSTOM_LIST)
    assert config.mode_outlet.children == (config.color_list,)
    assert not config.is_valid() and "color_discrete_sequence" not in creator.renderer.final_code
    fill_texts(config.color_list, ["", "navy"])  # an empty entry does not count
    assert config.color_list.value == ["navy"] and config.is_valid()
    config.reverse_scale.value = True
    assert "color_discrete_sequence=['navy'][::-1]" in creator.renderer.final_code
    config.mode.select(m.COLOR_SEQUENCE_DEFAULT_THEME)
    assert config.theme.value == "px.colors.qualitative.Set2"
    assert "color_discrete_sequence=px.colors.qualitative.Set2[::-1]" in creator.renderer.final_code


def test_colour_map_modes():
    creator = new_creator("Scatter plot")
    config = add(creator, "ColorStyleForDiscreteValue")
    assert config.usage_info.type is None and config.usage_info in list(_descendants(config))  # a hint
    assert config.is_valid() and config.get_code().kwargs == ["color_discrete_map={}"]
    config.mode.select(m.COLOR_MAP_BY_VARIABLE)
    assert config.mode_outlet.children == (config.variable_info, config.variable) and not config.is_valid()
    config.mode.select(m.COLOR_MAP_BY_CUSTOM_DICT)
    assert config.is_valid()  # valid again at once, whatever the variable select holds


@pytest.mark.parametrize("text, valid", [
    ("0", True), ("-0", True), ("0.0", True), ("3.5", True), (" 2 ", True), ("-1e3", True), ("1_000", True),
    ("", False), ("abc", False), ("nan", False), ("inf", False), ("-Infinity", False), ("1e999", False),
    ("007", False), ("\u0663", False), ("1,5", False),
])
def test_midpoint_is_any_finite_number_literal(text, valid):
    creator = new_creator("Scatter plot")
    color_e(creator)
    config = add(creator, "ColorContinuousThemeMidpoint")
    type_and_enter(config.textfield, text)
    assert config.is_valid() is valid
    assert (f"color_continuous_midpoint={text}" in creator.renderer.final_code) is valid
    if valid:
        run_code(creator.renderer.final_code)


@pytest.mark.parametrize("low, high, valid", [
    ("0", "10", True), ("5", "1", True), ("0", "", False), ("", "3", False), ("0", "x", False),
    ("0", "1,5", False), (" -2 ", "1e1", True),
])
def test_range_needs_two_numbers(low, high, valid):
    creator = new_creator("Scatter plot")
    config = add(creator, "XAxisMinMaxRange")
    set_range(config, low, high)
    assert config.is_valid() is valid
    assert (f"range_x=({low}, {high})" in creator.renderer.final_code) is valid


@pytest.mark.parametrize("low, high, error", [
    ("0", "inf", "NameError: name 'inf' is not defined"),
    ("nan", "1", "NameError: name 'nan' is not defined"),
    ("-Infinity", "1", "NameError: name 'Infinity' is not defined"),
    ("\u0663", "5", "SyntaxError"),  # an Arabic-Indic three: float() reads it, code does not
    ("0", "\uff15", "SyntaxError"),  # a full-width five
])
def test_range_bound_that_code_cannot_read_is_written_as_typed_and_fails_visibly(low, high, error):
    """float() reads these bounds, so the range is valid and written as typed; the figure's run
    fails and its error is shown in place of the figure (never a silent drop of the range)."""
    creator = new_creator("Scatter plot")
    config = add(creator, "XAxisMinMaxRange")
    set_range(config, low, high)
    assert config.is_valid() and config.get_code().kwargs == [f"range_x=({low}, {high})"]
    assert f"range_x=({low}, {high})" in creator.renderer.final_code
    (output,) = creator.renderer.result_outlet.children
    assert not isinstance(output, go.FigureWidget)
    text = "".join(o["text"] for o in output.outputs if o.get("name") == "stderr")
    assert text.startswith(error) and f"range_x=({low}, {high})" in text


def test_scale_type_needs_a_valid_colour_column():
    creator = new_creator("Scatter plot")
    scale = add(creator, "ColorScaleType")
    assert scale.get_options() == ["discrete", "continuous"] and scale.get_color_scale_type() is None
    scale.singleselect.select("continuous")
    assert scale.get_color_scale_type() == "continuous" and not scale.is_valid()
    assert ".astype" not in creator.renderer.final_code
    color = add(creator, "Color")
    assert not scale.is_valid()  # no column chosen yet
    color.singleselect.select("e")
    assert scale.is_valid() and "df.astype({'e': 'float'})" in creator.renderer.final_code
    run_code(creator.renderer.final_code)


def test_continuous_theme_offers_the_package_scales():
    creator = new_creator("Scatter plot")
    theme = add(creator, "ColorContinuousTheme")
    assert theme.get_options() is m.plotly_color_themes.CONTINUOUS_SCALES
    assert not theme.is_valid()
    theme.singleselect.select("plasma")
    assert "color_continuous_scale='plasma'" in creator.renderer.final_code


def test_empty_style_editors_write_empty_literals():
    creator = new_creator("Scatter plot")
    labels = add(creator, "FigureColumnLabels")
    fill_pairs(labels.labels, [("", "ignored"), ("b", "")])  # rows failing the tests are left out
    assert labels.is_valid() and "labels={}" in creator.renderer.final_code
    orders = add(creator, "FigureCategoryOrders")
    type_and_enter(orders.category_orders.rows[0].key_widget, "c")
    assert "category_orders={'c': []}" in creator.renderer.final_code


# ---------------------------------------------------------------- hints

def test_hints_show_html_and_add_no_code():
    plot_creator = new_creator("Scatter plot")
    for cls in (m.TreemapHint, m.TreemapAggregationFunctionHint, m.Animation_DemandTest):
        hint = cls(plot_creator=plot_creator)
        hint.render()
        code = hint.get_code()
        assert hint.is_valid() and (code.kwargs, code.df_adjustments, code.figure_adjustments, code.imports) == (
            [], [], [], [])
        assert hint.html in [getattr(widget, "value", None) for widget in _descendants(hint)]
    assert m.HTMLHint.name == "HTMLHint" and m.TreemapHint.description == "" and m.HTMLHint.html == "TO BE OVERRIDEN"
    assert m.TreemapHint.html.startswith("\n        <p>Per default") and m.TreemapHint.html.endswith("</p>\n    ")


def test_demand_test_names_the_feature_escaped():
    plot_creator = new_creator("Scatter plot")
    code = plot_creator.renderer.final_code
    animation = add(plot_creator, "Animation_DemandTest")
    assert plot_creator.renderer.final_code == code  # a hint changes no figure
    assert animation.html.count("Figure: add animation") == 3 and m.Animation_DemandTest.html == "TO BE OVERRIDEN"
    assert "'<b>Figure: add animation</b>'" in animation.html and 'target="_blank"' in animation.html

    class Hostile(m.FakeDoorDemandTest):
        name = '<img src=x onerror=alert(1)> "x"'

    html = Hostile(plot_creator=plot_creator).html
    assert "<img" not in html and html.count("&lt;img src=x onerror=alert(1)&gt; &quot;x&quot;") == 3


def _descendants(widget):
    for child in getattr(widget, "children", ()):
        yield child
        yield from _descendants(child)


# ---------------------------------------------------------------- removing entries

def test_removing_an_entry_updates_the_figure_at_once():
    creator = new_creator("Scatter plot")
    with_color(creator)
    mapping = add(creator, "ColorStyleForDiscreteValue")
    fill_pairs(mapping.color_map, [("x", "red"), ("y", "blue")])
    assert "color_discrete_map={'x': 'red', 'y': 'blue'}" in creator.renderer.final_code
    mapping.color_map.remove_row(mapping.color_map.rows[0])
    assert "color_discrete_map={'y': 'blue'}" in creator.renderer.final_code
    orders = add(creator, "FigureCategoryOrders")
    fill_pairs(orders.category_orders, [("c", ["y", "x"])])
    inner = orders.category_orders.rows[0].value_widget
    inner.remove_item(inner.items[0])
    assert "category_orders={'c': ['x']}" in creator.renderer.final_code
    shapes = add(creator, "MarkTheme")
    shapes.symbol_sequence.add_button.click()  # a new select holds a symbol at once
    assert "symbol_sequence=['circle']" in creator.renderer.final_code
    shapes.symbol_sequence.add_button.click()
    assert "symbol_sequence=['circle', 'circle']" in creator.renderer.final_code


@pytest.mark.parametrize("make, change, fires", [
    pytest.param(lambda cb: ListInput(item_is_valid=bool, on_change=cb), lambda e: e.add_item(), False,
                 id="empty text entry added"),
    pytest.param(lambda cb: ListInput(item_class=Singleselect, item_kwargs={"options": ["a"], "set_soft_value": True},
                                      on_change=cb), lambda e: e.add_item(), True, id="select entry added"),
    pytest.param(lambda cb: ListInput(item_is_valid=bool, on_change=cb), lambda e: e.remove_item(e.items[0]), False,
                 id="last empty entry removed"),
    pytest.param(lambda cb: DictInput(on_change=cb), lambda e: e.add_row(), False, id="empty row added"),
])
def test_editors_report_changes_of_their_value(make, change, fires):
    calls = []
    editor = make(calls.append)
    assert calls == []  # not at construction
    change(editor)
    assert calls == ([editor] if fires else [])


@pytest.mark.parametrize("name, figure_type, column_property, editor, keyword, trace_style, style", [
    ("MarkTheme", "Scatter plot", "MarkShape", "symbol_sequence", "symbol_sequence=", "marker.symbol", "square"),
    ("LineTypeTheme", "Line plot", "LineType", "line_dash_sequence", "line_dash_sequence=", "line.dash", "dot"),
])
def test_theme_editors_start_empty_and_can_be_emptied(name, figure_type, column_property, editor, keyword,
                                                      trace_style, style):
    """A new theme writes the empty list, so every group keeps plotly's own style; the entries the
    user adds can all be removed again."""
    creator = new_creator(figure_type)
    add(creator, column_property).singleselect.select("c")
    config = add(creator, name)
    sequence = getattr(config, editor)
    assert sequence.items == [] and config.is_valid()
    assert config.get_code().kwargs == [keyword + "[]"] and keyword + "[]" in creator.renderer.final_code
    styles = [dig(trace, trace_style) for trace in shown(creator).to_dict()["data"]]
    assert len(set(styles)) == 3  # three groups, three styles
    choose_styles(sequence, [style])
    assert f"{keyword}['{style}']" in creator.renderer.final_code
    sequence.remove_item(sequence.items[0])  # the last entry goes too
    assert sequence.items == [] and sequence.value == []
    assert keyword + "[]" in creator.renderer.final_code


# ---------------------------------------------------------------- class statements

LIST_MEMBER = ["init_configuration", "render", "get_code", "is_valid"]
MODES = ["init_configuration", "_update_mode_outlet", "render", "get_code", "is_valid"]


@pytest.mark.parametrize("name, methods", [
    ("ColorDiscreteTheme", MODES[:1] + ["_default_theme_is_selected", "_user_changed_the_mode"] + MODES[1:]),
    ("ColorStyleForDiscreteValue", MODES[:1] + ["_custom_color_map_is_selected", "_user_changed_the_mode"] + MODES[1:]),
    *[(name, LIST_MEMBER) for name in ["LineTypeTheme", "MarkTheme", "LineTypeStyleForValue", "MarkStyleForValue",
                                       "FigureColumnLabels", "FigureCategoryOrders"]],
    ("HTMLHint", ["render", "get_code", "is_valid"]),
    ("TreemapHint", []),
    ("FakeDoorDemandTest", ["__init__"]),
    ("Animation_DemandTest", []),
    ("AnyDimensionMinMaxRangeKwarg", ["__init__", "render", "get_code", "is_valid"]),
    ("ColorContinuousThemeRange", []),
    ("ColorScaleType", ["get_options", "get_code", "is_valid", "get_color_scale_type"]),
    ("GenericColorTheme", ["__init__", "render"]),
    ("ColorContinuousTheme", ["get_options", "get_code"]),
    ("ColorContinuousThemeMidpoint", ["is_valid"]),
])
def test_class_bodies_define_their_methods_in_order(name, methods):
    body = vars(getattr(m, name))
    assert [key for key, value in body.items() if callable(value) and key != "__init_subclass__"] == methods


def test_colour_scale_type_casts_a_column_with_any_name():
    weird = "it's \"q\""
    df = pd.DataFrame({"a": [1, 2, 3], "b": [3, 1, 2], weird: [1, 2, 3]})
    creator = PlotCreator(hobrick=Hobrick(df, symbols={"df": df}, df_name="df"), figure_type="Scatter plot")
    creator.render()
    for config, column in zip(creator.configs, ["a", "b"]):
        config.singleselect.select(column)
    add(creator, "Color").singleselect.select(weird)
    add(creator, "ColorScaleType").singleselect.select("discrete")
    assert f"df.astype({string_to_code({weird: 'str'})})" in creator.renderer.final_code
    namespace = {"df": df.copy()}
    exec(creator.renderer.final_code, namespace)
    assert len(namespace["fig"].data) == 3


@pytest.mark.parametrize("values", [[1.0, np.nan, 2.0], ["x", None, "y"], [np.nan] * 3],
                         ids=["numbers", "texts", "all missing"])
def test_a_discrete_colour_scale_takes_a_column_with_missing_values(values):
    df = pd.DataFrame({"a": [1, 2, 3], "b": [3, 1, 2], "c": values})
    creator = PlotCreator(hobrick=Hobrick(df, symbols={"df": df}, df_name="df"), figure_type="Scatter plot")
    creator.render()
    for config, column in zip(creator.configs, ["a", "b"]):
        config.singleselect.select(column)
    add(creator, "Color").singleselect.select("c")
    add(creator, "ColorScaleType").singleselect.select("discrete")
    namespace = {"df": df.copy()}
    exec(creator.renderer.final_code, namespace)
    assert same_figure(namespace["fig"], shown(creator))
