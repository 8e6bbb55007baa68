"""The plot creator: a tab over the current frame that builds a plotly express figure.

The user picks a figure type and adds properties (the configuration classes of
``quorvex.views.marrowick``); the plot creator merges the code of the valid properties into
one plotly express call, shows the code and the figure through its ``ResultRenderer``, and
swaps interchangeable properties (configuration families) when the figure type changes.

What differs between figure types is data: ``FIGURE_TYPES`` lists, per type, the plotly
express function, the properties it requires (added at once, not deletable) and the
properties it supports, in the order the property search offers them. A property class that
the catalogue does not implement (no ``get_code`` of its own) is not offered.
"""

import html
import textwrap

import ipywidgets as widgets
import numpy as np
import pandas as pd

from quorvex.helper import (DF_OLD, TabViewable, exception_line, exception_text, notification,
                            replace_code_placeholder, string_to_code)
from quorvex.helper.gui_outlets import saying_if_stopped
from quorvex.helper.replaced import closing_together, replace_children
from quorvex.views import marrowick
from quorvex.widgets import Singleselect

__all__ = ["PlotCreator", "FigureType", "FIGURE_TYPES", "assemble_figure_code", "RESULT_NAME"]

RESULT_NAME = "fig"


# ---------------------------------------------------------------- code assembly


def assemble_figure_code(function_name, records, df_name, result_name=RESULT_NAME):
    """The plot code of ``px.<function_name>`` from code records, in the order given.

    Keyword arguments follow the frame in the call; data frame adjustments are chained onto
    the frame expression; figure adjustments run on the figure (the placeholder ``FIGURE``
    becomes ``result_name``); import lines come first, each once. ``DF_OLD`` becomes
    ``df_name``. Without a plotly express function the figure adjustments read the adjusted
    frame wherever they name the frame. The last line shows the figure when the code runs in
    a notebook cell.
    """
    placeholder = marrowick.FIGURE
    kwargs, df_adjustments, figure_adjustments, imports = [], [], [], []
    for record in records:
        kwargs += record.kwargs
        df_adjustments += record.df_adjustments
        figure_adjustments += record.figure_adjustments
        imports += [line for line in record.imports if line not in imports]
    header = ["import plotly.express as px"]
    if function_name is None or any("go." in text for text in [*kwargs, *figure_adjustments]):
        header.append("import plotly.graph_objects as go")
    header += [line for line in imports if line not in header]
    frame = DF_OLD + "".join(df_adjustments)
    body = [text.replace(placeholder, result_name) for text in figure_adjustments]
    if function_name is None:  # an empty figure: its traces come from the figure adjustments
        call = f"{result_name} = go.Figure()"
        if df_adjustments:  # the traces read the adjusted frame (a sample, say) in place of the frame
            body = [replace_code_placeholder(text, old_df_name=frame) for text in body]
    else:
        call = f"{result_name} = px.{function_name}(" + ", ".join([frame, *kwargs]) + ")"
    code = "\n".join([*header, "", call, *body, result_name])
    return replace_code_placeholder(code, old_df_name=df_name)


# ---------------------------------------------------------------- figure types

_EXPORTS = ["FigureExportAsStaticImage", "FigureExportAsJSON", "FigureExportAsPlotlyFile"]
_FIGURE = ["FigureTitle", "FigureWidth", "FigureHeight", "FigureTheme", "FigureAutoSize", "LegendTitle",
           "FigureColumnLabels", *_EXPORTS]
_HOVER = ["HoverTitle", "HoverInfoColumns"]
_FACETS = ["FacetRow", "FacetColumn", "FacetColumnWrap", "FacetRowSpacing", "FacetColumnSpacing"]
_DISCRETE_COLORS = ["ColorDiscreteTheme", "ColorStyleForDiscreteValue", "FigureCategoryOrders"]
# px.treemap takes no category orders
_TREEMAP_DISCRETE_COLORS = [name for name in _DISCRETE_COLORS if name != "FigureCategoryOrders"]
_CONTINUOUS_COLORS = ["ColorScaleType", "ColorContinuousTheme", "ColorContinuousThemeMidpoint",
                      "ColorContinuousThemeRange"]
_X_AXIS = ["XAxisTitle", "XAxisType", "XAxisCategoryOrder", "XAxisRotateAxisLabels", "XAxisLinearScale",
           "XAxisLogScale", "XAxisDistanceBetweenTicks", "XAxisMinMaxRange", "XAxisRangeSlider",
           "XAxisDefaultDateRangeSelectors"]
_Y_AXIS = ["YAxisAxisTitle", "YAxisRotateAxisLabels", "YAxisLinearScale", "YAxisLogScale",
           "YAxisDistanceBetweenTicks", "YAxisMinMaxRange"]
_SHAPES = ["ShapeDrawRectangle", "ShapeDrawLine"]
_ERROR_BARS = ["XAxisErrorBar", "XAxisNegativeErrorBar", "YAxisErrorBar", "YAxisNegativeErrorBar"]
_CARTESIAN = _X_AXIS + _Y_AXIS + _SHAPES + _FIGURE
_Z_AXIS = ["ZAxisAxisTitle", "ZAxisRotateAxisLabels", "ZAxisLinearScale", "ZAxisLogScale", "ZAxisDistanceBetweenTicks"]
# figure statements only: the candlestick figure has no plotly express call for keywords
_CANDLESTICK = [name for name in _CARTESIAN if name not in (
    "XAxisMinMaxRange", "YAxisMinMaxRange", "FigureTitle", "FigureWidth", "FigureHeight", "FigureTheme",
    "FigureColumnLabels")]


class FigureType:
    """One figure type: its label, its plotly express function and its properties."""

    def __init__(self, name, function_name, required, supported):
        self.name = name
        self.function_name = function_name
        self.required_names = list(required)
        # required properties come first; each name once
        self.supported_names = list(dict.fromkeys([*required, *supported]))

    def _classes(self, names):
        return [getattr(marrowick, name) for name in names if hasattr(marrowick, name)]

    def required_classes(self):
        return self._classes(self.required_names)

    def supported_classes(self):
        return self._classes(self.supported_names)

    # -- what the configurations ask

    def supports_config(self, config):
        return type(config) in self.supported_classes()

    def requires_config(self, config):
        return any(type(config) is cls for cls in self.required_classes())

    def maybe_get_supported_config_class_from_same_family(self, config):
        same_family = marrowick.config_classes_belong_to_same_family
        for cls in self.supported_classes():
            if cls is not type(config) and same_family(cls, type(config)):
                return cls
        return None

    def is_available(self):
        """Whether every required property can be added (the catalogue implements it)."""
        return all(hasattr(marrowick, name) and is_implemented(getattr(marrowick, name))
                   for name in self.required_names)

    def get_all_supported_configs(self):
        return [cls for cls in self.supported_classes() if is_implemented(cls)]


# Every property a figure type offers writes keywords that its plotly express function takes, and
# a column that sets a style (MarkShape: symbol, LineType: line_dash, Color: color) comes with its
# theme and its styles for values wherever the function takes them.
FIGURE_TYPES = [
    FigureType("Scatter plot", "scatter", ["XAxis", "YAxisWithSingleColumn"],
               ["Color", "MarkSize", "MarkShape", "MarkTextLabel", *_HOVER, *_FACETS, "Trendline", "TrendlineColor",
                "XAxisMarginalDistribution", "YAxisMarginalDistribution", "ColorOpacity", "MarkMaxSize",
                *_DISCRETE_COLORS, *_CONTINUOUS_COLORS, "MarkTheme", "MarkStyleForValue", *_ERROR_BARS,
                "FigureRenderMode", "Animation_DemandTest", *_CARTESIAN]),
    FigureType("Line plot", "line", ["XAxisWithMaybeSortColumn", "YAxisWithMultipleColumns"],
               ["Color", "LineGroup", "LineType", "MarkShape", "MarkTextLabel", *_HOVER, *_FACETS, "LineAddMarkers",
                "LineShapeInterpolation", "LineTypeTheme", "LineTypeStyleForValue", "MarkTheme", "MarkStyleForValue",
                *_DISCRETE_COLORS, *_ERROR_BARS, "FigureRenderMode", "Animation_DemandTest", *_CARTESIAN]),
    FigureType("Bar chart", "bar", ["XAxis", "YAxisWithMultipleColumns"],
               ["Color", "MarkTextLabel", *_HOVER, *_FACETS, "BarOrientation", "BarDisplayMode", "ColorOpacity",
                *_DISCRETE_COLORS, *_CONTINUOUS_COLORS, *_ERROR_BARS, "Animation_DemandTest", *_CARTESIAN]),
    FigureType("Histogram", "histogram", ["XAxis"],
               ["YAxisWithSingleColumn", "Color", *_HOVER, *_FACETS, "HistogramAggregationFunction",
                "HistogramNormalization", "BarNormalizeValues", "BarDisplayMode", "FigureNumberOfBins",
                "CumulativeSumOfValues", "FigureMarginalDistribution", "BarOrientation", "ColorOpacity",
                *_DISCRETE_COLORS, *_CARTESIAN]),
    FigureType("Box plot", "box", ["XAxis", "YAxisWithSingleColumn"],
               ["Color", *_HOVER, *_FACETS, "BoxNotchStyle", "FigureShowDataPoints", "BoxPlotColorGroupMode",
                *_DISCRETE_COLORS, *_CARTESIAN]),
    FigureType("Violin plot", "violin", ["XAxis", "YAxisWithSingleColumn"],
               ["Color", *_HOVER, *_FACETS, "FigureAddBoxPlotToViolinPlot", "FigureShowDataPoints",
                "ViolinPlotColorGroupMode", *_DISCRETE_COLORS, *_CARTESIAN]),
    FigureType("Strip plot", "strip", ["XAxis", "YAxisWithSingleColumn"],
               ["Color", *_HOVER, *_FACETS, "StripPlotColorGroupMode", *_DISCRETE_COLORS, *_CARTESIAN]),
    FigureType("Area plot", "area", ["XAxisWithMaybeSortColumn", "YAxisWithMultipleColumns"],
               ["Color", "LineGroup", *_HOVER, *_FACETS, "FigureNormalizeGroups", "LineShapeInterpolation",
                "LineAddMarkers", *_DISCRETE_COLORS, *_CARTESIAN]),
    FigureType("Density heatmap", "density_heatmap", ["XAxis", "YAxisWithSingleColumn"],
               ["ZAxis", *_FACETS, "HistogramAggregationFunction", "HistogramNormalization", "XAxisNumberOfBins",
                "YAxisNumberOfBins", "XAxisMarginalDistribution", "YAxisMarginalDistribution",
                *_CONTINUOUS_COLORS, *_CARTESIAN]),
    FigureType("Pie chart", "pie", ["PiechartSectorValue", "PiechartSectorLabel"],
               ["Color", *_HOVER, *_DISCRETE_COLORS, "ColorOpacity", *_FIGURE]),
    FigureType("Treemap", "treemap", ["TreemapHierarchy"],
               ["TreemapSectorSize", "Color", *_HOVER, "TreemapHint", "TreemapAggregationFunctionHint",
                "TreemapMaxDepth", "TreemapSectorSizeDisplayMode", *_TREEMAP_DISCRETE_COLORS, *_CONTINUOUS_COLORS,
                *_FIGURE]),
    FigureType("Scatter 3D", "scatter_3d", ["XAxis", "YAxisWithSingleColumn", "ZAxis"],
               ["Color", "MarkSize", "MarkShape", "MarkTextLabel", *_HOVER, "ColorOpacity", "MarkMaxSize",
                *_DISCRETE_COLORS, *_CONTINUOUS_COLORS, "MarkTheme", "MarkStyleForValue", "XAxisMinMaxRange",
                "YAxisMinMaxRange", "ZAxisMinMaxRange", *_ERROR_BARS, "ZAxisErrorBar", "ZAxisNegativeErrorBar",
                *_Z_AXIS, *_FIGURE]),
    FigureType("Scatter matrix", "scatter_matrix", ["FigureSelectColumns"],
               ["Color", "MarkSize", "MarkShape", *_HOVER, "ColorOpacity", *_DISCRETE_COLORS,
                *_CONTINUOUS_COLORS, "MarkTheme", "MarkStyleForValue", *_FIGURE]),
    # no plotly express function: an empty figure that the candlestick trace is added to
    FigureType("Candlestick", None, ["CandlestickProperties"], [*_CANDLESTICK]),
]


def is_implemented(config_class):
    """Whether the catalogue gives the class its own code and validity (bases and classes
    not built yet are not offered)."""
    base = marrowick.Configuration
    return (config_class.get_code is not base.get_code and config_class.is_valid is not base.is_valid
            and config_class.render is not marrowick.PlotCreatorBlock.render)


# ---------------------------------------------------------------- columns plotly cannot draw

_AS_TEXT = 'change its data type to text ("Change data type" to "String/Text")'
# the kinds of values (pandas' `infer_dtype`) that plotly cannot write, and what draws them
_UNDRAWABLE_KINDS = {
    "timedelta": ("durations", "convert it to numbers, such as hours (<code>/ pd.Timedelta(hours=1)</code>), or "
                  + _AS_TEXT),
    "period": ("periods", "convert it to dates (<code>.dt.to_timestamp()</code>) or " + _AS_TEXT),
    "complex": ("complex numbers", "convert it to real numbers, such as their absolute values (<code>.abs()</code>), "
                "or " + _AS_TEXT),
    "interval": ("intervals", _AS_TEXT),
    "bytes": ("bytes", _AS_TEXT),
}
_UNDRAWABLE_KINDS["timedelta64"] = _UNDRAWABLE_KINDS["timedelta"]


def _undrawable(series):
    """(what, conversion): the values of a column that plotly cannot draw, or cannot take as
    the classes of a colour, and what draws them; None for a column plotly draws."""
    dtype = series.dtype
    if isinstance(dtype, (pd.StringDtype, pd.BooleanDtype)) and series.hasnans:
        return "missing values (&lt;NA&gt;)", "fill them in (<code>.fillna(...)</code>)"
    if isinstance(dtype, pd.CategoricalDtype):  # plotly receives the categories' values
        series = series.astype(object)
    kind = pd.api.types.infer_dtype(series, skipna=True)
    if kind in _UNDRAWABLE_KINDS:
        return _UNDRAWABLE_KINDS[kind]
    if series.dtype != object:
        return None
    try:
        present = pd.unique(series.dropna())
    except TypeError:  # lists, dicts, sets: no classes of a colour
        return "lists or other containers", _AS_TEXT
    try:
        from quorvex.views.figure_widgets import as_plotly_writes

        as_plotly_writes(np.asarray(present, dtype=object))
    except TypeError:
        kinds = sorted({type(value).__name__ for value in present})
        return "values of type " + html.escape(", ".join(kinds)), _AS_TEXT
    return None


def _raised_in_chain(exception, kind, text):
    """Whether ``exception``, or one it was raised from or while handling, is a ``kind`` whose
    text holds ``text``."""
    seen = set()
    while exception is not None and id(exception) not in seen:
        seen.add(id(exception))
        if isinstance(exception, kind) and text in exception_text(exception):
            return True
        exception = exception.__cause__ or exception.__context__
    return False


def _fails_over_float16(exception):
    """Whether the figure failed as pandas fails to group by 16-bit floats ("float16 indexes are
    not supported"), which plotly express does for each column that splits the traces (a discrete
    colour, a symbol, a line type, a line group, a facet, a treemap's level)."""
    return _raised_in_chain(exception, NotImplementedError, "float16")


def _fails_over_na(exception):
    """Whether the figure failed as plotly express fails over pandas' ``<NA>`` among the values of
    a column that splits the traces: it looks each value up in the column's values in order with
    ``in``, which compares it with an ``<NA>`` met first ("boolean value of NA is ambiguous")."""
    return _raised_in_chain(exception, TypeError, "boolean value of NA is ambiguous")


def _holds_na_among_numbers(series):
    """Whether ``series`` holds pandas' nullable numbers (Int64, UInt8, Float64, ...) with a
    missing value ``<NA>``, which 64-bit floats hold as NaN."""
    dtype = series.dtype
    return (getattr(dtype, "na_value", None) is pd.NA and pd.api.types.is_numeric_dtype(dtype)
            and not pd.api.types.is_bool_dtype(dtype) and bool(series.hasnans))


def _as_float64(df_name, column):
    code = f"{df_name}[{string_to_code(column)}].astype('float64')"
    return f'convert it to 64-bit floats (<code>{html.escape(code)}</code>, or "Change data type" to "Float")'


def _float16_conversion(df_name, column):
    return "16-bit floats (float16)", _as_float64(df_name, column)


def _na_among_numbers_conversion(df_name, series, column):
    return (f"{html.escape(str(series.dtype))} numbers with missing values (&lt;NA&gt;)",
            _as_float64(df_name, column))


def _is_export(config):
    exports = tuple(getattr(marrowick, name) for name in _EXPORTS if hasattr(marrowick, name))
    return isinstance(config, exports)


# ---------------------------------------------------------------- the view


class PlotCreator(TabViewable):
    """The plot creator over the frame of a data frame manager (``hobrick=``). An action that
    renders its rows anew closes what they replaced once, when it ends (``closing_together``).
    A change of the figure type or a request of a figure that the kernel's Interrupt stops in
    the kernel's thread has the figure say that it stopped (as its drawing stopped in the job
    does), and the next request fits the rows to the figure type picked and draws."""

    def __init__(self, *args, hobrick=None, parent_tabs=None, figure_type=None, **kwargs):
        super().__init__(*args, hobrick=hobrick, parent_tabs=parent_tabs, **kwargs)
        self.figure_types = [figure_type for figure_type in FIGURE_TYPES if figure_type.is_available()]
        self.figure_type = self._figure_type_named(figure_type) or self.figure_types[0]
        self.df_is_outdated = False
        self.configs = []
        self._requests_held = False  # while the figure type changes
        self._rows_of_the_type_due = False  # the rows not yet fitted to the figure type (see set_figure_type)
        self.figure_type_select = Singleselect(
            options=[(t.name, t) for t in self.figure_types], value=self.figure_type, set_soft_value=True,
            width="xl", on_change=lambda select: self.set_figure_type(select.value))
        # in the column of the properties' names (their width kept)
        self.figure_type_label = widgets.HTML(
            "Figure type", layout=widgets.Layout(width=marrowick.LABEL_WIDTH, flex="0 0 auto"))
        self.figure_type_label.add_class("quorvex-block-name")
        self.note = marrowick.DfOutdatedNote(plot_creator=self)
        self.selector = marrowick.ConfigurationSelector(plot_creator=self)
        self.renderer = marrowick.ResultRenderer(plot_creator=self)
        self.sampling = self._new_config(marrowick.Sampling) if is_implemented(marrowick.Sampling) else None
        self._configs_box = widgets.VBox()
        self._configs_box.add_class("quorvex-overflow-visible")
        self._add_required_configs()

    def _figure_type_named(self, name):
        for figure_type in self.figure_types:
            if figure_type.name == name or figure_type is name:
                return figure_type
        return None

    # -- what the framework calls

    def get_figure_type(self):
        return self.figure_type

    def get_figure_type_name(self):
        return self.figure_type.name

    @closing_together()
    def remove_config(self, config):
        if config in self.configs:
            self.configs.remove(config)
            self._update_layout()
            self.selector.render()  # a property that may be added once is offered again
            self.request_figure_update()

    def replace_config(self, old, new):
        if old in self.configs:
            self.configs[self.configs.index(old)] = new
        else:
            self.configs.append(new)
        self._update_layout()

    def config_can_be_selected_by_user(self, config_class):
        if not config_class.show_in_config_selector or not is_implemented(config_class):
            return False
        held = any(type(config).is_similar_to(config_class) for config in self.configs)
        return config_class.can_be_added_multiple_times or not held

    @closing_together()
    def config_got_selected(self, config_class):
        config = self._new_config(config_class, focus_after_init=True)
        config.render()
        self.configs.append(config)
        self._update_layout()
        self.selector.render()
        self.request_figure_update()

    def has_similar_and_valid_config(self, config_class):
        config = self.maybe_get_similar_config(config_class)
        return config is not None and bool(config.is_valid())

    def maybe_get_similar_config(self, config_class):
        for config in self.configs:
            if type(config).is_similar_to(config_class):
                return config
        return None

    @closing_together()
    def refresh_ui(self):
        self.df_is_outdated = False
        for config in self._all_configs():
            config.adjust_to_new_df()
        if self.sampling is not None:
            self.sampling.render()  # samples (and says so) only while the new frame is above the limit
        self.note.render()
        self.selector.render()
        self.request_figure_update()

    # -- figure type

    @closing_together()
    def set_figure_type(self, figure_type):
        figure_type = self._figure_type_named(figure_type)
        if figure_type is None or figure_type is self.figure_type:
            return
        with saying_if_stopped(self.renderer.show_stopped):
            self._rows_of_the_type_due = True
            self.figure_type = figure_type
            self._fit_rows_to_the_type()
        self.request_figure_update()

    def _fit_rows_to_the_type(self):
        """The picker shows the figure type, each property's row is swapped or rendered for it,
        and the required properties are added. Stopped by the kernel's Interrupt, the figure
        says so (see ``set_figure_type``) and the next request of a figure does it first."""
        # the properties swapped for the new type take over their picks one by one, each
        # asking for a figure: one request, of the state the change leaves, follows instead
        self._requests_held = True
        try:
            if self.figure_type_select.value is not self.figure_type:
                self.figure_type_select.value = self.figure_type
            for config in list(self.configs):
                config.figure_type_did_change()
            self._add_required_configs()
            self.selector.render()
            self._update_layout()
        finally:
            self._requests_held = False
        self._rows_of_the_type_due = False

    def _add_required_configs(self):
        for cls in self.figure_type.required_classes():
            if any(type(config).is_similar_to(cls) for config in self.configs):
                continue
            if is_implemented(cls):
                self.configs.append(self._new_config(cls))
        for config in self.configs:
            config.render()

    def _new_config(self, config_class, **kwargs):
        return config_class(plot_creator=self, **kwargs)

    # -- data frame

    @closing_together()
    def df_did_change(self):
        self.df_is_outdated = True
        for config in self._all_configs():
            config.df_did_change()
        self.note.render()

    # -- figure

    def _all_configs(self):
        return [*([self.sampling] if self.sampling is not None else []), *self.configs]

    def get_code(self):
        """The figure code of the valid configurations, with the frame's name. Sampling comes
        first: its ``sort_index()`` would undo a sorting that the properties chain on (the x axis
        of line plots). A property that the figure type does not support (shown "not supported
        by ...") is left out."""
        configs = [config for config in self._all_configs()
                   if config.is_valid() and (config is self.sampling or self.figure_type.supports_config(config))]
        # the exports write the figure once every other adjustment has run, whenever they were added
        configs.sort(key=_is_export)
        records = [config.get_code() for config in configs]
        return assemble_figure_code(self.figure_type.function_name, records, self.hobrick.get_current_df_name())

    def missing_required_configs(self):
        return [config for config in self.configs
                if self.figure_type.requires_config(config) and not config.is_valid()]

    @closing_together()
    def request_figure_update(self):
        """Show the code of the current picks, and the figure it draws once every required
        property is set (a notice naming those still missing until then)."""
        if self._requests_held:
            return
        with saying_if_stopped(self.renderer.show_stopped):
            self._request_figure_update()

    def _request_figure_update(self):
        if self._rows_of_the_type_due:  # a change of the figure type that the Interrupt stopped
            self._fit_rows_to_the_type()
        code = self.get_code()
        missing = self.missing_required_configs()
        if missing:
            names = ", ".join(html.escape(str(config.name)) for config in missing)
            renderer = self.renderer
            # a figure still being made for an earlier request must not cover this notice
            renderer._current_render_id += 1
            # the code area shows the picks as they are now, not those of the last figure
            renderer.final_code = textwrap.dedent(code).strip()
            renderer.result_name = RESULT_NAME
            renderer._render_code_outlet()
            renderer.show_embeddable(notification(f"Choose {names} to see the figure."))
            return
        self.renderer.show_code_result(code, RESULT_NAME, on_exception=self._explain_error)

    def force_figure_update(self):
        self.request_figure_update()

    def _used_columns(self):
        """The columns the valid properties use, each once, in the order of the properties."""
        used = []
        for config in self._all_configs():
            if isinstance(config, marrowick.DataframeConfig) and config.is_valid():
                try:
                    columns = config.get_columns()
                except NotImplementedError:
                    continue
                used += [column for column in columns or () if column not in used]
        return used

    def _explain_error(self, exception):
        """A figure that fails over columns whose values plotly cannot draw gets a notice that
        names them and the conversion that draws each (float16 columns, and nullable numbers
        holding <NA>, when the figure failed as plotly express fails over them); any other
        failure shows the stack trace, which names the error and repeats the code."""
        df = self.hobrick.get_current_df()
        df_name = self.hobrick.get_current_df_name()
        float16_failed = _fails_over_float16(exception)
        na_failed = _fails_over_na(exception)
        found = []
        for column in self._used_columns():
            if column in df.columns:
                series = df[column]
                undrawable = _undrawable(series)
                if undrawable is None and float16_failed and series.dtype == np.float16:
                    undrawable = _float16_conversion(df_name, column)
                if undrawable is None and na_failed and _holds_na_among_numbers(series):
                    undrawable = _na_among_numbers_conversion(df_name, series, column)
                if undrawable is not None:
                    found.append((column, *undrawable))
        if not found:
            return None
        said = [f"Column <b>{html.escape(str(column))}</b> holds {what}, which plotly cannot draw in this figure: "
                f"to draw it, {conversion}." for column, what, conversion in found]
        return notification("The figure cannot be drawn. " + " ".join(said)
                            + f"<br>({html.escape(exception_line(exception))})", type="error")

    # -- view

    def _update_layout(self):
        # a property removed, or replaced by a member of its family, closes
        replace_children(self._configs_box, self.configs)

    @closing_together()
    def render(self):
        self.set_title("Plot creator")
        self.note.render()
        self.selector.render()
        self.renderer.render()
        if self.sampling is not None:
            self.sampling.render()
        for config in self.configs:
            config.render()
        self._update_layout()
        figure_type_row = widgets.HBox([self.figure_type_label, self.figure_type_select])
        self.set_content(
            self.note,
            figure_type_row,
            self._configs_box,
            self.selector,
            *([self.sampling] if self.sampling is not None else []),
            self.renderer,
        )
        self.request_figure_update()
