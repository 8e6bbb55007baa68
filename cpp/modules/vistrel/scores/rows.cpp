// Rows of quorvex.vistrel.__modules__ for the predictive power and correlation views: pp_score_features, the score sentences, PredictorsList, predictors, RanvikHeatmap, patterns, correlations.
//
// One vistrel::function(...) or vistrel::cls(...) per definition, each with its
// position in the module's definition order; the bodies are in views.cpp.
#include "declarations.hpp"
#include "scores/views.hpp"

namespace vistrel {
namespace {

using namespace scores;

using namespace decorators;

// Binds the Python-facing names of the predictive power and correlation views to their C++ bodies.
// A row gives its position, the name, the signature as text with its defaults, a list of
// decorators (empty for plain helpers), the docstring and the body as a template argument; a class
// row names its base and lists its methods instead. Names and parameter names are part of the
// contract: the score relations in relations/views.cpp look up _model_score_html_statement by its
// string and pass feature as a keyword, so renaming either here breaks them at call time, not at
// compile time.
const Rows rows{
    function(183, "pp_score_features", "df, target, progress=None, **kwargs", {},
             "Calculate the predictive power score of every column of df for the given target.\n"
             "\n"
             ":param df: pandas.DataFrame\n"
             ":param target: name of the target column\n"
             "\n"
             ":return: a list of {\"score\", \"feature\"} entries, the best predictor first",
             body<&pp_score_features>),
    function(184, "model_score_sentence", "score", {},
             "Explain one score record in a sentence, for example:\n"
             "\n"
             "- regression: 'age predicts income with 0.312 RVK (1203.000 mean absolute error with 1750.000 baseline)'\n"
             "- classification: 'sex predicts survived with 0.410 RVK (0.780 weighted F1 with 0.620 baseline)'\n"
             "- a column predicting itself: no sentence\n"
             "- an ID column: 'name cannot predict survived because name is an ID column'\n"
             "- a single value: 'class can always be predicted perfectly because it only has a single value'",
             body<&model_score_sentence>),
    function(185, "_model_score_html_statement", "df, target, feature, **kwargs", {EPA},
             "Returns the model score sentence as HTML.", body<&model_score_html_statement>),
    cls(186, "PredictorsList", "AsyncEmbeddable",
        "Calculate the predictive power scores of all features in df_column_indices for the target and show\n"
        "them as an interactive list of predictors and their scores. A click on a predictor shows the details\n"
        "of its relation to the target, such as univariate and bivariate plots.",
        {
            {"init_embeddable", "self, df=None, target=None, df_column_indices=None, **kwargs",
             ":param df_column_indices: list of the indices of the columns for which the score is calculated.",
             body<&predictors_list_init_embeddable>},
        }),
    function(187, "predictors", "df, target, **kwargs", {HL, UE, CE, EPB},
             "Show a columns selector and the list of predictors (the selected columns) of the target, best\n"
             "predictor first.",
             body<&predictors>),
    function(188, "_scores_for_pp_scores_heatmap_", "df, df_column_indices=None, progress=None, **kwargs", {},
             "Calculate the pairwise predictive power scores of the columns given by df_column_indices\n"
             "(column indices or names).\n"
             "\n"
             ":return: a list of dicts, each with the target's name and the scores of all features",
             body<&scores_for_pp_scores_heatmap>),
    function(189, "_coordinates_for_pp_scores_heatmap_", "df, heatmap_scores, df_column_indices=None, **kwargs", {},
             "Make the x, y and z values of the heatmap from the heatmap scores (a list of dicts, each with the\n"
             "target's name and the scores of all features) and the columns they were calculated for\n"
             "(df_column_indices, column indices or names).\n"
             "\n"
             ":return: all dimensions of the heatmap, ready to display",
             body<&coordinates_for_pp_scores_heatmap>),
    function(191, "create_dt_score_focus_row", "df, feature, score, target, hobrick=None, parent_tabs=None, **kwargs",
             {},
             "A row stating that feature predicts target with score, and a button that opens the details of that\n"
             "statement in a new tab.",
             body<&create_dt_score_focus_row>),
    function(192, "bivariate_scores_heatmap",
             "x, y, heatmap_z, colorscale=PATTERNS_HEATMAP_COLORSCALE, zmin=None, zmax=None, df=None, "
             "compare_outlet=None, outlet=None, loading=None, x_axis_title=\"features\", y_axis_autorange=None, "
             "**kwargs",
             {EOB}, "The interactive ranvik heatmap figure widget", body<&bivariate_scores_heatmap>),
    cls(194, "RanvikHeatmap", "AsyncEmbeddable",
        "Show the pairwise predictive power scores of a selection of the columns of df as an interactive\n"
        "heatmap.",
        {
            {"init_embeddable", "self, df=None, df_column_indices=None, **kwargs",
             ":param df_column_indices: list of column indices or column names: the columns shown in the heatmap.",
             body<&ranvik_heatmap_init_embeddable>},
        }),
    function(195, "patterns", "df, *args, **kwargs", {HL, UE, CE, EPA},
             "Top-level function for the ranvik heatmap: lets the user select the columns, then creates and\n"
             "renders the heatmap.",
             body<&patterns>),
    function(196, "correlation_heatmap",
             "df, df_column_indices=None, compare_outlet=None, outlet=None, loading=None, **kwargs", {EOB},
             "An interactive figure widget showing the pairwise correlations of the columns in\n"
             "df_column_indices as a heatmap.",
             body<&correlation_heatmap>),
    function(197, "correlations", "df, *args, **kwargs", {HL, UE, CE, EPA},
             "Top-level function for the correlations heatmap: lets the user select the columns, then creates\n"
             "and renders the heatmap.",
             body<&correlations>),
};

}  // namespace
}  // namespace vistrel
