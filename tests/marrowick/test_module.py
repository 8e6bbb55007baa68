"""The module body: constants, class statements in order, the code record, the class hooks
and the family functions."""
import inspect

import pytest


def test_constants_and_imports(m):
    assert m.PLOTLY_LINESTYLE_OPTIONS == ["solid", "dot", "dash", "longdash", "dashdot", "longdashdot"]
    assert m.SHOW_CODE is False
    assert (m.LABEL_WIDTH, m.ALL_COLUMNS, m.FIGURE) == (
        "180px", "quorvex_all_columns_placeholder", "figure__quorvex_template_name")
    assert (m.COLOR_SEQUENCE_DEFAULT_THEME, m.COLOR_SEQUENCE_CUSTOM_LIST) == (
        "Default theme", "Custom hex or css color sequence")
    assert (m.COLOR_MAP_BY_CUSTOM_DICT, m.COLOR_MAP_BY_VARIABLE) == ("Create custom dictionary", "Variable with dictionary")
    assert (m.DISCRETE_COLOR_SCALE, m.CONTINUOUS_COLOR_SCALE) == ("discrete", "continuous")
    import ipywidgets
    import plotly.graph_objs
    from quorvex.widgets.block_manager import Block

    assert m.widgets is ipywidgets and m.go is plotly.graph_objs and m.Block is Block
    for name in ("Singleselect", "Multiselect", "ListInput", "DictInput", "string_to_code", "DF_OLD", "get_option"):
        assert hasattr(m, name)


def test_class_statements_in_module_order(m):
    names = list(vars(m))
    classes = [n for n in names if isinstance(getattr(m, n), type) and getattr(m, n).__module__ == m.__name__
               and n != "Code"]
    assert len(classes) == 136
    assert classes[:10] == ["PlotCreatorBlock", "ResultRenderer", "DfOutdatedNote", "ConfigurationSelector",
                            "PlotlyFigureCode", "ConfigFamilyInterface", "ConfigFamily", "YAxisConfigFamily",
                            "DataframeConfig", "Configuration"]
    assert classes[-1] == "TreemapHierarchy"
    assert sum(issubclass(getattr(m, n), m.Configuration) and n != "Configuration" for n in classes) == 126
    # functions and constants stand between the class statements
    order = names.index
    assert order("ConfigurationSelector") < order("str_to_list") < order("PlotlyFigureCode") < order("Code")
    assert order("Code") < order("config_class_belongs_to_any_family") < order("ConfigFamilyInterface")
    assert order("FigureExportAsPlotlyFile") < order("COLOR_SEQUENCE_DEFAULT_THEME") < order("ColorDiscreteTheme")
    assert order("MarkTheme") < order("COLOR_MAP_BY_VARIABLE") < order("ColorStyleForDiscreteValue")
    assert order("SingleselectKwarg") < order("DISCRETE_COLOR_SCALE") < order("ColorScaleType")


@pytest.mark.parametrize("cls, bases", [
    ("PlotCreatorBlock", ["Block"]),
    ("ConfigFamilyInterface", []),
    ("DataframeConfig", []),
    ("CandlestickProperties", ["DataframeConfig", "Configuration"]),
    ("YAxisWithSingleColumn", ["YAxisConfigFamily", "SingleDataframeColumnKwarg"]),
    ("XAxisWithMaybeSortColumn", ["XAxis"]),
    ("Animation_DemandTest", ["FakeDoorDemandTest"]),
])
def test_bases(m, cls, bases):
    assert [b.__name__ for b in getattr(m, cls).__bases__] == (bases or ["object"])


def test_framework_class_attributes(m):
    c = m.Configuration
    assert (c.name, c.description, c.show_in_config_selector, c.can_be_added_multiple_times) == (None, None, True, False)
    assert m.ResultRenderer.name == m.DfOutdatedNote.name == "TO BE OVERRIDEN"
    assert m.ConfigurationSelector.name == "Add property"
    assert m.PlotCreatorBlock.show_needs_to_be_refreshed_label is False
    assert m.ConfigFamilyInterface.config_family is None and m.ConfigFamily.config_family is None
    family = "quorvex.views.marrowick.YAxisConfigFamily"
    assert m.YAxisConfigFamily.config_family == family
    assert m.YAxisWithSingleColumn.config_family == m.YAxisWithMultipleColumns.config_family == family
    assert m.ResultRenderer.__doc__ == "A block that is responsible for rendering the result of the PlotCreator"
    for hook in (m.Configuration.__dict__["__init_subclass__"], m.ConfigFamily.__dict__["__init_subclass__"],
                 m.Configuration.__dict__["is_similar_to"]):
        assert isinstance(hook, classmethod)


# ---------------------------------------------------------------- the code record

def test_code_record_defaults_are_new_lists(m):
    a, b = m.Code(), m.PlotlyFigureCode()
    assert m.Code is m.PlotlyFigureCode and a == b
    fields = [a.kwargs, a.df_adjustments, a.figure_adjustments, a.imports, b.kwargs]
    assert all(f == [] for f in fields) and len({id(f) for f in fields}) == 5
    given = ["x='a'"]
    record = m.Code(kwargs=given, figure_adjustments="")
    assert record.kwargs is given and record.figure_adjustments == [""]
    assert list(inspect.signature(m.Code).parameters) == ["kwargs", "df_adjustments", "figure_adjustments", "imports"]


@pytest.mark.parametrize("kwargs, message", [
    ({"kwargs": ("a",)}, "Did expect a str or a list but got <class 'tuple'> instead."),
    ({"kwargs": None}, "Did expect a str or a list but got <class 'NoneType'> instead."),
    ({"kwargs": ["a", 1]}, "All items have to be str but got <class 'int'> instead"),
    # every field is converted before any is validated
    ({"kwargs": ["a", 1], "df_adjustments": 5}, "Did expect a str or a list but got <class 'int'> instead."),
    ({"imports": [b"x"]}, "All items have to be str but got <class 'bytes'> instead"),
])
def test_code_record_refuses(m, kwargs, message):
    with pytest.raises(ValueError) as error:
        m.Code(**kwargs)
    assert str(error.value) == message


def test_code_record_is_keyword_only(m):
    with pytest.raises(TypeError):
        m.Code("x='a'")


# ---------------------------------------------------------------- class hooks and families

def test_configuration_hook_defaults_name_and_description(m):
    class Plain(m.Configuration):
        pass

    class Child(Plain):
        pass

    class Named(m.Configuration):
        name = "Figure: title"
        description = ""

    class Member(m.YAxisConfigFamily, m.Configuration):
        pass

    assert (Plain.name, Plain.description) == ("Plain", "")
    assert Child.name == "Plain"  # an inherited name stays
    assert (Named.name, Named.description) == ("Figure: title", "")
    assert Member.name is None and Member.config_family == m.YAxisConfigFamily.config_family


def test_family_from_another_module(m):
    namespace = {"__name__": "elsewhere", "ConfigFamily": m.ConfigFamily}
    exec("class Shapes(ConfigFamily):\n    pass\nclass Square(Shapes):\n    pass", namespace)
    assert namespace["Shapes"].config_family == namespace["Square"].config_family == "elsewhere.Shapes"


def _member(family, with_apply=True):
    attrs = {"config_family": family}
    if with_apply:
        attrs["apply_family_state"] = lambda self, config: None
    return type("Member", (), attrs)


@pytest.mark.parametrize("a, b, expected", [
    (_member("xaxis"), _member("xaxis"), True),
    (_member("xaxis"), _member("color"), False),
    (_member(""), _member(""), True),  # only None excludes
    (_member("xaxis", with_apply=False), _member("xaxis"), False),
    (type("NoKey", (), {"apply_family_state": None}), _member("xaxis"), False),
    (_member(None), _member(None), False),
])
def test_family_membership(m, a, b, expected):
    assert m.config_classes_belong_to_same_family(a, b) is expected
    assert m.config_classes_belong_to_same_family(b, a) is expected


def test_family_membership_of_the_framework_classes(m):
    assert not m.config_class_belongs_to_any_family(m.ConfigFamilyInterface)
    assert not m.config_class_belongs_to_any_family(m.ConfigFamily)
    assert m.config_classes_belong_to_same_family(m.YAxisConfigFamily, m.YAxisWithSingleColumn)
    assert m.config_classes_belong_to_same_family(m.YAxisWithSingleColumn, m.YAxisWithMultipleColumns)
    with pytest.raises(NotImplementedError):
        m.YAxisConfigFamily().apply_family_state(None)
    with pytest.raises(NotImplementedError):
        m.DataframeConfig().get_columns()
    with pytest.raises(NotImplementedError):
        m.DataframeConfig().update_state_based_on_new_df()
