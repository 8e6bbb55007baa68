#include "overview/counting.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>

namespace vistrel::overview::counting {

namespace {

// ---------------------------------------------------------------- sets

std::uint64_t mix(std::uint64_t x) {  // the finalizer of MurmurHash3: every bit reaches every bit
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// The distinct 64-bit keys of a column. While they are few, a hash table (open
// addressing, linear probing, at most half full) keeps them; once they are many,
// the table would no longer fit the processor's caches and every lookup would
// wait for memory, so the keys' hashes are collected instead, partitioned in
// place by their top bits, and each part is counted in a small table that does
// fit. The hash `mix` is a bijection, so distinct hashes are distinct keys. 0
// marks a free slot, so the key 0 (whose hash is 0) is kept aside.
class DistinctKeys {
public:
    void insert(std::uint64_t key) {
        if (key == 0) {
            has_zero_ = true;
            return;
        }
        const std::uint64_t hash = mix(key);
        if (collecting_) {
            hashes_.push_back(hash);
            return;
        }
        if (2 * (used_ + 1) > slots_.size()) {
            if (slots_.size() >= kCachedSlots) return collect(hash);
            grow();
        }
        if (place(slots_, hash)) ++used_;
    }

    std::int64_t size() {
        std::int64_t distinct = collecting_ ? count_collected() : static_cast<std::int64_t>(used_);
        return distinct + (has_zero_ ? 1 : 0);
    }

private:
    static constexpr std::size_t kCachedSlots = std::size_t{1} << 16;  // 512 KB
    static constexpr std::size_t kPartSize = 4096;                     // hashes per part, on average

    static bool place(std::vector<std::uint64_t>& slots, std::uint64_t hash) {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            if (slots[at] == hash) return false;
            if (slots[at] == 0) {
                slots[at] = hash;
                return true;
            }
        }
    }
    void grow() {
        std::vector<std::uint64_t> bigger(std::max<std::size_t>(1024, slots_.size() * 2), 0);
        for (std::uint64_t hash : slots_)
            if (hash != 0) place(bigger, hash);
        slots_.swap(bigger);
    }
    void collect(std::uint64_t hash) {
        collecting_ = true;
        hashes_.reserve(4 * slots_.size());
        for (std::uint64_t h : slots_)
            if (h != 0) hashes_.push_back(h);
        hashes_.push_back(hash);
        std::vector<std::uint64_t>().swap(slots_);
    }
    // Partitions the hashes by their top bits (in place, each moved to its part
    // in turn) and counts each part's distinct hashes.
    std::int64_t count_collected() {
        const int bits = std::clamp(static_cast<int>(std::bit_width(hashes_.size() / kPartSize)), 1, 16);
        const std::size_t parts = std::size_t{1} << bits;
        auto part_of = [bits](std::uint64_t h) { return static_cast<std::size_t>(h >> (64 - bits)); };
        std::vector<std::size_t> next(parts + 1, 0), end(parts, 0);
        for (std::uint64_t h : hashes_) ++next[part_of(h) + 1];
        for (std::size_t p = 0; p < parts; ++p) next[p + 1] += next[p];
        for (std::size_t p = 0; p < parts; ++p) end[p] = next[p + 1];
        for (std::size_t p = 0; p < parts; ++p) {
            while (next[p] < end[p]) {
                std::uint64_t h = hashes_[next[p]];
                for (std::size_t q = part_of(h); q != p; q = part_of(h)) std::swap(h, hashes_[next[q]++]);
                hashes_[next[p]++] = h;
            }
        }
        std::int64_t distinct = 0;
        std::vector<std::uint64_t> table;
        std::size_t begin = 0;
        for (std::size_t p = 0; p < parts; ++p) {
            const std::size_t size = end[p] - begin;
            if (size == 0) continue;
            table.assign(std::bit_ceil(2 * size), 0);
            for (std::size_t i = begin; i < end[p]; ++i) distinct += place(table, hashes_[i]);
            begin = end[p];
        }
        return distinct;
    }

    std::vector<std::uint64_t> slots_;
    std::size_t used_ = 0;
    bool has_zero_ = false;
    bool collecting_ = false;
    std::vector<std::uint64_t> hashes_;
};

// The distinct values of a range of integers [low, low + span): one byte each
// while that takes a few megabytes at most, else one bit each. Each value is
// only marked (a store, no read of what was there, so that repeats of one value
// do not wait on each other); the marks are counted at the end.
class RangeSet {
public:
    RangeSet(std::int64_t low, std::uint64_t span) : low_(low), bytes_(span <= kByteSpan) {
        if (bytes_)
            flags_.assign(span, 0);
        else
            words_.assign((span + 63) / 64, 0);
    }
    void insert(std::int64_t value) {
        const std::uint64_t offset = static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(low_);
        if (bytes_)
            flags_[offset] = 1;
        else
            words_[offset >> 6] |= std::uint64_t{1} << (offset & 63);
    }
    std::int64_t size() const {
        if (bytes_) return std::count(flags_.begin(), flags_.end(), std::uint8_t{1});
        std::int64_t count = 0;
        for (std::uint64_t word : words_) count += std::popcount(word);
        return count;
    }

private:
    static constexpr std::uint64_t kByteSpan = std::uint64_t{1} << 22;
    std::int64_t low_;
    bool bytes_;
    std::vector<std::uint8_t> flags_;
    std::vector<std::uint64_t> words_;
};

// ---------------------------------------------------------------- numeric columns

template <class T>
T load(const std::byte* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <class T, MissingRule Rule>
bool is_missing(T value) {
    if constexpr (Rule == MissingRule::nan) {
        return value != value;
    } else if constexpr (Rule == MissingRule::min_int64) {
        return static_cast<std::int64_t>(value) == std::numeric_limits<std::int64_t>::min();
    } else if constexpr (Rule == MissingRule::negative) {
        return value < 0;
    } else {
        return false;
    }
}

// The key of a float: its bits, with -0.0 as 0.0 and every NaN as one NaN.
template <class T>
std::uint64_t float_key(T value) {
    if (value != value) return 0x7ff8000000000000ULL;
    const double d = value == 0 ? 0.0 : static_cast<double>(value);  // float -> double keeps distinct floats apart
    return std::bit_cast<std::uint64_t>(d);
}

// Calls visit(value) for each present value and returns the number of missing ones.
template <class T, MissingRule Rule, class Visit>
std::int64_t each_present(const NumericColumn& c, Visit&& visit) {
    std::int64_t missing = 0;
    if (c.mask == nullptr && c.stride == sizeof(T)) {  // the common case, in a loop the compiler can widen
        const std::byte* end = c.data + c.length * static_cast<std::int64_t>(sizeof(T));
        for (const std::byte* at = c.data; at != end; at += sizeof(T)) {
            const T value = load<T>(at);
            if (is_missing<T, Rule>(value)) {
                ++missing;
                continue;
            }
            visit(value);
        }
        return missing;
    }
    const std::byte* at = c.data;
    const std::uint8_t* masked = c.mask;
    for (std::int64_t i = 0; i < c.length; ++i, at += c.stride) {
        if (masked) {
            const bool hidden = *masked != 0;
            masked += c.mask_stride;
            if (hidden) {
                ++missing;
                continue;
            }
        }
        const T value = load<T>(at);
        if (is_missing<T, Rule>(value)) {
            ++missing;
            continue;
        }
        visit(value);
    }
    return missing;
}

template <class T, MissingRule Rule>
Counts count_floats(const NumericColumn& c) {
    DistinctKeys seen;
    Counts counts;
    counts.missing = each_present<T, Rule>(c, [&](T value) { seen.insert(float_key(value)); });
    counts.distinct = seen.size();
    return counts;
}

// Integers: a first pass finds the range of the present values; a range of at
// most 64 possible values per present value is counted with a mark per
// possible value, a wider one with a hash set.
template <class T, MissingRule Rule>
Counts count_integers(const NumericColumn& c) {
    if constexpr (sizeof(T) <= 2) {  // one flag per possible value
        using Unsigned = std::make_unsigned_t<T>;
        std::vector<std::uint8_t> seen(std::size_t{1} << (8 * sizeof(T)), 0);
        Counts counts;
        counts.missing = each_present<T, Rule>(c, [&](T value) { seen[static_cast<Unsigned>(value)] = 1; });
        counts.distinct = std::count(seen.begin(), seen.end(), std::uint8_t{1});
        return counts;
    }
    std::int64_t low = std::numeric_limits<std::int64_t>::max(), high = std::numeric_limits<std::int64_t>::min();
    bool above_int64 = false;  // a uint64 beyond the int64 range
    Counts counts;
    counts.missing = each_present<T, Rule>(c, [&](T value) {
        if constexpr (std::is_same_v<T, std::uint64_t>) {
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                above_int64 = true;
                return;
            }
        }
        const auto v = static_cast<std::int64_t>(value);
        low = std::min(low, v);
        high = std::max(high, v);
    });
    const std::int64_t present = c.length - counts.missing;
    if (present == 0) return counts;
    const std::uint64_t span = above_int64 ? std::numeric_limits<std::uint64_t>::max()
                                           : static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
    // a bit per possible value takes no more memory than a hash table's 16 bytes per value
    const std::uint64_t room = std::max<std::uint64_t>(std::uint64_t{1} << 16, 64 * static_cast<std::uint64_t>(present));
    if (span != 0 && span <= room && span <= (std::uint64_t{1} << 32)) {
        RangeSet seen(low, span);
        each_present<T, Rule>(c, [&](T value) { seen.insert(static_cast<std::int64_t>(value)); });
        counts.distinct = seen.size();
    } else {
        DistinctKeys seen;
        each_present<T, Rule>(c, [&](T value) { seen.insert(static_cast<std::uint64_t>(value)); });
        counts.distinct = seen.size();
    }
    return counts;
}

template <class T>
Counts count_integers(const NumericColumn& c) {
    switch (c.missing) {
        case MissingRule::min_int64: return count_integers<T, MissingRule::min_int64>(c);
        case MissingRule::negative: return count_integers<T, MissingRule::negative>(c);
        default: return count_integers<T, MissingRule::none>(c);
    }
}

template <class T>
Counts count_floats(const NumericColumn& c) {
    if (c.missing == MissingRule::nan) return count_floats<T, MissingRule::nan>(c);
    return count_floats<T, MissingRule::none>(c);
}

// ---------------------------------------------------------------- texts

std::size_t bytes_of(const TextView& t) { return static_cast<std::size_t>(t.length) * t.width; }

std::uint64_t text_hash(const TextView& t) {
    const std::string_view bytes(static_cast<const char*>(t.data), bytes_of(t));
    return mix(std::hash<std::string_view>{}(bytes) ^ t.width);
}

bool same_text(const TextView& a, const TextView& b) {
    return a.width == b.width && a.length == b.length && std::memcmp(a.data, b.data, bytes_of(a)) == 0;
}

}  // namespace

Counts count_numeric(const NumericColumn& column) {
    switch (column.element) {
        case Element::f64: return count_floats<double>(column);
        case Element::f32: return count_floats<float>(column);
        case Element::i64: return count_integers<std::int64_t>(column);
        case Element::i32: return count_integers<std::int32_t>(column);
        case Element::i16: return count_integers<std::int16_t>(column);
        case Element::i8: return count_integers<std::int8_t>(column);
        case Element::u64: return count_integers<std::uint64_t>(column);
        case Element::u32: return count_integers<std::uint32_t>(column);
        case Element::u16: return count_integers<std::uint16_t>(column);
        case Element::u8: return count_integers<std::uint8_t>(column);
    }
    return {};
}

// A table of slots, each the upper half of a text's hash beside its position + 1
// (0: free), at most half full. The upper half also places the slot, so the
// table grows without reading a text again. The positions fit 32 bits: the
// caller counts longer columns otherwise.
std::int64_t count_distinct_texts(const std::vector<TextView>& texts) {
    std::vector<std::uint64_t> slots(1024, 0);
    std::size_t used = 0;
    auto place = [](std::vector<std::uint64_t>& table, std::uint64_t slot) {
        const std::size_t mask = table.size() - 1;
        std::size_t at = (slot >> 32) & mask;
        while (table[at] != 0) at = (at + 1) & mask;
        table[at] = slot;
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const TextView& text = texts[i];
        const std::uint64_t tag = text_hash(text) >> 32;
        const std::size_t mask = slots.size() - 1;
        bool found = false;
        std::size_t at = tag & mask;
        for (; slots[at] != 0; at = (at + 1) & mask) {
            if ((slots[at] >> 32) == tag && same_text(texts[(slots[at] & 0xffffffffULL) - 1], text)) {
                found = true;
                break;
            }
        }
        if (found) continue;
        slots[at] = (tag << 32) | (i + 1);
        if (2 * ++used > slots.size()) {
            std::vector<std::uint64_t> bigger(slots.size() * 2, 0);
            for (std::uint64_t slot : slots)
                if (slot != 0) place(bigger, slot);
            slots.swap(bigger);
        }
    }
    return static_cast<std::int64_t>(used);
}

// ---------------------------------------------------------------- threads

namespace {

// Hands out the tasks of `count_in_parallel`: a prepared task as soon as there is
// one (so that prepared data waits as little as possible), else the next task
// that needs no preparation. At most `waiting_at_most` tasks are prepared and
// not yet taken.
class Schedule {
public:
    Schedule(std::size_t tasks, std::size_t first_prepared, std::size_t waiting_at_most)
        : tasks_(tasks), first_prepared_(first_prepared), to_prepare_(first_prepared),
          waiting_at_most_(waiting_at_most) {}

    static constexpr std::size_t none = SIZE_MAX;

    // The next task to run; `none` when there is none now and, with `wait`, none
    // will come (every task is handed out).
    std::size_t take(bool wait) {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            if (!ready_.empty()) {
                std::size_t i = ready_.back();
                ready_.pop_back();
                return i;
            }
            if (next_plain_ < first_prepared_) return next_plain_++;
            if (!wait || to_prepare_ == tasks_) return none;
            changed_.wait(hold);
        }
    }
    // The next task to prepare, if one may be prepared now.
    std::size_t to_prepare() {
        std::lock_guard<std::mutex> hold(lock_);
        if (to_prepare_ == tasks_ || ready_.size() + preparing_ >= waiting_at_most_) return none;
        ++preparing_;
        return to_prepare_++;
    }
    bool all_prepared() {
        std::lock_guard<std::mutex> hold(lock_);
        return to_prepare_ == tasks_;
    }
    void prepared(std::size_t i) {
        std::lock_guard<std::mutex> hold(lock_);
        --preparing_;
        ready_.push_back(i);
        changed_.notify_all();
    }
    // Waits until a task may be prepared or taken.
    void wait_for_room() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] {
            return !ready_.empty() || next_plain_ < first_prepared_ ||
                   (to_prepare_ < tasks_ && ready_.size() + preparing_ < waiting_at_most_);
        });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t tasks_, first_prepared_, to_prepare_, waiting_at_most_;
    std::size_t next_plain_ = 0, preparing_ = 0;
    std::vector<std::size_t> ready_;
};

}  // namespace

void count_in_parallel(std::size_t tasks, unsigned threads, const std::function<void(std::size_t)>& task,
                       std::size_t first_prepared, const std::function<void(std::size_t)>& prepare) {
    first_prepared = std::min(first_prepared, tasks);
    std::mutex failed;
    std::exception_ptr error;
    auto guarded = [&](const std::function<void(std::size_t)>& step, std::size_t i) {
        try {
            step(i);
        } catch (...) {
            std::lock_guard<std::mutex> hold(failed);
            if (!error) error = std::current_exception();
        }
    };
    const std::size_t helpers = std::min<std::size_t>(std::max(threads, 1u), tasks) - (tasks > 0 ? 1 : 0);
    Schedule schedule(tasks, first_prepared, helpers + 1);
    auto run = [&](std::size_t i) { guarded(task, i); };
    auto work = [&] {
        for (std::size_t i = schedule.take(true); i != Schedule::none; i = schedule.take(true)) run(i);
    };
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no further thread to be had: the ones started (and this one) do the work
        }
    }
    // this thread prepares (in order); while it may not, it runs tasks
    while (!schedule.all_prepared()) {
        if (std::size_t i = schedule.to_prepare(); i != Schedule::none) {
            guarded(prepare, i);
            schedule.prepared(i);
        } else if (std::size_t j = schedule.take(false); j != Schedule::none) {
            run(j);
        } else {
            schedule.wait_for_room();
        }
    }
    work();
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace vistrel::overview::counting
