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
inline void set_item(handle container, handle key, handle value) {
    if (PyObject_SetItem(container.ptr(), key.ptr(), value.ptr()) != 0) throw nb::python_error();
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

// ---------------------------------------------------------------- functions

// A function that binds as an instance method: `self` is its first argument,
// and the `nb::arg` annotations name the parameters after `self`.
template <class F, class... Extra>
Obj method(const char* name, F&& f, const Extra&... extra) {
    return nb::cpp_function(std::forward<F>(f), nb::name(name), nb::is_method(), extra...);
}

// A plain function (module level, or the body of a static/class method).
template <class F, class... Extra>
Obj function(const char* name, F&& f, const Extra&... extra) {
    return nb::cpp_function(std::forward<F>(f), nb::name(name), extra...);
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

    // Bind a module-level function.
    template <class F, class... Extra>
    Obj def(const char* fname, F&& f, const Extra&... extra) const {
        // nb::scope binds the function in the module and gives it __module__
        return nb::cpp_function(std::forward<F>(f), nb::scope(m_), nb::name(fname), extra...);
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

    // An instance method.
    template <class F, class... Extra>
    Class& def(const char* name, F&& f, const Extra&... extra) {
        return attr(name, method(name, std::forward<F>(f), extra...));
    }
    // An instance method wrapped by a decorator (a Python callable).
    template <class F, class... Extra>
    Class& def_decorated(handle decorator, const char* name, F&& f, const Extra&... extra) {
        return attr(name, decorator(method(name, std::forward<F>(f), extra...)));
    }
    template <class F, class... Extra>
    Class& def_static(const char* name, F&& f, const Extra&... extra) {
        return attr(name, builtin("staticmethod")(function(name, std::forward<F>(f), extra...)));
    }
    // A class method: the function receives the class first.
    template <class F, class... Extra>
    Class& def_classmethod(const char* name, F&& f, const Extra&... extra) {
        return attr(name, builtin("classmethod")(function(name, std::forward<F>(f), extra...)));
    }
    // A property with a getter (and an optional setter), like @property.
    template <class G>
    Class& def_property(const char* name, G&& getter) {
        return attr(name, builtin("property")(method(name, std::forward<G>(getter))));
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
