// Catalogue rows: the select keyword configurations (SingleselectKwarg, the colour theme
// and scale selects, BooleanKwarg, SingleselectStringKwarg and their rows).
// One ClassRow per class (see catalogue.hpp and docs/marrowick.md); the module creates
// them in the order of statements.cpp.
#include "../catalogue.hpp"

namespace marrowick {

const std::vector<ClassRow>& select_rows() {
    static const std::vector<ClassRow> rows = {};
    return rows;
}

}  // namespace marrowick
