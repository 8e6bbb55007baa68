#include "summaries/numeric_stats.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vistrel::summaries {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// numpy's pairwise summation of term(0) ... term(n - 1): eight running sums in
// blocks of at most 128 terms, halves (a multiple of eight) above that.
template <class Term>
double pairwise_sum(const Term& term, std::size_t begin, std::size_t n) {
    constexpr std::size_t block = 128;
    if (n < 8) {
        double res = -0.0;
        for (std::size_t i = 0; i < n; ++i) res += term(begin + i);
        return res;
    }
    if (n <= block) {
        double r[8];
        for (std::size_t j = 0; j < 8; ++j) r[j] = term(begin + j);
        std::size_t i = 8;
        for (; i < n - (n % 8); i += 8)
            for (std::size_t j = 0; j < 8; ++j) r[j] += term(begin + i + j);
        double res = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; i < n; ++i) res += term(begin + i);
        return res;
    }
    std::size_t n2 = n / 2;
    n2 -= n2 % 8;
    return pairwise_sum(term, begin, n2) + pairwise_sum(term, begin + n2, n - n2);
}

// numpy's `_lerp`: from a towards b by t, computed from b's side for t >= 0.5.
double lerp(double a, double b, double t) {
    double diff = b - a;
    return t >= 0.5 ? b - diff * (1 - t) : a + diff * t;
}

}  // namespace

NumericFigures sign_counts(const double* values, std::size_t n) {
    NumericFigures f;
    f.min = f.q1 = f.median = f.q3 = f.max = f.mean = f.std = nan;
    for (std::size_t i = 0; i < n; ++i) {
        double v = values[i];
        if (v > 0) ++f.positive;
        else if (v < 0) ++f.negative;
        else if (v == 0) ++f.zero;
    }
    f.count = f.positive + f.zero + f.negative;
    return f;
}

NumericFigures numeric_figures(const double* values, std::size_t n) {
    NumericFigures f;
    f.min = f.q1 = f.median = f.q3 = f.max = f.mean = f.std = nan;

    std::vector<double> present;
    present.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        double v = values[i];
        if (std::isnan(v)) continue;
        present.push_back(v);
        if (v > 0) ++f.positive;
        else if (v < 0) ++f.negative;
        else ++f.zero;
    }
    f.count = present.size();
    if (f.count == 0) return f;

    // mean and variance as pandas forms them: missing entries summed as zeros
    auto value_or_zero = [values](std::size_t i) { return std::isnan(values[i]) ? 0.0 : values[i]; };
    f.mean = pairwise_sum(value_or_zero, 0, n) / static_cast<double>(f.count);
    if (f.count > 1) {
        double avg = f.mean;
        auto squared = [values, avg](std::size_t i) {
            if (std::isnan(values[i])) return 0.0;
            double d = avg - values[i];
            return d * d;
        };
        f.std = std::sqrt(pairwise_sum(squared, 0, n) / static_cast<double>(f.count - 1));
    }

    auto [lo, hi] = std::minmax_element(present.begin(), present.end());
    f.min = *lo;
    f.max = *hi;

    // order statistics at the ranks the three quantiles need, selected in ascending order
    const std::size_t m = present.size();
    const double last = static_cast<double>(m - 1);
    const double qs[3] = {0.25, 0.5, 0.75};
    std::vector<std::size_t> ranks;
    for (double q : qs) {
        auto below = static_cast<std::size_t>(std::floor(q * last));
        ranks.push_back(below);
        ranks.push_back(std::min(below + 1, m - 1));
    }
    std::sort(ranks.begin(), ranks.end());
    ranks.erase(std::unique(ranks.begin(), ranks.end()), ranks.end());
    std::size_t from = 0;
    for (std::size_t r : ranks) {
        std::nth_element(present.begin() + static_cast<std::ptrdiff_t>(from),
                         present.begin() + static_cast<std::ptrdiff_t>(r), present.end());
        from = r + 1;
    }
    auto quantile = [&](double q) {
        double virtual_index = q * last;
        auto below = static_cast<std::size_t>(std::floor(virtual_index));
        std::size_t above = std::min(below + 1, m - 1);
        return lerp(present[below], present[above], virtual_index - static_cast<double>(below));
    };
    f.q1 = quantile(0.25);
    f.q3 = quantile(0.75);
    // the median is the mean of the two middle values of an even count, as numpy's median
    if (m % 2 == 1) f.median = present[m / 2];
    else f.median = (present[m / 2 - 1] + present[m / 2]) / 2.0;
    return f;
}

}  // namespace vistrel::summaries
