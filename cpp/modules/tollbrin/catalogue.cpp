/*
 * Builds the text of pandas pivot calls, sorts their failures into explanations and escapes text
 * for HTML. Keyword fragments each start with a comma, so they can be joined and placed directly
 * after the frame name in either call builder. The functions keep no state and work only on their
 * arguments and the constant tables.
 */
#include "catalogue.hpp"

namespace tollbrin {

namespace {

// Texts of the TypeError that pandas >= 2 raises where older releases raised
// "No numeric types to aggregate": an aggregation that needs numbers over text or categories.
constexpr std::array<std::string_view, 7> NON_NUMERIC_TYPE_ERRORS{
    "agg function failed",                          // object columns
    "does not support operation",                   // the str dtype of pandas 3
    "does not support reduction",                   // string and arrow dtypes
    "Cannot perform reduction",                     // string dtype of pandas 2
    "Could not convert",                            // numeric conversion of text
    "category dtype does not support aggregation",  // categorical columns: mean, median, std ...
    "category type does not support",               // categorical columns: sum, prod, skew
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

// With a Values column, "size" gives "len"; without one it gives nullptr. "mad" has no separate
// entry for that case and gives its lambda both times. An unknown value also returns nullptr, just
// like a row without code.
const char* aggregation_code(std::string_view value, bool with_values) {
    for (const auto& row : AGGREGATIONS)
        if (value == row.value) return with_values && row.code_with_values ? row.code_with_values : row.code;
    return nullptr;
}

std::string pivot_code(std::string_view df_name, std::string_view kwargs_code, bool returns_series,
                       std::string_view method_code) {
    std::string code = "pd.pivot_table(";
    code += df_name;
    code += kwargs_code;
    // A Series has no style accessor, hence the conversion to a frame first.
    code += returns_series ? ").to_frame(name='value').style" : ").style";
    code += method_code;
    return code;
}

// The head call binds to the end of df_name, so that text must be a name or an expression that
// takes a method call.
std::string trial_expression(std::string_view df_name, std::string_view kwargs_code) {
    std::string code = "pd.pivot_table(";
    code += df_name;
    code += ".head(10)";
    code += kwargs_code;
    code += ")";
    return code;
}

std::string kwarg_fragment(std::string_view kwarg, std::string_view value_code) {
    std::string code = ", ";
    code += kwarg;
    code += "=";
    code += value_code;
    return code;
}

// The order decides: the non-numeric texts are tested first, then any KeyError counts as a missing
// column whatever its message.
Explanation explain(std::string_view message, bool is_type_error, bool is_key_error, bool is_value_error,
                    bool has_values) {
    const Explanation non_numeric =
        has_values ? Explanation::NonNumericAggregation : Explanation::NonNumericWithoutValues;
    if (contains(message, "No numeric types to aggregate")) return non_numeric;
    if (is_type_error)
        for (auto text : NON_NUMERIC_TYPE_ERRORS)
            if (contains(message, text)) return non_numeric;
    if (is_key_error) return Explanation::MissingColumn;
    // Two separate parts are matched because the column's name stands between them in the message.
    if (is_value_error && contains(message, "Grouper for") && contains(message, "not 1-dimensional"))
        return Explanation::MultipleDimensions;
    return Explanation::StackTrace;
}

// Must list the same characters as the switch in html_escape.
bool needs_html_escape(std::string_view text) {
    return text.find_first_of("&<>\"'") != std::string_view::npos;
}

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    // A single pass never escapes its own output: "a<b" becomes "a&lt;b", while an incoming "&lt;"
    // becomes "&amp;lt;".
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#x27;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace tollbrin
