// Rows of quorvex.vistrel.__modules__ for the bivariate plot widgets: hexbin, scatter, the predictive power plots, box and violin plots, the drilldown and the uniques table.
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
