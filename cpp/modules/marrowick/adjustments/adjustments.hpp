// The figure and data adjustments: the bodies of their classes, one function per class
// (or per family base), for the rows of adjustment_rows.cpp.
#pragma once

#include "../catalogue.hpp"

#include <string>

namespace marrowick {

// ---------------------------------------------------------------- shared by the glue files

// A widget callback that ignores what the widget passes and asks for a new figure.
Obj figure_update_callback(handle self);

// User text to C++ and back without loss (lone surrogates included).
inline std::string utf8(handle obj) { return lossless_utf8(nb::str(obj)); }
inline Obj code_str(const std::string& code) { return str_from_utf8(code); }

// ---------------------------------------------------------------- axes and layout (axes.cpp)

// The five per-axis bases, in the order of the module: rotation, linear scale, log scale,
// distance between ticks, title.
void axis_rotate_labels_body(Class& cls);
void axis_linear_scale_body(Class& cls);
void axis_log_scale_body(Class& cls);
void axis_distance_between_ticks_body(Class& cls);
void axis_title_body(Class& cls);

void x_axis_category_order_body(Class& cls);
void x_axis_type_body(Class& cls);
void x_axis_range_slider_body(Class& cls);
void x_axis_date_range_selectors_body(Class& cls);
void figure_auto_size_body(Class& cls);
void legend_title_body(Class& cls);

// ---------------------------------------------------------------- frame and figure (figure_data.cpp)

void sampling_body(Class& cls);
void figure_export_as_static_image_body(Class& cls);
void figure_export_as_json_body(Class& cls);
void shape_draw_rectangle_body(Class& cls);
void shape_draw_line_body(Class& cls);
void candlestick_properties_body(Class& cls);

}  // namespace marrowick
