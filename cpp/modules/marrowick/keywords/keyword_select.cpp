// The single-select keyword base SingleselectKwarg (one select whose chosen value becomes
// the keyword's value), the option lists as Python lists, and LineAddMarkers.
#include "keyword_bases.hpp"

namespace marrowick {

Obj keyword_text(handle kwarg, handle value_code) {
    return nb::str("{}={}").attr("format")(kwarg, value_code);
}

Obj options_to_python(const Options& options) {
    nb::list entries;
    for (const Option& option : options) {
        Obj value = to_python(option.value);
        if (option.label) entries.append(nb::make_tuple(nb::str(option.label), value));
        else entries.append(value);
    }
    return entries;
}

// ---------------------------------------------------------------- SingleselectKwarg

static Obj singleselect_get_options(Obj self) { raise_not_implemented(); }

static void request_figure_update(Obj self, nb::args) { self.attr("plot_creator").attr("request_figure_update")(); }

static void singleselect_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(created("SingleselectKwarg"), self).attr("__init__")(*args, **kwargs);
    self.attr("singleselect") = module().get("Singleselect")(
        "options"_a = self.attr("get_options")(), "placeholder"_a = self.attr("placeholder"),
        "set_soft_value"_a = false, "width"_a = "xl", "focus_after_init"_a = self.attr("focus_after_init"),
        "on_change"_a = partial("on_change", &request_figure_update, self));
    Obj default_value = self.attr("default_value");
    if (!default_value.is_none()) self.attr("singleselect").attr("value") = default_value;
}

static void singleselect_render(Obj self) { self.attr("set_content")(self.attr("singleselect")); }

// The value code: a quoted literal of the chosen text (has_string_value), else the
// value's own text, which the option lists give as code (True, 'outliers').
static Obj singleselect_get_code(Obj self) {
    Obj value = self.attr("singleselect").attr("value");
    Obj value_code = truthy(self.attr("has_string_value")) ? module().get("string_to_code")(value) : nb::str(value);
    return make_code(keyword_text(self.attr("kwarg"), value_code));
}

static bool singleselect_is_valid(Obj self) { return !self.attr("singleselect").attr("value").is_none(); }

static void singleselect_apply_family_state(Obj self, Obj config) {
    self.attr("singleselect").attr("value") = config.attr("singleselect").attr("value");
}

void singleselect_kwarg_body(Class& cls) {
    cls.def("get_options", &singleselect_get_options)
        .def("__init__", &singleselect_init, "args"_a, "kwargs"_a)
        .def("render", &singleselect_render)
        .def("get_code", &singleselect_get_code)
        .def("is_valid", &singleselect_is_valid)
        .def("apply_family_state", &singleselect_apply_family_state, "config"_a);
}

// ---------------------------------------------------------------- LineAddMarkers

// Markers are a statement on the figure, not a keyword; it is asked only while "True" is chosen.
static Obj line_add_markers_get_code(Obj self) {
    Obj statement = nb::str("{}.update_traces(mode='lines+markers')").attr("format")(module().get("FIGURE"));
    return make_code(handle(), handle(), statement);
}

static bool line_add_markers_is_valid(Obj self) { return truthy(self.attr("singleselect").attr("value")); }

void line_add_markers_body(Class& cls) {
    cls.def("get_code", &line_add_markers_get_code).def("is_valid", &line_add_markers_is_valid);
}

}  // namespace marrowick
