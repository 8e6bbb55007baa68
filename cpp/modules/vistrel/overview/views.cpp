// Bodies of the exploratory views core (see views.hpp). Every name of the
// module (widgets, the views, the decorators' helpers) is looked up in the module
// namespace at call time, so the views always reach the decorated functions.
#include "overview/views.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "overview/glimpse_counts.hpp"

namespace vistrel::overview {

using namespace qvx;

namespace {

Obj escape(handle value) { return import_from("html", "escape")(builtin("format")(value)); }

Obj true_divide(handle a, handle b) {
    PyObject* r = PyNumber_TrueDivide(a.ptr(), b.ptr());
    if (!r) throw nb::python_error();
    return nb::steal(r);
}
Obj multiply(handle a, handle b) {
    PyObject* r = PyNumber_Multiply(a.ptr(), b.ptr());
    if (!r) throw nb::python_error();
    return nb::steal(r);
}
Obj percent_of(handle count, handle total) { return multiply(true_divide(count, total), nb::int_(100)); }

}  // namespace

// ---------------------------------------------------------------- lazy containers

namespace {

// maybe_load_content(index): fill page `index` unless it was filled.
void maybe_load_content(Obj callbacks, Obj loaded_contents, Obj index) {
    if (index.is_none()) return;  // an accordion whose open page was closed: no page to fill
    if (!item(loaded_contents, index).is_none()) return;
    item(callbacks, index)();
    set_item(loaded_contents, index, nb::bool_(true));  // only after the loader returned
}

// selected_index_change(change): the observer of the container's selected_index.
void selected_index_change(Obj callbacks, Obj loaded_contents, Obj change) {
    maybe_load_content(callbacks, loaded_contents, item(change, "new"));
}

}  // namespace

Obj lazy_collection(Obj collection_object, Obj contents, Obj render_first_content, kwargs kw) {
    nb::list initial_contents, loaded_contents, callbacks;
    for (handle entry : contents) {
        Obj content = item(entry, "content");
        initial_contents.append(item(content, Py_ssize_t(0)));
        callbacks.append(item(content, Py_ssize_t(1)));
        loaded_contents.append(none());
    }
    Obj collection = collection_object();
    collection.attr("selected_index") = none();
    collection.attr("observe")(partial("selected_index_change", &selected_index_change, callbacks, loaded_contents),
                               "names"_a = "selected_index");
    collection.attr("children") = initial_contents;
    Py_ssize_t i = 0;
    for (handle entry : contents) {
        Obj title = item(entry, "title");
        // the container keeps its titles as text
        if (!isinstance<nb::str>(title)) title = nb::str(title);
        collection.attr("set_title")(nb::int_(i++), title);
    }
    if (truthy(render_first_content)) collection.attr("selected_index") = nb::int_(0);
    return collection;
}

Obj lazy_accordion(Obj contents, kwargs kw) {
    return g("lazy_collection")(g("widgets").attr("Accordion"), contents, "render_first_content"_a = false,
                                **as_dict(kw));
}

Obj lazy_tabs(Obj contents, Obj render_first_content, kwargs kw) {
    Obj tabs = g("lazy_collection")(g("widgets").attr("Tab"), contents, "render_first_content"_a = render_first_content,
                                    **as_dict(kw));
    // the style sheet keeps the titles of the views' tab bars whole, wherever a view is shown
    tabs.attr("add_class")("quorvex-view-tabs");
    return tabs;
}

// ---------------------------------------------------------------- overview

namespace {

nb::dict tab_entry(const char* title, Obj content) {
    nb::dict entry;
    entry["title"] = title;
    entry["content"] = content;
    return entry;
}

}  // namespace

Obj overview(Obj df, Obj with_preview, Obj target, kwargs kw) {
    nb::dict k = as_dict(kw);
    Obj function_hint_ = g("get_function_hint")(py("qvx.plot(" + df_old() + ")"), **k);
    Obj lazy = g("new_lazy_widget_decorator");
    nb::list contents = list_of(tab_entry("Glimpse", lazy(g("glimpse"), df, **k)),
                                tab_entry("Predictor patterns", lazy(g("patterns"), df, **k)),
                                tab_entry("Correlation Matrix", lazy(g("correlations"), df, target, **k)));
    Obj tabs = g("lazy_tabs")(contents, **k);
    return nb::make_tuple(function_hint_, tabs);
}

// ---------------------------------------------------------------- column summary handlers

namespace {

Obj open_column_summary(Obj column, Obj hobrick, Obj parent_tabs, Obj clicked) {
    Obj ColumnSummary = import_from("quorvex.viz", "ColumnSummary");
    return ColumnSummary("column"_a = column, "hobrick"_a = hobrick, "parent_tabs"_a = parent_tabs)
        .attr("render_in")(parent_tabs);
}

}  // namespace

Obj open_univariate_summary_callback(Obj column, Obj hobrick, Obj parent_tabs) {
    import_from("quorvex.viz", "ColumnSummary");  // made at every call, as the handler's import
    return partial("open_column_summary", &open_column_summary, column, hobrick, parent_tabs);
}

// ---------------------------------------------------------------- glimpse

constexpr long SAMPLE_SIZE = 10000;

Obj glimpse_missings(Obj self, Obj df, Obj column) {
    Obj total_count = item(df.attr("shape"), Py_ssize_t(0));
    Obj count;
    if (auto counts = glimpse_counts(df, column))
        count = g("np").attr("int64")(counts->missing);  // the type of pandas' sum
    else
        count = item(df, column).attr("isna")().attr("sum")();
    return nb::make_tuple(count, percent_of(count, total_count));
}

namespace {

// Distinct values of an object column as pandas tells them apart (nunique(): the int
// 1 and the text "1" are two values, 1 and True one); entries that cannot be hashed
// (lists) count by their text. Missing entries are no values.
Obj object_uniques(Obj series) {
    try {
        return series.attr("nunique")();
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_TypeError)) throw;
    }
    return series.attr("map")(hashable_or_text_function(), "na_action"_a = "ignore").attr("nunique")();
}

}  // namespace

Obj glimpse_uniques(Obj self, Obj df, Obj column) {
    Obj total_count = item(df.attr("shape"), Py_ssize_t(0));
    if (auto counts = glimpse_counts(df, column))
        return nb::make_tuple(nb::int_(counts->distinct), percent_of(nb::int_(counts->distinct), total_count));
    Obj series = item(df, column);
    Obj count;
    if (!equal(series.attr("dtype"), nb::str("object")))
        count = series.attr("nunique")();
    else
        count = object_uniques(series);
    return nb::make_tuple(count, percent_of(count, total_count));
}

namespace {

// `frame` with its columns labelled by their positions (a shallow copy: the
// values are shared, the user's frame keeps its labels).
Obj by_position(Obj frame) {
    Obj relabelled = frame.attr("copy")("deep"_a = false);
    relabelled.attr("columns") = builtin("range")(len(frame.attr("columns")));
    return relabelled;
}

// The positions in `frame_columns` (an index whose labels repeat) of the selected
// `labels`: the k-th time a label is selected names the k-th column of that label
// (the last one when it is selected more often), as pandas' own display shows each
// of the columns. A label that is no column raises pandas' KeyError.
nb::list positions_of(Obj frame_columns, Obj labels) {
    Obj np = g("np");
    Obj all_positions = np.attr("arange")(len(frame_columns));
    nb::dict selected_before;
    nb::list positions;
    for (handle label : labels) {
        Obj of_label = np.attr("atleast_1d")(item(all_positions, frame_columns.attr("get_loc")(label)));
        long k = selected_before.contains(label) ? nb::cast<long>(selected_before[label]) : 0;
        selected_before[label] = nb::int_(k + 1);
        long last = static_cast<long>(len(of_label)) - 1;
        positions.append(builtin("int")(item(of_label, Py_ssize_t(std::min(k, last)))));
    }
    return positions;
}

}  // namespace

Obj glimpse_init_embeddable(Obj self, Obj df, Obj df_column_indices, Obj hobrick, Obj parent_tabs, kwargs kw) {
    self.attr("add_class")("quorvex-glimpse-table");
    nb::list output = list_of(g("GlimpseHeader")());
    nb::list rows;  // in the order of the selection: labels may repeat, or have the same text
    long n_rows = nb::cast<long>(item(df.attr("shape"), Py_ssize_t(0)));
    bool asymptotic_loading = n_rows > SAMPLE_SIZE;
    Obj init_df = df;
    if (asymptotic_loading) {
        Obj state = g("np").attr("random").attr("RandomState")(g("get_option")("global.random_seed"));
        Obj indices = state.attr("choice")(nb::int_(n_rows), "size"_a = SAMPLE_SIZE);
        init_df = df.attr("take")(indices);
    }
    Obj str_ = builtin("str");
    Obj handler_factory = g("open_univariate_summary_callback");
    // the selection, taken once for both passes; each pass counts all its columns
    // at once, and the figures methods below find the counts
    nb::list labels(df_column_indices);
    // a frame whose labels repeat is read by position: each of its columns is a row of its own
    nb::list columns = labels;
    if (!truthy(df.attr("columns").attr("is_unique"))) {
        columns = positions_of(df.attr("columns"), labels);
        df = by_position(df);
        init_df = asymptotic_loading ? by_position(init_df) : df;
    }
    std::optional<CountingPass> counted;
    counted.emplace(init_df, columns);
    for (size_t i = 0; i < len(columns); ++i) {
        Obj column = item(columns, Py_ssize_t(i));
        Obj dtype = str_(item(init_df, column).attr("dtype"));
        Obj uniques = self.attr("uniques")(init_df, column);
        Obj missings = self.attr("missings")(init_df, column);
        Obj name = str_(item(labels, Py_ssize_t(i)));
        Obj row = g("GlimpseRow")("name"_a = name, "dtype"_a = dtype, "unique_count"_a = item(uniques, Py_ssize_t(0)),
                                  "unique_percent"_a = item(uniques, Py_ssize_t(1)),
                                  "missings_count"_a = item(missings, Py_ssize_t(0)),
                                  "missings_percent"_a = item(missings, Py_ssize_t(1)),
                                  "sample_size"_a = SAMPLE_SIZE, "loading"_a = asymptotic_loading);
        // the button opens the column of the label itself: its text may name no column
        row.attr("on_click")(handler_factory(item(labels, Py_ssize_t(i)), hobrick, parent_tabs));
        output.append(row);
        rows.append(row);
        self.attr("set_content")(*output);
    }
    nb::dict sample_counts = counted->counts;
    counted.reset();
    if (asymptotic_loading) {
        counted.emplace(df, columns, sample_counts);
        for (size_t i = 0; i < len(columns); ++i) {
            Obj column = item(columns, Py_ssize_t(i));
            Obj row = item(rows, Py_ssize_t(i));
            Obj uniques = self.attr("uniques")(df, column);
            Obj missings = self.attr("missings")(df, column);
            row.attr("set_unique_and_missings")("unique_count"_a = item(uniques, Py_ssize_t(0)),
                                                "unique_percent"_a = item(uniques, Py_ssize_t(1)),
                                                "missings_count"_a = item(missings, Py_ssize_t(0)),
                                                "missings_percent"_a = item(missings, Py_ssize_t(1)));
            row.attr("loading") = false;
        }
    }
    return none();
}

namespace {

Obj glimpse_on_render(Obj df, Obj kw, Obj df_column_indices) {
    return g("GlimpseTable")(df, "df_column_indices"_a = df_column_indices, **nb::borrow<nb::dict>(kw));
}

Obj columns_on_render(Obj df, Obj kw, Obj df_column_indices) {
    return g("ColumnsList")(df, "df_column_indices"_a = df_column_indices, **nb::borrow<nb::dict>(kw));
}

std::string thousands(handle number) { return text(builtin("format")(number, ",")); }

}  // namespace

Obj glimpse(Obj df, Obj outlet, Obj loading, kwargs kw) {
    nb::dict k = as_dict(kw);
    Obj function_hint_ = g("get_function_hint")(py("qvx.glimpse(" + df_old() + ")"), **k);
    Obj shape = df.attr("shape");
    Obj shape_ = g("widgets").attr("HTML")(py("<h4>" + thousands(item(shape, Py_ssize_t(0))) + " rows and " +
                                              thousands(item(shape, Py_ssize_t(1))) + " columns</h4>"));
    Obj spacer = g("VSpace")("md");
    Obj glimpse_table = g("ColumnsReducer")("df"_a = df, "max_columns"_a = 100,
                                            "on_render"_a = partial("on_render", &glimpse_on_render, df, k), **k);
    Obj notification_to_user = g("notification")("Click on a row for column details.", "type"_a = "info");
    outlet.attr("children") = list_of(function_hint_, shape_, spacer, glimpse_table, spacer, notification_to_user);
    return outlet;
}

// ---------------------------------------------------------------- columns

Obj columns(Obj df, Obj target, Obj outlet, Obj loading, kwargs kw) {
    nb::dict k = as_dict(kw);
    // a target is any label that is given, 0 included (frames built from arrays have integer labels)
    bool has_target = !target.is_none();
    std::string hint = "qvx.columns(" + df_old();
    if (has_target) hint += ", target=" + text(g("string_to_code")(target));
    hint += ")";
    Obj function_hint_ = g("get_function_hint")(py(hint), **k);
    if (has_target && !truthy(df.attr("columns").attr("__contains__")(target)))
        raise(builtin("Exception"), py("Target column " + formatted(target) +
                                       " is not included in the dataframe columns " + text(df.attr("columns"))));
    Obj columns_list = g("ColumnsReducer")("df"_a = df, "max_columns"_a = 100,
                                           "on_render"_a = partial("on_render", &columns_on_render, df, k), **k);
    outlet.attr("children") = list_of(function_hint_, columns_list);
    return outlet;
}

Obj columns_list_init_embeddable(Obj self, Obj df, Obj df_column_indices, Obj hobrick, Obj parent_tabs, kwargs kw) {
    Obj widgets = g("widgets");
    Obj progress_ = widgets.attr("FloatProgress")("value"_a = 0.0, "min"_a = 0.0, "max"_a = 1.0);
    self.attr("set_content")(progress_, self.attr("loading"));
    nb::list column_buttons;
    size_t count = len(df_column_indices);
    long index = 0;
    for (handle column : df_column_indices) {
        Obj button = g("Button")("description"_a = py("show '" + formatted(column) + "'"), "icon"_a = "external-link",
                                 "layout"_a = widgets.attr("Layout")("width"_a = "200px"),
                                 "on_click"_a = g("open_univariate_summary_callback")(column, hobrick, parent_tabs));
        column_buttons.append(button);
        progress_.attr("value") = static_cast<double>(index) / static_cast<double>(count);
        if (index % 10 == 9) self.attr("set_content")(progress_, widgets.attr("VBox")(column_buttons));
        ++index;
    }
    self.attr("set_content")(widgets.attr("VBox")(column_buttons));
    return none();
}

// ---------------------------------------------------------------- grid preview

Obj preview(Obj df, kwargs kw) { return g("grid_widget")(df); }

namespace {

// The notice shown in place of the grid of a frame whose column labels repeat: the grid
// shows each column under a label of its own.
Obj repeated_labels_notice(Obj columns) {
    Obj repeated = item(columns, columns.attr("duplicated")()).attr("unique")();
    std::string message = "<b>The rows cannot be shown here:</b><br>" + std::to_string(len(repeated)) +
                          (len(repeated) == 1 ? " label names" : " labels name") +
                          " several columns of the dataframe (for example '" + text(escape(item(repeated, Py_ssize_t(0)))) +
                          "'), and the data grid shows each column under a label of its own. Give each column a "
                          "label of its own (for example with <code>df.columns = [...]</code>) to show the rows here.";
    return g("notification")(py(message), "type"_a = "error");
}

}  // namespace

Obj grid_widget(Obj df, Obj show_rows, kwargs kw) {
    if (!truthy(df.attr("columns").attr("is_unique"))) return repeated_labels_notice(df.attr("columns"));
    if (show_rows.is_none()) show_rows = builtin("min")(builtin("len")(df), nb::int_(10));
    Obj visible = show_rows + nb::int_(2);
    nb::dict grid_options;
    grid_options["forceFitColumns"] = false;
    grid_options["editable"] = true;
    grid_options["enableColumnReorder"] = true;
    grid_options["minVisibleRows"] = visible;
    grid_options["maxVisibleRows"] = visible;
    return g("weftpane").attr("show_grid")(df, "show_toolbar"_a = false, "grid_options"_a = grid_options);
}

// `df` with the columns of `top_columns` (a list) first, then the others in their order;
// found by position, so that any label pandas takes moves (a NaN, a date, booleans). A
// label of no column, or one given twice, raises the ValueError of a list's remove.
Obj change_df_column_order(Obj df, Obj top_columns, kwargs kw) {
    if (!nb::isinstance<nb::list>(top_columns))
        raise(builtin("TypeError"), py("can only concatenate " + text(builtin("type")(top_columns).attr("__name__")) +
                                       " (not \"list\") to " +
                                       text(builtin("type")(top_columns).attr("__name__"))));
    nb::list positions;
    std::vector<bool> on_top(len(df.attr("columns")), false);
    auto not_in_list = [] { raise(builtin("ValueError"), "list.remove(x): x not in list"); };
    for (handle label : top_columns) {
        nb::list named;
        try {
            named = positions_named(df, label);
        } catch (nb::python_error& e) {
            if (!e.matches(PyExc_KeyError)) throw;
            not_in_list();
        }
        for (handle position : named) {
            if (on_top[nb::cast<size_t>(position)]) not_in_list();
            positions.append(position);
            on_top[nb::cast<size_t>(position)] = true;
        }
    }
    for (size_t position = 0; position < on_top.size(); ++position)
        if (!on_top[position]) positions.append(nb::int_(position));
    return item(df.attr("iloc"), nb::make_tuple(builtin("slice")(none()), positions));
}

// ---------------------------------------------------------------- missing-column messages

namespace {

// How many columns of `df` the label names: 0 for none (pandas' KeyError).
size_t columns_named(Obj df, handle label) {
    try {
        return len(positions_named(df, label));
    } catch (nb::python_error& e) {
        if (e.matches(PyExc_KeyError)) return 0;
        throw;
    }
}

}  // namespace

// Whether a label of the list names no column of `df`, or more than one: a view shows
// the one column that a label names.
Obj columns_do_not_exist(Obj df, Obj columns_list) {
    for (handle column : columns_list)
        if (columns_named(df, column) != 1) return nb::bool_(true);
    return nb::bool_(false);
}

Obj columns_missing_error(Obj df, Obj columns_list, Obj context) {
    for (handle column : columns_list) {
        size_t named = columns_named(df, column);
        if (named == 1) continue;
        // the label is data: it is shown as text, never as markup
        std::string message = "<b>" + formatted(context) + "</b><br>The column '" + text(escape(column)) +
                              (named == 0 ? "' does not exist in the dataframe (anymore)."
                                          : "' is not one column: " + std::to_string(named) +
                                                " columns of the dataframe have this label. Give each column a "
                                                "label of its own (for example with <code>df.columns = "
                                                "[...]</code>) to show it here.");
        return g("notification")(py(message), "type"_a = "error");
    }
    raise(builtin("Exception"), "Could not create the columns_missing_error");
}

// ---------------------------------------------------------------- toggle output

namespace {

void open_details(Obj toggable_outlet, Obj lazy_widget_old_outlet, Obj callback, Obj already_loaded) {
    toggable_outlet.attr("children") = list_of(lazy_widget_old_outlet);
    if (truthy(item(already_loaded, Py_ssize_t(0)))) return;
    callback();
    set_item(already_loaded, nb::int_(0), nb::bool_(true));
}

void close_details(Obj toggable_outlet) { toggable_outlet.attr("children") = nb::list(); }

void click_button(Obj deactive_description, Obj deactive_callback, Obj active_description, Obj active_callback,
                  Obj button) {
    if (equal(button.attr("description"), deactive_description)) {
        deactive_callback();
        button.attr("description") = active_description;
    } else {
        active_callback();
        button.attr("description") = deactive_description;
    }
}

Obj create_activatable_button(Obj style, Obj deactive_description, Obj deactive_callback, Obj active_description,
                              Obj active_callback) {
    return g("Button")("description"_a = deactive_description, "style"_a = style, "icon"_a = "search",
                       "layout"_a = g("widgets").attr("Layout")("width"_a = "200px"),
                       "on_click"_a = partial("click_button", &click_button, deactive_description, deactive_callback,
                                              active_description, active_callback));
}

}  // namespace

Obj create_toggle_output(Obj button_name, Obj lazy_widget_old, Obj style, kwargs kw) {
    // unpacked into exactly two names, as `outlet, callback = pair` does
    nb::list pair = nb::list(lazy_widget_old);
    if (len(pair) != 2)
        raise(builtin("ValueError"), py(len(pair) > 2 ? "too many values to unpack (expected 2)"
                                                      : "not enough values to unpack (expected 2, got " +
                                                            std::to_string(len(pair)) + ")"));
    Obj lazy_widget_old_outlet = pair[0], callback = pair[1];
    nb::list already_loaded = list_of(nb::bool_(false));
    Obj toggable_outlet = g("widgets").attr("HBox")(nb::list());
    // the box's own details: they close with it, shown or not (a callback alone holds them otherwise)
    toggable_outlet.attr("details") = lazy_widget_old_outlet;
    std::string name = formatted(button_name);
    Obj button = create_activatable_button(
        style, py("show " + name),
        partial("open_details", &open_details, toggable_outlet, lazy_widget_old_outlet, callback, already_loaded),
        py("hide " + name), partial("close_details", &close_details, toggable_outlet));
    return nb::make_tuple(button, toggable_outlet);
}

}  // namespace vistrel::overview
