// Axis and layout adjustments: the five per-axis bases (their x, y and z rows only name
// the axis), the x-axis type, category order, range slider and date range selectors, the
// figure's auto-size and the legend title. Each contributes one statement on FIGURE.
#include "adjustment_code.hpp"
#include "adjustments.hpp"

#include <utility>
#include <vector>

namespace marrowick {

using adjustments::AxisProperty;

// The nb::args parameter takes whatever positional values a widget event passes, so one function
// serves value changes, submits and selections alike.
static void request_update(Obj self, nb::args) { self.attr("plot_creator").attr("request_figure_update")(); }

// Binding self here leaves the widget's own arguments to land in the ignored args.
Obj figure_update_callback(handle self) { return partial("request_figure_update", &request_update, self); }

// The statement goes in the third place of make_code, the one for figure code; the two empty
// handles leave the other places unset. The sampling step in figure_data.cpp uses the second place
// instead.
static Obj figure_statement_code(const std::string& statement) {
    return make_code(handle(), handle(), code_str(statement));
}

// FIGURE is read from the module on every call, so generated code follows its current value.
static std::string figure() { return utf8(module().get("FIGURE")); }

// The observer is attached after the box has its starting value, so building the box requests no
// figure; a later change of "value" does.
static Obj checkbox(Obj self, bool value, const char* description) {
    Obj box = module().get("widgets").attr("Checkbox")("value"_a = value, "description"_a = description);
    box.attr("add_class")("quorvex-checkbox");
    qvx::observe(box, figure_update_callback(self), "value");
    return box;
}

// The callback hangs on submit, not on each keystroke, so a half-typed number or title does not
// trigger a new figure.
static Obj text_field(Obj self, handle value, const char* placeholder) {
    return module().get("Text")("value"_a = value, "placeholder"_a = placeholder, "focus_after_init"_a = true,
                                "width"_a = "xl", "on_submit"_a = figure_update_callback(self));
}

static Obj html(const char* value) { return module().get("widgets").attr("HTML")(value); }

// int(text) or float(text) as the notebook language converts; any failure is None.
static Obj converted(const char* conversion, Obj text) {
    try {
        return builtin(conversion)(text);
    } catch (nb::python_error& error) {
        // Only errors derived from Exception count as a failed conversion. KeyboardInterrupt and
        // SystemExit are outside that class and pass through, so an interrupt is not mistaken for
        // bad input.
        if (!error.matches(PyExc_Exception)) throw;
        return none();
    }
}

// ---------------------------------------------------------------- per-axis bases

struct AxisBase {
    // Must equal the row's class name in adjustment_rows.cpp, because axis_init_subclass finds the
    // base class by it.
    const char* class_name;
    const char* suffix;     // of a row's name, after its axis_name
    // Selects both the statement that is generated and, at compile time, the validation and
    // default value.
    AxisProperty property;
    bool checkbox;          // a ticked check box, else a text field
    const char* prompt;     // the field's placeholder or the box's description
    const char* usage_info; // the hint under the field, or nullptr
};

// The position in this table is the template argument of axis_body, so the order must stay in step
// with the five body functions below. Being constexpr, the entries can drive if constexpr in the
// templates.
static constexpr AxisBase AXIS_BASES[] = {
    {"AnyAxisRotateAxisLabels", ": rotate axis labels", AxisProperty::tickangle, false,
     "Rotation angle e.g. 90 or -90", "Angle can range from -360 to 360. Press ENTER when done"},
    {"AnyAxisLinearScale", ": linear scale", AxisProperty::linear_scale, true, "Use linear scale", nullptr},
    {"AnyAxisLogScale", ": log scale", AxisProperty::log_scale, true, "Use log scale", nullptr},
    {"AnyAxisDistanceBetweenTicks", ": distance between ticks", AxisProperty::dtick, false,
     "Distance value e.g. 100 or 0.1", nullptr},
    {"AnyAxisTitle", ": title", AxisProperty::title_text, false, "Title", "Press ENTER when done."},
};

// Runs when a subclass of the base is created and derives its name from axis_name, which must
// therefore already be an attribute of the class. "xAxis" with ": log scale" becomes "xAxis: log
// scale".
template <int i>
static void axis_init_subclass(Obj subclass) {
    constexpr const AxisBase& base = AXIS_BASES[i];
    // Naming the base explicitly makes super continue after it. Starting from the subclass's
    // direct parent would make the hook call itself again for a class derived from one of the
    // rows.
    super(created(base.class_name), subclass).attr("__init_subclass__")();
    Obj axis_name = nb::str(subclass.attr("axis_name"));
    subclass.attr("name") = nb::str("{}{}").attr("format")(axis_name, base.suffix);
    // Title rows also get a starting text for their field: "yAxis" gives "yAxis title".
    // axis_init_configuration reads it through the instance, so a subclass can replace it.
    if constexpr (base.property == AxisProperty::title_text)
        subclass.attr("default_value") = nb::str("{} title").attr("format")(axis_name);
}

template <int i>
static void axis_init_configuration(Obj self) {
    constexpr const AxisBase& base = AXIS_BASES[i];
    if constexpr (base.checkbox) {
        self.attr("input") = checkbox(self, true, base.prompt);
    } else {
        Obj value = base.property == AxisProperty::title_text ? Obj(self.attr("default_value")) : Obj(nb::str(""));
        self.attr("input") = text_field(self, value, base.prompt);
    }
    // The attribute exists only for bases with a hint, so axis_render has to test the same
    // condition before reading it.
    if constexpr (base.usage_info != nullptr) self.attr("usage_info") = html(base.usage_info);
}

template <int i>
static void axis_render(Obj self) {
    if constexpr (AXIS_BASES[i].usage_info != nullptr) self.attr("set_content")(self.attr("input"), self.attr("usage_info"));
    else self.attr("set_content")(self.attr("input"));
}

// Builds the value part in one of three ways: a title is turned into a string literal by
// string_to_code, a number is pasted as text, and a check box leaves it empty because the property
// alone decides the statement.
template <int i>
static Obj axis_get_code(Obj self) {
    constexpr const AxisBase& base = AXIS_BASES[i];
    std::string value_code;
    if constexpr (base.property == AxisProperty::title_text)
        value_code = utf8(module().get("string_to_code")(self.attr("input").attr("value")));
    else if constexpr (!base.checkbox)
        value_code = utf8(self.attr("input").attr("value"));  // the number exactly as typed
    return figure_statement_code(
        adjustments::axis_statement(figure(), utf8(self.attr("axis_code")), base.property, value_code));
}

// An unticked box is invalid instead of standing for the opposite scale, so the linear and log
// adjustments have no "off" statement.
template <int i>
static bool axis_is_valid(Obj self) {
    constexpr const AxisBase& base = AXIS_BASES[i];
    Obj value = self.attr("input").attr("value");
    if constexpr (base.checkbox) return truthy(value);
    if constexpr (base.property == AxisProperty::tickangle) {
        // int refuses text with a decimal point, so "45.5" is rejected while "-90" passes. Both
        // limits are included: 360 is valid and 361 is not.
        Obj angle = converted("int", value);
        // The None test comes first because a failed conversion has no order to compare. The
        // comparison stays on the notebook's integer, so a very long number is simply out of range
        // and cannot overflow a C++ type.
        return !angle.is_none() && truthy(angle.attr("__ge__")(-360)) && truthy(angle.attr("__le__")(360));
    }
    // float also takes fractions and exponents, so "0.1" and "1e3" both pass.
    if constexpr (base.property == AxisProperty::dtick) return !converted("float", value).is_none();
    return true;
}

// The class method and the instance methods sit on the base, and the x, y and z rows inherit them;
// they differ only through axis_name and axis_code.
template <int i>
static void axis_body(Class& cls) {
    cls.def_classmethod("__init_subclass__", &axis_init_subclass<i>, "subclass"_a)
        .def("init_configuration", &axis_init_configuration<i>)
        .def("render", &axis_render<i>)
        .def("get_code", &axis_get_code<i>)
        .def("is_valid", &axis_is_valid<i>);
}

void axis_rotate_labels_body(Class& cls) { axis_body<0>(cls); }
void axis_linear_scale_body(Class& cls) { axis_body<1>(cls); }
void axis_log_scale_body(Class& cls) { axis_body<2>(cls); }
void axis_distance_between_ticks_body(Class& cls) { axis_body<3>(cls); }
void axis_title_body(Class& cls) { axis_body<4>(cls); }

// ---------------------------------------------------------------- x-axis choices

struct XAxisChoice {
    // Pasted unquoted before "=", so it must be a valid keyword name.
    const char* keyword;  // of update_xaxes
    // The label is for the user and the value is plotly's own word, as with "Logarithmic" and
    // "log". The list order is the order handed to the select.
    std::vector<std::pair<const char*, const char*>> options;  // (label, value)
};

static const XAxisChoice CATEGORY_ORDER = {"categoryorder",
                                           {{"Ascending alphabetically", "category ascending"},
                                            {"Descending alphabetically", "category descending"},
                                            {"Ascending by bar height", "total ascending"},
                                            {"Descending by bar height", "total descending"}}};
static const XAxisChoice AXIS_TYPE = {
    "type", {{"Linear", "linear"}, {"Logarithmic", "log"}, {"Date", "date"}, {"Categorical", "category"}}};

// The choice is a reference template parameter, so it must be an object with static storage; each
// table gets its own set of functions.
template <const XAxisChoice& choice>
static void choice_init_configuration(Obj self) {
    nb::list options;
    for (auto [label, value] : choice.options) options.append(nb::make_tuple(nb::str(label), nb::str(value)));
    self.attr("choice") = module().get("Singleselect")(
        "options"_a = options, "focus_after_init"_a = true, "set_soft_value"_a = true,
        "placeholder"_a = "Choose option", "width"_a = "lg", "on_change"_a = figure_update_callback(self));
}

static void choice_render(Obj self) { self.attr("set_content")(self.attr("choice")); }

// With AXIS_TYPE and the value "log" this yields an update_xaxes call on the figure whose type is
// the literal for "log".
template <const XAxisChoice& choice>
static Obj choice_get_code(Obj self) {
    std::string literal = utf8(module().get("string_to_code")(self.attr("choice").attr("value")));
    return figure_statement_code(figure() + ".update_xaxes(" + choice.keyword + "=" + literal + ")");
}

static bool always_valid(Obj self) { return true; }

template <const XAxisChoice& choice>
static void choice_body(Class& cls) {
    cls.def("init_configuration", &choice_init_configuration<choice>)
        .def("render", &choice_render)
        .def("get_code", &choice_get_code<choice>)
        .def("is_valid", &always_valid);
}

void x_axis_category_order_body(Class& cls) { choice_body<CATEGORY_ORDER>(cls); }
void x_axis_type_body(Class& cls) { choice_body<AXIS_TYPE>(cls); }

// ---------------------------------------------------------------- check box layout switches

struct LayoutSwitch {
    bool initial;
    const char* description;
    // Also decides which statement switch_get_code compiles in.
    const char* layout_keyword;  // update_layout(<keyword>=True|False); nullptr: its own statement
    bool valid_only_when_ticked;
};

// An unticked box still produces a statement, with False, so this switch can turn off a slider the
// figure already shows.
static constexpr LayoutSwitch RANGE_SLIDER = {true, "Show range slider", "xaxis_rangeslider_visible", false};
static constexpr LayoutSwitch DATE_RANGE_SELECTORS = {true, "Show date range selectors", nullptr, true};
// Starts unticked, so the first statement sets autosize to False.
static constexpr LayoutSwitch AUTO_SIZE = {false, "Use auto-size", "autosize", false};

template <const LayoutSwitch& row>
static void switch_init_configuration(Obj self) {
    self.attr("input") = checkbox(self, row.initial, row.description);
}

static void input_render(Obj self) { self.attr("set_content")(self.attr("input")); }

template <const LayoutSwitch& row>
static Obj switch_get_code(Obj self) {
    // A switch without a keyword has only an "on" statement and does not look at the box here.
    // Such a switch needs valid_only_when_ticked, or an unticked box would still stand for adding
    // the selectors.
    if constexpr (row.layout_keyword == nullptr) {
        return figure_statement_code(adjustments::date_range_selectors_statement(figure()));
    } else {
        const char* word = truthy(self.attr("input").attr("value")) ? "True" : "False";
        return figure_statement_code(figure() + ".update_layout(" + row.layout_keyword + "=" + word + ")");
    }
}

template <const LayoutSwitch& row>
static bool switch_is_valid(Obj self) {
    // For the switches with a keyword both states are valid, since True and False each have a
    // statement.
    return !row.valid_only_when_ticked || truthy(self.attr("input").attr("value"));
}

template <const LayoutSwitch& row>
static void switch_body(Class& cls) {
    cls.def("init_configuration", &switch_init_configuration<row>)
        .def("render", &input_render)
        .def("get_code", &switch_get_code<row>)
        .def("is_valid", &switch_is_valid<row>);
}

void x_axis_range_slider_body(Class& cls) { switch_body<RANGE_SLIDER>(cls); }
void x_axis_date_range_selectors_body(Class& cls) { switch_body<DATE_RANGE_SELECTORS>(cls); }
void figure_auto_size_body(Class& cls) { switch_body<AUTO_SIZE>(cls); }

// ---------------------------------------------------------------- legend title

static void legend_title_init_configuration(Obj self) {
    self.attr("input") = text_field(self, nb::str("Legend title"), "Title");
    self.attr("usage_info") = html("Press ENTER when done.");
}

static void legend_title_render(Obj self) { self.attr("set_content")(self.attr("input"), self.attr("usage_info")); }

static Obj legend_title_get_code(Obj self) {
    // string_to_code makes a literal of the title, so quotes in the user's text do not end the
    // generated string early.
    std::string literal = utf8(module().get("string_to_code")(self.attr("input").attr("value")));
    return figure_statement_code(figure() + ".update_layout(legend_title_text=" + literal + ")");
}

void legend_title_body(Class& cls) {
    cls.def("init_configuration", &legend_title_init_configuration)
        .def("render", &legend_title_render)
        .def("get_code", &legend_title_get_code)
        .def("is_valid", &always_valid);
}

}  // namespace marrowick
