// quorvex.helper.seldane: the base classes of the interface.
//
// Viewable (anything shown in an outlet), TabViewable (a view living in a tab),
// Transformation (a form that writes pandas code and hands the step to the data
// frame manager), Loader (code that creates a new frame and opens the interface
// over it), TabSection (the tabbed main container) and OutletManager (its pool
// of empty boxes). All of them are ordinary Python classes: the package and
// plugin authors subclass them, so every internal call goes through `self`.
#include <qvx/frames.hpp>
#include <qvx/pyclass.hpp>

#include <qvx/pysource.hpp>

#include "interrupts.hpp"
#include "reach.hpp"
#include "walk.hpp"
#include "rules.hpp"

using namespace qvx;

namespace {

Module mod;

// The classes as created, for cooperative super() calls: like the __class__ cell
// of a Python method they stay the defining class when a module global is
// rebound (a subclass patched in under the same name would otherwise make
// super() skip nothing and recurse). Strong references, kept for the
// interpreter's life.
struct {
    handle Viewable, TabViewable, Transformation, Loader, TabSection, OutletManager;
} defined;

Obj g(const char* name) { return mod.get(name); }
Obj py_str(const std::string& s) { return str_from_utf8(s); }
Obj widget(const char* name) { return g("widgets").attr(name); }

template <class... A>
nb::list list_of(A&&... items) {
    nb::list l;
    (l.append(std::forward<A>(items)), ...);
    return l;
}

nb::list list_from(nb::args items) {
    nb::list l;
    for (handle h : items) l.append(h);
    return l;
}

// `raise QuorvexError(message)`
[[noreturn]] void raise_user_error(Obj message) { raise(g("QuorvexError"), message); }

// The error of an invalid new frame name, shared by transformations and loaders.
void if_new_df_name_is_invalid_raise_error(Obj self) {
    Obj name = self.attr("_get_new_df_name")();
    if (truthy(name.attr("isidentifier")())) return;
    Obj escaped = import_from("html", "escape")(name);
    raise_user_error(py_str(seldane::invalid_df_name_message(text(escaped))));
}

// Transformation.execute and Loader.execute: directly in the caller while the
// environment says so, else through the decorated method (loader and error modal).
void execute(Obj self, nb::args args, nb::kwargs kwargs) {
    if (truthy(g("env").attr("DEACTIVATE_ASYNC_CALLS")))
        self.attr("_execute_internal")(self, *args, **kwargs);
    else
        self.attr("_execute_asynchronously_and_with_error_catching")(self, *args, **kwargs);
}

Obj execute_asynchronously_and_with_error_catching(Obj self, nb::args args, nb::kwargs kwargs) {
    return self.attr("_execute_internal")(*args, **kwargs);
}

// ================================================================== code placeholders

// `code` with the names given as keys of `names` (text to text) replaced where
// they stand as names in the code: never inside string literals or comments.
Obj rename_identifiers(Obj code, nb::dict names) {
    std::unordered_map<std::string, std::string> renames;
    for (auto [key, value] : names) renames[lossless_utf8(key)] = lossless_utf8(value);
    return str_from_utf8(qvx::pysource::rename_identifiers(lossless_utf8(code), renames));
}

// ================================================================== Viewable

void viewable_render(Obj self) { raise_not_implemented(); }

Obj viewable_get_exception_message(Obj self, Obj exception) { return none(); }

// Every subclass of Viewable constructs as a build when a cell's code constructs it: a
// construction that does not complete (the kernel's Interrupt, an error) closes what it made, and
// the viewable ends with it (quorvex.cell_outputs' `constructed_whole`). The base's own
// constructor stays as it is, with its shared defaults.
void viewable_init_subclass(Obj subclass) {
    super(defined.Viewable, subclass).attr("__init_subclass__")();
    g("constructed_whole")(subclass);
}

void viewable_init(Obj self, nb::args any_positional_arguments, Obj hobrick, Obj df, Obj symbols,
                   nb::kwargs kwargs) {
    if (len(any_positional_arguments) > 0) {
        std::string cls = text(self.attr("__class__").attr("__name__"));
        raise(builtin("ValueError"), py_str(seldane::keyword_only_message(cls)));
    }
    if (!is_none(df)) {
        if (!isinstance(df, g("pd").attr("DataFrame")))
            raise(builtin("ValueError"),
                  nb::str("The df keyword-argument needs to be a pandas.DataFrame or None but it is a ") +
                      nb::str(builtin("type")(df)));
        Obj Hobrick = import_from("quorvex.hobrick", "Hobrick");
        hobrick = Hobrick(df, "symbols"_a = symbols);
    }
    self.attr("hobrick") = hobrick;
    self.attr("kwargs") = kwargs;
    self.attr("spacer") = g("VSpace")("lg");
    self.attr("_did_render_callbacks") = widget("CallbackDispatcher")();
}

// Runs a render of `self`: an exception is shown in the error modal of the
// viewable's outlet (the user sees it in the interface, not only in a log) and
// then goes on to the caller.
template <class Body>
void showing_render_errors(Obj self, Body&& body) {
    try {
        body();
    } catch (nb::python_error& e) {
        try {
            g("show_error")(self, self.attr("outlet"), e.value());
        } catch (nb::python_error&) {
            // the render's error is the one to report
        }
        throw;
    }
}

void viewable_start_render_lifecycle(Obj self, nb::args args, nb::kwargs kwargs) {
    showing_render_errors(self, [&] { self.attr("render")(*args, **kwargs); });
    g("log_view")("views", self, "render view");
    self.attr("_did_render_callbacks")(self);
}

void viewable_setup_outlet(Obj self, Obj outlet, nb::args args, Obj push, nb::kwargs kwargs) {
    self.attr("outlet") = outlet;
    if (truthy(push))
        self.attr("outlet").attr("push_view")(self);
    else
        self.attr("outlet").attr("show_view")(self);
    try {
        self.attr("_start_render_lifecycle")(*args, **kwargs);
    } catch (nb::python_error&) {
        self.attr("outlet").attr("show")();  // the outlet shows the error modal of the failed render
        throw;
    }
    self.attr("outlet").attr("show")();
}

void viewable_on_did_render(Obj self, Obj callback, Obj remove) {
    self.attr("_did_render_callbacks").attr("register_callback")(callback, "remove"_a = remove);
}

void viewable_render_in(Obj self, Obj outlet, nb::args args, nb::kwargs kwargs) {
    self.attr("_setup_outlet")(outlet, *args, **kwargs);
}

void viewable_add_to(Obj self, Obj outlet, nb::args args, nb::kwargs kwargs) {
    if (kwargs.contains("push"))
        raise(builtin("TypeError"), nb::str("_setup_outlet() got multiple values for keyword argument 'push'"));
    kwargs["push"] = true;
    self.attr("_setup_outlet")(outlet, *args, **kwargs);
}

void viewable_update(Obj self) {
    if (truthy(self.attr("is_displayed")())) self.attr("_start_render_lifecycle")();
}

void viewable_set_content(Obj self, nb::args embeddables, nb::kwargs kwargs) {
    self.attr("outlet").attr("set_content")(widget("VBox")(list_from(embeddables)));
}

void viewable_set_title(Obj self, Obj title) { self.attr("outlet").attr("set_title")(title); }

void viewable_hide(Obj self) { self.attr("outlet").attr("hide")(); }

Obj viewable_is_displayed(Obj self) { return self.attr("outlet").attr("does_display")(self); }

Obj viewable_is_visible(Obj self) {
    Obj displayed = self.attr("is_displayed")();
    if (!truthy(displayed)) return displayed;
    return self.attr("outlet").attr("is_visible")();
}

Obj viewable_get_df(Obj self) {
    if (is_none(self.attr("hobrick")))
        raise_user_error(nb::str("get_df() is not available because this viewable does not have a DataframeManager"));
    return self.attr("hobrick").attr("get_current_df")();
}

// ================================================================== TabViewable

void tab_viewable_init(Obj self, nb::args args, Obj parent_tabs, nb::kwargs kwargs) {
    super(defined.TabViewable, self).attr("__init__")(*args, **kwargs);
    self.attr("parent_tabs") = parent_tabs;
    self.attr("_df_is_outdated") = false;
}

void tab_viewable_df_did_change(Obj self) { self.attr("_df_is_outdated") = true; }

void tab_viewable_tab_got_selected(Obj self) {
    if (truthy(self.attr("_df_is_outdated"))) {
        self.attr("_df_is_outdated") = false;
        showing_render_errors(self, [&] { self.attr("render")(); });
    }
}

void tab_viewable_render_in(Obj self, Obj outlet) {
    if (isinstance(outlet, g("Window")))
        super(defined.TabViewable, self).attr("render_in")(outlet);
    else
        outlet.attr("add_tab")(self);
}

void tab_viewable_set_content(Obj self, nb::args embeddables, nb::kwargs kwargs) {
    Obj box = widget("VBox")(list_from(embeddables));
    box.attr("add_class")("quorvex-min-height-for-tab-viewables");
    self.attr("outlet").attr("set_content")(box);
}

// What a cell shows of a view, a step or a loader is a build: one that does not complete (an
// error, the kernel's Interrupt) closes what it made (quorvex.helper.closing's `building`), and
// the viewable shown, made before it, ends with it unless something holds it.
template <class Body>
void as_a_build(Obj viewable, Body&& body) {
    with_context(import_from("quorvex.helper.closing", "building")("ending"_a = list_of(viewable)),
                 std::forward<Body>(body));
}

void tab_viewable_ipython_display(Obj self, nb::args, nb::kwargs) {
    as_a_build(self, [&] {
        Obj Wrangler = import_from("quorvex.wrangler", "Wrangler");
        Obj hobrick = self.attr("hobrick");
        Obj tab_section = g("TabSection")(hobrick);
        tab_section.attr("add_tab")(Wrangler("hobrick"_a = hobrick, "parent_tabs"_a = tab_section),
                                    "closable"_a = false);
        tab_section.attr("add_tab")(self, "closable"_a = false);
        g("display")(tab_section);
        g("note_cell_output")(tab_section);
    });
}

// ================================================================== Transformation: form

void transformation_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(defined.Transformation, self).attr("__init__")(*args, **kwargs);
    self.attr("result") = none();
    self.attr("_qvx_transformation_insight_outlet") = widget("VBox")();
    self.attr("code_preview_outlet") = widget("HTML")();
    self.attr("code_preview_update_button") =
        g("Button")("icon"_a = "refresh", "on_click"_a = method_callback(self, "update_code_preview"));
    Obj spacer = self.attr("spacer");
    self.attr("code_preview_group") = widget("VBox")(list_of(
        spacer,
        widget("HBox")(list_of(self.attr("code_preview_update_button"), widget("HTML")("<b>Code preview:</b>"))),
        self.attr("code_preview_outlet")));
    self.attr("new_df_name_input") =
        g("Text")("value"_a = self.attr("get_name_of_df")(), "description"_a = "New dataframe name",
                  "on_change"_a = self.attr("_maybe_update_code_preview"), "width"_a = "lg", "execute"_a = self);
    self.attr("rename_df_group") = widget("VBox")(list_of(spacer, self.attr("new_df_name_input")));
    self.attr("new_column_name_input") =
        g("Text")("description"_a = "New column name", "on_change"_a = self.attr("_maybe_update_code_preview"),
                  "width"_a = "lg", "execute"_a = self);
    self.attr("rename_column_group") = widget("VBox")(list_of(spacer, self.attr("new_column_name_input")));
    self.attr("execute_button") = g("Button")("description"_a = "Execute", "style"_a = "primary",
                                              "on_click"_a = method_callback(self, "execute"));
    self.attr("on_did_render")(function("refresh_code_preview_after_render",
                                        [](Obj viewable) { viewable.attr("_maybe_update_code_preview")(); }));
}

void transformation_set_column(Obj self, Obj column) {
    self.attr("column") = column;
    self.attr("new_column_name_input").attr("value") = column;
}

Obj transformation_get_name_of_df(Obj self) { return self.attr("_get_old_df_name")(); }

Obj transformation_get_code_preview_value(Obj self) {
    // The code is shown as text: markup in it (comparisons, column names) stays literal.
    Obj code = import_from("html", "escape")(nb::str(self.attr("get_final_code")()));
    return nb::str("<code>") + code + nb::str("</code>");
}

void transformation_update_code_preview(Obj self, nb::args, nb::kwargs) {
    self.attr("code_preview_outlet").attr("value") = self.attr("_get_code_preview_value")();
}

void transformation_maybe_update_code_preview(Obj self, nb::args, nb::kwargs) {
    try {
        self.attr("update_code_preview")();
    } catch (nb::python_error&) {
        // an incomplete form or a subclass that cannot write its code yet keeps the old preview
    }
}

void transformation_set_content(Obj self, nb::args embeddables, nb::kwargs kwargs) {
    nb::list content = list_from(embeddables);
    content.append(self.attr("spacer"));
    content.append(self.attr("execute_button"));
    Obj box = widget("VBox")(content);
    Obj FocusBox = import_from("quorvex.widgets.focus_box", "FocusBox");
    self.attr("outlet").attr("set_content")(FocusBox(list_of(box)));
}

void transformation_ipython_display(Obj self, nb::args, nb::kwargs) {
    as_a_build(self, [&] {
        Obj Wrangler = import_from("quorvex.wrangler", "Wrangler");
        Obj hobrick = self.attr("hobrick");
        Obj tab_section = g("TabSection")(hobrick);
        Obj wrangler = Wrangler("hobrick"_a = hobrick, "parent_tabs"_a = tab_section);
        tab_section.attr("add_tab")(wrangler, "closable"_a = false);
        wrangler.attr("display_transformation")(self);
        g("display")(tab_section);
        g("note_cell_output")(tab_section);
    });
}

// ================================================================== Transformation: execution

// The instance stands in the manager's history, but not as its last step.
bool is_earlier_step(Obj self) {
    Obj hobrick = self.attr("hobrick");
    if (is_none(hobrick)) return false;
    Obj steps = hobrick.attr("transformations");
    size_t n = len(steps);
    for (size_t i = 0; i + 1 < n; ++i)
        if (same(item(steps, (Py_ssize_t) i), self)) return true;
    return false;
}

bool transformation_execute_internal(Obj self, nb::args, nb::kwargs) {
    self.attr("_if_new_df_name_is_invalid_raise_error")();
    if (!truthy(self.attr("_is_update")()) && is_earlier_step(self))
        raise_user_error(py_str(seldane::earlier_step_message()));
    // Editing the last step needs the frame before it, which the undo window may have dropped.
    if (truthy(self.attr("_is_update")()) && is_none(self.attr("get_df")()))
        raise_user_error(py_str(seldane::dropped_input_message()));
    if (!truthy(self.attr("is_valid_transformation")())) return false;
    Obj is_update = self.attr("_is_update")();

    nb::dict record;
    record["result_df"] = self.attr("get_result_df")();
    record["description"] = self.attr("get_description")();
    // The record keeps the code as it ran (without the indentation common to its
    // lines): the code export runs it at the left margin of the notebook cell.
    record["code"] = g("textwrap").attr("dedent")(self.attr("get_code")());
    record["type"] = self.attr("_get_type")();
    record["old_df_name"] = self.attr("_get_old_df_name")();
    record["new_df_name"] = self.attr("_get_new_df_name")();
    record["preview_columns_selection"] = self.attr("get_preview_columns_selection")();
    // The usage log and the manager read the record from `result`. The step is
    // logged before the hand-over, so a log that fails leaves the step out of the
    // history; when the log or the manager fails (the manager refuses the step, or
    // the step's export fails), the transformation keeps the record it had, so a
    // failed step changes nothing. From here on the step runs whole, to the end of its job: the
    // kernel's Interrupt no longer reaches it, so it never stops between the manager's history
    // and the user's names, nor says that it stopped once it has landed.
    seldane::hold_off_interrupts_to_the_end_of_the_job();
    Obj previous = self.attr("result");
    self.attr("result") = record;
    try {
        self.attr("_log_metainfos")("is_update"_a = is_update);
        // the step acts from the interface whose window shows it: its live code goes there
        Obj hobrick = self.attr("hobrick");
        with_context(hobrick.attr("acting_from")(self), [&] { hobrick.attr("update_transformation")(self); });
    } catch (nb::python_error&) {
        self.attr("result") = previous;
        throw;
    }
    // an edit's insight replaces the one before, which closes (the step's own parts stay)
    import_from("quorvex.helper.replaced", "replace_children")(self.attr("_qvx_transformation_insight_outlet"),
                                                               list_of(self.attr("get_transformation_insight")()),
                                                               "keep"_a = nb::make_tuple(self));
    return true;
}

void transformation_log_metainfos(Obj self, Obj is_update) {
    const char* action = truthy(is_update) ? "execute update" : "execute first time";
    Obj metainfos = self.attr("get_metainfos")();
    set_item(metainfos, "renamed_df", self.attr("df_was_renamed")());
    g("log_action")("transformation", item(self.attr("result"), "type"), action, **metainfos);
}

Obj transformation_get_metainfos(Obj self) { return nb::dict(); }

// An execution edits the step only while this instance is the manager's last
// step; a transformation that was undone, or whose hand-over failed, runs as a
// new step on the current frame.
bool transformation_is_update(Obj self) {
    if (is_none(self.attr("result"))) return false;
    Obj steps = self.attr("hobrick").attr("transformations");
    return len(steps) > 0 && same(item(steps, (Py_ssize_t) -1), self);
}

Obj transformation_get_old_df_name(Obj self) {
    Obj hobrick = self.attr("hobrick");
    if (truthy(self.attr("_is_update")())) return hobrick.attr("get_penultimate_df_name")();
    return hobrick.attr("get_current_df_name")();
}

Obj transformation_get_new_df_name(Obj self) { return self.attr("new_df_name_input").attr("value").attr("strip")(); }

Obj transformation_df_was_renamed(Obj self) {
    Obj old_name = self.attr("_get_old_df_name")();
    Obj new_name = self.attr("_get_new_df_name")();
    return nb::steal(PyObject_RichCompare(old_name.ptr(), new_name.ptr(), Py_NE));
}

bool transformation_is_valid_transformation(Obj self) { return true; }

Obj transformation_get_df(Obj self) {
    Obj hobrick = self.attr("hobrick");
    if (truthy(self.attr("_is_update")())) return hobrick.attr("get_penultimate_df")();
    return hobrick.attr("get_current_df")();
}

Obj transformation_get_final_code(Obj self) {
    Obj code = g("textwrap").attr("dedent")(self.attr("get_code")());
    Obj old_name = self.attr("_get_old_df_name")();
    Obj new_name = self.attr("_get_new_df_name")();
    return g("replace_code_placeholder")(code, "old_df_name"_a = old_name, "new_df_name"_a = new_name);
}

Obj transformation_eval_code(Obj self, Obj code) {
    Obj symbols = self.attr("hobrick").attr("symbols").attr("copy")();
    set_item(symbols, "pd", g("pd"));
    set_item(symbols, "np", g("np"));
    Obj old_name = self.attr("_get_old_df_name")();
    set_item(symbols, old_name, self.attr("get_df")());
    Obj user_code = g("replace_code_placeholder")(code, "old_df_name"_a = old_name);
    return g("run_user_code")(builtin("eval"), user_code, symbols, symbols);
}

Obj transformation_get_result_df(Obj self) {
    Obj symbols = self.attr("hobrick").attr("symbols").attr("copy")();
    set_item(symbols, "pd", g("pd"));
    set_item(symbols, "np", g("np"));
    // The code runs on a copy, so the manager's frame stays as it was.
    Obj df_copy = independent_copy(g("pd"), self.attr("get_df")());
    set_item(symbols, self.attr("_get_old_df_name")(), df_copy);
    Obj code = self.attr("get_final_code")();
    if (truthy(g("DEBUG_CODE"))) g("display")(code);
    g("run_user_code")(builtin("exec"), code, symbols, symbols);
    return item(symbols, self.attr("_get_new_df_name")());
}

Obj transformation_get_description(Obj self) { raise_not_implemented(); }

Obj transformation_get_code(Obj self) { raise_not_implemented(); }

Obj transformation_get_transformation_insight(Obj self) { return widget("VBox")(); }

Obj transformation_get_preview_columns_selection(Obj self) {
    if (truthy(self.attr("reset_preview_columns_selection")())) return none();
    return self.attr("hobrick").attr("get_preview_columns_selection")();
}

bool transformation_reset_preview_columns_selection(Obj self) { return false; }

Obj transformation_get_type(Obj self) { return builtin("type")(self).attr("__name__"); }

// ================================================================== Loader

void loader_init(Obj self, nb::args args, Obj symbols, Obj parent_outlet, nb::kwargs kwargs) {
    super(defined.Loader, self).attr("__init__")(*args, **kwargs);
    self.attr("symbols") = symbols;
    self.attr("_parent_outlet") = parent_outlet;
    self.attr("hobrick") = none();
    self.attr("new_df_name_input") =
        g("Text")("value"_a = self.attr("new_df_name_placeholder"), "description"_a = "Dataframe name",
                  "width"_a = "lg", "execute"_a = self);
    self.attr("new_df_name_group") = widget("VBox")(list_of(self.attr("spacer"), self.attr("new_df_name_input")));
    // the name field stands among the form's other fields, without the spacer's gap above it
    self.attr("new_df_name_group").attr("add_class")("quorvex-new-df-name-group");
    self.attr("execute_button") = g("Button")("description"_a = "Execute", "style"_a = "primary",
                                              "on_click"_a = method_callback(self, "execute"));
}

void loader_set_content(Obj self, nb::args embeddables, nb::kwargs kwargs) {
    // the form's labelled fields (the name field among them) start at one x
    import_from("quorvex.widgets", "align_field_labels")(*embeddables);
    super(defined.Loader, self).attr("set_content")(*embeddables, **kwargs);
}

// A loader binds its frame under a name that is free, or that still holds a frame quorvex
// bound there (one a loader made, a step's result), so that a loader cell runs again: a
// variable the user assigned is never replaced, as a step never replaces one.
void loader_if_new_df_name_is_taken_raise_error(Obj self, Obj name) {
    Obj symbols = self.attr("symbols");
    if (!truthy(symbols.attr("__contains__")(name))) return;
    if (truthy(import_from("quorvex.setup.user_symbols", "holds_bound_frame")(symbols, name))) return;
    Obj escaped = import_from("html", "escape")(name);
    raise_user_error(py_str(seldane::taken_df_name_message(text(escaped))));
}

void loader_execute_internal(Obj self, nb::args, nb::kwargs) {
    // The name becomes code that runs in the user's namespace: check it first.
    self.attr("_if_new_df_name_is_invalid_raise_error")();
    Obj name = self.attr("_get_new_df_name")();
    loader_if_new_df_name_is_taken_raise_error(self, name);
    Obj old_hobrick = self.attr("hobrick");
    Obj initial_user_code = is_none(old_hobrick) ? none() : old_hobrick.attr("get_initial_user_code")();
    Obj code = self.attr("get_final_code")();
    Obj frame = g("exec_code")(code, "symbols"_a = self.attr("symbols"), "result_name"_a = name,
                               "manipulate_symbols"_a = true);
    seldane::hold_off_interrupts_to_the_end_of_the_job();  // the frame is bound: its interface is made whole
    import_from("quorvex.setup.user_symbols", "note_bound_frame")(name, frame);
    Obj Hobrick = import_from("quorvex.hobrick", "Hobrick");
    Obj Wrangler = import_from("quorvex.wrangler", "Wrangler");
    self.attr("hobrick") = Hobrick(frame, self.attr("symbols"), "setup_code"_a = code, "df_name"_a = name,
                                   "initial_user_code"_a = initial_user_code);
    Obj section = g("TabSection")(self.attr("hobrick"));
    section.attr("add_tab")(self, "closable"_a = false);
    section.attr("add_tab")(Wrangler("hobrick"_a = self.attr("hobrick"), "parent_tabs"_a = section),
                            "closable"_a = false);
    // The window shows the interface in place of the form, and closes what only the form
    // showed (its style sheet); a window closed meanwhile (its cell ran again) gets no
    // interface: that is closed instead.
    Obj outlet = self.attr("_parent_outlet");
    g("hand_over_ui")(outlet, function("show_interface", [outlet](Obj ui) {
        run_whole([&] {
            Obj replaced = outlet.attr("children");
            outlet.attr("children") = list_of(ui);
            for (handle old : replaced)
                if (!old.is(ui)) import_from("quorvex.helper.closing", "close_widget_tree")(old);
        });
    }), section);
}

Obj loader_get_new_df_name(Obj self) { return self.attr("new_df_name_input").attr("value").attr("strip")(); }

Obj loader_get_final_code(Obj self) {
    Obj code = g("textwrap").attr("dedent")(self.attr("get_code")());
    return g("replace_code_placeholder")(code, "new_df_name"_a = self.attr("_get_new_df_name")());
}

Obj loader_get_code(Obj self) { raise_not_implemented(); }

void loader_ipython_display(Obj self, nb::args, nb::kwargs) {
    Obj get_user_symbols = import_from("quorvex.setup.user_symbols", "get_user_symbols");
    self.attr("symbols") = get_user_symbols();
    as_a_build(self, [&] {
        Obj window = g("WindowWithLoaderAndErrorModal")();
        self.attr("_parent_outlet") = window;
        self.attr("render_in")(window);
        g("display")(window);
        g("note_cell_output")(window);
    });
}

// ================================================================== TabSection

void tab_section_init(Obj self, Obj hobrick) {
    super(defined.TabSection, self).attr("__init__")();
    self.attr("add_class")("quorvex-ui");
    self.attr("hobrick") = hobrick;
    self.attr("hobrick").attr("register_tab_section")(self);
    self.attr("tab_windows") = nb::list();
    self.attr("active_window") = none();
    Obj header = widget("HBox")();
    header.attr("add_class")("quorvex-tab-header");
    self.attr("header") = header;
    self.attr("main_outlet") = g("OutletManager")();
    self.attr("render")();
    self.attr("children") = list_of(g("BrowserCheck")(self), self.attr("header"), self.attr("main_outlet"));
    self.attr("observe")(method_callback(self, "_closed"), "names"_a = "comm");
}

// The section's comm closed, as the whole interface does: the section takes itself off its
// manager, which keeps no closed interface.
void tab_section_closed(Obj self) {
    Obj hobrick = nb::getattr(self, "hobrick", none());
    if (is_none(self.attr("comm")) && !is_none(hobrick)) hobrick.attr("unregister_tab_section")(self);
}

void tab_section_render(Obj self) {
    nb::list tabs;
    Obj windows = self.attr("tab_windows");
    for (handle window : windows) tabs.append(window.attr("tab"));
    Obj header = self.attr("header");
    header.attr("children") = tabs;
    if (len(windows) < 2)
        header.attr("add_class")("quorvex-hidden");
    else
        header.attr("remove_class")("quorvex-hidden");
}

// Selecting a tab shows that tab alone, whatever the tab does when it hears of it: the
// section makes it the active tab first, so a tab whose render fails (its error shows in
// it) is the one that the next selection hides.
void tab_section_activate_tab(Obj self, Obj tab_window) {
    Obj active = self.attr("active_window");
    if (truthy(active)) {
        active.attr("tab").attr("remove_class")("quorvex-tab-active");
        active.attr("outlet").attr("add_class")("quorvex-hidden");
    }
    tab_window.attr("tab").attr("add_class")("quorvex-tab-active");
    tab_window.attr("outlet").attr("remove_class")("quorvex-hidden");
    self.attr("active_window") = tab_window;
    self.attr("render")();
    tab_window.attr("tab_got_selected")();
}

Obj tab_section_get_new_active_tab_window(Obj self, Obj closed_tab_window) {
    Obj windows = self.attr("tab_windows");
    Py_ssize_t old_index = nb::cast<Py_ssize_t>(windows.attr("index")(closed_tab_window));
    return item(windows, (Py_ssize_t) seldane::next_active_tab_index(old_index, (std::ptrdiff_t) len(windows)));
}

// One whole step (`run_whole`): a tab taken off its section and not closed would stay open,
// its close control's callback keeping the section, and so the whole interface, in use.
void tab_section_remove_tab(Obj self, Obj tab_window) {
    run_whole([&] {
        if (equal(tab_window, self.attr("active_window"))) {
            Obj new_tab_window = self.attr("_get_new_active_tab_window")(tab_window);
            self.attr("activate_tab")(new_tab_window);
        }
        Obj content = tab_window.attr("outlet").attr("children");
        tab_window.attr("outlet").attr("children") = nb::list();
        try {
            self.attr("tab_windows").attr("remove")(tab_window);
        } catch (nb::python_error& e) {
            if (!e.matches(PyExc_ValueError)) throw;  // a window that is not (or no longer) listed
        }
        self.attr("render")();
        // The closed tab's widgets end with it (each is a live comm in the kernel); a view
        // opened again builds its widgets anew.
        g("close_tab_window")(tab_window, content, self);
    });
}

void tab_section_add_tab(Obj self, Obj viewable, Obj closable) {
    Obj Tab = import_from("quorvex.widgets", "Tab");
    Obj new_tab = Tab("closable"_a = closable);
    Obj outlet = self.attr("main_outlet").attr("get_new_outlet")();
    Obj tab_window = g("TabWindow")(self, viewable, new_tab, outlet);
    new_tab.attr("on_click")(method_callback(self, "activate_tab", tab_window));
    new_tab.attr("on_close")(method_callback(self, "remove_tab", tab_window));
    // What the view makes while it renders belongs to its tab, which closes it.
    if (hasattr(tab_window, "made_widgets"))
        with_context(g("making_widgets_for")(tab_window.attr("made_widgets")),
                     [&] { viewable.attr("render_in")(tab_window); });
    else
        viewable.attr("render_in")(tab_window);
}

void tab_section_register_window(Obj self, Obj tab_window) { self.attr("tab_windows").attr("append")(tab_window); }

void tab_section_df_did_change(Obj self) {
    for (handle window : self.attr("tab_windows")) window.attr("df_did_change")();
}

void tab_section_show_ui(Obj self) {
    Obj active = self.attr("active_window");
    if (truthy(active)) active.attr("tab_got_selected")();
}

// ================================================================== OutletManager

void outlet_manager_init(Obj self) {
    super(defined.OutletManager, self).attr("__init__")();
    self.attr("outlets") = self.attr("_new_outlets")();
    self.attr("children") = self.attr("outlets");
}

Obj outlet_manager_get_new_outlet(Obj self) {
    Obj new_index = self.attr("_get_index_of_empty_outlet")();
    Obj outlets = self.attr("outlets");
    if (!is_none(new_index) && nb::cast<size_t>(new_index) == len(outlets) - 1) {
        // The only free box is the last one: it becomes the container of ten new
        // boxes, so no box that already shows something gets new children.
        Obj new_outlets = self.attr("_new_outlets")();
        item(outlets, new_index).attr("children") = new_outlets;
        self.attr("outlets") = outlets + new_outlets;
        new_index = nb::int_(nb::cast<size_t>(new_index) + 1);
    }
    return item(self.attr("outlets"), new_index);
}

nb::list outlet_manager_new_outlets(Obj self) {
    nb::list boxes;
    for (int i = 0; i < 10; ++i) boxes.append(widget("VBox")());
    return boxes;
}

Obj outlet_manager_get_index_of_empty_outlet(Obj self) {
    Py_ssize_t index = 0;
    for (handle box : self.attr("outlets")) {
        if (len(box.attr("children")) == 0) return nb::int_(index);
        ++index;
    }
    return none();
}

// ================================================================== documentation

const char* VIEWABLE_DOC =
    "Anything that is shown in an outlet (a window) of the interface.\n\n"
    "Subclasses have to override `render` to define the visual output and have to call\n"
    "`render_in` or `add_to` to add the viewable to a displayed window. They may override\n"
    "`get_exception_message`, and may use `set_content`, `set_title`, `on_did_render`,\n"
    "`update`, `hide`, `is_displayed`, `is_visible` and `get_df`.\n\n"
    "Viewables accept keyword arguments only, e.g. MyView(df=df) or MyView(hobrick=hobrick).";

const char* TAB_VIEWABLE_DOC =
    "A viewable that lives in a tab of a TabSection.\n\n"
    "A change of the data frame only marks it outdated; it renders again the next time\n"
    "its tab is selected. Shown as the value of a notebook cell, it opens the interface\n"
    "with the wrangler and itself as tabs.";

const char* TRANSFORMATION_DOC =
    "Base class of transformations: they transform a DataFrame into another by some data\n"
    "manipulation and have a visual representation of their state (they are Viewables).\n\n"
    "Subclasses should override `get_code` (pandas code written with the placeholders\n"
    "DF_OLD and DF_NEW) and `get_description`, and may override `is_valid_transformation`,\n"
    "`get_metainfos`, `get_transformation_insight` and `reset_preview_columns_selection`.\n\n"
    "`stopped_message` (HTML) is what its form says when the kernel's Interrupt stopped an execution.\n\n"
    "The class is also offered to external users as `TransformationPlugin`.";

const char* LOADER_DOC =
    "Base class of loaders: a Loader executes code that results in a DataFrame and has a\n"
    "visual representation of its state (it is a Viewable). After an execution it opens\n"
    "the interface over the new frame.\n\n"
    "Subclasses override `render` and `get_code` (code that binds the new frame under the\n"
    "placeholder DF_NEW). `stopped_message` (HTML) is what its form says when the kernel's\n"
    "Interrupt stopped an execution. The class is also offered to external users as `LoaderPlugin`.";

const char* TAB_SECTION_DOC =
    "The tabbed main container of one interface over one data frame: a header with one tab\n"
    "per window and the outlets of all windows, of which only the active one is visible.";

const char* OUTLET_MANAGER_DOC =
    "A pool of empty boxes for the windows of a TabSection. It grows by filling its last,\n"
    "still empty box with ten new boxes, so content on screen never gets new children.";

}  // namespace

NB_MODULE(seldane, m) {
    mod = init_module(m);
    mod.set("textwrap", import("textwrap"));
    mod.set("display", import_from("IPython.display", "display"));
    mod.set("widgets", import("ipywidgets"));
    mod.set("pd", import("pandas"));
    mod.set("np", import("numpy"));
    mod.set("env", import("quorvex._environment"));
    for (const char* name : {"DEBUG_CODE", "log_action", "log_view", "replace_code_placeholder", "VSpace", "exec_code",
                             "run_user_code"})
        mod.set(name, import_from("quorvex.helper.utils", name));
    mod.set("QuorvexError", import_from("quorvex.helper.error", "QuorvexError"));
    for (const char* name : {"show_loader_and_maybe_error_modal", "show_error", "TabWindow", "Window",
                             "WindowToBeOverriden", "WindowWithLoaderAndErrorModal"})
        mod.set(name, import_from("quorvex.helper.gui_outlets", name));
    for (const char* name : {"close_tab_window", "making_widgets_for"})
        mod.set(name, import_from("quorvex.helper.closing", name));
    for (const char* name : {"Text", "Button", "BrowserCheck", "share_between_views"})
        mod.set(name, import_from("quorvex.widgets", name));
    // What a display method shows is an output of the running cell, closed when the cell runs again.
    for (const char* name : {"note_cell_output", "hand_over_ui", "constructed_whole"})
        mod.set(name, import_from("quorvex.cell_outputs", name));

    Obj with_loader_and_error_modal = g("show_loader_and_maybe_error_modal");
    mod.def("rename_identifiers", &rename_identifiers, "code"_a, "names"_a);
    mod.def("in_use_among", &seldane::in_use_among, "candidates"_a, "holders"_a, "also_held"_a, "kind_of"_a,
            "back_references"_a, "closed_anyway"_a, "outside"_a = nb::none(), "components"_a = nb::none(),
            "registered"_a = nb::none(), "held_in"_a = nb::none(), "looked_at"_a = nb::none(),
            "The ids of the candidates still in use (see quorvex.helper.closing).");
    mod.def("reference_counts", &seldane::reference_counts, "objects"_a,
            "The reference count of each object of a list, read without taking a reference.");
    mod.def("any_count_fell", &seldane::any_count_fell, "objects"_a, "counts"_a,
            "Whether any object's reference count is below the one that reference_counts gave for it.");
    mod.def("widgets_in", &seldane::widgets_in, "value"_a, "opaque"_a, "widget_class"_a, "registry"_a,
            "The widgets in value, through its lists, tuples and dicts (see quorvex.helper.closing.walk).");
    mod.def("run_interruptibly", &seldane::run_interruptibly, "job"_a,
            "job(), on quorvex's worker thread, open to interrupt_the_worker while it runs.");
    mod.def("interrupt_the_worker", &seldane::interrupt_the_worker, returns("bool"),
            "Raise KeyboardInterrupt in the job the worker runs now; whether one was reached.");
    mod.def("defer_interrupts", &seldane::defer_interrupts, returns("bool"),
            "In the worker's job, hold the kernel's Interrupt until end_deferring(); whether it does.");
    mod.def("end_deferring", &seldane::end_deferring,
            "End what defer_interrupts() began: an interrupt that came meanwhile is raised now.");

    // ---------------------------------------------------------------- Viewable
    Obj Viewable =
        Class(mod, "Viewable")
            .doc(VIEWABLE_DOC)
            .attr("outlet", g("WindowToBeOverriden")())
            .def("render", &viewable_render,
                 "Build the view: call `set_title` and `set_content` here. Subclasses must override it.")
            .def("get_exception_message", &viewable_get_exception_message, "exception"_a,
                 "The message shown for an exception of a wrapped execution, or None for the default. "
                 "Subclasses may override it.")
            .def("__init__", &viewable_init, "any_positional_arguments"_a, "hobrick"_a = none(), "df"_a = none(),
                 "symbols"_a = nb::dict(), "kwargs"_a)
            .def("_start_render_lifecycle", &viewable_start_render_lifecycle, "args"_a, "kwargs"_a)
            .def("_setup_outlet", &viewable_setup_outlet, "outlet"_a, "args"_a, "push"_a = false, "kwargs"_a)
            .def("on_did_render", &viewable_on_did_render, "callback"_a, "remove"_a = false,
                 "Register a callback that receives the viewable after every render.\n\n"
                 "    view.on_did_render(lambda view: print('rendered', view))\n"
                 "    view.on_did_render(callback, remove=True)  # take it out again")
            .def("render_in", &viewable_render_in, "outlet"_a, "args"_a, "kwargs"_a,
                 "Show the viewable in the outlet in place of what it showed, and render it.")
            .def("add_to", &viewable_add_to, "outlet"_a, "args"_a, "kwargs"_a,
                 "Put the viewable on top of the outlet's view stack, and render it.")
            .def("update", &viewable_update, "Render the viewable again while it is displayed.")
            .def("set_content", &viewable_set_content, "embeddables"_a, "kwargs"_a,
                 "Show the given widgets, in this order, as the content of the viewable.\n\n"
                 "    def render(self):\n"
                 "        self.set_title('My view')\n"
                 "        self.set_content(widgets.HTML('Hello'), widgets.Button(description='Ok'))")
            .def("set_title", &viewable_set_title, "title"_a,
                 "Set the title of the viewable's outlet.\n\n"
                 "    def render(self):\n"
                 "        self.set_title('My view')")
            .def("hide", &viewable_hide, "Hide the viewable's outlet.")
            .def("is_displayed", &viewable_is_displayed,
                 "Whether the outlet displays the viewable, i.e. whether rendering it (again) makes sense.")
            .def("is_visible", &viewable_is_visible, "Whether the viewable is displayed and its outlet visible.")
            .def("get_df", &viewable_get_df, "The current data frame of the viewable's data frame manager.")
            .def_classmethod("__init_subclass__", &viewable_init_subclass, "subclass"_a)
            .finish();
    defined.Viewable = Obj(Viewable).release();

    // ---------------------------------------------------------------- TabViewable
    defined.TabViewable = Class(mod, "TabViewable", {Viewable})
        .doc(TAB_VIEWABLE_DOC)
        .def("__init__", &tab_viewable_init, "args"_a, "parent_tabs"_a = none(), "kwargs"_a)
        .def("df_did_change", &tab_viewable_df_did_change,
             "The data frame changed: render again when the tab is selected next.")
        .def("tab_got_selected", &tab_viewable_tab_got_selected, "The tab was selected: render when outdated.")
        .def("render_in", &tab_viewable_render_in, "outlet"_a,
             "Show the view in a window, or add it as a new tab of a TabSection.")
        .def("set_content", &tab_viewable_set_content, "embeddables"_a, "kwargs"_a,
             "Show the given widgets, in this order, as the content of the tab.")
        .def("_ipython_display_", &tab_viewable_ipython_display, "args"_a, "kwargs"_a)
        .finish()
        .release();

    // ---------------------------------------------------------------- Transformation
    defined.Transformation =
        Class(mod, "Transformation", {Viewable})
            .doc(TRANSFORMATION_DOC)
            // an execution stopped by the kernel's Interrupt before its hand-over changed nothing
            .attr("stopped_message", nb::str(seldane::STEP_STOPPED_MESSAGE))
            .def("__init__", &transformation_init, "args"_a, "kwargs"_a)
            .def("set_column", &transformation_set_column, "column"_a,
                 "Set the column that the transformation works on (used inside `rename_column_group`) "
                 "and put its name into the new column name field.")
            .def("get_name_of_df", &transformation_get_name_of_df,
                 "The variable name of the data frame that the transformation reads.")
            .def("_get_code_preview_value", &transformation_get_code_preview_value)
            .def("update_code_preview", &transformation_update_code_preview, "args"_a, "kwargs"_a,
                 "Show the final code of the current state of the form in the code preview.")
            .def("_maybe_update_code_preview", &transformation_maybe_update_code_preview, "args"_a, "kwargs"_a)
            .def("set_content", &transformation_set_content, "embeddables"_a, "kwargs"_a,
                 "Show the given widgets, in this order, with the Execute button below them.\n\n"
                 "    def render(self):\n"
                 "        self.set_title('Drop column')\n"
                 "        self.set_content(self.column_input, self.rename_df_group)")
            .def("execute", &execute, "args"_a, "kwargs"_a,
                 "Execute the transformation. The execution gives its feedback in the user interface, "
                 "has no result value and changes the `result` attribute in place.")
            .def_decorated(with_loader_and_error_modal, "_execute_asynchronously_and_with_error_catching",
                           &execute_asynchronously_and_with_error_catching, "args"_a, "kwargs"_a)
            .def("_execute_internal", &transformation_execute_internal, "args"_a, "kwargs"_a)
            .def("_log_metainfos", &transformation_log_metainfos, "is_update"_a = false)
            .def("get_metainfos", &transformation_get_metainfos,
                 "Extra information about the step for the usage log (str keys). May be overridden.")
            .def("_is_update", &transformation_is_update)
            .def("_get_old_df_name", &transformation_get_old_df_name)
            .def("_get_new_df_name", &transformation_get_new_df_name)
            .def("df_was_renamed", &transformation_df_was_renamed,
                 "Whether the step gives its result another name than its input's.")
            .def("is_valid_transformation", &transformation_is_valid_transformation, returns("bool"),
                 "Whether the transformation can be executed; it may instead raise QuorvexError "
                 "with a message. May be overridden.")
            .def("_if_new_df_name_is_invalid_raise_error", &if_new_df_name_is_invalid_raise_error, returns("None"))
            .def("get_df", &transformation_get_df, "The data frame that the transformation reads (not a copy).")
            .def("get_final_code", &transformation_get_final_code,
                 "The code that a user would have to write to get the same result.")
            .def("eval_code", &transformation_eval_code, "code"_a,
                 "Evaluate an expression as if the user had written it (DF_OLD names the input frame).")
            .def("get_result_df", &transformation_get_result_df,
                 "Execute the final code on a copy of the user's namespace and return the new frame.")
            .def("get_description", &transformation_get_description,
                 "The description of the step, e.g. for the history. Must be overridden by executed "
                 "transformations.")
            .def("get_code", &transformation_get_code,
                 "The pandas code of the step, with the placeholders DF_OLD and DF_NEW. Should be overridden.")
            .def("get_transformation_insight", &transformation_get_transformation_insight,
                 "A widget that tells something about the executed step. May be overridden.")
            .def("get_preview_columns_selection", &transformation_get_preview_columns_selection)
            .def("reset_preview_columns_selection", &transformation_reset_preview_columns_selection, returns("bool"),
                 "Whether the wrangler's selection of preview columns is reset after the step. May be overridden.")
            .def("_get_type", &transformation_get_type)
            .def("_ipython_display_", &transformation_ipython_display, "args"_a, "kwargs"_a,
                 "Show the transformation, as the value of a notebook cell, in a new interface with the wrangler.")
            .finish()
            .release();

    // ---------------------------------------------------------------- Loader
    defined.Loader =
        Class(mod, "Loader", {defined.TabViewable})
            .doc(LOADER_DOC)
            .attr("new_df_name_placeholder", nb::str("data"))
            .attr("stopped_message", nb::str(seldane::LOADER_STOPPED_MESSAGE))
            .def("__init__", &loader_init, "args"_a, "symbols"_a = nb::dict(),
                 "parent_outlet"_a = g("share_between_views")(widget("VBox")()), "kwargs"_a)
            .def("execute", &execute, "args"_a, "kwargs"_a,
                 "Execute the loader. The execution gives its feedback in the user interface and "
                 "has no result value.")
            .def_decorated(with_loader_and_error_modal, "_execute_asynchronously_and_with_error_catching",
                           &execute_asynchronously_and_with_error_catching, "args"_a, "kwargs"_a)
            .def("_execute_internal", &loader_execute_internal, "args"_a, "kwargs"_a)
            .def("set_content", &loader_set_content, "embeddables"_a, "kwargs"_a,
                 "Show the given widgets, in this order, as the content of the tab; the labelled "
                 "text fields and selects among them get one label width, so their fields start at one x.")
            .def("_get_new_df_name", &loader_get_new_df_name)
            .def("_if_new_df_name_is_invalid_raise_error", &if_new_df_name_is_invalid_raise_error, returns("None"))
            .def("get_final_code", &loader_get_final_code,
                 "The code that a user would have to write to get the same result.")
            .def("get_code", &loader_get_code,
                 "The loading code, with the placeholder DF_NEW for the new frame. Should be overridden.")
            .def("_ipython_display_", &loader_ipython_display, "args"_a, "kwargs"_a)
            .finish()
            .release();

    // ---------------------------------------------------------------- TabSection, OutletManager
    defined.TabSection = Class(mod, "TabSection", {widget("VBox")})
        .doc(TAB_SECTION_DOC)
        .def("__init__", &tab_section_init, "hobrick"_a)
        .def("render", &tab_section_render)
        .def("activate_tab", &tab_section_activate_tab, "tab_window"_a)
        .def("_get_new_active_tab_window", &tab_section_get_new_active_tab_window, "closed_tab_window"_a)
        .def("remove_tab", &tab_section_remove_tab, "tab_window"_a)
        .def("add_tab", &tab_section_add_tab, "viewable"_a, "closable"_a = true,
             "Add the viewable as a new tab; `closable` says whether the user can close the tab.")
        .def("register_window", &tab_section_register_window, "tab_window"_a)
        .def("df_did_change", &tab_section_df_did_change, "Tell all tabs that the data frame changed.")
        .def("show_ui", &tab_section_show_ui, "Show the user interface: the active tab is selected again.")
        .def("_closed", &tab_section_closed)
        .finish()
        .release();

    defined.OutletManager = Class(mod, "OutletManager", {widget("VBox")})
        .doc(OUTLET_MANAGER_DOC)
        .def("__init__", &outlet_manager_init)
        .def("get_new_outlet", &outlet_manager_get_new_outlet, "A free box for a new window.")
        .def("_new_outlets", &outlet_manager_new_outlets)
        .def("_get_index_of_empty_outlet", &outlet_manager_get_index_of_empty_outlet)
        .finish()
        .release();
}
