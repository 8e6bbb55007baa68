// Bodies of the predictive power and correlation views: the score of every column
// for a target, the score sentences, the predictors list, the pairwise score
// heatmap, the clickable heatmap widget and the correlation matrix.
#pragma once

#include "declarations.hpp"

namespace vistrel::scores {

using nb::args;
using nb::kwargs;

// scoring and sentences
Obj pp_score_features(Obj df, Obj target, Obj progress, kwargs kw);
Obj model_score_sentence(Obj score);
Obj model_score_html_statement(Obj df, Obj target, Obj feature, kwargs kw);

// predictors list
Obj predictors_list_init_embeddable(Obj self, Obj df, Obj target, Obj df_column_indices, kwargs kw);
Obj predictors(Obj df, Obj target, kwargs kw);
Obj create_dt_score_focus_row(Obj df, Obj feature, Obj score, Obj target, Obj hobrick, Obj parent_tabs, kwargs kw);

// pairwise score heatmap
Obj scores_for_pp_scores_heatmap(Obj df, Obj df_column_indices, Obj progress, kwargs kw);
Obj coordinates_for_pp_scores_heatmap(Obj df, Obj heatmap_scores, Obj df_column_indices, kwargs kw);
Obj bivariate_scores_heatmap(Obj x, Obj y, Obj heatmap_z, Obj colorscale, Obj zmin, Obj zmax, Obj df,
                             Obj compare_outlet, Obj outlet, Obj loading, Obj x_axis_title, Obj y_axis_autorange,
                             kwargs kw);
Obj ranvik_heatmap_init_embeddable(Obj self, Obj df, Obj df_column_indices, kwargs kw);
Obj patterns(Obj df, args a, kwargs kw);

// correlation matrix
Obj correlation_heatmap(Obj df, Obj df_column_indices, Obj compare_outlet, Obj outlet, Obj loading, kwargs kw);
Obj correlations(Obj df, args a, kwargs kw);

}  // namespace vistrel::scores
