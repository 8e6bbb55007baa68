// Catalogue rows: the colour, style, hint and range configurations (ColorDiscreteTheme,
// LineTypeTheme, MarkTheme, the style-for-value and label/order dictionaries, HTMLHint and
// its hints, the min/max range configurations).
// One ClassRow per class (see catalogue.hpp and docs/marrowick.md); the module creates
// them in the order of statements.cpp. The behaviour is in colour_configs.cpp and
// style_configs.cpp.
#include "style_configs.hpp"

namespace marrowick {

// Shared by the x, y and z range rows, so a new wording changes the help text of all three. The
// color range row has its own description because it limits a color scale and not an axis. The
// pointer is initialised with a constant, so it is set before any code runs.
static const char* AXIS_RANGE = "Set the minimum and maximum values of the axis";

// Gives the same table on each call, built on the first one. A row holds data and a pointer to its
// body function; no Python class is created here. Two class names are also looked up as texts in
// style_configs.cpp: FakeDoorDemandTest and AnyDimensionMinMaxRangeKwarg pass their own name to
// created() to reach the base constructor, so renaming either row means changing that text too.
const std::vector<ClassRow>& style_rows() {
    // The line, mark, label and order rows have no kwarg, because their bodies take the keyword
    // from an EditorConfig. The hints depend on html, which is read when the hint is rendered:
    // TreemapHint sets it in its row, while FakeDoorDemandTest fills it per object from the name,
    // so Animation_DemandTest needs no html. The range rows differ just in texts and kwarg: with 0
    // and 5 typed in, XAxisMinMaxRange gives range_x=(0, 5).
    static const std::vector<ClassRow> rows = {
        {"ColorDiscreteTheme",
         {{"name", "Color: *discrete* theme"}, {"description", "Choose or create theme (palette, sequence)"}},
         {}, &color_discrete_theme_body},
        {"LineTypeTheme",
         {{"name", "Line type: theme"}, {"description", "Set theme of styles (line dash sequence)"}},
         {}, &line_type_theme_body},
        {"MarkTheme",
         {{"name", "Mark: theme"}, {"description", "Set theme of styles (symbol sequence)"}},
         {}, &mark_theme_body},
        {"ColorStyleForDiscreteValue",
         {{"name", "Color: style for *discrete* value"},
          {"description", "Set hex or CSS color for individual values (map)"}},
         "Set a color for individual discrete values of the color column: either enter the\n"
         "key-value pairs of a dictionary (value to hex or CSS color) or choose a variable that\n"
         "holds such a dictionary.",
         &color_style_for_discrete_value_body},
        {"LineTypeStyleForValue",
         {{"name", "Line type: style for value"}, {"description", "Set style for individual values (line_dash_map)"}},
         {}, &line_type_style_for_value_body},
        {"MarkStyleForValue",
         {{"name", "Mark: style for value"}, {"description", "Set style for individual values (symbol_map)"}},
         {}, &mark_style_for_value_body},
        {"FigureColumnLabels",
         {{"name", "Figure: column labels"}, {"description", "Rename column labels"}},
         {}, &figure_column_labels_body},
        {"FigureCategoryOrders",
         {{"name", "Figure: category orders"},
          {"description", "Set *exact* order for column values e.g. in axis or legend"}},
         {}, &figure_category_orders_body},
        {"HTMLHint", {{"html", "TO BE OVERRIDEN"}},
         "A configuration that only shows a hint in HTML and adds no code.\n\n"
         "Subclasses provide:\n"
         "- name: the label in the property search\n"
         "- description (optional): the help text in the property search\n"
         "- html: the hint",
         &html_hint_body},
        {"TreemapHint",
         {{"name", "Treemap: hint"},
          {"html",
           "\n        <p>Per default the sector size is the row count for each cluster.</p>"
           "\n        <p>You can click on clusters to zoom in and click on the top to zoom out.</p>\n    "}}},
        {"TreemapAggregationFunctionHint",
         {{"name", "Treemap: aggregation function"},
          {"description", "Use min, mean, max, median as groupby function"},
          {"html",
           "\n        <p>A treemap does not support aggregation functions like min, mean, max or median.</p>"
           "\n        <p>The sector size is calculated either via the row count or the sum of the <b>sector size</b> "
           "column.</p>"
           "\n        <p>Maybe you can achieve your goal with a box plot or a bar chart?</p>\n    "}}},
        {"FakeDoorDemandTest", {},
         "A plotting feature that is not supported yet: the hint names it and offers a mail link\n"
         "to request it.\n\n"
         "Subclasses provide name (the feature) and description.",
         &fake_door_demand_test_body},
        {"Animation_DemandTest", {{"name", "Figure: add animation"}, {"description", "Add one or more animations"}}},
        {"AnyDimensionMinMaxRangeKwarg", {{"kwarg", "TO BE OVERRIDEN"}},
         "A keyword configuration whose value is the pair of a minimum and a maximum, typed into\n"
         "two fields.\n\n"
         "Subclasses provide name, description and kwarg (the plotly express keyword).",
         &min_max_range_body},
        {"XAxisMinMaxRange", {{"name", "xAxis: min & max range"}, {"description", AXIS_RANGE}, {"kwarg", "range_x"}}},
        {"YAxisMinMaxRange", {{"name", "yAxis: min & max range"}, {"description", AXIS_RANGE}, {"kwarg", "range_y"}}},
        {"ZAxisMinMaxRange", {{"name", "zAxis: min & max range"}, {"description", AXIS_RANGE}, {"kwarg", "range_z"}}},
        {"ColorContinuousThemeRange",
         {{"name", "Color: continuous theme range"},
          {"description", "Set the minimum and maximum values of color scale"},
          {"kwarg", "range_color"}}},
    };
    // The table is const and outlives the call, so a caller may keep the reference.
    return rows;
}

}  // namespace marrowick
