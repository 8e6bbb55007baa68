// Bodies of the exploratory views core: lazy containers, the toggle output, the
// data grid preview, the missing-column messages, overview, glimpse and columns.
#pragma once

#include "declarations.hpp"

namespace vistrel::overview {

using nb::args;
using nb::kwargs;

// lazy containers
Obj lazy_collection(Obj collection_object, Obj contents, Obj render_first_content, kwargs kw);
Obj lazy_accordion(Obj contents, kwargs kw);
Obj lazy_tabs(Obj contents, Obj render_first_content, kwargs kw);

// overview, glimpse, columns
Obj overview(Obj df, Obj with_preview, Obj target, kwargs kw);
Obj open_univariate_summary_callback(Obj column, Obj hobrick, Obj parent_tabs);
Obj glimpse_missings(Obj self, Obj df, Obj column);
Obj glimpse_uniques(Obj self, Obj df, Obj column);
Obj glimpse_init_embeddable(Obj self, Obj df, Obj df_column_indices, Obj hobrick, Obj parent_tabs, kwargs kw);
Obj glimpse(Obj df, Obj outlet, Obj loading, kwargs kw);
Obj columns(Obj df, Obj target, Obj outlet, Obj loading, kwargs kw);
Obj columns_list_init_embeddable(Obj self, Obj df, Obj df_column_indices, Obj hobrick, Obj parent_tabs, kwargs kw);

// grid preview
Obj preview(Obj df, kwargs kw);
Obj grid_widget(Obj df, Obj show_rows, kwargs kw);
Obj change_df_column_order(Obj df, Obj top_columns, kwargs kw);

// messages and toggle
Obj columns_do_not_exist(Obj df, Obj columns_list);
Obj columns_missing_error(Obj df, Obj columns_list, Obj context);
Obj create_toggle_output(Obj button_name, Obj lazy_widget_old, Obj style, kwargs kw);

}  // namespace vistrel::overview
