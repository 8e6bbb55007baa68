// ResultRenderer: shows the assembled plot code at once and the figure (or the
// error) it yields once a background job has run it; a run that the kernel's
// Interrupt stopped says so, as does a render of the plot creator that it stopped before the
// run (`show_stopped`), and the next request draws again. A render counter drops the
// outcome of every run that a newer request has overtaken. What each figure replaces
// closes (replace_children); the "Copy code" and "Show code" buttons stay from one
// figure to the next, so a click never meets them while they are being replaced.
#include "code_text.hpp"
#include "framework.hpp"

#include <optional>

namespace marrowick {

static Obj ignore_exception(Obj exception) { return none(); }

// What the result outlet shows when the kernel's Interrupt stopped the drawing: no error of
// the figure's, so neither its explanation nor the stack trace.
static constexpr const char* STOPPED_MESSAGE =
    "The figure stopped: the kernel's Interrupt ended its drawing. Change a property to draw it again.";

static void toggle_hide_or_show(Obj self, nb::args) {
    module().set("SHOW_CODE", nb::bool_(!truthy(module().get("SHOW_CODE"))));
    self.attr("_render_code_outlet")();
}

static void renderer_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(created("ResultRenderer"), self).attr("__init__")(*args, **kwargs);
    Obj widgets = module().get("widgets");
    self.attr("final_code") = nb::str("");
    self.attr("result_name") = nb::str("");
    self.attr("result_object") = none();
    self.attr("_current_render_id") = nb::int_(0);
    self.attr("result_outlet") = widgets.attr("VBox")();
    self.attr("code_outlet") = widgets.attr("VBox")();
    nb::list breaks;
    for (int i = 0; i < 20; ++i) breaks.append(widgets.attr("HTML")("<br>"));
    self.attr("big_spacer") = widgets.attr("VBox")(breaks);
    // the code's buttons, for every figure: each render gives them its code and label
    Obj copy_button = module().get("CopyButton")("copy_string"_a = "", "style"_a = "primary");
    Obj toggle = module().get("Button")("description"_a = "Show code",
                                        "on_click"_a = partial("toggle_hide_or_show", &toggle_hide_or_show, self));
    self.attr("copy_button") = copy_button;
    self.attr("code_toggle") = toggle;
    self.attr("code_buttons") = widgets.attr("HBox")(nb::make_tuple(copy_button, toggle));
}

static void renderer_render(Obj self) {
    self.attr("set_content")(self.attr("code_outlet"), self.attr("result_outlet"), "width"_a = "100%");
}

// The result outlet shows `children` in place of what it showed, which closes (the spacer
// stays, shown again while the next figure is made).
static void show_in_result_outlet(Obj self, nb::list children) {
    module().get("replace_children")(self.attr("result_outlet"), children, "keep"_a = nb::make_tuple(self));
}

static void show_embeddable(Obj self, Obj embeddable) {
    nb::list children;
    children.append(embeddable);
    show_in_result_outlet(self, children);
}

// Runs `body` with `exception` as the exception being handled (what
// sys.exc_info() and traceback.format_exc() read), as inside an `except` block;
// the previous state comes back afterwards, also when the body raises.
template <class Body>
static void while_handling(handle exception, Body&& body) {
    PyObject *type, *value, *tb;
    PyErr_GetExcInfo(&type, &value, &tb);
    struct Restore {
        PyObject *type, *value, *tb;
        ~Restore() { PyErr_SetExcInfo(type, value, tb); }
    } restore{type, value, tb};
    PyObject* exc = exception.ptr();
    Py_INCREF(Py_TYPE(exc));
    Py_INCREF(exc);
    PyErr_SetExcInfo(reinterpret_cast<PyObject*>(Py_TYPE(exc)), exc, PyException_GetTraceback(exc));
    body();
}

static bool is_current(Obj self, Obj render_id) { return equal(self.attr("_current_render_id"), render_id); }

static void try_to_render_code(Obj self, Obj render_id, Obj on_exception) {
    Obj result = none();
    std::optional<nb::python_error> interrupt;  // shown, then passed on to the caller
    if (is_current(self, render_id)) {
        try {
            // a build: a drawing that does not complete closes what it made, a figure whose
            // construction the Interrupt stopped included, whatever then shows in its place
            with_context(module().get("building")(), [&] {
                Obj hobrick = self.attr("plot_creator").attr("hobrick");
                Obj symbols_with_masked_df = builtin("dict")(hobrick.attr("symbols"));
                Obj df = hobrick.attr("get_current_df")();
                set_item(symbols_with_masked_df, hobrick.attr("get_current_df_name")(), df);
                Obj figure = module().get("exec_code")("code"_a = self.attr("final_code"),
                                                       "symbols"_a = symbols_with_masked_df,
                                                       "result_name"_a = self.attr("result_name"),
                                                       "manipulate_symbols"_a = false);
                // the figure as plotly writes it for a page, so that it shows what the code shows
                // in a cell; a value that plotly cannot write fails here, as the code fails there
                result = module().get("figure_widget")(figure);
            });
        } catch (nb::python_error& error) {
            // whatever the code raises is the figure's error, a SystemExit of a typed
            // `exit()` too: shown in place of "Loading ..."; the kernel's Interrupt is no error:
            // the outlet says that the drawing stopped
            if (truthy(import_from("quorvex.helper.utils", "interrupts_the_caller")(error.value())))
                interrupt.emplace(error);
            Obj exception = nb::borrow(error.value());
            if (truthy(module().get("stopped_by_the_interrupt")(exception)))
                result = module().get("stopped_notice")(STOPPED_MESSAGE, exception);
            else
                while_handling(exception, [&] {
                    try {
                        result = on_exception(exception);
                    } catch (nb::python_error& callback_error) {
                        Obj callback_exception = nb::borrow(callback_error.value());
                        // as an exception raised inside an `except` block: its context is the run's
                        PyException_SetContext(callback_exception.ptr(), exception.inc_ref().ptr());
                        while_handling(callback_exception, [&] { result = self.attr("_get_stacktrace")(exception); });
                    }
                    if (result.is_none() || truthy(module().get("env").attr("SHOW_RAW_EXCEPTIONS")))
                        result = self.attr("_get_stacktrace")(exception);
                });
        }
    }
    if (is_current(self, render_id)) show_embeddable(self, result);
    else module().get("close_replaced")(result);  // overtaken while it was made
    if (interrupt) throw *interrupt;
}

static void show_code_result(Obj self, Obj code, Obj result_name, Obj on_exception) {
    Obj render_id = self.attr("_current_render_id") + nb::int_(1);
    self.attr("_current_render_id") = render_id;
    self.attr("final_code") = module().get("textwrap").attr("dedent")(code).attr("strip")();
    self.attr("result_name") = result_name;
    Obj widgets = module().get("widgets");
    nb::list loading;
    loading.append(widgets.attr("HTML")("Loading ..."));
    loading.append(self.attr("big_spacer"));
    show_in_result_outlet(self, loading);
    self.attr("_render_code_outlet")();
    module().get("execute_asynchronously")(self.attr("_try_to_render_code"), render_id, on_exception);
}

// The kernel's Interrupt stopped a render of the plot creator before the figure's job was handed
// over (the rows of a new figure type, the request of a figure): the outlet says so, as of a
// drawing stopped in the job, and no figure of an earlier request covers the notice. Neither
// figure nor code is shown of picks that were not drawn.
static void show_stopped(Obj self, Obj exception) {
    self.attr("_current_render_id") = self.attr("_current_render_id") + nb::int_(1);
    self.attr("final_code") = nb::str("");
    self.attr("_render_code_outlet")();
    show_embeddable(self, module().get("stopped_notice")(STOPPED_MESSAGE, exception));
}

static Obj get_stacktrace(Obj self, Obj exception) {
    Obj output = module().get("widgets").attr("Output")();
    output.attr("add_class")("quorvex-output-wrap-text");
    Obj append = output.attr("append_stderr");
    append(module().get("exception_line")(exception));
    append("\n\n\n\n");
    try {
        Obj code = self.attr("_get_full_code")();
        append("Code that produced the error:\n");
        append("-----------------------------\n");
        append(code);
        append("\n\n\n\n");
    } catch (nb::python_error&) {
        // the output keeps what the group appended so far
    }
    append("Full stack trace:\n");
    append("-----------------------------\n");
    append(module().get("traceback_text")());  // of the exception being handled
    return output;
}

static Obj get_full_code(Obj self) { return self.attr("final_code"); }

static void render_code_outlet(Obj self) {
    Obj code_string = self.attr("_get_full_code")();
    bool show = truthy(module().get("SHOW_CODE"));
    self.attr("copy_button").attr("copy_string") = code_string;
    self.attr("code_toggle").attr("description") = show ? "Hide code" : "Show code";
    nb::list children;
    children.append(self.attr("code_buttons"));
    if (show) children.append(self.attr("_get_code_widget")(code_string));
    // the code shown before closes; the buttons stay
    module().get("replace_children")(self.attr("code_outlet"), children, "keep"_a = nb::make_tuple(self));
}

static Obj get_code_widget(Obj self, Obj code_string) {
    std::string block = python_code_block(text(code_string));
    Obj markdown = module().get("Markdown")(nb::str(block.data(), block.size()));
    Obj output = module().get("widgets").attr("Output")();
    output.attr("append_display_data")(markdown);
    output.attr("add_class")("quorvex-output-wrap-text");
    return output;
}

void result_renderer_body(Class& cls) {
    cls.def("__init__", &renderer_init, "args"_a, "kwargs"_a)
        .def("render", &renderer_render)
        .def("show_embeddable", &show_embeddable, "embeddable"_a)
        .def("_try_to_render_code", &try_to_render_code, "render_id"_a, "on_exception"_a)
        .def("show_code_result", &show_code_result, "code"_a, "result_name"_a,
             "on_exception"_a = function("on_exception", &ignore_exception, "exception"_a))
        .def("show_stopped", &show_stopped, "exception"_a)
        .def("_get_stacktrace", &get_stacktrace, "exception"_a)
        .def("_get_full_code", &get_full_code)
        .def("_render_code_outlet", &render_code_outlet)
        .def("_get_code_widget", &get_code_widget, "code_string"_a);
}

}  // namespace marrowick
