// The figures of a numeric column that its summary shows, computed in one call:
// the distribution statistics (minimum, quartiles, median, maximum, mean,
// standard deviation) and the numbers of positive, zero and negative values.
//
// Plain C++ over a buffer of doubles in which NaN marks a missing value. The
// figures follow pandas' defaults for a float64 Series: missing values are
// skipped, the mean and the variance are pairwise sums as numpy forms them, the
// standard deviation uses the divisor n - 1, and the quantiles are numpy's
// linear interpolation between the two neighbouring order statistics.
#pragma once

#include <cstddef>

namespace vistrel::summaries {

struct NumericFigures {
    std::size_t count = 0;  // non-missing values
    double min, q1, median, q3, max, mean, std;  // NaN where the column has too few values
    std::size_t positive = 0, zero = 0, negative = 0;
};

// Every figure of the column.
NumericFigures numeric_figures(const double* values, std::size_t n);

// Only `count` and the sign counts: one pass, no copy.
NumericFigures sign_counts(const double* values, std::size_t n);

}  // namespace vistrel::summaries
