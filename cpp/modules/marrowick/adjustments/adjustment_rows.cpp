// Catalogue rows: the figure and data adjustments (Sampling, the figure exports, the axis
// adjustments and their per-axis families, shapes, auto-size, legend title, range slider,
// date range selectors, CandlestickProperties).
// One ClassRow per class (see catalogue.hpp and docs/marrowick.md); the module creates
// them in the order of statements.cpp. The behaviour is in axes.cpp and figure_data.cpp.
#include "adjustments.hpp"

namespace marrowick {

// The argument has to be a string literal, because the text is joined by placing literals side by
// side at compile time; a variable would not build. For example, "the title text" gives "Adjusts
// the title text of one axis. Base of the x, y and z rows, which provide:" followed by the two
// list items. The five AnyAxis rows share this text, so one edit here changes five docs, and a new
// list item must hold for the x, y and z rows of every family.
#define QVX_AXIS_BASE_DOC(what)                                                                   \
    "Adjusts " what " of one axis. Base of the x, y and z rows, which provide:\n"              \
    "- axis_name: the axis as the user reads it (\"xAxis\"), the first part of the row's name\n" \
    "- axis_code: the suffix of the figure's update method for that axis (\"xaxes\" for\n"       \
    "  update_xaxes); the 3-D z axis (\"zaxes\") is updated through the figure's scenes"

// A row holds the class name, its attributes, its doc and the function that adds its methods;
// trailing parts may be left out. The x, y and z rows and FigureExportAsPlotlyFile have no
// function and supply attributes for inherited methods. Attribute names are a contract with those
// methods: axis_name and axis_code are read in axes.cpp, _file_extension and default_opacity in
// figure_data.cpp. The AnyAxis class names must match AXIS_BASES in axes.cpp. The axis rows carry
// no "name", since axis_init_subclass builds it: "xAxis" and ": title" give "xAxis: title".
const std::vector<ClassRow>& adjustment_rows() {
    static const std::vector<ClassRow> rows = {
        {"Sampling", {{"show_in_config_selector", false}},
         "Samples the rows of the current data frame when it has more rows than the option\n"
         "\"plotly.row_limit\": the figure is drawn from a seeded random sample of that many rows,\n"
         "and a warning offers to remove the sampling. Not offered in the configuration selector.",
         &sampling_body},
        {"FigureExportAsStaticImage",
         {{"name", "Figure: export as static image"},
          {"description", "Save image as png, jpeg, jpg, svg, pdf, webp"},  // the formats kaleido writes
          {"can_be_added_multiple_times", true}},
         {}, &figure_export_as_static_image_body},
        {"FigureExportAsJSON",
         {{"name", "Figure: export as JSON file"}, {"description", "Save .json file"}, {"_file_extension", ".json"}},
         {}, &figure_export_as_json_body},
        {"FigureExportAsPlotlyFile",
         {{"name", "Figure: export as .plotly file"},
          {"description", "Save figure for plotly chart editor"},
          {"_file_extension", ".plotly"}}},
        {"XAxisCategoryOrder",
         {{"name", "xAxis: category order"},
          {"description", "Sort values on xAxis alphabetically or by bar height - ascending or descending"}},
         {}, &x_axis_category_order_body},
        {"XAxisType",
         {{"name", "xAxis: type"}, {"description", "Set type to linear, logarithmic, categorical, or date"}},
         {}, &x_axis_type_body},
        {"ShapeDrawRectangle",
         {{"name", "Shape: draw rectangle"},
          {"description", "Add rectangle as geometric overlay on top of the figure"},
          {"can_be_added_multiple_times", true},
          {"default_opacity", 0.8}},
         {}, &shape_draw_rectangle_body},
        {"ShapeDrawLine",
         {{"name", "Shape: draw line"},
          {"description", "Add line as geometric overlay on top of the figure"},
          {"can_be_added_multiple_times", true},
          {"default_opacity", 0.8}},
         {}, &shape_draw_line_body},

        {"AnyAxisRotateAxisLabels", {{"description", "Rotate text of axis marks (tickangle)"}},
         QVX_AXIS_BASE_DOC("the angle of the tick labels"), &axis_rotate_labels_body},
        {"XAxisRotateAxisLabels", {{"axis_name", "xAxis"}, {"axis_code", "xaxes"}}},
        {"YAxisRotateAxisLabels", {{"axis_name", "yAxis"}, {"axis_code", "yaxes"}}},
        {"ZAxisRotateAxisLabels", {{"axis_name", "zAxis"}, {"axis_code", "zaxes"}}},
        {"AnyAxisLinearScale", {{"description", "Set axis to be in linear scale (type)"}},
         QVX_AXIS_BASE_DOC("the linear scale"), &axis_linear_scale_body},
        {"XAxisLinearScale", {{"axis_name", "xAxis"}, {"axis_code", "xaxes"}}},
        {"YAxisLinearScale", {{"axis_name", "yAxis"}, {"axis_code", "yaxes"}}},
        {"ZAxisLinearScale", {{"axis_name", "zAxis"}, {"axis_code", "zaxes"}}},
        {"AnyAxisLogScale", {{"description", "Set axis to be in logarithmic scale (type)"}},
         QVX_AXIS_BASE_DOC("the logarithmic scale"), &axis_log_scale_body},
        {"XAxisLogScale", {{"axis_name", "xAxis"}, {"axis_code", "xaxes"}}},
        {"YAxisLogScale", {{"axis_name", "yAxis"}, {"axis_code", "yaxes"}}},
        {"ZAxisLogScale", {{"axis_name", "zAxis"}, {"axis_code", "zaxes"}}},
        {"AnyAxisDistanceBetweenTicks", {{"description", "Set interval between axis ticks (dtick)"}},
         QVX_AXIS_BASE_DOC("the distance between ticks"), &axis_distance_between_ticks_body},
        {"XAxisDistanceBetweenTicks", {{"axis_name", "xAxis"}, {"axis_code", "xaxes"}}},
        {"YAxisDistanceBetweenTicks", {{"axis_name", "yAxis"}, {"axis_code", "yaxes"}}},
        {"ZAxisDistanceBetweenTicks", {{"axis_name", "zAxis"}, {"axis_code", "zaxes"}}},
        {"AnyAxisTitle", {{"description", "Set title of axis (title_text)"}},
         QVX_AXIS_BASE_DOC("the title text"), &axis_title_body},
        {"XAxisTitle", {{"axis_name", "xAxis"}, {"axis_code", "xaxes"}}},
        {"YAxisAxisTitle", {{"axis_name", "yAxis"}, {"axis_code", "yaxes"}}},
        {"ZAxisAxisTitle", {{"axis_name", "zAxis"}, {"axis_code", "zaxes"}}},

        {"FigureAutoSize",
         {{"name", "Figure: auto-size"},
          {"description", "Toggle plotly autoscaling of figure size when resizing the browser window (autosize)"}},
         {}, &figure_auto_size_body},
        {"LegendTitle", {{"name", "Legend: title"}, {"description", "Set title text for legend"}}, {},
         &legend_title_body},
        {"XAxisRangeSlider", {{"name", "xAxis: range slider"}, {"description", "Show a range slider"}}, {},
         &x_axis_range_slider_body},
        {"XAxisDefaultDateRangeSelectors",
         {{"name", "xAxis: date range selectors"},
          {"description", "Show range selectors e.g. 1 month, 6 months, 1 year, YTD, all"}},
         {}, &x_axis_date_range_selectors_body},
        {"CandlestickProperties", {{"name", "Candlestick properties"}, {"description", ""}}, {},
         &candlestick_properties_body},
    };
    // The table is a function-local static, so it is built on the first call, once even if several
    // threads make that call together, and later calls return the same vector. The reference stays
    // valid until static objects are destroyed at exit, and pointers to rows stay good because the
    // const vector is never resized. Building it on first use also means that code running during
    // static initialisation in another source file gets a complete table.
    return rows;
}

#undef QVX_AXIS_BASE_DOC

}  // namespace marrowick
