/*
 * Holds the tables that tie pandas dtypes to conversion handlers, and builds the Python text of
 * those conversions. The tables are joined by plain strings: a preset's target is a key of the
 * dtype table, and a row there names its handler. Handlers with a fixed tail keep it in a table,
 * while the integer conversions that depend on missing values get their template from a function.
 * Templates keep two open fields that `fill_template` closes, first the column literal and then
 * the keyword text. The counted tail and the two text conversions come out finished instead, with
 * the column already written in.
 */
#include "conversions.hpp"

#include <regex>

namespace vantreel {

// The size is fixed here and in the header. A row too few would leave an empty one at the end,
// whose empty key `dtype_is_covered` would match against an empty text.
const std::array<DtypeRow, 18> DTYPE_ROWS = {{
    {"string", "String/Text", "ToString"},
    {"int64", "Integer", "ToInt64"},
    {"float64", "Float", "ToFloat64"},
    {"bool", "Boolean", "ToBool"},
    {"category", "Categorical/Factor", "ToCategory"},
    {"datetime64[ns]", "Datetime", "ToDatetime"},
    {"timedelta64[ns]", "Timedelta", "ToTimedelta"},
    {ADVANCED_SECTION_SEPARATOR, "---- advanced options ----", "AdvancedSection"},
    {"object", "Object", "ToObject"},
    {"int32", "Integer (32-bit)", "ToInt32"},
    {"int16", "Integer (16-bit)", "ToInt16"},
    {"int8", "Integer (8-bit)", "ToInt8"},
    {"float32", "Float (32-bit)", "ToFloat32"},
    {"float16", "Float (16-bit)", "ToFloat16"},
    {"uint64", "Unsigned integer (64-bit)", "ToUnsignedInt64"},
    {"uint32", "Unsigned integer (32-bit)", "ToUnsignedInt32"},
    {"uint16", "Unsigned integer (16-bit)", "ToUnsignedInt16"},
    {"uint8", "Unsigned integer (8-bit)", "ToUnsignedInt8"},
}};

// The float conversion parses with to_numeric and then casts, so that "Float"
// always gives float64 (a downcast could give float32 and lose precision).
const std::array<TemplateHandler, 12> TEMPLATE_HANDLERS = {{
    {"ToUnsignedInt64", "", "[%s].astype('uint64'%s)", Options::none},
    {"ToUnsignedInt32", "", "[%s].astype('uint32'%s)", Options::none},
    {"ToUnsignedInt16", "", "[%s].astype('uint16'%s)", Options::none},
    {"ToUnsignedInt8", "", "[%s].astype('uint8'%s)", Options::none},
    {"ToFloat64", "pd.to_numeric(", "[%s], errors='coerce'%s).astype('float64')", Options::none},
    {"ToFloat32", "", "[%s].astype('float32'%s)", Options::none},
    {"ToFloat16", "", "[%s].astype('float16'%s)", Options::none},
    {"ToBool", "", "[%s].astype(bool%s)", Options::none},
    {"ToCategory", "", "[%s].astype('category'%s)", Options::none},
    {"ToObject", "", "[%s].astype('object'%s)", Options::none},
    {"ToDatetime", "pd.to_datetime(", "[%s]%s)", Options::datetime},
    {"ToTimedelta", "pd.to_timedelta(", "[%s]%s)", Options::none},
}};

// Both bounds are inclusive: uint8 takes 0 to 255, so 256 is already outside.
const std::array<IntegerBounds, 8> INTEGER_BOUNDS = {{
    {"ToInt64", "int64", "-9223372036854775808", "9223372036854775807", true},
    {"ToInt32", "int32", "-2147483648", "2147483647", true},
    {"ToInt16", "int16", "-32768", "32767", true},
    {"ToInt8", "int8", "-128", "127", true},
    {"ToUnsignedInt64", "uint64", "0", "18446744073709551615", false},
    {"ToUnsignedInt32", "uint32", "0", "4294967295", false},
    {"ToUnsignedInt16", "uint16", "0", "65535", false},
    {"ToUnsignedInt8", "uint8", "0", "255", false},
}};

// `largest` is not the limit that `float_overflow` tests: 65510 is above 65504 but still rounds
// down to it, and only from 65520 on does float16 give infinity.
const std::array<FloatType, 3> FLOAT_TYPES = {{
    {"ToFloat64", "float64", std::nullopt, ""},
    {"ToFloat32", "float32", NarrowFloat::float32, "3.4028234663852886e+38"},
    {"ToFloat16", "float16", NarrowFloat::float16, "65504.0"},
}};

// The 64-bit size is absent because `int64_template` writes 'Int64' itself.
const std::array<NullableInt, 3> NULLABLE_INTS = {{{"ToInt32", 32}, {"ToInt16", 16}, {"ToInt8", 8}}};

// One preset for each dtype row except the separator. Each target must match a key there letter by
// letter.
const std::array<Preset, 17> PRESETS = {{
    {"ToIntegerTransformer", "int64", "To Integer"},
    {"ToInteger32Transformer", "int32", "To Integer (32-bit)"},
    {"ToInteger16Transformer", "int16", "To Integer (16-bit)"},
    {"ToInteger8Transformer", "int8", "To Integer (8-bit)"},
    {"ToUnsignedIntegerTransformer", "uint64", "To Unsigned Integer"},
    {"ToUnsignedInteger32Transformer", "uint32", "To Unsigned Integer (32-bit)"},
    {"ToUnsignedInteger16Transformer", "uint16", "To Unsigned Integer (16-bit)"},
    {"ToUnsignedInteger8Transformer", "uint8", "To Unsigned Integer (8-bit)"},
    {"ToFloatTransformer", "float64", "To Float"},
    {"ToFloat32Transformer", "float32", "To Float (32-bit)"},
    {"ToFloat16Transformer", "float16", "To Float (16-bit)"},
    {"ToBoolTransformer", "bool", "To Boolean"},
    {"ToCategoryTransformer", "category", "To Category"},
    {"ToStringTransformer", "string", "To Text/String"},
    {"ToObjectTransformer", "object", "To Object"},
    {"ToDatetimeTransformer", "datetime64[ns]", "To Datetime"},
    {"ToTimedeltaTransformer", "timedelta64[ns]", "To Timedelta"},
}};

std::optional<std::string> fill_template(std::string_view tmpl, std::string_view column_literal,
                                         std::string_view keywords) {
    // Values are used by position: "[%s].astype('int8'%s)" with 'a' and an empty keyword text
    // gives ['a'].astype('int8').
    const std::string_view values[] = {column_literal, keywords};
    std::string out;
    out.reserve(tmpl.size() + column_literal.size() + keywords.size());
    size_t used = 0;
    for (size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] != '%') {
            out += tmpl[i];
            continue;
        }
        // A lone "%" at the end has no field letter to read.
        if (i + 1 == tmpl.size()) return std::nullopt;
        char field = tmpl[++i];
        if (field == '%') {
            out += '%';
        } else if (field == 's' && used < 2) {
            // The value is copied whole and not scanned again, so a column named "50%s" keeps its
            // text and uses up no field.
            out += values[used++];
        } else {
            return std::nullopt;
        }
    }
    // A third field has already failed in the loop; this catches a template with none or one.
    if (used != 2) return std::nullopt;
    return out;
}

std::string keyword_arguments(const std::vector<std::pair<std::string, std::string>>& written) {
    std::string out;
    for (const auto& [key, value] : written) {
        // Testing the output is enough to find the first item, since each item writes at least its
        // "=".
        if (!out.empty()) out += ", ";
        out += key;
        out += '=';
        out += value;
    }
    return out;
}

std::string keyword_field(std::string_view keyword_arguments) {
    if (keyword_arguments.empty()) return {};
    return std::string(", ") + std::string(keyword_arguments);
}

// `df_old` becomes part of the template, so a "%" in it would be read as the start of a field.
std::string nullable_int_template(std::string_view df_old, bool has_na, std::string_view bit_size) {
    std::string t(df_old);
    t += has_na ? "[%s].astype('Int" : "[%s].astype('int";
    t += bit_size;
    t += "'%s)";
    return t;
}

// Missing values need pandas' nullable type; a boolean column casts directly;
// anything else is parsed (unparsable values become missing) and cast, so that
// "Integer" always gives int64.
std::string int64_template(std::string_view df_old, bool has_na, bool source_is_bool) {
    std::string old(df_old);
    // Tested before the boolean case, so a boolean column with gaps also gets the nullable type.
    if (has_na) return old + "[%s].astype('Int64'%s)";
    if (source_is_bool) return old + "[%s].astype(int%s)";
    // The keyword field sits inside the `to_numeric` call, which already has `errors`; passing
    // that keyword again would be a Python syntax error.
    return "pd.to_numeric(" + old + "[%s], errors='coerce'%s).astype('int64')";
}

// Ends right after the call, so that a cast such as the one from `counted_tail` can follow.
std::string to_numeric_template(std::string_view df_old) {
    return "pd.to_numeric(" + std::string(df_old) + "[%s], errors='coerce'%s)";
}

std::string counted_tail(std::string_view df_old, std::string_view column_literal, std::string_view type_name,
                         bool has_na) {
    std::string cast = ".astype('" + std::string(type_name) + "')";
    if (!has_na) return cast;
    std::string mask = ".mask(" + std::string(df_old) + "[" + std::string(column_literal) + "].isna())";
    // For column 'a' of df, 'Int64' gives .astype('Int64').mask(df['a'].isna()), and 'Int8' gives
    // .mask(df['a'].isna()).astype('Int8').
    return type_name == "Int64" ? cast + mask : mask + cast;
}

std::string integer_type_name(std::string_view type, bool nullable) {
    std::string name(type);
    // Only the first letter changes, so the name must start with "i": 'int16' becomes 'Int16', but
    // 'uint8' would become 'Iint8'.
    if (nullable && !name.empty()) name[0] = 'I';
    return name;
}

std::string to_string_code(std::string_view df_old, std::string_view column_literal) {
    std::string code(df_old);
    code += '[';
    code += column_literal;
    code += "].astype('string')";
    return code;
}

// strftime gives pandas' default text type; the cast makes it the chosen one.
std::string datetime_to_string_code(std::string_view df_old, std::string_view column_literal,
                                    std::string_view format_literal) {
    // The format must arrive as a quoted Python literal. The result must not go through
    // `fill_template`, which would reject the "%Y" of a date format.
    std::string code(df_old);
    code += '[';
    code += column_literal;
    code += "].dt.strftime(";
    code += format_literal;
    code += ").astype('string')";
    return code;
}

bool dtype_is_covered(std::string_view dtype_text) {
    for (const DtypeRow& row : DTYPE_ROWS)
        if (row.key != ADVANCED_SECTION_SEPARATOR && row.key == dtype_text) return true;
    if (dtype_text == "str") return true;
    // The whole text must match: "datetime64[us]" does, but "datetime64[ns, UTC]" does not,
    // because the comma, space and capitals fall outside the unit's lowercase letters.
    static const std::regex naive_time_unit(R"((datetime64|timedelta64)\[[a-z]+\])");
    return std::regex_match(std::string(dtype_text), naive_time_unit);
}

}  // namespace vantreel
