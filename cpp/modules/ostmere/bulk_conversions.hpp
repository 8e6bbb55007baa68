// The code text of the bulk data type change: the conversions of one column,
// written for the loop variable, and the loop over the chosen columns.
// Plain C++: no Python objects. The data type table, the keyword text and the
// template filling are the single-column conversion's (conversions.hpp).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "conversions.hpp"

namespace ostmere {

// The loop variable of the generated code; every conversion indexes the frame with it.
inline constexpr std::string_view COLUMN_NAME_PLACEHOLDER = "column_name";

// The handlers that are only a code template: head + the DF_OLD text + tail, with
// the two "%s" fields of the single-column templates (column, keyword field).
extern const std::array<vantreel::TemplateHandler, 12> TEMPLATE_HANDLERS;

// The integer family below `ToNullableInt`: class name and bit size.
extern const std::array<vantreel::NullableInt, 4> NULLABLE_INTS;

// The integer conversion's template: the nullable 'Int<bits>' when any chosen
// column misses a value, else 'int<bits>' with 'int' alone for 64 bits.
std::string integer_template(std::string_view df_old, bool has_na, int bit_size);

// The two lines of the step:
//   for column_name in <columns_code>:
//       <df_old>[column_name] = <conversion>
// with `column_name + <suffix_literal>` as the target when a suffix is given.
std::string loop_code(std::string_view df_old, std::string_view columns_code, bool has_suffix,
                      std::string_view suffix_literal, std::string_view conversion);

}  // namespace ostmere
