// Catalogue rows: the figure and data adjustments (Sampling, the figure exports, the axis
// adjustments and their per-axis families, shapes, auto-size, legend title, range slider,
// date range selectors, CandlestickProperties).
// One ClassRow per class (see catalogue.hpp and docs/marrowick.md); the module creates
// them in the order of statements.cpp.
#include "../catalogue.hpp"

namespace marrowick {

const std::vector<ClassRow>& adjustment_rows() {
    static const std::vector<ClassRow> rows = {};
    return rows;
}

}  // namespace marrowick
