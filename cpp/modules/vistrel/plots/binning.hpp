// Binning and counting for the plot widgets, over plain buffers.
//
// Bins are equal-width over the finite values of a column, as numpy's
// histogram makes them: n + 1 edges from the smallest to the largest value
// (half a unit either side when all values are equal), every bin closed on the
// left and the last one closed on both sides. Where doubles cannot cut the range
// into n bins of positive width (a narrow range for its magnitude, epoch
// nanoseconds, ids beyond 2**53), there are as many bins as they can cut it into,
// fewer than asked; a constant beyond 2**53 spans its neighbouring doubles. A
// value that is NaN or infinite falls into no bin. Counting reads every value
// once after the range is known; no value is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrel::plots {

struct Bins {
    std::vector<double> edges;  // n + 1 edges, strictly ascending; empty when no value is finite
    int count() const { return edges.empty() ? 0 : static_cast<int>(edges.size()) - 1; }
    // the bin of `v`, or -1 when v is not finite or lies outside the edges
    int of(double v) const;
};

// Equal-width bins over the finite values of `values`: `bins` of them, or as many
// as doubles can cut their range into.
Bins equal_width_bins(const double* values, std::size_t n, int bins);

// The rows of `values` per bin of `bins`.
std::vector<std::int64_t> count_in_bins(const double* values, std::size_t n, const Bins& bins);

// The bin of each value of `values` (-1 for a value in none).
std::vector<std::int64_t> bin_of_each(const double* values, std::size_t n, const Bins& bins);

// Equal-width bins of each code over the finite values of its own rows (codes
// 0..categories-1; a negative code is a missing category and shapes no bins),
// and the rows of each code per bin of its own: one Bins and one row of counts
// per code (a code without a finite value has no bins and no counts).
struct OwnBins {
    std::vector<Bins> bins;
    std::vector<std::vector<std::int64_t>> counts;
};
OwnBins count_by_code_in_own_bins(const double* x, const std::int64_t* codes, std::size_t n, int bins,
                                  int categories);

// Rows per tile: one row of the result per y bin, one column per x bin
// (row-major, y_bins.count() * x_bins.count() entries). A pair with a value
// outside the bins is counted nowhere.
std::vector<std::int64_t> count_tiles(const double* x, const double* y, std::size_t n, const Bins& x_bins,
                                      const Bins& y_bins);

// As count_tiles, with the y side given as category codes 0..categories-1
// (a negative code is a missing category and counts nowhere).
std::vector<std::int64_t> count_tiles_by_code(const double* x, const std::int64_t* codes, std::size_t n,
                                              const Bins& x_bins, int categories);

// The most frequent codes among `codes` (values 0..categories-1; negative codes
// are missing values and are not counted): at most `keep` codes, highest count
// first, equal counts in code order (codes numbered by first appearance give
// the order of first appearance). A code that occurs nowhere is never kept.
std::vector<std::int64_t> most_frequent_codes(const std::int64_t* codes, std::size_t n, int categories, int keep);

// One flag per row: whether the row's code is among `kept`.
std::vector<std::uint8_t> rows_with_codes(const std::int64_t* codes, std::size_t n, int categories,
                                          const std::vector<std::int64_t>& kept);

}  // namespace vistrel::plots
