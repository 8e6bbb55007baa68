// Rows of quorvex.vistrel.__modules__ for the column summary views: missing values, the distributions by data type, the small and tabbed summaries, column_summary_with_tabs and over_time.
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
