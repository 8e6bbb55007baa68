// The definitions of quorvex.vistrel.__modules__ as rows of one table.
//
// Every module-level function and class of the module is one `Definition`:
// its position in the module's definition order, its name, its parameters (as
// a Python `def` line writes them), its decorators outermost first, its
// docstring and its C++ body. The rows live in one file per subsystem folder
// (overview/, relations/, summaries/, plots/, scores/), each registering its
// table with a static `Rows` object; the module start-up sorts all rows by
// position and creates them in that order, whatever file holds a row.
//
// Each definition becomes a real Python function whose parameter list is the
// row's: the interpreter binds a call (defaults, argument errors, keywords) and
// hands the bound values, positionally and in order, to the C++ body (then
// *args, then **kwargs). The decorators are looked up in the module namespace
// when the definition is made and each is called with the function alone.
#pragma once

#include <qvx/pyclass.hpp>

#include <initializer_list>
#include <type_traits>
#include <vector>

namespace vistrel {

using qvx::Obj;
namespace nb = qvx::nb;

// The module being defined: bodies read its globals at call time.
qvx::Module& mod();
inline Obj g(const char* name) { return mod().get(name); }

// `box` shows `children` in place of what it showed, which closes with every widget it holds
// (each a live comm until closed) once the page has let go of it: a view that builds a part
// anew gives the old one back.
inline void replace_children(Obj box, Obj children) {
    qvx::import_from("quorvex.helper.replaced", "replace_children")(box, children);
}

// A body is made when its definition is made: a factory returning the callable.
using BodyFactory = Obj (*)();

// body<&fn>: the C++ function `fn` as a Python callable taking the definition's
// parameters positionally (Obj each, nb::args for *args, nb::kwargs for **kwargs).
namespace detail {
// Every parameter accepts None, as a Python parameter does; *args and **kwargs as they come.
template <class P>
auto annotation() {
    if constexpr (std::is_same_v<std::decay_t<P>, nb::args>) return nb::arg("args");
    else if constexpr (std::is_same_v<std::decay_t<P>, nb::kwargs>) return nb::arg("kwargs");
    else return nb::arg().none();
}
template <class R, class... P>
Obj make_body(R (*f)(P...)) {
    return nb::cpp_function(f, annotation<P>()...);
}
}  // namespace detail

template <auto F>
Obj body() {
    return detail::make_body(F);
}

// A method of a class row: parameters begin with `self`.
struct Method {
    const char* name;
    const char* parameters;
    const char* doc;  // cleaned form, "\n" between lines; nullptr for none
    BodyFactory make_body;
};

enum class Kind { function, cls };

struct Definition {
    int position;                           // place in the module's definition order
    const char* name;
    Kind kind;
    const char* parameters;                 // functions: the def line's parameters
    std::vector<const char*> decorators;    // outermost first; empty for none
    const char* doc;                        // cleaned form; nullptr for none
    BodyFactory make_body;                  // functions
    const char* base = nullptr;             // classes: the one base, a module global
    std::vector<Method> methods = {};       // classes: in definition order
};

inline Definition function(int position, const char* name, const char* parameters,
                           std::vector<const char*> decorators, const char* doc, BodyFactory make_body) {
    return Definition{position, name, Kind::function, parameters, std::move(decorators), doc, make_body};
}

inline Definition cls(int position, const char* name, const char* base, const char* doc,
                      std::vector<Method> methods) {
    return Definition{position, name, Kind::cls, "", {}, doc, nullptr, base, std::move(methods)};
}

// The package's decorators that the rows name, outermost first (module globals of
// quorvex.vistrel.base, looked up when the module is created).
namespace decorators {
constexpr const char* HL = "high_level_function";
constexpr const char* UE = "user_exposed_function";
constexpr const char* CE = "catch_empty_df";
constexpr const char* LOG = "log_function";
constexpr const char* EPB = "embeddable_plain_blocking";
constexpr const char* EPA = "embeddable_plain_async";
constexpr const char* EOB = "embeddable_with_outlet_blocking";
constexpr const char* EOA = "embeddable_with_outlet_async";
}  // namespace decorators

// All rows registered so far (every subsystem's table).
std::vector<Definition>& registry();

// A subsystem's table: `static const vistrel::Rows rows{ function(...), cls(...), ... };`
struct Rows {
    Rows(std::initializer_list<Definition> rows) {
        for (const Definition& row : rows) registry().push_back(row);
    }
};

// Creates every registered definition in position order and binds it in the module.
void define_all(const qvx::Module& module);

}  // namespace vistrel
