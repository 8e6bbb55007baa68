/*
 * Collects widgets from nested lists, tuples and dicts without recursion, so deep nesting cannot
 * exhaust the C++ call stack. Each popped value is either reported as a widget or, if it is a
 * container read for the first time, has its entries pushed back. For [a, [b, c], d] the stack
 * yields a, then the inner list, whose b and c come out before d.
 */
#include "walk.hpp"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace nb = nanobind;

namespace seldane {
namespace {

// The stack holds a reference to each value on it: a dict's lookup may run a key's comparison.
class Stack {
public:
    // Releases what is still stacked when an exception ends the walk early.
    ~Stack() {
        for (PyObject* value : values_) Py_DECREF(value);
    }
    void push(PyObject* value) {
        Py_INCREF(value);
        values_.push_back(value);
    }
    bool empty() const { return values_.empty(); }
    // Hands over the reference that push took, so the count is not lowered here. The stack must
    // not be empty.
    qvx::Obj pop() {
        PyObject* value = values_.back();
        values_.pop_back();
        return nb::steal(value);
    }

private:
    std::vector<PyObject*> values_;
};

// Accepts the same types the main loop acts on, so that plain entries such as numbers and text
// never reach the stack.
bool may_hold_widgets(PyObject* value, PyTypeObject* widget) {
    return PyType_IsSubtype(Py_TYPE(value), widget) || PyList_Check(value) || PyTuple_Check(value) ||
           PyDict_Check(value);
}

// A dict's value for the text `key`, borrowed, or nullptr.
PyObject* item(PyObject* dict, PyObject* key) {
    // A null result means either a missing key or a failed lookup; only the pending error tells
    // them apart.
    PyObject* found = PyDict_GetItemWithError(dict, key);
    if (found == nullptr && PyErr_Occurred()) throw nb::python_error();
    return found;
}

}  // namespace

qvx::Obj widgets_in(qvx::Obj value, qvx::Obj opaque, qvx::Obj widget_class, qvx::Obj registry) {
    if (!PyType_Check(widget_class.ptr()) || !PyDict_Check(registry.ptr()))
        throw nb::type_error("widget_class is a class and registry a dict");
    auto* widget = reinterpret_cast<PyTypeObject*>(widget_class.ptr());
    static PyObject* builtins_key = PyUnicode_InternFromString("__builtins__");  // kept for the process
    static PyObject* model_id_key = PyUnicode_InternFromString("model_id");
    if (builtins_key == nullptr || model_id_key == nullptr) throw nb::python_error();
    std::unordered_set<std::uintptr_t> hidden;
    for (nb::handle id : opaque) hidden.insert(reinterpret_cast<std::uintptr_t>(PyLong_AsVoidPtr(id.ptr())));
    if (PyErr_Occurred()) throw nb::python_error();

    nb::list found;
    std::unordered_set<PyObject*> seen;  // the containers read; the stack or `value` keeps each alive
    std::vector<qvx::Obj> read;          // and these, once popped
    Stack stack;
    stack.push(value.ptr());
    std::vector<PyObject*> items;
    while (!stack.empty()) {
        qvx::Obj current = stack.pop();
        PyObject* at = current.ptr();
        // Tested before the containers, so a widget class derived from list is reported and not
        // opened. Widgets skip the seen set: one that stands twice is found twice.
        if (PyType_IsSubtype(Py_TYPE(at), widget)) {
            found.append(current);
            continue;
        }
        // A list that contains itself fails the insert the second time, which ends the cycle.
        if (!(PyList_Check(at) || PyTuple_Check(at) || PyDict_Check(at)) || !seen.insert(at).second) continue;
        read.push_back(current);
        items.clear();
        if (PyList_Check(at)) {
            for (Py_ssize_t index = 0; index < PyList_GET_SIZE(at); ++index) items.push_back(PyList_GET_ITEM(at, index));
        } else if (PyTuple_Check(at)) {
            for (Py_ssize_t index = 0; index < PyTuple_GET_SIZE(at); ++index) items.push_back(PyTuple_GET_ITEM(at, index));
        } else {
            // Lookups come before the entries are gathered, because a key comparison may change
            // the dict while items holds only borrowed pointers.
            if (hidden.count(reinterpret_cast<std::uintptr_t>(at)) || item(at, builtins_key) != nullptr) continue;
            PyObject* model_id = item(at, model_id_key);
            // A text id missing from the registry adds nothing, and the dict stays unopened. With
            // an id that is not text, the dict is read like any other.
            if (model_id != nullptr && PyUnicode_Check(model_id)) {
                if (PyObject* shown = item(registry.ptr(), model_id)) found.append(nb::borrow(shown));
                continue;
            }
            PyObject *key, *entry;
            Py_ssize_t position = 0;
            while (PyDict_Next(at, &position, &key, &entry)) items.push_back(entry);
        }
        // in the order they stand: the last pushed is read first
        for (auto entry = items.rbegin(); entry != items.rend(); ++entry)
            if (may_hold_widgets(*entry, widget)) stack.push(*entry);
    }
    return found;
}

}  // namespace seldane
