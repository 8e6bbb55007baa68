// quorvex.transformations.vantreel: "Change data type" of one column.
//
// The option widgets of the conversions, the conversion handlers (each turns a
// column, its dtype, whether it holds missing values and the chosen options into
// one pandas expression), the data type table with the dropdown choices, the
// data type selector and the transformation `Vantreel` with its presets.
#include <qvx/pyclass.hpp>

#include "conversions.hpp"
#include "selector_glue.hpp"

using namespace qvx;

namespace {

Module mod;

// The classes as created: super() names these, not the module globals, which a
// test or plugin may replace.
handle NoOptionsEmbeddable, HTMLEmbeddable, DatetimeOptionsEmbeddable, AdvancedSection, DtypeSelector, Vantreel, ToInt64;

Obj g(const char* name) { return mod.get(name); }
Obj py_str(std::string_view s) { return nb::str(s.data(), s.size()); }
Obj escape(handle value) { return g("html").attr("escape")(nb::str(value)); }
std::string df_old() { return text(g("DF_OLD")); }
std::string column_literal(handle column) { return text(g("string_to_code")(column)); }
Obj cls_of(handle self) { return self.attr("__class__"); }

template <class... A>
nb::list list_of(A&&... items) {
    nb::list l;
    (l.append(std::forward<A>(items)), ...);
    return l;
}

constexpr const char* DATETIME_FORMAT_HELP_TEXT =
    "\n"
    "<u>Format string examples:</u> "
    "<a href='https://docs.python.org/3/library/datetime.html#strftime-and-strptime-format-codes' "
    "target='_blank' class='quorvex-link'>(see full documentation)</a>"
    "<br>\n"
    "<ul>\n"
    "    <li>2020-12-30 23:59:59 &minus; %Y-%m-%d %H:%M:%S</li>\n"
    "    <li>Sunday 27 December 2020, UTC &minus; %A %d %B %Y, %z</li>\n"
    "    <li>Sun 27 Dec 20, 11 AM, -0400 &minus; %a %d %b %y, %I %p, %z</li>\n"
    "</ul>\n";

constexpr const char* SEPARATOR_MESSAGE = "<b>This is a separator. Please select another data type</b>";

constexpr const char* MULTIPLE_COLUMNS_HINT =
    "Want to change data types of multiple columns at once? Please use the <b>Bulk change data types</b> "
    "transformation.";

constexpr const char* NO_COLUMNS_MESSAGE =
    "This data frame has no columns, so there is no column whose data type could change.";

constexpr const char* VANTREEL_DOC =
    "Change the data type of a single column.\n"
    "\n"
    ":param target_dtype: Allows presetting the data type to cast the column to.";

// ================================================================== option widgets

void no_options_init(Obj self, nb::kwargs kwargs) { super(NoOptionsEmbeddable, self).attr("__init__")(); }

nb::dict no_options_get_kwargs(Obj self) { return nb::dict(); }

void html_embeddable_init(Obj self, Obj html, nb::kwargs kwargs) {
    super(HTMLEmbeddable, self).attr("__init__")();
    self.attr("html") = html;
    self.attr("children") = list_of(g("widgets").attr("HTML")(html));
}

nb::dict html_embeddable_get_kwargs(Obj self) {
    nb::dict kwargs;
    kwargs["html"] = self.attr("html");
    return kwargs;
}

void datetime_options_init(Obj self, Obj focus_after_init, Obj transformation, nb::kwargs kwargs) {
    super(DatetimeOptionsEmbeddable, self).attr("__init__")();
    self.attr("string_format_text") =
        g("Text")("value"_a = "", "placeholder"_a = "Format string (optional)", "focus_after_init"_a = focus_after_init,
                  "width"_a = "lg", "execute"_a = transformation);
    Obj help = g("widgets").attr("HTML")(g("DATETIME_FORMAT_HELP_TEXT"));
    self.attr("children") = list_of(self.attr("string_format_text"), help);
}

// An empty format lets pandas infer it: no keyword at all (pandas no longer
// takes infer_datetime_format).
nb::dict datetime_options_get_kwargs(Obj self) {
    Obj value = self.attr("string_format_text").attr("value");
    nb::dict kwargs;
    if (len(value) > 0) kwargs["format"] = value;
    return kwargs;
}

nb::dict datetime_to_string_options_get_kwargs(Obj self) {
    Obj value = self.attr("string_format_text").attr("value");
    nb::dict kwargs;
    if (len(value) > 0) kwargs["date_format"] = value;
    return kwargs;
}

// ================================================================== handlers

void handler_init(Obj self, Obj column, Obj source_dtype, Obj has_na) {
    self.attr("column") = column;
    self.attr("source_dtype") = source_dtype;
    self.attr("has_na") = has_na;
    self.attr("embeddable_kwargs") = nb::dict();
}

// Values are written as literals: True/False, and repr() of anything else, so
// that a typed text with quotes or backslashes stays one string.
nb::str kwargs_to_string(Obj self, Obj kwargs) {
    std::vector<std::pair<std::string, std::string>> written;
    Obj bool_type = builtin("bool");
    for (handle pair : kwargs.attr("items")()) {
        Obj key = item(pair, (Py_ssize_t)0), value = item(pair, (Py_ssize_t)1);
        std::string value_text;
        if (isinstance(value, bool_type))
            value_text = truthy(value) ? "True" : "False";
        else
            value_text = text(repr(value));
        written.emplace_back(text(key), value_text);
    }
    std::string joined = vantreel::keyword_arguments(written);
    return nb::str(joined.c_str(), joined.size());
}

Obj handler_get_options_embeddable(Obj self) { return g("NoOptionsEmbeddable"); }

// `template % (column literal, keyword field)`, failing as Python's formatting
// does when the template does not hold the two fields.
Obj fill(Obj self, const std::string& tmpl, Obj option_section) {
    std::string keywords = text(self.attr("kwargs_to_string")(option_section.attr("get_kwargs")()));
    auto code = vantreel::fill_template(tmpl, column_literal(self.attr("column")), vantreel::keyword_field(keywords));
    if (!code) raise(builtin("TypeError"), "not all arguments converted during string formatting");
    return py_str(*code);
}

Obj handler_get_code(Obj self, Obj option_section, nb::args args, nb::kwargs kwargs) {
    return fill(self, text(cls_of(self).attr("default_code_template")), option_section);
}

// Whether the code the handler writes parses the column as numbers first: a column
// of text always; "Integer" also any other column that is no boolean and misses no
// value, since its template parses whatever is not a number (the check then tries
// dates, durations and periods the same way: pandas 2 parses no periods).
static bool writes_parsed_code(Obj self) {
    if (vantreel::glue::parses(self)) return true;
    if (!truthy(builtin("isinstance")(self, ToInt64))) return false;
    return !truthy(self.attr("has_na")) && !truthy(g("is_bool_dtype")(self.attr("source_dtype")));
}

// Refuses an integer conversion that cannot give the chosen type (complex numbers,
// values that would wrap around, missing values where the type keeps none,
// fractions where missing values remain), and a conversion to a float type narrower
// than float64 that would turn finite numbers into infinity.
void handler_check_values(Obj self, Obj series) {
    Obj cls = cls_of(self);
    Obj float_bounds = cls.attr("float_bounds");
    if (!is_none(float_bounds)) {
        vantreel::glue::check_float_column(series, text(cls.attr("float_type")), float_bounds, self.attr("column"),
                                           g("QuorvexError"));
        return;
    }
    Obj bounds = cls.attr("integer_bounds");
    if (is_none(bounds)) return;
    bool has_na = truthy(self.attr("has_na"));
    bool nullable = has_na || (vantreel::glue::parses(self) && vantreel::glue::has_na_after_parsing(series, has_na));
    vantreel::glue::check_integer_column(series, bounds, truthy(cls.attr("integer_keeps_missing")),
                                         self.attr("column"), nullable, writes_parsed_code(self),
                                         g("QuorvexError"));
}

Obj to_string_get_options_embeddable(Obj self) {
    bool datetime = truthy(g("is_datetime64_any_dtype")(self.attr("source_dtype")));
    return g(datetime ? "DatetimeToStringOptionsEmbeddable" : "NoOptionsEmbeddable");
}

Obj to_string_get_code(Obj self, Obj option_section) {
    Obj date_format = option_section.attr("get_kwargs")().attr("get")("date_format", "");
    bool datetime = truthy(g("is_datetime64_any_dtype")(self.attr("source_dtype")));
    if (datetime && !equal(date_format, nb::str(""))) return self.attr("_get_datetime_code")(date_format);
    return py_str(vantreel::to_string_code(df_old(), column_literal(self.attr("column"))));
}

Obj to_string_get_datetime_code(Obj self, Obj date_format) {
    return py_str(vantreel::datetime_to_string_code(df_old(), column_literal(self.attr("column")),
                                                    text(repr(date_format))));
}

// `pd.to_numeric(...)` of the column cast to `type_name`, its missing dates or
// durations made missing again (vantreel::counted_tail).
Obj counted_code(Obj self, const std::string& type_name, Obj option_section) {
    std::string head = text(fill(self, vantreel::to_numeric_template(df_old()), option_section));
    return py_str(head + vantreel::counted_tail(df_old(), column_literal(self.attr("column")), type_name,
                                                vantreel::glue::masks_missing_counts(self)));
}

// A column of text is parsed, whatever the integer type: the cast alone fails on
// text that is no number, and on text such as "1.0". Dates and durations give their
// count.
Obj parsed_integer_code(Obj self, Obj option_section) {
    return counted_code(self, vantreel::glue::parsed_integer_type(self), option_section);
}

// A float conversion of dates or durations writes their count (a cast refuses them);
// any other column its template.
Obj float_get_code(Obj self, Obj option_section, nb::args args, nb::kwargs kwargs) {
    if (!vantreel::glue::counts(self)) return handler_get_code(self, option_section, args, kwargs);
    return counted_code(self, text(cls_of(self).attr("float_type")), option_section);
}

Obj nullable_int_get_code(Obj self, Obj option_section, nb::args args, nb::kwargs kwargs) {
    if (vantreel::glue::parses(self)) return parsed_integer_code(self, option_section);
    std::string bit_size = text(cls_of(self).attr("bit_size"));
    return fill(self, vantreel::nullable_int_template(df_old(), truthy(self.attr("has_na")), bit_size), option_section);
}

// A column of text is parsed; where values stay missing after parsing (missing, or
// text that is no number), the result is pandas' nullable 'Int64'.
Obj int64_get_code(Obj self, Obj option_section, nb::args args, nb::kwargs kwargs) {
    if (vantreel::glue::parses(self)) return parsed_integer_code(self, option_section);
    bool has_na = truthy(self.attr("has_na"));
    bool is_bool = !has_na && truthy(g("is_bool_dtype")(self.attr("source_dtype")));
    return fill(self, vantreel::int64_template(df_old(), has_na, is_bool), option_section);
}

// The unsigned types: their template, or the parsed form for a column of text.
Obj unsigned_int_get_code(Obj self, Obj option_section, nb::args args, nb::kwargs kwargs) {
    if (vantreel::glue::parses(self)) return parsed_integer_code(self, option_section);
    return handler_get_code(self, option_section, args, kwargs);
}

Obj to_datetime_get_options_embeddable(Obj self) { return g("DatetimeOptionsEmbeddable"); }

void advanced_section_init(Obj self, Obj column, Obj source_dtype, nb::args args, nb::kwargs kwargs) {
    super(AdvancedSection, self).attr("__init__")(column, source_dtype, *args, **kwargs);
    nb::dict embeddable_kwargs;
    embeddable_kwargs["html"] = SEPARATOR_MESSAGE;
    self.attr("embeddable_kwargs") = embeddable_kwargs;
}

Obj advanced_section_get_options_embeddable(Obj self) { return g("HTMLEmbeddable"); }

bool has_na(Obj series) { return truthy(series.attr("isnull")().attr("values").attr("any")()); }

// ================================================================== DtypeSelector

Obj table_row(Obj key) { return item(g("DTYPE_TRANSFORMATION"), key); }
Obj row_name(Obj key) { return item(table_row(key), "name"); }

void draw_options_section(Obj self, Obj focus_after_init);

void dtype_selector_dropdown_changed(Obj selector, Obj dropdown) {
    selector.attr("_update_options_section")("focus_after_init"_a = true);
}

void dtype_selector_init(Obj self, Obj transformation, Obj df, Obj column, Obj target_dtype, Obj focus_after_init) {
    super(DtypeSelector, self).attr("__init__")();
    self.attr("transformation") = transformation;
    self.attr("df") = df;
    self.attr("column") = column;
    self.attr("target_dtype") = target_dtype;
    Obj series = item(df, column);
    self.attr("has_na") = g("has_na")(series);
    self.attr("old_column_dtype") = series.attr("dtype");
    std::string dtype_text = text(self.attr("old_column_dtype"));
    if (!vantreel::dtype_is_covered(dtype_text))
        g("log_error")("missing feature", self, py_str("unavailable column dtype: " + dtype_text));
    Obj on_change = partial("dropdown_changed", &dtype_selector_dropdown_changed, self);
    self.attr("dropdown") = g("Singleselect")("options"_a = g("DTYPE_CHOICES"), "set_soft_value"_a = true,
                                              "focus_after_init"_a = focus_after_init, "width"_a = "md",
                                              "on_change"_a = on_change);
    self.attr("dropdown").attr("value") = target_dtype;
    self.attr("_update_options_section")("focus_after_init"_a = false);
}

// The options of the type chosen, drawn whole (`run_whole`): the form's own widgets, and the one
// pass over the column's values of a type that parses text. The kernel's Interrupt that comes
// meanwhile is taken once they are drawn, so the form never reads a type whose options and code
// it does not hold.
void dtype_selector_update_options_section(Obj self, Obj focus_after_init) {
    run_whole([&] { draw_options_section(self, focus_after_init); });
}

void draw_options_section(Obj self, Obj focus_after_init) {
    Obj handler_class = item(table_row(self.attr("dropdown").attr("value")), "handler");
    self.attr("dtype_change_handler") =
        handler_class("column"_a = self.attr("column"), "source_dtype"_a = self.attr("old_column_dtype"),
                      "has_na"_a = self.attr("has_na"));
    Obj handler = self.attr("dtype_change_handler");
    if (truthy(builtin("getattr")(handler_class, "parses_text", false)))
        handler.attr("has_na_after_parsing") = self.attr("_has_na_after_parsing")();
    Obj embeddable_class = handler.attr("get_options_embeddable")();
    nb::dict kwargs = nb::borrow<nb::dict>(builtin("dict")(handler.attr("embeddable_kwargs")));  // a copy
    kwargs["transformation"] = self.attr("transformation");
    kwargs["focus_after_init"] = focus_after_init;
    self.attr("option_section") = embeddable_class(**kwargs);
    Obj target_dtype = self.attr("target_dtype");
    Obj head = truthy(target_dtype)
                   ? g("widgets").attr("HTML")(nb::str("<b>") + escape(row_name(target_dtype)) + nb::str("</b>"))
                   : Obj(self.attr("dropdown"));
    // the options of the type chosen before close (the selector is a RenderBox), its dropdown stays
    self.attr("children") = list_of(head, self.attr("option_section"));
}

// Whether the column holds missing values once its values are parsed as numbers
// (text that is no number counts as missing); worked out once, when first asked.
bool dtype_selector_has_na_after_parsing(Obj self) {
    if (!hasattr(self, "_na_after_parsing")) {
        bool missing = vantreel::glue::has_na_after_parsing(item(self.attr("df"), self.attr("column")),
                                                            truthy(self.attr("has_na")));
        self.attr("_na_after_parsing") = nb::bool_(missing);
    }
    return truthy(self.attr("_na_after_parsing"));
}

Obj dtype_selector_get_description(Obj self) {
    return nb::str("<b>Change data type</b> of ") + escape(self.attr("column")) + nb::str(" to ") +
           escape(row_name(self.attr("dropdown").attr("value")));
}

// ================================================================== Vantreel

Obj html_widget(Obj value) { return g("widgets").attr("HTML")(value); }

void vantreel_init(Obj self, nb::args args, Obj column, nb::kwargs kwargs) {
    super(Vantreel, self).attr("__init__")(*args, **kwargs);
    self.attr("column") = column;
    bool focus_dtype_after_init = truthy(column);
    self.attr("old_dtype_output") = g("widgets").attr("HTML")();
    // a RenderBox: the selector of the column chosen before closes with its options
    self.attr("dtype_selector_wrapper") = g("RenderBox")();
    if (is_none(column) && len(self.attr("get_df")().attr("columns")) == 0) {
        // Nothing to choose from: the form says so, and executing it is refused.
        self.attr("dtype_selector") = none();
        self.attr("column_header") = g("widgets").attr("VBox")(
            list_of(g("notification")(nb::str(NO_COLUMNS_MESSAGE), "type"_a = "warning")));
        return;
    }
    self.attr("_setup_column_header")();
    self.attr("_update_old_dtype_output")();
    self.attr("_update_dtype_selector")("focus_after_init"_a = focus_dtype_after_init);
}

void vantreel_update_dtype_selector(Obj self, Obj focus_after_init) {
    self.attr("dtype_selector") =
        g("DtypeSelector")(self, self.attr("get_df")(), self.attr("column"),
                           "target_dtype"_a = cls_of(self).attr("target_dtype"), "focus_after_init"_a = focus_after_init);
    self.attr("dtype_selector_wrapper").attr("children") = list_of(self.attr("dtype_selector"));
}

void vantreel_update_old_dtype_output(Obj self) {
    Obj dtype = item(self.attr("get_df")(), self.attr("column")).attr("dtype");
    self.attr("old_dtype_output").attr("value") = nb::str("Old data type: <b>") + escape(dtype) + nb::str("</b>");
}

// The chooser's change callback: the chosen column with its type and a new selector, whole (see
// `dtype_selector_update_options_section`).
void update_column(Obj transformation, Obj column_selector) {
    run_whole([&] {
        transformation.attr("set_column")(column_selector.attr("value"));
        transformation.attr("_update_old_dtype_output")();
        transformation.attr("_update_dtype_selector")();
    });
}

void vantreel_setup_column_header(Obj self) {
    if (is_none(self.attr("column"))) {
        self.attr("set_column")(item(self.attr("get_df")().attr("columns"), (Py_ssize_t)0));
        Obj on_change = partial("update_column", &update_column, self);
        self.attr("column_selector") =
            g("Singleselect")("options"_a = builtin("list")(self.attr("get_df")().attr("columns")),
                              "focus_after_init"_a = true, "set_soft_value"_a = true, "placeholder"_a = "Choose column", "width"_a = "lg",
                              "on_change"_a = on_change);
        self.attr("column_header") = g("widgets").attr("VBox")(list_of(
            html_widget(nb::str("Change data type of column")), self.attr("column_selector"), html_widget(nb::str("to"))));
    } else {
        self.attr("new_column_name_input").attr("value") = self.attr("column");
        Obj header = nb::str("Change '") + escape(self.attr("column")) + nb::str("' to");
        self.attr("column_header") = g("widgets").attr("VBox")(list_of(self.attr("old_dtype_output"), html_widget(header)));
    }
}

void vantreel_render(Obj self) {
    self.attr("set_title")(cls_of(self).attr("modal_title"));
    if (is_none(self.attr("dtype_selector"))) {  // a frame without columns: only the message
        self.attr("set_content")(self.attr("column_header"));
        return;
    }
    self.attr("set_content")(g("notification")(MULTIPLE_COLUMNS_HINT, "type"_a = "info"), g("VSpace")("md"),
                             self.attr("column_header"), self.attr("dtype_selector_wrapper"),
                             self.attr("rename_column_group"));
}

// The separator is no type; an integer type must hold every value of the column.
bool vantreel_is_valid_transformation(Obj self) {
    Obj selector = self.attr("dtype_selector");
    if (is_none(selector)) raise(g("QuorvexError"), NO_COLUMNS_MESSAGE);
    if (equal(selector.attr("dropdown").attr("value"), g("ADVANCED_SECTION_SEPARATOR"))) return false;
    selector.attr("dtype_change_handler").attr("check_values")(item(self.attr("get_df")(), self.attr("column")));
    return true;
}

Obj vantreel_get_description(Obj self) { return self.attr("dtype_selector").attr("get_description")(); }

Obj vantreel_get_code(Obj self) {
    Obj target = g("string_to_code")(self.attr("new_column_name_input").attr("value"));
    return nb::str(g("DF_OLD")) + nb::str("[") + nb::str(target) + nb::str("] = ") +
           nb::str(self.attr("dtype_selector").attr("get_code")());
}

Obj vantreel_get_metainfos(Obj self) { return self.attr("dtype_selector").attr("get_metainfos")(); }

void vantreel_test_set_column_name(Obj self, Obj column_name) {
    self.attr("column_selector").attr("value") = column_name;
}

void vantreel_test_set_target_dtype(Obj self, Obj target_dtype) {
    self.attr("dtype_selector").attr("dropdown").attr("value") = target_dtype;
}

void vantreel_test_set_string_format(Obj self, Obj string_format) {
    self.attr("dtype_selector").attr("option_section").attr("string_format_text").attr("value") = string_format;
}

}  // namespace

// ================================================================== the module

NB_MODULE(vantreel, m) {
    mod = init_module(m);
    mod.set("html", import("html"));
    mod.set("pd", import("pandas"));
    mod.set("widgets", import("ipywidgets"));
    for (const char* name : {"is_datetime64_any_dtype", "is_bool_dtype"})
        mod.set(name, import_from("pandas.api.types", name));
    for (const char* name : {"Transformation", "DF_OLD", "string_to_code", "notification", "VSpace", "log_error",
                             "QuorvexError"})
        mod.set(name, import_from("quorvex.helper", name));
    for (const char* name : {"Singleselect", "Text", "RenderBox"}) mod.set(name, import_from("quorvex.widgets", name));

    // ---- option widgets
    mod.set("DATETIME_FORMAT_HELP_TEXT", nb::str(DATETIME_FORMAT_HELP_TEXT));
    Obj VBox = g("widgets").attr("VBox");
    NoOptionsEmbeddable = Class(mod, "NoOptionsEmbeddable", {VBox})
                              .def("__init__", &no_options_init, "kwargs"_a)
                              .def("get_kwargs", &no_options_get_kwargs)
                              .finish()
                              .release();
    HTMLEmbeddable = Class(mod, "HTMLEmbeddable", {VBox})
                         .def("__init__", &html_embeddable_init, "html"_a = "", "kwargs"_a)
                         .def("get_kwargs", &html_embeddable_get_kwargs)
                         .finish()
                         .release();
    DatetimeOptionsEmbeddable =
        Class(mod, "DatetimeOptionsEmbeddable", {VBox})
            .def("__init__", &datetime_options_init, "focus_after_init"_a = false, "transformation"_a = none(),
                 "kwargs"_a)
            .def("get_kwargs", &datetime_options_get_kwargs)
            .finish()
            .release();
    Class(mod, "DatetimeToStringOptionsEmbeddable", {DatetimeOptionsEmbeddable})
        .def("get_kwargs", &datetime_to_string_options_get_kwargs)
        .finish();

    // ---- handlers
    const std::string old = text(g("DF_OLD"));
    mod.set("ADVANCED_SECTION_SEPARATOR", py_str(vantreel::ADVANCED_SECTION_SEPARATOR));
    using vantreel::glue::integer_attrs;
    Obj DefaultHandler = Class(mod, "DefaultHandler")
                             .attr("default_code_template", nb::str("TO BE OVERRIDEN"))
                             .attr("integer_bounds", none())
                             .attr("float_bounds", none())
                             .attr("parses_text", nb::bool_(false))
                             .attr("has_na_after_parsing", none())
                             .def("__init__", &handler_init, "column"_a, "source_dtype"_a, "has_na"_a)
                             .def("kwargs_to_string", &kwargs_to_string, "kwargs"_a)
                             .def("get_options_embeddable", &handler_get_options_embeddable)
                             .def("get_code", &handler_get_code, "option_section"_a, "args"_a, "kwargs"_a)
                             .def("check_values", &handler_check_values, "series"_a)
                             .finish();
    Class(mod, "ToString", {DefaultHandler})
        .def("get_options_embeddable", &to_string_get_options_embeddable)
        .def("get_code", &to_string_get_code, "option_section"_a)
        .def("_get_datetime_code", &to_string_get_datetime_code, "date_format"_a)
        .finish();
    Obj ToNullableInt = Class(mod, "ToNullableInt", {DefaultHandler})
                            .attr("bit_size", nb::str("TO BE OVERRIDDEN"))
                            .def("get_code", &nullable_int_get_code, "option_section"_a, "args"_a, "kwargs"_a)
                            .finish();
    Class to_int64(mod, "ToInt64", {DefaultHandler});
    for (const auto& [key, value] : integer_attrs("ToInt64")) to_int64.attr(key, value);
    ToInt64 = to_int64.def("get_code", &int64_get_code, "option_section"_a, "args"_a, "kwargs"_a).finish().release();
    for (const auto& family : vantreel::NULLABLE_INTS) {
        std::string name(family.name);
        Attrs attrs = integer_attrs(family.name);
        attrs.emplace_back("bit_size", nb::int_(family.bit_size));
        declare(mod, name.c_str(), {ToNullableInt}, attrs);
    }
    for (const auto& row : vantreel::TEMPLATE_HANDLERS) {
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
        .def("__init__", &advanced_section_init, "column"_a, "source_dtype"_a, "args"_a, "kwargs"_a)
        .def("get_options_embeddable", &advanced_section_get_options_embeddable)
        .finish()
        .release();

    // ---- the data type table and the dropdown's choices
    vantreel::glue::set_dtype_table(mod);
    mod.def("has_na", &has_na, "series"_a);

    // ---- the selector and the transformation
    DtypeSelector = Class(mod, "DtypeSelector", {g("RenderBox")})
        .def("__init__", &dtype_selector_init, "transformation"_a, "df"_a, "column"_a, "target_dtype"_a,
             "focus_after_init"_a = true)
        .def("_update_options_section", &dtype_selector_update_options_section, "focus_after_init"_a = none())
        .def("_has_na_after_parsing", &dtype_selector_has_na_after_parsing)
        .def("get_description", &dtype_selector_get_description)
        .def("get_code", &vantreel::glue::dtype_selector_get_code)
        .def("get_metainfos", &vantreel::glue::dtype_selector_get_metainfos)
        .finish()
        .release();

    Vantreel = Class(mod, "Vantreel", {g("Transformation")})
                       .doc(VANTREEL_DOC)
                       .attr("target_dtype", none())
                       .attr("modal_title", nb::str("Change data type"))
                       .def("__init__", &vantreel_init, "args"_a, "column"_a = none(), "kwargs"_a)
                       .def("_update_dtype_selector", &vantreel_update_dtype_selector, "focus_after_init"_a = true)
                       .def("_update_old_dtype_output", &vantreel_update_old_dtype_output)
                       .def("_setup_column_header", &vantreel_setup_column_header)
                       .def("render", &vantreel_render)
                       .def("is_valid_transformation", &vantreel_is_valid_transformation)
                       .def("get_description", &vantreel_get_description)
                       .def("get_code", &vantreel_get_code)
                       .def("get_metainfos", &vantreel_get_metainfos)
                       .def("test_set_column_name", &vantreel_test_set_column_name, "column_name"_a)
                       .def("test_set_target_dtype", &vantreel_test_set_target_dtype, "target_dtype"_a)
                       .def("test_set_string_format", &vantreel_test_set_string_format, "string_format"_a)
                       .finish()
                       .release();

    for (const auto& preset : vantreel::PRESETS) {
        std::string name(preset.name);
        declare(mod, name.c_str(), {Vantreel},
                {{"target_dtype", py_str(preset.target_dtype)}, {"modal_title", py_str(preset.modal_title)}});
    }
}
