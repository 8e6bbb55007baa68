// Glue shared by the single-column data type change and the bulk one: each builds,
// in its own module, the same data type table and the same selector parts from the
// tables of conversions.hpp, and refuses the same integer and float conversions.
#pragma once

#include <qvx/pyclass.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "conversions.hpp"

namespace vantreel::glue {

namespace nb = qvx::nb;

inline qvx::Obj str_of(std::string_view s) { return nb::str(s.data(), s.size()); }

// (min, max) of an integer handler as Python ints; None for every other handler.
inline qvx::Obj integer_bounds(std::string_view handler) {
    for (const auto& b : INTEGER_BOUNDS)
        if (b.handler == handler)
            return nb::make_tuple(qvx::builtin("int")(str_of(b.min)), qvx::builtin("int")(str_of(b.max)));
    return qvx::none();
}

// ---------------------------------------------------------------- integer conversions

// Whether a column of this dtype holds text that a numeric conversion parses: text,
// object and categorical columns.
inline bool holds_text(qvx::Obj dtype) {
    using namespace qvx;
    Obj pd = import("pandas");
    Obj types = pd.attr("api").attr("types");
    if (truthy(types.attr("is_bool_dtype")(dtype)) || truthy(types.attr("is_numeric_dtype")(dtype))) return false;
    return truthy(types.attr("is_object_dtype")(dtype)) || truthy(types.attr("is_string_dtype")(dtype)) ||
           truthy(builtin("isinstance")(dtype, pd.attr("CategoricalDtype")));
}

// Whether a column of this dtype holds dates (naive or in a zone) or durations, which a
// number conversion turns into their count in the column's unit.
inline bool counts_time(qvx::Obj dtype) {
    using namespace qvx;
    Obj types = import("pandas").attr("api").attr("types");
    return truthy(types.attr("is_datetime64_any_dtype")(dtype)) || truthy(types.attr("is_timedelta64_dtype")(dtype));
}

// Whether a handler's conversion reads dates or durations: in the bulk change, whether
// any chosen column holds them (`source_counts_time`, set by its selector); otherwise
// the source type answers.
inline bool counts(qvx::Obj handler) {
    using namespace qvx;
    Obj known = builtin("getattr")(handler, "source_counts_time", none());
    return is_none(known) ? counts_time(handler.attr("source_dtype")) : truthy(known);
}

// The values of a column as an integer conversion reads them: the column itself
// when it holds numbers, the count of its dates or durations (a missing one stays
// missing), else its values parsed as numbers (what cannot be parsed becomes
// missing); None for a boolean column, which always converts.
inline qvx::Obj integer_source_numbers(qvx::Obj series) {
    using namespace qvx;
    Obj pd = import("pandas");
    Obj types = pd.attr("api").attr("types");
    Obj dtype = series.attr("dtype");
    if (truthy(types.attr("is_bool_dtype")(dtype))) return none();
    if (truthy(types.attr("is_numeric_dtype")(dtype))) return series;
    if (counts_time(dtype))
        return pd.attr("to_numeric")(series).attr("astype")("Int64").attr("mask")(series.attr("isna")());
    return pd.attr("to_numeric")(series.attr("astype")("object"), "errors"_a = "coerce");
}

// Refuses, with an `error_class` message that names the column, an integer
// conversion of `series` that cannot give the chosen type: complex numbers; values
// outside `bounds` (min, max), which would wrap around; missing values, or text that
// is no number, where the type cannot keep missing values (`keeps_missing` false:
// the unsigned types); numbers with a fractional part when the result keeps missing
// values (`nullable`), which pandas' nullable integers refuse to hold; periods and
// intervals wherever pandas gives no count of them (`parsed`: the code parses the
// column as numbers first). Dates and durations are checked by their count.
inline void check_integer_column(qvx::Obj series, qvx::Obj bounds, bool keeps_missing, qvx::Obj column,
                                 bool nullable, bool parsed, qvx::Obj error_class) {
    using namespace qvx;
    Obj pd = import("pandas");
    Obj html_escape = import("html").attr("escape");
    Obj shown_column = html_escape(nb::str(column));
    auto refuse = [&](const char* reason, auto&&... values) {
        Obj message = nb::str("The column <b>{}</b> cannot be converted to this integer type: ") + nb::str(reason);
        raise(error_class, message.attr("format")(shown_column, values...));
    };
    constexpr const char* MISSING_REASON = "it holds missing values, and an unsigned integer type has no place for them.";
    Obj dtype = series.attr("dtype");
    Obj types = pd.attr("api").attr("types");
    if (!truthy(types.attr("is_bool_dtype")(dtype)) && !truthy(types.attr("is_numeric_dtype")(dtype)) &&
        !holds_text(dtype) && !counts_time(dtype)) {
        // periods, intervals: pandas gives their count only as
        // int64, only where no value is missing, and as the nullable type only from
        // the parsed form; the conversion is tried as the code writes it
        Obj min = item(bounds, (Py_ssize_t)0), max = item(bounds, (Py_ssize_t)1);
        bool int64 = equal(min, builtin("int")("-9223372036854775808")) &&
                     equal(max, builtin("int")("9223372036854775807"));
        bool converts = int64 && (parsed || !nullable) && !truthy(series.attr("isna")().attr("any")());
        if (converts) {
            try {
                Obj source = parsed ? pd.attr("to_numeric")(series, "errors"_a = "coerce") : series;
                // a value the parsing turns missing (an interval) would be lost
                converts = !truthy(source.attr("astype")(nullable ? "Int64" : "int64").attr("isna")().attr("any")());
            } catch (const nb::python_error&) {
                converts = false;
            }
        }
        if (!converts)
            refuse("it holds values of type {}, which convert to whole numbers only as the type int64 and "
                   "without missing values.",
                   html_escape(nb::str(dtype)));
        return;
    }
    Obj numbers = integer_source_numbers(series);
    if (is_none(numbers)) {  // booleans: only pandas' nullable ones can miss a value
        if (!keeps_missing && truthy(series.attr("isna")().attr("any")())) refuse(MISSING_REASON);
        return;
    }
    if (text(numbers.attr("dtype").attr("kind")) == "c") refuse("it holds complex numbers.");
    Obj low = numbers.attr("min")(), high = numbers.attr("max")();
    if (!truthy(pd.attr("isna")(low)) && !truthy(pd.attr("isna")(high))) {
        if (hasattr(low, "item")) low = low.attr("item")();
        if (hasattr(high, "item")) high = high.attr("item")();
        Obj min = item(bounds, (Py_ssize_t)0), max = item(bounds, (Py_ssize_t)1);
        auto less_or_equal = [](handle a, handle b) {
            int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_LE);
            if (r < 0) throw nb::python_error();
            return r == 1;
        };
        if (!less_or_equal(min, low) || !less_or_equal(high, max))
            refuse("it holds values from {} to {}, but the type only holds values from {} to {}.", low, high, min,
                   max);
    }
    Obj missing = numbers.attr("isna")();
    if (!keeps_missing && truthy(missing.attr("any")())) {
        Obj unparsed = missing.attr("__and__")(series.attr("notna")());
        if (!truthy(unparsed.attr("any")())) refuse(MISSING_REASON);
        Obj example = item(series.attr("__getitem__")(unparsed).attr("iloc"), (Py_ssize_t)0);
        refuse("it holds values that are no numbers, such as {}, and an unsigned integer type has no place for "
               "them.",
               html_escape(repr(nb::str(example))));
    }
    if (!nullable || text(numbers.attr("dtype").attr("kind")) != "f") return;
    Obj fractions = numbers.attr("__ne__")(numbers.attr("round")()).attr("__and__")(missing.attr("__invert__")());
    if (!truthy(fractions.attr("any")())) return;
    Obj example = item(numbers.attr("__getitem__")(fractions).attr("iloc"), (Py_ssize_t)0);
    refuse("it holds missing values and numbers with a fractional part, such as {}, and an integer type that "
           "keeps missing values holds whole numbers only.",
           example);
}

// ---------------------------------------------------------------- float conversions

// The class attributes of a float handler: the type it gives, and for a type narrower
// than float64 its (min, max) as Python floats (None for float64); none for every
// other handler.
inline qvx::Attrs float_attrs(std::string_view handler) {
    for (const auto& f : FLOAT_TYPES) {
        if (f.handler != handler) continue;
        qvx::Obj bounds = qvx::none();
        if (f.narrow) {
            qvx::Obj largest = qvx::builtin("float")(str_of(f.largest));
            bounds = nb::make_tuple(largest.attr("__neg__")(), largest);
        }
        return {{"float_type", str_of(f.type)}, {"float_bounds", bounds}};
    }
    return {};
}

// The numbers a float conversion casts, as numpy arrays, with the mask of the missing
// ones (None where the values tell) and whether the smallest int64 stands for a missing
// value (the count of a missing date or duration).
struct CastNumbers {
    qvx::Obj values;
    qvx::Obj mask;
    bool min_int64_missing = false;
};

// The numbers that a float conversion of `series` casts, read where the column holds
// them, without a copy: its numbers (the real part of complex ones), the count of its
// dates or durations in their unit (as the conversion writes it), a nullable column's
// values beside its mask. Text and objects are parsed as `pd.to_numeric` parses them
// (the cast reads text the same way), other extension types give their numbers as
// float64. Nothing for booleans and for a column without numbers (periods, intervals:
// the cast refuses them by itself), nor for categories, whose categories are cast.
inline std::optional<CastNumbers> cast_numbers(qvx::Obj series) {
    using namespace qvx;
    Obj pd = import("pandas"), np = import("numpy");
    Obj types = pd.attr("api").attr("types");
    Obj dtype = series.attr("dtype");
    if (truthy(types.attr("is_bool_dtype")(dtype)) || isinstance(dtype, pd.attr("CategoricalDtype")))
        return std::nullopt;
    if (isinstance(dtype, pd.attr("DatetimeTZDtype")))
        return CastNumbers{series.attr("array").attr("asi8"), none(), true};
    if (isinstance(dtype, np.attr("dtype"))) {
        char kind = text(dtype.attr("kind"))[0];
        if (kind == 'M' || kind == 'm')
            return CastNumbers{series.attr("to_numpy")().attr("view")(np.attr("int64")), none(), true};
        if (kind == 'c') return CastNumbers{series.attr("to_numpy")().attr("real"), none()};
        if (kind == 'f' || kind == 'i' || kind == 'u') return CastNumbers{series.attr("to_numpy")(), none()};
    }
    if (holds_text(dtype)) {
        Obj parsed = pd.attr("to_numeric")(series, "errors"_a = "coerce");
        if (!truthy(types.attr("is_numeric_dtype")(parsed.attr("dtype")))) return std::nullopt;
        return cast_numbers(parsed);
    }
    Obj array = series.attr("array");
    if (isinstance(array, import_from("pandas.core.arrays.masked", "BaseMaskedArray")))
        return CastNumbers{array.attr("_data"), array.attr("_mask")};
    try {
        return CastNumbers{series.attr("to_numpy")("dtype"_a = "float64", "na_value"_a = np.attr("nan")), none()};
    } catch (const nb::python_error&) {
        return std::nullopt;
    }
}

// The element type of a numpy array's dtype; nothing for one whose every value fits
// any float type (float16, booleans) or that holds no numbers.
inline std::optional<Element> element_of(qvx::Obj dtype) {
    using namespace qvx;
    char kind = text(dtype.attr("kind"))[0];
    auto size = nb::cast<std::size_t>(dtype.attr("itemsize"));
    if (kind == 'f') {
        if (size == sizeof(double)) return Element::f64;  // before long double, where they are alike
        if (size == sizeof(float)) return Element::f32;
        if (size == sizeof(long double)) return Element::longdouble;
    } else if (kind == 'i') {
        switch (size) {
            case 1: return Element::i8;
            case 2: return Element::i16;
            case 4: return Element::i32;
            case 8: return Element::i64;
        }
    } else if (kind == 'u') {
        switch (size) {
            case 1: return Element::u8;
            case 2: return Element::u16;
            case 4: return Element::u32;
            case 8: return Element::u64;
        }
    }
    return std::nullopt;
}

// The one-dimensional array `array` as `float_overflow` reads it (its data in place).
inline NumberColumn number_column(qvx::Obj array, Element element) {
    using namespace qvx;
    NumberColumn column;
    column.element = element;
    column.length = nb::cast<std::int64_t>(item(array.attr("shape"), (Py_ssize_t)0));
    column.stride = nb::cast<std::int64_t>(item(array.attr("strides"), (Py_ssize_t)0));
    Obj face = array.attr("__array_interface__");
    column.data = reinterpret_cast<const std::byte*>(nb::cast<std::uintptr_t>(item(item(face, "data"), (Py_ssize_t)0)));
    return column;
}

// Where a finite number of `series` becomes infinite in the float type `target`: the
// numbers read and the positions of their smallest and largest finite values.
inline std::optional<std::pair<CastNumbers, Extremes>> float_overflow_of(qvx::Obj series, NarrowFloat target) {
    using namespace qvx;
    auto numbers = cast_numbers(series);
    if (!numbers) return std::nullopt;
    Obj dtype = numbers->values.attr("dtype");
    if (!truthy(dtype.attr("isnative")))  // another byte order: read in the machine's own
        numbers->values = numbers->values.attr("astype")(dtype.attr("newbyteorder")("="));
    auto element = element_of(numbers->values.attr("dtype"));
    if (!element) return std::nullopt;
    NumberColumn column = number_column(numbers->values, *element);
    column.min_int64_missing = numbers->min_int64_missing;
    if (!is_none(numbers->mask)) {
        NumberColumn mask = number_column(numbers->mask, Element::u8);
        column.mask = reinterpret_cast<const std::uint8_t*>(mask.data);
        column.mask_stride = mask.stride;
    }
    auto extremes = float_overflow(column, target);
    if (!extremes) return std::nullopt;
    return std::make_pair(*numbers, *extremes);
}

// Refuses, with an `error_class` message that names the column, a conversion of `series`
// to the float type `float_type` (narrower than float64, its (min, max) in `bounds`)
// that would turn finite numbers into infinity. Infinite values and NaN stay as they
// are. Dates and durations are checked by their count, text by its numbers, a
// categorical column by the categories it uses.
inline void check_float_column(qvx::Obj series, std::string_view float_type, qvx::Obj bounds, qvx::Obj column,
                               qvx::Obj error_class) {
    using namespace qvx;
    std::optional<NarrowFloat> target;
    for (const auto& f : FLOAT_TYPES)
        if (f.type == float_type) target = f.narrow;
    if (!target) return;
    Obj pd = import("pandas");
    bool categorical = isinstance(series.attr("dtype"), pd.attr("CategoricalDtype"));
    auto categories = [&](Obj s) { return pd.attr("Series")(s.attr("cat").attr("categories")); };
    auto found = float_overflow_of(categorical ? categories(series) : series, *target);
    if (found && categorical)  // an unused category is never cast
        found = float_overflow_of(categories(series.attr("cat").attr("remove_unused_categories")()), *target);
    if (!found) return;
    auto& [numbers, extremes] = *found;
    auto value_at = [&](std::int64_t i) { return item(numbers.values, (Py_ssize_t)i).attr("item")(); };
    Obj message = nb::str("The column <b>{}</b> cannot be converted to this float type: it holds values from {} "
                          "to {}, but the type only holds values from {} to {}.");
    raise(error_class, message.attr("format")(import("html").attr("escape")(nb::str(column)), value_at(extremes.low),
                                              value_at(extremes.high), item(bounds, (Py_ssize_t)0),
                                              item(bounds, (Py_ssize_t)1)));
}

// The class attributes of an integer handler: its bounds, the type it gives,
// whether it can keep missing values, and that it parses text; none for every
// other handler.
inline qvx::Attrs integer_attrs(std::string_view handler) {
    for (const auto& b : INTEGER_BOUNDS)
        if (b.handler == handler)
            return {{"integer_bounds", integer_bounds(handler)},
                    {"integer_type", str_of(b.type)},
                    {"integer_keeps_missing", nb::bool_(b.keeps_missing)},
                    {"parses_text", nb::bool_(true)}};
    return {};
}

// Whether a column holds missing values once its values are parsed as numbers (text
// that is no number counts as missing); `has_na` answers for a boolean column.
inline bool has_na_after_parsing(qvx::Obj series, bool has_na) {
    using namespace qvx;
    Obj dtype = series.attr("dtype");
    Obj types = import("pandas").attr("api").attr("types");
    if (!truthy(types.attr("is_bool_dtype")(dtype)) && !truthy(types.attr("is_numeric_dtype")(dtype)) &&
        !holds_text(dtype))  // dates and durations parse to their counts; their missing ones stay missing
        return truthy(series.attr("isna")().attr("any")());
    Obj numbers = integer_source_numbers(series);
    return is_none(numbers) ? has_na : truthy(numbers.attr("isna")().attr("any")());
}

// Whether an integer conversion writes its parsed form: its column holds text, dates
// or durations. The bulk change's selector tells its handlers whether any chosen
// column holds text (`source_holds_text`); otherwise the source type answers.
inline bool parses(qvx::Obj handler) {
    using namespace qvx;
    Obj getattr = builtin("getattr");
    if (!truthy(getattr(handler, "parses_text", false))) return false;
    if (counts(handler)) return true;
    Obj known = getattr(handler, "source_holds_text", none());
    return is_none(known) ? holds_text(handler.attr("source_dtype")) : truthy(known);
}

// Whether a number conversion reads dates or durations of which some miss a value:
// its code then makes them missing again (`counted_tail`).
inline bool masks_missing_counts(qvx::Obj handler) {
    return counts(handler) && qvx::truthy(handler.attr("has_na"));
}

// The type of the parsed form, `pd.to_numeric(...).astype(type)`: the handler's
// type, or its nullable form where values stay missing after parsing (the unsigned
// conversions offer none; their check refuses such columns before the code runs).
inline std::string parsed_integer_type(qvx::Obj handler) {
    using namespace qvx;
    Obj cls = handler.attr("__class__");
    Obj missing = handler.attr("has_na_after_parsing");
    bool nullable = truthy(cls.attr("integer_keeps_missing")) &&
                    (is_none(missing) ? truthy(handler.attr("has_na")) : truthy(missing));
    return vantreel::integer_type_name(text(cls.attr("integer_type")), nullable);
}

// The module's DTYPE_TRANSFORMATION (key -> {"name", "handler"}, the handler being
// the module's own class of that name) and DTYPE_CHOICES ((name, key) in table order).
inline void set_dtype_table(const qvx::Module& mod) {
    nb::dict table;
    for (const auto& row : DTYPE_ROWS) {
        nb::dict record;
        record["name"] = str_of(row.name);
        record["handler"] = mod.get(std::string(row.handler).c_str());
        table[str_of(row.key)] = record;
    }
    mod.set("DTYPE_TRANSFORMATION", table);
    nb::list choices;
    for (qvx::handle key : table.keys())
        choices.append(nb::make_tuple(qvx::item(qvx::item(table, key), "name"), key));
    mod.set("DTYPE_CHOICES", choices);
}

// DtypeSelector.get_code
inline qvx::Obj dtype_selector_get_code(qvx::Obj self) {
    return self.attr("dtype_change_handler").attr("get_code")(self.attr("option_section"));
}

// DtypeSelector.get_metainfos: the change from the column's data type to the chosen one.
inline nb::dict dtype_selector_get_metainfos(qvx::Obj self) {
    std::string old_dtype = qvx::text(self.attr("old_column_dtype"));
    std::string new_dtype = qvx::text(self.attr("dropdown").attr("value"));
    nb::dict metainfos;
    metainfos[str_of("dtype_change_from_" + old_dtype)] = true;
    metainfos[str_of("dtype_change_to_" + new_dtype)] = true;
    metainfos["dtype_change_pair"] = str_of(old_dtype + " to " + new_dtype);
    return metainfos;
}

}  // namespace vantreel::glue
