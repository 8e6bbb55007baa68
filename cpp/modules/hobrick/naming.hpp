// Naming and code-text rules of the data frame manager. Plain C++: no Python objects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hobrick {

// Makes labels unique in order: the first label of a name keeps it, later equal
// labels get "_2", "_3", ... (counted per label; a candidate already taken moves
// on to the next number). Linear in the number of labels.
std::vector<std::string> unique_names(const std::vector<std::string>& labels);

// Names for the `wanted` labels that neither a label of `taken` nor a name chosen
// before holds: a free name is kept, a taken one gets "_2", "_3", ... (the first
// number that is free). One hash look-up per candidate.
std::vector<std::string> fresh_names(const std::vector<std::string>& taken, const std::vector<std::string>& wanted);

// Removes every "<...>" that closes on the same line (the regular expression
// "<.*?>" without flags); a "<" without a ">" later on its line stays.
std::string remove_html_tags(std::string_view raw_html);

// "# Step: " + description as a comment: every line break of the description is
// followed by "# ", so no part of it can leave the comment, and a NUL character,
// which Python source cannot hold, is written as its escape "\x00".
std::string step_comment(std::string_view description);

// The message of a step refused because the user's variable `escaped_name`
// (HTML-escaped) holds another value than this interface's frame.
std::string rebound_variable_message(std::string_view escaped_name);

// The lines that repeat the starting frame's normalization, written against the
// placeholder `old` (each line ends with a line break).
struct InitialNormalization {
    bool converted_to_frame = false;
    bool flattened_columns = false;
    bool did_reset_index = false;
    bool turned_column_names_into_strings = false;
    bool renamed_duplicate_columns = false;
    std::string renamed_column_names_text;  // the printed list of the new labels
    std::string reset_index_names_text;     // the names the index's columns take, as code; empty: pandas' own
};
std::string initial_normalization_code(const InitialNormalization& n, std::string_view old);

// The same normalization as one expression over the frame held by `name`, which gives the
// normalized frame and leaves the one `name` holds as it is: it can stand for the frame in
// a call. `unname_labels`: the labels' own name (`columns.name`) is dropped too, as the
// relabelling to texts drops it.
std::string initial_normalization_expression(const InitialNormalization& n, std::string_view name,
                                             bool unname_labels);

// The line a step's normalization appends to its code, written against the
// placeholder `df_new` (each line starts with a line break). `names_text` is the
// printed list of the new labels (rename_duplicates) or the names the index's
// columns take, as code (reset_index; empty: the names pandas gives them).
enum class StepNormalization { series_to_frame, flatten_columns, reset_index, columns_to_strings, rename_duplicates };
std::string step_normalization_line(StepNormalization step, std::string_view df_new,
                                    std::string_view names_text = {});

}  // namespace hobrick
