// Reading Python source as Python's tokenizer does. Plain C++: no Python objects.
//
// The tokens that matter for rewriting generated code: identifiers, number
// literals, string literals (with their prefixes, triple quotes and the code in
// the replacement fields of f-strings), comments and the rest one character at a
// time. The text is UTF-8; every byte at or above 0x80 counts as an identifier
// character, as Python reads non-ASCII letters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qvx::pysource {

constexpr size_t npos = static_cast<size_t>(-1);

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_ident(unsigned char c) {
    return c >= 0x80 || c == '_' || is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Blanks between tokens, the line continuation's backslash included.
inline bool is_blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\n' || c == '\r' || c == '\\';
}
inline bool is_hex(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

enum class Kind { name, identifier, number, string, comment, blank, other };

struct Token {
    Kind kind;
    size_t begin;
    size_t end;
    size_t name = npos;  // for Kind::name (a token kind of the formula scanner)
};

inline size_t identifier_end(std::string_view s, size_t i) {
    while (i < s.size() && is_ident(s[i])) ++i;
    return i;
}

// s[i] is a digit, or a dot before a digit.
inline size_t number_end(std::string_view s, size_t i) {
    const size_t n = s.size();
    if (s[i] == '0' && i + 1 < n && std::string_view("xXoObB").find(s[i + 1]) != std::string_view::npos) {
        size_t j = i + 2;
        while (j < n && (is_hex(s[j]) || s[j] == '_')) ++j;
        return j;
    }
    size_t j = i;
    while (j < n && (is_digit(s[j]) || s[j] == '_')) ++j;
    if (j < n && s[j] == '.') {
        ++j;
        while (j < n && (is_digit(s[j]) || s[j] == '_')) ++j;
    }
    if (j < n && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < n && is_digit(s[k])) {
            j = k;
            while (j < n && (is_digit(s[j]) || s[j] == '_')) ++j;
        }
    }
    if (j < n && (s[j] == 'j' || s[j] == 'J')) ++j;
    return j;
}

// The end of the string literal whose opening quote is at q, or `npos` when it
// does not close (then the quote is read as a plain character).
inline size_t string_end(std::string_view s, size_t q) {
    const size_t n = s.size();
    const char quote = s[q];
    const bool triple = q + 2 < n && s[q + 1] == quote && s[q + 2] == quote;
    size_t j = q + (triple ? 3 : 1);
    while (j < n) {
        const char c = s[j];
        if (c == '\\') {
            j += 2;
            continue;
        }
        if (triple) {
            if (c == quote && j + 2 < n && s[j + 1] == quote && s[j + 2] == quote) return j + 3;
        } else {
            if (c == '\n') return npos;
            if (c == quote) return j + 1;
        }
        ++j;
    }
    return npos;
}

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool is_string_prefix(std::string_view word) {
    if (word.empty() || word.size() > 2) return false;
    std::string low;
    for (char c : word) low += lower(c);
    for (std::string_view p : {"r", "u", "b", "f", "br", "rb", "fr", "rf"})
        if (low == p) return true;
    return false;
}

// The token Python would read at i.
inline Token natural_token(std::string_view s, size_t i) {
    const unsigned char c = s[i];
    if (is_ident(c) && !is_digit(c)) {
        size_t e = identifier_end(s, i);
        if (e < s.size() && (s[e] == '\'' || s[e] == '"') && is_string_prefix(s.substr(i, e - i))) {
            size_t end = string_end(s, e);
            if (end != npos) return {Kind::string, i, end};
        }
        return {Kind::identifier, i, e};
    }
    if (is_digit(c) || (c == '.' && i + 1 < s.size() && is_digit(s[i + 1]))) return {Kind::number, i, number_end(s, i)};
    if (c == '\'' || c == '"') {
        size_t end = string_end(s, i);
        if (end != npos) return {Kind::string, i, end};
        return {Kind::other, i, i + 1};
    }
    if (c == '#') {
        size_t end = s.find('\n', i);
        return {Kind::comment, i, end == std::string_view::npos ? s.size() : end};
    }
    if (is_blank(c)) return {Kind::blank, i, i + 1};
    return {Kind::other, i, i + 1};
}

// ------------------------------------------------------------------ renaming

std::string rename_identifiers(std::string_view code, const std::unordered_map<std::string, std::string>& names);

namespace rename_detail {

using Names = std::unordered_map<std::string, std::string>;

// An f-string's text with the code of its replacement fields renamed; the
// literal text between them stays as it is.
inline void append_fstring(std::string& out, std::string_view literal, const Names& names) {
    size_t q = 0;
    while (q < literal.size() && literal[q] != '\'' && literal[q] != '"') ++q;
    const char quote = literal[q];
    const size_t quotes = (q + 2 < literal.size() && literal[q + 1] == quote && literal[q + 2] == quote) ? 3 : 1;
    const size_t body_begin = q + quotes, body_end = literal.size() - quotes;
    out.append(literal.substr(0, body_begin));
    size_t i = body_begin;
    while (i < body_end) {
        const char c = literal[i];
        if ((c == '{' || c == '}') && i + 1 < body_end && literal[i + 1] == c) {  // "{{" and "}}"
            out.append(2, c);
            i += 2;
            continue;
        }
        if (c != '{') {
            out.push_back(c);
            ++i;
            continue;
        }
        // a replacement field: its code runs to the "}" that closes it
        size_t j = i + 1;
        int depth = 0;
        while (j < body_end) {
            const char d = literal[j];
            if ((d == '\'' || d == '"') && d != quote) {
                size_t e = string_end(literal.substr(0, body_end), j);
                if (e != npos) {
                    j = e;
                    continue;
                }
            }
            if (d == '(' || d == '[' || d == '{') ++depth;
            if (d == ')' || d == ']') --depth;
            if (d == '}') {
                if (depth == 0) break;
                --depth;
            }
            ++j;
        }
        out.push_back('{');
        out += rename_identifiers(literal.substr(i + 1, j - i - 1), names);
        if (j < body_end) out.push_back('}');
        i = j + 1;
    }
    out.append(literal.substr(body_end));
}

inline bool is_fstring(std::string_view literal) {
    for (char c : literal) {
        if (c == '\'' || c == '"') return false;
        if (lower(c) == 'f') return true;
    }
    return false;
}

}  // namespace rename_detail

// `code` with every identifier that is a key of `names` replaced by its value,
// in one pass: only where the identifier stands as a name in the code, never
// inside a string literal (the code of an f-string's fields is code), a comment,
// a longer identifier or as an attribute after a dot.
inline std::string rename_identifiers(std::string_view code, const std::unordered_map<std::string, std::string>& names) {
    std::string out;
    out.reserve(code.size());
    size_t i = 0;
    bool after_dot = false;  // the last significant token is the attribute dot
    while (i < code.size()) {
        const Token t = natural_token(code, i);
        const std::string_view piece = code.substr(t.begin, t.end - t.begin);
        if (t.kind == Kind::identifier && !after_dot) {
            auto found = names.find(std::string(piece));
            out += found == names.end() ? std::string(piece) : found->second;
        } else if (t.kind == Kind::string && rename_detail::is_fstring(piece)) {
            rename_detail::append_fstring(out, piece, names);
        } else {
            out.append(piece);
        }
        if (t.kind != Kind::blank && t.kind != Kind::comment) after_dot = t.kind == Kind::other && piece == ".";
        i = t.end;
    }
    return out;
}

}  // namespace qvx::pysource
