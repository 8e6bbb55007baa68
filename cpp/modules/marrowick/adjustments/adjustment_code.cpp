/*
 * Builds Python source text for Plotly figures and pandas frames by pasting fragments into fixed
 * templates. Nothing is parsed or escaped here, so a fragment must already be valid Python where
 * it lands. The shape templates pass their lines to indented_template for layout, while the other
 * statements are joined directly and keep their blanks as written. No state is kept between calls.
 */
#include "adjustment_code.hpp"

#include <initializer_list>
#include <vector>

namespace marrowick::adjustments {

namespace {

// The result owns its characters, so pieces may point into temporaries of the calling expression.
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (auto piece : pieces) out += piece;
    return out;
}

// Lines of a template: each indented by 16 blanks more than its own indentation, after a
// leading line break, with a line break and 12 blanks at the end.
std::string indented_template(const std::vector<std::pair<int, std::string>>& lines) {
    // textwrap.dedent ignores lines of blanks alone when it seeks the common margin, so the
    // closing 12 blanks do not count: a line with own indentation 0 sets the margin at 16, and
    // deeper lines keep their extra.
    std::string out = "\n";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\n";
        out += std::string(16 + lines[i].first, ' ') + lines[i].second;
    }
    return out + "\n" + std::string(12, ' ');
}

// Closes the enumerate( that the faceted templates leave open, as kFacetKeywords closes
// add_shape(. The +1 there is needed because enumerate counts from 0 and Plotly numbers subplots
// from 1.
const char* const kFacetRows = "._grid_ref):";
const char* const kFacetCells = "for col_idx, col_fig in enumerate(row_figs):";
const char* const kFacetKeywords = ", row=row_idx+1, col=col_idx+1)";

}  // namespace

// ---------------------------------------------------------------- axes

std::string axis_statement(std::string_view figure, std::string_view axis_code, AxisProperty property,
                           std::string_view value_code) {
    bool scene = axis_code == "zaxes";
    std::string prefix = scene ? "zaxis_" : "";
    std::string keywords;
    // The two scale cases ignore value_code; the others need it, or the keyword would have no
    // value. With "zaxes", log_scale gives fig.update_scenes(zaxis_type='log',
    // zaxis_tickformat='.1e').
    switch (property) {
        case AxisProperty::tickangle: keywords = joined({prefix, "tickangle=", value_code}); break;
        case AxisProperty::linear_scale: keywords = prefix + "type='linear'"; break;
        case AxisProperty::log_scale: keywords = prefix + "type='log', " + prefix + "tickformat='.1e'"; break;
        case AxisProperty::dtick: keywords = joined({prefix, "dtick=", value_code}); break;
        case AxisProperty::title_text: keywords = joined({prefix, "title_text=", value_code}); break;
    }
    std::string method = scene ? "scenes" : std::string(axis_code);
    return joined({figure, ".update_", method, "(", keywords, ")"});
}

std::string date_range_selectors_statement(std::string_view figure) {
    // Each entry but the last carries its own comma, because the loop adds just a line break and
    // blanks.
    static const char* const buttons[] = {
        R"(dict(label="1m", count=1, step="month", stepmode="backward"),)",
        R"(dict(label="6m", count=6, step="month", stepmode="backward"),)",
        R"(dict(label="YTD", count=1, step="year", stepmode="todate"),)",
        R"(dict(label="1y", count=1, step="year", stepmode="backward"),)",
        R"(dict(step="all"))",
    };
    std::string out = joined({figure, ".update_layout(xaxis_rangeselector_buttons=list(["});
    for (const char* button : buttons) out += "\n" + std::string(16, ' ') + button;
    return out + "\n" + std::string(12, ' ') + "]))";
}

// ---------------------------------------------------------------- sampling

std::string with_thousands_separators(long long n) {
    bool negative = n < 0;
    // Unsigned negation also covers the smallest long long, whose magnitude does not fit a long
    // long.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(n) : n;
    std::string digits = std::to_string(magnitude), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // The count includes the current digit: 1234567 gets commas at i = 1 (6 left) and i = 4 (3
        // left), giving 1,234,567. Testing i keeps 100000 from starting with a comma.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

std::string sampling_message(long long row_limit) {
    std::string limit = with_thousands_separators(row_limit);
    return "Your dataframe has more than " + limit +
           " rows which can lead to long loading times for the plots. Therefore, we randomly sampled " + limit +
           " rows. If you want you can remove the sampling. Alternatively, you might want to filter or aggregate "
           "the data manually before plotting it.";
}

std::string sampling_step(std::string_view row_limit, std::string_view seed) {
    // Here the limit is code, so it must have no thousands separators: a comma would end the n
    // argument. sort_index brings the randomly drawn rows back into index order.
    return joined({".sample(n=", row_limit, ", replace=False, random_state=", seed, ").sort_index()"});
}

// ---------------------------------------------------------------- shapes

std::string rectangle_template(std::string_view figure, const ShapeCorners& c, std::string_view fillcolor_literal,
                               std::string_view opacity, bool faceted) {
    std::string call = joined({figure, ".add_shape(type='rect', x0=", c.x0, ", x1=", c.x1, ", y0=", c.y0,
                               ", y1=", c.y1, ", fillcolor=", fillcolor_literal, ","});
    std::string rest = joined({"opacity=", opacity, ", xref='x', yref='y', layer='below'"});
    // The 19 blanks are mere layout inside an open parenthesis, and 27 below is 8 + 19. The loop's
    // 0, 4 and 8 are Python block nesting and must stay in step.
    if (!faceted) return indented_template({{0, call}, {19, rest + ")"}});
    return indented_template({{0, joined({"for row_idx, row_figs in enumerate(", figure, kFacetRows})},
                              {4, kFacetCells},
                              {8, call},
                              {27, rest + kFacetKeywords}});
}

std::string line_template(std::string_view figure, const ShapeCorners& c, std::string_view opacity,
                          std::string_view color_literal, std::string_view width, std::string_view dash_literal,
                          bool faceted) {
    std::string call = joined({figure, ".add_shape(type='line', x0=", c.x0, ", x1=", c.x1, ", y0=", c.y0,
                               ", y1=", c.y1, ", opacity=", opacity, ","});
    std::string style =
        joined({"line=dict(color=", color_literal, ", width=", width, ", dash=", dash_literal, "),"});
    std::string refs = "xref='x', yref='y', layer='above'";
    // refs comes last because it takes the closing parenthesis, or the row and col keywords that
    // end the call.
    if (!faceted) return indented_template({{0, call}, {20, style}, {20, refs + ")"}});
    return indented_template({{0, joined({"for row_idx, row_figs in enumerate(", figure, kFacetRows})},
                              {4, kFacetCells},
                              {8, call},
                              {28, style},
                              {28, refs + kFacetKeywords}});
}

// ---------------------------------------------------------------- export and candlestick

std::string static_image_statement(std::string_view figure, std::string_view file_name_literal) {
    // No format is passed, so Plotly infers it from the file name's extension.
    return joined({figure, ".write_image(", file_name_literal, ")"});
}

std::string json_statement(std::string_view figure, std::string_view file_name_literal) {
    return joined({"import plotly.io as pio\npio.write_json(", figure, ", ", file_name_literal, ")"});
}

std::string candlestick_statement(std::string_view figure, std::string_view df, const CandlestickColumns& c) {
    // df is pasted five times, so an expression given for it is evaluated five times. The name go
    // must already be imported where the code runs.
    std::string indent(16, ' ');
    return joined({figure, ".add_trace(go.Candlestick(\n", indent, "x=", df, "[", c.date, "], open=", df, "[",
                   c.open, "], high=", df, "[", c.high, "],\n", indent, "low=", df, "[", c.low, "], close=", df,
                   "[", c.close, "]))"});
}

}  // namespace marrowick::adjustments
