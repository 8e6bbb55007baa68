// Python classes written in C++.
//
// Every extension module of quorvex defines ordinary Python classes: they derive
// from Python classes (ipywidgets boxes, the package's bases, classes of other
// modules), plugin authors subclass them, callers read their instance
// attributes and decorators wrap their methods.  This header is the one idiom
// all modules use for that:
//
//   * methods are plain C++ functions taking `Obj self` first;
//   * `qvx::Class` assembles the class body (methods, class attributes,
//     decorated methods) and creates the class the way a `class` statement
//     would: through the metaclass of its bases (`types.new_class`);
//   * `qvx::Module` reads module globals at call time and imports names lazily;
//   * Python exceptions pass through C++ unchanged (nb::python_error), and
//     `qvx::raise` raises any Python exception class with a message.
//
// Nothing here knows about pandas or widgets; see ARCHITECTURE.md.
#pragma once

#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <initializer_list>
#include <string>
#include <tuple>
#include <type_traits>
#include <string_view>
#include <utility>
#include <vector>

namespace qvx {

namespace nb = nanobind;

// Parameter names of bound functions ("df"_a, "symbols"_a = default) and keywords
// of calls (f("key"_a = value)). Unlike nanobind's own `_a`, a parameter named this
// way accepts None, as every parameter of a Python function does.
inline namespace literals {
constexpr auto operator""_a(const char* name, size_t) { return nb::arg(name).none(); }
}  // namespace literals

using Obj = nb::object;
using nb::handle;
using nb::args;
using nb::kwargs;

inline const Obj none() { return nb::none(); }

// ---------------------------------------------------------------- imports

// `import module` at the moment of the call.
inline Obj import(const char* module) { return nb::module_::import_(module); }

// `from module import name` at the moment of the call.
inline Obj import_from(const char* module, const char* name) {
    return import(module).attr(name);
}

// Builtins by name: builtin("len"), builtin("isinstance") ...
inline Obj builtin(const char* name) { return import_from("builtins", name); }

// ---------------------------------------------------------------- errors

// Raise `exc_type(*args)` as a Python exception from C++.
template <class... A>
[[noreturn]] void raise(handle exc_type, A&&... a) {
    Obj exc = exc_type(std::forward<A>(a)...);
    PyErr_SetObject(exc_type.ptr(), exc.ptr());
    throw nb::python_error();
}

// `raise NotImplementedError` without a message, as abstract methods do.
[[noreturn]] inline void raise_not_implemented() {
    PyErr_SetNone(PyExc_NotImplementedError);
    throw nb::python_error();
}

// ---------------------------------------------------------------- small Python helpers

inline bool truthy(handle h) {
    int r = PyObject_IsTrue(h.ptr());
    if (r < 0) throw nb::python_error();
    return r == 1;
}
inline bool is_none(handle h) { return h.is_none(); }
inline bool same(handle a, handle b) { return a.ptr() == b.ptr(); }
// nanobind's own: isinstance(obj, cls), len(obj), repr(obj), hasattr(obj, name)
using nb::isinstance;
using nb::len;
using nb::repr;
using nb::hasattr;
// len(self.attr("items")): an attribute accessor converts to several sized types
template <class Policy>
size_t len(const nb::detail::accessor<Policy>& a) { return nb::len(Obj(a)); }
inline bool equal(handle a, handle b) {
    int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_EQ);
    if (r < 0) throw nb::python_error();
    return r == 1;
}
// ---------------------------------------------------------------- text at the edge
//
// Python text may hold what UTF-8 cannot (lone surrogates, as in "\ud800"), and
// C++ text may hold bytes that are no UTF-8. Neither ever raises here:
//
//   * `text(obj)`: str(obj) for showing or for writing into code and messages; a
//     lone surrogate becomes its visible backslash escape ("\ud800").
//   * `lossless_utf8(str)` / `str_from_utf8(bytes)`: the lossless pair for text that goes back to
//     Python as data (labels, names): lone surrogates pass through unchanged.
namespace text_detail {
inline std::string bytes_of(handle encoded) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(encoded.ptr(), &data, &size) != 0) throw nb::python_error();
    return std::string(data, static_cast<size_t>(size));
}
inline std::string encoded(handle h, const char* errors) {
    Obj as_text = nb::str(h);
    PyObject* bytes = PyUnicode_AsEncodedString(as_text.ptr(), "utf-8", errors);
    if (!bytes) throw nb::python_error();
    return bytes_of(nb::steal(bytes));
}
}  // namespace text_detail
inline std::string text(handle h) { return text_detail::encoded(h, "backslashreplace"); }
inline std::string lossless_utf8(handle h) { return text_detail::encoded(h, "surrogatepass"); }
// C++ text back to a Python str: surrogates written by `lossless_utf8` come back as they
// were; bytes that are no UTF-8 become visible escapes ("\xff").
inline Obj str_from_utf8(std::string_view s) {
    PyObject* r = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogatepass");
    if (!r) {
        PyErr_Clear();
        r = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "backslashreplace");
    }
    if (!r) throw nb::python_error();
    return nb::steal(r);
}
inline Obj item(handle container, handle key) {
    PyObject* r = PyObject_GetItem(container.ptr(), key.ptr());
    if (!r) throw nb::python_error();
    return nb::steal(r);
}
inline Obj item(handle container, const char* key) { return item(container, nb::str(key)); }
inline Obj item(handle container, Py_ssize_t index) { return item(container, nb::int_(index)); }
// `container[key] = value`, as a Python caller writes it. pandas 2.2 takes a frame or Series
// that nothing but the call holds for a temporary (`df[a][b] = value`, a chained assignment
// that pandas 3 will not write back) and warns of it, telling by the count of references: a
// Python caller holds its object twice meanwhile (its variable and the interpreter's stack), C++
// only once. The extra reference held here stands for the stack's. A caller therefore passes an
// object it holds (a variable), never a temporary selected from a frame: that would be a
// chained assignment, which this would hide.
inline void set_item(handle container, handle key, handle value) {
    Obj held = nb::borrow(container);
    if (PyObject_SetItem(held.ptr(), key.ptr(), value.ptr()) != 0) throw nb::python_error();
}
inline void set_item(handle container, const char* key, handle value) {
    set_item(container, nb::str(key), value);
}

// super(cls, obj): for cooperative calls into base classes.
inline Obj super(handle cls, handle obj) { return builtin("super")(cls, obj); }

// `with ctx: body()`: __enter__, the body, then __exit__ with the body's Python
// exception, which the context manager may swallow by returning a true value (as
// ipywidgets' Output does inside a kernel); otherwise the exception goes on.
template <class Body>
void with_context(handle ctx, Body&& body) {
    ctx.attr("__enter__")();
    try {
        body();
    } catch (nb::python_error& e) {
        Obj tb = e.traceback();
        if (!truthy(ctx.attr("__exit__")(e.type(), e.value(), tb))) throw;
        return;
    }
    ctx.attr("__exit__")(none(), none(), none());
}

// `body()` run whole: the kernel's Interrupt that comes meanwhile is taken once it has run
// (`held_off` of quorvex._interrupts). For a box that lets go of what it showed and closes it:
// stopped between the two, what it let go of would stay open, shown nowhere.
template <class Body>
void run_whole(Body&& body) {
    with_context(import_from("quorvex._interrupts", "held_off")(), std::forward<Body>(body));
}

// A Python closure over `bound`: functools.partial(f, *bound), where `f` is a plain
// C++ function that takes the bound objects first, then the call's own arguments;
// every parameter accepts None, as a Python closure's would. The garbage collector
// sees the objects the partial holds (a C++ lambda capturing Python objects would
// hide them from it, and so leak reference cycles such as a widget whose callback
// keeps the widget). The partial carries `name` as its __name__ and __qualname__,
// which tracebacks and job logs show in place of the bound objects' repr.
//
//   Button(on_click=qvx::partial("on_click", &on_click, self))  // on_click(Obj self, nb::args)
template <class R, class... P, class... A>
Obj partial(const char* name, R (*f)(P...), A&&... bound) {
    Obj fn = nb::cpp_function(f, nb::name(name), (static_cast<void>(sizeof(P)), nb::arg().none())...);
    Obj closure = import_from("functools", "partial")(fn, std::forward<A>(bound)...);
    closure.attr("__name__") = nb::str(name);
    closure.attr("__qualname__") = nb::str(name);
    return closure;
}

// `widget.observe(handler, names=names)` for a widget of ipywidgets' own, the handler run as the
// kit's callbacks run (`observe` of quorvex.widgets.widget_core): what it makes belongs to the
// view's tab, and a run that the kernel's Interrupt stops closes what it made. For a handler that
// makes widgets (a checkbox of the plot creator that draws the figure anew).
inline void observe(handle widget, handle handler, const char* names) {
    import_from("quorvex.widgets.widget_core", "observe")(widget, handler, nb::str(names));
}

// ---------------------------------------------------------------- signatures
//
// nanobind's functions carry no signature that `inspect` can read. Every method and
// function made here is therefore an ordinary Python function with the parameters
// the bound C++ function declares: the names of its `"name"_a` annotations, the
// defaults given with them (the very objects, so a shared default stays shared),
// `nb::args` as *name and `nb::kwargs` as **name, parameters after *name keyword-only,
// and the return annotation given with `qvx::returns`. It forwards its arguments to
// the C++ function and returns its result.

// The return annotation of a method or function, as the text Python stores for it:
//   .def("is_valid_transformation", &is_valid, returns("bool"), "doc ...")
struct returns {
    const char* annotation;
};

namespace signature_detail {

enum class Kind { named, var_positional, var_keyword };

template <class P>
constexpr Kind kind_of() {
    using D = std::remove_cv_t<std::remove_reference_t<P>>;
    if constexpr (std::is_same_v<D, nb::args>) return Kind::var_positional;
    else if constexpr (std::is_same_v<D, nb::kwargs>) return Kind::var_keyword;
    else return Kind::named;
}

// The kinds of the C++ parameters of a function pointer, a lambda or a functor.
template <class... P>
struct kinds_of_list {
    static std::vector<Kind> get() { return {kind_of<P>()...}; }
};
template <class T>
struct parameters : parameters<decltype(&T::operator())> {};
template <class R, class... P>
struct parameters<R (*)(P...)> : kinds_of_list<P...> {};
template <class R, class... P>
struct parameters<R (*)(P...) noexcept> : kinds_of_list<P...> {};
template <class C, class R, class... P>
struct parameters<R (C::*)(P...)> : kinds_of_list<P...> {};
template <class C, class R, class... P>
struct parameters<R (C::*)(P...) const> : kinds_of_list<P...> {};
template <class C, class R, class... P>
struct parameters<R (C::*)(P...) noexcept> : kinds_of_list<P...> {};
template <class C, class R, class... P>
struct parameters<R (C::*)(P...) const noexcept> : kinds_of_list<P...> {};

// What the extras of a definition say about its signature.
struct Spec {
    std::vector<std::string> names;
    std::vector<Obj> defaults;  // a null object: no default
    const char* doc = nullptr;
    const char* annotation = nullptr;
    bool is_method = false;

    template <uint32_t F, bool L>
    void add(const nb::arg_t<F, L>& a) {
        names.emplace_back(a.name_ ? a.name_ : "");
        defaults.emplace_back();
    }
    template <uint32_t F, bool L>
    void add(const nb::arg_v_t<F, L>& a) {
        names.emplace_back(a.name_ ? a.name_ : "");
        defaults.push_back(a.value);
    }
    void add(const char* text) { doc = text; }
    void add(const returns& r) { annotation = r.annotation; }
    void add(const nb::is_method&) { is_method = true; }
    template <class T>
    void add(const T&) {}  // nanobind's other annotations say nothing about the signature
};

template <class... Extra>
Spec spec_of(const Extra&... extra) {
    Spec spec;
    (spec.add(extra), ...);
    return spec;
}

// The Python function NAME(<parameters>) around `impl`. `self_name` names the first
// C++ parameter when the extras do not (a method's self); `kinds` are the kinds of
// all C++ parameters.
inline Obj signed_function(const std::string& name, Obj impl, const char* self_name,
                           const std::vector<Kind>& kinds, const Spec& spec) {
    std::vector<std::string> names;
    if (self_name) names.emplace_back(self_name);
    names.insert(names.end(), spec.names.begin(), spec.names.end());
    std::vector<Obj> defaults(self_name ? 1 : 0);
    defaults.insert(defaults.end(), spec.defaults.begin(), spec.defaults.end());
    for (size_t i = names.size(); i < kinds.size(); ++i) {  // parameters left unnamed
        names.push_back("arg" + std::to_string(i));
        defaults.emplace_back();
    }
    if (names.size() != kinds.size()) {
        PyErr_Format(PyExc_TypeError, "%s: %zu parameter names for %zu parameters", name.c_str(),
                     names.size(), kinds.size());
        throw nb::python_error();
    }

    std::string params, call;
    nb::list default_values;
    bool keyword_only = false, seen_default = false;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const std::string& n = names[i];
        std::string param, arg;
        if (kinds[i] == Kind::var_positional) {
            param = arg = "*" + n;
            keyword_only = true;
        } else if (kinds[i] == Kind::var_keyword) {
            param = arg = "**" + n;
        } else {
            param = n;
            arg = keyword_only ? n + "=" + n : n;
            if (defaults[i].is_valid()) {
                param += "=_qvx_defaults[" + std::to_string(len(default_values)) + "]";
                default_values.append(defaults[i]);
                seen_default = true;
            } else if (seen_default && !keyword_only) {
                PyErr_Format(PyExc_TypeError, "%s: parameter '%s' without a default follows one with a default",
                             name.c_str(), n.c_str());
                throw nb::python_error();
            }
        }
        params += (i ? ", " : "") + param;
        call += (i ? ", " : "") + arg;
    }
    std::string source = "def _qvx_make(_qvx_impl, _qvx_defaults):\n    def " + name + "(" + params +
                         "):\n        return _qvx_impl(" + call + ")\n    return " + name + "\n";
    nb::dict scope;
    scope["__builtins__"] = import("builtins");
    Obj code = builtin("compile")(nb::str(source.c_str()), nb::str(("<" + name + ">").c_str()), "exec");
    builtin("exec")(code, scope);
    Obj fn = scope["_qvx_make"](impl, nb::tuple(default_values));
    fn.attr("__qualname__") = nb::str(name.c_str());  // Class and Module set their own
    fn.attr("__doc__") = spec.doc ? Obj(nb::str(spec.doc)) : none();
    if (spec.annotation) {
        nb::dict annotations;
        annotations["return"] = nb::str(spec.annotation);
        fn.attr("__annotations__") = annotations;
    }
    return fn;
}

// nanobind's own function over `f`, made with the extras nanobind knows (all but
// `returns`).
template <class E>
auto for_nanobind(const E& e) {
    if constexpr (std::is_same_v<E, returns>) return std::tuple<>();
    else return std::tuple<const E&>(e);
}
template <class F, class... Lead, class... Extra>
Obj nanobind_function(F&& f, std::tuple<Lead...> lead, const Extra&... extra) {
    return std::apply(
        [&](const auto&... kept) { return Obj(nb::cpp_function(std::forward<F>(f), kept...)); },
        std::tuple_cat(lead, for_nanobind(extra)...));
}

}  // namespace signature_detail

// ---------------------------------------------------------------- functions

// A function that binds as an instance method: `self` is its first argument,
// and the `"name"_a` annotations name the parameters after `self`.
template <class F, class... Extra>
Obj method(const char* name, F&& f, const Extra&... extra) {
    namespace sd = signature_detail;
    std::vector<sd::Kind> kinds = sd::parameters<std::decay_t<F>>::get();
    Obj impl = sd::nanobind_function(std::forward<F>(f), std::make_tuple(nb::name(name), nb::is_method()), extra...);
    return sd::signed_function(name, impl, "self", kinds, sd::spec_of(extra...));
}

// A plain function (module level, or the body of a static/class method): the
// `"name"_a` annotations name all its parameters.
template <class F, class... Extra>
Obj function(const char* name, F&& f, const Extra&... extra) {
    namespace sd = signature_detail;
    std::vector<sd::Kind> kinds = sd::parameters<std::decay_t<F>>::get();
    Obj impl = sd::nanobind_function(std::forward<F>(f), std::make_tuple(nb::name(name)), extra...);
    return sd::signed_function(name, impl, nullptr, kinds, sd::spec_of(extra...));
}

// A widget callback `lambda *_: obj.<name>(*bound)`: it drops whatever the widget
// passes (on_click, on_change ...) and calls the method as it is looked up at that
// moment, so overrides and patched methods take effect; it returns the method's
// result. Made with functools.partial over a function that captures nothing, so the
// garbage collector sees the objects it holds (a C++ lambda that captures Python
// objects hides them from it).
//
//   Button(on_click=qvx::method_callback(self, "execute"))
//   tab.on_click(qvx::method_callback(self, "activate_tab", tab_window))
template <class... A>
Obj method_callback(handle obj, const char* name, A&&... bound) {
    Obj call = nb::cpp_function(
        [](Obj target, nb::str method_name, nb::tuple bound_args, nb::args) {
            return target.attr(method_name)(*bound_args);
        },
        nb::name(name));
    return import_from("functools", "partial")(call, obj, nb::str(name),
                                               nb::make_tuple(std::forward<A>(bound)...));
}

// ---------------------------------------------------------------- modules

// A handle on the module being defined, so that methods read its globals
// (`pd`, flags such as SHOW_CODE) at call time, as Python code would.
class Module {
public:
    Module() = default;
    // The module keeps one owned reference for the life of the process: functions
    // and classes of the module read its globals through this handle, even after
    // the module was dropped from sys.modules and every other reference is gone.
    explicit Module(nb::module_ m) : m_(m.inc_ref().ptr()) {}

    Obj get(const char* name) const { return nb::borrow(m_).attr(name); }
    void set(const char* name, handle value) const { nb::borrow(m_).attr(name) = value; }
    std::string name() const { return nb::cast<std::string>(nb::borrow(m_).attr("__name__")); }
    handle ptr() const { return m_; }

    // Bind a module-level function (with `nb::is_method()` among the extras, the
    // names name the parameters after the first, as for a method).
    template <class F, class... Extra>
    Obj def(const char* fname, F&& f, const Extra&... extra) const {
        namespace sd = signature_detail;
        std::vector<sd::Kind> kinds = sd::parameters<std::decay_t<F>>::get();
        sd::Spec spec = sd::spec_of(extra...);
        Obj impl = sd::nanobind_function(std::forward<F>(f), std::make_tuple(nb::name(fname)), extra...);
        Obj fn = sd::signed_function(fname, impl, spec.is_method ? "self" : nullptr, kinds, spec);
        fn.attr("__module__") = nb::borrow(m_).attr("__name__");
        set(fname, fn);
        return fn;
    }

private:
    handle m_;  // one owned reference, never released (copies share it)
};

// Set up a module of ours: quiet nanobind's exit-time leak report (our
// functions close over Python classes, which the report would list).
//
// A module's state (its Module handle, the classes as created) is process-wide,
// so its init runs once per process: a second initialisation (a second module
// object from the same library) would replace the class handles that the
// subclasses of the first one rely on, and is refused with an ImportError.
inline Module init_module(nb::module_ m) {
    nb::set_leak_warnings(false);
    static bool initialised = false;  // one per extension module: each is its own library
    if (initialised) {
        std::string name = text(m.attr("__name__"));
        PyErr_Format(PyExc_ImportError,
                     "%s is already initialised in this process and cannot be initialised again; "
                     "restart the kernel to load it anew",
                     name.c_str());
        throw nb::python_error();
    }
    initialised = true;
    return Module(m);
}

// ---------------------------------------------------------------- classes

// The body of a class statement, assembled in C++ and created through the
// metaclass of its bases:
//
//   Obj Hobrick = qvx::Class(mod, "Hobrick")
//       .def("__init__", &hobrick_init, "df"_a, "symbols"_a = shared_dict, ...)
//       .def("undo", &undo)
//       .attr("outlet", placeholder)
//       .finish();
//
// The class is stored in the module under its name and returned.
class Class {
public:
    Class(const Module& module, const char* name, std::initializer_list<handle> bases = {})
        : module_(module), name_(name), qualname_(name), ns_() {
        nb::list b;
        for (handle h : bases) b.append(h);
        bases_ = nb::tuple(b);
    }
    Class(const Module& module, const char* name, nb::tuple bases)
        : module_(module), name_(name), qualname_(name), bases_(std::move(bases)), ns_() {}

    // An instance method. Its extras: the parameter names ("name"_a, "name"_a = default),
    // the docstring and the return annotation (`returns("bool")`).
    template <class F, class... Extra>
    Class& def(const char* name, F&& f, const Extra&... extra) {
        return attr(name, member(name, method(name, std::forward<F>(f), extra...)));
    }
    // An instance method wrapped by a decorator (a Python callable).
    template <class F, class... Extra>
    Class& def_decorated(handle decorator, const char* name, F&& f, const Extra&... extra) {
        return attr(name, decorator(member(name, method(name, std::forward<F>(f), extra...))));
    }
    template <class F, class... Extra>
    Class& def_static(const char* name, F&& f, const Extra&... extra) {
        return attr(name, builtin("staticmethod")(member(name, function(name, std::forward<F>(f), extra...))));
    }
    // A class method: the function receives the class first.
    template <class F, class... Extra>
    Class& def_classmethod(const char* name, F&& f, const Extra&... extra) {
        return attr(name, builtin("classmethod")(member(name, function(name, std::forward<F>(f), extra...))));
    }
    // A property with a getter (and an optional setter), like @property.
    template <class G>
    Class& def_property(const char* name, G&& getter) {
        return attr(name, builtin("property")(member(name, method(name, std::forward<G>(getter)))));
    }
    Class& attr(const char* name, handle value) {
        ns_[name] = value;
        return *this;
    }
    Class& doc(const char* text) { return attr("__doc__", nb::str(text)); }
    Class& qualname(const char* q) {
        qualname_ = q;
        return *this;
    }

    // Create the class (metaclass of the bases, __init_subclass__ of the
    // bases, __set_name__ ...), bind it in the module and return it.
    Obj finish() {
        ns_["__module__"] = module_.name();
        ns_["__qualname__"] = qualname_;
        nb::dict body = ns_;
        Obj fill = nb::cpp_function([body](nb::dict ns) { ns.update(body); });
        Obj cls = import_from("types", "new_class")(name_, bases_, nb::dict(), fill);
        module_.set(name_.c_str(), cls);
        return cls;
    }

private:
    // A function of the class body, named as a `def` in the class statement names it.
    Obj member(const char* name, Obj fn) const {
        fn.attr("__module__") = module_.name();
        fn.attr("__qualname__") = qualname_ + "." + name;
        return fn;
    }

    Module module_;
    std::string name_;
    std::string qualname_;
    nb::tuple bases_;
    nb::dict ns_;
};

// Declarative classes: a class that only sets class attributes.
//
//   qvx::declare(mod, "ToInt8", {base}, {{"name", str("Integer (8 bit)")}, ...});
using Attrs = std::vector<std::pair<const char*, Obj>>;

inline Obj declare(const Module& module, const char* name, std::initializer_list<handle> bases,
                   const Attrs& attrs) {
    Class c(module, name, bases);
    for (const auto& [key, value] : attrs) c.attr(key, value);
    return c.finish();
}

}  // namespace qvx
