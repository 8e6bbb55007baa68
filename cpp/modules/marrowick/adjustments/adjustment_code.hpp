// Code text of the figure and data adjustments. Plain C++: no Python objects.
//
// Every value arrives as the text that goes into the code (a literal already made by
// string_to_code, or the user's code as typed) and is inserted unchanged.
#pragma once

#include <string>
#include <string_view>

namespace marrowick::adjustments {

// ---------------------------------------------------------------- axes

// The property that a per-axis configuration sets.
enum class AxisProperty { tickangle, linear_scale, log_scale, dtick, title_text };

// `<figure>.update_<axis_code>(<keywords>)`. Plotly figures have no update method for the
// 3-D z axis: for axis_code "zaxes" the statement is `<figure>.update_scenes(...)` with
// every keyword prefixed "zaxis_".
std::string axis_statement(std::string_view figure, std::string_view axis_code, AxisProperty property,
                           std::string_view value_code = {});

// The seven-line statement of the default date range selector buttons (1m, 6m, YTD, 1y, all).
std::string date_range_selectors_statement(std::string_view figure);

// ---------------------------------------------------------------- sampling

// The decimal digits of n with a comma between groups of three, counted from the right.
std::string with_thousands_separators(long long n);

// The sampling message, the limit written with thousands separators in both places.
std::string sampling_message(long long row_limit);

// ".sample(n=<limit>, replace=False, random_state=<seed>).sort_index()"
std::string sampling_step(std::string_view row_limit, std::string_view seed);

// ---------------------------------------------------------------- shapes

struct ShapeCorners {
    std::string_view x0, x1, y0, y1;  // code as typed
};

// The add_shape statement of a rectangle (below the traces) or a line (above the traces),
// before indentation is settled: a leading line break, every line indented 16 blanks more
// than it ends up, and a line break with 12 blanks at the end. The caller removes the
// common indentation and strips the ends (textwrap.dedent(...).strip()). A faceted figure
// gets the loop over plotly's grid of subplots.
std::string rectangle_template(std::string_view figure, const ShapeCorners& corners,
                               std::string_view fillcolor_literal, std::string_view opacity, bool faceted);
std::string line_template(std::string_view figure, const ShapeCorners& corners, std::string_view opacity,
                          std::string_view color_literal, std::string_view width, std::string_view dash_literal,
                          bool faceted);

// ---------------------------------------------------------------- export and candlestick

// `<figure>.write_image(<name>)`
std::string static_image_statement(std::string_view figure, std::string_view file_name_literal);
// "import plotly.io as pio\npio.write_json(<figure>, <name>)"
std::string json_statement(std::string_view figure, std::string_view file_name_literal);

// The three-line add_trace(go.Candlestick(...)) statement over the frame's columns.
struct CandlestickColumns {
    std::string_view date, open, high, low, close;  // column literals
};
std::string candlestick_statement(std::string_view figure, std::string_view df, const CandlestickColumns& columns);

}  // namespace marrowick::adjustments
