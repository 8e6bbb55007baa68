// The relation views as tables: which relation function a pair of column
// classes gets, what each of the 35 relation functions shows, and which tabs
// each of the 16 tab builders of the ordinary classes offers. Pure data and
// text work: no Python objects here; relations/*.cpp turn the rows into the
// module's functions.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace vistrel::relations {

// ---------------------------------------------------------------- column classes

// The plotting classes, in the order the classing can return them.
inline constexpr std::array<std::string_view, 9> kClasses{"empty",   "only_nans", "constant", "datetime", "cat2",
                                                          "numeric", "cat10",     "id",       "cat300"};

// Classes of columns with nothing to draw: their relation functions show what is
// particular about the column instead of a plot. The order decides nothing; the
// first column's class is tested first.
inline constexpr std::array<std::string_view, 4> kSpecialClasses{"id", "constant", "empty", "only_nans"};

bool is_special(std::string_view column_class);

// The names of the relation functions for a column A of class `a` and a column
// B of class `b`: (the view of A against B, the view of B against A).
std::pair<std::string, std::string> relation_names(std::string_view a, std::string_view b);

// ---------------------------------------------------------------- relation functions

enum class Family {
    score,     // the score sentence of the first column predicting the second, above the pair's tabs
    timeline,  // the second column over the datetime column
    delegate,  // one view of a special column (or the notice that no plot exists)
};

struct RelationRow {
    int position;            // place in the module's definition order
    const char* name;        // relation_<a>_to_<b>
    const char* parameters;  // the def line's parameters
    Family family;
    const char* callee;      // score: the tab builder; delegate: the view; timeline: nullptr
    bool swapped;            // delegate: the view is called with the columns swapped
};

extern const std::array<RelationRow, 35> kRelations;

// ---------------------------------------------------------------- tab builders

enum class TitleKind {
    fixed,          // the text as written
    top_n,          // "Top" followed by N
    top_n_pp_plot,  // "Top " + N + " PP Plot"
};

struct Tab {
    const char* title = nullptr;  // fixed titles
    TitleKind title_kind = TitleKind::fixed;
    const char* view = nullptr;       // the view handed to the lazy tab (a module global)
    const char* base_plot = nullptr;  // the plot that the view draws on the top-N rows, passed before df
    const char* keyword = nullptr;    // a fixed keyword passed before the forwarded ones
    const char* keyword_text = nullptr;  // its value: a text, or nullptr for True
};

struct BuilderRow {
    int position;
    const char* name;
    const char* parameters;
    int tab_count;
    std::array<Tab, 3> tabs;
};

extern const std::array<BuilderRow, 16> kBuilders;

// The caption of a tab, with `n` the text of the high-cardinality breakpoint.
std::string tab_title(const Tab& tab, std::string_view n);

// ---------------------------------------------------------------- views of special columns

// The three sentence views: "There are no reasonable visualizations because the
// column '<label>" followed by `rest`; the constant view then adds its value and
// a closing line break.
struct SentenceRow {
    int position;
    const char* name;
    const char* parameters;
    const char* rest;
    bool shows_value;
};

inline constexpr const char* kSentenceStart = "There are no reasonable visualizations because the column '";
extern const std::array<SentenceRow, 3> kSentences;

}  // namespace vistrel::relations
