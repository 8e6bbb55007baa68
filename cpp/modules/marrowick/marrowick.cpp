// quorvex.views.marrowick: the plot creator's blocks, the configuration bases
// and families, the plot code record and the catalogue of configurations.
//
// The body only declares: it imports what the classes use, binds the module
// constants, defines the module functions and the code record, and creates
// the class statements of statements.cpp in their order from the rows of the
// catalogue tables (catalogue.hpp). It creates no instance and shows nothing.
#include "catalogue.hpp"

#include <map>
#include <string>

using namespace qvx;

namespace marrowick {

// Stays empty until the module init assigns it. The helpers below look names up in it when they
// are called, so none of them may run earlier.
static Module mod;
// A pointer, so that no static destructor drops Python references after the interpreter has shut
// down. The transparent comparator lets created() search with a string_view without building a
// string.
static std::map<std::string, Obj, std::less<>>* created_classes = nullptr;

const Module& module() { return mod; }

// Gives the class as it was created, even if the module global of that name is replaced later. The
// map keeps the reference; the caller gets a borrowed handle. Only classes whose statement has
// already run are found, and the alias "Code" is no key here, so asking for it raises LookupError.
handle created(std::string_view name) {
    auto it = created_classes->find(name);
    if (it == created_classes->end())
        raise(builtin("LookupError"), "marrowick has no class " + std::string(name));
    return it->second;
}

// Turns one catalogue value into a Python object. A `texts` value gives a new list on each call,
// so classes built from equal rows never share a mutable list. A `global` value is resolved at the
// time of the call, so its name has to be bound in the module by then.
Obj to_python(const Value& value) {
    switch (value.kind) {
        case Value::Kind::none: return none();
        case Value::Kind::boolean: return nb::bool_(value.boolean);
        case Value::Kind::integer: return nb::int_(value.integer);
        case Value::Kind::real: return nb::float_(value.real);
        // Pointer and length go together because a string_view need not end in a null byte.
        case Value::Kind::text: return nb::str(value.str.data(), value.str.size());
        case Value::Kind::texts: {
            nb::list items;
            for (auto item : value.texts) items.append(nb::str(item.data(), item.size()));
            return items;
        }
        case Value::Kind::global: return mod.get(std::string(value.str).c_str());
    }
    return none();
}

// Arguments that are null handles or None are left out of the call, so the record's default
// factory fills those fields with new empty lists. With only kwargs given as "x=1", the record
// holds ["x=1"] and three empty lists. An empty list or string is still passed on. Keywords are
// required, as the record is declared `kw_only`.
Obj make_code(handle kwargs, handle df_adjustments, handle figure_adjustments, handle imports) {
    nb::dict fields;
    if (kwargs.is_valid() && !kwargs.is_none()) fields["kwargs"] = kwargs;
    if (df_adjustments.is_valid() && !df_adjustments.is_none()) fields["df_adjustments"] = df_adjustments;
    if (figure_adjustments.is_valid() && !figure_adjustments.is_none())
        fields["figure_adjustments"] = figure_adjustments;
    if (imports.is_valid() && !imports.is_none()) fields["imports"] = imports;
    return mod.get("Code")(**fields);
}

// ---------------------------------------------------------------- the code record's field functions

static Obj str_to_list(Obj value) {
    // The caller's own list is returned, not a copy, so later changes to it show in the record.
    // Its items are left to the validator, which attrs runs after the converter.
    if (isinstance<nb::list>(value)) return value;
    if (isinstance<nb::str>(value)) {
        // A text becomes one item and is not split: "a\nb" gives a list of length one.
        nb::list items;
        items.append(value);
        return items;
    }
    raise(builtin("ValueError"),
          "Did expect a str or a list but got " + text(value.type()) + " instead.");
}

// The three parameters are the signature attrs calls validators with; only `value` is used. It has
// passed the converter, so it is a list, but its items may still be of any type. The first item
// that is no str raises, and an empty list passes.
static void list_of_str(Obj instance, Obj attribute, Obj value) {
    for (handle item : value) {
        if (!isinstance<nb::str>(item))
            raise(builtin("ValueError"),
                  "All items have to be str but got " + text(item.type()) + " instead");
    }
}

// attrs passes the instance being built, which is not needed here. A new list per call keeps
// records from sharing one default.
static Obj create_new_list(Obj self) { return nb::list(); }

// ---------------------------------------------------------------- families

static bool has_attribute(handle obj, const char* name) {
    PyObject* value = PyObject_GetAttrString(obj.ptr(), name);
    if (!value) {
        PyErr_Clear();  // any failing lookup counts as a missing attribute
        return false;
    }
    // PyObject_GetAttrString returns a new reference, which would leak if it were not released
    // here.
    Py_DECREF(value);
    return true;
}

// Both attributes are looked up before `config_family` is read, so a class lacking either gives
// false instead of raising. Inherited attributes count too.
static bool config_class_belongs_to_any_family(Obj config_class) {
    if (!has_attribute(config_class, "apply_family_state")) return false;
    if (!has_attribute(config_class, "config_family")) return false;
    return !config_class.attr("config_family").is_none();
}

// Membership is checked first because comparing the families alone would call two classes with
// `config_family` None equal. Here such a pair gives False.
static Obj config_classes_belong_to_same_family(Obj class_a, Obj class_b) {
    if (!config_class_belongs_to_any_family(class_a)) return nb::bool_(false);
    if (!config_class_belongs_to_any_family(class_b)) return nb::bool_(false);
    Obj a = class_a.attr("config_family"), b = class_b.attr("config_family");
    PyObject* result = PyObject_RichCompare(a.ptr(), b.ptr(), Py_EQ);  // the result, unchanged
    // The comparison may run Python code that fails; its pending exception is passed on.
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

// ---------------------------------------------------------------- assembly

static void create_code_record() {
    Obj attr = mod.get("attr");
    Obj converter = mod.get("str_to_list");
    Obj validator = mod.get("list_of_str");
    const char* fields[] = {"kwargs", "df_adjustments", "figure_adjustments", "imports"};
    Class record(mod, "PlotlyFigureCode");
    nb::dict counting;
    for (const char* field : fields) {
        // Each field needs its own `attr.ib`. attrs orders fields by the creation of these
        // objects, so the order of `fields` is the order in the record.
        Obj ib = attr.attr("ib")("converter"_a = converter, "validator"_a = validator);
        counting[field] = ib;
        record.attr(field, ib);
    }
    // the one default factory of all four fields, its decorators applied from the bottom up
    Obj factory = method("_create_new_list", &create_new_list);
    // `default` registers the function on its field and returns it unchanged, so one function
    // passes through all four, from `imports` back to `kwargs`.
    for (int i = 3; i >= 0; --i) factory = counting[fields[i]].attr("default")(factory);
    record.attr("_create_new_list", factory);
    record.doc(
        "The source from which the final plot code is generated: the plot creator fills its code\n"
        "template with the `kwargs`, `df_adjustments`, `figure_adjustments` and `imports` of the\n"
        "records of its valid configurations.");
    // attrs collects the fields from the finished class, so `finish` has to come first. Both
    // module names and the created_classes entry then refer to the decorated class.
    Obj cls = attr.attr("s")("kw_only"_a = true)(record.finish());
    mod.set("PlotlyFigureCode", cls);
    mod.set("Code", cls);
    (*created_classes)["PlotlyFigureCode"] = cls;
}

// Bases are taken from the module globals, so a base must be imported or created before its
// subclass; the order of the statements matters. `row` may be null, and the class then gets only
// its name and bases.
static void create_class(const ClassStatement& statement, const ClassRow* row) {
    std::string name(statement.name);
    nb::list bases;
    for (auto base : statement.bases) bases.append(mod.get(std::string(base).c_str()));
    Class cls(mod, name.c_str(), nb::tuple(bases));
    if (row) {
        for (const auto& [key, value] : row->attrs) cls.attr(std::string(key).c_str(), to_python(value));
        if (!row->doc.empty()) cls.doc(std::string(row->doc).c_str());
        // The row's own function runs last, when the attributes and the doc are already set on the
        // class.
        if (row->body) row->body(cls);
    }
    (*created_classes)[name] = cls.finish();
}

static void define_family_functions() {
    mod.def("config_class_belongs_to_any_family", &config_class_belongs_to_any_family, "config_class"_a,
            "Whether the class belongs to a config family: it has `apply_family_state` and a\n"
            "`config_family` that is not None.");
    mod.def("config_classes_belong_to_same_family", &config_classes_belong_to_same_family, "class_a"_a,
            "class_b"_a, "Whether the two classes belong to the same config family.");
}

// Only the names in this table are accepted: `at` throws std::out_of_range for others.
static void set_constant(std::string_view name) {
    static const std::map<std::string_view, const char*> values = {
        {"COLOR_SEQUENCE_DEFAULT_THEME", "Default theme"},
        {"COLOR_SEQUENCE_CUSTOM_LIST", "Custom hex or css color sequence"},
        {"COLOR_MAP_BY_CUSTOM_DICT", "Create custom dictionary"},
        {"COLOR_MAP_BY_VARIABLE", "Variable with dictionary"},
        {"DISCRETE_COLOR_SCALE", "discrete"},
        {"CONTINUOUS_COLOR_SCALE", "continuous"},
    };
    mod.set(std::string(name).c_str(), nb::str(values.at(name)));
}

// Indexes the catalogue rows by class name, then walks the statements in order and joins each with
// its row, if it has one. The index holds pointers into the tables, so the table functions must
// return storage that outlives this function.
static void create_classes() {
    std::map<std::string_view, const ClassRow*> rows;
    for (auto* table : {&framework_rows, &adjustment_rows, &style_rows, &text_number_rows,
                        &select_rows, &column_rows}) {
        for (const ClassRow& row : (*table)()) {
            // `emplace` keeps the first row and reports false for a repeated name; without this
            // check the second row would be dropped silently.
            if (!rows.emplace(row.name, &row).second)
                raise(builtin("RuntimeError"), "two catalogue rows for " + std::string(row.name));
        }
    }
    size_t used = 0;
    for (const ClassStatement& statement : class_statements()) {
        // Constants are bound ahead of the class, so a `global` value in its row can already name
        // them.
        for (auto constant : statement.constants_before) set_constant(constant);
        auto row = rows.find(statement.name);
        const ClassRow* found = row == rows.end() ? nullptr : row->second;
        used += found != nullptr;
        // The code record is no plain class statement: its two field functions are defined first,
        // and `continue` keeps create_class from building it a second time.
        if (statement.name == "PlotlyFigureCode") {
            mod.def("str_to_list", &str_to_list, "value"_a,
                    "The converter of the code record's fields: takes a str or a list and returns a list of str.");
            mod.def("list_of_str", &list_of_str, "instance"_a, "attribute"_a, "value"_a,
                    "The validator of the code record's fields: every item has to be a str.");
            create_code_record();
            define_family_functions();
            continue;
        }
        create_class(statement, found);
    }
    // Catches a misspelt row name. With 10 rows of which 9 match a statement, `used` is 9 and the
    // import fails instead of leaving a class without its attributes.
    if (used != rows.size())
        raise(builtin("RuntimeError"), "a catalogue row names no class statement of the module");
}

}  // namespace marrowick

NB_MODULE(marrowick, m) {
    using namespace marrowick;
    // Has to come first, as everything below binds names in `mod`.
    mod = init_module(m);
    created_classes = new std::map<std::string, Obj, std::less<>>();  // lives as long as the module

    mod.set("inspect", import("inspect"));
    mod.set("textwrap", import("textwrap"));
    mod.set("Markdown", import_from("IPython.display", "Markdown"));
    mod.set("attr", import("attr"));
    mod.set("widgets", import("ipywidgets"));
    mod.set("go", import("plotly.graph_objs"));
    mod.set("env", import("quorvex._environment"));
    mod.set("get_option", import_from("quorvex.config", "get_option"));
    for (const char* name : {"DF_OLD", "execute_asynchronously", "exec_code", "notification", "string_to_code",
                             "exception_line", "traceback_text"})
        mod.set(name, import_from("quorvex.helper", name));
    mod.set("Block", import_from("quorvex.widgets.block_manager", "Block"));
    for (const char* name : {"stopped_by_the_interrupt", "stopped_notice"})
        mod.set(name, import_from("quorvex.helper.gui_outlets", name));
    for (const char* name : {"replace_children", "close_replaced"})
        mod.set(name, import_from("quorvex.helper.replaced", name));
    for (const char* name : {"Singleselect", "Multiselect", "CopyButton", "Button", "CloseButton", "Text"})
        mod.set(name, import_from("quorvex.widgets", name));
    for (const char* name : {"ListInput", "DictInput", "IndentationDictItem", "SideBySideDictItem"})
        mod.set(name, import_from("quorvex.widget_combinations", name));
    mod.set("figure_widget", import_from("quorvex.views.figure_widgets", "figure_widget"));
    mod.set("building", import_from("quorvex.helper.closing", "building"));
    mod.set("plotly_color_themes", import("quorvex.views.plotly_color_themes"));
    mod.set("plotly_marker_options", import("quorvex.views.plotly_marker_options"));

    nb::list linestyles;
    for (const char* style : {"solid", "dot", "dash", "longdash", "dashdot", "longdashdot"})
        linestyles.append(nb::str(style));
    mod.set("PLOTLY_LINESTYLE_OPTIONS", linestyles);
    mod.set("SHOW_CODE", nb::bool_(false));
    mod.set("LABEL_WIDTH", nb::str("180px"));
    mod.set("ALL_COLUMNS", nb::str("quorvex_all_columns_placeholder"));
    mod.set("FIGURE", nb::str("figure__quorvex_template_name"));

    // Runs last because class creation reads bases and `global` values from the names bound above.
    create_classes();
}
