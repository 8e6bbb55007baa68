// The pivot table view's fixed data and its pure logic: the property catalogue,
// the aggregation functions, the explanation texts, the assembly of the pivot
// code and the recognition of the failures the view explains. No Python object
// is used here; tollbrin.cpp turns the rows into classes and widgets.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tollbrin {

inline constexpr const char* CONFIG_TYPE_KWARGS = "kwargs";
inline constexpr const char* CONFIG_TYPE_METHOD = "code";
inline constexpr const char* CONFIG_TYPE_HINT = "hint";
inline constexpr const char* LABEL_WIDTH = "180px";
inline constexpr const char* ABSTRACT = "TO BE OVERRIDEN";
inline constexpr const char* METAINFO_PREFIX = "tollbrin_config_";

inline constexpr const char* ERROR_MESSAGE_NONNUMERIC_AGGREGATION =
    "You have selected a non-numeric column for the 'Values' property.<br>\n"
    "<br>\n"
    "Please add the property 'Aggregation function' to the UI and specify an aggregation function that can be "
    "applied to non-numeric columns, e.g. 'Count (size)', 'First value', or 'Last value'.";

// Without a Values column pandas aggregates every column that is neither a Columns
// nor a Rows column; the same failure then has another cause and other remedies.
inline constexpr const char* ERROR_MESSAGE_NONNUMERIC_AGGREGATION_WITHOUT_VALUES =
    "No column is chosen for the 'Values' property, so the pivot table aggregates every column that is not used "
    "for 'Columns' or 'Rows', and some of these columns are not numeric.<br>\n"
    "<br>\n"
    "Please choose a numeric column with the property 'Values', or an aggregation function that can be applied "
    "to non-numeric columns with the property 'Aggregation function', e.g. 'Count (size)', 'First value', or "
    "'Last value'.";

inline constexpr const char* ERROR_MESSAGE_COLUMN_DOES_NOT_EXIST_ANYMORE =
    "One of the columns that you use does not exist in the dataframe any more.<br>\n"
    "This usually happens when you changed the dataframe and then switched back to the Pivot Table view.<br>\n"
    "<br>\n"
    "Now, you have 2 options:<br>\n"
    "1) Undo your dataframe changes<br>\n"
    "2) Reset the Pivot Table UI with the button below:";

inline constexpr const char* ERROR_MESSAGE_COLUMN_IN_MULTIPLE_DIMENSIONS =
    "You have selected a column for multiple dimensions e.g. for 'Columns', 'Rows' or 'Values'.<br>\n"
    "This is (usually) not allowed because columns should only be used in 1 dimension.<br>\n"
    "<br>\n"
    "Please remove the column that is used in multiple dimensions from at least 1 dimension.";

// What the view shows in place of the table when the kernel's Interrupt stopped its
// evaluation: no failure of the pivot, so neither the stack trace nor its advice.
inline constexpr const char* STOPPED_MESSAGE =
    "The pivot table stopped: the kernel's Interrupt ended its computation. Change a property to compute it again.";

inline constexpr const char* STACKTRACE_HINT =
    "There was an error.\n"
    "\n"
    "In case you cannot achieve the result that you want with the Pivot Table, there is a trick:\n"
    "a pivot table is just a combination of two single transformations, so you can usually achieve the same "
    "result as follows.\n"
    "\n"
    "First, you aggregate with pandas' .groupby(...).agg(...) and afterwards, you reshape the result with "
    ".reset_index().pivot(...), for example in a 'Custom code' step. "
    "This combination is more stable and will give you the same result.";

inline constexpr const char* GAP = "\n\n\n\n";
inline constexpr const char* RULE = "-----------------------------\n";
inline constexpr const char* CODE_HEADING = "Code that produced the error:\n";
inline constexpr const char* TRACE_HEADING = "Full stack trace:\n";

inline constexpr const char* HINT_COLUMNS_OR_ROWS = "Please add the property 'Columns' or 'Rows'";
inline constexpr const char* CHANGED_COLUMNS_BANNER =
    "The columns of the dataframe did change. You might want to reset the UI:";

// ---------------------------------------------------------------- aggregation functions

// One offered aggregation: the label shown, the value chosen, and the code written
// for it when that is not the quoted value (functions that pandas no longer names,
// or that pandas cannot apply to a chosen Values column).
struct Aggregation {
    const char* label;
    const char* value;
    const char* code;              // nullptr: the value as a text literal
    const char* code_with_values;  // with a Values column; nullptr: as without
};

inline constexpr std::array<Aggregation, 20> AGGREGATIONS{{
    // pandas' "size" fails once a Values column is chosen; the length of each
    // group's values is the same count
    {"Count (size)", "size", nullptr, "len"},
    {"Count (excl. missings)", "count", nullptr, nullptr},
    {"Sum", "sum", nullptr, nullptr},
    {"Mean/Average", "mean", nullptr, nullptr},
    {"Median", "median", nullptr, nullptr},
    {"Min", "min", nullptr, nullptr},
    {"Max", "max", nullptr, nullptr},
    {"First value", "first", nullptr, nullptr},
    {"Last value", "last", nullptr, nullptr},
    {"Number of unique values", "nunique", nullptr, nullptr},
    {"Standard deviation - std", "std", nullptr, nullptr},
    {"Variance", "var", nullptr, nullptr},
    {"Standard error of the mean - sem", "sem", nullptr, nullptr},
    // the mean absolute deviation around the mean, missing values skipped
    {"Mean absolute deviation - mad", "mad", "lambda s: (s - s.mean()).abs().mean()", nullptr},
    {"Skew", "skew", nullptr, nullptr},
    {"All (boolean operator)", "all", nullptr, nullptr},
    {"Any (boolean operator)", "any", nullptr, nullptr},
    {"Index of max value", "idxmax", nullptr, nullptr},
    {"Index of min value", "idxmin", nullptr, nullptr},
    {"Product of all values", "prod", nullptr, nullptr},
}};

// The code written for an aggregation value, with or without a Values column, or
// nullptr when the value is written as a text literal.
const char* aggregation_code(std::string_view value, bool with_values);

// ---------------------------------------------------------------- property catalogue

// The kinds of property rows (their classes are written in tollbrin.cpp).
enum class Kind { TextKwarg, TextMethod, MultipleColumns, Boolean, StringChoice, ColumnName };

// One concrete property class: only class attributes, plus the few options
// functions that the glue attaches by class name. A nullptr leaves the kind's value.
struct Property {
    const char* class_name;
    Kind kind;
    const char* name;
    const char* kwarg;        // the keyword of pd.pivot_table (keyword kinds)
    const char* code;         // the styler method template with one %s (method kind)
    const char* placeholder;  // nullptr: the kind's
    const char* value;        // initial text of a text row; nullptr: the kind's
    int has_string_value;     // -1: the kind's, else 0 or 1
    bool offered;             // in PIVOT_CONFIGS
};

// In the order the module defines the classes; PIVOT_CONFIGS is OFFER_ORDER.
inline constexpr std::array<Property, 10> PROPERTIES{{
    {"MarginsName", Kind::TextKwarg, "Margins - column/row name", "margins_name", nullptr,
     "Name of the margin, e.g. All", "All", 1, true},
    {"FillValue", Kind::TextKwarg, "Replace missing values", "fill_value", nullptr,
     "Numeric replace value, e.g. 0", nullptr, -1, true},
    {"SetPrecision", Kind::TextMethod, "Set precision", nullptr, ".format(precision=%s)",
     "Max total number of digits, eg 4", nullptr, -1, true},
    {"Columns", Kind::MultipleColumns, "Columns", "columns", nullptr, nullptr, nullptr, -1, true},
    {"Rows", Kind::MultipleColumns, "Rows", "index", nullptr, nullptr, nullptr, -1, true},
    {"Margins", Kind::Boolean, "Margins", "margins", nullptr, nullptr, nullptr, -1, true},
    {"Dropna", Kind::Boolean, "Keep columns with missing values only", "dropna", nullptr, nullptr, nullptr, -1,
     true},
    {"Observed", Kind::Boolean, "Only show observed categorical values", "observed", nullptr, nullptr, nullptr, -1,
     false},
    {"AggFunc_AggregationFunction", Kind::StringChoice, "Aggregation function", "aggfunc", nullptr,
     "Choose function", nullptr, -1, true},
    {"Values", Kind::ColumnName, "Values", "values", nullptr, nullptr, nullptr, -1, true},
}};

// The properties the view offers, in offer order.
inline constexpr std::array<const char*, 9> OFFER_ORDER{
    "Columns", "Rows", "Values", "AggFunc_AggregationFunction", "Margins",
    "MarginsName", "FillValue", "Dropna", "SetPrecision",
};

// ---------------------------------------------------------------- code

// "pd.pivot_table(" + frame name + keyword code + ")" + styling + method code, where
// styling turns a Series into a one-column frame named value first.
std::string pivot_code(std::string_view df_name, std::string_view kwargs_code, bool returns_series,
                       std::string_view method_code);

// The same call on the first 10 rows, keyword code only (no styler).
std::string trial_expression(std::string_view df_name, std::string_view kwargs_code);

// ", kwarg=value"
std::string kwarg_fragment(std::string_view kwarg, std::string_view value_code);

// ---------------------------------------------------------------- explanations

enum class Explanation {
    NonNumericAggregation,
    NonNumericWithoutValues,
    MissingColumn,
    MultipleDimensions,
    StackTrace
};

// What the view shows for a failed evaluation, from the exception's class and text
// and whether a Values column is chosen. MissingColumn is a candidate: the view
// offers it only when the frame's columns changed, and shows the stack trace otherwise.
Explanation explain(std::string_view message, bool is_type_error, bool is_key_error, bool is_value_error,
                    bool has_values);

// ---------------------------------------------------------------- text for HTML

// The text with &, <, >, " and ' written as character references.
std::string html_escape(std::string_view text);
// Whether html_escape would change the text.
bool needs_html_escape(std::string_view text);

}  // namespace tollbrin
