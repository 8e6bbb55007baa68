#include "formula.hpp"

#include <qvx/pysource.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace pellory {

namespace {

using namespace qvx::pysource;
constexpr size_t none = npos;

// Words that belong to expressions: never read as column names.
constexpr std::array<std::string_view, 12> EXPRESSION_WORDS = {
    "False", "None", "True", "and", "else", "for", "if", "in", "is", "lambda", "not", "or"};

bool is_expression_word(std::string_view word) {
    return std::find(EXPRESSION_WORDS.begin(), EXPRESSION_WORDS.end(), word) != EXPRESSION_WORDS.end();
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
    // A prefix index of the names: a trie over their bytes, where each node that
    // ends a name holds the first list index of that text. Looking up the names
    // that match at a place walks the text once, however many names there are.
    struct Node {
        size_t name = none;
    };
    std::vector<Node> nodes{Node{}};
    std::unordered_map<unsigned long long, size_t> edges;  // (node << 8 | byte) -> child
    std::vector<Token> tokens;  // the significant tokens (no blanks, no comments)

    static unsigned long long edge(size_t node, unsigned char byte) {
        return (static_cast<unsigned long long>(node) << 8) | byte;
    }

    // The names as they may stand between backticks: any name, also one that reads as
    // a number or a word of Python; the first list index of each text.
    std::unordered_map<std::string_view, size_t> quoted_names;

    Scanner(std::string_view formula, const std::vector<std::string>& n) : s(formula), names(n) {
        for (size_t k = 0; k < names.size(); ++k) {
            const std::string& name = names[k];
            if (!name.empty() && name.find('`') == std::string::npos) quoted_names.try_emplace(name, k);
            // a backtick, which Python has no use for, may stand only for a column (a name "`")
            const bool readable = holds_ident_char(name) || name.find('`') != std::string::npos;
            if (name.empty() || !readable || is_expression_word(name)) continue;
            size_t node = 0;
            for (unsigned char byte : name) {
                auto [it, added] = edges.try_emplace(edge(node, byte), nodes.size());
                if (added) nodes.push_back(Node{});
                node = it->second;
            }
            if (nodes[node].name == none) nodes[node].name = k;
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
    size_t name_at(size_t i) {
        matches.clear();
        size_t node = 0;
        for (size_t j = i; j < s.size(); ++j) {
            auto it = edges.find(edge(node, static_cast<unsigned char>(s[j])));
            if (it == edges.end()) break;
            node = it->second;
            if (nodes[node].name != none) matches.push_back(nodes[node].name);
        }
        std::sort(matches.begin(), matches.end());
        for (size_t k : matches)
            if (stands_as_reference(k, i)) return k;
        return none;
    }
    std::vector<size_t> matches;  // scratch space of name_at

    // Whether a value may stand after the tokens read so far: at the start, after an
    // operator, an opening bracket, a comma or a colon, or after a word such as "and".
    bool value_may_stand() const {
        if (tokens.empty()) return true;
        const Token& prev = tokens.back();
        if (prev.kind == Kind::other) return !is_op(prev, ')') && !is_op(prev, ']') && !is_op(prev, '}');
        return prev.kind == Kind::identifier && is_expression_word(text(prev)) && !is_value_word(text(prev));
    }
    static bool is_value_word(std::string_view w) { return w == "True" || w == "False" || w == "None"; }

    // A column name between backticks at i (Python has no use for a backtick): the end
    // of the quoted name and its index, or `none` when no name stands there.
    std::pair<size_t, size_t> quoted_name_at(size_t i) const {
        if (s[i] != '`') return {none, none};
        const size_t close = s.find('`', i + 1);
        if (close == std::string_view::npos) return {none, none};
        auto it = quoted_names.find(s.substr(i + 1, close - i - 1));
        if (it == quoted_names.end()) return {none, none};
        return {close + 1, it->second};
    }

    void scan() {
        size_t i = 0;
        while (i < s.size()) {
            if (auto [end, k] = quoted_name_at(i); end != none) {
                // a name holding backticks itself is read where it is at least as long: "`x`"
                // is the column "`x`" where there is one, else the column "x"
                const size_t own = name_at(i);
                if (own == none || names[own].size() < end - i) {
                    tokens.push_back({Kind::name, i, end, k});
                    i = end;
                    continue;
                }
            }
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

std::string reference_text(const std::string& name) {
    const auto found = find_names(name, {name});
    if (name.find('`') != std::string::npos ||
        (found.size() == 1 && found[0].begin == 0 && found[0].end == name.size()))
        return name;
    return "`" + name + "`";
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
