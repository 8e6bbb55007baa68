// The catalogue of quorvex.views.marrowick as tables.
//
// The module body is one list of class statements (statements.cpp: every class
// name with its bases, in the order the module creates them) and one table of
// rows per catalogue file: a row gives a class its class attributes, its
// docstring and, through `body`, the methods and attributes that need Python
// objects. The module creates every class of the statement list in that order;
// a class with no row yet is created with its bases alone. See docs/marrowick.md.
#pragma once

#include <qvx/pyclass.hpp>

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace marrowick {

using namespace qvx;

// ---------------------------------------------------------------- statements

// One class statement of the module body: its name, its bases (module globals,
// looked up when the class is created) and the module constants bound just
// before it.
struct ClassStatement {
    std::string_view name;
    std::vector<std::string_view> bases;
    std::vector<std::string_view> constants_before = {};
};
const std::vector<ClassStatement>& class_statements();

// ---------------------------------------------------------------- rows

// A class attribute written as data: None, a bool, a number, a text, a list of
// texts, or the value of a module global (a constant such as LABEL_WIDTH).
struct Value {
    enum class Kind { none, boolean, integer, real, text, texts, global };
    Kind kind = Kind::none;
    bool boolean = false;
    long long integer = 0;
    double real = 0;
    std::string_view str;
    std::vector<std::string_view> texts;

    Value(std::nullptr_t) {}
    Value(bool b) : kind(Kind::boolean), boolean(b) {}
    Value(int i) : kind(Kind::integer), integer(i) {}
    Value(long long i) : kind(Kind::integer), integer(i) {}
    Value(double d) : kind(Kind::real), real(d) {}
    Value(const char* s) : kind(Kind::text), str(s) {}
    Value(std::string_view s) : kind(Kind::text), str(s) {}
    Value(std::initializer_list<const char*> items) : kind(Kind::texts) {
        for (const char* item : items) texts.emplace_back(item);
    }
    static Value global(std::string_view name) {
        Value v(name);
        v.kind = Kind::global;
        return v;
    }
};

// The Python object of a value (a fresh list for a list of texts).
Obj to_python(const Value& value);

using RowAttrs = std::vector<std::pair<std::string_view, Value>>;

// One class of the catalogue. `attrs` are set in their order, then `body` runs
// on the class body (methods, attributes that are Python objects).
struct ClassRow {
    std::string_view name;
    RowAttrs attrs = {};
    std::string_view doc = {};
    void (*body)(Class&) = nullptr;
};

// The tables, one per catalogue file.
const std::vector<ClassRow>& framework_rows();           // framework/framework_rows.cpp
const std::vector<ClassRow>& adjustment_rows();          // adjustments/adjustment_rows.cpp
const std::vector<ClassRow>& style_rows();               // keywords/style_rows.cpp
const std::vector<ClassRow>& text_number_rows();         // keywords/text_number_rows.cpp
const std::vector<ClassRow>& select_rows();              // keywords/select_rows.cpp
const std::vector<ClassRow>& column_rows();              // keywords/column_rows.cpp

// ---------------------------------------------------------------- the module

// The module being defined: its globals are read at call time (`module().get("widgets")`).
const Module& module();

// A class of this module as created (not the module global, which a test or a
// plugin may replace): for super(created("Configuration"), self).
handle created(std::string_view name);

// A new code record: Code(kwargs=..., df_adjustments=..., figure_adjustments=..., imports=...)
// through the module global `Code`; every argument is a text, a list of texts or None (left out).
Obj make_code(handle kwargs = handle(), handle df_adjustments = handle(),
              handle figure_adjustments = handle(), handle imports = handle());

}  // namespace marrowick
