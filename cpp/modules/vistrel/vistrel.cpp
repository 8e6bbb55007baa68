// quorvex.vistrel.__modules__: the exploratory views.
//
// Start-up binds the module's dependencies and its three constants, then makes
// every definition of the subsystems' row tables in definition order (see
// declarations.hpp). Nothing else runs at import: no widget, no hook, no job.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "declarations.hpp"
#include "parameters.hpp"

using namespace qvx;

namespace vistrel {

// The static is built on the first call, and every later call returns the same object. The module
// initialiser assigns the real module to it before it binds any name, so code that reaches the
// namespace through here sees names as soon as they are set.
qvx::Module& mod() {
    static qvx::Module module;
    return module;
}

// Being local to the function, the vector is constructed on first use, so rows can be added even
// during another source file's static initialisation, whatever order those files are initialised
// in.
std::vector<Definition>& registry() {
    static std::vector<Definition> rows;
    return rows;
}

namespace {

// `from <module> import *`: the names of __all__, or every public name.
void star_import(const Module& module, const char* source) {
    // Names listed in __all__ are copied even when they start with an underscore; the underscore
    // filter applies only when the source has no __all__. A name already bound in the module is
    // overwritten, so the later of two imports wins.
    Obj src = import(source);
    Obj names;
    if (hasattr(src, "__all__")) {
        names = src.attr("__all__");
    } else {
        nb::list public_names;
        for (handle name : builtin("dir")(src))
            if (!text(name).starts_with("_")) public_names.append(name);
        names = public_names;
    }
    for (handle name : names) {
        std::string n = text(name);
        module.set(n.c_str(), src.attr(name));
    }
}

// Binds the listed names one by one. A failure part way through raises, but the names before it
// stay bound.
void from_import(const Module& module, const char* source, std::initializer_list<const char*> names) {
    Obj src = import(source);
    Obj importlib = import("importlib");
    for (const char* name : names) {
        if (!hasattr(src, name)) {
            // `from x import y` also finds a submodule y of a package x
            std::string sub = std::string(source) + "." + name;
            try {
                module.set(name, importlib.attr("import_module")(sub.c_str()));
                // The submodule is already bound here, and the attribute lookup at the end of the
                // loop is skipped.
                continue;
            } catch (nb::python_error& e) {
                if (!e.matches(PyExc_ModuleNotFoundError)) throw;  // a submodule that fails to import
            }
            raise(builtin("ImportError"), nb::str(("cannot import name '" + std::string(name) + "' from '" +
                                                   source + "'").c_str()));
        }
        module.set(name, src.attr(name));
    }
}

// The score library is another package of the distribution; while it is not
// installed, `rvk` is a stand-in that imports it at first use (and raises the
// ImportError then), so the views that do not score still work.
Obj import_ranvik() {
    try {
        return import("ranvik");
    } catch (nb::python_error& e) {
        // ModuleNotFoundError is a subclass of ImportError, so a package that is absent takes the
        // fallback, while any other exception raised during its import still propagates.
        if (!e.matches(PyExc_ImportError)) throw;
        return import_from("quorvex.vistrel.base", "_DeferredModule")("ranvik");
    }
}

// Turns the textual default of a parameter into a Python object. This happens once, when the
// function is made, as with ordinary Python defaults: rebinding a global afterwards does not
// change a default already taken from it.
Obj default_value(const Module& module, const Param& p) {
    switch (p.default_kind) {
        case DefaultKind::none: return none();
        case DefaultKind::boolean: return nb::bool_(p.default_text == "True");
        // Python's int parses the text, so the value is not bound by the width of a C++ integer.
        case DefaultKind::integer: return builtin("int")(nb::str(p.default_text.c_str()));
        case DefaultKind::text: return nb::str(p.default_text.c_str());
        case DefaultKind::global: return module.get(p.default_text.c_str());
        case DefaultKind::required: break;
    }
    return none();
}

// A Python function NAME(<parameters>) that forwards the bound values to `body`.
Obj make_function(const Module& module, const std::string& name, const std::string& qualname,
                  const char* parameter_list, const char* doc, Obj body) {
    std::vector<Param> params;
    try {
        params = parse_parameters(parameter_list);
    } catch (const std::invalid_argument& e) {
        // The C++ parse error becomes a Python ValueError prefixed with the function's name, which
        // tells which row has the bad parameter list.
        raise(builtin("ValueError"), nb::str((name + ": " + e.what()).c_str()));
    }
    std::string source = "def " + name + "(" + def_parameters(params) + "):\n    return __qvx_body(" +
                         forward_arguments(params) + ")\n";
    // This dict becomes the function's globals, so it must outlive this call, and the function's
    // reference ensures that. __name__ supplies the function's __module__, and __qvx_body is
    // resolved here at each call. A separate dict per function keeps the bodies from overwriting
    // one another.
    nb::dict scope;
    scope["__builtins__"] = import("builtins");
    scope["__name__"] = nb::str(module.name().c_str());
    scope["__qvx_body"] = body;
    Obj code = builtin("compile")(nb::str(source.c_str()), nb::str(("<" + module.name() + ">").c_str()), "exec");
    // Running the code only executes the def statement, which stores the function in scope; the
    // body is not called.
    builtin("exec")(code, scope);
    Obj fn = scope[name.c_str()];

    // Python matches __defaults__ to the last positional parameters. With three named parameters
    // of which the last two have defaults, the tuple has two entries in declaration order and the
    // first parameter stays required.
    nb::list defaults;
    for (const Param& p : params)
        if (p.kind == ParamKind::named && p.default_kind != DefaultKind::required)
            defaults.append(default_value(module, p));
    if (len(defaults) > 0) fn.attr("__defaults__") = nb::tuple(defaults);
    fn.attr("__qualname__") = nb::str(qualname.c_str());
    fn.attr("__doc__") = doc ? Obj(nb::str(stored_docstring(doc).c_str())) : none();
    return fn;
}

Obj make_definition(const Module& module, const Definition& row) {
    if (row.kind == Kind::function) {
        Obj fn = make_function(module, row.name, row.name, row.parameters, row.doc, row.make_body());
        // Going backwards applies the last listed decorator first, as stacked @ lines do: a list
        // of a, b gives a(b(fn)). Each decorator must already be bound in the module, by an import
        // or by a row with a lower position.
        for (auto it = row.decorators.rbegin(); it != row.decorators.rend(); ++it) fn = module.get(*it)(fn);
        return fn;
    }
    // The base is looked up now, so a base class defined by another row needs a lower position
    // than this one.
    Class c(module, row.name, {module.get(row.base)});
    if (row.doc) c.doc(stored_docstring(row.doc).c_str());
    for (const Method& m : row.methods) {
        std::string qualname = std::string(row.name) + "." + m.name;
        c.attr(m.name, make_function(module, m.name, qualname, m.parameters, m.doc, m.make_body()));
    }
    return c.finish();
}

}  // namespace

void define_all(const Module& module) {
    // Sorting works on a copy, leaving the registry in registration order.
    std::vector<Definition> rows = registry();
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Definition& a, const Definition& b) { return a.position < b.position; });
    // After sorting, equal positions are neighbours, so comparing each row with the previous one
    // finds every clash. Starting at 1 also covers an empty or single-row table. The check
    // finishes before the first definition is made.
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].position == rows[i - 1].position)
            raise(builtin("ValueError"), nb::str(("two definitions at position " + std::to_string(rows[i].position) +
                                                  ": " + rows[i - 1].name + ", " + rows[i].name).c_str()));
    // Each definition is bound before the next is made, which lets later rows use it as a base,
    // decorator or default value.
    for (const Definition& row : rows) module.set(row.name, make_definition(module, row));
}

}  // namespace vistrel

// The order here matters: imports and constants come first because making the definitions looks up
// decorators, bases and global defaults in the module at once.
NB_MODULE(__modules__, m) {
    Module mod = init_module(m);
    vistrel::mod() = mod;

    // ---- imports, in order
    mod.set("widgets", import("ipywidgets"));
    mod.set("weftpane", import("weftpane"));
    mod.set("np", import("numpy"));
    mod.set("pd", import("pandas"));
    mod.set("rvk", vistrel::import_ranvik());
    mod.set("go", import("plotly.graph_objs"));
    vistrel::from_import(mod, "ipywidgets", {"interactive"});
    vistrel::from_import(mod, "pandas.api.types", {"is_numeric_dtype", "is_bool_dtype", "is_complex_dtype",
                                                          "is_datetime64_any_dtype"});
    vistrel::star_import(mod, "quorvex.vistrel.base");
    vistrel::star_import(mod, "quorvex.vistrel.constants");
    vistrel::star_import(mod, "quorvex.vistrel.plots");
    vistrel::from_import(mod, "quorvex.helper",
                         {"return_styled_df_as_widget", "DF_OLD", "notification", "VSpace", "string_to_code"});
    vistrel::from_import(mod, "quorvex.config", {"get_option"});
    vistrel::from_import(mod, "quorvex.widgets", {"GlimpseRow", "GlimpseHeader", "Singleselect", "Button", "RenderBox"});
    vistrel::from_import(mod, "quorvex.vistrel.interactive_histogram", {"InteractiveHistogram"});
    vistrel::from_import(mod, "quorvex.vistrel.timeseries_plot",
                         {"UnivariateTimeseriesPlot", "BivariateTimeseriesPlot"});
    vistrel::from_import(mod, "quorvex.vistrel.utils",
                         {"_get_bin_settings", "_class_codes", "_class_labels", "_class_bars", "_share_bars",
                          "_binned_column", "_bins_note", "_note_bins", "_float_values", "_figure_widget",
                          "_user_info_when_one_column_is_id", "_update_count_figure_data",
                          "_update_heatmap_figure_data", "create_bin_slider", "create_marginal_density_bar_chart",
                          "create_numeric_heatmap_layout_with_marginal_densities",
                          "compute_numeric_to_cat_heatmap_data", "compute_numeric_to_numeric_heatmap_data",
                          "get_lower_bounds_of_bins", "get_edges_of_bins", "get_widths_of_bins",
                          "heatmap_hovertext", "link", "plotly_values", "set_zero_to_nan",
                          "value_counts", "all_value_counts", "format_values", "values_formatter"});
    vistrel::from_import(mod, "quorvex.vistrel.data_types",
                         {"is_dtype_timedelta", "is_binary", "is_numeric", "is_object"});

    // ---- constants
    mod.set("SAMPLE_FOR_SCORES", nb::int_(5000));
    // A row may name a constant as a parameter default, so the constants have to be set before the
    // definitions are made.
    mod.set("PREDICTIVE_POWER_ERROR_SCORE", nb::int_(0));
    mod.set("EXCLUDE_ID_TYPE", nb::bool_(false));

    // ---- every definition, in definition order
    vistrel::define_all(mod);
}
