// Bodies of the bivariate plot widgets. Every module name (the plot helpers,
// the decorated views, the constants, plotly's `go`, `widgets`) is looked up
// in the module namespace at call time.
#pragma once

#include "declarations.hpp"

namespace vistrel::plots {

using nb::args;
using nb::kwargs;

// binned heatmaps with marginal bars and bin sliders
Obj hexbin(Obj df, Obj x, Obj y, kwargs kw);
Obj numeric_to_numeric_ppplot(Obj df, Obj x, Obj y, kwargs kw);
Obj numeric_to_cat10_ppplot(Obj df, Obj x, Obj y, kwargs kw);

// class histograms
Obj cat2_to_numeric_ppplot(Obj df, Obj cat2, Obj numeric, Obj same_y_axis, kwargs kw);
Obj numeric_to_cat2_ppplot(Obj df, Obj numeric, Obj cat, kwargs kw);
Obj cat2_to_cat2_ppplot(Obj df, Obj x, Obj y, kwargs kw);
Obj stacked_histogram(Obj df, Obj col_a, Obj col_b, Obj outlet, Obj loading, kwargs kw);
Obj compare_numeric_split_by_cat2(Obj df, Obj numeric, Obj cat2, Obj outlet, Obj loading, kwargs kw);

// box and violin plots, scatter plot
Obj box_or_violin_plot(Obj df, Obj x, Obj y, Obj plot_type, kwargs kw);
Obj boxplot(Obj df, Obj x, Obj y, kwargs kw);
Obj violin_plot(Obj df, Obj x, Obj y, kwargs kw);
Obj scatter(Obj df, Obj numeric1, Obj numeric2, Obj outlet, Obj loading, kwargs kw);

// many distinct values: the most frequent ones, numeric drilldown, subset table
Obj cat300_downsample_cat10_plot(Obj base_plot, Obj df, Obj x, Obj y, kwargs kw);
Obj numeric_to_cat_drilldown(Obj df, Obj x, Obj y, kwargs kw);
Obj cat_to_cat_uniques_table(Obj df, Obj cat300, Obj y_any, Obj show_df_subset_string, kwargs kw);

// The tile counts of a binned heatmap (the binning helpers' kernel): x and y
// are float64 arrays of one length; with `y_codes` the y side is an int64
// array of category codes and `y_bins` the number of categories. Returns
// (tiles, x edges, y edges or None), tiles an int64 array of y_bins rows. With
// `y_codes` and y None every row is of one category: the rows per x bin.
Obj tile_counts(Obj x, Obj y, Obj x_bins, Obj y_bins, Obj y_codes);

// The rows of each code in equal-width bins over that code's own finite values
// (x float64, codes int64 of one length, codes 0..categories-1; a negative code
// counts nowhere): a list of (counts, edges) per code, int64 and float64 arrays,
// both empty for a code without a finite value.
Obj own_bin_counts(Obj x, Obj codes, Obj bins, Obj categories);

// The bin of each value of x (float64) among equal-width bins over its finite
// values: (codes, edges), int64 and float64 arrays, -1 for a value in no bin.
Obj bin_codes(Obj x, Obj bins);

}  // namespace vistrel::plots
