// The colour configurations: the discrete colour theme (a ready-made sequence or a typed
// list of colours, optionally reversed), the colour of individual discrete values (a typed
// dictionary or a variable of the notebook), the colour scale type, the continuous colour
// theme and its midpoint. Their rows are in style_rows.cpp, select_rows.cpp and
// text_number_rows.cpp.
#include "keyword_bases.hpp"
#include "style_configs.hpp"

namespace marrowick {

using style::not_empty;
using style::text_kwargs;
using style::update_callback;

static Obj widgets() { return module().get("widgets"); }

static Obj html(const char* text) { return widgets().attr("HTML")(nb::str(text)); }

// A new Checkbox "Reverse scale", unticked; each change asks for a new figure.
static Obj reverse_scale_checkbox(Obj self) {
    Obj checkbox = widgets().attr("Checkbox")("value"_a = false, "description"_a = "Reverse scale");
    checkbox.attr("add_class")("quorvex-checkbox");
    qvx::observe(checkbox, update_callback(self), "value");
    return checkbox;
}

// The mode select of the two configurations with modes: its options are the two mode
// constants, the first preselected.
static Obj mode_select(Obj self, const char* first, const char* second) {
    nb::list options;
    options.append(module().get(first));
    options.append(module().get(second));
    return module().get("Singleselect")("options"_a = options, "value"_a = module().get(first),
                                        "placeholder"_a = "Select mode", "width"_a = "xl",
                                        "on_change"_a = method_callback(self, "_user_changed_the_mode"));
}

static Obj mode_outlet() {
    Obj outlet = widgets().attr("VBox")();
    outlet.attr("add_class")("quorvex-overflow-visible");
    return outlet;
}

static void user_changed_the_mode(Obj self) {
    self.attr("_update_mode_outlet")();
    self.attr("plot_creator").attr("request_figure_update")();
}

// ---------------------------------------------------------------- ColorDiscreteTheme

static void discrete_theme_init_configuration(Obj self) {
    self.attr("mode") = mode_select(self, "COLOR_SEQUENCE_DEFAULT_THEME", "COLOR_SEQUENCE_CUSTOM_LIST");
    self.attr("mode_outlet") = mode_outlet();
    self.attr("theme") = module().get("Singleselect")(
        "options"_a = module().get("plotly_color_themes").attr("QUALITATIVE_SEQUENCES"),
        "placeholder"_a = "Choose theme", "set_soft_value"_a = true,
        "focus_after_init"_a = self.attr("focus_after_init"), "width"_a = "xl",
        "on_change"_a = update_callback(self));
    self.attr("color_list") = module().get("ListInput")(
        "header"_a = html("Create color theme - press ENTER when done"), "item_class"_a = module().get("Text"),
        "item_is_valid"_a = not_empty(), "item_kwargs"_a = text_kwargs(self, "Color e.g. #228b22 or green"),
        "on_change"_a = update_callback(self));
    self.attr("reverse_scale") = reverse_scale_checkbox(self);
}

static bool default_theme_is_selected(Obj self) {
    return equal(self.attr("mode").attr("value"), module().get("COLOR_SEQUENCE_DEFAULT_THEME"));
}

static void discrete_theme_update_mode_outlet(Obj self) {
    nb::list children;
    children.append(truthy(self.attr("_default_theme_is_selected")()) ? self.attr("theme") : self.attr("color_list"));
    self.attr("mode_outlet").attr("children") = children;
}

static void discrete_theme_render(Obj self) {
    self.attr("set_content")(self.attr("mode"), self.attr("mode_outlet"), self.attr("reverse_scale"));
    self.attr("_update_mode_outlet")();
}

// The theme's value is code that yields a list of colours and stands as it is; the typed
// colours are written as a list literal.
static Obj discrete_theme_get_code(Obj self) {
    bool by_theme = truthy(self.attr("_default_theme_is_selected")());
    Obj sequence = by_theme ? self.attr("theme").attr("value") : self.attr("color_list").attr("value");
    Obj code = style::value_code(sequence);
    if (truthy(self.attr("reverse_scale").attr("value"))) code = code + nb::str("[::-1]");
    return make_code(nb::str("color_discrete_sequence={}").attr("format")(code));
}

static bool discrete_theme_is_valid(Obj self) {
    if (truthy(self.attr("_default_theme_is_selected")())) return true;
    return len(self.attr("color_list").attr("value")) > 0;
}

void color_discrete_theme_body(Class& cls) {
    cls.def("init_configuration", &discrete_theme_init_configuration)
        .def("_default_theme_is_selected", &default_theme_is_selected)
        .def("_user_changed_the_mode", &user_changed_the_mode)
        .def("_update_mode_outlet", &discrete_theme_update_mode_outlet)
        .def("render", &discrete_theme_render)
        .def("get_code", &discrete_theme_get_code)
        .def("is_valid", &discrete_theme_is_valid);
}

// ---------------------------------------------------------------- ColorStyleForDiscreteValue

static const char* COLOR_MAP_USAGE =
    "\n        E.g. set the color <i>red</i> to value <i>male</i> in column <i>Gender</i><br>"
    "\n        This requires that you added the <b>Color</b> property and selected a column\n        ";

// The names of the user's variables that code can name: the keys of the namespace that are
// identifiers (a key that is no identifier would not be a name in the generated code).
static Obj variable_names(Obj self) {
    nb::list names;
    for (handle key : self.attr("plot_creator").attr("hobrick").attr("symbols")) {
        if (isinstance<nb::str>(key) && truthy(key.attr("isidentifier")()) &&
            !truthy(import_from("keyword", "iskeyword")(key)))
            names.append(key);
    }
    return names;
}

static void color_map_init_configuration(Obj self) {
    self.attr("usage_info") = module().get("notification")(nb::str(COLOR_MAP_USAGE));
    self.attr("mode") = mode_select(self, "COLOR_MAP_BY_CUSTOM_DICT", "COLOR_MAP_BY_VARIABLE");
    self.attr("mode_outlet") = mode_outlet();
    self.attr("variable_info") = html("Choose a variable that contains a dictionary");
    self.attr("variable") = module().get("Singleselect")(
        "options"_a = variable_names(self), "placeholder"_a = "Choose variable", "set_soft_value"_a = false,
        "width"_a = "xl", "on_change"_a = update_callback(self));
    Obj text_class = module().get("Text");
    self.attr("color_map") = module().get("DictInput")(
        "header"_a = html("Create color dictionary - press ENTER when done"),
        "item_class"_a = module().get("SideBySideDictItem"), "focus_after_init"_a = self.attr("focus_after_init"),
        "key_class"_a = text_class, "key_is_valid"_a = not_empty(),
        "key_kwargs"_a = text_kwargs(self, "Column value"), "value_class"_a = text_class,
        "value_is_valid"_a = not_empty(), "value_kwargs"_a = text_kwargs(self, "Color e.g. #228b22 or green"),
        "on_change"_a = update_callback(self));
}

static bool custom_color_map_is_selected(Obj self) {
    return equal(self.attr("mode").attr("value"), module().get("COLOR_MAP_BY_CUSTOM_DICT"));
}

static void color_map_update_mode_outlet(Obj self) {
    nb::list children;
    if (truthy(self.attr("_custom_color_map_is_selected")())) {
        children.append(self.attr("color_map"));
    } else {
        children.append(self.attr("variable_info"));
        children.append(self.attr("variable"));
    }
    self.attr("mode_outlet").attr("children") = children;
}

static void color_map_render(Obj self) {
    self.attr("set_content")(self.attr("usage_info"), self.attr("mode"), self.attr("mode_outlet"));
    self.attr("_update_mode_outlet")();
}

// The typed pairs as a dict literal; a variable by its name, so the code reads the variable.
static Obj color_map_get_code(Obj self) {
    bool custom = truthy(self.attr("_custom_color_map_is_selected")());
    Obj mapping = custom ? self.attr("color_map").attr("value") : self.attr("variable").attr("value");
    return style::keyword_code("color_discrete_map", mapping);
}

static bool color_map_is_valid(Obj self) {
    if (truthy(self.attr("_custom_color_map_is_selected")())) return true;
    return !self.attr("variable").attr("value").is_none();
}

void color_style_for_discrete_value_body(Class& cls) {
    cls.def("init_configuration", &color_map_init_configuration)
        .def("_custom_color_map_is_selected", &custom_color_map_is_selected)
        .def("_user_changed_the_mode", &user_changed_the_mode)
        .def("_update_mode_outlet", &color_map_update_mode_outlet)
        .def("render", &color_map_render)
        .def("get_code", &color_map_get_code)
        .def("is_valid", &color_map_is_valid);
}

// ---------------------------------------------------------------- ColorScaleType

static Obj scale_type_get_options(Obj self) {
    nb::list options;
    options.append(module().get("DISCRETE_COLOR_SCALE"));
    options.append(module().get("CONTINUOUS_COLOR_SCALE"));
    return options;
}

// The colour column cast before plotting: to text for a discrete scale, else to float.
// The text type is "str", whose missing values stay NaN: plotly fails on the <NA> of the
// "string" type, so a column with any missing value could not be coloured by category.
// Without a colour column there is nothing to cast (the configuration is then not valid).
static Obj scale_type_get_code(Obj self) {
    Obj color = self.attr("plot_creator").attr("maybe_get_similar_config")(module().get("Color"));
    if (color.is_none()) return make_code();
    Obj columns = color.attr("get_columns")();
    if (len(columns) == 0) return make_code();
    bool discrete = equal(self.attr("singleselect").attr("value"), module().get("DISCRETE_COLOR_SCALE"));
    nb::dict types;
    types[item(columns, Py_ssize_t(0))] = nb::str(discrete ? "str" : "float");
    Obj literal = module().get("string_to_code")(types);
    return make_code(handle(), nb::str(".astype({})").attr("format")(literal));
}

static Obj scale_type_is_valid(Obj self) {
    bool chosen = !self.attr("singleselect").attr("value").is_none();
    Obj has_color = self.attr("plot_creator").attr("has_similar_and_valid_config")(module().get("Color"));
    return chosen ? has_color : Obj(nb::bool_(false));
}

static Obj get_color_scale_type(Obj self) { return self.attr("singleselect").attr("value"); }

void color_scale_type_body(Class& cls) {
    cls.def("get_options", &scale_type_get_options)
        .def("get_code", &scale_type_get_code)
        .def("is_valid", &scale_type_is_valid)
        .def("get_color_scale_type", &get_color_scale_type);
}

// ---------------------------------------------------------------- GenericColorTheme

static void generic_color_theme_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(created("GenericColorTheme"), self).attr("__init__")(*args, **kwargs);
    self.attr("reverse_scale") = reverse_scale_checkbox(self);
}

static void generic_color_theme_render(Obj self) {
    self.attr("set_content")(self.attr("singleselect"), self.attr("reverse_scale"));
}

void generic_color_theme_body(Class& cls) {
    cls.def("__init__", &generic_color_theme_init, "args"_a, "kwargs"_a)
        .def("render", &generic_color_theme_render);
}

// ---------------------------------------------------------------- ColorContinuousTheme

static Obj continuous_theme_get_options(Obj self) {
    return module().get("plotly_color_themes").attr("CONTINUOUS_SCALES");
}

static Obj continuous_theme_get_code(Obj self) {
    Obj name = nb::str(self.attr("singleselect").attr("value"));
    if (truthy(self.attr("reverse_scale").attr("value"))) name = name + nb::str("_r");
    return make_code(keyword_text(nb::str("color_continuous_scale"), module().get("string_to_code")(name)));
}

void color_continuous_theme_body(Class& cls) {
    cls.def("get_options", &continuous_theme_get_options).def("get_code", &continuous_theme_get_code);
}

// ---------------------------------------------------------------- ColorContinuousThemeMidpoint

// A midpoint is any finite number, zero included, typed as a number literal that the code
// can read as it stands (the text is written unchanged).
static bool midpoint_is_valid(Obj self) { return style::is_finite_number(self.attr("textfield").attr("value")); }

void color_continuous_theme_midpoint_body(Class& cls) { cls.def("is_valid", &midpoint_is_valid); }

}  // namespace marrowick
