// quorvex.views.tollbrin: the pivot table view and its property rows.
//
// The user adds property rows (Columns, Rows, Values, an aggregation function ...)
// through a search; the rows become one `pd.pivot_table(...)` call with a styler
// chain, which the view evaluates in the background on a copy of the notebook's
// variables and shows as a styled table with its code, or as an explained error.
#include <qvx/pyclass.hpp>

#include "catalogue.hpp"

#include <map>
#include <optional>
#include <string>

using namespace qvx;
namespace tb = tollbrin;

namespace {

Module mod;
// the classes as created (module globals may be patched later)
handle ConfigItem, TextfieldKwargsItem, TextfieldMethodItem, MultipleColumnsKwargsItem, SingleChoiceKwargsItem,
    AggFunc, Tollbrin;

Obj g(const char* name) { return mod.get(name); }
Obj widgets() { return g("widgets"); }
Obj str(const std::string& s) { return nb::str(s.c_str(), s.size()); }

// A class attribute read through the row's class: on an instance, `name` is the label.
Obj cls_attr(Obj self, const char* name) { return self.type().attr(name); }

bool contains(handle container, handle value) {
    int r = PySequence_Contains(container.ptr(), value.ptr());
    if (r < 0) throw nb::python_error();
    return r == 1;
}

Obj label_widget(Obj self) {
    return widgets().attr("HTML")("value"_a = nb::str(cls_attr(self, "name")) + nb::str(":"),
                                  "layout"_a = widgets().attr("Layout")("width"_a = g("LABEL_WIDTH")));
}

Obj py_list(handle iterable) { return builtin("list")(iterable); }
Obj py_copy(handle mapping) { return builtin("dict")(mapping); }

// The user's code (the fill value is part of every evaluated expression).
Obj eval(handle code, handle globals, handle locals) {
    return g("run_user_code")(builtin("eval"), code, globals, locals);
}

// `box`, a part of the view `self`, shows `children` in place of what it showed, which closes
// once the page has let go of it (each widget a live comm until closed), but the parts that the
// view holds (shown again later: the "Add property" select, the spacer).
void replace_children(Obj self, Obj box, Obj children) {
    g("replace_children")(box, children, "keep"_a = nb::make_tuple(self));
}

// Run `body` with `e` as the exception being handled (what sys.exception() and
// traceback.format_exc() report), as inside a Python `except` block.
template <class Body>
void while_handling(nb::python_error& e, Body&& body) {
    Obj exc = nb::borrow(e.value());  // carries its own __traceback__
    PyObject* previous = PyErr_GetHandledException();
    PyErr_SetHandledException(exc.ptr());
    try {
        body(exc);
    } catch (...) {
        PyErr_SetHandledException(previous);
        Py_XDECREF(previous);
        throw;
    }
    PyErr_SetHandledException(previous);
    Py_XDECREF(previous);
}

// ---------------------------------------------------------------- ConfigItem

constexpr const char* CONFIG_ITEM_DOC =
    "A generic ConfigItem that is used for inheritance\n"
    "\n"
    ":param parent: parent widget\n"
    ":param was_added_automatically: bool if widget was added automatically";

void config_item_init(Obj self, Obj parent, nb::args args, Obj was_added_automatically, nb::kwargs kwargs) {
    super(ConfigItem, self).attr("__init__")(*args, **kwargs);
    self.attr("_content") = nb::list();
    self.attr("parent") = parent;
    self.attr("was_added_automatically") = was_added_automatically;
}

void abstract(Obj) { raise_not_implemented(); }
void render_again_nothing(Obj) {}

void config_item_set_content(Obj self, nb::args embeddables, nb::kwargs) {
    self.attr("_content") = py_list(embeddables);
    self.attr("render")();
}

bool config_item_is_valid(Obj self) { return !equal(self.attr("get_code")(), nb::str("")); }
bool config_item_is_kwarg(Obj self) { return equal(self.attr("get_type")(), g("CONFIG_TYPE_KWARGS")); }
bool config_item_is_method(Obj self) { return equal(self.attr("get_type")(), g("CONFIG_TYPE_METHOD")); }

void config_item_render(Obj self) {
    self.attr("render_again")();
    self.attr("children") = py_list(self.attr("_content"));
}

// the delete button's handler: the view (looked up at click time) removes the row
Obj delete_clicked(Obj self, Obj) { return self.attr("parent").attr("remove_config")(self); }

Obj delete_button(Obj self) {
    return g("CloseButton")("on_click"_a = partial("delete_clicked", &delete_clicked, self));
}

// ---------------------------------------------------------------- text rows

constexpr const char* TEXTFIELD_KWARGS_DOC =
    "A base class for kwarg items that require text input\n"
    "\n"
    "Example:\n"
    "    class MarginsName(TextfieldKwargsItem):\n"
    "        name = \"Margins - column/row name\"\n"
    "        kwarg = \"margins_name\"\n"
    "        placeholder = \"Name of the margin, e.g. All\"\n"
    "        value = \"All\"\n"
    "        has_string_value = True";

void textfield_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(TextfieldKwargsItem, self).attr("__init__")(*args, **kwargs);
    self.attr("name") = label_widget(self);
    self.attr("textfield") = g("Text")("value"_a = cls_attr(self, "value"),
                                       "placeholder"_a = cls_attr(self, "placeholder"), "focus_after_init"_a = true,
                                       "width"_a = "lg",
                                       "on_submit"_a = self.attr("parent").attr("update_output"));
    self.attr("delete_button") = delete_button(self);
    self.attr("set_content")(widgets().attr("HBox")(
        nb::make_tuple(self.attr("name"), self.attr("textfield"), self.attr("delete_button"))));
}

// The typed text as code: a text literal when the class asks for one, else the
// text itself, inserted as an expression (the user's own code, evaluated with the
// notebook's variables); None while the field is empty.
Obj textfield_value_code(Obj self) {
    Obj text = self.attr("textfield").attr("value");
    if (equal(text, nb::str(""))) return none();
    return truthy(cls_attr(self, "has_string_value")) ? g("string_to_code")(text) : text;
}

Obj textfield_kwargs_get_code(Obj self) {
    Obj value = textfield_value_code(self);
    if (is_none(value)) return nb::str("");
    return str(tb::kwarg_fragment(text(cls_attr(self, "kwarg")), text(value)));
}

Obj get_type_kwargs(Obj) { return g("CONFIG_TYPE_KWARGS"); }
Obj get_type_method(Obj) { return g("CONFIG_TYPE_METHOD"); }

Obj textfield_method_get_code(Obj self) {
    Obj value = textfield_value_code(self);
    if (is_none(value)) return nb::str("");
    // printf-style, the value as the single argument
    return nb::str(cls_attr(self, "code")).attr("__mod__")(nb::make_tuple(value));
}

// ---------------------------------------------------------------- multi-column rows

void multiple_columns_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(MultipleColumnsKwargsItem, self).attr("__init__")(*args, **kwargs);
    self.attr("name") = label_widget(self);
    self.attr("columns_list") = g("Multiselect")(
        "options"_a = self.attr("_get_options")(), "placeholder"_a = cls_attr(self, "placeholder"),
        "focus_after_init"_a = true, "width"_a = "lg", "on_change"_a = self.attr("parent").attr("update_output"));
    self.attr("delete_button") = delete_button(self);
    Obj row = widgets().attr("HBox")(
        nb::make_tuple(self.attr("name"), self.attr("columns_list"), self.attr("delete_button")));
    row.attr("add_class")("quorvex-overflow-visible");
    self.attr("set_content")(row);
    self.attr("add_class")("quorvex-overflow-visible");
}

Obj multiple_columns_get_code(Obj self) {
    Obj chosen = self.attr("columns_list").attr("value");
    if (len(chosen) == 0) return nb::str("");
    Obj literal = g("string_to_code")(py_list(chosen));
    return str(tb::kwarg_fragment(text(cls_attr(self, "kwarg")), text(literal)));
}

Obj parent_columns(Obj self) { return self.attr("parent").attr("df").attr("columns"); }

// ---------------------------------------------------------------- single-choice rows

void single_choice_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(SingleChoiceKwargsItem, self).attr("__init__")(*args, **kwargs);
    self.attr("name") = label_widget(self);
    bool focus = !truthy(self.attr("was_added_automatically"));
    Obj soft = cls_attr(self, "set_soft_value");
    self.attr("dropdown") = g("Singleselect")(
        "options"_a = self.attr("_get_options")(), "placeholder"_a = cls_attr(self, "placeholder"),
        "focus_after_init"_a = focus, "set_soft_value"_a = soft, "width"_a = "lg",
        "on_change"_a = self.attr("parent").attr("update_output"));
    self.attr("delete_button") = delete_button(self);
    Obj hbox = widgets().attr("HBox")();
    hbox.attr("add_class")("quorvex-overflow-visible");
    self.attr("hbox") = hbox;
    self.attr("set_content")(hbox);
    self.attr("add_class")("quorvex-overflow-visible");
    self.attr("render_again")();
    if (truthy(soft)) self.attr("parent").attr("update_output")();
}

void single_choice_render_again(Obj self) {
    self.attr("hbox").attr("children") =
        nb::make_tuple(self.attr("name"), self.attr("dropdown"), self.attr("delete_button"));
}

// A chosen text is written as a literal (repr), so quotes in a column name stay
// data and a number label stays a number.
Obj single_choice_get_code(Obj self) {
    Obj value = self.attr("dropdown").attr("value");
    if (is_none(value)) return nb::str("");
    Obj value_code = truthy(cls_attr(self, "has_string_value")) ? g("string_to_code")(value) : Obj(nb::str(value));
    return str(tb::kwarg_fragment(text(cls_attr(self, "kwarg")), text(value_code)));
}

nb::list boolean_options(Obj) {
    nb::list options;
    options.append(nb::make_tuple("True", true));
    options.append(nb::make_tuple("False", false));
    return options;
}

// the answer True to "Keep columns with missing values only" is dropna=False
nb::list dropna_options(Obj) {
    nb::list options;
    options.append(nb::make_tuple("True", false));
    options.append(nb::make_tuple("False", true));
    return options;
}

Obj aggregation_options(Obj) { return py_list(g("AGGREGATION_FUNCTIONS")); }

// Whether one of the view's rows chooses a column for the keyword `values`.
bool has_values_column(Obj view) {
    for (handle item : view.attr("config_items")) {
        Obj kwarg = builtin("getattr")(item.type(), "kwarg", none());
        if (equal(kwarg, nb::str("values")) && truthy(item.attr("is_valid")())) return true;
    }
    return false;
}

// Functions that pandas no longer knows by name, or cannot apply to a chosen Values
// column, are written as code of their own.
Obj aggregation_get_code(Obj self) {
    Obj value = self.attr("dropdown").attr("value");
    if (nb::isinstance<nb::str>(value)) {
        if (const char* code = tb::aggregation_code(text(value), has_values_column(self.attr("parent"))))
            return str(tb::kwarg_fragment(text(cls_attr(self, "kwarg")), code));
    }
    return super(AggFunc, self).attr("get_code")();
}

// ---------------------------------------------------------------- Tollbrin: layout and properties

void make_code_buttons(Obj self);  // the code outlet's, below

void tollbrin_init(Obj self, nb::kwargs kwargs) {
    super(Tollbrin, self).attr("__init__")(**kwargs);
    Obj hobrick = self.attr("hobrick");
    if (is_none(hobrick))
        raise(builtin("ValueError"), "Tollbrin needs a data frame manager: pass hobrick= (or df=)");
    self.attr("symbols") = hobrick.attr("symbols");
    make_code_buttons(self);
    self.attr("initialize_view")();
}

Obj vbox(Obj children = nb::list()) { return widgets().attr("VBox")(children); }
Obj hbox(Obj children = nb::list()) { return widgets().attr("HBox")(children); }

void initialize_view(Obj self) {
    Obj df = self.attr("hobrick").attr("get_current_df")();
    self.attr("df") = df;
    self.attr("old_df_columns") = py_list(df.attr("columns"));
    // as tall as fifteen of the view's spacers, as one empty box: a box that holds one widget
    // several times fails to draw in the page when it is drawn again while a widget drawn
    // beside it (a select) is still loading
    Obj big_spacer = vbox();
    big_spacer.attr("layout").attr("min_height") =
        "calc(15 * " + text(self.attr("spacer").attr("layout").attr("min_height")) + ")";
    self.attr("big_spacer") = big_spacer;
    self.attr("top_notification_outlet") = vbox();
    Obj pivot_outlet = hbox();
    pivot_outlet.attr("add_class")("quorvex-pivot-html");
    self.attr("pivot_outlet") = pivot_outlet;
    self.attr("code_outlet") = vbox();
    // The render counter keeps running across resets: a job started before one
    // never finds its number current afterwards.
    if (!hasattr(self, "_current_render_id")) self.attr("_current_render_id") = 0;
    self.attr("rendered_config_classes") = nb::list();
    self.attr("config_items") = nb::list();
    Obj search = hbox();
    search.attr("add_class")("quorvex-overflow-visible");
    self.attr("config_outlet_for_search") = search;
    Obj items = vbox();
    items.attr("add_class")("quorvex-overflow-visible");
    self.attr("config_outlet_for_items") = items;
    // one "Add property" select until the view starts over: a property added changes its options,
    // so that a pick the page sends before it heard of the change is read as shown
    self.attr("label") = widgets().attr("HTML")(
        "value"_a = "Add property:", "layout"_a = widgets().attr("Layout")("width"_a = g("LABEL_WIDTH")));
    self.attr("config_search") =
        g("Singleselect")("placeholder"_a = "Add property", "focus_after_init"_a = true, "width"_a = "lg",
                          "set_soft_value"_a = false, "on_change"_a = self.attr("_config_search_changed"));
    self.attr("_render_config_search")();
    self.attr("update_output")();
}

void tollbrin_render(Obj self) {
    self.attr("set_title")("Pivot Table");
    self.attr("set_content")(self.attr("top_notification_outlet"), self.attr("config_outlet_for_items"),
                             self.attr("config_outlet_for_search"), self.attr("code_outlet"),
                             self.attr("pivot_outlet"));
    self.attr("update_output")();
    self.attr("_update_top_notification_outlet")();
}

// The search offers the properties not added yet, in catalogue order, and is left out
// once every one is added.
void render_config_search(Obj self) {
    Obj added = self.attr("rendered_config_classes");
    nb::list offer;
    for (handle cls : g("PIVOT_CONFIGS"))
        if (!contains(added, cls)) offer.append(nb::make_tuple(cls.attr("name"), cls));
    Obj search = self.attr("config_search");
    // the property just picked is added: the placeholder again, and the whole offer listed
    search.attr("value") = none();
    search.attr("clear_search")();
    search.attr("options") = offer;
    nb::list children;
    if (len(offer) > 0) {
        children.append(self.attr("label"));
        children.append(search);
    }
    replace_children(self, self.attr("config_outlet_for_search"), children);
}

void config_search_changed(Obj self, Obj) {
    Obj config_class = self.attr("config_search").attr("value");
    if (!is_none(config_class)) self.attr("_add_config")(config_class);
}

// A property is added whole (`run_whole`): stopped between noting its class and showing its row,
// the view would hold a class with no row, which the search no longer offers.
void add_config(Obj self, Obj config_class, Obj was_added_automatically) {
    run_whole([&] {
        self.attr("rendered_config_classes").attr("append")(config_class);
        Obj item = config_class(self, "was_added_automatically"_a = was_added_automatically);
        self.attr("config_items").attr("append")(item);
        self.attr("_render_config_outlet")();
        self.attr("_render_config_search")();
    });
}

void remove_config(Obj self, Obj item) {
    Obj items = self.attr("config_items");
    if (!contains(items, item)) return;
    items.attr("remove")(item);
    Obj classes = self.attr("rendered_config_classes");
    Obj cls = nb::borrow(item.type());
    if (!contains(classes, cls)) return;
    run_whole([&] {  // as a property is added
        classes.attr("remove")(cls);
        self.attr("_render_config_outlet")();
        self.attr("_render_config_search")();
    });
    self.attr("update_output")();
}

void render_config_outlet(Obj self, nb::args, nb::kwargs) {
    Obj items = self.attr("config_items");
    for (handle item : items) item.attr("render")();
    replace_children(self, self.attr("config_outlet_for_items"), py_list(items));  // a removed row closes
}

bool df_columns_did_change(Obj self) {
    Obj current = py_list(self.attr("hobrick").attr("get_current_df")().attr("columns"));
    return !equal(current, Obj(self.attr("old_df_columns")));
}

void reset_clicked(Obj self, Obj) { self.attr("reset_view")(); }

Obj reset_button(Obj self) {
    return g("Button")("Reset UI", "on_click"_a = partial("reset_clicked", &reset_clicked, self));
}

void update_top_notification_outlet(Obj self) {
    nb::list children;
    if (truthy(self.attr("_df_columns_did_change")())) {
        children.append(g("notification")(tb::CHANGED_COLUMNS_BANNER));
        children.append(reset_button(self));
        children.append(widgets().attr("HTML")("<br>"));
    }
    replace_children(self, self.attr("top_notification_outlet"), children);
}

// The view starts over with new parts: the old ones (its outlets with the property rows, the
// "Add property" select with its label, the spacer) and the box that showed them close once
// the new ones are shown. A start that does not complete (the Interrupt, as a cell's code
// resets the view) is a build: the new parts the view does not hold close, and so do the old
// ones it holds no more; those it still holds and shows stay.
void reset_view(Obj self) {
    nb::list replaced;
    for (const char* part : {"top_notification_outlet", "config_outlet_for_items", "config_outlet_for_search",
                             "code_outlet", "pivot_outlet", "big_spacer", "label", "config_search"})
        replaced.append(self.attr(part));
    Obj get_content = builtin("getattr")(self.attr("outlet"), "get_content", none());
    if (!is_none(get_content)) replaced.append(get_content());
    try {
        with_context(g("building")(), [&] {
            self.attr("initialize_view")();
            self.attr("render")();
        });
    } catch (nb::python_error&) {
        g("close_replaced")(*replaced, "keep"_a = nb::make_tuple(self));
        throw;
    }
    g("close_replaced")(*replaced, "keep"_a = nb::make_tuple(self));
}

nb::dict get_metainfos(Obj self) {
    nb::dict infos;
    for (handle item : self.attr("config_items")) {
        std::string key = std::string(tb::METAINFO_PREFIX) + text(item.type().attr("__name__"));
        infos[key.c_str()] = true;
    }
    return infos;
}

void test_set(Obj self, const char* class_name, Obj names) {
    self.attr("config_search").attr("value") = g(class_name);
    Obj last = item(Obj(self.attr("config_items")), Py_ssize_t(-1));
    last.attr("columns_list").attr("value") = names;
}
void test_set_columns(Obj self, Obj column_names) { test_set(self, "Columns", column_names); }
void test_set_rows(Obj self, Obj row_names) { test_set(self, "Rows", row_names); }

// ---------------------------------------------------------------- Tollbrin: code and evaluation

// While an evaluation job runs, the trial run's answer is kept for the job's own
// view, frame, frame name and keyword code: the code outlet that the job fills
// asks for the same code again and need not pivot the first rows a second time.
struct TrialMemo {
    handle view;
    Obj df;
    std::string name, kwargs_code;
    bool answer = false;
    bool filled = false;
};
thread_local TrialMemo* trial_memo = nullptr;  // the job's own thread only

class TrialMemoScope {
public:
    explicit TrialMemoScope(handle view) : previous_(trial_memo) {
        memo_.view = view;
        trial_memo = &memo_;
    }
    ~TrialMemoScope() { trial_memo = previous_; }

private:
    TrialMemo memo_;
    TrialMemo* previous_;
};

Obj get_code(Obj self) {
    std::string kwargs_code, method_code;
    for (handle item : self.attr("config_items")) {
        if (!truthy(item.attr("is_valid")())) continue;
        if (truthy(item.attr("is_kwarg")())) kwargs_code += text(item.attr("get_code")());
        if (truthy(item.attr("is_method")())) method_code += text(item.attr("get_code")());
    }
    Obj hobrick = self.attr("hobrick");
    Obj name = hobrick.attr("get_current_df_name")();
    std::string name_text = text(name);
    TrialMemo* memo = trial_memo && same(trial_memo->view, self) ? trial_memo : nullptr;
    Obj df = memo ? Obj(hobrick.attr("get_current_df")()) : none();
    bool series;
    if (memo && memo->filled && same(memo->df, df) && memo->name == name_text && memo->kwargs_code == kwargs_code) {
        series = memo->answer;
    } else {
        try {
            series = truthy(self.attr("_tollbrin_returns_a_series")(name, str(kwargs_code)));
        } catch (nb::python_error&) {
            // a trial stopped by the kernel's Interrupt gives the form a failed trial gives: the
            // code outlet the job fills afterwards shows it, and does not run the trial again
            if (memo) *memo = TrialMemo{memo->view, df, name_text, kwargs_code, false, true};
            throw;
        }
        if (memo) *memo = TrialMemo{memo->view, df, name_text, kwargs_code, series, true};
    }
    return str(tb::pivot_code(name_text, kwargs_code, series, method_code));
}

bool returns_a_series(Obj self, Obj df_name, Obj kwargs_code) {
    Obj hobrick = self.attr("hobrick");
    Obj names = py_copy(hobrick.attr("symbols"));
    set_item(names, "pd", g("pd"));
    set_item(names, df_name, hobrick.attr("get_current_df")());
    try {
        Obj result = eval(str(tb::trial_expression(text(df_name), text(kwargs_code))), names, names);
        return isinstance(result, g("pd").attr("Series"));
    } catch (nb::python_error& e) {
        // the kernel's Interrupt stops the work the trial runs in: the evaluation's job, which
        // then says that it stopped, or the caller's work this runs inline in
        if (e.matches(PyExc_KeyboardInterrupt)) throw;
        return false;  // the trial only picks the form of the code
    }
}

// A value that is no text is shown by its printed form (a list, a tuple, a dict):
// the text it prints when that holds markup, else nothing (numbers keep their format).
Obj printed_with_markup(handle value) {
    if (nb::isinstance<nb::str>(value) || value.is_none()) return none();
    Obj printed = nb::str(value);
    return tb::needs_html_escape(lossless_utf8(printed)) ? printed : none();
}

Obj label_for_display(Obj label) {
    Obj printed = printed_with_markup(label);
    return is_none(printed) ? label : printed;
}

// Labels that are no text are left alone by the styler's escaping: those whose
// printed form holds markup are replaced by that text, which the escaping then sees.
void printed_labels(Obj styler, Obj data, const char* axis) {
    Obj labels = data.attr(axis);
    bool needed = false;
    if (isinstance(labels, g("pd").attr("MultiIndex"))) {
        for (handle level : labels.attr("levels"))
            for (handle label : level)
                if (!is_none(printed_with_markup(label))) needed = true;
    } else {
        for (handle label : labels)
            if (!is_none(printed_with_markup(label))) needed = true;
    }
    if (!needed) return;
    nb::dict rename;
    rename[axis] = function("label_for_display", &label_for_display);
    Obj shown = data.attr("rename")(**rename).attr(axis);
    data.attr(axis) = shown;
    styler.attr(axis) = shown;
}

// Labels and text cells of a shown styler are HTML-escaped: data is shown as text.
// The cells are escaped in the styler's own data (the pivot result, ours), before
// any formatter sees them, so a chosen precision still applies to the numbers and
// a later `format` call cannot undo the escaping.
void escape_for_display(Obj styler) {
    Obj data = styler.attr("data");
    Obj dtypes = py_list(data.attr("dtypes"));
    Py_ssize_t column = 0;
    for (handle dtype : dtypes) {
        if (text(dtype.attr("kind")) == "O") {
            nb::list values = nb::borrow<nb::list>(py_list(data.attr("iloc").attr("__getitem__")(
                nb::make_tuple(builtin("slice")(none()), nb::int_(column))).attr("tolist")()));
            bool changed = false;
            for (size_t i = 0; i < values.size(); ++i) {
                Obj v = values[i];
                if (!nb::isinstance<nb::str>(v)) v = printed_with_markup(v);
                if (is_none(v)) continue;
                std::string s = lossless_utf8(v);
                if (!tb::needs_html_escape(s)) continue;
                values[i] = str_from_utf8(tb::html_escape(s));
                changed = true;
            }
            if (changed) data.attr("isetitem")(column, values);
        }
        ++column;
    }
    printed_labels(styler, data, "index");
    printed_labels(styler, data, "columns");
    styler.attr("format_index")("escape"_a = "html", "axis"_a = 0);
    styler.attr("format_index")("escape"_a = "html", "axis"_a = 1);
    // the names of the axes (the chosen columns) are shown as they stand
    for (const char* axis : {"index", "columns"}) {
        Obj labels = data.attr(axis);
        nb::list names = nb::borrow<nb::list>(py_list(labels.attr("names")));
        bool changed = false;
        for (size_t i = 0; i < names.size(); ++i) {
            Obj name = names[i];
            if (!nb::isinstance<nb::str>(name)) continue;
            std::string s = lossless_utf8(name);
            if (!tb::needs_html_escape(s)) continue;
            names[i] = str_from_utf8(tb::html_escape(s));
            changed = true;
        }
        if (changed) labels.attr("names") = names;
    }
}

Obj evaluated_widget(Obj self) {
    Obj names = py_copy(self.attr("symbols"));
    Obj hobrick = self.attr("hobrick");
    Obj df = hobrick.attr("get_current_df")();
    set_item(names, hobrick.attr("get_current_df_name")(), df);
    nb::dict locals;
    locals["pd"] = g("pd");
    Obj shown = eval(self.attr("get_code")(), names, locals);
    if (isinstance(shown, g("Styler"))) {
        escape_for_display(shown);
        // The table is drawn here, so that a failure to draw it (a format the styler
        // refuses) is explained like any other, not lost in the notebook's formatter.
        Obj table = shown.attr("_repr_html_")();
        if (!is_none(table)) shown = g("HTML")(table);
    }
    Obj output = widgets().attr("Output")();
    output.attr("append_display_data")(shown);
    return output;
}

void evaluate_and_update(Obj self, Obj render_id) {
    if (!equal(Obj(self.attr("_current_render_id")), render_id)) return;
    TrialMemoScope memo(self);
    Obj result;
    std::optional<nb::python_error> interrupt;  // shown, then passed on to the caller
    try {
        result = evaluated_widget(self);
    } catch (nb::python_error& e) {
        // whatever the typed code raises is its error, a SystemExit of `exit()` too:
        // shown in place of "Loading ...", never an end of the job without a word
        while_handling(e, [&](Obj exc) {
            result = self.attr("_get_error_output")(exc);
            g("log_error")("catched error", self, "show error output", "error"_a = exc);
        });
        if (truthy(g("interrupts_the_caller")(e.value()))) interrupt.emplace(e);
    }
    if (equal(Obj(self.attr("_current_render_id")), render_id)) {
        replace_children(self, self.attr("pivot_outlet"), nb::make_tuple(result));
        self.attr("_render_code_outlet")();
    } else {
        g("close_replaced")(result);  // overtaken while it was made
    }
    if (interrupt) throw *interrupt;
}

void update_output(Obj self, nb::args, nb::kwargs) {
    Obj classes = self.attr("rendered_config_classes");
    // every request moves the counter, the hint too: no older job may overwrite it
    Obj next_id = Obj(self.attr("_current_render_id")) + nb::int_(1);
    if (!contains(classes, g("Columns")) && !contains(classes, g("Rows"))) {
        replace_children(self, self.attr("pivot_outlet"),
                         nb::make_tuple(g("notification")(tb::HINT_COLUMNS_OR_ROWS), self.attr("big_spacer")));
        replace_children(self, self.attr("code_outlet"), nb::list());
        self.attr("_current_render_id") = next_id;
        return;
    }
    replace_children(self, self.attr("pivot_outlet"),
                     nb::make_tuple(widgets().attr("HTML")("Loading ..."), self.attr("big_spacer")));
    self.attr("_current_render_id") = next_id;
    g("execute_asynchronously")(partial("evaluate_and_update", &evaluate_and_update, self), next_id);
}

// ---------------------------------------------------------------- Tollbrin: code outlet

void copy_clicked(Obj self, Obj) { g("log_action")("export", self, "click copy code"); }

void toggle_hide_or_show(Obj self, Obj) {
    mod.set("SHOW_CODE", nb::bool_(!truthy(g("SHOW_CODE"))));
    self.attr("_render_code_outlet")();
}

// The code's buttons, made once for the view: each table gives them its code and label, so a
// click never meets them while they are being replaced.
void make_code_buttons(Obj self) {
    Obj copy = g("CopyButton")("copy_string"_a = "", "style"_a = "primary",
                               "on_click"_a = partial("copy_clicked", &copy_clicked, self));
    Obj toggle = g("Button")("on_click"_a = partial("toggle_hide_or_show", &toggle_hide_or_show, self),
                             "description"_a = "Show code");
    self.attr("copy_button") = copy;
    self.attr("code_toggle") = toggle;
    self.attr("code_buttons") = widgets().attr("HBox")(nb::make_tuple(copy, toggle));
}

void render_code_outlet(Obj self) {
    Obj code = self.attr("get_code")();
    bool show = truthy(g("SHOW_CODE"));
    self.attr("copy_button").attr("copy_string") = code;
    self.attr("code_toggle").attr("description") = show ? "Hide code" : "Show code";
    nb::list children;
    children.append(self.attr("code_buttons"));
    if (show) children.append(self.attr("_get_widget_with_code")(code));
    replace_children(self, self.attr("code_outlet"), children);  // the code shown before closes
}

Obj get_widget_with_code(Obj self, Obj code_string) {
    Obj block = g("Markdown")(nb::str("\n```python\n") + nb::str(code_string) + nb::str("\n```\n"));
    Obj output = widgets().attr("Output")();
    output.attr("append_display_data")(block);
    output.attr("add_class")("quorvex-output-wrap-text");
    return output;
}

// ---------------------------------------------------------------- Tollbrin: error explanations

Obj get_error_output(Obj self, Obj exception) {
    if (truthy(g("stopped_by_the_interrupt")(exception)))
        return g("stopped_notice")(g("STOPPED_MESSAGE"), exception);
    std::string message = text(g("exception_text")(exception));
    auto is = [&](const char* name) { return isinstance(exception, builtin(name)); };
    switch (tb::explain(message, is("TypeError"), is("KeyError"), is("ValueError"), has_values_column(self))) {
        case tb::Explanation::NonNumericAggregation:
            return g("notification")(g("ERROR_MESSAGE_NONNUMERIC_AGGREGATION"), "type"_a = "error");
        case tb::Explanation::NonNumericWithoutValues:
            return g("notification")(g("ERROR_MESSAGE_NONNUMERIC_AGGREGATION_WITHOUT_VALUES"), "type"_a = "error");
        case tb::Explanation::MissingColumn:
            if (truthy(self.attr("_df_columns_did_change")())) {
                Obj explanation =
                    g("notification")(g("ERROR_MESSAGE_COLUMN_DOES_NOT_EXIST_ANYMORE"), "type"_a = "info");
                return vbox(nb::make_tuple(explanation, reset_button(self)));
            }
            break;
        case tb::Explanation::MultipleDimensions:
            return g("notification")(g("ERROR_MESSAGE_COLUMN_IN_MULTIPLE_DIMENSIONS"), "type"_a = "error");
        case tb::Explanation::StackTrace:
            break;
    }
    return self.attr("_get_stacktrace")(exception);
}

Obj get_stacktrace(Obj self, Obj exception) {
    Obj output = widgets().attr("Output")();
    output.attr("add_class")("quorvex-output-wrap-text");
    Obj err = output.attr("append_stderr");
    err(tb::STACKTRACE_HINT);
    err(tb::GAP);
    err(g("exception_line")(exception));
    err(tb::GAP);
    try {
        Obj code = self.attr("get_code")();
        err(tb::CODE_HEADING);
        err(tb::RULE);
        err(code);
        err(tb::GAP);
    } catch (nb::python_error&) {
        // the code section is left out; the evaluation error is still the one handled
    }
    err(tb::TRACE_HEADING);
    err(tb::RULE);
    err(g("traceback_text")());  // of the exception being handled
    return output;
}

// ---------------------------------------------------------------- classes from the catalogue

const std::map<tb::Kind, const char*> KIND_BASE{
    {tb::Kind::TextKwarg, "TextfieldKwargsItem"},         {tb::Kind::TextMethod, "TextfieldMethodItem"},
    {tb::Kind::MultipleColumns, "MultipleColumnsKwargsItem"}, {tb::Kind::Boolean, "BooleanKwargsItem"},
    {tb::Kind::StringChoice, "SingleStringChoiceKwargsItem"}, {tb::Kind::ColumnName, "SingleColumnNameKwargsItem"},
};

Obj property_class(const tb::Property& p) {
    Class c(mod, p.class_name, {g(KIND_BASE.at(p.kind))});
    c.attr("name", nb::str(p.name));
    if (p.kwarg) c.attr("kwarg", nb::str(p.kwarg));
    if (p.code) c.attr("code", nb::str(p.code));
    if (p.placeholder) c.attr("placeholder", nb::str(p.placeholder));
    if (p.value) c.attr("value", nb::str(p.value));
    if (p.has_string_value >= 0) c.attr("has_string_value", nb::bool_(p.has_string_value == 1));
    std::string name = p.class_name;
    if (name == "Dropna") c.def("_get_options", &dropna_options);
    if (name == "AggFunc_AggregationFunction") {
        c.def("_get_options", &aggregation_options);
        c.def("get_code", &aggregation_get_code);
    }
    return c.finish();
}

void define_properties_of(tb::Kind kind) {
    for (const auto& p : tb::PROPERTIES) {
        if (p.kind != kind) continue;
        Obj cls = property_class(p);
        if (std::string(p.class_name) == "AggFunc_AggregationFunction") AggFunc = cls.release();
    }
}

Obj abstract_name() { return nb::str(tb::ABSTRACT); }

}  // namespace

NB_MODULE(tollbrin, m) {
    mod = init_module(m);
    mod.set("pd", import("pandas"));
    mod.set("widgets", import("ipywidgets"));
    mod.set("Markdown", import_from("IPython.display", "Markdown"));
    mod.set("HTML", import_from("IPython.display", "HTML"));
    mod.set("Styler", import_from("pandas.io.formats.style", "Styler"));
    for (const char* name : {"string_to_code", "TabViewable", "log_action", "log_error", "execute_asynchronously",
                             "notification", "exception_text", "exception_line", "traceback_text"})
        mod.set(name, import_from("quorvex.helper", name));
    for (const char* name : {"interrupts_the_caller", "run_user_code"})
        mod.set(name, import_from("quorvex.helper.utils", name));
    for (const char* name : {"stopped_by_the_interrupt", "stopped_notice"})
        mod.set(name, import_from("quorvex.helper.gui_outlets", name));
    for (const char* name : {"replace_children", "close_replaced"})
        mod.set(name, import_from("quorvex.helper.replaced", name));
    mod.set("building", import_from("quorvex.helper.closing", "building"));
    for (const char* name : {"Multiselect", "Singleselect", "Text", "CloseButton", "CopyButton", "Button"})
        mod.set(name, import_from("quorvex.widgets", name));

    mod.set("CONFIG_TYPE_KWARGS", nb::str(tb::CONFIG_TYPE_KWARGS));
    mod.set("CONFIG_TYPE_METHOD", nb::str(tb::CONFIG_TYPE_METHOD));
    mod.set("CONFIG_TYPE_HINT", nb::str(tb::CONFIG_TYPE_HINT));
    mod.set("LABEL_WIDTH", nb::str(tb::LABEL_WIDTH));
    mod.set("SHOW_CODE", nb::bool_(true));
    mod.set("ERROR_MESSAGE_NONNUMERIC_AGGREGATION", nb::str(tb::ERROR_MESSAGE_NONNUMERIC_AGGREGATION));
    mod.set("ERROR_MESSAGE_NONNUMERIC_AGGREGATION_WITHOUT_VALUES",
            nb::str(tb::ERROR_MESSAGE_NONNUMERIC_AGGREGATION_WITHOUT_VALUES));
    mod.set("ERROR_MESSAGE_COLUMN_DOES_NOT_EXIST_ANYMORE", nb::str(tb::ERROR_MESSAGE_COLUMN_DOES_NOT_EXIST_ANYMORE));
    mod.set("ERROR_MESSAGE_COLUMN_IN_MULTIPLE_DIMENSIONS", nb::str(tb::ERROR_MESSAGE_COLUMN_IN_MULTIPLE_DIMENSIONS));
    mod.set("STOPPED_MESSAGE", nb::str(tb::STOPPED_MESSAGE));
    nb::list aggregations;
    for (const auto& a : tb::AGGREGATIONS) aggregations.append(nb::make_tuple(a.label, a.value));
    mod.set("AGGREGATION_FUNCTIONS", builtin("tuple")(aggregations));

    ConfigItem = Class(mod, "ConfigItem", {g("widgets").attr("HBox")})
        .doc(CONFIG_ITEM_DOC)
        .def("__init__", &config_item_init, "parent"_a, "args"_a, "was_added_automatically"_a = false, "kwargs"_a)
        .def("get_code", &abstract, "TO BE OVERRIDEN")
        .def("get_type", &abstract, "TO BE OVERRIDEN")
        .def("render_again", &render_again_nothing)
        .def("set_content", &config_item_set_content, "embeddables"_a, "kwargs"_a)
        .def("is_valid", &config_item_is_valid)
        .def("is_kwarg", &config_item_is_kwarg)
        .def("is_method", &config_item_is_method)
        .def("render", &config_item_render)
        .finish()
        .release();

    TextfieldKwargsItem = Class(mod, "TextfieldKwargsItem", {ConfigItem})
        .doc(TEXTFIELD_KWARGS_DOC)
        .attr("name", abstract_name())
        .attr("kwarg", abstract_name())
        .attr("placeholder", nb::str(""))
        .attr("value", nb::str(""))
        .attr("has_string_value", nb::bool_(false))
        .def("__init__", &textfield_init, "args"_a, "kwargs"_a)
        .def("get_code", &textfield_kwargs_get_code)
        .def("get_type", &get_type_kwargs)
        .finish()
        .release();
    define_properties_of(tb::Kind::TextKwarg);

    TextfieldMethodItem = Class(mod, "TextfieldMethodItem", {TextfieldKwargsItem})
        .doc("A base class for method items that require text input")
        .attr("code", abstract_name())
        .def("get_type", &get_type_method)
        .def("get_code", &textfield_method_get_code)
        .finish()
        .release();
    define_properties_of(tb::Kind::TextMethod);

    MultipleColumnsKwargsItem = Class(mod, "MultipleColumnsKwargsItem", {ConfigItem})
        .doc("A base class for kwarg items that require multiple columns of the Dataframe as input")
        .attr("name", abstract_name())
        .attr("kwarg", abstract_name())
        .attr("placeholder", nb::str("Choose columns"))
        .def("__init__", &multiple_columns_init, "args"_a, "kwargs"_a)
        .def("get_code", &multiple_columns_get_code)
        .def("get_type", &get_type_kwargs)
        .def("_get_options", &parent_columns)
        .finish()
        .release();
    define_properties_of(tb::Kind::MultipleColumns);

    SingleChoiceKwargsItem = Class(mod, "SingleChoiceKwargsItem", {ConfigItem})
        .doc("A base class for kwarg items that require a single choice as input")
        .attr("name", abstract_name())
        .attr("kwarg", abstract_name())
        .attr("placeholder", nb::str("Choose option"))
        .attr("has_string_value", nb::bool_(false))
        .attr("set_soft_value", nb::bool_(false))
        .def("__init__", &single_choice_init, "args"_a, "kwargs"_a)
        .def("render_again", &single_choice_render_again)
        .def("get_code", &single_choice_get_code)
        .def("get_type", &get_type_kwargs)
        .def("_get_options", &abstract)
        .finish()
        .release();

    Class(mod, "BooleanKwargsItem", {SingleChoiceKwargsItem})
        .attr("placeholder", nb::str("Choose state"))
        .def("_get_options", &boolean_options)
        .finish();
    define_properties_of(tb::Kind::Boolean);

    Class(mod, "SingleStringChoiceKwargsItem", {SingleChoiceKwargsItem})
        .attr("has_string_value", nb::bool_(true))
        .finish();
    define_properties_of(tb::Kind::StringChoice);

    Class(mod, "SingleColumnNameKwargsItem", {g("SingleStringChoiceKwargsItem")})
        .doc("A base class for kwarg items that require a single column of the Dataframe as input")
        .attr("placeholder", nb::str("Choose column"))
        .def("_get_options", &parent_columns)
        .finish();
    define_properties_of(tb::Kind::ColumnName);

    nb::list offered;
    for (const char* name : tb::OFFER_ORDER) offered.append(g(name));
    mod.set("PIVOT_CONFIGS", offered);

    Tollbrin = Class(mod, "Tollbrin", {g("TabViewable")})
        .doc("A view to create a Tollbrin")
        .def("__init__", &tollbrin_init, "kwargs"_a)
        .def("initialize_view", &initialize_view)
        .def("render", &tollbrin_render)
        .def("_render_config_search", &render_config_search)
        .def("_config_search_changed", &config_search_changed, "_"_a = none())
        .def("_add_config", &add_config, "config_class"_a, "was_added_automatically"_a = false)
        .def("remove_config", &remove_config, "item"_a)
        .def("_render_config_outlet", &render_config_outlet, "args"_a, "kwargs"_a)
        .def("_df_columns_did_change", &df_columns_did_change)
        .def("_update_top_notification_outlet", &update_top_notification_outlet)
        .def("reset_view", &reset_view)
        .def("get_metainfos", &get_metainfos)
        .def("test_set_columns", &test_set_columns, "column_names"_a)
        .def("test_set_rows", &test_set_rows, "row_names"_a)
        .def("get_code", &get_code)
        .def("_tollbrin_returns_a_series", &returns_a_series, "df_name"_a, "kwargs_code"_a)
        .def("update_output", &update_output, "args"_a, "kwargs"_a)
        .def("_render_code_outlet", &render_code_outlet)
        .def("_get_widget_with_code", &get_widget_with_code, "code_string"_a)
        .def("_get_error_output", &get_error_output, "exception"_a)
        .def("_get_stacktrace", &get_stacktrace, "exception"_a)
        .finish()
        .release();
}
