// Rows of quorvex.vistrel.__modules__ for the column classing, the plot dispatch (plot, compare, get_compare_functions), the relation functions relation_<a>_to_<b>, the tab builders _relation_<a>_to_<b> and the bivariate plot chooser.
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
