// Rows of quorvex.vistrel.__modules__ for the column classing, the plot dispatch
// (plot, compare, get_compare_functions), the relation functions
// relation_<a>_to_<b>, the tab builders _relation_<a>_to_<b>, the views of
// special columns and the bivariate plot chooser.
//
// The relation functions, the tab builders and the sentence views are rows of
// the tables in tables.cpp: each row becomes one definition here, its body the
// family's C++ function bound to that row.
#include <utility>

#include "declarations.hpp"
#include "relations/tables.hpp"
#include "relations/views.hpp"

namespace vistrel {
namespace {

using namespace relations;

using namespace decorators;

// Only the definitions with a C++ function of their own are listed here. The positions missing
// from the list belong to table rows, so the two sets interleave: 141 and 143 are tab builders,
// while 142 between them is the notice defined here. A new entry needs a position that neither
// this list nor the tables use.
const Rows rows{
    function(27, "category_count", "series, **kwargs", {}, nullptr, body<&category_count>),
    function(136, "_relation_id_to_any", "df, id_col, any_col, outlet=None, loading=None, **kwargs", {EOB}, nullptr,
             body<&relation_id_to_any_view>),
    function(137, "_relation_any_to_id", "df, any_col, id_col, outlet=None, loading=None, **kwargs", {EOB}, nullptr,
             body<&relation_any_to_id_view>),
    function(142, "_relation_has_no_visualization_yet", "df, x, y, **kwargs", {EPB}, nullptr,
             body<&relation_has_no_visualization_yet>),
    function(174, "is_cat2_for_plot", "series, category_count, **kwargs", {}, nullptr, body<&is_cat2_for_plot>),
    function(175, "is_cat10_for_plot", "series, category_count, **kwargs", {}, nullptr, body<&is_cat10_for_plot>),
    function(176, "is_id_for_plot", "series, category_count, **kwargs", {}, nullptr, body<&is_id_for_plot>),
    function(177, "is_datetime_for_plot", "series", {}, nullptr, body<&is_datetime_for_plot>),
    function(178, "semantic_column_class", "series, exclude_numeric=False, **kwargs", {},
             "Determine the semantic data type of a column which is relevant for plotting.\n"
             "\n"
             "For example: if an integer column has only two values, a histogramm doesn't make sense, so we\n"
             "we treat it like a categorical column with two categories.",
             body<&semantic_column_class>),
    function(179, "plot", "df, x=None, y=None, **kwargs", {UE, CE, EPB}, nullptr, body<&relations::plot>),
    function(180, "get_compare_functions", "col_a_desc, col_b_desc", {},
             "Given the semantic data types of column A and B, col_a_desc and col_b_desc, respectively,\n"
             "call the respective relation_..._to_... function",
             body<&get_compare_functions>),
    function(181, "compare", "df, x, y, directional=False, x_not_numeric=False, y_not_numeric=False, **kwargs",
             {LOG, "maybe_show_notifications", EPB}, nullptr, body<&compare>),
    function(182, "_datetime_bivariate_plot", "df, x, y, x_desc, y_desc, **kwargs", {EPB}, nullptr,
             body<&datetime_bivariate_plot>),
    function(193, "bivariate_plot", "df, col_a=None, col_b=None, **kwargs", {LOG, UE, CE, EPB},
             "A compound widget that lets the user choose the two columns to plot. The plot is chosen\n"
             "based on the data types of the two columns.",
             body<&bivariate_plot>),
};

// ---------------------------------------------------------------- table rows

template <size_t I>
Obj score_or_timeline(Obj df, Obj a, Obj b, Obj outlet, Obj loading, nb::kwargs kw) {
    // The definitions accept loading because their def lines name it, but only outlet travels on
    // to the shared function.
    return relation(kRelations[I], df, a, b, outlet, kw);
}

// Matches the shorter def line of the delegate rows, which has no outlet or loading. None is
// therefore passed as the outlet, and an outlet given by keyword arrives inside kw.
template <size_t I>
Obj delegate(Obj df, Obj x, Obj y, nb::kwargs kw) {
    return relation(kRelations[I], df, x, y, qvx::none(), kw);
}

template <size_t I>
Obj relation_body() {
    return kRelations[I].family == Family::delegate ? body<&delegate<I>>() : body<&score_or_timeline<I>>();
}

// The row index is a template argument because body takes a plain function pointer, which cannot
// carry a captured row. Each row thus gets its own instantiation.
template <size_t I>
Obj builder(Obj df, Obj x, Obj y, nb::kwargs kw) {
    return tab_builder(kBuilders[I], df, x, y, kw);
}

// The sentence concerns the special column alone, so any_col, loading and kw are accepted for the
// sake of the def line and go no further.
template <size_t I>
Obj sentence_view(Obj df, Obj special_col, Obj any_col, Obj outlet, Obj loading, nb::kwargs kw) {
    return sentence(kSentences[I], df, special_col, outlet);
}

// The comma fold pushes the rows in table order. Delegate rows get a different decorator from the
// score and timeline rows, in step with the wrapper that relation_body picks.
template <size_t... I>
void add_relations(std::index_sequence<I...>) {
    (registry().push_back(function(kRelations[I].position, kRelations[I].name, kRelations[I].parameters,
                                   {kRelations[I].family == Family::delegate ? EPB : EOB}, nullptr,
                                   &relation_body<I>)),
     ...);
}

template <size_t... I>
void add_builders(std::index_sequence<I...>) {
    (registry().push_back(
         function(kBuilders[I].position, kBuilders[I].name, kBuilders[I].parameters, {EPB}, nullptr,
                  body<&builder<I>>)),
     ...);
}

template <size_t... I>
void add_sentences(std::index_sequence<I...>) {
    (registry().push_back(function(kSentences[I].position, kSentences[I].name, kSentences[I].parameters, {EOB},
                                   nullptr, body<&sentence_view<I>>)),
     ...);
}

// The constant exists for its initialiser, whose side effect is the registration; the value true
// only gives the lambda something to return. Being defined after rows in the same file, it is
// initialised after it.
const bool table_rows = [] {
    // size() comes from the array's type, so it works as a template argument although the contents
    // are defined in another file. A row added to a table is picked up here once the extent in
    // tables.hpp is raised with it.
    add_relations(std::make_index_sequence<kRelations.size()>());
    add_builders(std::make_index_sequence<kBuilders.size()>());
    add_sentences(std::make_index_sequence<kSentences.size()>());
    return true;
}();

}  // namespace
}  // namespace vistrel
