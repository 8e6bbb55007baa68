// Which numbers a float type narrower than float64 turns into infinity.
// Plain C++: no Python objects. The glue hands over numpy's buffers as they are,
// without a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantreel {

// The float types narrower than float64 that a conversion gives.
enum class NarrowFloat { float16, float32 };

// The element types read, as numpy lays them out (`longdouble`: numpy's longdouble,
// which is the platform's long double).
enum class Element { f32, f64, longdouble, i8, i16, i32, i64, u8, u16, u32, u64 };

// `length` numbers `stride` bytes apart. A value is missing where `mask` (one byte per
// value, `mask_stride` bytes apart) is not zero, and, where `min_int64_missing`, where
// it is the smallest int64 (the count of a missing date or duration).
struct NumberColumn {
    Element element = Element::f64;
    const std::byte* data = nullptr;
    std::int64_t length = 0, stride = 0;
    const std::uint8_t* mask = nullptr;
    std::int64_t mask_stride = 0;
    bool min_int64_missing = false;
};

// Positions of the smallest and of the largest finite value present.
struct Extremes {
    std::int64_t low = 0, high = 0;
};

// Where some finite value present in `column` becomes infinite when numpy casts it to
// `target`, the positions of the column's smallest and largest finite values present;
// nothing where every value converts to a finite one (numpy rounds to the nearest
// value: a number beyond the type's largest by less than half a step stays finite).
// Infinite values and NaN convert to themselves and are never counted. One pass over
// the values where none overflows; none at all for a type whose every value fits.
std::optional<Extremes> float_overflow(const NumberColumn& column, NarrowFloat target);

}  // namespace vantreel
