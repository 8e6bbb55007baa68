// Predictive power of one column for another: a single-feature decision tree
// scored by cross-validation and normalised against a naive baseline.
//
// The columns arrive already sampled and shuffled (the row order is the order in
// which rows are taken and split into folds), encoded either as numbers or as
// category codes. A column may keep its rows sorted by value once, so every pair that
// uses it as a feature shares that sort.
//
// The tree. A decision tree on one feature, grown until every leaf is pure or holds
// a single distinct value (no depth limit, one sample per leaf allowed), cuts the
// sorted values only between neighbouring distinct values, at their midpoint. Two
// neighbours it leaves uncut lie in a pure leaf and predict the same target, so the
// fitted tree predicts, for any value v, the training target of the distinct value
// nearest to v by those midpoints (v at a midpoint goes to the lower side): the mean
// (regression) or the most common class, the smallest code on a tie (classification).
// Fitting is one pass over the sorted training rows with running sums per distinct
// value. A categorical feature is split on its categories: a category predicts the
// target of its training rows, a category absent from the training rows predicts the
// target of all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ranvik {

// One encoded column, in sampled row order.
struct Column {
    bool categorical = false;
    std::vector<double> values;    // numeric: NaN where missing
    std::vector<int32_t> codes;    // categorical: 0..n_codes-1, -1 where missing
    int32_t n_codes = 0;
    bool sorted = false;           // whether `order` is filled
    std::vector<uint32_t> order;   // sorted: rows with a value, ascending by value or code (stable)

    std::size_t size() const { return categorical ? codes.size() : values.size(); }
    bool present(std::size_t row) const {
        return categorical ? codes[row] >= 0 : values[row] == values[row];
    }
    double key(std::size_t row) const {
        return categorical ? static_cast<double>(codes[row]) : values[row];
    }
};

// A column that serves as the feature of several pairs is sorted once (`sort`); an
// unsorted one has the rows of each pair sorted when it is scored.
Column numeric_column(std::vector<double> values, bool sort);
Column categorical_column(std::vector<int32_t> codes, int32_t n_codes, bool sort);

enum class Case {
    regression,
    classification,
    target_is_constant,
    target_is_id,
    feature_is_id,
    no_rows,   // no row has a value in both columns
};

struct Result {
    Case kind = Case::no_rows;
    double score = 0.0;           // 0..1
    double model_score = 0.0;     // mean over folds: mean absolute error or weighted F1
    double baseline_score = 0.0;  // the naive baseline's value of the same metric
    std::size_t rows = 0;         // rows used
    int folds = 0;                // folds used
};

// Scores `x` as a predictor of `y`. Rows are taken in order, the first `sample`
// with a value in both columns; they are cut into `folds` contiguous folds (sizes
// differing by at most one, the larger first). A categorical `y` is classification,
// a numeric one regression. `draw` is a random permutation of 0..len-1 with len at
// least the rows used; its entries below the number of rows used order the random
// draw of the classification baseline.
Result score_pair(const Column& x, const Column& y, std::size_t sample, int folds,
                  const std::vector<uint32_t>& draw);

// Weighted F1 of predicted codes against true codes (both 0..n_codes-1): the F1 of
// each class weighted by its share of the true codes.
double weighted_f1(const std::vector<int32_t>& truth, const std::vector<int32_t>& predicted,
                   int32_t n_codes);

}  // namespace ranvik
