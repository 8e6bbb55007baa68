// Frame and figure adjustments: automatic row sampling of large frames, the figure
// exports (static image, JSON, .plotly file), shape overlays and the candlestick trace.
#include "adjustment_code.hpp"
#include "adjustments.hpp"

#include <array>

namespace marrowick {

static Obj widgets() { return module().get("widgets"); }
static Obj html(handle value) { return widgets().attr("HTML")(value); }
static std::string figure() { return utf8(module().get("FIGURE")); }
// For user text that must appear in the generated code as a string, such as colours, file names
// and column names.
static std::string literal(handle value) { return utf8(module().get("string_to_code")(value)); }
// For fields whose text is itself code, such as coordinates and widths: it is pasted without
// quotes, so "0.5" arrives as a number.
static std::string typed(Obj self, const char* field) { return utf8(self.attr(field).attr("value")); }

static Obj figure_statement_code(Obj statement) { return make_code(handle(), handle(), statement); }

static bool greater(handle a, handle b) {
    int result = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_GT);
    // A negative result means the comparison itself raised; throwing here passes that Python error
    // on instead of reading it as "not greater".
    if (result < 0) throw nb::python_error();
    return result == 1;
}

// ---------------------------------------------------------------- Sampling

static Obj row_limit() { return module().get("get_option")("plotly.row_limit"); }

// Sampling counts as accepted from the start, so a frame over the limit is sampled until the user
// removes it. The recommendation is asked for through the attribute, which lets a subclass replace
// the rule.
static void sampling_init_configuration(Obj self) {
    self.attr("recommend_sampling") = self.attr("_recommend_sampling")();
    self.attr("user_accepts_sampling") = nb::bool_(true);
}

static bool sampling_recommend(Obj self) {
    Obj df = self.attr("plot_creator").attr("hobrick").attr("get_current_df")();
    // The first entry of shape is the row count. The comparison is strict: with a limit of 1000, a
    // frame of 1000 rows is left whole and one of 1001 is sampled.
    return greater(item(df.attr("shape"), Py_ssize_t(0)), row_limit());
}

// The order matters: render reads the flag, so it must be cleared first for the warning and its
// button to go away, and only then is the figure drawn again without the sampling step.
static void sampling_remove(Obj self) {
    self.attr("user_accepts_sampling") = nb::bool_(false);
    self.attr("render")();
    self.attr("plot_creator").attr("force_figure_update")();
}

// Reads the two stored flags and not the frame, so it reflects the last init or render.
static bool sampling_is_active(Obj self) {
    return truthy(self.attr("user_accepts_sampling")) && truthy(self.attr("recommend_sampling"));
}

static void sampling_render(Obj self) {
    // Refreshed before the activity test, so that the warning follows the current frame and the
    // current option instead of the state at creation.
    self.attr("recommend_sampling") = self.attr("_recommend_sampling")();
    Obj content;
    if (sampling_is_active(self)) {
        // The limit is converted to a C++ integer only here, for the message; get_code passes it
        // on as text.
        std::string message = adjustments::sampling_message(nb::cast<long long>(row_limit()));
        nb::list children;
        children.append(module().get("notification")(code_str(message), "type"_a = "warning"));
        children.append(module().get("Button")("description"_a = "Remove sampling",
                                               "on_click"_a = method_callback(self, "_remove_sampling")));
        children.append(html(nb::str("<br>")));
        content = widgets().attr("VBox")(children);
    } else {
        // An empty box is still set as content, which is how a warning shown earlier disappears.
        content = widgets().attr("VBox")();
    }
    self.attr("set_content")(content, "show_name_label"_a = false, "show_delete_button"_a = false,
                             "show_not_supported_label"_a = false);
}

// The step follows the state of the last render, and the frame must still be larger
// than the limit: a sample of more rows than the frame holds would fail.
static Obj sampling_get_code(Obj self) {
    // Suppose the last render saw 5000 rows with a limit of 1000 and the frame has since been
    // filtered to 200. The stored flag is still true, but the fresh check is false, so empty code
    // is returned. An inactive sampling returns without reading the frame.
    if (!sampling_is_active(self) || !truthy(self.attr("_recommend_sampling")())) return make_code();
    // The seed comes from an option, so running the same code on the same frame draws the same
    // rows again.
    Obj seed = module().get("get_option")("global.random_seed");
    // The step goes in the second place of make_code, apart from the figure statements, because it
    // changes the data and not the figure.
    return make_code(handle(), code_str(adjustments::sampling_step(text(row_limit()), text(seed))));
}

// Sampling is not switched off through validity: get_code returns empty code when there is nothing
// to sample.
static bool always_valid(Obj self) { return true; }

// The underscored methods must be registered too, since the code above reaches them by name
// through self and the button's callback.
void sampling_body(Class& cls) {
    cls.def("init_configuration", &sampling_init_configuration)
        .def("_recommend_sampling", &sampling_recommend)
        .def("_remove_sampling", &sampling_remove)
        .def("render", &sampling_render)
        .def("get_code", &sampling_get_code)
        .def("is_valid", &always_valid);
}

// ---------------------------------------------------------------- figure export

static Obj file_name_field(Obj self, handle placeholder) {
    // The field gets a placeholder but no value, so the example name is never taken for the user's
    // choice.
    return module().get("Text")("placeholder"_a = placeholder, "focus_after_init"_a = true, "width"_a = "xl",
                                "on_submit"_a = figure_update_callback(self));
}

// Shared by both export bodies, so each init must set file_name, info_enter and info before this
// runs.
static void export_render(Obj self) {
    self.attr("set_content")(self.attr("file_name"), self.attr("info_enter"), self.attr("info"));
}

// Only the presence of a name is tested; the extension is left to the hint shown beside the field.
static bool export_is_valid(Obj self) { return !equal(self.attr("file_name").attr("value"), nb::str("")); }

static void static_image_init_configuration(Obj self) {
    // the formats that kaleido writes (it no longer writes eps); write_image reads the extension
    self.attr("info") = html(nb::str("Supported file types are png, jpeg, jpg, svg, pdf, webp"));
    self.attr("info_enter") = html(nb::str("Press ENTER button to execute"));
    self.attr("file_name") = file_name_field(self, nb::str("File name e.g. fig.png"));
}

static Obj static_image_get_code(Obj self) {
    std::string name = literal(self.attr("file_name").attr("value"));
    return figure_statement_code(code_str(adjustments::static_image_statement(figure(), name)));
}

void figure_export_as_static_image_body(Class& cls) {
    cls.def("init_configuration", &static_image_init_configuration)
        .def("render", &export_render)
        .def("get_code", &static_image_get_code)
        .def("is_valid", &export_is_valid);
}

// The texts read the extension through the instance, so the .plotly subclass shows its own.
static void json_init_configuration(Obj self) {
    Obj extension = nb::str(self.attr("_file_extension"));
    // The extension is escaped for the HTML widget, where it would be read as markup. The
    // placeholder below is plain text and takes it unescaped, or escape sequences would show up in
    // the field.
    Obj escape = import_from("html", "escape");
    self.attr("info") = html(nb::str("The file should end with {}").attr("format")(escape(extension)));
    self.attr("info_enter") = html(nb::str("Press ENTER button to execute"));
    self.attr("file_name") = file_name_field(self, nb::str("File name e.g. fig{}").attr("format")(extension));
}

static Obj json_get_code(Obj self) {
    // The name is used as typed: the class's extension appears in the texts only and is not
    // appended.
    std::string name = literal(self.attr("file_name").attr("value"));
    return figure_statement_code(code_str(adjustments::json_statement(figure(), name)));
}

void figure_export_as_json_body(Class& cls) {
    cls.def("init_configuration", &json_init_configuration)
        .def("render", &export_render)
        .def("get_code", &json_get_code)
        .def("is_valid", &export_is_valid);
}

// ---------------------------------------------------------------- shapes

static Obj shape_field(Obj self, handle value, const char* placeholder, const char* width,
                       bool focus_after_init = false) {
    return module().get("Text")("value"_a = value, "placeholder"_a = placeholder, "width"_a = width,
                                "focus_after_init"_a = focus_after_init, "on_submit"_a = figure_update_callback(self));
}

// Sets the four attributes that corner_rows and both get_code functions read. Only the first field
// asks for the focus, so the fields do not compete for it.
static void shape_corner_fields(Obj self) {
    self.attr("x_from") = shape_field(self, nb::str("0"), "from", "xxs", true);
    self.attr("x_to") = shape_field(self, nb::str("1"), "to", "xxs");
    self.attr("y_from") = shape_field(self, nb::str("0"), "from", "xxs");
    self.attr("y_to") = shape_field(self, nb::str("1"), "to", "xxs");
}

static Obj opacity_field(Obj self) {
    // The default is a number on the class and the field holds text, so 0.8 becomes "0.8".
    return shape_field(self, nb::str(self.attr("default_opacity")), "opacity", "xxs");
}

// The handles do not own their widgets. That works for temporaries such as label("to"), which live
// until the end of the full expression holding the call, by which time the list has its own
// references. Storing such handles for later use would leave them dangling.
static Obj row(std::initializer_list<handle> items) {
    nb::list children;
    for (handle h : items) children.append(h);
    return widgets().attr("HBox")(children);
}

static Obj label(const char* value) { return html(nb::str(value)); }

// Returns a list so that each shape can append its own rows below the corners before rendering.
static nb::list corner_rows(Obj self) {
    nb::list rows;
    rows.append(row({label("x from"), self.attr("x_from"), label("to"), self.attr("x_to")}));
    rows.append(row({label("y from"), self.attr("y_from"), label("to"), self.attr("y_to")}));
    return rows;
}

// A facet row, else a facet column configuration that is held and valid.
static bool figure_is_faceted(Obj self) {
    Obj plot_creator = self.attr("plot_creator");
    // The column is asked about only when no facet row is found; either one alone makes the figure
    // faceted.
    return truthy(plot_creator.attr("has_similar_and_valid_config")(module().get("FacetRow"))) ||
           truthy(plot_creator.attr("has_similar_and_valid_config")(module().get("FacetColumn")));
}

static Obj settled(const std::string& code_template) {
    // dedent has to come before strip. Stripping first would remove the first line's indentation,
    // leaving no common margin, and the later lines would stay indented.
    return module().get("textwrap").attr("dedent")(code_str(code_template)).attr("strip")();
}

static void rectangle_init_configuration(Obj self) {
    shape_corner_fields(self);
    self.attr("fillcolor") = shape_field(self, nb::str("green"), "fillcolor", "sm");
    self.attr("opacity") = opacity_field(self);
}

static void rectangle_render(Obj self) {
    nb::list rows = corner_rows(self);
    rows.append(row({self.attr("fillcolor"), label("with opacity"), self.attr("opacity")}));
    // The list is unpacked, so each row reaches set_content as an argument of its own.
    self.attr("set_content")(*rows);
}

static Obj rectangle_get_code(Obj self) {
    // Coordinates and opacity go in as typed, while the colour below becomes a string literal.
    std::string x0 = typed(self, "x_from"), x1 = typed(self, "x_to"), y0 = typed(self, "y_from"),
                y1 = typed(self, "y_to"), opacity = typed(self, "opacity");
    std::string fillcolor = literal(self.attr("fillcolor").attr("value"));
    // Asked at each generation, so the statement follows facets that are added or removed after
    // the shape was set up.
    bool faceted = figure_is_faceted(self);
    // The corners are passed as both x values and then both y values, not as two points.
    return figure_statement_code(
        settled(adjustments::rectangle_template(figure(), {x0, x1, y0, y1}, fillcolor, opacity, faceted)));
}

void shape_draw_rectangle_body(Class& cls) {
    cls.def("init_configuration", &rectangle_init_configuration)
        .def("render", &rectangle_render)
        .def("get_code", &rectangle_get_code)
        .def("is_valid", &always_valid);
}

static void line_init_configuration(Obj self) {
    shape_corner_fields(self);
    self.attr("color") = shape_field(self, nb::str("green"), "color", "sm");
    self.attr("opacity") = opacity_field(self);
    // A select reports through on_change, where the text fields use on_submit, so picking a style
    // requests a figure without ENTER.
    self.attr("linestyle") = module().get("Singleselect")(
        "options"_a = module().get("PLOTLY_LINESTYLE_OPTIONS"), "placeholder"_a = "Choose style",
        "set_soft_value"_a = true, "width"_a = "xxs", "on_change"_a = figure_update_callback(self));
    self.attr("linewidth") = shape_field(self, nb::str("1"), "line width", "xxs");
}

static void line_render(Obj self) {
    nb::list rows = corner_rows(self);
    rows.append(row({self.attr("color"), label("with opacity"), self.attr("opacity")}));
    Obj style_row = row({self.attr("linestyle"), label("with width"), self.attr("linewidth")});
    style_row.attr("add_class")("quorvex-overflow-visible");
    rows.append(style_row);
    self.attr("set_content")(*rows);
}

static Obj line_get_code(Obj self) {
    std::string x0 = typed(self, "x_from"), x1 = typed(self, "x_to"), y0 = typed(self, "y_from"),
                y1 = typed(self, "y_to"), opacity = typed(self, "opacity"), width = typed(self, "linewidth");
    std::string color = literal(self.attr("color").attr("value"));
    std::string dash = literal(self.attr("linestyle").attr("value"));
    bool faceted = figure_is_faceted(self);
    // Here opacity comes before the colour, while rectangle_template takes the colour first. Both
    // are strings, so the compiler would not notice a swap.
    return figure_statement_code(settled(
        adjustments::line_template(figure(), {x0, x1, y0, y1}, opacity, color, width, dash, faceted)));
}

void shape_draw_line_body(Class& cls) {
    cls.def("init_configuration", &line_init_configuration)
        .def("render", &line_render)
        .def("get_code", &line_get_code)
        .def("is_valid", &always_valid);
}

// ---------------------------------------------------------------- CandlestickProperties

static constexpr std::array<const char*, 5> CANDLESTICK_SELECTS = {"date_column", "open_column", "high_column",
                                                                   "low_column", "close_column"};

// The inner function of init_configuration: a select over the frame's columns. Its preset
// names a column only when the frame has a column of exactly that name; otherwise it
// starts without a choice, so that no missing column is plotted.
static Obj create_candlestick_select(Obj self, Obj columns, Obj default_value, Obj focus_after_init) {
    // An error gives -1, which also reads as "not present", so the error check on the next line
    // must follow before the result is used.
    bool present = PySequence_Contains(columns.ptr(), default_value.ptr()) == 1;
    if (PyErr_Occurred()) throw nb::python_error();
    return module().get("Singleselect")(
        "options"_a = columns, "value"_a = present ? Obj(default_value) : none(),
        "placeholder"_a = nb::str("{} column, required").attr("format")(default_value), "set_soft_value"_a = false,
        "width"_a = "xl", "focus_after_init"_a = truthy(focus_after_init),
        "on_change"_a = figure_update_callback(self));
}

static void candlestick_init_configuration(Obj self) {
    // The columns are fetched once and the same list is given to all five selects.
    Obj columns = self.attr("get_options")();
    // Matched by position with CANDLESTICK_SELECTS, so both arrays must keep one order. The match
    // with the frame is case-sensitive: a column "date" does not fill the "Date" preset, and that
    // select starts empty.
    static constexpr std::array<const char*, 5> presets = {"Date", "Open", "High", "Low", "Close"};
    for (size_t i = 0; i < presets.size(); ++i)
        self.attr(CANDLESTICK_SELECTS[i]) = create_candlestick_select(self, columns, nb::str(presets[i]), none());
}

static void candlestick_render(Obj self) {
    nb::list selects;
    for (const char* name : CANDLESTICK_SELECTS) selects.append(self.attr(name));
    self.attr("set_content")(*selects);
}

// Expects the five selects to hold a choice, which is what candlestick_is_valid tests. The
// literals keep the order date, open, high, low, close, and the data frame is named by the
// module's DF_OLD.
static Obj candlestick_get_code(Obj self) {
    std::array<std::string, 5> literals;
    for (size_t i = 0; i < literals.size(); ++i) literals[i] = literal(self.attr(CANDLESTICK_SELECTS[i]).attr("value"));
    std::string statement = adjustments::candlestick_statement(
        figure(), utf8(module().get("DF_OLD")), {literals[0], literals[1], literals[2], literals[3], literals[4]});
    return figure_statement_code(code_str(statement));
}

static bool candlestick_is_valid(Obj self) {
    // One select without a choice is enough to make the whole adjustment invalid, since a
    // candlestick trace needs all five columns.
    for (const char* name : CANDLESTICK_SELECTS)
        if (self.attr(name).attr("value").is_none()) return false;
    return true;
}

static Obj candlestick_get_options(Obj self) {
    Obj df = self.attr("plot_creator").attr("hobrick").attr("get_current_df")();
    // The column index is turned into a plain list, the form used for the select options and the
    // membership test.
    return builtin("list")(df.attr("columns"));
}

// Replaces the options of the existing selects only. The presets are not applied again, so a new
// frame with a "Date" column does not by itself refill a select through this method.
static void candlestick_update_state_based_on_new_df(Obj self) {
    Obj columns = self.attr("get_options")();
    for (const char* name : CANDLESTICK_SELECTS) self.attr(name).attr("options") = columns;
}

// Gives a new empty list on each call, whatever columns are selected.
static Obj candlestick_get_columns(Obj self) { return nb::list(); }

// get_options is registered because init and the update for a new frame call it through self,
// which lets a subclass offer other columns.
void candlestick_properties_body(Class& cls) {
    cls.def("init_configuration", &candlestick_init_configuration)
        .def("render", &candlestick_render)
        .def("get_code", &candlestick_get_code)
        .def("is_valid", &candlestick_is_valid)
        .def("get_options", &candlestick_get_options)
        .def("update_state_based_on_new_df", &candlestick_update_state_based_on_new_df)
        .def("get_columns", &candlestick_get_columns);
}

}  // namespace marrowick
