#include "float_range.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace vantreel {

namespace {

// The smallest magnitudes that numpy rounds to infinity: float16's largest value,
// 65504, plus half its step there (32); float32's largest, 2**128 - 2**104, plus half
// its step there (2**104). A tie rounds to the even neighbour, which is infinity.
constexpr double HALF_OVERFLOW = 65520.0;
constexpr double SINGLE_OVERFLOW = 0x1.ffffffp127;  // 2**128 - 2**103

// Whether a value of the element type can be beyond the target at all.
bool can_overflow(Element element, NarrowFloat target) {
    switch (element) {
        case Element::f64:
        case Element::longdouble:
            return true;
        case Element::f32:
        case Element::i32:
        case Element::i64:
        case Element::u16:
        case Element::u32:
        case Element::u64:
            return target == NarrowFloat::float16;  // 64-bit integers stay below 2**64
        case Element::i8:
        case Element::i16:
        case Element::u8:
            return false;
    }
    return false;
}

// Whether the value, finite, becomes infinite in the target type. Written without
// branches for the plain types, so that a block of values is tested at once.
template <class T>
bool beyond(T value, NarrowFloat target) {
    if constexpr (std::is_same_v<T, long double>) {
        long double magnitude = std::fabs(value);
        if (!std::isfinite(magnitude)) return false;
        if (target == NarrowFloat::float32) return magnitude >= static_cast<long double>(SINGLE_OVERFLOW);
        // numpy casts a longdouble to float16 through float32, rounding twice
        if (magnitude >= 2 * static_cast<long double>(HALF_OVERFLOW)) return true;
        return static_cast<float>(magnitude) >= static_cast<float>(HALF_OVERFLOW);
    } else if constexpr (std::is_floating_point_v<T>) {
        // float16 and float32 round to nearest from float and from double alike
        double magnitude = std::fabs(static_cast<double>(value));
        double limit = target == NarrowFloat::float16 ? HALF_OVERFLOW : SINGLE_OVERFLOW;
        return (magnitude >= limit) & (magnitude != std::numeric_limits<double>::infinity());
    } else {  // integers: float16 only (see can_overflow), compared exactly
        constexpr T limit = static_cast<T>(HALF_OVERFLOW);
        if constexpr (std::is_signed_v<T>)
            return (value >= limit) | (value <= -limit);
        else
            return value >= limit;
    }
}

// The upper 32 bits of a float's magnitude (all the bits of a float32's), as a signed
// integer: magnitudes are ordered as these bits are, up to ties that the lower bits
// break. So `bits >= the limit's bits` holds for every magnitude at or beyond the limit,
// and for a few just below it, which the test value by value then lets pass.
template <class Bits>
std::int32_t upper_bits(Bits raw) {
    return static_cast<std::int32_t>(raw >> (8 * sizeof(Bits) - 32)) & 0x7fffffff;
}

template <class T>
std::int32_t magnitude_bits(T value) {
    using Bits = std::conditional_t<std::is_same_v<T, double>, std::uint64_t, std::uint32_t>;
    return upper_bits(std::bit_cast<Bits>(value));
}

// The bits of the smallest magnitude that `target` turns into infinity, or of infinity.
template <class T>
std::int32_t magnitude_bits(std::optional<NarrowFloat> target = std::nullopt) {
    if (!target) return magnitude_bits(std::numeric_limits<T>::infinity());
    double limit = *target == NarrowFloat::float16 ? HALF_OVERFLOW : SINGLE_OVERFLOW;
    // a float32 column meets float16 only, whose limit float32 holds exactly
    return magnitude_bits(static_cast<T>(std::is_same_v<T, float> ? HALF_OVERFLOW : limit));
}

// Values tested at once before the first one beyond is looked for among them.
constexpr std::int64_t BLOCK = 4096;

// The scan of `column`'s values, read `stride` bytes apart (`Stride` gives it where it
// is known when compiled: values side by side).
template <class T, std::int64_t Stride>
std::optional<Extremes> scan(const NumberColumn& column, NarrowFloat target) {
    const std::int64_t stride = Stride != 0 ? Stride : column.stride;
    auto value_at = [&](std::int64_t i) {
        T value;
        std::memcpy(&value, column.data + i * stride, sizeof value);
        return value;
    };
    auto present = [&](std::int64_t i, T value) {
        if (column.mask != nullptr && column.mask[i * column.mask_stride] != 0) return false;
        if constexpr (std::is_same_v<T, std::int64_t>)
            if (column.min_int64_missing && value == std::numeric_limits<std::int64_t>::min()) return false;
        return true;
    };
    bool overflows = false;
    for (std::int64_t start = 0; start < column.length && !overflows; start += BLOCK) {
        std::int64_t end = std::min(column.length, start + BLOCK);
        bool any = false;
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
            // a first test on the magnitude's bits, as 32-bit integers that compare as the
            // magnitudes do; a block it flags is tested value by value below
            using Bits = std::conditional_t<std::is_same_v<T, double>, std::uint64_t, std::uint32_t>;
            std::int32_t flagged = 0, limit = magnitude_bits<T>(target), infinity = magnitude_bits<T>();
            for (std::int64_t i = start; i < end; ++i) {
                Bits raw;
                std::memcpy(&raw, column.data + i * stride, sizeof raw);
                std::int32_t bits = upper_bits(raw);
                flagged |= static_cast<std::int32_t>(bits >= limit) & static_cast<std::int32_t>(bits < infinity);
            }
            any = flagged != 0;
        } else {
            // integers; a missing date's or duration's stand-in is no value
            constexpr T stand_in = std::numeric_limits<T>::min();
            const bool stands_in = std::is_same_v<T, std::int64_t> && column.min_int64_missing;
            for (std::int64_t i = start; i < end; ++i) {
                T value = value_at(i);
                any |= beyond(value, target) & !(stands_in & (value == stand_in));
            }
        }
        for (std::int64_t i = start; any && i < end && !overflows; ++i) {
            T value = value_at(i);
            overflows = beyond(value, target) && present(i, value);
        }
    }
    if (!overflows) return std::nullopt;
    Extremes extremes;
    bool seen = false;
    T low{}, high{};
    for (std::int64_t i = 0; i < column.length; ++i) {
        T value = value_at(i);
        if constexpr (std::is_floating_point_v<T>)
            if (!std::isfinite(value)) continue;
        if (!present(i, value)) continue;
        if (!seen || value < low) low = value, extremes.low = i;
        if (!seen || value > high) high = value, extremes.high = i;
        seen = true;
    }
    return extremes;
}

template <class T>
std::optional<Extremes> scan(const NumberColumn& column, NarrowFloat target) {
    if (column.stride == static_cast<std::int64_t>(sizeof(T))) return scan<T, sizeof(T)>(column, target);
    return scan<T, 0>(column, target);
}

}  // namespace

std::optional<Extremes> float_overflow(const NumberColumn& column, NarrowFloat target) {
    if (!can_overflow(column.element, target)) return std::nullopt;
    switch (column.element) {
        case Element::f32: return scan<float>(column, target);
        case Element::f64: return scan<double>(column, target);
        case Element::longdouble: return scan<long double>(column, target);
        case Element::i32: return scan<std::int32_t>(column, target);
        case Element::i64: return scan<std::int64_t>(column, target);
        case Element::i8:
        case Element::i16:
        case Element::u8: return std::nullopt;  // every value fits (can_overflow)
        case Element::u16: return scan<std::uint16_t>(column, target);
        case Element::u32: return scan<std::uint32_t>(column, target);
        case Element::u64: return scan<std::uint64_t>(column, target);
    }
    return std::nullopt;
}

}  // namespace vantreel
