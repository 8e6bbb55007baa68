// Bodies of the column summary views: the entry functions and the tabbed layout,
// the small summary, the distributions by data type, the missing values view and
// the over-time view. Every module name (the neighbouring views, the decorators'
// helpers, the constants) is looked up in the module namespace at call time.
#pragma once

#include "declarations.hpp"

namespace vistrel::summaries {

using nb::args;
using nb::kwargs;

// missing values
Obj missing_values_count(Obj df, Obj series_name, kwargs kw);
Obj missing_values(Obj df, Obj series_name, Obj outlet, Obj loading, kwargs kw);
Obj missing_values_rows(Obj df, Obj series_name, kwargs kw);

// small summary
Obj percent_of_max(Obj value_list, Obj max_value, kwargs kw);
Obj column_small_summary(Obj df, Obj series_name, Obj outlet, Obj loading, kwargs kw);

// distributions
Obj column_numeric_distribution(Obj df, Obj series_name, Obj target, Obj outlet, Obj loading, kwargs kw);
Obj numeric_stats_dense(Obj df, Obj series_name, Obj outlet, Obj loading, kwargs kw);
Obj numeric_dist_stats_df(Obj df, Obj series_name, kwargs kw);
Obj numeric_pos_neg_stats_df(Obj df, Obj series_name, kwargs kw);
Obj column_object_distribution(Obj df, Obj series_name, Obj target, Obj outlet, Obj loading, kwargs kw);
Obj column_boolean_distribution(Obj df, Obj series_name, Obj target, Obj outlet, Obj loading, kwargs kw);
Obj datetime_column_distribution(Obj df, Obj series_name, kwargs kw);
Obj unsupported_dtype_distribution(Obj df, Obj series_name, Obj target, Obj outlet, Obj loading, kwargs kw);

// entry functions and layout
Obj column_summary(args a, kwargs kw);
Obj private_column_summary(args a, kwargs kw);
Obj df_column_summary(args a, kwargs kw);
Obj series_column_summary(Obj series, kwargs kw);
Obj column_summary_with_tabs_init_embeddable(Obj self, Obj df, Obj column, Obj target, kwargs kw);
Obj generic_column_summary_tabbed(Obj df, Obj series_name, Obj summary_function, Obj target, Obj outlet, Obj loading,
                                  kwargs kw);
Obj generic_summary(Obj column_distribution_function, kwargs kw);

// over time
Obj over_time(Obj df, Obj x, kwargs kw);

}  // namespace vistrel::summaries
