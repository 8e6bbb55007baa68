// The plot creator's base block, the configuration selector and the
// outdated-data note.
#include "framework.hpp"

namespace marrowick {

// ---------------------------------------------------------------- PlotCreatorBlock

static void on_delete(Obj self, nb::args) { self.attr("plot_creator").attr("remove_config")(self); }

static void block_init(Obj self, nb::args args, Obj plot_creator, Obj focus_after_init, nb::kwargs kwargs) {
    super(created("PlotCreatorBlock"), self).attr("__init__")(*args, **kwargs);
    self.attr("plot_creator") = plot_creator;
    self.attr("focus_after_init") = focus_after_init;
    self.attr("add_class")("quorvex-overflow-visible");
    self.attr("add_tag")(self.type().attr("__name__"));
    Obj widgets = module().get("widgets");
    Obj name = self.attr("name");
    // the names keep their width, so that the rows' contents start in one column
    Obj name_layout = widgets.attr("Layout")("width"_a = module().get("LABEL_WIDTH"), "flex"_a = "0 0 auto");
    self.attr("name_label") = widgets.attr("HTML")(nb::str(name), "layout"_a = name_layout);
    self.attr("name_label").attr("add_class")("quorvex-block-name");
    // named for what it removes: a property's own inputs (a theme's entries) have remove buttons too
    self.attr("delete_button") = module().get("CloseButton")("on_click"_a = partial("delete", &on_delete, self),
                                                             "tooltip"_a = "Remove property");
    self.attr("needs_to_be_refreshed_label") = module().get("notification")("!", "type"_a = "warning");
}

static void block_set_content(Obj self, nb::args embeddables, Obj show_name_label, Obj show_delete_button,
                              Obj show_not_supported_label, Obj width) {
    Obj widgets = module().get("widgets");
    // its own width where the row has room, the rest of the row where it has not; the row
    // breaks only before the not-supported label (given to the box as it is made: a layout
    // given later leaves the box's first one open)
    Obj core_layout = !width.is_none()
                          ? widgets.attr("Layout")("width"_a = width)
                          : widgets.attr("Layout")("flex"_a = "1 1 0%", "max_width"_a = "max-content");
    Obj core_content = widgets.attr("VBox")(nb::list(embeddables), "layout"_a = core_layout);
    core_content.attr("add_class")("quorvex-overflow-visible");
    nb::list output;
    if (truthy(show_name_label)) output.append(self.attr("name_label"));
    output.append(core_content);
    if (truthy(show_delete_button)) output.append(self.attr("delete_button"));
    if (truthy(self.attr("show_needs_to_be_refreshed_label"))) output.append(self.attr("needs_to_be_refreshed_label"));
    if (truthy(show_not_supported_label)) {
        Obj figure_type_name = self.attr("plot_creator").attr("get_figure_type_name")();
        // a line of its own below the row, in the column where the contents start: a narrow view
        // does not squeeze it beside a wide input
        std::string indent =
            "0 0 0 calc(" + text(module().get("LABEL_WIDTH")) + " + 2 * var(--jp-widgets-margin, 2px))";
        Obj note_layout = widgets.attr("Layout")("flex"_a = "0 0 100%", "padding"_a = indent.c_str());
        output.append(widgets.attr("HTML")(nb::str(("not supported by " + text(figure_type_name)).c_str()),
                                           "layout"_a = note_layout));
    }
    Obj hbox = widgets.attr("HBox")(output, "layout"_a = widgets.attr("Layout")("flex_flow"_a = "row wrap"));
    hbox.attr("add_class")("quorvex-overflow-visible");
    // the row shown before closes, but the parts the block keeps (its name, its delete
    // button, its inputs), which the new row shows again or shows later
    module().get("replace_children")(self, nb::make_tuple(hbox));
}

void plot_creator_block_body(Class& cls) {
    cls.def("__init__", &block_init, "args"_a, "plot_creator"_a = none(), "focus_after_init"_a = false, "kwargs"_a)
        .def("set_content", &block_set_content, "embeddables"_a, "show_name_label"_a = false,
             "show_delete_button"_a = false, "show_not_supported_label"_a = false, "width"_a = none());
}

// ---------------------------------------------------------------- DfOutdatedNote

static const char* const OUTDATED_WARNING =
    "The DataFrame did change which influences the figure and configurations. Therefore, the user "
    "interface needs to be refreshed.";

static void on_refresh(Obj self, nb::args) { self.attr("plot_creator").attr("refresh_ui")(); }

static void note_render(Obj self) {
    if (truthy(self.attr("plot_creator").attr("df_is_outdated"))) {
        Obj button = module().get("Button")("Refresh UI", "style"_a = "primary",
                                            "on_click"_a = partial("refresh_ui", &on_refresh, self));
        Obj warning = module().get("notification")(OUTDATED_WARNING, "type"_a = "warning");
        self.attr("set_content")(warning, button);
    } else {
        self.attr("set_content")();
    }
}

void df_outdated_note_body(Class& cls) { cls.def("render", &note_render); }

// ---------------------------------------------------------------- ConfigurationSelector

static void selector_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(created("ConfigurationSelector"), self).attr("__init__")(*args, **kwargs);
    self.attr("config_type") = module().get("Multiselect")(
        "placeholder"_a = "Search properties", "width"_a = "xl", "on_change"_a = self.attr("_selected_config"));
}

static void selected_config(Obj self, Obj, Obj) {
    Obj config_type = self.attr("config_type");
    Obj value = config_type.attr("value");
    if (len(value) == 0) return;
    Obj config_class = item(value, Py_ssize_t(0));
    config_type.attr("value") = nb::list();
    self.attr("plot_creator").attr("config_got_selected")(config_class);
}

static void set_options(Obj self) {
    Obj plot_creator = self.attr("plot_creator");
    Obj configs = plot_creator.attr("get_figure_type")().attr("get_all_supported_configs")();
    nb::list options;
    for (handle config_class : configs) {
        if (!truthy(plot_creator.attr("config_can_be_selected_by_user")(config_class))) continue;
        nb::dict option;
        option["label"] = config_class.attr("name");
        option["value"] = config_class;
        option["description"] = config_class.attr("description");
        options.append(option);
    }
    self.attr("config_type").attr("options") = options;
}

static void selector_render(Obj self) {
    self.attr("_set_options")();
    self.attr("set_content")(self.attr("config_type"), "show_name_label"_a = true);
}

void configuration_selector_body(Class& cls) {
    cls.def("__init__", &selector_init, "args"_a, "kwargs"_a)
        .def("_selected_config", &selected_config, "_"_a, "config_class"_a = none())
        .def("_set_options", &set_options)
        .def("render", &selector_render);
}

}  // namespace marrowick
