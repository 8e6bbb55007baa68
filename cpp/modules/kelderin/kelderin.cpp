// quorvex.setup.kelderin: what the notebook shows for a DataFrame cell value.
//
// The display functions publish one MIME bundle per displayed frame: its text,
// pandas' HTML table and a widget view (a toggle row above the static table and
// the outlet of the interactive interface). The interface is built in the
// background by the package's factory and handed to the toggle row when ready.
// `extend_pandas_kelderin()` and `reset_pandas_kelderin()` install one of the
// two display functions on pandas' DataFrame class; importing this module
// installs nothing.
//
// Each widget view is noted as an output of the cell being run
// (quorvex.cell_outputs): when that cell runs again, what its earlier run showed
// is closed, the interface and its frames with it.
//
// Column names and cell values reach the page only through pandas' HTML table,
// which escapes them, and as plain text; every text of the row is our own.
#include <qvx/pyclass.hpp>

using namespace qvx;

namespace {

Module mod;
handle ToggleRow;  // the class as created (module globals may be patched later)

Obj g(const char* name) { return mod.get(name); }
Obj widget(const char* name) { return g("widgets").attr(name); }

constexpr const char* HIDDEN_CLASS = "quorvex-hidden";
constexpr const char* LOADING_TEXT = "quorvex is loading ...";
constexpr const char* WIDGET_VIEW_MIMETYPE = "application/vnd.jupyter.widget-view+json";

template <class... A>
nb::list list_of(A&&... items) {
    nb::list l;
    (l.append(std::forward<A>(items)), ...);
    return l;
}

void log_cell(const char* description) { g("log_jupyter_action")("other", "JupyterCell", description); }

// The frame that quorvex_display_df is showing, and its two forms once made:
// the static output area and the rich bundle show the same text and table, and
// rendering them is most of a display's time, so one display renders them once.
struct {
    PyObject* df = nullptr;
    Obj bundle;
} shown;

// Marks the frame as being shown for the lifetime of the scope.
struct ShowingFrame {
    explicit ShowingFrame(handle df) { shown.df = df.ptr(); }
    ~ShowingFrame() {
        shown.df = nullptr;
        shown.bundle = Obj();
    }
};

// The frame as text and as pandas' HTML table (a new dict for every bundle).
nb::dict static_bundle(Obj df) {
    bool showing = shown.df == df.ptr();
    if (showing && shown.bundle.is_valid()) return nb::borrow<nb::dict>(shown.bundle.attr("copy")());
    nb::dict bundle;
    bundle["text/plain"] = df.attr("__repr__")();
    bundle["text/html"] = df.attr("_repr_html_")();
    if (showing) shown.bundle = bundle.attr("copy")();
    return bundle;
}

// display(bundle, raw=True): the dict itself is the published MIME bundle.
void publish(handle bundle) { g("display")(bundle, "raw"_a = true); }

// ------------------------------------------------------------------ plain display

void pandas_display_df(Obj df, nb::args, nb::kwargs) {
    log_cell("pandas display(df)");
    publish(static_bundle(df));
}

// ------------------------------------------------------------------ ToggleRow

void toggle_row_init(Obj self, Obj df, Obj df_outlet, Obj static_html, Obj quorvex_ui, Obj show_quorvex_ui) {
    super(ToggleRow, self).attr("__init__")();
    self.attr("df") = df;
    self.attr("show_quorvex_ui") = show_quorvex_ui;
    self.attr("loading") = true;
    self.attr("static_html") = static_html;
    if (is_none(quorvex_ui)) quorvex_ui = self.attr("_get_loading_widget")();
    self.attr("quorvex_ui") = quorvex_ui;
    self.attr("quorvex_ui_outlet") = widget("VBox")(list_of(quorvex_ui));
    self.attr("render")();
    df_outlet.attr("children") = list_of(static_html, self.attr("quorvex_ui_outlet"));
}

Obj get_loading_widget(Obj self) { return widget("HTML")(LOADING_TEXT); }

void close_replaced(handle widget);

// A row whose interface was not built whole (see load_quorvex_ui) builds it again: the
// loading text stands in the outlet until the new interface is registered.
void build_again(Obj row) {
    Obj again = nb::getattr(row, "_build_again", none());
    if (is_none(again)) return;
    row.attr("_build_again") = none();
    row.attr("loading") = true;
    run_whole([&] {
        Obj replaced = row.attr("quorvex_ui");
        row.attr("quorvex_ui") = row.attr("_get_loading_widget")();
        row.attr("quorvex_ui_outlet").attr("children") = list_of(row.attr("quorvex_ui"));
        close_replaced(replaced);
    });
    again();
}

// The click callbacks: made anew for every button, each keeps its row.
void show_quorvex_ui_click(Obj row, nb::args) {
    build_again(row);
    row.attr("show_quorvex_ui") = true;
    Obj config = g("_config");
    config.attr("SHOW_QUORVEX_UI") = true;
    config.attr("SHOW_NEW_VERSION_NOTIFICATION") = false;
    row.attr("render")();
    row.attr("_maybe_notify_quorvex_ui")();
    g("log_action")("general", "JupyterCell", "click 'Show quorvex UI' button");
}

void show_static_html_click(Obj row, nb::args) {
    row.attr("show_quorvex_ui") = false;
    g("_config").attr("SHOW_QUORVEX_UI") = false;
    row.attr("render")();
    try {
        g("log_action")("general", "JupyterCell", "click 'Show static HTML' button");
    } catch (nb::python_error& e) {
        // the switch has happened; a failing usage log must not undo the click
        if (!e.matches(PyExc_Exception)) throw;
    }
}

Obj get_show_static_html_button(Obj self) {
    return g("Button")("description"_a = "Show static HTML",
                       "css_classes"_a = list_of(nb::str("quorvex-button-secondary-outline")),
                       "on_click"_a = partial("show_static_html_click", &show_static_html_click, self));
}

Obj get_show_quorvex_button(Obj self) {
    if (truthy(self.attr("loading"))) return self.attr("_get_loading_widget")();
    return g("Button")("description"_a = "Show quorvex UI", "style"_a = "primary",
                       "css_classes"_a = list_of(nb::str("quorvex-show-ui-button")),
                       "on_click"_a = partial("show_quorvex_ui_click", &show_quorvex_ui_click, self));
}

// Closes a control or loading text that the row no longer shows, with what it holds
// (each is a live comm in the kernel until closed). The row lets go of it and closes it in
// one whole step (`run_whole`): left open, a control's callback would keep the row in use.
void close_replaced(handle widget) { import_from("quorvex.helper.closing", "close_widget_tree")(widget); }

void render(Obj self) {
    Obj control;
    if (truthy(self.attr("show_quorvex_ui"))) {
        control = self.attr("_get_show_static_html_button")();
        self.attr("static_html").attr("add_class")(HIDDEN_CLASS);
        self.attr("quorvex_ui_outlet").attr("remove_class")(HIDDEN_CLASS);
    } else {
        control = self.attr("_get_show_quorvex_button")();
        self.attr("static_html").attr("remove_class")(HIDDEN_CLASS);
        self.attr("quorvex_ui_outlet").attr("add_class")(HIDDEN_CLASS);
    }
    run_whole([&] {
        Obj replaced = self.attr("children");
        self.attr("children") = list_of(control);
        for (handle old : replaced)
            if (!old.is(control)) close_replaced(old);
    });
}

// Tells the interface that it is shown, where it can be told.
void maybe_notify_quorvex_ui(Obj self) {
    try {
        self.attr("quorvex_ui").attr("show_ui")();
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_AttributeError)) throw;
    }
}

// The build of the interface did not complete (an error, the kernel's Interrupt): what it
// made has closed. The outlet says why, with the show-UI button, which builds it again
// (`again`), as the row's own show-UI button then does.
void build_stopped(Obj self, Obj exception, Obj again) {
    Obj escape = import_from("html", "escape");
    Obj lines = import_from("quorvex.helper.error", "exception_lines")(exception);
    Obj message = nb::str("<b>quorvex stopped while it built the interface.</b><pre>{}</pre>").attr("format")(
        escape(lines));
    // the kernel's Interrupt stopped it on purpose: a notice, not an error
    bool interrupted = truthy(import_from("quorvex.helper.gui_outlets", "stopped_by_the_interrupt")(exception));
    Obj notice = import_from("quorvex.helper", "notification")(message, "type"_a = interrupted ? "warning" : "error");
    Obj retry = g("Button")("description"_a = "Show quorvex UI", "style"_a = "primary",
                            "css_classes"_a = list_of(nb::str("quorvex-show-ui-button")),
                            "on_click"_a = partial("show_quorvex_ui_click", &show_quorvex_ui_click, self));
    Obj stopped = widget("VBox")(list_of(notice, retry));
    run_whole([&] {
        Obj replaced = self.attr("quorvex_ui");
        self.attr("_build_again") = again;
        self.attr("quorvex_ui") = stopped;
        self.attr("quorvex_ui_outlet").attr("children") = list_of(stopped);
        if (!replaced.is(stopped)) close_replaced(replaced);
    });
    self.attr("loading") = false;
    self.attr("render")();
}

void register_ui(Obj self, Obj quorvex_ui) {
    run_whole([&] {
        Obj replaced = self.attr("quorvex_ui");
        self.attr("quorvex_ui") = quorvex_ui;
        self.attr("quorvex_ui_outlet").attr("children") = list_of(quorvex_ui);
        if (!replaced.is(quorvex_ui)) close_replaced(replaced);
    });
    self.attr("loading") = false;
    self.attr("render")();
    self.attr("_maybe_notify_quorvex_ui")();
}

// ------------------------------------------------------------------ display with the toggle row

// An output area holding the static bundle: the static table of the toggle row.
Obj get_df_html_output(Obj df) {
    nb::dict bundle = static_bundle(df);
    Obj output = widget("Output")();
    with_context(output, [&] { publish(bundle); });
    return output;
}

void display_rich_df(Obj df, Obj app) {
    nb::dict widget_view;
    widget_view["model_id"] = app.attr("_model_id");
    nb::dict bundle = static_bundle(df);
    bundle[WIDGET_VIEW_MIMETYPE] = widget_view;
    publish(bundle);
}

void lazy_load_quorvex_ui(Obj df, Obj toggle_row, Obj symbols, Obj df_name);

void show_that_it_stopped(Obj toggle_row, Obj error, Obj again, nb::args) {
    toggle_row.attr("_build_stopped")(error, again);
}

// The background build. A row closed before the job runs (its cell ran again) gets no
// interface; one closed while the interface is built gets it closed in turn. A build that
// does not complete, whatever stopped it (an error, the kernel's Interrupt), closes what it
// made (quorvex.helper.closing's `building`), and the row says that it stopped and offers to
// build it again; the error goes on to the job, which reports it.
void load_quorvex_ui(Obj df, Obj toggle_row, Obj symbols, Obj df_name, Obj create_dataframe_ui) {
    Obj register_ui = toggle_row.attr("register_ui");
    if (truthy(g("is_closed")(toggle_row))) return;
    try {
        with_context(g("building")(), [&] {
            Obj quorvex_ui =
                create_dataframe_ui(df, "symbols"_a = symbols, "origin"_a = "kelderin", "df_name"_a = df_name);
            g("hand_over_ui")(toggle_row, register_ui, quorvex_ui);
        });
    } catch (nb::python_error& e) {
        Obj again = partial("build_again", &lazy_load_quorvex_ui, df, toggle_row, symbols, df_name);
        try {
            // not for a row whose cell ran again meanwhile: what it made would stay open; made
            // whole, so that the user's next Interrupt never leaves the row loading for good
            run_whole([&] {
                g("unless_closed")(toggle_row, partial("show_that_it_stopped", &show_that_it_stopped, toggle_row,
                                                       e.value(), again));
            });
        } catch (nb::python_error&) {
            // the build's error is the one to report
        }
        throw;
    }
}

void lazy_load_quorvex_ui(Obj df, Obj toggle_row, Obj symbols, Obj df_name) {
    Obj create_dataframe_ui = import_from("quorvex.wrangler", "create_dataframe_ui");
    Obj job = partial("load_quorvex_ui", &load_quorvex_ui, df, toggle_row, symbols, df_name, create_dataframe_ui);
    Obj execute_asynchronously = import_from("quorvex.helper", "execute_asynchronously");
    execute_asynchronously(job);
}

void quorvex_display_df(Obj df, nb::args, nb::kwargs) {
    ShowingFrame showing(df);
    Obj get_user_symbols = import_from("quorvex.setup.user_symbols", "get_user_symbols");
    Obj show_quorvex_ui = g("_config").attr("SHOW_QUORVEX_UI");
    log_cell(truthy(show_quorvex_ui) ? "quorvex display(df) - UI" : "quorvex display(df) - static");

    // a build: one that does not complete (the kernel's Interrupt) closes what it made
    with_context(g("building")(), [&] {
        Obj df_html_output = g("get_df_html_output")(df);
        Obj df_outlet = widget("VBox")(list_of(df_html_output));
        Obj toggle_row = g("ToggleRow")(df, df_outlet, df_html_output, "show_quorvex_ui"_a = show_quorvex_ui);
        Obj app_outlet = widget("VBox")(list_of(toggle_row, df_outlet));
        g("display_rich_df")(df, app_outlet);
        g("note_cell_output")(app_outlet);

        Obj symbols = get_user_symbols();
        Obj possible_df_names = g("get_dataframe_variable_names")(df, symbols);
        Obj df_name = len(possible_df_names) != 0 ? item(possible_df_names, Py_ssize_t(0)) : none();
        g("lazy_load_quorvex_ui")(df, toggle_row, symbols, df_name);
    });
}

// ------------------------------------------------------------------ installation

void extend_pandas_kelderin() { g("pd").attr("DataFrame").attr("_ipython_display_") = g("quorvex_display_df"); }
void reset_pandas_kelderin() { g("pd").attr("DataFrame").attr("_ipython_display_") = g("pandas_display_df"); }

}  // namespace

NB_MODULE(kelderin, m) {
    mod = init_module(m);
    mod.set("display", import_from("IPython.display", "display"));
    mod.set("widgets", import("ipywidgets"));
    mod.set("pd", import("pandas"));
    for (const char* name : {"log_jupyter_action", "log_action", "get_dataframe_variable_names"})
        mod.set(name, import_from("quorvex.helper", name));
    mod.set("_config", import("quorvex.config"));
    mod.set("Button", import_from("quorvex.widgets", "Button"));
    for (const char* name : {"note_cell_output", "hand_over_ui", "is_closed", "unless_closed"})
        mod.set(name, import_from("quorvex.cell_outputs", name));
    mod.set("building", import_from("quorvex.helper.closing", "building"));

    // The display functions become methods of DataFrame, so they bind like methods:
    // the frame arrives first.
    mod.def("pandas_display_df", &pandas_display_df, "df"_a, "args"_a, "kwargs"_a);

    ToggleRow = Class(mod, "ToggleRow", {widget("HBox")})
        .doc("The row above a displayed DataFrame that switches between pandas' static table and\n"
             "the interactive interface; both stay in the frame outlet, one of them hidden.")
        .def("__init__", &toggle_row_init, "df"_a, "df_outlet"_a, "static_html"_a, "quorvex_ui"_a = none(),
             "show_quorvex_ui"_a = false)
        .def("_get_loading_widget", &get_loading_widget)
        .def("_get_show_static_html_button", &get_show_static_html_button)
        .def("_get_show_quorvex_button", &get_show_quorvex_button)
        .def("render", &render)
        .def("_maybe_notify_quorvex_ui", &maybe_notify_quorvex_ui)
        .def("register_ui", &register_ui, "quorvex_ui"_a)
        .def("_build_stopped", &build_stopped, "exception"_a, "again"_a)
        .finish()
        .release();  // kept for the interpreter's lifetime

    mod.def("get_df_html_output", &get_df_html_output, "df"_a);
    mod.def("display_rich_df", &display_rich_df, "df"_a, "app"_a);
    mod.def("quorvex_display_df", &quorvex_display_df, "df"_a, "args"_a, "kwargs"_a);
    mod.def("lazy_load_quorvex_ui", &lazy_load_quorvex_ui, "df"_a, "toggle_row"_a, "symbols"_a, "df_name"_a);
    mod.def("extend_pandas_kelderin", &extend_pandas_kelderin);
    mod.def("reset_pandas_kelderin", &reset_pandas_kelderin);
}
