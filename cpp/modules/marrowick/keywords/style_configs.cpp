// The list and dictionary style configurations (line dash and marker sequences and maps,
// column labels, category orders), the hint configurations and the min/max range
// configurations. Their rows are in style_rows.cpp.
#include "style_configs.hpp"
#include <qvx/support.hpp>
#include "style_text.hpp"

#include <cmath>

namespace marrowick {

// ---------------------------------------------------------------- shared pieces

namespace style {

static void request_update(Obj self, nb::args) { self.attr("plot_creator").attr("request_figure_update")(); }

Obj update_callback(Obj self) { return partial("request_figure_update", &request_update, self); }

static bool always(nb::args) { return true; }
static bool is_not_empty(Obj value) { return !equal(value, nb::str("")); }

Obj accept_all() { return function("accept_all", &always, "args"_a); }
Obj not_empty() { return function("not_empty", &is_not_empty, "value"_a); }

nb::dict text_kwargs(Obj self, const char* placeholder) {
    nb::dict kwargs;
    kwargs["value"] = nb::str("");
    kwargs["placeholder"] = nb::str(placeholder);
    kwargs["width"] = nb::str("lg");
    kwargs["on_submit"] = update_callback(self);
    return kwargs;
}

Obj value_code(Obj value) {
    if (isinstance<nb::str>(value)) return value;
    return module().get("string_to_code")(value);
}

Obj keyword_code(const char* kwarg, Obj value) {
    return make_code(nb::str("{}={}").attr("format")(nb::str(kwarg), value_code(value)));
}

bool is_finite_number(Obj typed) {
    if (!isinstance<nb::str>(typed) || !is_number_literal(lossless_utf8(typed))) return false;
    try {
        return std::isfinite(nb::cast<double>(builtin("float")(typed)));
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_Exception)) throw;
        return false;
    }
}

}  // namespace style

using style::accept_all;
using style::not_empty;
using style::text_kwargs;
using style::update_callback;

static Obj widgets() { return module().get("widgets"); }

// ---------------------------------------------------------------- editors

// Every editor also asks for a new figure when adding or removing an entry or a row changes
// its value (a removed colour or style must leave the figure at once).

// The keywords of a select entry: a style chosen from `options`.
static nb::dict select_kwargs(Obj self, Obj options) {
    nb::dict kwargs;
    kwargs["options"] = options;
    kwargs["placeholder"] = nb::str("Select style");
    kwargs["set_soft_value"] = nb::bool_(true);
    kwargs["width"] = nb::str("lg");
    kwargs["on_change"] = update_callback(self);
    return kwargs;
}

static Obj line_styles() { return module().get("PLOTLY_LINESTYLE_OPTIONS"); }
static Obj markers() { return module().get("plotly_marker_options").attr("MARKERS"); }

// A list of styles: one select per entry.
static Obj style_sequence(Obj self, Obj options) {
    return module().get("ListInput")("focus_after_init"_a = self.attr("focus_after_init"),
                                     "item_class"_a = module().get("Singleselect"), "item_is_valid"_a = accept_all(),
                                     "item_kwargs"_a = select_kwargs(self, options),
                                     "on_change"_a = update_callback(self));
}

// A style for each typed value: text keys, select values, side by side.
static Obj style_map(Obj self, Obj options) {
    return module().get("DictInput")(
        "item_class"_a = module().get("SideBySideDictItem"), "focus_after_init"_a = self.attr("focus_after_init"),
        "key_class"_a = module().get("Text"), "key_is_valid"_a = not_empty(),
        "key_kwargs"_a = text_kwargs(self, "Column value"), "value_class"_a = module().get("Singleselect"),
        "value_is_valid"_a = accept_all(), "value_kwargs"_a = select_kwargs(self, options),
        "on_change"_a = update_callback(self));
}

// One configuration of the family: the name of its editor attribute, its keyword and the
// function that builds the editor.
struct EditorConfig {
    const char* attribute;
    const char* kwarg;
    Obj (*build)(Obj self);
};

static Obj build_line_dash_sequence(Obj self) { return style_sequence(self, line_styles()); }
static Obj build_symbol_sequence(Obj self) { return style_sequence(self, markers()); }
static Obj build_line_dash_map(Obj self) { return style_map(self, line_styles()); }
static Obj build_symbol_map(Obj self) { return style_map(self, markers()); }

static Obj build_labels(Obj self) {
    Obj text_class = module().get("Text");
    return module().get("DictInput")(
        "header"_a = widgets().attr("HTML")("Add new column names - press ENTER when done"),
        "item_class"_a = module().get("SideBySideDictItem"), "focus_after_init"_a = self.attr("focus_after_init"),
        "key_class"_a = text_class, "key_kwargs"_a = text_kwargs(self, "Old column value"),
        "key_is_valid"_a = not_empty(), "value_class"_a = text_class,
        "value_kwargs"_a = text_kwargs(self, "New column name"), "value_is_valid"_a = not_empty(),
        "on_change"_a = update_callback(self));
}

static Obj build_category_orders(Obj self) {
    Obj text_class = module().get("Text");
    nb::dict order_kwargs;
    order_kwargs["add_button_text"] = nb::str("add column value");
    order_kwargs["item_class"] = text_class;
    order_kwargs["item_kwargs"] = text_kwargs(self, "Column value");
    order_kwargs["item_is_valid"] = not_empty();
    order_kwargs["on_change"] = update_callback(self);
    return module().get("DictInput")(
        "header"_a = widgets().attr("HTML")("Order for each column - press ENTER when done"),
        "item_class"_a = module().get("IndentationDictItem"), "add_button_text"_a = "add column",
        "focus_after_init"_a = self.attr("focus_after_init"), "key_class"_a = text_class,
        "key_kwargs"_a = text_kwargs(self, "Column name"), "key_is_valid"_a = not_empty(),
        "value_class"_a = module().get("ListInput"), "value_kwargs"_a = order_kwargs,
        "value_is_valid"_a = accept_all(), "on_change"_a = update_callback(self));
}

static const EditorConfig LINE_DASH_SEQUENCE{"line_dash_sequence", "line_dash_sequence", &build_line_dash_sequence};
static const EditorConfig SYMBOL_SEQUENCE{"symbol_sequence", "symbol_sequence", &build_symbol_sequence};
static const EditorConfig LINE_DASH_MAP{"line_dash_map", "line_dash_map", &build_line_dash_map};
static const EditorConfig SYMBOL_MAP{"symbol_map", "symbol_map", &build_symbol_map};
static const EditorConfig LABELS{"labels", "labels", &build_labels};
static const EditorConfig CATEGORY_ORDERS{"category_orders", "category_orders", &build_category_orders};

// The four methods of a member: the editor is built once; the code is the keyword and the
// literal of the editor's value, in the editor's order; an empty editor is valid.
template <const EditorConfig& config>
void editor_body(Class& cls) {
    cls.def("init_configuration", [](Obj self) { self.attr(config.attribute) = config.build(self); })
        .def("render", [](Obj self) { self.attr("set_content")(self.attr(config.attribute)); })
        .def("get_code",
             [](Obj self) { return style::keyword_code(config.kwarg, self.attr(config.attribute).attr("value")); })
        .def("is_valid", [](Obj) { return true; });
}

void line_type_theme_body(Class& cls) { editor_body<LINE_DASH_SEQUENCE>(cls); }
void mark_theme_body(Class& cls) { editor_body<SYMBOL_SEQUENCE>(cls); }
void line_type_style_for_value_body(Class& cls) { editor_body<LINE_DASH_MAP>(cls); }
void mark_style_for_value_body(Class& cls) { editor_body<SYMBOL_MAP>(cls); }
void figure_column_labels_body(Class& cls) { editor_body<LABELS>(cls); }
void figure_category_orders_body(Class& cls) { editor_body<CATEGORY_ORDERS>(cls); }

// ---------------------------------------------------------------- hints

static void html_hint_render(Obj self) { self.attr("set_content")(widgets().attr("HTML")(self.attr("html"))); }
static Obj html_hint_get_code(Obj self) { return make_code(); }
static bool html_hint_is_valid(Obj self) { return true; }

void html_hint_body(Class& cls) {
    cls.def("render", &html_hint_render).def("get_code", &html_hint_get_code).def("is_valid", &html_hint_is_valid);
}


// The message names the feature by the configuration's name, escaped for the page.
static void demand_test_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(created("FakeDoorDemandTest"), self).attr("__init__")(*args, **kwargs);
    Obj name = import_from("html", "escape")(nb::str(self.attr("name")));
    self.attr("html") = str_from_utf8(style::demand_text(lossless_utf8(name), SUPPORT_ADDRESS));
}

void fake_door_demand_test_body(Class& cls) { cls.def("__init__", &demand_test_init, "args"_a, "kwargs"_a); }

// ---------------------------------------------------------------- min/max ranges

static void range_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(created("AnyDimensionMinMaxRangeKwarg"), self).attr("__init__")(*args, **kwargs);
    Obj text_class = module().get("Text");
    self.attr("min_number") = text_class("placeholder"_a = "min e.g. 0 or 0.1", "focus_after_init"_a = true,
                                         "on_submit"_a = update_callback(self));
    self.attr("max_number") = text_class("placeholder"_a = "max e.g. 5 or 12.2", "on_submit"_a = update_callback(self));
    nb::list fields;
    fields.append(self.attr("min_number"));
    fields.append(self.attr("max_number"));
    self.attr("range_box") = widgets().attr("HBox")(fields);
    self.attr("usage_info") = widgets().attr("HTML")("You need to set min and max. Press ENTER when done.");
}

static void range_render(Obj self) { self.attr("set_content")(self.attr("range_box"), self.attr("usage_info")); }

static Obj range_get_code(Obj self) {
    return make_code(nb::str("{}=({}, {})")
                         .attr("format")(self.attr("kwarg"), self.attr("min_number").attr("value"),
                                         self.attr("max_number").attr("value")));
}

// Each bound is a number as the notebook language's float() reads it; any failure of the
// conversion is an invalid range. The texts are written as typed: a bound that float()
// reads but code does not ("inf", "nan", digits of other scripts) makes the figure's run
// fail, and the renderer shows that error in place of the figure.
static bool converts_to_float(Obj typed) {
    try {
        builtin("float")(typed);
        return true;
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_Exception)) throw;
        return false;
    }
}

static bool range_is_valid(Obj self) {
    return converts_to_float(self.attr("min_number").attr("value")) &&
           converts_to_float(self.attr("max_number").attr("value"));
}

void min_max_range_body(Class& cls) {
    cls.def("__init__", &range_init, "args"_a, "kwargs"_a)
        .def("render", &range_render)
        .def("get_code", &range_get_code)
        .def("is_valid", &range_is_valid);
}

}  // namespace marrowick
