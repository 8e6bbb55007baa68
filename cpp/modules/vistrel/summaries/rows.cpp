// Rows of quorvex.vistrel.__modules__ for the column summary views: missing values, the distributions by data type, the small and tabbed summaries, column_summary_with_tabs and over_time.
//
// One vistrel::function(...) or vistrel::cls(...) per definition, each with its
// position in the module's definition order; the bodies are in views.cpp.
#include "declarations.hpp"
#include "summaries/views.hpp"

namespace vistrel {
namespace {

using namespace summaries;

using namespace decorators;

// Each row ties a Python name to a C++ body: position, name, parameter list as Python text,
// decorator list, docstring (nullptr for none) and the body as a template argument. The position
// is given explicitly because the numbers have gaps (6 is followed by 15), so a row's index in
// this list can't stand in for it. A function pointer carries no default arguments, so defaults
// such as outlet=None have to be in the parameter text. The name is separate from the body's:
// "_column_summary" runs private_column_summary, and its decorators add HL to the EPB of
// "column_summary". The class row lists its method with self written out.
const Rows rows{
    function(5, "missing_values_count", "df, series_name, **kwargs", {},
             "Count the number of missing values for a column in df.", body<&missing_values_count>),
    function(6, "percent_of_max", "value_list, max_value, **kwargs", {}, nullptr, body<&percent_of_max>),
    function(15, "missing_values", "df, series_name, outlet=None, loading=None, **kwargs", {HL, EOA},
             "Show the subset of df to the user where values in column df[series_name] are missing values.\n",
             body<&missing_values>),
    function(16, "missing_values_rows", "df, series_name, **kwargs", {}, nullptr, body<&missing_values_rows>),
    function(17, "column_numeric_distribution", "df, series_name, target=None, outlet=None, loading=None, **kwargs",
             {EOB}, "Summary statistics and univariate plot for numeric column series_name.",
             body<&column_numeric_distribution>),
    function(18, "column_object_distribution", "df, series_name, target=None, outlet=None, loading=None, **kwargs",
             {EOB}, "Categorical univariate summary of column series_name.", body<&column_object_distribution>),
    function(19, "generic_column_summary_tabbed",
             "df, series_name, summary_function, target=None, outlet=None, loading=None, **kwargs", {EOB},
             "Creates extensive summary information of column series_name.", body<&generic_column_summary_tabbed>),
    function(20, "column_small_summary", "df, series_name, outlet=None, loading=None, **kwargs", {EOB},
             "Create a small summary of a column, containing its data type, number of missings, and number of\n"
             "unique values.",
             body<&column_small_summary>),
    function(21, "column_boolean_distribution", "df, series_name, target=None, outlet=None, loading=None, **kwargs",
             {EOB}, "Column distribution for a boolean column.", body<&column_boolean_distribution>),
    function(22, "unsupported_dtype_distribution",
             "df, series_name, target=None, outlet=None, loading=None, **kwargs", {EOB},
             "Captures any data type for which we don't provide a univariate summary yet.",
             body<&unsupported_dtype_distribution>),
    function(23, "generic_summary", "column_distribution_function, **kwargs", {},
             "Determine what column summary to display, given column_distribution_function and the values\n"
             "in the column.\n"
             "\n"
             "Keeps the user from being shown useless information: for a constant column, summary statistics\n"
             "make no sense, and a simple prompt that the column has one single value is enough.",
             body<&generic_summary>),
    function(24, "numeric_stats_dense", "df, series_name, outlet=None, loading=None, **kwargs", {EOB},
             "Combines summary stats and stats on positive/negative/zero values.", body<&numeric_stats_dense>),
    function(25, "numeric_dist_stats_df", "df, series_name, **kwargs", {},
             "Create a styled table containing summary statistics for column series_name in df.",
             body<&numeric_dist_stats_df>),
    function(26, "numeric_pos_neg_stats_df", "df, series_name, **kwargs", {},
             "Create a styled table with number of positive, negative, and zero values",
             body<&numeric_pos_neg_stats_df>),
    function(28, "column_summary", "*args, **kwargs", {EPB}, nullptr, body<&column_summary>),
    function(29, "_column_summary", "*args, **kwargs", {HL, EPB}, nullptr, body<&private_column_summary>),
    function(30, "df_column_summary", "*args, **kwargs", {EPB}, nullptr, body<&df_column_summary>),
    function(31, "series_column_summary", "series, **kwargs", {}, nullptr, body<&series_column_summary>),
    cls(34, "column_summary_with_tabs", "Embeddable", nullptr,
        {{"init_embeddable", "self, df, column, target=None, **kwargs", nullptr,
          body<&column_summary_with_tabs_init_embeddable>}}),
    function(36, "datetime_column_distribution", "df, series_name, **kwargs", {EPB}, nullptr,
             body<&datetime_column_distribution>),
    function(40, "over_time", "df, x, **kwargs", {HL, UE, EPA},
             "Display values in column x over time (i.e. create a bivariate plot with column x on the yaxis\n"
             "and values of a datetime column on the x-axis) for each datetime column that exists in df.",
             body<&over_time>),
};

}  // namespace
}  // namespace vistrel
