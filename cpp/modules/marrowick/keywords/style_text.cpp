// Text rules of the colour, style, hint and range configurations. Plain C++: no Python objects.
#include "style_text.hpp"

namespace marrowick::style {

namespace {

// Compares with ASCII digits alone, so the bytes of full-width digits fail, whatever the locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// digitpart: digit (["_"] digit)*, read from `pos`; false when no digit stands there.
bool read_digits(std::string_view text, size_t& pos) {
    // On failure pos stays where it was, so the caller can go on from there.
    if (pos >= text.size() || !is_digit(text[pos])) return false;
    ++pos;
    while (pos < text.size()) {
        if (is_digit(text[pos])) {
            ++pos;
        } else if (text[pos] == '_' && pos + 1 < text.size() && is_digit(text[pos + 1])) {
            // Underscore and digit are taken together. In "1_" or "1__0" reading stops at the
            // first underscore, and the leftover text fails the literal.
            pos += 2;
        } else {
            break;
        }
    }
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool is_number_literal(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    std::string_view number = text.substr(begin, end - begin);
    size_t pos = 0;
    if (pos < number.size() && (number[pos] == '+' || number[pos] == '-')) ++pos;
    // Starts after the sign, so the leading-zero rule also catches "-007".
    size_t integer_start = pos;
    bool has_integer = read_digits(number, pos);
    std::string_view integer_part = number.substr(integer_start, pos - integer_start);
    bool is_float = false;
    if (pos < number.size() && number[pos] == '.') {
        ++pos;
        bool has_fraction = read_digits(number, pos);
        // One side of the point is enough: "5." and ".5" pass, "." does not.
        if (!has_integer && !has_fraction) return false;
        is_float = true;
    } else if (!has_integer) {
        return false;
    }
    if (pos < number.size() && (number[pos] == 'e' || number[pos] == 'E')) {
        ++pos;
        if (pos < number.size() && (number[pos] == '+' || number[pos] == '-')) ++pos;
        // An exponent needs digits: "1e5" passes, "1e" and "1e+" do not.
        if (!read_digits(number, pos)) return false;
        is_float = true;
    }
    // Refuses leftovers such as the unit in "12px" or an inner blank in "1 2".
    if (pos != number.size()) return false;
    // a decimal integer does not start with 0 unless it is all zeros ("007" is no literal)
    if (!is_float && integer_part.size() > 1 && integer_part[0] == '0')
        return integer_part.find_first_not_of("0_") == std::string_view::npos;
    // Floats may start with zeros, so "007.5" and "00e1" end here as literals.
    return true;
}

// The name also stands inside the double-quoted href, so the escaping done by the caller has to
// cover quotes as well as angle brackets; html.escape does so by default.
std::string demand_text(std::string_view name, std::string_view address) {
    std::string text;
    text += "Currently, '<b>";
    text += name;
    text += "</b>' is not yet supported.<br>\n        If you need this feature, please contact us via<br>\n"
            "        <a href=\"mailto:";
    text += address;
    text += "?subject=Feature request '";
    text += name;
    text += "'&body=Hi, I would like to request the plotting feature '";
    text += name;
    text += "'. It is important to me because ...\" target=\"_blank\">";
    text += address;
    text += "</a>";
    return text;
}

}  // namespace marrowick::style
