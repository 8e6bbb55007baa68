// Binning and counting for the plot widgets (see binning.hpp).
#include "plots/binning.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace vistrel::plots {

int Bins::of(double v) const {
    const int n = count();
    if (n == 0 || !std::isfinite(v)) return -1;
    const double lo = edges.front(), hi = edges.back();
    if (v < lo || v > hi) return -1;
    if (v == hi) return n - 1;  // the last bin is closed on both sides
    // The estimate from the width, where the width is a number: from 2**52 on, the
    // edges of a constant column (half a unit either side) are all equal. It is
    // then corrected against the edges themselves to the last bin that opens at or
    // below v, where numpy puts a value (also among equal edges).
    const double span = hi - lo;
    const double estimate = span > 0 ? (v - lo) / span * n : 0.0;
    int i = estimate > 0 ? static_cast<int>(std::min(estimate, static_cast<double>(n - 1))) : 0;
    while (i > 0 && edges[i] > v) --i;
    while (i < n - 1 && edges[i + 1] <= v) ++i;
    return i;
}

namespace {

// numpy's edges from the smallest to the largest finite value (none when lo > hi)
Bins edges_over(double lo, double hi, int bins) {
    Bins result;
    bins = std::max(bins, 1);
    if (lo > hi) return result;
    if (lo == hi) {
        lo -= 0.5;
        hi += 0.5;
    }
    // numpy's linspace: start + i * step, the last edge exactly the end
    const double step = (hi - lo) / bins;
    result.edges.resize(static_cast<std::size_t>(bins) + 1);
    for (int i = 0; i < bins; ++i) result.edges[i] = lo + i * step;
    result.edges[bins] = hi;
    return result;
}

}  // namespace

Bins equal_width_bins(const double* values, std::size_t n, int bins) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = values[i];
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return edges_over(lo, hi, bins);
}

OwnBins count_by_code_in_own_bins(const double* x, const std::int64_t* codes, std::size_t n, int bins,
                                  int categories) {
    const std::size_t k = static_cast<std::size_t>(std::max(categories, 0));
    std::vector<double> lo(k, std::numeric_limits<double>::infinity()), hi(k, -std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t c = codes[i];
        const double v = x[i];
        if (c < 0 || c >= categories || !std::isfinite(v)) continue;
        lo[c] = std::min(lo[c], v);
        hi[c] = std::max(hi[c], v);
    }
    OwnBins result;
    result.bins.reserve(k);
    result.counts.reserve(k);
    for (std::size_t c = 0; c < k; ++c) {
        result.bins.push_back(edges_over(lo[c], hi[c], bins));
        result.counts.emplace_back(static_cast<std::size_t>(result.bins.back().count()), 0);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t c = codes[i];
        if (c < 0 || c >= categories) continue;
        const int b = result.bins[c].of(x[i]);
        if (b >= 0) ++result.counts[c][b];
    }
    return result;
}

std::vector<std::int64_t> count_tiles(const double* x, const double* y, std::size_t n, const Bins& x_bins,
                                      const Bins& y_bins) {
    const int nx = x_bins.count(), ny = y_bins.count();
    std::vector<std::int64_t> tiles(static_cast<std::size_t>(nx) * ny, 0);
    if (nx == 0 || ny == 0) return tiles;
    for (std::size_t i = 0; i < n; ++i) {
        const int bx = x_bins.of(x[i]);
        if (bx < 0) continue;
        const int by = y_bins.of(y[i]);
        if (by < 0) continue;
        ++tiles[static_cast<std::size_t>(by) * nx + bx];
    }
    return tiles;
}

std::vector<std::int64_t> count_tiles_by_code(const double* x, const std::int64_t* codes, std::size_t n,
                                              const Bins& x_bins, int categories) {
    const int nx = x_bins.count();
    std::vector<std::int64_t> tiles(static_cast<std::size_t>(nx) * std::max(categories, 0), 0);
    if (nx == 0 || categories <= 0) return tiles;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t c = codes[i];
        if (c < 0 || c >= categories) continue;
        const int bx = x_bins.of(x[i]);
        if (bx < 0) continue;
        ++tiles[static_cast<std::size_t>(c) * nx + bx];
    }
    return tiles;
}

std::vector<std::int64_t> most_frequent_codes(const std::int64_t* codes, std::size_t n, int categories, int keep) {
    std::vector<std::int64_t> counts(static_cast<std::size_t>(std::max(categories, 0)), 0);
    for (std::size_t i = 0; i < n; ++i)
        if (codes[i] >= 0 && codes[i] < categories) ++counts[codes[i]];
    std::vector<std::int64_t> order(counts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) { return counts[a] > counts[b]; });
    std::size_t kept = std::min<std::size_t>(order.size(), static_cast<std::size_t>(std::max(keep, 0)));
    while (kept > 0 && counts[order[kept - 1]] == 0) --kept;
    order.resize(kept);
    return order;
}

std::vector<std::uint8_t> rows_with_codes(const std::int64_t* codes, std::size_t n, int categories,
                                          const std::vector<std::int64_t>& kept) {
    std::vector<std::uint8_t> wanted(static_cast<std::size_t>(std::max(categories, 0)), 0);
    for (std::int64_t c : kept)
        if (c >= 0 && c < categories) wanted[c] = 1;
    std::vector<std::uint8_t> rows(n, 0);
    for (std::size_t i = 0; i < n; ++i) rows[i] = codes[i] >= 0 && codes[i] < categories && wanted[codes[i]];
    return rows;
}

}  // namespace vistrel::plots
