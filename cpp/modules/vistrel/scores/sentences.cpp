// The score sentence table and its template filling (see sentences.hpp).
#include "scores/sentences.hpp"

#include <algorithm>
#include <array>

namespace vistrel::scores {

namespace {

// Turns a score case into an explanatory sentence in two steps: sentence_row picks the template
// for the case name, and fill puts the values into its {NAME} placeholders. placeholders tells
// beforehand which names a template uses, so a caller can work out just those values. It shares
// one scanner with fill, each_placeholder, so both agree on what counts as a placeholder. The
// templates are constants, and the functions keep no state between calls.
constexpr std::string_view SCORED =
    "{X} predicts {Y} with {SCORE} {LINK} ({MODEL} {METRIC} with {BASELINE} baseline) ";

// The row with the empty case name must stay last, because sentence_row falls back to the last
// element. The array size must follow the number of rows: a size that is too large would add blank
// rows at the end, and unknown cases would then get one of those.
constexpr std::array<SentenceRow, 7> SENTENCES{{
    {"regression", SCORED},
    {"classification", SCORED},
    {"predict_itself", ""},
    {"feature_is_id", "{X} cannot predict {Y} because {X} is an ID column"},
    {"target_is_id", "{X} cannot predict {Y} because {Y} is an ID column"},
    {"target_is_constant", "{Y} can always be predicted perfectly because it only has a single value"},
    {"", "{X} predicts {Y} with {SCORE} {LINK} ({CASE}) "},  // any other case
}};

// Calls f(begin, end, name) for each "{NAME}" of the template, in order.
template <class F>
void each_placeholder(std::string_view s, F&& f) {
    size_t at = 0;
    while ((at = s.find('{', at)) != std::string_view::npos) {
        size_t end = s.find('}', at);
        // A brace that is never closed ends the walk, so the text from there on counts as literal.
        if (end == std::string_view::npos) return;
        // The end passed on lies one past the closing brace: for "{X} predicts" the call is f(0,
        // 3, "X").
        f(at, end + 1, std::string(s.substr(at + 1, end - at - 1)));
        at = end + 1;
    }
}

}  // namespace

// The reference points into the constant table, so it stays valid for the whole run. An empty or
// unknown case name gets the last row, whereas "predict_itself" matches its own row and yields an
// empty sentence.
const SentenceRow& sentence_row(std::string_view case_name) {
    for (const SentenceRow& row : SENTENCES)
        if (!row.case_name.empty() && row.case_name == case_name) return row;
    return SENTENCES.back();
}

// Names come in the order of their first appearance, each once: the "feature_is_id" template holds
// X, Y, X and gives X, Y.
std::vector<std::string> placeholders(std::string_view sentence) {
    std::vector<std::string> names;
    each_placeholder(sentence, [&](size_t, size_t, std::string name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    });
    return names;
}

// Builds the result in one pass over the template, so braces inside an inserted value are not
// expanded again. With only X = "age", "{X} predicts {Y}" becomes "age predicts {Y}".
std::string fill(std::string_view sentence, const std::map<std::string, std::string>& values) {
    std::string out;
    size_t copied = 0;
    each_placeholder(sentence, [&](size_t begin, size_t end, const std::string& name) {
        auto it = values.find(name);
        // Leaving copied where it is keeps a placeholder without a value in the output as written:
        // the next append, or the final one, copies it along with the text around it.
        if (it == values.end()) return;
        out.append(sentence.substr(copied, begin - copied));
        out.append(it->second);
        copied = end;
    });
    // Adds what follows the last filled placeholder, which is the whole template when none was
    // filled.
    out.append(sentence.substr(copied));
    return out;
}

}  // namespace vistrel::scores
