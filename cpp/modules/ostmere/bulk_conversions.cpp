/*
 * Writes pandas source text by plain joining, with no check of its input. A conversion starts as a
 * template, from a table row or integer_template, and its fields must be filled before loop_code
 * puts it on the right of the assignment.
 */
#include "bulk_conversions.hpp"

namespace ostmere {

using vantreel::Options;

// Unlike the single-column table, "Float" is a plain cast: it always gives float64.
const std::array<vantreel::TemplateHandler, 12> TEMPLATE_HANDLERS = {{
    {"ToUnsignedInt64", "", "[%s].astype('uint64'%s)", Options::none},
    {"ToUnsignedInt32", "", "[%s].astype('uint32'%s)", Options::none},
    {"ToUnsignedInt16", "", "[%s].astype('uint16'%s)", Options::none},
    {"ToUnsignedInt8", "", "[%s].astype('uint8'%s)", Options::none},
    {"ToFloat64", "", "[%s].astype('float64'%s)", Options::none},
    {"ToFloat32", "", "[%s].astype('float32'%s)", Options::none},
    {"ToFloat16", "", "[%s].astype('float16'%s)", Options::none},
    {"ToBool", "", "[%s].astype(bool%s)", Options::none},
    {"ToCategory", "", "[%s].astype('category'%s)", Options::none},
    {"ToObject", "", "[%s].astype('object'%s)", Options::none},
    {"ToDatetime", "pd.to_datetime(", "[%s]%s)", Options::datetime},
    {"ToTimedelta", "pd.to_timedelta(", "[%s]%s)", Options::none},
}};

const std::array<vantreel::NullableInt, 4> NULLABLE_INTS = {{{"ToInt64", 64}, {"ToInt32", 32}, {"ToInt16", 16}, {"ToInt8", 8}}};

std::string integer_template(std::string_view df_old, bool has_na, int bit_size) {
    std::string bits = std::to_string(bit_size);
    // Only the plain type drops its width: 64 without missing values gives 'int', while 64 with
    // them keeps "64" for 'Int64', as pandas has no bare 'Int'.
    if (!has_na && bit_size == 64) bits.clear();
    return vantreel::nullable_int_template(df_old, has_na, bits);
}

std::string loop_code(std::string_view df_old, std::string_view columns_code, bool has_suffix,
                      std::string_view suffix_literal, std::string_view conversion) {
    std::string code = "for ";
    code += COLUMN_NAME_PLACEHOLDER;
    code += " in ";
    code += columns_code;
    code += ":\n    ";
    code += df_old;
    code += '[';
    code += COLUMN_NAME_PLACEHOLDER;
    // `suffix_literal` must already be quoted source. With "'_new'" the target is `df[column_name
    // + '_new']`; without a suffix it is ignored and the column itself is overwritten.
    if (has_suffix) {
        code += " + ";
        code += suffix_literal;
    }
    code += "] = ";
    code += conversion;
    return code;
}

}  // namespace ostmere
