"""Keyword configurations of the plot creator: text and number fields, selects and column
choices. Each is added as a user adds it (the property search of the plot creator for its
figure type), set through its widget, and checked in the figure code and in the figure that
the code builds."""
import base64
import json
import types

import numpy as np
import pandas as pd
import plotly.graph_objs as go
import plotly.io as pio
import pytest

from quorvex.helper import string_to_code
from quorvex.hobrick import Hobrick
from quorvex.views import marrowick as m
from quorvex.views.plot_creator import PlotCreator

DF = pd.DataFrame({
    "a": [1, 2, 3, 4, 5, 6],
    "b": [4.0, 5.5, 6.0, 1.0, 2.0, 3.0],
    "c": ["x", "y", "x", "z", "y", "x"],
    "d": [0.1, 0.2, 0.3, 0.1, 0.2, 0.3],
    "e": [1, 1, 2, 2, 3, 3],
})

# what the required properties of each figure type choose unless a case sets them
REQUIRED = {"x": "a", "y": "b", "z": "e", "values": "e", "names": "c", "path": ["c"], "dimensions": ["a", "b"]}

DEFAULT = object()  # keep the value the configuration starts with


def set_value(config, value):
    """Set a configuration's input as the user does: type and press Enter, or choose."""
    if value is DEFAULT:
        return
    if isinstance(config, m.TextfieldKwarg):
        config.textfield.value = value
        config.textfield.submit()
    elif isinstance(config, m.SingleselectKwarg):
        config.singleselect.select(value)
    else:
        config.columns.value = value


def offered(creator):
    return [option["value"] for option in creator.selector.config_type.options]


def held(creator, cls):
    return next((config for config in creator.configs if type(config) is cls), None)


def add(creator, name, value=DEFAULT):
    """The property `name`: the held one when the figure type requires it, else added
    through the property search; then set to `value`."""
    cls = getattr(m, name)
    config = held(creator, cls)
    if config is None:
        assert cls in offered(creator), f"{name} is not offered for {creator.get_figure_type_name()}"
        creator.selector.config_type.value = [cls]
        config = creator.configs[-1]
        assert type(config) is cls
    set_value(config, value)
    return config


def new_creator(figure_type, df=DF, **chosen):
    creator = PlotCreator(hobrick=Hobrick(df, symbols={"df": df}, df_name="df"), figure_type=figure_type)
    creator.render()
    assert creator.get_figure_type_name() == figure_type
    for config in list(creator.configs):
        if creator.get_figure_type().requires_config(config) and getattr(config, "kwarg", None) in REQUIRED:
            set_value(config, chosen.get(config.kwarg, REQUIRED[config.kwarg]))
    return creator


def run_code(code, df=DF):
    namespace = {"df": df.copy()}
    exec(code, namespace)
    return namespace["fig"]


def dig(tree, path):
    for key in path.split("."):
        tree = plain(tree)
        tree = tree[int(key)] if isinstance(tree, (list, tuple)) else tree[key]
    return tree


def shown(creator):
    """The figure the plot creator shows, as a plain figure."""
    (figure,) = creator.renderer.result_outlet.children
    assert isinstance(figure, go.FigureWidget), getattr(figure, "outputs", figure)
    return go.Figure(figure)


def same_figure(a, b):
    """Equal figures; the widget drops empty settings such as `font: {}`, so they do not count."""
    def pruned(tree):
        if isinstance(tree, dict):
            return {key: pruned(value) for key, value in tree.items() if value != {}}
        return [pruned(value) for value in tree] if isinstance(tree, list) else tree
    return pruned(json.loads(a.to_json())) == pruned(json.loads(b.to_json()))


def plain(value):
    """Arrays of a figure's dictionary (numpy or plotly's packed form) as lists."""
    if isinstance(value, dict) and "bdata" in value:
        value = np.frombuffer(base64.b64decode(value["bdata"]), dtype=value["dtype"])
    return value.tolist() if isinstance(value, np.ndarray) else value


@pytest.fixture(autouse=True)
def synchronous(sync):
    """Figures are built in the caller (the plot creator's renderer runs its job at once)."""


def case(name, figure_type, value, code, path, expected, extra=()):
    return pytest.param(name, figure_type, value, code, path, expected, extra, id=name)


CATALOGUE = [
    # text and number fields
    case("FigureTitle", "Scatter plot", "Q1 'net' \"sales\" \\ <b>up</b>",
         "title=" + string_to_code("Q1 'net' \"sales\" \\ <b>up</b>"), "layout.title.text",
         "Q1 'net' \"sales\" \\ <b>up</b>"),
    case("FigureWidth", "Scatter plot", "400", "width=400", "layout.width", 400),
    case("FigureHeight", "Scatter plot", DEFAULT, "height=600", "layout.height", 600),
    case("FigureNumberOfBins", "Histogram", "3", "nbins=3", "data.0.nbinsx", 3),
    case("XAxisNumberOfBins", "Density heatmap", "4", "nbinsx=4", "data.0.nbinsx", 4),
    case("YAxisNumberOfBins", "Density heatmap", "5", "nbinsy=5", "data.0.nbinsy", 5),
    case("MarkMaxSize", "Scatter plot", "30", "size_max=30", "data.0.marker.sizeref", pytest.approx(3 / 30**2),
         extra=[("MarkSize", "e")]),
    case("FacetColumnWrap", "Scatter plot", "2", "facet_col_wrap=2", "layout.yaxis3.domain",
         pytest.approx([0.535, 1.0]), extra=[("FacetColumn", "c")]),
    case("TreemapMaxDepth", "Treemap", "2", "maxdepth=2", "data.0.maxdepth", 2),
    case("ColorOpacity", "Scatter plot", "0.3", "opacity=0.3", "data.0.marker.opacity", 0.3),
    case("FacetRowSpacing", "Scatter plot", "0.2", "facet_row_spacing=0.2", "layout.yaxis.domain",
         pytest.approx([0.0, 0.2]), extra=[("FacetRow", "c")]),
    case("FacetColumnSpacing", "Scatter plot", "0.2", "facet_col_spacing=0.2", "layout.xaxis.domain",
         pytest.approx([0.0, 0.2]), extra=[("FacetColumn", "c")]),
    case("TrendlineColor", "Scatter plot", "green", "trendline_color_override='green'", "data.1.line.color",
         "green", extra=[("Trendline", "'ols'")]),
    # selects: values written as code
    case("BoxNotchStyle", "Box plot", True, "notched=True", "data.0.notched", True),
    case("FigureAddBoxPlotToViolinPlot", "Violin plot", True, "box=True", "data.0.box.visible", True),
    case("FigureShowDataPoints", "Box plot", "'all'", "points='all'", "data.0.boxpoints", "all"),
    case("BarNormalizeValues", "Histogram", "'percent'", "barnorm='percent'", "layout.barnorm", "percent"),
    case("FigureNormalizeGroups", "Area plot", "'fraction'", "groupnorm='fraction'", "data.0.groupnorm",
         "fraction"),
    case("Trendline", "Scatter plot", "'lowess'", "trendline='lowess'", "data.1.mode", "lines"),
    case("HistogramNormalization", "Histogram", "'probability density'", "histnorm='probability density'",
         "data.0.histnorm", "probability density"),
    case("TreemapSectorSizeDisplayMode", "Treemap", "'remainder'", "branchvalues='remainder'",
         "data.0.branchvalues", "remainder"),
    case("CumulativeSumOfValues", "Histogram", True, "cumulative=True", "data.0.cumulative.enabled", True),
    case("LineAddMarkers", "Line plot", DEFAULT, "fig.update_traces(mode='lines+markers')", "data.0.mode",
         "lines+markers"),
    # selects: values written as string literals
    case("FigureTheme", "Scatter plot", "plotly_dark", "template='plotly_dark'",
         "layout.template.layout.paper_bgcolor", pio.templates["plotly_dark"].layout.paper_bgcolor),
    case("LineShapeInterpolation", "Line plot", "spline", "line_shape='spline'", "data.0.line.shape", "spline"),
    case("FigureRenderMode", "Scatter plot", "webgl", "render_mode='webgl'", "data.0.type", "scattergl"),
    case("BarOrientation", "Bar chart", "h", "orientation='h'", "data.0.orientation", "h"),
    case("BarDisplayMode", "Bar chart", "group", "barmode='group'", "layout.barmode", "group"),
    case("StripPlotColorGroupMode", "Strip plot", "overlay", "stripmode='overlay'", "layout.boxmode", "overlay"),
    case("BoxPlotColorGroupMode", "Box plot", "overlay", "boxmode='overlay'", "layout.boxmode", "overlay"),
    case("ViolinPlotColorGroupMode", "Violin plot", "overlay", "violinmode='overlay'", "layout.violinmode",
         "overlay"),
    case("FigureMarginalDistribution", "Histogram", "rug", "marginal='rug'", "data.1.type", "box"),
    case("XAxisMarginalDistribution", "Scatter plot", "box", "marginal_x='box'", "data.1.type", "box"),
    case("YAxisMarginalDistribution", "Scatter plot", "violin", "marginal_y='violin'", "data.1.type", "violin"),
    case("HistogramAggregationFunction", "Histogram", "avg", "histfunc='avg'", "data.0.histfunc", "avg",
         extra=[("YAxisWithSingleColumn", "b")]),
    # one column
    case("XAxis", "Scatter plot", "e", "x='e'", "data.0.x", [1, 1, 2, 2, 3, 3]),
    case("YAxisWithSingleColumn", "Scatter plot", "d", "y='d'", "data.0.y", [0.1, 0.2, 0.3, 0.1, 0.2, 0.3]),
    case("XAxisWithMaybeSortColumn", "Line plot", "b", "df.sort_values(by=['b'], ascending=[True]), x='b'",
         "data.0.x", [1.0, 2.0, 3.0, 4.0, 5.5, 6.0]),
    case("ZAxis", "Scatter 3D", "d", "z='d'", "data.0.z", [0.1, 0.2, 0.3, 0.1, 0.2, 0.3]),
    case("LineGroup", "Line plot", "c", "line_group='c'", "data.2.type", "scatter"),
    case("Color", "Scatter plot", "c", "color='c'", "data.2.name", "z"),
    case("MarkShape", "Scatter plot", "c", "symbol='c'", "data.1.marker.symbol", "diamond"),
    case("MarkSize", "Scatter plot", "e", "size='e'", "data.0.marker.size", [1, 1, 2, 2, 3, 3]),
    case("LineType", "Line plot", "c", "line_dash='c'", "data.1.line.dash", "dot"),
    case("HoverTitle", "Scatter plot", "c", "hover_name='c'", "data.0.hovertext", ["x", "y", "x", "z", "y", "x"]),
    case("MarkTextLabel", "Scatter plot", "c", "text='c'", "data.0.text", ["x", "y", "x", "z", "y", "x"]),
    case("FacetRow", "Scatter plot", "c", "facet_row='c'", "layout.yaxis3.anchor", "x3"),
    case("FacetColumn", "Scatter plot", "c", "facet_col='c'", "layout.xaxis3.anchor", "y3"),
    case("XAxisErrorBar", "Scatter plot", "d", "error_x='d'", "data.0.error_x.array", [0.1, 0.2, 0.3, 0.1, 0.2, 0.3]),
    case("XAxisNegativeErrorBar", "Scatter plot", "e", "error_x_minus='e'", "data.0.error_x.arrayminus",
         [1, 1, 2, 2, 3, 3]),
    case("YAxisErrorBar", "Bar chart", "d", "error_y='d'", "data.0.error_y.array", [0.1, 0.2, 0.3, 0.1, 0.2, 0.3]),
    case("YAxisNegativeErrorBar", "Line plot", "e", "error_y_minus='e'", "data.0.error_y.arrayminus",
         [1, 1, 2, 2, 3, 3]),
    case("ZAxisErrorBar", "Scatter 3D", "d", "error_z='d'", "data.0.error_z.array", [0.1, 0.2, 0.3, 0.1, 0.2, 0.3]),
    case("ZAxisNegativeErrorBar", "Scatter 3D", "e", "error_z_minus='e'", "data.0.error_z.arrayminus",
         [1, 1, 2, 2, 3, 3]),
    case("PiechartSectorValue", "Pie chart", "a", "values='a'", "data.0.values", [1, 2, 3, 4, 5, 6]),
    case("PiechartSectorLabel", "Pie chart", "e", "names='e'", "data.0.labels", [1, 1, 2, 2, 3, 3]),
    case("TreemapSectorSize", "Treemap", "e", "values='e'", "data.0.values", [6, 4, 2]),
    # several columns
    case("YAxisWithMultipleColumns", "Line plot", ["b", "d"], "y=['b', 'd']", "data.1.name", "d"),
    case("HoverInfoColumns", "Scatter plot", ["e"], "hover_data=['e']", "data.0.hovertemplate",
         "a=%{x}<br>b=%{y}<br>e=%{customdata[0]}<extra></extra>"),
    case("FigureSelectColumns", "Scatter matrix", ["a", "d"], "dimensions=['a', 'd']",
         "data.0.dimensions.1.label", "d"),
    case("TreemapHierarchy", "Treemap", ["c", "e"], "path=['c', 'e']", "data.0.ids.0", "x/1"),
]


@pytest.mark.parametrize("name, figure_type, value, code, path, expected, extra", CATALOGUE)
def test_catalogue_value_reaches_code_and_figure(name, figure_type, value, code, path, expected, extra):
    creator = new_creator(figure_type)
    for other, other_value in extra:
        add(creator, other, other_value)
    config = add(creator, name, value)
    assert config.is_valid()
    final_code = creator.renderer.final_code
    assert code in final_code
    figure = run_code(final_code)
    assert plain(dig(figure.to_dict(), path)) == expected
    assert same_figure(figure, shown(creator))  # the exported code gives the shown figure


KEYWORD_BASES = {"TextfieldKwarg", "PositiveIntegerKwarg", "FloatBetween0And1Kwarg", "StringTextfieldKwarg",
                 "SingleselectKwarg", "BooleanKwarg", "SingleselectStringKwarg", "AnyPlotColorGroupMode",
                 "GenericColorTheme", "SingleDataframeColumnKwarg", "MultipleDataframeColumnsKwarg"}


def keyword_classes(*bases):
    return {name for name, cls in vars(m).items()
            if isinstance(cls, type) and issubclass(cls, bases) and name not in KEYWORD_BASES}


def test_every_keyword_class_of_the_catalogue_is_in_the_table():
    concrete = keyword_classes(m.TextfieldKwarg, m.SingleselectKwarg, m.MultipleDataframeColumnsKwarg)
    # the colour scale and midpoint configurations are tested with the colour configurations
    colour = {"ColorContinuousThemeMidpoint", "ColorScaleType", "ColorContinuousTheme"}
    assert concrete - colour == {param.values[0] for param in CATALOGUE}


# ---------------------------------------------------------------- hostile column names

WEIRD = "it's \"q\" \\ <b>x</b>"
WEIRD_DF = pd.DataFrame({"a": [1, 2, 3, 4], "b": [4.0, 5.0, 1.0, 2.0], WEIRD: [1, 2, 1, 2]})
WEIRD_LIST = string_to_code([WEIRD])

COLUMN_KEYWORDS = [
    ("XAxis", "Scatter plot", f"x={string_to_code(WEIRD)}"),
    ("YAxisWithSingleColumn", "Scatter plot", f"y={string_to_code(WEIRD)}"),
    ("XAxisWithMaybeSortColumn", "Line plot", f".sort_values(by={WEIRD_LIST}, ascending=[True]), x={string_to_code(WEIRD)}"),
    ("YAxisWithMultipleColumns", "Line plot", f"y={string_to_code(WEIRD)}"),
    ("ZAxis", "Scatter 3D", f"z={string_to_code(WEIRD)}"),
    *[(name, "Scatter plot", f"{getattr(m, name).kwarg}={string_to_code(WEIRD)}")
      for name in ["Color", "MarkShape", "MarkSize", "HoverTitle", "MarkTextLabel", "FacetRow", "FacetColumn",
                   "XAxisErrorBar", "XAxisNegativeErrorBar", "YAxisErrorBar", "YAxisNegativeErrorBar"]],
    ("LineGroup", "Line plot", f"line_group={string_to_code(WEIRD)}"),
    ("LineType", "Line plot", f"line_dash={string_to_code(WEIRD)}"),
    ("ZAxisErrorBar", "Scatter 3D", f"error_z={string_to_code(WEIRD)}"),
    ("ZAxisNegativeErrorBar", "Scatter 3D", f"error_z_minus={string_to_code(WEIRD)}"),
    ("PiechartSectorValue", "Pie chart", f"values={string_to_code(WEIRD)}"),
    ("PiechartSectorLabel", "Pie chart", f"names={string_to_code(WEIRD)}"),
    ("TreemapSectorSize", "Treemap", f"values={string_to_code(WEIRD)}"),
    ("HoverInfoColumns", "Scatter plot", f"hover_data={WEIRD_LIST}"),
    ("FigureSelectColumns", "Scatter matrix", f"dimensions={WEIRD_LIST}"),
    ("TreemapHierarchy", "Treemap", f"path={WEIRD_LIST}"),
]


@pytest.mark.parametrize("name, figure_type, code", [pytest.param(*row, id=row[0]) for row in COLUMN_KEYWORDS])
def test_hostile_column_name_enters_code_as_a_literal(name, figure_type, code):
    chosen = {"names": "a", "values": "a", "z": "b", "path": ["a"], "dimensions": ["a"]}
    creator = new_creator(figure_type, df=WEIRD_DF, **chosen)
    multiple = issubclass(getattr(m, name), m.MultipleDataframeColumnsKwarg)
    add(creator, name, [WEIRD] if multiple else WEIRD)
    final_code = creator.renderer.final_code
    assert code in final_code
    assert same_figure(run_code(final_code, WEIRD_DF), shown(creator))


def test_every_column_keyword_is_in_the_hostile_name_table():
    concrete = keyword_classes(m.SingleDataframeColumnKwarg, m.MultipleDataframeColumnsKwarg)
    assert concrete == {row[0] for row in COLUMN_KEYWORDS}


# ---------------------------------------------------------------- text and number checks

@pytest.mark.parametrize("name, valid, refused", [
    pytest.param("FigureWidth", ["3", " 3 ", "1_000"], ["0", "-2", "2.5", "1e3", "abc"], id="positive integer"),
    pytest.param("ColorOpacity", ["0", "1", "1e-1", " 0.5 "], ["1.5", "-0.1", "0,5", "nan", "word"],
                 id="number between 0 and 1"),
])
def test_number_fields_refuse_what_is_not_their_number(name, valid, refused):
    creator = new_creator("Scatter plot")
    config = add(creator, name)
    assert not config.is_valid() and config.refusal.children == ()  # empty: nothing to refuse
    for text in valid:
        set_value(config, text)
        assert config.is_valid() and config.refusal.children == ()
        assert f"{config.kwarg}={text}" in creator.renderer.final_code  # the text as typed
    for text in refused:
        set_value(config, text)
        assert not config.is_valid() and f"{config.kwarg}=" not in creator.renderer.final_code
        (message,) = config.refusal.children
        assert config.placeholder in message.value and "warning" in message.value


def test_refusal_message_escapes_the_placeholder(monkeypatch):
    creator = new_creator("Scatter plot")
    monkeypatch.setattr(m.FigureWidth, "placeholder", "<b>width</b> & more")
    config = add(creator, "FigureWidth", "wide")
    assert "&lt;b&gt;width&lt;/b&gt; &amp; more" in config.refusal.children[0].value


def test_typing_without_enter_asks_for_nothing():
    creator = new_creator("Scatter plot")
    config = add(creator, "FigureTitle")
    config.textfield.value = "Typed"
    assert "title=" not in creator.renderer.final_code
    config.textfield.submit()
    assert "title='Typed'" in creator.renderer.final_code


# ---------------------------------------------------------------- selects

def test_select_choices_that_leave_the_keyword_out_or_write_false():
    creator = new_creator("Histogram")
    cumulative = add(creator, "CumulativeSumOfValues")
    assert cumulative.singleselect.options == [("True", True), ("False", False)]
    assert cumulative.singleselect.options is not cumulative.get_options()
    assert not cumulative.is_valid()
    set_value(cumulative, False)
    assert cumulative.is_valid() and "cumulative=False" in creator.renderer.final_code
    normalization = add(creator, "HistogramNormalization", None)  # "No normalization"
    assert not normalization.is_valid() and "histnorm" not in creator.renderer.final_code


def test_line_markers_add_nothing_when_false():
    creator = new_creator("Line plot")
    markers = add(creator, "LineAddMarkers")
    assert markers.singleselect.value is True and markers.singleselect.placeholder == "Choose state"
    set_value(markers, False)
    assert not markers.is_valid() and "update_traces" not in creator.renderer.final_code


def test_a_base_without_options_cannot_be_created():
    with pytest.raises(NotImplementedError):
        m.SingleselectKwarg(plot_creator=new_creator("Scatter plot"))


# ---------------------------------------------------------------- families and frames

def test_y_axis_members_hand_over_their_columns():
    creator = new_creator("Line plot", y=["b", "d"])
    creator.set_figure_type("Scatter plot")
    (y,) = [config for config in creator.configs if config.kwarg == "y"]
    assert type(y) is m.YAxisWithSingleColumn and y.singleselect.value == "b"
    creator.set_figure_type("Bar chart")
    (y,) = [config for config in creator.configs if config.kwarg == "y"]
    assert type(y) is m.YAxisWithMultipleColumns and y.columns.value == ["b"]
    assert "y='b'" in creator.renderer.final_code  # one column: not a list


def test_empty_y_axis_hands_over_no_column():
    creator = new_creator("Scatter plot", y=None)
    creator.set_figure_type("Line plot")
    (y,) = [config for config in creator.configs if config.kwarg == "y"]
    assert type(y) is m.YAxisWithMultipleColumns and y.columns.value == [] and not y.is_valid()
    creator.set_figure_type("Box plot")
    (y,) = [config for config in creator.configs if config.kwarg == "y"]
    assert y.singleselect.value is None and not y.is_valid()
    assert "Choose yAxis" in creator.renderer.result_outlet.children[0].value


def test_x_axis_swap_keeps_the_column_and_sorts_by_it():
    creator = new_creator("Scatter plot", x="b")
    creator.set_figure_type("Area plot")
    (x,) = [config for config in creator.configs if config.kwarg == "x"]
    assert type(x) is m.XAxisWithMaybeSortColumn and x.singleselect.value == "b" and x.sort_column.value
    x.sort_column.value = False
    assert "px.area(df, x='b'" in creator.renderer.final_code


def test_unsupported_property_stays_out_of_the_figure():
    creator = new_creator("Scatter plot")
    add(creator, "MarkSize", "e")
    creator.set_figure_type("Box plot")
    (size,) = [config for config in creator.configs if type(config) is m.MarkSize]
    assert "not supported by Box plot" in size.children[0].children[-1].value
    assert "size=" not in creator.renderer.final_code


def test_hover_all_columns_follows_the_frame():
    frames = [DF[["a", "b"]]]
    plot_creator = types.SimpleNamespace(hobrick=types.SimpleNamespace(get_current_df=lambda: frames[-1]),
                                         request_figure_update=lambda: None)
    hover = m.HoverInfoColumns(plot_creator=plot_creator)
    assert hover.columns.options == [("[All columns in dataframe]", m.ALL_COLUMNS), ("a", "a"), ("b", "b")]
    hover.columns.value = ["b", m.ALL_COLUMNS]
    assert hover.get_code().kwargs == ["hover_data=['a', 'b']"]
    frames.append(DF)  # a new frame: the code follows without an edit, the options after a refresh
    assert hover.get_code().kwargs == ["hover_data=['a', 'b', 'c', 'd', 'e']"]
    hover.update_state_based_on_new_df()
    assert [value for _, value in hover.columns.options][1:] == list(DF.columns)
    assert hover.columns.value == ["b", m.ALL_COLUMNS]
    hover.columns.value = []
    assert not hover.is_valid() and hover.get_code() == m.Code()


def test_column_options_follow_a_refreshed_frame_and_keep_the_choice():
    frames = [DF]
    plot_creator = types.SimpleNamespace(hobrick=types.SimpleNamespace(get_current_df=lambda: frames[-1]),
                                         request_figure_update=lambda: None)
    color = m.Color(plot_creator=plot_creator)
    assert color.singleselect.options == list(DF.columns) and color.singleselect.placeholder == "Choose column"
    assert color.get_columns() == [None]
    color.singleselect.value = "c"
    frames.append(DF.rename(columns={"a": "A"}))
    color.update_state_based_on_new_df()
    assert color.singleselect.options == ["A", "b", "c", "d", "e"] and color.get_columns() == ["c"]
