// Catalogue rows: the select keyword configurations (SingleselectKwarg, the colour theme
// and scale selects, BooleanKwarg, SingleselectStringKwarg and their rows), with their
// option lists as tables. One ClassRow per class (see catalogue.hpp and docs/marrowick.md);
// the module creates them in the order of statements.cpp. The base's behaviour is in
// keyword_select.cpp.
#include "keyword_bases.hpp"

namespace marrowick {

// ---------------------------------------------------------------- option lists

// Values written as code (has_string_value False): None, True/False, or texts that carry their quotes.
static const Options BOX_NOTCH = {{"Show straight box", false}, {"Show notches", true}};
// The list is a template argument of options_body, so it has to stay a named object with static
// storage duration. Its values are booleans: choosing the second entry gives box=True.
static const Options VIOLIN_BOX = {{"Do not show box plot", false}, {"Show box plot inside violins", true}};
// Two texts and a boolean share this list, so the texts bring their own quotes: the code reads
// points='outliers', points='all' or points=False. Under has_string_value True the False would
// become a text as well.
static const Options DATA_POINTS = {
    {"Only show outliers", "'outliers'"}, {"Show all points", "'all'"}, {"Show no points", false}};
// Shared by barnorm and groupnorm, so an edit shows up in both selects. A nullptr in the second
// place is the value None: No normalization adds no keyword, while Percentage gives
// barnorm='percent'.
static const Options NORMALIZATION = {
    {"No normalization", nullptr}, {"Fraction", "'fraction'"}, {"Percentage", "'percent'"}};
// The inner quotes belong to the value: OLS gives trendline='ols', whereas a bare ols would be
// read as a variable name.
static const Options TRENDLINE = {
    {"No trendline", nullptr},
    {"OLS: ordinary least squares", "'ols'"},
    {"LoWeSS: locally weighted scatterplot smoothing line", "'lowess'"}};
// The quoted part has to match plotly's histnorm name letter for letter, including the space in
// 'probability density'; the label is free text.
static const Options HISTOGRAM_NORMALIZATION = {
    {"No normalization", nullptr},         {"Percentage", "'percent'"}, {"Probability", "'probability'"},
    {"Density", "'density'"}, {"Probability density", "'probability density'"}};
// No entry is None, so each choice writes the keyword, for example branchvalues='remainder'.
static const Options TREEMAP_BRANCH_VALUES = {
    {"Relative to current level (fill)", "'total'"}, {"Relative to total sum", "'remainder'"}};
// A default_value has to equal a value and not a label: the boolean true, not the text "True". The
// row of CumulativeSumOfValues has no body, so its options come from its base class.
static const Options BOOLEAN = {{"True", true}, {"False", false}};

// Values written as string literals (has_string_value True); a plain entry is its own label.
static const Options THEMES = {{nullptr, "ggplot2"},      {nullptr, "seaborn"},     {nullptr, "plotly"},
                               {nullptr, "plotly_white"}, {nullptr, "plotly_dark"}, {nullptr, "presentation"},
                               {nullptr, "xgridoff"},     {nullptr, "none"}};
// Here nullptr stands in the first place and means a missing label; in the second place, as in
// TRENDLINE, it is the value None. The values carry no inner quotes, because writing them as
// string literals adds the quotes.
static const Options LINE_SHAPES = {{nullptr, "linear"}, {nullptr, "spline"}};
// Choosing auto writes render_mode with that text; it does not leave the keyword out as a None
// value would.
static const Options RENDER_MODES = {{nullptr, "auto"}, {nullptr, "svg"}, {nullptr, "webgl"}};
// The user sees the full words, while the code gets the one-letter names that plotly express
// takes: vertical puts "v" into orientation.
static const Options BAR_ORIENTATIONS = {{"horizontal", "h"}, {"vertical", "v"}};
// In plotly, relative stacks the bars, overlay draws them over one another and group sets them
// side by side.
static const Options BAR_MODES = {{nullptr, "relative"}, {nullptr, "overlay"}, {nullptr, "group"}};
// AnyPlotColorGroupMode binds this list, and the strip, box and violin rows add just their kwarg.
// An entry added here must therefore be valid for stripmode, boxmode and violinmode alike.
static const Options GROUP_MODES = {{"Separate groups", "group"}, {"Overlay groups", "overlay"}};
// The rows for marginal_x and marginal_y have no body, so their options come through their base
// class, and an edit here can reach them too.
static const Options MARGINALS = {
    {"Histogram", "histogram"}, {"Box plot", "box"}, {"Violin plot", "violin"}, {"Rug plot", "rug"}};
// These are plotly's own names for histfunc, so the mean has to be written avg.
static const Options HISTOGRAM_FUNCTIONS = {
    {nullptr, "count"}, {nullptr, "sum"}, {nullptr, "avg"}, {nullptr, "min"}, {nullptr, "max"}};

// ---------------------------------------------------------------- rows

const std::vector<ClassRow>& select_rows() {
    // A row holds the class name, its attributes, its docstring and the function that fills in its
    // methods, in this order. Trailing fields may be left out, but a row with a body and no
    // docstring needs {} in the third place to keep the body in the fourth. Attributes that a row
    // omits are looked up in the base class. The vector is built once, on the first call, even
    // when several threads call.
    static const std::vector<ClassRow> rows = {
        {"SingleselectKwarg",
         {{"kwarg", "TO BE OVERRIDEN"}, {"placeholder", "Choose option"}, {"has_string_value", false},
          {"default_value", nullptr}},
         "A keyword configuration whose value the user picks in one select.\n\n"
         "Subclasses provide:\n"
         "- get_options(): the options, plain values or (label, value) pairs; a value None leaves the keyword out\n"
         "- kwarg: the plotly express keyword that the configuration sets\n"
         "- placeholder: the text of the select while nothing is chosen\n"
         "- default_value: the value chosen when the configuration is created (None: nothing)\n"
         "- has_string_value: True writes the value as a string literal, False writes its text as code",
         &singleselect_kwarg_body},
        {"ColorScaleType", {{"name", "Color: scale type"}, {"description", "Discrete or continuous color scale"}},
         {}, &color_scale_type_body},
        {"GenericColorTheme", {}, {}, &generic_color_theme_body},
        {"ColorContinuousTheme",
         {{"name", "Color: *continuous* theme"}, {"description", "Set theme of scale (palette)"}},
         {}, &color_continuous_theme_body},
        {"BoxNotchStyle",
         {{"name", "Box: notch style"}, {"description", "Display box with notches or not"}, {"kwarg", "notched"}},
         {}, &options_body<BOX_NOTCH>},
        {"FigureAddBoxPlotToViolinPlot",
         {{"name", "Figure: add box plot"}, {"description", "Add box plot to violin"}, {"kwarg", "box"}},
         {}, &options_body<VIOLIN_BOX>},
        {"FigureShowDataPoints",
         {{"name", "Figure: show data points"},
          {"description", "Show ouliers, no data points or all data points"},
          {"kwarg", "points"}},
         {}, &options_body<DATA_POINTS>},
        {"BarNormalizeValues",
         {{"name", "Bar: normalize values"},
          {"description", "Display bar heights as fraction (0 to 1) or percent (0 to 100)"},
          {"kwarg", "barnorm"}},
         {}, &options_body<NORMALIZATION>},
        {"FigureNormalizeGroups",
         {{"name", "Figure: normalize groups"},
          {"description", "Display groups as fraction (0 to 1) or percent (0 to 100)"},
          {"kwarg", "groupnorm"}},
         {}, &options_body<NORMALIZATION>},
        {"Trendline",
         {{"name", "Trendline"}, {"description", "Show a trendline (linear or non-linear)"}, {"kwarg", "trendline"}},
         {}, &options_body<TRENDLINE>},
        {"HistogramNormalization",
         {{"name", "Histogram normalization"}, {"description", "Normalize bar heights"}, {"kwarg", "histnorm"}},
         {}, &options_body<HISTOGRAM_NORMALIZATION>},
        {"TreemapSectorSizeDisplayMode",
         {{"name", "Sector size: display mode"},
          {"description",
           "Calculate size of clusters relative to current level or relative to the total sum (branchvalues)"},
          {"kwarg", "branchvalues"}},
         {}, &options_body<TREEMAP_BRANCH_VALUES>},
        {"BooleanKwarg", {{"placeholder", "Choose state"}},
         "A select keyword configuration that chooses between True and False.\n"
         "Subclasses provide kwarg and optionally default_value.",
         &options_body<BOOLEAN>},
        {"CumulativeSumOfValues",
         {{"name", "Cumulative: sum values"}, {"description", "Show cumulative sum of values"},
          {"kwarg", "cumulative"}}},
        {"LineAddMarkers",
         {{"name", "Line: add markers"}, {"description", "Add markers to data points"}, {"default_value", true}},
         {}, &line_add_markers_body},
        {"SingleselectStringKwarg", {{"has_string_value", true}},
         "A select keyword configuration whose chosen value, a text, is written as a string literal.\n"
         "Subclasses provide get_options(), kwarg and optionally placeholder and default_value."},
        {"FigureTheme",
         {{"name", "Figure: theme"}, {"description", "Set plotly figure theme (template)"}, {"kwarg", "template"},
          {"placeholder", "Choose template"}},
         {}, &options_body<THEMES>},
        {"LineShapeInterpolation",
         {{"name", "Line shape: interpolation"}, {"description", "Smoothen line plot"}, {"kwarg", "line_shape"}},
         {}, &options_body<LINE_SHAPES>},
        {"FigureRenderMode",
         {{"name", "Figure: render mode"}, {"description", "Set render mode"}, {"kwarg", "render_mode"}},
         {}, &options_body<RENDER_MODES>},
        {"BarOrientation",
         {{"name", "Bar: orientation"}, {"description", "Display bars vertically or horizontally"},
          {"kwarg", "orientation"}},
         {}, &options_body<BAR_ORIENTATIONS>},
        {"BarDisplayMode",
         {{"name", "Bar: display mode"},
          {"description", "Set how bars are displayed e.g. stacked or side-by-side (barmode)"},
          {"kwarg", "barmode"}, {"config_family", "barmode"}},
         {}, &options_body<BAR_MODES>},
        {"AnyPlotColorGroupMode", {{"name", "Color: group mode"}},
         "The group mode of the colour groups: separate or overlaid. Subclasses provide kwarg.",
         &options_body<GROUP_MODES>},
        {"StripPlotColorGroupMode", {{"kwarg", "stripmode"}}},
        {"BoxPlotColorGroupMode", {{"kwarg", "boxmode"}}},
        {"ViolinPlotColorGroupMode", {{"kwarg", "violinmode"}}},
        {"FigureMarginalDistribution",
         {{"name", "Figure: marginal distribution"}, {"description", "Add a marginal distribution to the plot"},
          {"kwarg", "marginal"}},
         {}, &options_body<MARGINALS>},
        {"XAxisMarginalDistribution",
         {{"name", "xAxis: marginal distribution"}, {"description", "Add a marginal distribution of the x values"},
          {"kwarg", "marginal_x"}}},
        {"YAxisMarginalDistribution",
         {{"name", "yAxis: marginal distribution"}, {"description", "Add a marginal distribution of the y values"},
          {"kwarg", "marginal_y"}}},
        {"HistogramAggregationFunction",
         {{"name", "Histogram: aggregation function"},
          {"description", "Apply aggregation function to bins (default: count)"},
          {"kwarg", "histfunc"}},
         {}, &options_body<HISTOGRAM_FUNCTIONS>},
    };
    // The reference is to a static object, so it stays valid until the program ends and callers
    // need no copy.
    return rows;
}

}  // namespace marrowick
