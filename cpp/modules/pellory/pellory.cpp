// quorvex.transformations.pellory: a new column from a formula over bare column names.
//
// The formula translator (four module functions over the scanner of formula.hpp)
// turns every bare column name into a read of that column from the input frame,
// and `Pellory` assigns the translated formula to the new column.
#include <qvx/pyclass.hpp>

#include "formula.hpp"

using namespace qvx;

namespace {

Module mod;
handle Pellory;  // the class as created (module globals may be patched later)

Obj g(const char* name) { return mod.get(name); }

constexpr const char* PLACEHOLDER = "QVX_PLACEHOLDER_%s_";

constexpr const char* PELLORY_DOC = "Create a new column from a formula e.g. math expression.";

constexpr const char* HELP_TEXT = R"(
<p>Write any valid python code (including lambdas). You can call columns directly by their name.</p>
<p>A column whose name reads as a number or as a word of Python is written between backticks:
<code>`0` + `1.5`</code> adds the columns "0" and "1.5", while <code>0 + 1.5</code> stays a sum of numbers.</p><br>
<p><b>Example</b></p>
<ul>
    <li><code>(num_col_1 + num_col_2) / (num_col_3 ** 2)</code></li>
    <li><code>bool_col_1 & ~bool_col_2 | bool_col_3</code></li>
    <li><code>str_col.apply(lambda x: x[:2])</code></li>
    <li><code>str_col_1 + "_" + str_col_2</code></li>
</ul>
)";

// ------------------------------------------------------------------ text at the edge

// Python text as UTF-8 bytes and back; lone surrogates pass through, so every str works.
std::string utf8(handle text) { return lossless_utf8(text); }
Obj from_utf8(const std::string& text) { return str_from_utf8(text); }

// A column name that is not a text fails as the containment test of the
// formula fails for it (TypeError).
std::string name_text(handle formula, handle name) {
    if (!PyUnicode_Check(name.ptr())) {
        if (PySequence_Contains(formula.ptr(), name.ptr()) < 0) throw nb::python_error();
    }
    return utf8(name);
}

Obj access_text(handle name) {
    return nb::str(g("DF_OLD")) + nb::str("[") + nb::str(g("string_to_code")(name)) + nb::str("]");
}

// ------------------------------------------------------------------ the translator

Obj replace_token_that_is_not_prefixed_with_quotation(Obj string, Obj token, Obj replacement) {
    std::string source = utf8(string);
    std::vector<std::string> names{name_text(string, token)};
    auto found = pellory::find_names(source, names);
    return from_utf8(pellory::replace_occurrences(source, found, {utf8(replacement)}));
}

// The formula with each column name that stands there as a reference replaced by
// a numbered placeholder, and the placeholders with their access texts (numbered
// in list order of the names found). Names earlier in the list win where several
// match at one place.
nb::tuple first_replacement_step(Obj formula, Obj column_names) {
    std::string source = utf8(formula);
    std::vector<Obj> columns;
    std::vector<std::string> names;
    for (handle name : column_names) {
        names.push_back(name_text(formula, name));
        columns.push_back(nb::borrow(name));
    }
    auto found = pellory::find_names(source, names);

    std::vector<bool> is_found(names.size(), false);
    for (const auto& o : found) is_found[o.name] = true;
    std::vector<std::string> placeholders(names.size());
    nb::dict translation_dict;
    size_t counter = 0;
    for (size_t k = 0; k < names.size(); ++k) {
        if (!is_found[k]) continue;
        Obj placeholder = nb::str(PLACEHOLDER).attr("__mod__")(counter++);
        placeholders[k] = utf8(placeholder);
        translation_dict[placeholder] = access_text(columns[k]);
    }
    return nb::make_tuple(from_utf8(pellory::replace_occurrences(source, found, placeholders)), translation_dict);
}

// Every placeholder in one pass over the formula (a pass per placeholder would
// make long formulas quadratic).
Obj second_replacement_step(Obj formula, Obj translation_dict) {
    std::vector<std::string> placeholders, accesses;
    for (handle placeholder : translation_dict) {
        placeholders.push_back(name_text(formula, placeholder));
        accesses.push_back(utf8(item(translation_dict, placeholder)));
    }
    std::string source = utf8(formula);
    return from_utf8(pellory::replace_occurrences(source, pellory::find_names(source, placeholders), accesses));
}

Obj replace_column_names(Obj formula, Obj column_names) {
    column_names.attr("sort")("key"_a = builtin("len"), "reverse"_a = true);  // stable: equal lengths keep their order
    Obj step = g("_first_replacement_step")(formula, column_names);
    return g("_second_replacement_step")(item(step, (Py_ssize_t)0), item(step, (Py_ssize_t)1));
}

// ------------------------------------------------------------------ Pellory

void pellory_init(Obj self, nb::args args, nb::kwargs kwargs) {
    super(Pellory, self).attr("__init__")(*args, **kwargs);
    nb::list css_classes;
    css_classes.append("quorvex-new-column-name");
    self.attr("new_column_input") = g("Text")("focus_after_init"_a = true, "description"_a = "New column name",
                                              "width"_a = "lg", "execute"_a = self, "css_classes"_a = css_classes);
    self.attr("column_names") = self.attr("get_df")().attr("columns").attr("tolist")();
    self.attr("parsed_formula") = "";
    self.attr("formula_input") = g("QvxAutocompleteTextV1")("column_names"_a = Obj(self.attr("column_names")));
    self.attr("formula_input").attr("on_submit")(method_callback(self, "execute"));
    // the suggestions are what the formula reads as each column: `0` for a column "0"
    nb::list references;
    for (handle name : self.attr("column_names"))
        references.append(from_utf8(pellory::reference_text(utf8(nb::str(name)))));
    self.attr("formula_input").attr("offer")(references);
}

// Translates the formula typed now, then runs the base's execution.
void pellory_execute(Obj self) {
    self.attr("_parse_formula")();
    super(Pellory, self).attr("execute")();
}

void pellory_render(Obj self) {
    self.attr("set_title")("Create new column from formula");
    self.attr("set_content")(self.attr("new_column_input"), g("VSpace")("sm"), g("widgets").attr("HTML")("Column formula"),
                             self.attr("formula_input"), g("VSpace")("lg"), g("notification")(HELP_TEXT));
}

void pellory_parse_formula(Obj self, nb::args args) {
    self.attr("parsed_formula") =
        g("_replace_column_names")(self.attr("formula_input").attr("value"), self.attr("column_names"));
}

// The new column's name enters the code as a literal.
Obj pellory_transformation_code(Obj self) {
    Obj name = g("string_to_code")(self.attr("new_column_input").attr("value"));
    return nb::str(g("DF_OLD")) + nb::str("[") + nb::str(name) + nb::str("] = ") + nb::str(self.attr("parsed_formula"));
}

Obj pellory_get_description(Obj self) {
    Obj escape = g("html").attr("escape");
    return nb::str("<b>Create new column</b> ") + nb::str(escape(self.attr("new_column_input").attr("value"))) +
           nb::str(" from formula '") + nb::str(escape(self.attr("formula_input").attr("value"))) + nb::str("'");
}

bool pellory_is_valid_transformation(Obj self) {
    if (equal(self.attr("new_column_input").attr("value"), nb::str("")))
        raise(g("QuorvexError"), "The name for the new column is empty.<br>Please enter a 'New column name'");
    if (equal(self.attr("parsed_formula"), nb::str("")))
        raise(g("QuorvexError"), "The formula is empty.<br>Please enter a 'Column formula'");
    return true;
}

Obj pellory_get_code(Obj self) { return self.attr("_transformation_code")(); }

}  // namespace

NB_MODULE(pellory, m) {
    mod = init_module(m);
    mod.set("html", import("html"));
    mod.set("widgets", import("ipywidgets"));
    for (const char* name : {"Transformation", "notification", "DF_OLD", "VSpace", "QuorvexError", "string_to_code"})
        mod.set(name, import_from("quorvex.helper", name));
    for (const char* name : {"Text", "QvxAutocompleteTextV1"}) mod.set(name, import_from("quorvex.widgets", name));

    mod.def("_replace_column_names", &replace_column_names, "formula"_a, "column_names"_a);
    mod.def("_first_replacement_step", &first_replacement_step, "formula"_a, "column_names"_a);
    mod.def("_second_replacement_step", &second_replacement_step, "formula"_a, "translation_dict"_a);
    mod.def("_replace_token_that_is_not_prefixed_with_quotation", &replace_token_that_is_not_prefixed_with_quotation,
            "string"_a, "token"_a, "replacement"_a);

    Pellory = Class(mod, "Pellory", {g("Transformation")})
        .doc(PELLORY_DOC)
        .def("__init__", &pellory_init, "args"_a, "kwargs"_a)
        .def("execute", &pellory_execute)
        .def("render", &pellory_render)
        .def("_parse_formula", &pellory_parse_formula, "args"_a)
        .def("_transformation_code", &pellory_transformation_code)
        .def("get_description", &pellory_get_description)
        .def("is_valid_transformation", &pellory_is_valid_transformation)
        .def("get_code", &pellory_get_code)
        .finish()
        .release();  // kept for the interpreter's lifetime
}
