/*
 * Joins finished pieces into lines of pandas code and into HTML step descriptions. Nothing is
 * quoted or checked here, so the code builders need ready Python literals and the description
 * builders need escaped text. The functions share no changing state. For a split, the caller gets
 * the variable name from split_parts_name and, for literal matching, the pattern from
 * escape_separator, then passes the name and the quoted pattern to split_code.
 */
#include "strings.hpp"

namespace quillap {

namespace {

// Adds up the sizes first so that one reservation covers all appends. The views need to live only
// during the call, as the result owns its text.
std::string concat(std::initializer_list<std::string_view> pieces) {
    std::string out;
    size_t size = 0;
    for (auto piece : pieces) size += piece.size();
    out.reserve(size);
    for (auto piece : pieces) out += piece;
    return out;
}

// The set that Python's re.escape uses. Blank and # are in it because they have a special meaning
// in verbose patterns.
constexpr std::string_view ESCAPED = "()[]{}?*+-|^$\\.&~# \t\n\r\v\f";

}  // namespace

std::string plugin_description(std::string_view middle) {
    return concat({DESCRIPTION_PREFIX, middle, DESCRIPTION_SUFFIX});
}

// clang-format off
const std::array<SimplePlugin, 6> SIMPLE_PLUGINS{{
    {"ToLowercase", "Convert to lowercase", ": convert text to lowercase ", "",
     "To lower case", "", "Convert", "to lowercase", "lower", "_lower",
     "Convert ", " to <b>lowercase</b>", "test_set_to_lowercase_input", true},
    {"ToUppercase", "Convert to uppercase", ": convert text to uppercase ", "",
     "To uppercase", "", "Convert", "to uppercase", "upper", "_upper",
     "Convert ", " to <b>uppercase</b>", "test_set_to_uppercase_input", false},
    {"ToTitle", "Capitalize every word", ": put a capital letter at the beginning of each new word ", "",
     "Capitalize every word", "", "Capitalize every word in", "", "title", "_title",
     "<b>Capitalize every word</b> in ", "", "test_set_to_title_input", false},
    {"Capitalize", "Capitalize", ": put a capital letter at the beginning of each cell ",
     "Put a capital letter at the beginning of each string in a cell.",
     "Capitalize text", "", "Capitalize text in", "", "capitalize", "_capitalize",
     "<b>Capitalize</b> text in ", "", "test_set_capitalize_input", false},
    {"RemoveLeadingAndTrailingWhitespaces", "Remove leading and trailing whitespaces",
     ": remove leading and trailing whitespaces in text column ", "",
     "Remove leading and trailing whitespaces", "", "Remove leading and trailing whitespaces in", "", "strip",
     "_stripped", "<b>Remove leading and trailing whitespaces</b> in ", "", "test_set_remove_whitespaces_input", false},
    {"LengthOfString", "Count the characters in text",
     ": count the characters in text (including spaces and punctuation) ", "",
     "Count characters", "Spaces and punctuation will also be counted", "Count the characters in", "", "len",
     "_length", "<b>Count characters</b> in ", "", "", false},
}};
// clang-format on

std::string escape_separator(std::string_view text) {
    std::string out;
    // The worst case is a backslash before every byte.
    out.reserve(text.size() * 2);
    for (char c : text) {
        // "a.b|" becomes a\.b\| while letters and digits pass unchanged.
        if (ESCAPED.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

std::string simple_line(std::string_view df_old, std::string_view target, std::string_view source,
                        std::string_view method) {
    // With df, 'a_lower', 'a' and lower this gives df['a_lower'] = df['a'].str.lower().
    return concat({df_old, "[", target, "] = ", df_old, "[", source, "].str.", method, "()"});
}

std::string find_and_replace_line(std::string_view df_old, std::string_view target, std::string_view source,
                                  std::string_view find, std::string_view replace, bool regex) {
    // regex is always written out, so the result does not hang on the pandas default.
    return concat({df_old, "[", target, "] = ", df_old, "[", source, "].str.replace(", find, ", ", replace,
                   ", regex=", regex ? "True" : "False", ")"});
}

std::string split_code(std::string_view df_old, std::string_view column, std::string_view separator,
                       std::string_view max_splits, std::string_view parts) {
    // An empty limit drops the argument, comma included.
    std::string splits = max_splits.empty() ? std::string() : concat({", n=", max_splits});
    // Splitting column 'a' with the cell "x-y-z" on '-' yields parts 0, 1 and 2, renamed 'a_0',
    // 'a_1' and 'a_2'. The parts keep the frame's index, so axis=1 puts each beside its own row.
    // The generated code expects pandas under the name pd.
    return concat({parts, " = ", df_old, "[", column, "].str.split(", separator, splits, ", expand=True)\n",
                   parts, ".columns = [", column, " + f\"_{id_}\" for id_ in range(len(", parts, ".columns))]\n",
                   df_old, " = pd.concat([", df_old, ", ", parts, "], axis=1)"});
}

std::string split_parts_name(std::string_view df_name) {
    // At most one underscore is ever added: a name equal to df_name differs from it once it is
    // longer.
    std::string name = "split_df";
    while (name == df_name) name += '_';
    return name;
}

std::string extract_line(std::string_view df_old, std::string_view target, std::string_view source,
                         std::string_view start, std::string_view stop) {
    // As in Python slicing, the character at stop is left out: start 1 and stop 3 take "bc" from
    // "abcd".
    return concat({df_old, "[", target, "] = ", df_old, "[", source, "].str.slice(start=", start, ", stop=", stop,
                   ")"});
}

std::string find_and_replace_description(std::string_view column, std::string_view find, std::string_view replace) {
    // The quotes around the values are plain text for the reader, not Python literals.
    return concat({"<b>Manipulate strings</b> of '", column, "' via Find '", find, "' and Replace with '", replace,
                   "'"});
}

std::string split_description(std::string_view column, std::string_view separator) {
    return concat({"<b>Manipulate strings</b> of '", column, "' and perform a split on '", separator, "'"});
}

std::string extract_description(std::string_view column, std::string_view start, std::string_view stop) {
    return concat({"<b>Extract text</b> from '", column, "' from the position '", start, "' until the position '",
                   stop, "'"});
}

}  // namespace quillap
