// The column keyword bases (one column in a select, several in a multiple select, over
// the columns of the current frame) and their specialisations: the x axis that also
// sorts, the two members of the y-axis family, and the hover columns with an entry for
// all columns. Column labels reach the code only as literals (string_to_code).
#include "keyword_bases.hpp"

namespace marrowick {

// Every column label that enters generated code in these classes passes through here, so labels
// with quotes, or labels that are not texts, are written as literals and not pasted in raw.
static Obj to_code(handle value) { return module().get("string_to_code")(value); }

// The frame is asked for at each call, so the result follows the current frame. list() turns the
// column index into a plain Python list.
static Obj frame_columns(Obj self) {
    Obj df = self.attr("plot_creator").attr("hobrick").attr("get_current_df")();
    return builtin("list")(df.attr("columns"));
}

// The partials below bind self first; the trailing args take whatever the widget passes to its
// callback, and it is ignored.
static void request_figure_update(Obj self, nb::args) { self.attr("plot_creator").attr("request_figure_update")(); }

// ---------------------------------------------------------------- SingleDataframeColumnKwarg

static Obj single_column_get_options(Obj self) { return frame_columns(self); }

// get_options is looked up on the Python object, so a subclass that overrides it also decides what
// a refresh offers.
static void single_column_update_state(Obj self) {
    self.attr("singleselect").attr("options") = self.attr("get_options")();
}

// The list has one entry even when nothing is chosen: it is then [None], so a caller cannot detect
// an empty choice by length.
static Obj single_column_get_columns(Obj self) {
    nb::list columns;
    columns.append(self.attr("singleselect").attr("value"));
    return columns;
}

void single_dataframe_column_kwarg_body(Class& cls) {
    cls.def("get_options", &single_column_get_options)
        .def("update_state_based_on_new_df", &single_column_update_state)
        .def("get_columns", &single_column_get_columns);
}

// ---------------------------------------------------------------- YAxisWithSingleColumn

static void y_single_apply_family_state(Obj self, Obj config) {
    Obj columns = config.attr("get_columns")();
    // An empty multiple choice leaves the current selection as it stands. Otherwise only the first
    // column is taken over: from ['a', 'b'] this select gets 'a'.
    if (len(columns) == 0) return;
    self.attr("singleselect").attr("value") = item(columns, Py_ssize_t(0));
}

void y_axis_with_single_column_body(Class& cls) {
    cls.def("apply_family_state", &y_single_apply_family_state, "config"_a);
}

// ---------------------------------------------------------------- XAxisWithMaybeSortColumn

static void sort_x_init(Obj self, nb::args args, nb::kwargs kwargs) {
    // The base initialiser has to run, because render and get_code read self.singleselect, which
    // this class does not create.
    super(created("XAxisWithMaybeSortColumn"), self).attr("__init__")(*args, **kwargs);
    Obj checkbox = module().get("widgets").attr("Checkbox")("value"_a = true, "description"_a = "Sort column");
    checkbox.attr("add_class")("quorvex-checkbox");
    qvx::observe(checkbox, partial("on_sort_change", &request_figure_update, self), "value");
    self.attr("sort_column") = checkbox;
}

static void sort_x_render(Obj self) { self.attr("set_content")(self.attr("singleselect"), self.attr("sort_column")); }

static Obj sort_x_get_code(Obj self) {
    // The sort step is added to the record that the base built, so the keyword itself stays the
    // same whether or not the box is ticked.
    Obj code = super(created("XAxisWithMaybeSortColumn"), self).attr("get_code")();
    if (!truthy(self.attr("sort_column").attr("value"))) return code;
    nb::list by;
    by.append(self.attr("singleselect").attr("value"));
    // The append changes the record's list in place, so it relies on the base returning a new
    // record for each call; a shared one would gather a further sort each time. For column 'day'
    // the step reads .sort_values(by=['day'], ascending=[True]), with one direction for the one
    // column.
    code.attr("df_adjustments").attr("append")(
        nb::str(".sort_values(by={}, ascending=[True])").attr("format")(to_code(by)));
    return code;
}

void x_axis_with_maybe_sort_column_body(Class& cls) {
    cls.def("__init__", &sort_x_init, "args"_a, "kwargs"_a)
        .def("render", &sort_x_render)
        .def("get_code", &sort_x_get_code);
}

// ---------------------------------------------------------------- MultipleDataframeColumnsKwarg

static void multiple_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(created("MultipleDataframeColumnsKwarg"), self).attr("__init__")(*args, **kwargs);
    // get_options runs here before self.columns exists, so an override must not read the select.
    self.attr("columns") = module().get("Multiselect")(
        "options"_a = self.attr("get_options")(), "placeholder"_a = "Choose columns", "width"_a = "xl",
        "focus_after_init"_a = self.attr("focus_after_init"),
        "on_change"_a = partial("on_change", &request_figure_update, self));
    Obj default_value = self.attr("default_value");
    if (!default_value.is_none()) self.attr("columns").attr("value") = default_value;
}

static void multiple_render(Obj self) { self.attr("set_content")(self.attr("columns")); }

// The chosen labels as a list literal.
static Obj multiple_get_code(Obj self) {
    return make_code(keyword_text(self.attr("kwarg"), to_code(self.attr("columns").attr("value"))));
}

// This is what keeps an empty list out of the code, since get_code would write it as [].
static bool multiple_is_valid(Obj self) { return len(self.attr("columns").attr("value")) > 0; }

static Obj multiple_get_options(Obj self) { return frame_columns(self); }

static void multiple_update_state(Obj self) { self.attr("columns").attr("options") = self.attr("get_options")(); }

// Unlike the single select's version, this gives an empty list when nothing is chosen.
static Obj multiple_get_columns(Obj self) { return self.attr("columns").attr("value"); }

void multiple_dataframe_columns_kwarg_body(Class& cls) {
    cls.def("__init__", &multiple_init, "args"_a, "kwargs"_a)
        .def("render", &multiple_render)
        .def("get_code", &multiple_get_code)
        .def("is_valid", &multiple_is_valid)
        .def("get_options", &multiple_get_options)
        .def("update_state_based_on_new_df", &multiple_update_state)
        .def("get_columns", &multiple_get_columns);
}

// ---------------------------------------------------------------- YAxisWithMultipleColumns

// One chosen column is written as that column, several as a list.
static Obj y_multiple_get_code(Obj self) {
    Obj columns = self.attr("columns").attr("value");
    // With ['a'] the keyword's value is 'a', with ['a', 'b'] it is ['a', 'b'].
    Obj value = len(columns) == 1 ? item(columns, Py_ssize_t(0)) : columns;
    return make_code(keyword_text(self.attr("kwarg"), to_code(value)));
}

// The other member's columns; an empty single select hands over [None], which is no column:
// kept, it would make the choice valid and write y=None (every column of the frame).
static void y_multiple_apply_family_state(Obj self, Obj config) {
    nb::list columns;
    for (handle column : config.attr("get_columns")()) {
        if (!column.is_none()) columns.append(column);
    }
    // An empty result is assigned too, so a handover without columns clears the earlier choice,
    // where the single-column member keeps its own.
    self.attr("columns").attr("value") = columns;
}

void y_axis_with_multiple_columns_body(Class& cls) {
    cls.def("get_code", &y_multiple_get_code).def("apply_family_state", &y_multiple_apply_family_state, "config"_a);
}

// ---------------------------------------------------------------- HoverInfoColumns

static bool chosen_all_columns(Obj columns) {
    Obj all = module().get("ALL_COLUMNS");
    for (handle column : columns) {
        // Labels can be of other types, such as numbers or tuples, so only texts are compared with
        // the constant.
        if (isinstance<nb::str>(column) && equal(column, all)) return true;
    }
    return false;
}

static Obj hover_get_code(Obj self) {
    Obj columns = self.attr("columns").attr("value");
    // With nothing chosen the record carries no keyword at all, not an empty list.
    if (len(columns) == 0) return make_code();
    // The entry for all columns outweighs any single columns chosen beside it. It is replaced by
    // the labels of the frame at the time the code is generated, so the constant itself is not
    // written out.
    Obj shown = chosen_all_columns(columns) ? frame_columns(self) : columns;
    return make_code(keyword_text(self.attr("kwarg"), to_code(shown)));
}

static Obj hover_get_options(Obj self) {
    nb::list options;
    // Each option is a (label, value) pair; the first shows a readable text but yields the
    // constant that chosen_all_columns looks for.
    options.append(nb::make_tuple("[All columns in dataframe]", module().get("ALL_COLUMNS")));
    for (handle column : frame_columns(self)) options.append(nb::make_tuple(column, column));
    return options;
}

void hover_info_columns_body(Class& cls) {
    cls.def("get_code", &hover_get_code).def("get_options", &hover_get_options);
}

}  // namespace marrowick
