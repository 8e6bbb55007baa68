// The catalogue of target data types and the code text of the conversions.
// Plain C++: no Python objects. The glue builds the table, the handler classes
// and their templates from the tables below, and fills the templates here.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "float_range.hpp"

namespace vantreel {

inline constexpr std::string_view ADVANCED_SECTION_SEPARATOR = "advanced section separator";

// The option widget that a handler names.
enum class Options { none, html, datetime, datetime_to_string };

// One row of the data type table, in the order of the type dropdown.
struct DtypeRow {
    std::string_view key;      // the text form of a pandas dtype (or the separator key)
    std::string_view name;     // the label the user sees
    std::string_view handler;  // the name of the handler class
};
extern const std::array<DtypeRow, 18> DTYPE_ROWS;

// A handler that is only a code template: head + the DF_OLD text + tail. Every
// template holds two "%s" fields: the column literal, then the keyword text
// (empty, or ", " followed by the keyword arguments).
struct TemplateHandler {
    std::string_view name;
    std::string_view head;
    std::string_view tail;
    Options options;
};
extern const std::array<TemplateHandler, 12> TEMPLATE_HANDLERS;

// The integer handlers: the bounds a value must lie within to convert without
// wrapping, as decimal texts (uint64's upper bound exceeds every signed type), and
// whether the conversion can keep missing values (the signed types turn into
// pandas' nullable ones; the unsigned conversions offer no nullable fallback).
struct IntegerBounds {
    std::string_view handler;
    std::string_view type;  // the numpy type the conversion gives without missing values
    std::string_view min;
    std::string_view max;
    bool keeps_missing;
};
extern const std::array<IntegerBounds, 8> INTEGER_BOUNDS;

// The float handlers and the type each gives; a column of dates or durations converts
// to its count (see `counted_tail`). A type narrower than float64 names itself for
// `float_overflow` and its largest value, as Python writes the float.
struct FloatType {
    std::string_view handler;
    std::string_view type;
    std::optional<NarrowFloat> narrow;
    std::string_view largest;
};
extern const std::array<FloatType, 3> FLOAT_TYPES;

// The nullable integer family below `ToNullableInt`: class name and bit size.
struct NullableInt {
    std::string_view name;
    int bit_size;
};
extern const std::array<NullableInt, 3> NULLABLE_INTS;

// The preset forms of the transformation: class name, the table key they fix
// and their title.
struct Preset {
    std::string_view name;
    std::string_view target_dtype;
    std::string_view modal_title;
};
extern const std::array<Preset, 17> PRESETS;

// Fills the two "%s" fields of `tmpl` in order ("%%" stands for "%"). Returns
// nothing when the template does not hold exactly two fields, as Python's
// `tmpl % (a, b)` would fail.
std::optional<std::string> fill_template(std::string_view tmpl, std::string_view column_literal,
                                         std::string_view keywords);

// "key=value, key=value" of already written values; empty for no items.
std::string keyword_arguments(const std::vector<std::pair<std::string, std::string>>& written);

// The keyword field of a template: ", " + the keyword arguments, or nothing.
std::string keyword_field(std::string_view keyword_arguments);

// Templates chosen at call time (fields: column literal, keyword text).
std::string nullable_int_template(std::string_view df_old, bool has_na, std::string_view bit_size);
std::string int64_template(std::string_view df_old, bool has_na, bool source_is_bool);

// The parsed form of a number conversion: `to_numeric_template` reads the column as
// numbers, `counted_tail` casts them to `type_name` ('int8', 'Int8', 'float32', ...).
// Text that is no number becomes missing (where it does, the caller names a nullable
// integer type, which holds the gaps); dates and durations give their count in the
// column's unit, with the smallest int64 standing in for a missing one. Where values
// miss (`has_na`), the count of a missing date or duration is made missing again:
// after the cast for 'Int64' (which keeps every count exact), before it for any other
// type (a float or a narrower integer has no room for that stand-in).
std::string to_numeric_template(std::string_view df_old);
std::string counted_tail(std::string_view df_old, std::string_view column_literal, std::string_view type_name,
                         bool has_na);

// The name of an integer type ('int8'), or of its nullable form ('Int8').
std::string integer_type_name(std::string_view type, bool nullable);

// Finished code of the text conversions.
std::string to_string_code(std::string_view df_old, std::string_view column_literal);
std::string datetime_to_string_code(std::string_view df_old, std::string_view column_literal,
                                    std::string_view format_literal);

// Whether a column's dtype text has a conversion in the table: a key of it, the
// text type of pandas 3 ("str"), or a naive datetime or timedelta of any unit.
bool dtype_is_covered(std::string_view dtype_text);

}  // namespace vantreel
