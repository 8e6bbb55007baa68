// The glimpse's figures of one column, counted in one pass over its values: the
// number of missing entries and the number of distinct present values, with
// pandas' rules for what is missing and what is equal.
//
// Plain C++ over the column's buffers (no Python object): a numeric buffer with
// an optional mask, or the texts of a text column as views of their characters.
// Columns are counted side by side by `count_in_parallel`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vistrel::overview::counting {

struct Counts {
    std::int64_t missing = 0;
    std::int64_t distinct = 0;
};

// How a value of a numeric buffer is stored.
enum class Element : std::uint8_t { f64, f32, i64, i32, i16, i8, u64, u32, u16, u8 };

// Which values of a numeric buffer are missing (besides those the mask marks).
enum class MissingRule : std::uint8_t {
    none,         // integers and booleans
    nan,          // numpy floats: NaN is missing
    min_int64,    // datetimes and timedeltas: NaT, the smallest int64
    negative,     // category codes: -1 is missing
};

// A column as a strided buffer; `mask` (one byte per value, nonzero = missing) is
// set for pandas' nullable columns, whose values under the mask are not read.
// Floats compare as pandas compares them: -0.0 equals 0.0, and every NaN that is
// not missing (a nullable float column's unmasked NaN) is one value.
struct NumericColumn {
    Element element = Element::f64;
    MissingRule missing = MissingRule::none;
    const std::byte* data = nullptr;
    std::int64_t length = 0;
    std::int64_t stride = 0;  // in bytes
    const std::uint8_t* mask = nullptr;
    std::int64_t mask_stride = 1;
};

Counts count_numeric(const NumericColumn& column);

// One text, as CPython keeps it: `length` characters of `width` bytes each (1, 2
// or 4). A text has one canonical form, so two texts are equal exactly when
// their width, length and bytes are.
struct TextView {
    const void* data;
    std::uint32_t length;
    std::uint8_t width;
};

// The number of distinct texts among `texts` (missing entries are not in it).
std::int64_t count_distinct_texts(const std::vector<TextView>& texts);

// Runs task(0) .. task(tasks - 1), each once, on up to `threads` threads (the
// calling thread is one of them). The tasks from `first_prepared` on need
// prepare(i) first: the calling thread prepares them one after the other, in
// order, while the other threads run the other tasks; a prepared task is run
// before any task that needs no preparation, and the calling thread runs tasks
// itself rather than let more prepared tasks wait than there are threads. An
// exception of a task or a preparation is rethrown here after every thread has
// finished.
void count_in_parallel(std::size_t tasks, unsigned threads, const std::function<void(std::size_t)>& task,
                       std::size_t first_prepared = SIZE_MAX, const std::function<void(std::size_t)>& prepare = {});

}  // namespace vistrel::overview::counting
