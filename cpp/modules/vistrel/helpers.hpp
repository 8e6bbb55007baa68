// Small helpers shared by the view bodies of every family folder. A family file
// that needs a different helper of the same name declares its own, which its
// own namespace finds first.
#pragma once

#include <cmath>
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

// `value` where it can be hashed, else its text: entries that cannot be hashed (a list,
// a dict) are told apart by their text where values are counted or classed.
inline qvx::Obj hashable_or_text(qvx::handle value) {
    if (PyObject_Hash(value.ptr()) == -1) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw nb::python_error();
        PyErr_Clear();
        return nb::str(value);
    }
    return nb::borrow(value);
}
// the same as a function that pandas' `map` calls for each entry
inline qvx::Obj hashable_or_text_function() {
    return nb::cpp_function([](qvx::handle value) { return hashable_or_text(value); }, nb::name("hashable_or_text"));
}

// Whether two labels name the same column: equal, or both NaN (pandas finds a column
// labelled NaN by any NaN, which equals nothing, itself neither).
inline bool same_label(qvx::handle a, qvx::handle b) {
    if (qvx::equal(a, b)) return true;
    auto nan = [](qvx::handle h) { return PyFloat_Check(h.ptr()) && std::isnan(PyFloat_AS_DOUBLE(h.ptr())); };
    return nan(a) && nan(b);
}

// The positions of the columns of `df` that `label` names, in order: one, or every
// column of a label that repeats. A label of no column raises pandas' KeyError.
inline nb::list positions_named(qvx::handle df, qvx::handle label) {
    qvx::Obj found = df.attr("columns").attr("get_loc")(label);
    nb::list positions;
    // one position: an int, or numpy's (an index of intervals answers so), kept as an int
    if (nb::isinstance<nb::int_>(found) || nb::isinstance(found, g("np").attr("integer"))) {
        positions.append(qvx::builtin("int")(found));
        return positions;
    }
    // a slice or a mask of the labels
    qvx::Obj np = g("np");
    qvx::Obj all = np.attr("arange")(qvx::len(df.attr("columns")));
    for (qvx::handle position : qvx::item(all, found).attr("tolist")()) positions.append(position);
    return positions;
}

// The columns of `df` that `labels` name, found by position: `df[labels]` reads a list
// of booleans as a mask of rows, and a label that is NaN, a date or a tuple may not be
// found by a list at all. A label that repeats gives every column of it, as pandas does.
inline qvx::Obj columns_of(qvx::handle df, qvx::handle labels) {
    nb::list positions;
    for (qvx::handle label : labels)
        for (qvx::handle position : positions_named(df, label)) positions.append(position);
    return qvx::item(df.attr("iloc"), nb::make_tuple(qvx::builtin("slice")(qvx::none()), positions));
}

template <class... A>
nb::list list_of(A&&... items) {
    nb::list l;
    (l.append(std::forward<A>(items)), ...);
    return l;
}

}  // namespace vistrel
