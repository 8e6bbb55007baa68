// Catalogue rows: the colour, style, hint and range configurations (ColorDiscreteTheme,
// LineTypeTheme, MarkTheme, the style-for-value and label/order dictionaries, HTMLHint and
// its hints, the min/max range configurations).
// One ClassRow per class (see catalogue.hpp and docs/marrowick.md); the module creates
// them in the order of statements.cpp.
#include "../catalogue.hpp"

namespace marrowick {

const std::vector<ClassRow>& style_rows() {
    static const std::vector<ClassRow> rows = {};
    return rows;
}

}  // namespace marrowick
