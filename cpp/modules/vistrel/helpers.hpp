// Small helpers shared by the view bodies of every family folder. A family file
// that needs a different helper of the same name declares its own, which its
// own namespace finds first.
#pragma once

#include <string>
#include <utility>

#include "declarations.hpp"

namespace vistrel {

inline nb::str py(const std::string& s) { return nb::str(s.c_str(), s.size()); }
inline std::string df_old() { return qvx::text(g("DF_OLD")); }
// format(value): a label or value as an f-string writes it
inline std::string formatted(qvx::handle value) { return qvx::text(qvx::builtin("format")(value)); }
// a label or value shown inside HTML: as text, never as markup
inline std::string escaped(qvx::handle value) {
    return qvx::text(qvx::import_from("html", "escape")(qvx::builtin("format")(value)));
}
// the first value of a column written as pandas shows the column (format_values of
// utils.py), for HTML: as text, never as markup
inline std::string escaped_first_value(qvx::handle column) {
    qvx::Obj first = qvx::item(column.attr("iloc"), qvx::builtin("slice")(0, 1));
    qvx::Obj shown = qvx::item(g("format_values")(first), Py_ssize_t(0));
    return qvx::text(qvx::import_from("html", "escape")(shown));
}
// a label or value written into code: its source literal
inline std::string code_of(qvx::handle value) { return qvx::text(g("string_to_code")(value)); }
inline nb::dict as_dict(const nb::kwargs& kw) { return nb::dict(kw); }

template <class... A>
nb::list list_of(A&&... items) {
    nb::list l;
    (l.append(std::forward<A>(items)), ...);
    return l;
}

}  // namespace vistrel
