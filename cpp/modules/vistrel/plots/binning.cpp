// Binning and counting for the plot widgets (see binning.hpp).
#include "plots/binning.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace vistrel::plots {

int Bins::of(double v) const {
    const int n = count();
    if (n == 0 || !std::isfinite(v)) return -1;
    const double lo = edges.front(), hi = edges.back();
    if (v < lo || v > hi) return -1;
    if (v == hi) return n - 1;  // the last bin is closed on both sides
    // The estimate from the width (where the span is a number), corrected against
    // the edges themselves to the bin that opens at or below v, where numpy puts it.
    const double span = hi - lo;
    const double estimate = span > 0 ? (v - lo) / span * n : 0.0;
    int i = estimate > 0 ? static_cast<int>(std::min(estimate, static_cast<double>(n - 1))) : 0;
    while (i > 0 && edges[i] > v) --i;
    while (i < n - 1 && edges[i + 1] <= v) ++i;
    return i;
}

namespace {

// The gaps between consecutive doubles from lo up to hi (lo <= hi, both finite): the
// most bins of positive width that doubles can cut [lo, hi] into.
std::uint64_t doubles_between(double lo, double hi) {
    auto ordered = [](double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);  // -0.0 sorts just below 0.0
    };
    return ordered(hi) - ordered(lo);
}

// numpy's linspace: start + i * step, the last edge exactly the end. A span beyond
// the largest double is cut at half the scale, which is exact.
void linspace(double lo, double hi, int bins, std::vector<double>& edges) {
    edges.resize(static_cast<std::size_t>(bins) + 1);
    const double span = hi - lo;
    if (std::isfinite(span)) {
        const double step = span / bins;
        for (int i = 0; i < bins; ++i) edges[i] = lo + i * step;
    } else {
        const double step = (hi / 2 - lo / 2) / bins;
        for (int i = 0; i < bins; ++i) edges[i] = (lo / 2 + i * step) * 2;
    }
    edges[bins] = hi;
}

bool strictly_increasing(const std::vector<double>& edges) {
    for (std::size_t i = 1; i < edges.size(); ++i)
        if (!(edges[i - 1] < edges[i])) return false;
    return true;
}

// numpy's edges from the smallest to the largest finite value (none when lo > hi),
// at most `bins` of them: where doubles cannot cut the range into that many bins of
// positive width (numpy refuses: "Too many bins for data range"), as many as they can.
Bins edges_over(double lo, double hi, int bins) {
    Bins result;
    bins = std::max(bins, 1);
    if (lo > hi) return result;
    if (lo == hi) {
        const double v = lo;
        lo = v - 0.5;
        hi = v + 0.5;
        // from 2**53 on, half a unit is lost in rounding: the neighbouring doubles instead
        if (!(lo < hi)) {
            lo = std::nextafter(v, -std::numeric_limits<double>::infinity());
            hi = std::nextafter(v, std::numeric_limits<double>::infinity());
        }
    }
    int n = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(bins), doubles_between(lo, hi)));
    linspace(lo, hi, n, result.edges);
    while (n > 1 && !strictly_increasing(result.edges)) linspace(lo, hi, --n, result.edges);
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

std::vector<std::int64_t> count_in_bins(const double* values, std::size_t n, const Bins& bins) {
    std::vector<std::int64_t> counts(static_cast<std::size_t>(bins.count()), 0);
    for (std::size_t i = 0; i < n; ++i) {
        const int b = bins.of(values[i]);
        if (b >= 0) ++counts[b];
    }
    return counts;
}

std::vector<std::int64_t> bin_of_each(const double* values, std::size_t n, const Bins& bins) {
    std::vector<std::int64_t> codes(n);
    for (std::size_t i = 0; i < n; ++i) codes[i] = bins.of(values[i]);
    return codes;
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
