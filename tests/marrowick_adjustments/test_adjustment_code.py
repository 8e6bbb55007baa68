"""Axis, layout and shape adjustments: each configuration, set through its widgets, gives
its statement, and the statement run on a real figure sets the figure property."""
import pandas as pd
import pytest

from quorvex.views.plot_creator import assemble_figure_code

DF = pd.DataFrame({"a": [1, 2, 3, 4], "b": [10, 100, 1000, 10000], "c": ["x", "y", "x", "y"]})
XY = ["x='a'", "y='b'"]
XYZ = ["x='a'", "y='b'", "z='b'"]


def figure_layout(m, records, function="scatter"):
    """Run the assembled figure code on a copy of DF; the figure's layout as a dict."""
    code = assemble_figure_code(function, records, "df")
    namespace = {"df": DF.copy()}
    exec(code, namespace)
    return namespace["fig"].to_dict()["layout"]


def dig(tree, path):
    for key in path.split("."):
        tree = tree[int(key)] if isinstance(tree, list) else tree[key]
    return tree


BUTTONS = [{"count": 1, "label": "1m", "step": "month", "stepmode": "backward"},
           {"count": 6, "label": "6m", "step": "month", "stepmode": "backward"},
           {"count": 1, "label": "YTD", "step": "year", "stepmode": "todate"},
           {"count": 1, "label": "1y", "step": "year", "stepmode": "backward"},
           {"step": "all"}]

# class, widget values to set, the statement (F is the figure placeholder), plot function and
# its keywords, figure property path, value
CASES = [
    pytest.param("XAxisRotateAxisLabels", {"input": " 45"}, "F.update_xaxes(tickangle= 45)",
                 "scatter", XY, "xaxis.tickangle", 45, id="rotation kept as typed"),
    pytest.param("YAxisRotateAxisLabels", {"input": "-90"}, "F.update_yaxes(tickangle=-90)",
                 "scatter", XY, "yaxis.tickangle", -90, id="y rotation"),
    pytest.param("XAxisLinearScale", {}, "F.update_xaxes(type='linear')", "scatter", XY, "xaxis.type", "linear",
                 id="linear scale"),
    pytest.param("YAxisLogScale", {}, "F.update_yaxes(type='log', tickformat='.1e')", "scatter", XY,
                 "yaxis", {"type": "log", "tickformat": ".1e", "anchor": "x", "domain": [0.0, 1.0],
                           "title": {"text": "b"}}, id="log scale"),
    pytest.param("XAxisDistanceBetweenTicks", {"input": "0.5"}, "F.update_xaxes(dtick=0.5)", "scatter", XY,
                 "xaxis.dtick", 0.5, id="tick distance"),
    pytest.param("YAxisAxisTitle", {}, "F.update_yaxes(title_text='yAxis title')", "scatter", XY,
                 "yaxis.title.text", "yAxis title", id="preset title"),
    pytest.param("XAxisTitle", {"input": "it's \"x\" \\ 1"}, "F.update_xaxes(title_text='it\\'s \"x\" \\\\ 1')",
                 "scatter", XY, "xaxis.title.text", "it's \"x\" \\ 1", id="title with quotes as a literal"),
    pytest.param("ZAxisLogScale", {}, "F.update_scenes(zaxis_type='log', zaxis_tickformat='.1e')",
                 "scatter_3d", [*XYZ, "range_z=[1, 3]"], "scene.zaxis",
                 {"type": "log", "tickformat": ".1e", "range": [1, 3], "title": {"text": "b"}},
                 id="3-D z axis with a range, log scale through the scene"),
    pytest.param("ZAxisAxisTitle", {"input": "height"}, "F.update_scenes(zaxis_title_text='height')",
                 "scatter_3d", XYZ, "scene.zaxis.title.text", "height", id="3-D z title"),
    pytest.param("ZAxisRotateAxisLabels", {"input": "30"}, "F.update_scenes(zaxis_tickangle=30)",
                 "scatter_3d", XYZ, "scene.zaxis.tickangle", 30, id="3-D z rotation"),
    pytest.param("ZAxisDistanceBetweenTicks", {"input": "2"}, "F.update_scenes(zaxis_dtick=2)",
                 "scatter_3d", XYZ, "scene.zaxis.dtick", 2, id="3-D z tick distance"),
    pytest.param("ZAxisLinearScale", {}, "F.update_scenes(zaxis_type='linear')",
                 "scatter_3d", XYZ, "scene.zaxis.type", "linear", id="3-D z linear scale"),
    pytest.param("XAxisCategoryOrder", {"choice": "total descending"},
                 "F.update_xaxes(categoryorder='total descending')", "bar", ["x='c'", "y='b'"],
                 "xaxis.categoryorder", "total descending", id="category order by value"),
    pytest.param("XAxisType", {}, "F.update_xaxes(type='linear')", "scatter", XY, "xaxis.type", "linear",
                 id="axis type starts with its first option"),
    pytest.param("XAxisType", {"choice": "category"}, "F.update_xaxes(type='category')", "scatter", XY,
                 "xaxis.type", "category", id="axis type chosen"),
    pytest.param("XAxisRangeSlider", {"input": False}, "F.update_layout(xaxis_rangeslider_visible=False)",
                 "scatter", XY, "xaxis.rangeslider.visible", False, id="range slider unticked"),
    pytest.param("XAxisDefaultDateRangeSelectors", {}, None, "scatter", XY, "xaxis.rangeselector.buttons",
                 BUTTONS, id="date range selectors"),
    pytest.param("FigureAutoSize", {}, "F.update_layout(autosize=False)", "scatter", XY, "autosize", False,
                 id="auto-size starts unticked"),
    pytest.param("FigureAutoSize", {"input": True}, "F.update_layout(autosize=True)", "scatter", XY,
                 "autosize", True, id="auto-size ticked"),
    pytest.param("LegendTitle", {"input": ""}, "F.update_layout(legend_title_text='')", "scatter",
                 [*XY, "color='c'"], "legend.title.text", "", id="empty legend title"),
    pytest.param("ShapeDrawRectangle", {"x_from": "1.5", "fillcolor": "red"},
                 "F.add_shape(type='rect', x0=1.5, x1=1, y0=0, y1=1, fillcolor='red',\n"
                 "                   opacity=0.8, xref='x', yref='y', layer='below')",
                 "scatter", XY, "shapes.0", {"type": "rect", "x0": 1.5, "x1": 1, "y0": 0, "y1": 1,
                                             "fillcolor": "red", "opacity": 0.8, "xref": "x", "yref": "y",
                                             "layer": "below"}, id="rectangle"),
    pytest.param("ShapeDrawLine", {"linestyle": "dash", "linewidth": "3", "x_to": "'2024-01-02'"},
                 "F.add_shape(type='line', x0=0, x1='2024-01-02', y0=0, y1=1, opacity=0.8,\n"
                 "                    line=dict(color='green', width=3, dash='dash'),\n"
                 "                    xref='x', yref='y', layer='above')",
                 "scatter", XY, "shapes.0.line", {"color": "green", "width": 3, "dash": "dash"},
                 id="line with a quoted date as typed"),
]


@pytest.mark.parametrize("class_name, values, statement, function, kwargs, path, expected", CASES)
def test_adjustment_code_and_figure(m, creator, class_name, values, statement, function, kwargs, path, expected):
    config = getattr(m, class_name)(plot_creator=creator)
    for widget, value in values.items():
        getattr(config, widget).value = value
    assert config.is_valid()
    code = config.get_code()
    assert code.kwargs == [] and code.df_adjustments == [] and code.imports == []
    (text,) = code.figure_adjustments
    if statement is not None:
        assert text == statement.replace("F.", m.FIGURE + ".")
    layout = figure_layout(m, [m.Code(kwargs=kwargs), code], function)
    assert dig(layout, path) == expected


def test_date_range_selectors_statement_lines(m, creator):
    (text,) = m.XAxisDefaultDateRangeSelectors(plot_creator=creator).get_code().figure_adjustments
    lines = text.split("\n")
    assert [len(line) - len(line.lstrip(" ")) for line in lines] == [0, 16, 16, 16, 16, 16, 12]
    assert lines[0] == m.FIGURE + ".update_layout(xaxis_rangeselector_buttons=list(["
    assert lines[1].strip() == 'dict(label="1m", count=1, step="month", stepmode="backward"),'
    assert lines[5].strip() == 'dict(step="all")' and lines[6] == "            ]))"


# ---------------------------------------------------------------- shapes on faceted figures

@pytest.mark.parametrize("faceted_by, asked, looped", [
    pytest.param((), ["FacetRow", "FacetColumn"], False, id="plain"),
    pytest.param(("FacetColumn",), ["FacetRow", "FacetColumn"], True, id="facet column"),
    pytest.param(("FacetRow",), ["FacetRow"], True, id="facet row asked alone"),
])
@pytest.mark.parametrize("class_name", ["ShapeDrawRectangle", "ShapeDrawLine"])
def test_shapes_loop_over_the_facet_grid(m, make_creator, class_name, faceted_by, asked, looped):
    creator = make_creator(faceted_by=faceted_by)
    config = getattr(m, class_name)(plot_creator=creator)
    (text,) = config.get_code().figure_adjustments
    assert [call[1] for call in creator.calls] == asked
    assert text.startswith("for row_idx, row_figs in enumerate(" + m.FIGURE + "._grid_ref):") is looped
    assert text.endswith("row=row_idx+1, col=col_idx+1)") is looped
    # two facet columns: one shape per cell, or one shape on the first cell
    layout = figure_layout(m, [m.Code(kwargs=[*XY, "facet_col='c'"]), config.get_code()])
    assert len(layout["shapes"]) == (2 if looped else 1)


def test_faceted_rectangle_text(m, make_creator):
    config = m.ShapeDrawRectangle(plot_creator=make_creator(faceted_by=("FacetRow",)))
    assert config.get_code().figure_adjustments == [
        f"for row_idx, row_figs in enumerate({m.FIGURE}._grid_ref):\n"
        "    for col_idx, col_fig in enumerate(row_figs):\n"
        f"        {m.FIGURE}.add_shape(type='rect', x0=0, x1=1, y0=0, y1=1, fillcolor='green',\n"
        "                           opacity=0.8, xref='x', yref='y', layer='below', row=row_idx+1, col=col_idx+1)"]


def test_shape_fields_are_code_and_an_empty_one_stays_empty(m, creator):
    config = m.ShapeDrawLine(plot_creator=creator)
    config.x_from.value = ""
    config.color.value = "'); import os; ('"
    assert config.is_valid()
    (text,) = config.get_code().figure_adjustments
    assert "x0=, x1=1" in text
    assert "line=dict(color=\"'); import os; ('\"" in text  # colour only ever as a literal


def test_shape_opacity_preset_follows_the_class(m, creator):
    class Faint(m.ShapeDrawRectangle):
        default_opacity = 0.25

    assert Faint(plot_creator=creator).opacity.value == "0.25"
    assert m.ShapeDrawLine(plot_creator=creator).opacity.value == "0.8"


def test_rows_of_the_shape_layouts(m, creator):
    line = m.ShapeDrawLine(plot_creator=creator)
    line.render()
    rows = line.children[0].children[1].children  # the stack beside the name label
    assert [row.children[0].value for row in rows[:2]] == ["x from", "y from"]
    assert rows[2].children[2] is line.opacity and rows[3].children[0] is line.linestyle
    assert "quorvex-overflow-visible" in rows[3]._dom_classes
    rectangle = m.ShapeDrawRectangle(plot_creator=creator)
    rectangle.render()
    rows = rectangle.children[0].children[1].children
    assert len(rows) == 3 and all("quorvex-overflow-visible" not in row._dom_classes for row in rows)
