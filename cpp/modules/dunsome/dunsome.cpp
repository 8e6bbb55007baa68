// quorvex.transformations.dunsome: the user's own Python code as a step.
//
// An expression is evaluated at validation: a DataFrame or Series value is the
// step's result and the step's code assigns the expression to the frame; any
// other value is shown in the object output view and makes no step. Code that
// is no expression runs as statements on a copy of the frame, and the frame's
// variable name afterwards holds the result.
#include <qvx/pyclass.hpp>

#include <string>

using namespace qvx;

namespace {

Module mod;
// the classes as created (module globals may be patched later)
handle Dunsome, ColumnFormula;

Obj g(const char* name) { return mod.get(name); }

constexpr const char* DUNSOME_BASE_DOC =
    "Runs the user's own Python code against the current dataframe as a transformation step.\n"
    "\n"
    "An expression that returns a pd.DataFrame or a pd.Series becomes the new dataframe; other code\n"
    "runs as statements on a copy of the dataframe, which is the result afterwards.\n"
    "\n"
    "Limits:\n"
    "- code that assigns its result to a new variable name is not supported: only the dataframe's\n"
    "  own variable name is read back\n"
    "- names that the code of an earlier step created cannot be used by a later step";

constexpr const char* DEFAULT_TITLE = "Custom Python Code";
constexpr const char* DEFAULT_DESCRIPTION_TEMPLATE = "<b>Python code:</b> <code>%s</code>";
constexpr const char* EMPTY_INPUT_MESSAGE = "The input is empty.<br>Please insert Python code";
constexpr const char* NOT_A_FRAME_MESSAGE =
    "Your Python code did not return a pd.DataFrame or a pd.Series. Your code returned:";

std::string indented(int blanks, const char* line) { return std::string(blanks, ' ') + line; }

// The examples name the frame by its variable (`name`, already escaped for HTML), so
// that they can be typed as shown.
std::string dunsome_help_text(const std::string& name) {
    return indented(0, "All pandas operations are possible. For example:<br>") + "\n" + indented(24, "<ul>") + "\n" +
           indented(28, "<li><code>") + name + "[" + name + "[\"Age\"] < 18]</code></li>\n" +
           indented(28, "<li><code>") + name + ".loc[" + name + "[\"Age\"] < 18, \"is_adult\"] = False</code></li>\n" +
           indented(24, "</ul>") + "\n" + indented(24, "In addition, there is auto-completion for column names.<br>") +
           "\n" + indented(24, "And, you can use variables from the notebook.");
}

std::string column_formula_help_text() {
    return indented(0, "Write any valid formula (including lambdas).<br>") + "\n" +
           indented(36, "There is autocompletion for column names.<br>") + "\n" +
           indented(36, "You can also use variables from the notebook.");
}

// ------------------------------------------------------------------ DunsomeBase

void setup(Obj self, nb::args args, Obj column, Obj title, Obj value, Obj notification_text, Obj description_template,
           nb::kwargs kwargs) {
    self.attr("description_template") = description_template;
    self.attr("title") = title;
    self.attr("notification_text") = notification_text;
    Obj symbols = self.attr("hobrick").attr("get_symbols_with_masked_df")();
    Obj column_names = self.attr("get_df")().attr("columns").attr("tolist")();
    self.attr("input_") = g("QvxAutocompleteTextV0")("placeholder"_a = "Enter Python code",
                                                     "show_symbol_completions"_a = true, "symbols"_a = symbols,
                                                     "column_names"_a = column_names, "focus_after_init"_a = true);
    self.attr("input_").attr("value") = value;
    self.attr("input_").attr("on_submit")(method_callback(self, "execute"));
    self.attr("code_is_expression") = false;
}

void render(Obj self) {
    self.attr("set_title")(self.attr("title"));
    self.attr("set_content")(self.attr("input_"), g("widgets").attr("HTML")("<br>"),
                             g("notification")(self.attr("notification_text")));
}

bool is_dataframe_like(Obj self, Obj result) {
    Obj pd = g("pd");
    return isinstance(result, nb::make_tuple(pd.attr("DataFrame"), pd.attr("Series")));
}

void display_result(Obj self, Obj result) {
    Obj outlet = self.attr("hobrick").attr("wrangler_for")(self).attr("full_parent_modal_outlet");
    Obj message = g("notification")(NOT_A_FRAME_MESSAGE);
    g("Rusket")(result, message, "hobrick"_a = Obj(self.attr("hobrick"))).attr("render_in")(outlet);
}

// Decides the kind of the code anew: an expression is evaluated here, once; code
// that does not compile as an expression is taken as statements (not run yet).
bool is_valid_transformation(Obj self) {
    Obj code = self.attr("input_").attr("value");
    if (equal(code.attr("strip")(), nb::str(""))) raise(g("QuorvexError"), EMPTY_INPUT_MESSAGE);

    Obj symbols = self.attr("hobrick").attr("get_symbols_with_masked_df")(self.attr("get_df")().attr("copy")());
    Obj compiled;
    try {
        // compiled first, so a syntax error raised while an expression runs is no
        // reason to run the code a second time as statements; leading blanks are
        // dropped as eval() drops them
        compiled = builtin("compile")(code.attr("lstrip")(" \t"), "<string>", "eval");
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_SyntaxError)) throw;
        self.attr("code_is_expression") = false;
        return true;
    }
    Obj result = g("run_user_code")(builtin("eval"), compiled, symbols, nb::dict());
    if (truthy(self.attr("_is_dataframe_like")(result))) {
        self.attr("_result_df") = result;
        self.attr("code_is_expression") = true;
        return true;
    }
    self.attr("_display_result")(result);
    return false;
}

// An expression's value from the validation, or the statements run on a copy of
// the frame with the masked namespace as their one namespace (so functions,
// lambdas and comprehensions see the frame and the notebook's names).
Obj get_result_df(Obj self) {
    if (truthy(self.attr("code_is_expression"))) return self.attr("_result_df");
    Obj hobrick = self.attr("hobrick");
    Obj df_copy = self.attr("get_df")().attr("copy")();
    Obj symbols = hobrick.attr("get_symbols_with_masked_df")(df_copy);
    g("run_user_code")(builtin("exec"), self.attr("input_").attr("value"), symbols);
    return item(symbols, hobrick.attr("get_current_df_name")());
}

Obj get_description(Obj self) {
    Obj code = g("html").attr("escape")(self.attr("input_").attr("value"));
    return self.attr("description_template").attr("__mod__")(code);
}

// An expression whose first line holds no code (blank lines or comments before it,
// which eval() skips) goes between parentheses, so that the assignment is still
// valid code where it is exported.
Obj get_code(Obj self) {
    Obj code = self.attr("input_").attr("value");
    if (!truthy(self.attr("code_is_expression"))) return code;
    Obj first_line_is_empty = code.attr("lstrip")(" \t").attr("startswith")(nb::make_tuple("\n", "\r", "#"));
    if (truthy(first_line_is_empty)) return nb::str(g("DF_OLD")) + nb::str(" = (") + nb::str(code) + nb::str("\n)");
    return nb::str(g("DF_OLD")) + nb::str(" = ") + nb::str(code);
}

// ------------------------------------------------------------------ Dunsome, ColumnFormula

void dunsome_init(Obj self, nb::args args, Obj column, nb::kwargs kwargs) {
    super(Dunsome, self).attr("__init__")(*args, **kwargs);
    Obj df_variable_name = self.attr("hobrick").attr("get_current_df_name")();
    std::string shown_name = lossless_utf8(g("html").attr("escape")(nb::str(df_variable_name)));
    self.attr("_setup")("column"_a = column, "value"_a = df_variable_name,
                        "notification_text"_a = str_from_utf8(dunsome_help_text(shown_name)));
}

void column_formula_init(Obj self, nb::args args, Obj column, nb::kwargs kwargs) {
    super(ColumnFormula, self).attr("__init__")(*args, **kwargs);
    Obj df_variable_name = self.attr("hobrick").attr("get_current_df_name")();
    self.attr("_setup")("column"_a = column, "title"_a = "Create new column from formula",
                        "value"_a = nb::str(df_variable_name) + nb::str("[\"new_column\"] = "),
                        "notification_text"_a = nb::str(column_formula_help_text().c_str()),
                        "description_template"_a = "<b>Create column</b> via formula <code>%s</code>");
}

}  // namespace

NB_MODULE(dunsome, m) {
    mod = init_module(m);
    mod.set("html", import("html"));
    mod.set("pd", import("pandas"));
    mod.set("widgets", import("ipywidgets"));
    for (const char* name : {"Transformation", "notification", "DF_OLD", "QuorvexError"})
        mod.set(name, import_from("quorvex.helper", name));
    mod.set("run_user_code", import_from("quorvex.helper.utils", "run_user_code"));
    mod.set("QvxAutocompleteTextV0", import_from("quorvex.widgets", "QvxAutocompleteTextV0"));
    mod.set("Rusket", import_from("quorvex.views.rusket", "Rusket"));

    Obj DunsomeBase =
        Class(mod, "DunsomeBase", {g("Transformation")})
            .doc(DUNSOME_BASE_DOC)
            .def("_setup", &setup, "args"_a, "column"_a = none(), "title"_a = DEFAULT_TITLE, "value"_a = "",
                 "notification_text"_a = "", "description_template"_a = DEFAULT_DESCRIPTION_TEMPLATE, "kwargs"_a)
            .def("render", &render)
            .def("_is_dataframe_like", &is_dataframe_like, "result"_a)
            .def("_display_result", &display_result, "result"_a)
            .def("is_valid_transformation", &is_valid_transformation)
            .def("get_result_df", &get_result_df)
            .def("get_description", &get_description)
            .def("get_code", &get_code)
            .finish();
    Dunsome = Class(mod, "Dunsome", {DunsomeBase})
                  .def("__init__", &dunsome_init, "args"_a, "column"_a = none(), "kwargs"_a)
                  .finish()
                  .release();  // kept for the interpreter's lifetime
    ColumnFormula = Class(mod, "ColumnFormula", {DunsomeBase})
                        .def("__init__", &column_formula_init, "args"_a, "column"_a = none(), "kwargs"_a)
                        .finish()
                        .release();
}
