// Rows of quorvex.vistrel.__modules__ for the exploratory views core: the lazy
// containers, overview, glimpse, the grid preview, the missing-column messages,
// the columns list, the column order helper and the toggle output.
#include "declarations.hpp"
#include "overview/views.hpp"

namespace vistrel {
namespace {

using namespace overview;

using namespace decorators;

// Ties each Python-visible name to its C++ body, giving the Python signature, the defaults and,
// where there is one, the docstring. The parameters stand in the same order as the body's C++
// arguments, with **kwargs last, so a change to one side needs the same change to the other. Names
// matter beyond the callers: the bodies find each other through them at call time, as when
// overview reaches lazy_tabs, which reaches lazy_collection, or when GlimpseTable's
// init_embeddable calls uniques and missings on self. Defaults carry meaning too: show_rows=None
// makes grid_widget take the smaller of the row count and 10.
const Rows rows{
    function(1, "lazy_collection", "collection_object, contents, render_first_content, **kwargs", {},
             "Use an ipywidgets collection_object (e.g. Accordion, Tabs) and extend it so that it lazy loads\n"
             "its contents.",
             body<&lazy_collection>),
    function(2, "lazy_accordion", "contents, **kwargs", {}, nullptr, body<&lazy_accordion>),
    function(3, "lazy_tabs", "contents, render_first_content=True, **kwargs", {}, nullptr, body<&lazy_tabs>),
    function(4, "overview", "df, with_preview=False, target=None, **kwargs", {HL, EPB},
             "Create an overview over a dataset, containing e.g. a glimpse on the data.\n"
             "\n"
             ":return: a lazy-loaded version of ipywidgets.Tab",
             body<&overview::overview>),
    function(7, "open_univariate_summary_callback", "column, hobrick, parent_tabs", {},
             "Create a column summary of column and display it in a new tab in the UI.\n"
             "\n"
             ":param hobrick: Our data frame manager.\n"
             ":param parent_tabs: object managing the tabs in the UI.",
             body<&open_univariate_summary_callback>),
    cls(8, "GlimpseTable", "AsyncEmbeddable",
        "Create a glimpse on a dataset, typically containin column names, data types, number of missings\n"
        "and number of unique values.",
        {
            {"missings", "self, df, column", nullptr, body<&glimpse_missings>},
            {"uniques", "self, df, column", nullptr, body<&glimpse_uniques>},
            {"init_embeddable", "self, df, df_column_indices, hobrick=None, parent_tabs=None, **kwargs", nullptr,
             body<&glimpse_init_embeddable>},
        }),
    function(12, "glimpse", "df, outlet=None, loading=None, **kwargs", {HL, UE, CE, EOA},
             "Top-level function for displaying a glimpse table to the user. Lets user select columns for which she\n"
             "wants to see the glimpse table.\n\n",
             body<&overview::glimpse>),
    function(13, "preview", "df, **kwargs", {HL, EPA}, nullptr, body<&preview>),
    function(14, "grid_widget", "df, show_rows=None, **kwargs", {}, "Render any given dataset df as a grid widget.\n",
             body<&grid_widget>),
    function(32, "columns_do_not_exist", "df, columns_list", {}, nullptr, body<&columns_do_not_exist>),
    function(33, "columns_missing_error", "df, columns_list, context=\"Error:\"", {}, nullptr,
             body<&columns_missing_error>),
    function(37, "columns", "df, target=None, outlet=None, loading=None, **kwargs", {HL, UE, CE, EOA},
             "Top-level function for our entry point into univariate column summaries. Lets the user choose\n"
             "which columns he wants to have listed in a list. When clicking on a column name, a univariate\n"
             "summary of that column opens.",
             body<&overview::columns>),
    cls(38, "ColumnsList", "AsyncEmbeddable",
        "Create a list of buttons, one button for each column. With a click on a button, a summary\n"
        "for that column opens up.",
        {
            {"init_embeddable", "self, df=None, df_column_indices=None, hobrick=None, parent_tabs=None, **kwargs",
             nullptr, body<&columns_list_init_embeddable>},
        }),
    function(164, "change_df_column_order", "df, top_columns, **kwargs", {},
             "Change column order of df, moving top_columns to the front of df.\n"
             "\n"
             ":param top_columns: a list of the columns you want to display as the first columns in df\n"
             "\n"
             ":return: a pandas.DataFrame with new column order.",
             body<&change_df_column_order>),
    function(190, "create_toggle_output", "button_name, lazy_widget_old, style=\"secondary\", **kwargs", {},
             "A button that displays a widget beneath it when the user clicks on it.\n"
             "\n"
             ":param button_name: string that contains the name of the button.\n"
             ":param lazy_widget_old: a lazy loaded widget.\n"
             ":param style: css style of the button.\n"
             "\n"
             "Example:\n"
             "    create_toggle_output(\n"
             "        \"Summary of Age\",\n"
             "        new_lazy_widget_decorator(\n"
             "            plot,\n"
             "            df_titanic,\n"
             "            \"Age\",\n"
             "        ),\n"
             "    )",
             body<&create_toggle_output>),
};

}  // namespace
}  // namespace vistrel
