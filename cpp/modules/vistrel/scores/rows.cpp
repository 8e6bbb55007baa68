// Rows of quorvex.vistrel.__modules__ for the predictive power and correlation views: pp_score_features, the score sentences, PredictorsList, predictors, RanvikHeatmap, patterns, correlations.
//
// One vistrel::function(...) or vistrel::cls(...) per definition, each with its
// position in the module's definition order; the bodies go in further .cpp files
// of this folder (see docs/vistrel.md).
#include "declarations.hpp"

namespace vistrel {
namespace {

const Rows rows{};

}  // namespace
}  // namespace vistrel
