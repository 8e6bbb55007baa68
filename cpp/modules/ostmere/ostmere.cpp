// quorvex.transformation_plugins.ostmere: "Bulk change data types".
//
// One transformation step that converts several columns to one data type with a
// generated loop. The option sections are those of the single-column conversion;
// the handlers here write each conversion for the loop variable `column_name`,
// the selector derives one source data type and one missing-value flag from all
// chosen columns, and the plugin `Ostmere` puts the loop together.
#include <qvx/pyclass.hpp>

#include "bulk_conversions.hpp"
#include "selector_glue.hpp"

using namespace qvx;

namespace {

Module mod;

// The classes as created: super() names these, not the module globals, which a
// test or plugin may replace.
handle AdvancedSection, DtypeSelector, Ostmere;

Obj g(const char* name) { return mod.get(name); }
Obj py_str(std::string_view s) { return nb::str(s.data(), s.size()); }
Obj escape(handle value) { return g("html").attr("escape")(nb::str(value)); }
std::string df_old() { return text(g("DF_OLD")); }
Obj cls_of(handle self) { return self.attr("__class__"); }
const std::string_view LOOP_VARIABLE = ostmere::COLUMN_NAME_PLACEHOLDER;

template <class... A>
nb::list list_of(A&&... items) {
    nb::list l;
    (l.append(std::forward<A>(items)), ...);
    return l;
}

constexpr const char* SEPARATOR_MESSAGE = "<b>This is a separator. Please select another data type</b>";
constexpr const char* NO_COLUMNS_MESSAGE = "Please choose at least one column";

// ================================================================== handlers

void handler_init(Obj self, Obj columns, Obj source_dtype, Obj has_na) {
    self.attr("columns") = columns;
    self.attr("source_dtype") = source_dtype;
    self.attr("has_na") = has_na;
    self.attr("embeddable_kwargs") = nb::dict();
}

// "key=value, ..." in the mapping's order: booleans as True/False, texts as source
// literals (so that typed quotes and backslashes stay inside one string); other
// values are left out.
nb::str kwargs_to_string(Obj self, Obj kwargs) {
    std::vector<std::pair<std::string, std::string>> written;
    Obj bool_type = builtin("bool"), str_type = builtin("str");
    for (handle pair : kwargs.attr("items")()) {
        Obj key = item(pair, (Py_ssize_t)0), value = item(pair, (Py_ssize_t)1);
        if (isinstance(value, bool_type))
            written.emplace_back(text(key), truthy(value) ? "True" : "False");
        else if (isinstance(value, str_type))
            written.emplace_back(text(key), text(repr(value)));
    }
    std::string joined = vantreel::keyword_arguments(written);
    return nb::str(joined.c_str(), joined.size());
}

Obj handler_get_options_embeddable(Obj self) { return g("NoOptionsEmbeddable"); }

// `template % (column_name, keyword field)`, failing as Python's formatting does
// when the template does not hold the two fields.
Obj fill(Obj self, const std::string& tmpl, Obj option_section) {
    std::string keywords = text(self.attr("kwargs_to_string")(option_section.attr("get_kwargs")()));
    auto code = vantreel::fill_template(tmpl, LOOP_VARIABLE, vantreel::keyword_field(keywords));
    if (!code) raise(builtin("TypeError"), "not all arguments converted during string formatting");
    return py_str(*code);
}

Obj handler_get_code(Obj self, Obj option_section, nb::args args, nb::kwargs kwargs) {
    return fill(self, text(cls_of(self).attr("default_code_template")), option_section);
}

// Refuses an integer conversion that cannot give the chosen type, in any chosen
// column (complex numbers, values that would wrap around, missing values where the
// type keeps none, fractions where the conversion keeps missing values), and a
// conversion to a float type narrower than float64 that would turn finite numbers of
// any chosen column into infinity.
void handler_check_values(Obj self, Obj df) {
    Obj cls = cls_of(self);
    Obj float_bounds = cls.attr("float_bounds");
    if (!is_none(float_bounds)) {
        for (handle column : self.attr("columns"))
            vantreel::glue::check_float_column(item(df, column), text(cls.attr("float_type")), float_bounds,
                                               nb::borrow(column), g("QuorvexError"));
        return;
    }
    Obj bounds = cls.attr("integer_bounds");
    if (is_none(bounds)) return;
    bool has_na = truthy(self.attr("has_na"));
    bool parsed = vantreel::glue::parses(self);
    bool nullable = has_na;
    if (parsed && !nullable) {
        Obj missing = self.attr("has_na_after_parsing");
        if (is_none(missing)) {
            for (handle column : self.attr("columns"))
                nullable = nullable || vantreel::glue::has_na_after_parsing(item(df, column), false);
        } else {
            nullable = truthy(missing);
        }
    }
    for (handle column : self.attr("columns"))
        vantreel::glue::check_integer_column(item(df, column), bounds, truthy(cls.attr("integer_keeps_missing")),
                                             nb::borrow(column), nullable, parsed, g("QuorvexError"));
}

bool is_datetime_source(Obj self) { return truthy(g("is_datetime64_any_dtype")(self.attr("source_dtype"))); }

Obj to_string_get_options_embeddable(Obj self) {
    return g(is_datetime_source(self) ? "DatetimeToStringOptionsEmbeddable" : "NoOptionsEmbeddable");
}

Obj to_string_get_code(Obj self, Obj option_section) {
    Obj date_format = option_section.attr("get_kwargs")().attr("get")("date_format", "");
    if (is_datetime_source(self) && !equal(date_format, nb::str("")))
        return self.attr("_get_datetime_code")("date_format"_a = g("string_to_code")(date_format));
    return py_str(vantreel::to_string_code(df_old(), LOOP_VARIABLE));
}

// `date_format` is already a source literal.
Obj to_string_get_datetime_code(Obj self, Obj date_format) {
    return py_str(vantreel::datetime_to_string_code(df_old(), LOOP_VARIABLE, text(date_format)));
}

// `pd.to_numeric(...)` of the loop's column cast to `type_name`, missing dates or
// durations made missing again (vantreel::counted_tail).
Obj counted_code(Obj self, const std::string& type_name, Obj option_section) {
    std::string head = text(fill(self, vantreel::to_numeric_template(df_old()), option_section));
    return py_str(head + vantreel::counted_tail(df_old(), LOOP_VARIABLE, type_name,
                                                vantreel::glue::masks_missing_counts(self)));
}

// Chosen columns of text are parsed, whatever the integer type (the cast alone
// fails on text that is no number); the type is nullable where any of them keeps
// missing values after parsing. Dates and durations give their count.
Obj parsed_integer_code(Obj self, Obj option_section) {
    return counted_code(self, vantreel::glue::parsed_integer_type(self), option_section);
}

// Where any chosen column holds dates or durations, a float conversion writes the
// count (a cast refuses them); otherwise its template.
Obj float_get_code(Obj self, Obj option_section, nb::args args, nb::kwargs kwargs) {
    if (!vantreel::glue::counts(self)) return handler_get_code(self, option_section, args, kwargs);
    return counted_code(self, text(cls_of(self).attr("float_type")), option_section);
}

Obj nullable_int_get_code(Obj self, Obj option_section, nb::args args, nb::kwargs kwargs) {
    if (vantreel::glue::parses(self)) return parsed_integer_code(self, option_section);
    int bit_size = nb::cast<int>(cls_of(self).attr("bit_size"));
    return fill(self, ostmere::integer_template(df_old(), truthy(self.attr("has_na")), bit_size), option_section);
}

// The unsigned types: their template, or the parsed form for columns of text.
Obj unsigned_int_get_code(Obj self, Obj option_section, nb::args args, nb::kwargs kwargs) {
    if (vantreel::glue::parses(self)) return parsed_integer_code(self, option_section);
    return handler_get_code(self, option_section, args, kwargs);
}

Obj to_datetime_get_options_embeddable(Obj self) { return g("DatetimeOptionsEmbeddable"); }

void advanced_section_init(Obj self, Obj columns, Obj source_dtype, nb::args args, nb::kwargs kwargs) {
    super(AdvancedSection, self).attr("__init__")(columns, source_dtype, *args, **kwargs);
    nb::dict embeddable_kwargs;
    embeddable_kwargs["html"] = SEPARATOR_MESSAGE;
    self.attr("embeddable_kwargs") = embeddable_kwargs;
}

Obj advanced_section_get_options_embeddable(Obj self) { return g("HTMLEmbeddable"); }

bool has_na(Obj df) { return truthy(df.attr("isnull")().attr("values").attr("any")()); }

// ================================================================== DtypeSelector

Obj table_row(Obj key) { return item(g("DTYPE_TRANSFORMATION"), key); }

void dtype_selector_dropdown_changed(Obj selector, Obj dropdown) {
    selector.attr("_update_options_section")("focus_after_init"_a = true);
}

// The one data type of the chosen columns; columns of several types (or none at
// all) count as text.
Obj get_source_dtype(Obj df, Obj column_names) {
    Obj dtypes = item(df, column_names).attr("dtypes").attr("unique")();
    if (len(dtypes) != 1) return nb::str("string");
    return item(dtypes, (Py_ssize_t)0);
}

void dtype_selector_init(Obj self, Obj transformation, Obj df, Obj columns) {
    super(DtypeSelector, self).attr("__init__")();
    self.attr("transformation") = transformation;
    self.attr("df") = df;
    nb::list chosen;
    if (len(columns) > 0)
        chosen = nb::list(columns);
    else if (len(df.attr("columns")) > 0)  // no choice yet: the frame's first column
        chosen.append(item(df.attr("columns"), (Py_ssize_t)0));
    self.attr("columns") = chosen;
    Obj picked = item(df, chosen);
    self.attr("has_na") = g("has_na")(picked);
    self.attr("old_column_dtype") = get_source_dtype(df, chosen);
    std::string dtype_text = text(self.attr("old_column_dtype"));
    if (!vantreel::dtype_is_covered(dtype_text))
        g("log_error")("missing feature", self, py_str("unavailable column dtype: " + dtype_text));
    Obj on_change = partial("dropdown_changed", &dtype_selector_dropdown_changed, self);
    self.attr("dropdown") = g("Singleselect")("options"_a = g("DTYPE_CHOICES"), "set_soft_value"_a = true,
                                              "focus_after_init"_a = false, "width"_a = "md",
                                              "on_change"_a = on_change);
    self.attr("_update_options_section")("focus_after_init"_a = false);
}

void dtype_selector_update_options_section(Obj self, Obj focus_after_init) {
    Obj handler_class = item(table_row(self.attr("dropdown").attr("value")), "handler");
    self.attr("dtype_change_handler") =
        handler_class("columns"_a = self.attr("columns"), "source_dtype"_a = self.attr("old_column_dtype"),
                      "has_na"_a = self.attr("has_na"));
    Obj handler = self.attr("dtype_change_handler");
    bool any_time = false;
    for (handle column : self.attr("columns"))
        any_time = any_time || vantreel::glue::counts_time(item(self.attr("df"), column).attr("dtype"));
    handler.attr("source_counts_time") = nb::bool_(any_time);
    if (truthy(builtin("getattr")(handler_class, "parses_text", false))) {
        bool any_text = false;
        for (handle column : self.attr("columns"))
            any_text = any_text || vantreel::glue::holds_text(item(self.attr("df"), column).attr("dtype"));
        handler.attr("source_holds_text") = nb::bool_(any_text);
        handler.attr("has_na_after_parsing") = self.attr("_has_na_after_parsing")();
    }
    Obj embeddable_class = handler.attr("get_options_embeddable")();
    nb::dict kwargs;
    kwargs["transformation"] = self.attr("transformation");
    kwargs["focus_after_init"] = focus_after_init;
    kwargs.update(handler.attr("embeddable_kwargs"));  // read, never written into
    self.attr("option_section") = embeddable_class(**kwargs);
    // the options of the type chosen before close (the selector is a RenderBox), its dropdown stays
    self.attr("children") = list_of(self.attr("dropdown"), self.attr("option_section"));
}

// Whether any chosen column holds missing values once its values are parsed as
// numbers (text that is no number counts as missing); worked out once, when first
// asked.
bool dtype_selector_has_na_after_parsing(Obj self) {
    if (!hasattr(self, "_na_after_parsing")) {
        bool missing = truthy(self.attr("has_na"));
        Obj df = self.attr("df");
        for (handle column : self.attr("columns")) {
            if (missing) break;
            missing = vantreel::glue::has_na_after_parsing(item(df, column), false);
        }
        self.attr("_na_after_parsing") = nb::bool_(missing);
    }
    return truthy(self.attr("_na_after_parsing"));
}

// The chosen names as the notebook prints a list, escaped for HTML.
Obj dtype_selector_get_description(Obj self) {
    Obj names = repr(builtin("list")(self.attr("columns")));
    Obj target = item(table_row(self.attr("dropdown").attr("value")), "name");
    return nb::str("<b>Change data type</b> of ") + escape(names) + nb::str(" to ") + escape(target);
}

// ================================================================== Ostmere

Obj html_widget(const char* value) { return g("widgets").attr("HTML")(value); }

void ostmere_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(Ostmere, self).attr("__init__")(*args, **kwargs);
    // a RenderBox: the selector of the columns chosen before closes with its options
    self.attr("dtype_selector_wrapper") = g("RenderBox")();
    self.attr("new_column_name_suffix_input") =
        g("Text")("description"_a = "Suffix of new column name - empty for overwriting column(s)", "value"_a = "",
                  "placeholder"_a = "Suffix of new column name(s)", "execute"_a = self, "width"_a = "lg");
    self.attr("columns_input") =
        g("ColumnsSelector")("transformation"_a = self, "focus_after_init"_a = true,
                             "set_all_columns_as_default"_a = false,
                             "on_change"_a = method_callback(self, "_update_dtype_selector"));
    self.attr("column_header") = g("widgets").attr("VBox")(
        list_of(html_widget("Change data type of column(s)"), self.attr("columns_input"), html_widget("to")));
    self.attr("_update_dtype_selector")();
}

void ostmere_update_dtype_selector(Obj self, nb::args args, nb::kwargs kwargs) {
    self.attr("dtype_selector") = g("DtypeSelector")("transformation"_a = self, "df"_a = self.attr("get_df")(),
                                                     "columns"_a = self.attr("columns_input").attr("value"));
    self.attr("dtype_selector_wrapper").attr("children") = list_of(self.attr("dtype_selector"));
}

void ostmere_render(Obj self) {
    self.attr("set_title")(cls_of(self).attr("name"));
    self.attr("set_content")(self.attr("column_header"), self.attr("dtype_selector_wrapper"),
                             self.attr("new_column_name_suffix_input"));
}

// No column is refused with a message; the separator is no type (its section says
// so); an integer type must hold every value of the chosen columns.
bool ostmere_is_valid_transformation(Obj self) {
    if (len(self.attr("columns_input").attr("value")) == 0) raise(g("QuorvexError"), NO_COLUMNS_MESSAGE);
    Obj selector = self.attr("dtype_selector");
    if (equal(selector.attr("dropdown").attr("value"), g("ADVANCED_SECTION_SEPARATOR"))) return false;
    selector.attr("dtype_change_handler").attr("check_values")(self.attr("get_df")());
    return true;
}

Obj ostmere_get_description(Obj self) { return self.attr("dtype_selector").attr("get_description")(); }

Obj ostmere_get_code(Obj self) {
    Obj suffix = self.attr("new_column_name_suffix_input").attr("value");
    std::string suffix_literal = text(g("string_to_code")(suffix));
    std::string columns_code = text(self.attr("columns_input").attr("get_columns_code")());
    std::string conversion = text(self.attr("dtype_selector").attr("get_code")());
    return py_str(ostmere::loop_code(df_old(), columns_code, !equal(suffix, nb::str("")), suffix_literal, conversion));
}

Obj ostmere_get_metainfos(Obj self) { return self.attr("dtype_selector").attr("get_metainfos")(); }

void ostmere_test_set_column_names(Obj self, Obj column_names) {
    self.attr("columns_input").attr("value") = column_names;
}

void ostmere_test_set_target_dtype(Obj self, Obj target_dtype) {
    self.attr("dtype_selector").attr("dropdown").attr("value") = target_dtype;
}

void ostmere_test_set_string_format(Obj self, Obj string_format) {
    self.attr("dtype_selector").attr("option_section").attr("string_format_text").attr("value") = string_format;
}

}  // namespace

// ================================================================== the module

NB_MODULE(ostmere, m) {
    mod = init_module(m);
    mod.set("widgets", import("ipywidgets"));
    mod.set("RenderBox", import_from("quorvex.widgets", "RenderBox"));
    mod.set("is_datetime64_any_dtype", import_from("pandas.api.types", "is_datetime64_any_dtype"));
    for (const char* name : {"TransformationPlugin", "DF_OLD", "Singleselect", "Text"})
        mod.set(name, import_from("quorvex.plugins", name));
    for (const char* name : {"log_error", "string_to_code", "QuorvexError"})
        mod.set(name, import_from("quorvex.helper", name));
    mod.set("ColumnsSelector", import_from("quorvex.transformations.columns_selector", "ColumnsSelector"));
    mod.set("DATETIME_FORMAT_HELP_TEXT", import_from("quorvex.transformations.vantreel", "DATETIME_FORMAT_HELP_TEXT"));
    mod.set("html", import("html"));
    mod.set("pd", import("pandas"));

    // ---- option sections: the single-column conversion's own classes
    mod.set("COLUMN_NAME_PLACEHOLDER", py_str(ostmere::COLUMN_NAME_PLACEHOLDER));
    for (const char* name : {"NoOptionsEmbeddable", "HTMLEmbeddable", "DatetimeOptionsEmbeddable",
                             "DatetimeToStringOptionsEmbeddable"})
        mod.set(name, import_from("quorvex.transformations.vantreel", name));
    mod.set("ADVANCED_SECTION_SEPARATOR", py_str(vantreel::ADVANCED_SECTION_SEPARATOR));

    // ---- handlers
    const std::string old = df_old();
    using vantreel::glue::integer_attrs;
    Obj DefaultHandler =
        Class(mod, "DefaultHandler")
            .doc("Base class for casting data types. Inherit from DefaultHandler for specifing cases.")
            .attr("default_code_template", nb::str("TO BE OVERRIDEN"))
            .attr("integer_bounds", none())
            .attr("float_bounds", none())
            .attr("parses_text", nb::bool_(false))
            .attr("has_na_after_parsing", none())
            .def("__init__", &handler_init, "columns"_a, "source_dtype"_a, "has_na"_a)
            .def("kwargs_to_string", &kwargs_to_string, "kwargs"_a)
            .def("get_options_embeddable", &handler_get_options_embeddable)
            .def("get_code", &handler_get_code, "option_section"_a, "args"_a, "kwargs"_a)
            .def("check_values", &handler_check_values, "df"_a)
            .finish();
    Class(mod, "ToString", {DefaultHandler})
        .doc("Handles casting data type(s) to string.")
        .def("get_options_embeddable", &to_string_get_options_embeddable)
        .def("get_code", &to_string_get_code, "option_section"_a)
        .def("_get_datetime_code", &to_string_get_datetime_code, "date_format"_a)
        .finish();
    Obj ToNullableInt = Class(mod, "ToNullableInt", {DefaultHandler})
                            .doc("Supports casting to integer columns containing NAs.")
                            .attr("bit_size", nb::str("TO BE OVERRIDDEN"))
                            .def("get_code", &nullable_int_get_code, "option_section"_a, "args"_a, "kwargs"_a)
                            .finish();
    for (const auto& family : ostmere::NULLABLE_INTS) {
        std::string name(family.name);
        Attrs attrs = integer_attrs(family.name);
        attrs.emplace_back("bit_size", nb::int_(family.bit_size));
        declare(mod, name.c_str(), {ToNullableInt}, attrs);
    }
    for (const auto& row : ostmere::TEMPLATE_HANDLERS) {
        std::string name(row.name);
        Class handler(mod, name.c_str(), {DefaultHandler});
        handler.attr("default_code_template", py_str(std::string(row.head) + old + std::string(row.tail)));
        Attrs integer = integer_attrs(row.name), floating = vantreel::glue::float_attrs(row.name);
        for (const auto& [key, value] : integer) handler.attr(key, value);
        for (const auto& [key, value] : floating) handler.attr(key, value);
        if (!integer.empty()) handler.def("get_code", &unsigned_int_get_code, "option_section"_a, "args"_a, "kwargs"_a);
        if (!floating.empty()) handler.def("get_code", &float_get_code, "option_section"_a, "args"_a, "kwargs"_a);
        if (row.options == vantreel::Options::datetime)
            handler.def("get_options_embeddable", &to_datetime_get_options_embeddable);
        handler.finish();
    }
    AdvancedSection = Class(mod, "AdvancedSection", {DefaultHandler})
                          .doc("Handler for representing our separator in the dropdown.")
                          .def("__init__", &advanced_section_init, "columns"_a, "source_dtype"_a, "args"_a, "kwargs"_a)
                          .def("get_options_embeddable", &advanced_section_get_options_embeddable)
                          .finish()
                          .release();

    // ---- the data type table and the dropdown's choices
    vantreel::glue::set_dtype_table(mod);
    mod.def("has_na", &has_na, "df"_a);

    // ---- the selector and the plugin
    DtypeSelector =
        Class(mod, "DtypeSelector", {g("RenderBox")})
            .doc("Handles the datatype selection and the respective options embeddable that needs to be displayed")
            .def("__init__", &dtype_selector_init, "transformation"_a, "df"_a, "columns"_a)
            .def("_update_options_section", &dtype_selector_update_options_section, "focus_after_init"_a = none())
            .def("_has_na_after_parsing", &dtype_selector_has_na_after_parsing)
            .def("get_description", &dtype_selector_get_description)
            .def("get_code", &vantreel::glue::dtype_selector_get_code)
            .def("get_metainfos", &vantreel::glue::dtype_selector_get_metainfos)
            .finish()
            .release();

    Ostmere = Class(mod, "Ostmere", {g("TransformationPlugin")})
                  .doc("The plugin for changing data types in bulk.")
                  .attr("name", nb::str("Bulk change data types"))
                  .attr("description", nb::str("Change data types of multiple columns e.g. to boolean, to integer, "
                                               "to float, to string, to category, to datetime, to timedelta"))
                  .def("__init__", &ostmere_init, "args"_a, "kwargs"_a)
                  .def("_update_dtype_selector", &ostmere_update_dtype_selector, "args"_a, "kwargs"_a)
                  .def("render", &ostmere_render)
                  .def("is_valid_transformation", &ostmere_is_valid_transformation)
                  .def("get_description", &ostmere_get_description)
                  .def("get_code", &ostmere_get_code)
                  .def("get_metainfos", &ostmere_get_metainfos)
                  .def("test_set_column_names", &ostmere_test_set_column_names, "column_names"_a)
                  .def("test_set_target_dtype", &ostmere_test_set_target_dtype, "target_dtype"_a)
                  .def("test_set_string_format", &ostmere_test_set_string_format, "string_format"_a)
                  .finish()
                  .release();
}
