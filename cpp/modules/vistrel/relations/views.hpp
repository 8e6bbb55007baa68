// Bodies of the column classing and the relation views between two columns.
// Every module name (the views of the neighbouring subsystems, the decorators'
// helpers, the constants) is looked up in the module namespace at call time.
#pragma once

#include "declarations.hpp"
#include "relations/tables.hpp"

namespace vistrel::relations {

using nb::args;
using nb::kwargs;

// A view of the module by name, as the module namespace holds it now; a name
// the namespace does not hold raises NameError, as the interpreter would.
Obj view(const char* name);

// column classing
Obj category_count(Obj series, kwargs kw);
Obj is_cat2_for_plot(Obj series, Obj category_count, kwargs kw);
Obj is_cat10_for_plot(Obj series, Obj category_count, kwargs kw);
Obj is_id_for_plot(Obj series, Obj category_count, kwargs kw);
Obj is_datetime_for_plot(Obj series);
Obj semantic_column_class(Obj series, Obj exclude_numeric, kwargs kw);

// plot entry, dispatch and comparison
Obj plot(Obj df, Obj x, Obj y, kwargs kw);
Obj get_compare_functions(Obj col_a_desc, Obj col_b_desc);
Obj compare(Obj df, Obj x, Obj y, Obj directional, Obj x_not_numeric, Obj y_not_numeric, kwargs kw);
Obj datetime_bivariate_plot(Obj df, Obj x, Obj y, Obj x_desc, Obj y_desc, kwargs kw);

// the rows of the tables
Obj relation(const RelationRow& row, Obj df, Obj a, Obj b, Obj outlet, kwargs kw);
Obj tab_builder(const BuilderRow& row, Obj df, Obj x, Obj y, kwargs kw);
Obj sentence(const SentenceRow& row, Obj df, Obj special_col, Obj outlet);

// views of special columns
Obj relation_id_to_any_view(Obj df, Obj id_col, Obj any_col, Obj outlet, Obj loading, kwargs kw);
Obj relation_any_to_id_view(Obj df, Obj any_col, Obj id_col, Obj outlet, Obj loading, kwargs kw);
Obj relation_has_no_visualization_yet(Obj df, Obj x, Obj y, kwargs kw);

// the bivariate plot chooser
Obj bivariate_plot(Obj df, Obj col_a, Obj col_b, kwargs kw);

}  // namespace vistrel::relations
