// Glue shared by the single-column data type change and the bulk one: each builds,
// in its own module, the same data type table and the same selector parts from the
// tables of conversions.hpp.
#pragma once

#include <qvx/pyclass.hpp>

#include <string>
#include <string_view>

#include "conversions.hpp"

namespace vantreel::glue {

namespace nb = qvx::nb;

inline qvx::Obj str_of(std::string_view s) { return nb::str(s.data(), s.size()); }

// (min, max) of an integer handler as Python ints; None for every other handler.
inline qvx::Obj integer_bounds(std::string_view handler) {
    for (const auto& b : INTEGER_BOUNDS)
        if (b.handler == handler)
            return nb::make_tuple(qvx::builtin("int")(str_of(b.min)), qvx::builtin("int")(str_of(b.max)));
    return qvx::none();
}

// The module's DTYPE_TRANSFORMATION (key -> {"name", "handler"}, the handler being
// the module's own class of that name) and DTYPE_CHOICES ((name, key) in table order).
inline void set_dtype_table(const qvx::Module& mod) {
    nb::dict table;
    for (const auto& row : DTYPE_ROWS) {
        nb::dict record;
        record["name"] = str_of(row.name);
        record["handler"] = mod.get(std::string(row.handler).c_str());
        table[str_of(row.key)] = record;
    }
    mod.set("DTYPE_TRANSFORMATION", table);
    nb::list choices;
    for (qvx::handle key : table.keys())
        choices.append(nb::make_tuple(qvx::item(qvx::item(table, key), "name"), key));
    mod.set("DTYPE_CHOICES", choices);
}

// DtypeSelector.get_code
inline qvx::Obj dtype_selector_get_code(qvx::Obj self) {
    return self.attr("dtype_change_handler").attr("get_code")(self.attr("option_section"));
}

// DtypeSelector.get_metainfos: the change from the column's data type to the chosen one.
inline nb::dict dtype_selector_get_metainfos(qvx::Obj self) {
    std::string old_dtype = qvx::text(self.attr("old_column_dtype"));
    std::string new_dtype = qvx::text(self.attr("dropdown").attr("value"));
    nb::dict metainfos;
    metainfos[str_of("dtype_change_from_" + old_dtype)] = true;
    metainfos[str_of("dtype_change_to_" + new_dtype)] = true;
    metainfos["dtype_change_pair"] = str_of(old_dtype + " to " + new_dtype);
    return metainfos;
}

}  // namespace vantreel::glue
