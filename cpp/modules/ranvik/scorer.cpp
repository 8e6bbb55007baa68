/*
 * Builds encoded columns, optionally with their rows pre-sorted, and scores how well one predicts
 * another. For a pair, take_sample picks the rows with both values, orders them by feature and
 * cuts the folds; Fit then predicts each fold from the others, and the result is set against a
 * naive baseline. Constant targets and identifier-like columns are answered before any fitting.
 * From the sample on, targets, folds and predictions are indexed by rank, the position among the
 * used rows, and only Sample::rows leads back to column rows.
 */
#include "scorer.hpp"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace ranvik {

namespace {

// The key as an unsigned integer of the same order (no NaN; -0 and 0 alike).
uint64_t ordered_bits(double key) {
    key += 0.0;  // -0 becomes 0
    uint64_t u;
    std::memcpy(&u, &key, sizeof u);
    // A negative key has all its bits flipped, so a larger magnitude sorts lower; any other gets
    // the top bit set, which puts it above the negatives. For example -1.0 (0xBFF0...0) becomes
    // 0x400F...F and 1.0 (0x3FF0...0) becomes 0xBFF0...0.
    return (u >> 63) ? ~u : u | (uint64_t{1} << 63);
}

// Positions 0..keys.size()-1 ascending by key, equal keys in position order: a stable
// least-significant-digit radix sort on the keys' bits, 11 bits a pass, skipping the
// passes whose digit is the same for every key.
std::vector<uint32_t> ascending(const std::vector<double>& keys) {
    const std::size_t m = keys.size();
    std::vector<uint64_t> bits(m), bits_next(m);
    std::vector<uint32_t> out(m), next(m);
    for (std::size_t i = 0; i < m; ++i) {
        bits[i] = ordered_bits(keys[i]);
        out[i] = static_cast<uint32_t>(i);
    }
    constexpr int digit_bits = 11;
    constexpr std::size_t buckets = std::size_t{1} << digit_bits;
    std::vector<std::size_t> count(buckets);
    // Six passes, at shifts 0 to 55, the last seeing only the top 9 bits. Each pass keeps the
    // order of equal digits, so the work of the lower digits survives.
    for (int shift = 0; shift < 64; shift += digit_bits) {
        std::fill(count.begin(), count.end(), 0);
        for (uint64_t b : bits) ++count[(b >> shift) & (buckets - 1)];
        // The empty test must come first, because bits[0] does not exist then.
        if (m == 0 || count[(bits[0] >> shift) & (buckets - 1)] == m) continue;
        std::size_t total = 0;
        // Turns the counts into the first output position of each bucket: {2, 0, 3} becomes {0, 2,
        // 2}.
        for (std::size_t& c : count) total += std::exchange(c, total);
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t at = count[(bits[i] >> shift) & (buckets - 1)]++;
            bits_next[at] = bits[i];
            next[at] = out[i];
        }
        bits.swap(bits_next);
        out.swap(next);
    }
    return out;
}

}  // namespace

Column numeric_column(std::vector<double> values, bool sort) {
    Column c;
    c.values = std::move(values);
    if (!sort) return c;
    c.sorted = true;
    std::vector<double> present;
    std::vector<uint32_t> rows;
    present.reserve(c.values.size());
    rows.reserve(c.values.size());
    // Missing values are left out before sorting, since ordered_bits gives NaN no meaningful
    // place.
    for (std::size_t i = 0; i < c.values.size(); ++i)
        if (c.present(i)) {
            present.push_back(c.values[i]);
            rows.push_back(static_cast<uint32_t>(i));
        }
    c.order = ascending(present);
    // ascending returned positions in `present`, which must be mapped back to rows: values {5,
    // NaN, 2} give rows {0, 2} and positions {1, 0}, so the order becomes {2, 0}.
    for (uint32_t& k : c.order) k = rows[k];
    return c;
}

Column categorical_column(std::vector<int32_t> codes, int32_t n_codes, bool sort) {
    Column c;
    c.categorical = true;
    c.codes = std::move(codes);
    c.n_codes = n_codes;
    // Checked even when not sorting, because scoring later uses the codes as indexes into arrays
    // of n_codes entries.
    for (int32_t code : c.codes)
        if (code >= n_codes) throw std::invalid_argument("category code out of range");
    if (!sort) return c;
    c.sorted = true;
    // counting sort by code keeps row order within a code
    std::vector<std::size_t> start(static_cast<std::size_t>(n_codes) + 1, 0);
    // Counting one slot too high makes the running sum give each code's first position, with the
    // total in the last slot. Codes {1, 0, -1, 1} with n_codes 2 give {0, 1, 2}, then {0, 1, 3},
    // and the order {1, 0, 3}.
    for (int32_t code : c.codes)
        if (code >= 0) ++start[static_cast<std::size_t>(code) + 1];
    for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    c.order.resize(start.back());
    for (std::size_t i = 0; i < c.codes.size(); ++i)
        if (c.codes[i] >= 0) c.order[start[static_cast<std::size_t>(c.codes[i])]++] = static_cast<uint32_t>(i);
    return c;
}

double weighted_f1(const std::vector<int32_t>& truth, const std::vector<int32_t>& predicted,
                   int32_t n_codes) {
    if (truth.empty()) return 0.0;
    std::vector<std::size_t> tp(n_codes, 0), support(n_codes, 0), chosen(n_codes, 0);
    for (std::size_t i = 0; i < truth.size(); ++i) {
        ++support[truth[i]];
        ++chosen[predicted[i]];
        if (truth[i] == predicted[i]) ++tp[truth[i]];
    }
    // F1 of a class = 2 tp / (support + chosen); weighted by support / n
    double sum = 0.0;
    // Codes missing from the truth have no weight, and skipping them also avoids a zero
    // denominator. Truth {0, 0, 1} against {0, 1, 1} adds 4/3 and 2/3, which divided by 3 rows
    // gives 0.667.
    for (int32_t k = 0; k < n_codes; ++k)
        if (support[k] > 0)
            sum += static_cast<double>(support[k]) * 2.0 * static_cast<double>(tp[k]) /
                   static_cast<double>(support[k] + chosen[k]);
    return sum / static_cast<double>(truth.size());
}

namespace {

// the most common code among counts, the smallest on a tie
int32_t majority(const std::vector<std::size_t>& counts) {
    int32_t best = 0;
    for (int32_t k = 1; k < static_cast<int32_t>(counts.size()); ++k)
        if (counts[k] > counts[best]) best = k;
    return best;
}

struct Sample {
    std::vector<uint32_t> rows;      // used rows, in sampled order
    std::vector<uint32_t> by_value;  // ranks (positions in rows) ascending by feature value
    std::vector<int32_t> fold;       // fold of each rank
    int folds = 0;
};

// Per-fold predictions of the single-feature tree, one entry per rank. Target is
// double (regression, mean) or int32_t (classification, most common code).
template <class Target>
struct Fit {
    // These are references, so the column, the targets and the sample must outlive the Fit.
    const Column& x;
    const std::vector<Target>& y;   // by rank
    const Sample& s;
    int32_t n_classes;              // classification only

    // Parallel to preds: the distinct training values in ascending order, and what each predicts.
    std::vector<double> keys;
    std::vector<Target> preds;
    std::vector<std::size_t> counts;     // classification scratch, per class
    // The classes with a nonzero count, so closing a run costs its own classes rather than all
    // n_classes.
    std::vector<int32_t> touched;
    double run_sum = 0.0;
    std::size_t run_n = 0;

    void add(std::size_t j) {
        if constexpr (std::is_same_v<Target, double>) {
            run_sum += y[j];
            ++run_n;
        } else {
            if (counts[y[j]]++ == 0) touched.push_back(y[j]);
        }
    }
    // Returns the prediction for the rows added since the last close and resets the accumulators
    // for the next run. At least one row must have been added: the mean divides by run_n, and the
    // class branch reads touched.front().
    Target close_run() {
        if constexpr (std::is_same_v<Target, double>) {
            Target p = run_sum / static_cast<double>(run_n);
            run_sum = 0.0;
            run_n = 0;
            return p;
        } else {
            int32_t best = touched.front();
            // touched is in order of first appearance, so the smaller code has to be preferred
            // explicitly on a tie.
            for (int32_t k : touched)
                if (counts[k] > counts[best] || (counts[k] == counts[best] && k < best)) best = k;
            for (int32_t k : touched) counts[k] = 0;
            touched.clear();
            return best;
        }
    }

    // predictions for the ranks of fold f from a tree fitted on the other folds
    void predict_fold(int f, std::vector<Target>& out) {
        keys.clear();
        preds.clear();
        if constexpr (!std::is_same_v<Target, double>) counts.assign(n_classes, 0);
        // runs of equal feature value among the training ranks
        bool open = false;
        double key = 0.0;
        // by_value is ascending, so equal training values stay adjacent even with fold f skipped,
        // and a change of key ends a run.
        for (uint32_t j : s.by_value) {
            if (s.fold[j] == f) continue;
            double k = x.key(s.rows[j]);
            if (open && k != key) {
                keys.push_back(key);
                preds.push_back(close_run());
            }
            key = k;
            open = true;
            add(j);
        }
        // No later key closes the last run, so it is closed here.
        if (open) {
            keys.push_back(key);
            preds.push_back(close_run());
        }
        if (x.categorical) {
            // a category absent from training predicts what all training rows predict
            std::vector<Target> by_code(static_cast<std::size_t>(x.n_codes));
            // All the runs are closed by now, so the accumulators start empty and gather every
            // training row for the fallback.
            for (std::size_t j = 0; j < s.fold.size(); ++j)
                if (s.fold[j] != f) add(j);
            const Target fallback = close_run();
            std::fill(by_code.begin(), by_code.end(), fallback);
            for (std::size_t g = 0; g < keys.size(); ++g) by_code[static_cast<std::size_t>(keys[g])] = preds[g];
            for (uint32_t j : s.by_value)
                if (s.fold[j] == f) out[j] = by_code[x.codes[s.rows[j]]];
            return;
        }
        // nearest training value, ties at the midpoint going to the lower one
        std::size_t g = 0;
        // Both the held-out values and the keys ascend, so g never has to move back and one pass
        // serves the fold. With keys {1, 3, 10}, 2 stays with 1, 2.1 goes to 3 and 7 goes to 10.
        for (uint32_t j : s.by_value) {
            if (s.fold[j] != f) continue;
            double v = x.values[s.rows[j]];
            while (g + 1 < keys.size()) {
                // Halving before adding keeps two large keys from overflowing.
                double mid = keys[g] / 2.0 + keys[g + 1] / 2.0;
                // If rounding puts the midpoint on the upper key, a value equal to that key would
                // stop at the lower one; cutting at the lower key prevents this.
                if (mid == keys[g + 1] || std::isinf(mid)) mid = keys[g];
                if (v <= mid) break;
                ++g;
            }
            out[j] = preds[g];
        }
    }
};

Sample take_sample(const Column& x, const Column& y, std::size_t sample, int folds) {
    Sample s;
    const std::size_t n = std::min(x.size(), y.size());
    // Maps a column row to its rank, with -1 for rows not used.
    std::vector<int32_t> rank(n, -1);
    for (std::size_t row = 0; row < n && s.rows.size() < sample; ++row)
        if (x.present(row) && y.present(row)) {
            rank[row] = static_cast<int32_t>(s.rows.size());
            s.rows.push_back(static_cast<uint32_t>(row));
        }
    const std::size_t m = s.rows.size();
    s.by_value.reserve(m);
    // Walking x.order costs its full length however few rows are used: with m = 100, an order of
    // more than 864 rows is passed over. Both branches give the same result, as each leaves equal
    // values in row order.
    if (!x.sorted || x.order.size() > 8 * m + 64) {
        // an unsorted column, or few rows used out of many: sort the rows used
        std::vector<double> keys(m);
        for (std::size_t j = 0; j < m; ++j) keys[j] = x.key(s.rows[j]);
        s.by_value = ascending(keys);
    } else {
        for (uint32_t row : x.order)
            if (row < n && rank[row] >= 0) s.by_value.push_back(static_cast<uint32_t>(rank[row]));
    }
    // At least two folds, so that there is something to train on, and at most m, so that no fold
    // is empty.
    s.folds = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(folds, 2)), m));
    s.fold.resize(m);
    if (m > 0) {
        // For example, 10 rows in 4 folds give base 2 and extra 2, hence sizes 3, 3, 2, 2.
        const std::size_t base = m / s.folds, extra = m % s.folds;
        std::size_t j = 0;
        for (int f = 0; f < s.folds; ++f)
            for (std::size_t c = 0; c < base + (static_cast<std::size_t>(f) < extra ? 1 : 0); ++c) s.fold[j++] = f;
    }
    return s;
}

// The column must be one of the pair the sample was taken from: its used rows then have a value,
// and no code of -1 reaches the index.
std::size_t distinct_codes(const Column& c, const Sample& s) {
    std::vector<char> seen(static_cast<std::size_t>(c.n_codes), 0);
    std::size_t d = 0;
    for (uint32_t row : s.rows) {
        char& mark = seen[c.codes[row]];
        if (!mark) {
            mark = 1;
            ++d;
        }
    }
    return d;
}

}  // namespace

Result score_pair(const Column& x, const Column& y, std::size_t sample, int folds,
                  const std::vector<uint32_t>& draw) {
    Result r;
    Sample s = take_sample(x, y, sample, folds);
    const std::size_t m = s.rows.size();
    r.rows = m;
    if (m == 0) return r;  // Case::no_rows

    // Ends the scoring without a fit: all three scores take the one value, and folds stays 0 while
    // rows is already set.
    auto fixed = [&r](Case kind, double value) {
        r.kind = kind;
        r.score = r.model_score = r.baseline_score = value;
        return r;
    };
    const bool classification = y.categorical;
    std::vector<double> yv;
    std::vector<int32_t> yc;
    std::vector<double> sorted;
    std::size_t distinct_y = 0;
    if (classification) {
        yc.reserve(m);
        for (uint32_t row : s.rows) yc.push_back(y.codes[row]);
        distinct_y = distinct_codes(y, s);
    } else {
        yv.reserve(m);
        for (uint32_t row : s.rows) yv.push_back(y.values[row]);
        // The sorted copy counts the distinct targets here and gives the median for the regression
        // baseline below.
        sorted = yv;
        std::sort(sorted.begin(), sorted.end());
        distinct_y = 1;
        for (std::size_t j = 1; j < m; ++j) distinct_y += sorted[j] != sorted[j - 1];
    }
    // This must precede the identifier tests: a single used row is both constant and all distinct,
    // and counts as constant. It also leaves at least two rows, hence two folds, for the fitting.
    if (distinct_y == 1) return fixed(Case::target_is_constant, 1.0);
    if (classification && distinct_y == m) return fixed(Case::target_is_id, 0.0);
    // When each used category occurs once, a held-out one is never in the training rows, so the
    // tree could only give its fallback.
    if (x.categorical && distinct_codes(x, s) == m) return fixed(Case::feature_is_id, 0.0);

    r.folds = s.folds;
    double model = 0.0;
    if (classification) {
        const int32_t L = y.n_codes;
        Fit<int32_t> fit{x, yc, s, L, {}, {}, {}, {}};
        std::vector<int32_t> pred(m);
        // Every rank lies in exactly one fold, so after the loop each prediction comes from a tree
        // that did not see that row.
        for (int f = 0; f < s.folds; ++f) fit.predict_fold(f, pred);
        std::vector<int32_t> truth, chosen;
        for (int f = 0; f < s.folds; ++f) {
            truth.clear();
            chosen.clear();
            for (std::size_t j = 0; j < m; ++j)
                if (s.fold[j] == f) {
                    truth.push_back(yc[j]);
                    chosen.push_back(pred[j]);
                }
            // Each fold weighs the same in the mean, whatever its size.
            model += weighted_f1(truth, chosen, L);
        }
        model /= s.folds;
        // baselines: always the most common class, and a random draw of the target
        std::vector<std::size_t> counts(L, 0);
        for (int32_t c : yc) ++counts[c];
        const double common = weighted_f1(yc, std::vector<int32_t>(m, majority(counts)), L);
        std::vector<int32_t> drawn;
        drawn.reserve(m);
        // Keeping the entries below m turns the longer permutation into one of the used ranks:
        // with m = 3, {4, 1, 0, 3, 2} leaves {1, 0, 2}.
        for (uint32_t p : draw)
            if (p < m) drawn.push_back(yc[p]);
        // weighted_f1 reads one prediction per true code, so the lengths must match.
        if (drawn.size() != m) throw std::invalid_argument("the random draw is shorter than the rows used");
        const double random = weighted_f1(yc, drawn, L);
        r.kind = Case::classification;
        r.model_score = model;
        r.baseline_score = std::max(common, random);
        // A perfect baseline leaves no room to improve and would divide by zero. Otherwise the
        // score is the share of the remaining gap that is closed: model 0.9 over baseline 0.6
        // gives 0.3 / 0.4 = 0.75, and a model below the baseline gets 0.
        r.score = r.baseline_score >= 1.0 ? 0.0
                                          : std::max(0.0, (model - r.baseline_score) / (1.0 - r.baseline_score));
        return r;
    }

    Fit<double> fit{x, yv, s, 0, {}, {}, {}, {}};
    std::vector<double> pred(m);
    for (int f = 0; f < s.folds; ++f) fit.predict_fold(f, pred);
    std::vector<double> err(s.folds, 0.0);
    std::vector<std::size_t> size(s.folds, 0);
    for (std::size_t j = 0; j < m; ++j) {
        err[s.fold[j]] += std::abs(yv[j] - pred[j]);
        ++size[s.fold[j]];
    }
    // No fold is empty, so the size is never zero.
    for (int f = 0; f < s.folds; ++f) model += err[f] / static_cast<double>(size[f]);
    model /= s.folds;
    // baseline: always the median
    const double median = m % 2 ? sorted[m / 2] : sorted[m / 2 - 1] / 2.0 + sorted[m / 2] / 2.0;
    double base = 0.0;
    for (double v : yv) base += std::abs(v - median);
    base /= static_cast<double>(m);
    r.kind = Case::regression;
    r.model_score = model;
    r.baseline_score = base;
    // Errors are better when smaller, so the ratio is subtracted from 1: model 2 against base 8
    // gives 0.75, and a model worse than the median gets 0. The first branch keeps a zero base out
    // of the division.
    r.score = base <= 0.0 ? (model <= 0.0 ? 1.0 : 0.0) : std::max(0.0, 1.0 - model / base);
    return r;
}

}  // namespace ranvik
