// Rows of quorvex.vistrel.__modules__ for the bivariate plot widgets: the binned
// heatmaps, the predictive power plots, the class histograms, box and violin
// plots, the scatter plot, the views of columns with many values and the
// category subset table; then the kernel of the binning helpers.
//
// One vistrel::function(...) per definition, each with its position in the
// module's definition order; the bodies are in views.cpp (see docs/vistrel.md).
#include "declarations.hpp"
#include "plots/views.hpp"

namespace vistrel {
namespace {

using namespace plots;

using namespace decorators;

const Rows rows{
    function(147, "hexbin", "df, x, y, **kwargs", {EPB},
             "Create kind of an interactive hexbin plot widget with marginal densities, where bins for x and y\n"
             "can be changed by the user.",
             body<&hexbin>),
    function(148, "numeric_to_numeric_ppplot", "df, x, y, **kwargs", {EPB},
             "Display an interactive predictive power plot.\n", body<&numeric_to_numeric_ppplot>),
    function(149, "scatter", "df, numeric1, numeric2, outlet=None, loading=None, **kwargs", {EOB},
             "An interactive scatter plot\n", body<&scatter>),
    function(150, "cat2_to_numeric_ppplot", "df, cat2, numeric, same_y_axis=False, **kwargs", {EPB},
             "Display an interactive predictive power plot for x a column with 2 categories and y a numeric\n"
             "column (e.g. an integer or float column).",
             body<&cat2_to_numeric_ppplot>),
    function(151, "compare_numeric_split_by_cat2", "df, numeric, cat2, outlet=None, loading=None, **kwargs", {EOB},
             nullptr, body<&compare_numeric_split_by_cat2>),
    function(152, "stacked_histogram", "df, col_a, col_b, outlet=None, loading=None, **kwargs", {EOB}, nullptr,
             body<&stacked_histogram>),
    function(153, "numeric_to_cat2_ppplot", "df, numeric, cat, **kwargs", {EPB}, nullptr,
             body<&numeric_to_cat2_ppplot>),
    function(154, "cat300_downsample_cat10_plot", "base_plot, df, x, y, **kwargs", {EPB}, nullptr,
             body<&cat300_downsample_cat10_plot>),
    function(155, "box_or_violin_plot", "df, x, y, plot_type=\"violin\", **kwargs", {EPB}, nullptr,
             body<&box_or_violin_plot>),
    function(156, "violin_plot", "df, x, y, **kwargs", {EPB}, nullptr, body<&violin_plot>),
    function(157, "boxplot", "df, x, y, **kwargs", {EPB}, nullptr, body<&boxplot>),
    function(158, "numeric_to_cat10_ppplot", "df, x, y, **kwargs", {EPB}, nullptr, body<&numeric_to_cat10_ppplot>),
    function(160, "cat2_to_cat2_ppplot", "df, x, y, **kwargs", {EPB}, nullptr, body<&cat2_to_cat2_ppplot>),
    function(166, "numeric_to_cat_drilldown", "df, x, y, **kwargs", {EPB},
             "Interactive widget. Create a slider and a table that lets the user bin values in columns x and then "
             "displays the\n"
             "count and number of unique value of column y in each created bin of x.",
             body<&numeric_to_cat_drilldown>),
    function(171, "cat_to_cat_uniques_table", "df, cat300, y_any, show_df_subset_string=True, **kwargs", {EPB},
             nullptr, body<&cat_to_cat_uniques_table>),
    // after every declared view: the counting kernel of the heatmap binning helpers
    function(198, "_tile_counts", "x, y, x_bins, y_bins, y_codes=False", {},
             "Rows per tile of a binned heatmap: (tiles, x edges, y edges); see quorvex.vistrel.utils.\n"
             "With y None and y_codes true, the rows per x bin, as one row of tiles.",
             body<&tile_counts>),
    function(199, "_own_bin_counts", "x, codes, bins, categories", {},
             "Rows of each code in bins over its own values: [(counts, edges)] per code; see quorvex.vistrel.utils.",
             body<&own_bin_counts>),
    function(200, "_bin_codes", "x, bins", {},
             "The bin of each value among equal-width bins over the finite values: (codes, edges), -1 for a "
             "value in none; see quorvex.vistrel.utils.",
             body<&bin_codes>),
};

}  // namespace
}  // namespace vistrel
