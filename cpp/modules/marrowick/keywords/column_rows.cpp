// Catalogue rows: the column keyword configurations (SingleDataframeColumnKwarg, the
// axes, YAxisWithSingleColumn/MultipleColumns, MultipleDataframeColumnsKwarg and their rows).
// One ClassRow per class (see catalogue.hpp and docs/marrowick.md); the module creates
// them in the order of statements.cpp.
#include "../catalogue.hpp"

namespace marrowick {

const std::vector<ClassRow>& column_rows() {
    static const std::vector<ClassRow> rows = {};
    return rows;
}

}  // namespace marrowick
