/*
 * Produces names and text for generated pandas code: distinct column or variable names, plain text
 * with tags cut out, step comments, a rebinding message and the statements that normalize a result
 * into a data frame. The functions keep no state between calls and return new strings, so they can
 * be called in any order. Normalization comes in three shapes, as a block of statements, as one
 * chained expression and as a single line per step, and all three share one helper for the index
 * reset.
 */
#include "naming.hpp"

#include <unordered_map>
#include <unordered_set>

namespace hobrick {

// Keeps order and length: the first use of a label stays as it is and later ones get a suffix. For
// a, a, a_2, a the result is a, a_2, a_2_2, a_3, since generated names count as taken too.
std::vector<std::string> unique_names(const std::vector<std::string>& labels) {
    std::vector<std::string> result;
    result.reserve(labels.size());
    std::unordered_set<std::string> taken;
    taken.reserve(labels.size() * 2);
    // Per label text, the highest counter tried so far: every candidate up to it
    // is known to be taken (the taken set only grows), so the search resumes there.
    std::unordered_map<std::string, long long> last_counter;
    for (const std::string& label : labels) {
        std::string candidate = label;
        if (taken.count(candidate)) {
            long long& counter = last_counter[label];
            // A new map entry starts at 0; raising it to 1 makes the first suffix tried _2.
            if (counter < 1) counter = 1;
            do {
                ++counter;
                candidate = label + "_" + std::to_string(counter);
            } while (taken.count(candidate));
        }
        taken.insert(candidate);
        // The move must follow the insert, which still needs the text.
        result.push_back(std::move(candidate));
    }
    return result;
}

// Each chosen name joins the held set, so results clash neither with the given names nor with each
// other. A free name passes unchanged.
std::vector<std::string> fresh_names(const std::vector<std::string>& taken, const std::vector<std::string>& wanted) {
    std::unordered_set<std::string> held(taken.begin(), taken.end());
    std::vector<std::string> result;
    result.reserve(wanted.size());
    for (const std::string& name : wanted) {
        std::string candidate = name;
        for (long long counter = 2; held.count(candidate); ++counter) candidate = name + "_" + std::to_string(counter);
        held.insert(candidate);
        result.push_back(std::move(candidate));
    }
    return result;
}

std::string remove_html_tags(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    size_t i = 0;
    while (i < raw.size()) {
        if (raw[i] == '<') {
            size_t j = i + 1;
            while (j < raw.size() && raw[j] != '>' && raw[j] != '\n') ++j;
            // A '<' with no '>' before the line or text ends is kept as an ordinary character, so
            // "1 < 2" survives while "a<b>c" becomes "ac".
            if (j < raw.size() && raw[j] == '>') {
                i = j + 1;
                continue;
            }
        }
        out.push_back(raw[i]);
        ++i;
    }
    return out;
}

// Every line break is followed by "# ", so a multi-line description stays inside the comment.
std::string step_comment(std::string_view description) {
    std::string out = "# Step: ";
    for (size_t i = 0; i < description.size(); ++i) {
        char c = description[i];
        if (c == '\0') {
            out += "\\x00";
            continue;
        }
        out.push_back(c);
        // Copying "\r\n" as a pair gives one prefix, not two: "a\r\nb" ends in "a\r\n# b".
        if (c == '\r' && i + 1 < description.size() && description[i + 1] == '\n') {
            out.push_back('\n');
            ++i;
            c = '\n';
        }
        if (c == '\n' || c == '\r') out += "# ";
    }
    return out;
}

// The name goes into the markup unchanged, so the caller must escape it first.
std::string rebound_variable_message(std::string_view escaped_name) {
    const std::string name(escaped_name);
    return "The variable <code>" + name +
           "</code> no longer holds the data frame of this interface: it was assigned another value "
           "since. The step was not applied and <code>" + name +
           "</code> keeps its value. To go on, show the data frame that <code>" + name + "</code> holds now.";
}

namespace {

// `.reset_index()`, or with the names its columns take when pandas' own would clash.
std::string reset_index_call(std::string_view names_text) {
    if (names_text.empty()) return ".reset_index()";
    return ".reset_index(names=" + std::string(names_text) + ")";
}

}  // namespace

// Order matters: a series has no columns until it becomes a frame. With no flag set the result is
// empty.
std::string initial_normalization_code(const InitialNormalization& n, std::string_view old) {
    const std::string o(old);
    std::string code;
    if (n.converted_to_frame) code += o + " = " + o + ".to_frame()\n";
    if (n.flattened_columns)
        code += o + ".columns = [\"_\".join([str(index) for index in multi_index]) for multi_index in " + o +
                ".columns.ravel()]\n";
    if (n.did_reset_index) code += o + " = " + o + reset_index_call(n.reset_index_names_text) + "\n";
    if (n.turned_column_names_into_strings) code += o + ".columns = [str(column) for column in " + o + ".columns]\n";
    if (n.renamed_duplicate_columns) code += o + ".columns = " + n.renamed_column_names_text + "\n";
    return code;
}

std::string initial_normalization_expression(const InitialNormalization& n, std::string_view name,
                                             bool unname_labels) {
    std::string e(name);
    if (n.converted_to_frame) e += ".to_frame()";
    // The right side reads the text built so far before appending, so the earlier chain appears
    // twice in the output.
    if (n.flattened_columns) e += ".set_axis(['_'.join(map(str, labels)) for labels in " + e + ".columns], axis=1)";
    if (n.did_reset_index) e += reset_index_call(n.reset_index_names_text);
    if (n.renamed_duplicate_columns) {
        // The full list replaces every label, which makes the string conversion needless here.
        e += ".set_axis(" + n.renamed_column_names_text + ", axis=1)";
    } else if (n.turned_column_names_into_strings) {
        e += ".rename(columns=str)";
        // Unlike assigning a list to columns, rename keeps the name of the column axis, so it is
        // cleared separately on request.
        if (unname_labels) e += ".rename_axis(columns=None)";
    }
    return e;
}

// Starts with a newline and ends without one, ready to append to existing code.
std::string step_normalization_line(StepNormalization step, std::string_view df_new,
                                    std::string_view names_text) {
    const std::string d(df_new);
    switch (step) {
        case StepNormalization::series_to_frame: return "\n" + d + " = " + d + ".to_frame()";
        case StepNormalization::flatten_columns:
            return "\n" + d + ".columns = ['_'.join([str(index) for index in multi_index]) for multi_index in " + d +
                   ".columns.ravel()]";
        case StepNormalization::reset_index: return "\n" + d + " = " + d + reset_index_call(names_text);
        case StepNormalization::columns_to_strings: return "\n" + d + ".columns = [str(column) for column in " + d + ".columns]";
        case StepNormalization::rename_duplicates: return "\n" + d + ".columns = " + std::string(names_text);
    }
    return {};
}

}  // namespace hobrick
