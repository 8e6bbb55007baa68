// The keyword configuration bases: the bodies of their classes, one function per
// class, for the rows of text_number_rows.cpp, select_rows.cpp and column_rows.cpp.
#pragma once

#include "../catalogue.hpp"

#include <utility>
#include <vector>

namespace marrowick {

// The keyword entry of a code record: the keyword, "=" and the value code, both
// texts joined as they are (str.format, so no text is re-encoded on the way).
Obj keyword_text(handle kwarg, handle value_code);

// ---------------------------------------------------------------- text fields (keyword_text.cpp)

void textfield_kwarg_body(Class& cls);            // TextfieldKwarg
void positive_integer_kwarg_body(Class& cls);     // PositiveIntegerKwarg
void float_between_0_and_1_kwarg_body(Class& cls);  // FloatBetween0And1Kwarg

// ---------------------------------------------------------------- selects (keyword_select.cpp)

void singleselect_kwarg_body(Class& cls);         // SingleselectKwarg
void line_add_markers_body(Class& cls);           // LineAddMarkers

// One entry of an option list: a plain value (label nullptr: the select shows the
// value itself) or a (label, value) pair. Values are None, True/False, texts or a
// module constant.
struct Option {
    const char* label;
    Value value;
};
using Options = std::vector<Option>;

// The option list as the Python list that get_options() returns (a new list each call).
Obj options_to_python(const Options& options);

// A body defining get_options() to return a new list of `options`, for a row:
//   {"BoxNotchStyle", {...}, {}, &options_body<BOX_NOTCH_OPTIONS>}
template <const Options& options>
void options_body(Class& cls) {
    cls.def("get_options", [](Obj) { return options_to_python(options); });
}

// ---------------------------------------------------------------- columns (keyword_columns.cpp)

void single_dataframe_column_kwarg_body(Class& cls);     // SingleDataframeColumnKwarg
void y_axis_with_single_column_body(Class& cls);         // YAxisWithSingleColumn
void x_axis_with_maybe_sort_column_body(Class& cls);     // XAxisWithMaybeSortColumn
void multiple_dataframe_columns_kwarg_body(Class& cls);  // MultipleDataframeColumnsKwarg
void y_axis_with_multiple_columns_body(Class& cls);      // YAxisWithMultipleColumns
void hover_info_columns_body(Class& cls);                // HoverInfoColumns

// ---------------------------------------------------------------- colour rows

// The colour scale and colour theme configurations have their rows in these tables
// (ColorContinuousThemeMidpoint with the text fields; ColorScaleType, GenericColorTheme
// and ColorContinuousTheme with the selects) and their behaviour with the colour
// configurations (colour_configs.cpp).
void color_continuous_theme_midpoint_body(Class& cls);
void color_scale_type_body(Class& cls);
void generic_color_theme_body(Class& cls);
void color_continuous_theme_body(Class& cls);

}  // namespace marrowick
