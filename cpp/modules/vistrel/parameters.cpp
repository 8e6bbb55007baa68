/*
 * Parses parameter lists written as in a Python `def` line into Param records, renders such
 * records back to text and lays out docstrings. parse_parameters drives the parsing: split cuts
 * the list at its commas, each piece is classified by its leading stars, and parse_default sorts
 * what follows an equals sign into a kind. Malformed input ends in std::invalid_argument, so a
 * returned list has passed every check. The functions share no state and work on their arguments
 * alone.
 */
#include "parameters.hpp"

#include <cctype>
#include <stdexcept>

namespace vistrel {

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool is_identifier(const std::string& s) {
    // The cast matters where char is signed: a negative value passed to the ctype functions is
    // undefined behaviour.
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

bool is_integer(const std::string& s) {
    size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    // Rejects both the empty text and a lone "-", which would otherwise pass the loop without a
    // digit being seen.
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// Splits on commas outside double quotes.
std::vector<std::string> split(const std::string& parameter_list) {
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    for (char c : parameter_list) {
        // The quote itself stays in the piece, because parse_default recognises a text default by
        // its quotes.
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            parts.push_back(trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (quoted) throw std::invalid_argument("unclosed quote in parameter list: " + parameter_list);
    // An empty list yields no pieces, but a trailing comma yields an empty last one: "a," gives
    // "a" and "", which parse_parameters refuses.
    if (!trim(current).empty() || !parts.empty()) parts.push_back(trim(current));
    return parts;
}

void parse_default(Param& p, const std::string& text) {
    // None, True and False are tested before is_identifier, which would accept them as names of
    // globals.
    if (text == "None") {
        p.default_kind = DefaultKind::none;
    } else if (text == "True" || text == "False") {
        p.default_kind = DefaultKind::boolean;
        p.default_text = text;
    } else if (is_integer(text)) {
        p.default_kind = DefaultKind::integer;
        p.default_text = text;
    } else if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        std::string inner = text.substr(1, text.size() - 2);
        if (inner.find('"') != std::string::npos || inner.find('\\') != std::string::npos)
            throw std::invalid_argument("text default with a quote or backslash: " + text);
        p.default_kind = DefaultKind::text;
        p.default_text = inner;
    } else if (is_identifier(text)) {
        p.default_kind = DefaultKind::global;
        p.default_text = text;
    } else {
        // Reached by an empty default ("x=") and by floats: 0.5 is neither an integer nor an
        // identifier.
        throw std::invalid_argument("unsupported default: " + text);
    }
}

}  // namespace

std::vector<Param> parse_parameters(const std::string& parameter_list) {
    std::vector<Param> params;
    bool seen_default = false, seen_var_positional = false, seen_var_keyword = false;
    for (const std::string& part : split(parameter_list)) {
        if (part.empty()) throw std::invalid_argument("empty parameter in: " + parameter_list);
        if (seen_var_keyword) throw std::invalid_argument("parameter after **kwargs in: " + parameter_list);
        Param p;
        // Tested before the single star, since "**kwargs" begins with one too.
        if (part.rfind("**", 0) == 0) {
            p.kind = ParamKind::var_keyword;
            p.name = part.substr(2);
            seen_var_keyword = true;
        } else if (part[0] == '*') {
            if (seen_var_positional) throw std::invalid_argument("two *args in: " + parameter_list);
            p.kind = ParamKind::var_positional;
            p.name = part.substr(1);
            seen_var_positional = true;
        } else {
            // After *args only **kwargs is accepted. A bare "*" gets an empty name and fails the
            // identifier check below.
            if (seen_var_positional) throw std::invalid_argument("keyword-only parameter in: " + parameter_list);
            // The first equals sign separates name and default, so sep="a=b" keeps the second one
            // in its text. Without one, substr takes the whole piece as the name.
            size_t eq = part.find('=');
            p.name = trim(part.substr(0, eq));
            if (eq != std::string::npos) {
                parse_default(p, trim(part.substr(eq + 1)));
                seen_default = true;
            } else if (seen_default) {
                throw std::invalid_argument("parameter without default after a default in: " + parameter_list);
            }
        }
        if (!is_identifier(p.name)) throw std::invalid_argument("not a parameter name: " + part);
        for (const Param& q : params)
            if (q.name == p.name) throw std::invalid_argument("parameter given twice: " + p.name);
        params.push_back(p);
    }
    return params;
}

// Defaults are left out: "df, n=5, **kwargs" comes back as "df, n, **kwargs".
static std::string join(const std::vector<Param>& params) {
    std::string out;
    for (const Param& p : params) {
        if (!out.empty()) out += ", ";
        if (p.kind == ParamKind::var_positional) out += "*";
        if (p.kind == ParamKind::var_keyword) out += "**";
        out += p.name;
    }
    return out;
}

// The two texts agree: every parameter is forwarded under its own name, in order.
std::string def_parameters(const std::vector<Param>& params) { return join(params); }
std::string forward_arguments(const std::vector<Param>& params) { return join(params); }

std::string stored_docstring(const std::string& text) {
    // a trailing line break asks for the block form of a one-line docstring
    bool block = !text.empty() && text.back() == '\n';
    // Removes one line break only, so a second one survives as an empty last line.
    std::string cleaned = block ? text.substr(0, text.size() - 1) : text;
    if (!block && cleaned.find('\n') == std::string::npos) return cleaned;
    std::string out = "\n";
    size_t start = 0;
    while (true) {
        size_t end = cleaned.find('\n', start);
        std::string line = cleaned.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty lines get no indent: "a\n\nb" becomes "\n    a\n\n    b\n    ".
        if (!line.empty()) out += "    " + line;
        out += "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out + "    ";
}

}  // namespace vistrel
