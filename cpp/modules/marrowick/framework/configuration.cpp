// The configuration base, the family classes and the data frame mixin.
#include "framework.hpp"

namespace marrowick {

// ---------------------------------------------------------------- ConfigFamilyInterface

static void apply_family_state(Obj self, Obj config) { raise_not_implemented(); }

// figure_type_did_change calls apply_family_state on the new member with the old one as `config`,
// so a member that can replace another must override this raising default.
void config_family_interface_body(Class& cls) {
    cls.def("apply_family_state", &apply_family_state, "config"_a);
}

// ---------------------------------------------------------------- ConfigFamily

static void no_hook(Obj subclass) {}

// A direct subclass becomes a family: its key is its module and name, and the
// classes derived from it keep that key and run no further hook.
static void config_family_init_subclass(Obj config_class) {
    // Set on the class itself, so members inherit the same string: a class YAxis in module plots
    // gets "plots.YAxis", and a class derived from it reads that too.
    config_class.attr("config_family") =
        nb::str((text(config_class.attr("__module__")) + "." + text(config_class.attr("__name__"))).c_str());
    // Python runs the first __init_subclass__ it finds along the new class's bases, so this no-op
    // hides ConfigFamily's hook from the members. Without it each member would get a key of its
    // own.
    config_class.attr("__init_subclass__") =
        builtin("classmethod")(function("__init_subclass__", &no_hook, "subclass"_a));
}

void config_family_body(Class& cls) {
    cls.def_classmethod("__init_subclass__", &config_family_init_subclass, "config_class"_a);
}

// ---------------------------------------------------------------- DataframeConfig

static void update_state_based_on_new_df(Obj self) { raise_not_implemented(); }
static Obj get_columns(Obj self) { raise_not_implemented(); }

// Deriving from this class is what depends_on_df_state tests for; without it a configuration
// ignores df_did_change and adjust_to_new_df.
void dataframe_config_body(Class& cls) {
    cls.def("update_state_based_on_new_df", &update_state_based_on_new_df)
        .def("get_columns", &get_columns);
}

// ---------------------------------------------------------------- Configuration

static Obj get_code(Obj self) { raise_not_implemented(); }
static Obj is_valid(Obj self) { raise_not_implemented(); }
static void init_configuration(Obj self) {}

static void configuration_init_subclass(Obj subclass) {
    // Hands the call on along the subclass's bases, so a family hook that comes after
    // Configuration still runs.
    super(created("Configuration"), subclass).attr("__init_subclass__")();
    // The lookup sees inherited values: A(Configuration) without a name becomes "A", and B(A)
    // without one then finds "A" and keeps it.
    if (subclass.attr("name").is_none()) subclass.attr("name") = subclass.attr("__name__");
    if (subclass.attr("description").is_none()) subclass.attr("description") = nb::str("");
}

static void configuration_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(created("Configuration"), self).attr("__init__")(*args, **kwargs);
    self.attr("add_tag")("Configuration");
    // Runs last, so an override can already use what the base __init__ set, such as plot_creator.
    self.attr("init_configuration")();
}

// None means the caller left the choice open, while an explicit False is kept. For a figure type
// that neither supports nor requires the configuration, the defaults show the name, the delete
// button and the not-supported label. Other keywords, such as width, pass through to the base
// block.
static void configuration_set_content(Obj self, nb::args embeddables, Obj show_name_label,
                                      Obj show_delete_button, Obj show_not_supported_label,
                                      nb::kwargs kwargs) {
    if (show_name_label.is_none()) show_name_label = nb::bool_(true);
    if (show_not_supported_label.is_none())
        show_not_supported_label = nb::bool_(!truthy(
            self.attr("plot_creator").attr("get_figure_type")().attr("supports_config")(self)));
    if (show_delete_button.is_none())
        show_delete_button = nb::bool_(!truthy(
            self.attr("plot_creator").attr("get_figure_type")().attr("requires_config")(self)));
    kwargs["show_name_label"] = show_name_label;
    kwargs["show_delete_button"] = show_delete_button;
    kwargs["show_not_supported_label"] = show_not_supported_label;
    super(created("Configuration"), self).attr("set_content")(*embeddables, **kwargs);
}

static void figure_type_did_change(Obj self) {
    Obj plot_creator = self.attr("plot_creator");
    Obj figure_type = plot_creator.attr("get_figure_type")();
    bool not_supported = !truthy(figure_type.attr("supports_config")(self));
    Obj similar_class = figure_type.attr("maybe_get_supported_config_class_from_same_family")(self);
    if (truthy(self.attr("_belongs_to_a_config_family")()) && not_supported && !similar_class.is_none()) {
        // The replacement takes over the old state before it renders, and is rendered before it
        // takes the old one's place, so an exception in either step leaves the old configuration
        // where it was.
        Obj new_config = similar_class("plot_creator"_a = plot_creator);
        new_config.attr("apply_family_state")(self);
        new_config.attr("render")();
        plot_creator.attr("replace_config")(self, new_config);
        return;
    }
    // Rendering again lets set_content ask the new figure type about the label and the delete
    // button.
    self.attr("render")();
}

static void df_did_change(Obj self) {
    if (!truthy(self.attr("_depends_on_df_state")())) return;
    // Must precede render, because the base set_content reads the flag while it builds the row.
    self.attr("show_needs_to_be_refreshed_label") = nb::bool_(true);
    self.attr("render")();
}

static void adjust_to_new_df(Obj self) {
    if (!truthy(self.attr("_depends_on_df_state")())) return;
    // The mark is cleared only after the update succeeds; if the update raises, the flag stays as
    // it was and nothing renders.
    self.attr("update_state_based_on_new_df")();
    self.attr("show_needs_to_be_refreshed_label") = nb::bool_(false);
    self.attr("render")();
}

static bool depends_on_df_state(Obj self) {
    return truthy(builtin("issubclass")(self.type(), module().get("DataframeConfig")));
}

static Obj belongs_to_a_config_family(Obj self) {
    return module().get("config_class_belongs_to_any_family")(self.type());
}

static Obj is_similar_to(Obj cls, Obj config) {
    // `config` may be a class or an instance; an instance is reduced to its type.
    Obj config_class = truthy(module().get("inspect").attr("isclass")(config)) ? config : nb::borrow(config.type());
    bool same_class = same(config_class, cls);
    Obj same_family = module().get("config_classes_belong_to_same_family")(cls, config_class);
    // A class is similar to itself even when it belongs to no family; otherwise the family
    // helper's own result is returned.
    return same_class ? Obj(nb::bool_(true)) : same_family;
}

void configuration_body(Class& cls) {
    cls.def("get_code", &get_code)
        .def("is_valid", &is_valid)
        .def("init_configuration", &init_configuration)
        .def_classmethod("__init_subclass__", &configuration_init_subclass, "subclass"_a)
        .def("__init__", &configuration_init, "args"_a, "kwargs"_a)
        .def("set_content", &configuration_set_content, "embeddables"_a,
             "show_name_label"_a = none(), "show_delete_button"_a = none(),
             "show_not_supported_label"_a = none(), "kwargs"_a)
        .def("figure_type_did_change", &figure_type_did_change)
        .def("df_did_change", &df_did_change)
        .def("adjust_to_new_df", &adjust_to_new_df)
        .def("_depends_on_df_state", &depends_on_df_state)
        .def("_belongs_to_a_config_family", &belongs_to_a_config_family)
        .def_classmethod("is_similar_to", &is_similar_to, "cls"_a, "config"_a);
}

}  // namespace marrowick
