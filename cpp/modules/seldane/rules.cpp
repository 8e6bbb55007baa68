/*
 * Pure functions that keep no state: they return the texts seldane.cpp raises as Python errors and
 * compute one list index, while the checks that choose a message stay with the callers.
 */
#include "rules.hpp"

namespace seldane {

std::string keyword_only_message(const std::string& class_name) {
    return class_name + " only accepts keyword arguments, e.g. " + class_name + "(df=df)";
}

std::string invalid_df_name_message(const std::string& escaped_name) {
    // The name goes into the markup as it is, so an unescaped "<" in it would be read as a tag.
    return "The name of the new dataframe <b>" + escaped_name +
           "</b> is invalid because it is not a valid name for a Python variable.<br>\n"
           "        <br>\n"
           "        Please adjust the name and ensure the following:\n"
           "        <ul>\n"
           "        <li>The name contains no whitespace</li>\n"
           "        <li>The name does not start with a number</li>\n"
           "        <li>The name contains no special characters like !,#,@,%,$</li>\n"
           "        </ul>\n"
           "        <br>\n"
           "        The following examples are valid names:\n"
           "        <ul>\n"
           "        <li>result</li>\n"
           "        <li>dataframe_cleaned_2014</li>\n"
           "        <li>df_IMPORTANT</li>\n"
           "        </ul>\n"
           "        ";
}

std::string taken_df_name_message(const std::string& escaped_name) {
    return "The variable <code>" + escaped_name +
           "</code> exists already, and loading would replace its value. Nothing was loaded and <code>" +
           escaped_name +
           "</code> keeps its value.<br>\nPlease choose another name for the new dataframe, or delete the "
           "variable first.";
}

// With steps a, b, c in the history, executing a or b again raises this; c is an update instead.
std::string earlier_step_message() {
    return "This transformation is an earlier step of the history, and only the last step can be edited."
           "<br>\nPlease undo the later steps first, or create a new transformation.";
}

// Raised when an update finds that `get_df` gives None.
std::string dropped_input_message() {
    return "This step can no longer be edited: the dataframe before it is no longer kept "
           "(only the most recent steps keep their dataframes, see the option \"global.undo_levels\")."
           "<br>\nPlease create a new transformation instead.";
}

std::ptrdiff_t next_active_tab_index(std::ptrdiff_t closed_index, std::ptrdiff_t count) {
    // The closed tab is still listed here, so -1 would name it again: closing index 2 of 3 gives
    // -2, which is index 1.
    if (closed_index >= count - 1) return -2;
    return closed_index + 1;
}

}  // namespace seldane
