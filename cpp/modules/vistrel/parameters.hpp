// Parameter lists of the module's definitions, written as they read in a
// Python `def` line ("df, with_preview=False, target=None, **kwargs"), parsed
// into names, kinds and default literals. Pure text work: no Python objects.
#pragma once

#include <string>
#include <vector>

namespace vistrel {

// What stands after the equals sign of one parameter.
enum class DefaultKind {
    required,  // no default
    none,      // None
    boolean,   // True / False
    integer,   // 0, -1, 5000
    text,      // "violin" (double quotes, no escapes)
    global,    // a name of the module namespace, read when the definition is made
};

enum class ParamKind { named, var_positional, var_keyword };

struct Param {
    std::string name;
    ParamKind kind = ParamKind::named;
    DefaultKind default_kind = DefaultKind::required;
    std::string default_text;  // the literal's text (for text: without the quotes)
};

// Parses a parameter list. Throws std::invalid_argument on a malformed list: a
// name that is no identifier, a default that is no literal of the kinds above, a
// parameter without default after one with a default, or *args/**kwargs out of place.
std::vector<Param> parse_parameters(const std::string& parameter_list);

// The parameter part of a `def` line and the argument part of the forwarding
// call: "df, with_preview, target, **kwargs" -> "df, with_preview, target, **kwargs".
std::string def_parameters(const std::vector<Param>& params);
std::string forward_arguments(const std::vector<Param>& params);

// A docstring in the form the interpreter stores for an indented multi-line
// docstring: a line break, each line indented by four spaces, a line break and
// the indent. One-line docstrings are stored as they are, unless the text ends
// with a line break, which asks for the block form; a second trailing line break
// leaves an empty line before the closing indent.
std::string stored_docstring(const std::string& cleaned);

}  // namespace vistrel
