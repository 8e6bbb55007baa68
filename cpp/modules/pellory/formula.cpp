#include "formula.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace pellory {

namespace {

constexpr size_t none = static_cast<size_t>(-1);

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_ident(unsigned char c) {
    return c >= 0x80 || c == '_' || is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\n' || c == '\r' || c == '\\'; }
bool is_hex(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Words that belong to expressions: never read as column names.
constexpr std::array<std::string_view, 12> EXPRESSION_WORDS = {
    "False", "None", "True", "and", "else", "for", "if", "in", "is", "lambda", "not", "or"};

bool is_expression_word(std::string_view word) {
    return std::find(EXPRESSION_WORDS.begin(), EXPRESSION_WORDS.end(), word) != EXPRESSION_WORDS.end();
}

enum class Kind { name, identifier, number, string, comment, blank, other };

struct Token {
    Kind kind;
    size_t begin;
    size_t end;
    size_t name = none;  // for Kind::name
};

// ------------------------------------------------------------------ Python's tokens

size_t identifier_end(std::string_view s, size_t i) {
    while (i < s.size() && is_ident(s[i])) ++i;
    return i;
}

// s[i] is a digit, or a dot before a digit.
size_t number_end(std::string_view s, size_t i) {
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

// The end of the string literal whose quote is at q, or `none` when it does not
// close (then the quote is read as a plain character).
size_t string_end(std::string_view s, size_t q) {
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
            if (c == '\n') return none;
            if (c == quote) return j + 1;
        }
        ++j;
    }
    return none;
}

bool is_string_prefix(std::string_view word) {
    if (word.empty() || word.size() > 2) return false;
    std::string lower;
    for (char c : word) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (std::string_view p : {"r", "u", "b", "f", "br", "rb", "fr", "rf"})
        if (lower == p) return true;
    return false;
}

// The token Python would read at i.
Token natural_token(std::string_view s, size_t i) {
    const unsigned char c = s[i];
    if (is_ident(c) && !is_digit(c)) {
        size_t e = identifier_end(s, i);
        if (e < s.size() && (s[e] == '\'' || s[e] == '"') && is_string_prefix(s.substr(i, e - i))) {
            size_t end = string_end(s, e);
            if (end != none) return {Kind::string, i, end};
        }
        return {Kind::identifier, i, e};
    }
    if (is_digit(c) || (c == '.' && i + 1 < s.size() && is_digit(s[i + 1]))) return {Kind::number, i, number_end(s, i)};
    if (c == '\'' || c == '"') {
        size_t end = string_end(s, i);
        if (end != none) return {Kind::string, i, end};
        return {Kind::other, i, i + 1};
    }
    if (c == '#') {
        size_t end = s.find('\n', i);
        return {Kind::comment, i, end == std::string_view::npos ? s.size() : end};
    }
    if (is_blank(c)) return {Kind::blank, i, i + 1};
    return {Kind::other, i, i + 1};
}

// ------------------------------------------------------------------ names

bool holds_ident_char(std::string_view name) { return std::any_of(name.begin(), name.end(), [](unsigned char c) { return is_ident(c); }); }

size_t next_significant(std::string_view s, size_t i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\f')) ++i;
    return i;
}

struct Scanner {
    std::string_view s;
    const std::vector<std::string>& names;
    // name indices by first byte, in list order
    std::unordered_map<unsigned char, std::vector<size_t>> by_first;
    std::vector<Token> tokens;  // the significant tokens (no blanks, no comments)

    Scanner(std::string_view formula, const std::vector<std::string>& n) : s(formula), names(n) {
        for (size_t k = 0; k < names.size(); ++k) {
            const std::string& name = names[k];
            if (name.empty() || !holds_ident_char(name) || is_expression_word(name)) continue;
            by_first[static_cast<unsigned char>(name[0])].push_back(k);
        }
    }

    std::string_view text(const Token& t) const { return s.substr(t.begin, t.end - t.begin); }
    bool is_op(const Token& t, char c) const { return t.kind == Kind::other && t.end - t.begin == 1 && s[t.begin] == c; }
    bool is_word(const Token& t, std::string_view w) const { return t.kind == Kind::identifier && text(t) == w; }

    // Whether names[k], matching the text at i, is a column reference there.
    bool stands_as_reference(size_t k, size_t i) const {
        const std::string& name = names[k];
        const size_t e = i + name.size();
        if (i > 0 && is_ident(s[i - 1])) return false;
        if (e < s.size() && is_ident(s[e])) return false;
        if (!tokens.empty()) {
            const Token& prev = tokens.back();
            if (prev.kind == Kind::name && prev.end == i) return false;  // two names may not touch
            if (is_op(prev, '.')) return false;                         // an attribute
        }
        // a digit or a dot at the end may not split a number literal
        if (e < s.size() && is_digit(name.back()) && s[e] == '.') return false;
        if (e < s.size() && name.back() == '.' && is_digit(s[e])) return false;
        const size_t after = next_significant(s, e);
        if (after < s.size()) {
            if (s[after] == '(') return false;                                                   // a call
            if (s[after] == '=' && !(after + 1 < s.size() && s[after + 1] == '=')) return false;  // a keyword
        }
        return true;
    }

    // The first name in list order that stands as a reference at i, or `none`.
    size_t name_at(size_t i) const {
        auto found = by_first.find(static_cast<unsigned char>(s[i]));
        if (found == by_first.end()) return none;
        for (size_t k : found->second) {
            const std::string& name = names[k];
            if (s.compare(i, name.size(), name) == 0 && stands_as_reference(k, i)) return k;
        }
        return none;
    }

    // Whether a value may stand after the tokens read so far: at the start, after an
    // operator, an opening bracket, a comma or a colon, or after a word such as "and".
    bool value_may_stand() const {
        if (tokens.empty()) return true;
        const Token& prev = tokens.back();
        if (prev.kind == Kind::other) return !is_op(prev, ')') && !is_op(prev, ']') && !is_op(prev, '}');
        return prev.kind == Kind::identifier && is_expression_word(text(prev)) && !is_value_word(text(prev));
    }
    static bool is_value_word(std::string_view w) { return w == "True" || w == "False" || w == "None"; }

    void scan() {
        size_t i = 0;
        while (i < s.size()) {
            Token natural = natural_token(s, i);
            size_t k = name_at(i);
            if (k != none) {
                const size_t length = names[k].size(), natural_length = natural.end - natural.begin;
                // a name that begins with "#" (a column "# of items") is read where a
                // value may stand, else the "#" begins a comment
                const bool name_wins = (natural.kind == Kind::comment && value_may_stand()) ||
                                       length > natural_length ||
                                       (length == natural_length &&
                                        (natural.kind == Kind::identifier || natural.kind == Kind::other));
                if (name_wins) {
                    tokens.push_back({Kind::name, i, i + length, k});
                    i += length;
                    continue;
                }
            }
            if (natural.kind != Kind::blank && natural.kind != Kind::comment) tokens.push_back(natural);
            i = natural.end;
        }
    }

    // ---------------------------------------------------------- bound names

    bool is_open(const Token& t) const { return is_op(t, '(') || is_op(t, '[') || is_op(t, '{'); }
    bool is_close(const Token& t) const { return is_op(t, ')') || is_op(t, ']') || is_op(t, '}'); }

    void demote(Token& t) const {
        if (t.kind == Kind::name) t.kind = Kind::identifier;
    }
    bool is_variable(const Token& t) const { return t.kind == Kind::identifier || t.kind == Kind::name; }

    // Names that a lambda or a comprehension binds are no column references
    // where they are bound, nor where they shadow the column.
    void unbind_local_names() {
        const size_t n = tokens.size();
        std::vector<size_t> enclosing(n, none), closing(n, n);
        std::vector<size_t> stack;
        for (size_t t = 0; t < n; ++t) {
            enclosing[t] = stack.empty() ? none : stack.back();
            if (is_open(tokens[t])) {
                stack.push_back(t);
            } else if (is_close(tokens[t]) && !stack.empty()) {
                closing[stack.back()] = t;
                stack.pop_back();
            }
        }
        for (size_t t = 0; t < n; ++t) {
            if (is_word(tokens[t], "lambda")) unbind_lambda(t);
            if (is_word(tokens[t], "for")) unbind_comprehension(t, enclosing[t], enclosing[t] == none ? n : closing[enclosing[t]]);
        }
    }

    void unbind_lambda(size_t at) {
        const size_t n = tokens.size();
        std::unordered_set<std::string_view> params;
        size_t j = at + 1;
        int depth = 0;
        for (; j < n; ++j) {
            Token& t = tokens[j];
            if (is_open(t)) ++depth;
            else if (is_close(t)) {
                if (depth == 0) return;
                --depth;
            } else if (depth == 0 && is_op(t, ':')) break;
            else if (depth == 0 && is_variable(t)) {
                const Token& prev = tokens[j - 1];
                if (j - 1 == at || is_op(prev, ',') || is_op(prev, '*') || is_op(prev, '/')) {
                    params.insert(text(t));
                    demote(t);
                }
            }
        }
        if (j >= n || params.empty()) return;
        depth = 0;
        for (size_t k = j + 1; k < n; ++k) {
            Token& t = tokens[k];
            if (is_open(t)) ++depth;
            else if (is_close(t)) {
                if (depth == 0) return;
                --depth;
            } else if (depth == 0 && (is_op(t, ',') || is_word(t, "for"))) return;
            else if (t.kind == Kind::name && params.count(text(t))) demote(t);
        }
    }

    void unbind_comprehension(size_t at, size_t open, size_t close) {
        const size_t n = tokens.size();
        std::unordered_set<std::string_view> targets;
        int depth = 0;
        for (size_t j = at + 1; j < n; ++j) {
            const Token& t = tokens[j];
            if (is_open(t)) ++depth;
            else if (is_close(t)) {
                if (depth == 0) break;
                --depth;
            } else if (depth == 0 && is_word(t, "in")) break;
            else if (is_variable(t)) targets.insert(text(t));
        }
        if (targets.empty()) return;
        const size_t from = open == none ? 0 : open + 1;
        for (size_t k = from; k < close && k < n; ++k)
            if (tokens[k].kind == Kind::name && targets.count(text(tokens[k]))) demote(tokens[k]);
    }
};

}  // namespace

std::vector<Occurrence> find_names(std::string_view formula, const std::vector<std::string>& names) {
    Scanner scanner(formula, names);
    scanner.scan();
    scanner.unbind_local_names();
    std::vector<Occurrence> found;
    for (const Token& t : scanner.tokens)
        if (t.kind == Kind::name) found.push_back({t.begin, t.end, t.name});
    return found;
}

std::string replace_occurrences(std::string_view formula, const std::vector<Occurrence>& found,
                                const std::vector<std::string>& replacements) {
    std::string out;
    out.reserve(formula.size());
    size_t at = 0;
    for (const Occurrence& o : found) {
        out.append(formula.substr(at, o.begin - at));
        out.append(replacements[o.name]);
        at = o.end;
    }
    out.append(formula.substr(at));
    return out;
}

}  // namespace pellory
