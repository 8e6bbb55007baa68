// The string transformations as data and code text: the catalogue of the simple
// per-column plugins, the separator escaping of the split and the lines each
// plugin writes. Plain C++: no Python objects. Every literal arrives already
// written (column names and typed texts are quoted by the glue), so nothing here
// needs to know how a Python literal looks.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quillap {

inline constexpr std::string_view DESCRIPTION_PREFIX = "Change text";
inline constexpr std::string_view DESCRIPTION_SUFFIX = "(string transformation)";
inline constexpr std::string_view SUFFIX_INPUT_DESCRIPTION = "Suffix of new column name - empty for overwriting column(s)";
inline constexpr std::string_view SUFFIX_INPUT_PLACEHOLDER = "Suffix of new column name(s)";
inline constexpr std::string_view NO_STRING_COLUMNS_MESSAGE =
    "<b>Error:</b> Currently, the dataframe contains no columns with data type string.";

// "Change text" + middle + "(string transformation)"; the middle begins with ": "
// and ends with a blank.
std::string plugin_description(std::string_view middle);

// One of the plugins that apply one argument-free pandas string method to every
// chosen column. An empty view means "none" (no docstring, no second label ...).
struct SimplePlugin {
    std::string_view class_name;
    std::string_view name;
    std::string_view middle;          // the middle text of `description`
    std::string_view doc;
    std::string_view title;
    std::string_view hint;            // a notification above the form
    std::string_view label_before;    // the label before the column chooser
    std::string_view label_after;     // the label after it
    std::string_view method;          // the pandas string method
    std::string_view default_suffix;
    std::string_view description_head;  // description: head + column list + tail
    std::string_view description_tail;
    std::string_view test_setter;     // name of the form filler
    bool setter_takes_suffix;
};
extern const std::array<SimplePlugin, 6> SIMPLE_PLUGINS;

// Catalogue rows of the other plugins.
struct PluginRow {
    std::string_view class_name;
    std::string_view name;
    std::string_view middle;
    std::string_view doc;
};
inline constexpr PluginRow SPLIT{"SplitString", "Split text column", ": split a column based on a delimiter ", ""};
// the description says that the find text may be a regular expression, so that a
// search for "regular" or "regex" finds the plugin
inline constexpr PluginRow FIND_AND_REPLACE{
    "FindAndReplaceText", "Find and replace text in column",
    ": substitute (partial) text in a single column, also matching a regular expression (regex) ",
    "Find and replace a substring in a column"};
inline constexpr PluginRow EXTRACT{"ExtractText", "Extract text based on position",
                                   ": extract a text from a column based on position of text ",
                                   "Extract text based on position"};

// A separator made literal for a regular expression: a backslash before each of
// ()[]{}?*+-|^$ \ .&~# space, tab, line feed, carriage return, vertical tab and
// form feed. Works on UTF-8 text (every escaped character is ASCII).
std::string escape_separator(std::string_view text);

// df[target] = df[source].str.<method>()
std::string simple_line(std::string_view df_old, std::string_view target, std::string_view source,
                        std::string_view method);

// df[target] = df[source].str.replace(find, replace, regex=True|False)
std::string find_and_replace_line(std::string_view df_old, std::string_view target, std::string_view source,
                                  std::string_view find, std::string_view replace, bool regex);

// The three lines of a split: the parts, their names (the column's name with
// "_0", "_1", ... behind it) and the parts attached beside the frame's columns.
// `max_splits` is the decimal text of a positive limit, or empty for none; the
// parts are held in `parts` (see split_parts_name).
std::string split_code(std::string_view df_old, std::string_view column, std::string_view separator,
                       std::string_view max_splits, std::string_view parts);

// The name the parts are held under: "split_df", with underscores behind it while
// that is the frame's own name (the frame would be replaced by its parts).
std::string split_parts_name(std::string_view df_name);

// df[target] = df[source].str.slice(start=<start>, stop=<stop>); the positions as
// decimal text, "None" for an open end.
std::string extract_line(std::string_view df_old, std::string_view target, std::string_view source,
                         std::string_view start, std::string_view stop);

// Step descriptions from pieces that are already HTML-escaped.
std::string find_and_replace_description(std::string_view column, std::string_view find, std::string_view replace);
std::string split_description(std::string_view column, std::string_view separator);
std::string extract_description(std::string_view column, std::string_view start, std::string_view stop);

}  // namespace quillap
