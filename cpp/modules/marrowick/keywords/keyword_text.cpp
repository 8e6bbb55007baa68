// The text field keyword bases: TextfieldKwarg (one text field whose text becomes the
// keyword's value), PositiveIntegerKwarg and FloatBetween0And1Kwarg (number checks).
#include "keyword_bases.hpp"

namespace marrowick {

// ---------------------------------------------------------------- TextfieldKwarg

// A text that the configuration refuses (not empty, not valid) is answered with the
// configuration's own hint, its placeholder, as a warning under the field.
static void update_refusal(Obj self) {
    nb::list children;
    Obj typed = self.attr("textfield").attr("value");
    if (len(typed) > 0 && !truthy(self.attr("is_valid")())) {
        Obj escaped = import_from("html", "escape")(nb::str(self.attr("placeholder")));
        children.append(module().get("notification")(escaped, "type"_a = "warning"));
    }
    module().get("replace_children")(self.attr("refusal"), children);  // the note before closes
}

// Enter in the field: the refusal note follows the text, then the figure is asked for.
static void textfield_submitted(Obj self, nb::args) {
    update_refusal(self);
    self.attr("plot_creator").attr("request_figure_update")();
}

static void textfield_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(created("TextfieldKwarg"), self).attr("__init__")(*args, **kwargs);
    self.attr("textfield") = module().get("Text")(
        "value"_a = self.attr("value"), "placeholder"_a = self.attr("placeholder"), "focus_after_init"_a = true,
        "width"_a = "xl", "on_submit"_a = partial("submit", &textfield_submitted, self));
    self.attr("refusal") = module().get("widgets").attr("VBox")();
}

static void textfield_render(Obj self) {
    update_refusal(self);
    self.attr("set_content")(self.attr("textfield"), self.attr("refusal"));
}

static Obj textfield_get_code(Obj self) {
    Obj typed = self.attr("textfield").attr("value");
    Obj value_code = truthy(self.attr("has_string_value")) ? module().get("string_to_code")(typed) : typed;
    return make_code(keyword_text(self.attr("kwarg"), value_code));
}

static bool textfield_is_valid(Obj self) { return !equal(self.attr("textfield").attr("value"), nb::str("")); }

void textfield_kwarg_body(Class& cls) {
    cls.def("__init__", &textfield_init, "args"_a, "kwargs"_a)
        .def("render", &textfield_render)
        .def("get_code", &textfield_get_code)
        .def("is_valid", &textfield_is_valid);
}

// ---------------------------------------------------------------- number checks

// The conversion as the notebook language does it (int() or float() of the text), with
// any failure, of whatever kind, answered as None.
static Obj convert(const char* conversion, Obj text) {
    try {
        return builtin(conversion)(text);
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_Exception)) throw;
        return none();
    }
}

static bool positive_integer_is_valid(Obj self) {
    Obj number = convert("int", self.attr("textfield").attr("value"));
    return !number.is_none() && truthy(number.attr("__gt__")(0));
}

void positive_integer_kwarg_body(Class& cls) { cls.def("is_valid", &positive_integer_is_valid); }

static bool float_between_0_and_1_is_valid(Obj self) {
    Obj number = convert("float", self.attr("textfield").attr("value"));
    if (number.is_none()) return false;
    double value = nb::cast<double>(number);
    return value >= 0.0 && value <= 1.0;  // not-a-number fails both
}

void float_between_0_and_1_kwarg_body(Class& cls) { cls.def("is_valid", &float_between_0_and_1_is_valid); }

}  // namespace marrowick
