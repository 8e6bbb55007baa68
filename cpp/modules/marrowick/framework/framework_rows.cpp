// The framework's classes: the plot creator's base block, its three blocks,
// the configuration families, the data frame mixin and the configuration base.
// Their methods live in blocks.cpp, renderer.cpp and configuration.cpp.
#include "framework.hpp"

namespace marrowick {

// The table is built on the first call and the same vector is returned by reference afterwards.
// Names, texts and docstrings are held as string_view, which owns nothing, so a row may only use
// text that lives as long as the program, as these literals do; a temporary std::string would
// leave a dangling view.
const std::vector<ClassRow>& framework_rows() {
    // A nullptr value sets the attribute to None, whereas an attribute left out is inherited.
    // Configuration needs its None for name and description: its __init_subclass__ fills in the
    // class name and an empty text only where it finds None, and would otherwise take an inherited
    // name such as the base block's placeholder for a real one. The false for
    // show_needs_to_be_refreshed_label is a class-wide default that df_did_change overrides on a
    // single instance. A row without a body, as for YAxisConfigFamily, adds no methods.
    static const std::vector<ClassRow> rows = {
        {"PlotCreatorBlock",
         {{"name", "TO BE OVERRIDEN"}, {"show_needs_to_be_refreshed_label", false}},
         "A block of the plot creator that can set its content: a name label, a delete button, a\n"
         "mark that the block needs to be refreshed and a label when the current figure does not\n"
         "support the block.",
         &plot_creator_block_body},
        {"ResultRenderer", {}, "A block that is responsible for rendering the result of the PlotCreator",
         &result_renderer_body},
        {"DfOutdatedNote", {},
         "A notification block which says that the user interface needs to be refreshed because the\n"
         "dataframe it depends on did change.",
         &df_outdated_note_body},
        {"ConfigurationSelector", {{"name", "Add property"}},
         "The block with the input and search element for adding new configurations to the plot creator.",
         &configuration_selector_body},
        {"ConfigFamilyInterface", {{"config_family", nullptr}},
         "The interface that a class needs in order to belong to a config family: `config_family`\n"
         "must be a valid str and `apply_family_state` must be implemented.",
         &config_family_interface_body},
        {"ConfigFamily", {},
         "Base class of a config family, an alternative to setting `config_family` by hand.\n\n"
         "A class that derives from it directly becomes a family and its subclasses are the members:\n\n"
         "    class YAxisConfigFamily(ConfigFamily): ...\n"
         "    class YAxisWithSingleColumn(YAxisConfigFamily, ...): ...\n"
         "    class YAxisWithMultipleColumns(YAxisConfigFamily, ...): ...",
         &config_family_body},
        {"YAxisConfigFamily", {},
         "The config family for setting the y-axis value. Every member implements or inherits\n"
         "`get_columns`, which returns the names (a list of str) of the columns it uses."},
        {"DataframeConfig", {},
         "Base class of configurations that depend on the dataframe and update when it changes.",
         &dataframe_config_body},
        {"Configuration",
         {{"name", nullptr},
          {"description", nullptr},
          {"show_in_config_selector", true},
          {"can_be_added_multiple_times", false}},
         "The base class of configurations, with the methods of their life cycle.\n\n"
         "Implementations implement `get_code` and `is_valid`, most likely also `render`, and\n"
         "optionally `init_configuration`. Attributes:\n"
         "- name: the label of the configuration\n"
         "- description: one sentence shown with the configuration in the search\n"
         "- show_in_config_selector: whether the user may pick it in the configuration selector\n"
         "- can_be_added_multiple_times: whether one figure may hold it more than once",
         &configuration_body},
    };
    return rows;
}

}  // namespace marrowick
