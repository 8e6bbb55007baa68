// The relation tables (see tables.hpp).
#include "relations/tables.hpp"

#include <algorithm>

namespace vistrel::relations {

bool is_special(std::string_view column_class) {
    // Compares the whole text, case included. A class that is not listed, or an empty text, counts
    // as ordinary.
    return std::find(kSpecialClasses.begin(), kSpecialClasses.end(), column_class) != kSpecialClasses.end();
}

// Builds names by text alone and does not look them up in kRelations. The five ordinary classes
// (datetime, cat2, numeric, cat10, cat300) therefore need a row for each of their 25 ordered
// pairs, and each special class needs one row to any and one from any. A new class has to bring
// its rows along. For example, ("id", "empty") gives relation_id_to_any and relation_any_to_id,
// while ("empty", "id") gives relation_empty_to_any and relation_any_to_empty.
std::pair<std::string, std::string> relation_names(std::string_view a, std::string_view b) {
    // The views are copied into strings, so the returned names own their text and do not depend on
    // the caller's arguments staying alive.
    auto name = [](std::string_view first, std::string_view second) {
        return "relation_" + std::string(first) + "_to_" + std::string(second);
    };
    // column A's class decides first: when both are special, the pair is A's
    if (is_special(a)) return {name(a, "any"), name("any", a)};
    // Reached only when A is ordinary. The view of A against B still comes first: ("numeric",
    // "constant") gives relation_any_to_constant, then relation_constant_to_any.
    if (is_special(b)) return {name("any", b), name(b, "any")};
    // Two columns of one class get the same name twice: ("cat10", "cat10") gives
    // relation_cat10_to_cat10 for both directions.
    return {name(a, b), name(b, a)};
}

namespace {

// Has to agree with the delegate wrapper in rows.cpp, which takes three arguments and the
// keywords. In rows marked as swapped the callee gets y before x: relation_any_to_constant(df, x,
// y) calls _relation_constant_to_any with y first, so the constant column lands in its
// constant_col parameter.
constexpr const char* DELEGATE = "df, x, y, **kwargs";
// Shared by the five datetime rows, with the same five arguments as the score rows, since both
// families go through one wrapper in rows.cpp. The score rows spell out their lists because their
// column names differ.
constexpr const char* TIMELINE = "df, x, y, outlet=None, loading=None, **kwargs";

}  // namespace

// The tables are constant-initialised (constinit): rows.cpp reads them while the
// definitions are registered, before any dynamic initialisation of this file.
// clang-format off
constinit const std::array<RelationRow, 35> kRelations{{
    {101, "relation_id_to_id",            DELEGATE, Family::delegate, "_relation_any_to_id", false},
    {102, "relation_id_to_any",           DELEGATE, Family::delegate, "_relation_id_to_any", false},
    {103, "relation_any_to_id",           DELEGATE, Family::delegate, "_relation_id_to_any", true},
    {104, "relation_constant_to_any",     DELEGATE, Family::delegate, "_relation_constant_to_any", false},
    {105, "relation_constant_to_id",      DELEGATE, Family::delegate, "_relation_constant_to_any", true},
    {106, "relation_any_to_constant",     DELEGATE, Family::delegate, "_relation_constant_to_any", true},
    {107, "relation_empty_to_any",        DELEGATE, Family::delegate, "_relation_empty_to_any", false},
    {108, "relation_any_to_empty",        DELEGATE, Family::delegate, "_relation_empty_to_any", true},
    {109, "relation_only_nans_to_any",    DELEGATE, Family::delegate, "_relation_only_nans_to_any", false},
    {110, "relation_any_to_only_nans",    DELEGATE, Family::delegate, "_relation_only_nans_to_any", true},
    {111, "relation_numeric_to_numeric",  "df, numeric_a, numeric_b, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_numeric_to_numeric", false},
    {112, "relation_numeric_to_cat2",     "df, numeric, cat2, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_numeric_to_cat2", false},
    {113, "relation_numeric_to_cat10",    "df, numeric, cat10, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_numeric_to_cat10", false},
    {114, "relation_numeric_to_cat300",   "df, numeric, cat300, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_numeric_to_cat300", false},
    {115, "relation_numeric_to_datetime", DELEGATE, Family::delegate, "_relation_id_to_any", false},
    {116, "relation_cat2_to_numeric",     "df, cat2, numeric, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_cat2_to_numeric", false},
    {117, "relation_cat2_to_cat2",        "df, cat2_a, cat2_b, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_cat2_to_cat2", false},
    {118, "relation_cat2_to_cat10",       "df, cat2, cat10, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_cat2_to_cat10", false},
    {119, "relation_cat2_to_cat300",      "df, cat2, cat300, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_cat2_to_cat300", false},
    {120, "relation_cat2_to_datetime",    DELEGATE, Family::delegate, "_relation_has_no_visualization_yet", false},
    {121, "relation_cat10_to_numeric",    "df, cat10, numeric, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_cat10_to_numeric", false},
    {122, "relation_cat10_to_cat2",       "df, cat10, cat2, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_cat10_to_cat2", false},
    {123, "relation_cat10_to_cat10",      "df, cat10_a, cat10_b, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_cat10_to_cat10", false},
    {124, "relation_cat10_to_cat300",     "df, cat10, cat300, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_cat10_to_cat300", false},
    {125, "relation_cat10_to_datetime",   DELEGATE, Family::delegate, "_relation_has_no_visualization_yet", false},
    {126, "relation_cat300_to_numeric",   "df, cat300, numeric, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_cat300_to_numeric", false},
    {127, "relation_cat300_to_cat2",      "df, cat300, cat2, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_cat300_to_cat2", false},
    {128, "relation_cat300_to_cat10",     "df, cat300, cat10, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_cat300_to_cat10", false},
    {129, "relation_cat300_to_cat300",    "df, cat300_a, cat300_b, outlet=None, loading=None, **kwargs",
          Family::score, "_relation_cat300_to_cat300", false},
    {130, "relation_cat300_to_datetime",  DELEGATE, Family::delegate, "_relation_has_no_visualization_yet", false},
    {131, "relation_datetime_to_numeric", TIMELINE, Family::timeline, nullptr, false},
    {132, "relation_datetime_to_cat2",    TIMELINE, Family::timeline, nullptr, false},
    {133, "relation_datetime_to_cat10",   TIMELINE, Family::timeline, nullptr, false},
    {134, "relation_datetime_to_cat300",  TIMELINE, Family::timeline, nullptr, false},
    {135, "relation_datetime_to_datetime", TIMELINE, Family::timeline, nullptr, false},
}};

namespace {

// Used by the builders except _relation_cat300_to_cat300, which names its own columns. The wrapper
// hands the columns on in their order, so the names matter only to callers that pass them by
// keyword.
constexpr const char* PAIR = "df, x, y, **kwargs";

// For a plain tab: the fields not named here keep their defaults, so the title is fixed and
// neither a base plot nor an extra keyword is passed.
constexpr Tab tab(const char* title, const char* view) { return Tab{.title = title, .view = view}; }
// The title stays null because tab_title composes the caption from the kind. Tabs that use the
// same view under a fixed caption, such as the first one of _relation_cat300_to_cat2, are written
// out in full instead.
constexpr Tab top_n(TitleKind kind, const char* base_plot) {
    return Tab{.title_kind = kind, .view = "cat300_downsample_cat10_plot", .base_plot = base_plot};
}
// Fills the slots after tab_count. Its title is null while its kind is fixed, and tab_title would
// build a string from that null pointer, so a filler must never be counted as a tab.
constexpr Tab no_tab{};

}  // namespace

// The names here are the callees of the 16 score rows in kRelations, so renaming a builder means
// changing both tables. Used tabs come first in each row, and tab_count must equal their number,
// at most three. Keywords show both forms: the density tab calls hexbin with kind="hex", while the
// cat2 to cat300 drilldown has no keyword text and so passes y_is_high_cat=True.
constinit const std::array<BuilderRow, 16> kBuilders{{
    {141, "_relation_numeric_to_numeric", PAIR, 3,
     {Tab{.title = "Density plot", .view = "hexbin", .keyword = "kind", .keyword_text = "hex"},
      tab("Predictive Power Plot", "numeric_to_numeric_ppplot"), tab("Scatter", "scatter")}},
    {143, "_relation_cat2_to_numeric", PAIR, 1, {tab("Box Plot", "boxplot"), no_tab, no_tab}},
    {144, "_relation_numeric_to_cat10", PAIR, 1, {tab("Stacked Histogram", "stacked_histogram"), no_tab, no_tab}},
    {145, "_relation_numeric_to_cat2", PAIR, 2,
     {tab("Stacked Histogram", "stacked_histogram"), tab("Predictive Power Plot", "numeric_to_cat2_ppplot"), no_tab}},
    {146, "_relation_cat10_to_numeric", PAIR, 1, {tab("Boxplot", "boxplot"), no_tab, no_tab}},
    {159, "_relation_cat2_to_cat2", PAIR, 1, {tab("Mosaic", "mosaic_plot"), no_tab, no_tab}},
    {161, "_relation_cat2_to_cat10", PAIR, 1, {tab("Predictive Power Plot", "cat2_to_cat10_ppplot"), no_tab, no_tab}},
    {162, "_relation_cat10_to_cat2", PAIR, 2,
     {tab("Stacked Bar Chart", "stacked_bar_chart_sorted_by_x"),
      tab("Predictive Power Plot", "cat10_to_cat2_ppplot"), no_tab}},
    {163, "_relation_cat10_to_cat10", PAIR, 2,
     {tab("Stacked Bar Chart", "stacked_bar_chart_sorted_by_x"),
      tab("Predictive Power Plot", "cat10_to_cat10_ppplot"), no_tab}},
    {165, "_relation_numeric_to_cat300", PAIR, 1, {tab("Drilldown", "numeric_to_cat_drilldown"), no_tab, no_tab}},
    {167, "_relation_cat300_to_numeric", PAIR, 1, {top_n(TitleKind::top_n, "boxplot"), no_tab, no_tab}},
    {168, "_relation_cat2_to_cat300", PAIR, 1,
     {Tab{.title = "Drilldown", .view = "cat_to_cat_uniques_table", .keyword = "y_is_high_cat"}, no_tab, no_tab}},
    {169, "_relation_cat300_to_cat2", PAIR, 2,
     {Tab{.title = "Stacked Bar Chart", .view = "cat300_downsample_cat10_plot",
          .base_plot = "stacked_bar_chart_sorted_by_x"},
      top_n(TitleKind::top_n_pp_plot, "cat10_to_cat2_ppplot"), no_tab}},
    {170, "_relation_cat300_to_cat10", PAIR, 1, {top_n(TitleKind::top_n, "cat10_to_cat10_ppplot"), no_tab, no_tab}},
    {172, "_relation_cat300_to_cat300", "df, cat300_a, cat300_b, **kwargs", 1,
     {Tab{.title = "Drilldown", .view = "cat300_downsample_cat10_plot", .base_plot = "cat_to_cat_uniques_table"},
      no_tab, no_tab}},
    {173, "_relation_cat10_to_cat300", PAIR, 1, {tab("Drilldown", "cat_to_cat_uniques_table"), no_tab, no_tab}},
}};

// Each rest begins with the quote that closes the one opened at the end of kSentenceStart: for a
// column labelled a, the empty row reads "... because the column 'a' is empty. It contains no
// values." The constant row ends in a line break because its value follows. The special column is
// the first one in each def line, which is why the relation rows from any to a special class are
// swapped.
constinit const std::array<SentenceRow, 3> kSentences{{
    {138, "_relation_constant_to_any", "df, constant_col, any_col, outlet=None, loading=None, **kwargs",
     "' only has a single, constant value:<br>", true},
    {139, "_relation_empty_to_any", "df, empty_col, any_col, outlet=None, loading=None, **kwargs",
     "' is empty. It contains no values.", false},
    {140, "_relation_only_nans_to_any", "df, only_nans_col, any_col, outlet=None, loading=None, **kwargs",
     "' only contains missing values.", false},
}};
// clang-format on

std::string tab_title(const Tab& tab, std::string_view n) {
    // There is no default case, so a compiler can warn when a new kind is left out. A fixed title
    // must not be null, and n plays no part in it. With n "10" the other two give "Top10", without
    // a space, and "Top 10 PP Plot".
    switch (tab.title_kind) {
        case TitleKind::fixed: return tab.title;
        case TitleKind::top_n: return "Top" + std::string(n);
        case TitleKind::top_n_pp_plot: return "Top " + std::string(n) + " PP Plot";
    }
    // Reached only by a value outside the three kinds, which then gets an empty caption; without
    // it the function would end without returning anything.
    return {};
}

}  // namespace vistrel::relations
