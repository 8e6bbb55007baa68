// The sentences that explain one predictive power score, as a table: one row per
// score case, each a template of fixed text and placeholders. Pure text work: the
// glue reads only the record values that a row's placeholders name, formats them
// (numbers with three decimals, texts HTML-escaped) and hands them back here.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::scores {

// A template: fixed text with placeholders in braces, e.g. "{X} predicts {Y}".
// Placeholders: X, Y (feature and target), SCORE, MODEL, BASELINE (numbers),
// METRIC, CASE (texts) and LINK (the anchor to the score library's page).
struct SentenceRow {
    std::string_view case_name;  // the record's "case"; empty for the row of any other case
    std::string_view sentence;
};

// The row for a case: the first whose case_name equals it, else the last row.
const SentenceRow& sentence_row(std::string_view case_name);

// The placeholder names of a template, in order of appearance, each once.
std::vector<std::string> placeholders(std::string_view sentence);

// The template with each placeholder replaced by its value (values are inserted
// as given; a placeholder without a value stays as written).
std::string fill(std::string_view sentence, const std::map<std::string, std::string>& values);

}  // namespace vistrel::scores
