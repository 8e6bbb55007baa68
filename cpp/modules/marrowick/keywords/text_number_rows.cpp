// Catalogue rows: the text and number keyword configurations (TextfieldKwarg and the
// integer, float and string text-field configurations).
// One ClassRow per class (see catalogue.hpp and docs/marrowick.md); the module creates
// them in the order of statements.cpp.
#include "../catalogue.hpp"

namespace marrowick {

const std::vector<ClassRow>& text_number_rows() {
    static const std::vector<ClassRow> rows = {};
    return rows;
}

}  // namespace marrowick
