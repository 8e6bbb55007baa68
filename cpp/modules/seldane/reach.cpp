#include "reach.hpp"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace nb = nanobind;

namespace seldane {
namespace {

enum Kind { NOT_WALKED = 0, WALKED = 1, THROUGH_ATTRIBUTES = 2 };

// The walk holds a reference to every object it has on its stack or has seen: the type test
// (`kind_of`, once per type) is Python code, during which another thread (a page message
// on the kernel's subshell) may change what refers to what.
struct Walk {
    std::vector<PyObject*> stack;
    std::unordered_set<PyObject*> seen;
    std::unordered_map<PyTypeObject*, int> kinds;
    PyObject* kind_of = nullptr;
    PyObject* back_references = nullptr;

    ~Walk() {
        for (PyObject* value : stack) Py_DECREF(value);
        for (PyObject* value : seen) Py_DECREF(value);
    }
};

int push(PyObject* value, void* walk) {
    if (value != nullptr && PyObject_GC_IsTracked(value)) {
        Py_INCREF(value);
        static_cast<Walk*>(walk)->stack.push_back(value);
    }
    return 0;
}

int kind(Walk& walk, PyTypeObject* type) {
    auto found = walk.kinds.find(type);
    if (found != walk.kinds.end()) return found->second;
    PyObject* answer = PyObject_CallOneArg(walk.kind_of, reinterpret_cast<PyObject*>(type));
    if (answer == nullptr) throw nb::python_error();
    long value = PyLong_AsLong(answer);
    Py_DECREF(answer);
    if (value == -1 && PyErr_Occurred()) throw nb::python_error();
    walk.kinds.emplace(type, static_cast<int>(value));
    return static_cast<int>(value);
}

bool is_namespace(PyObject* value) {
    if (!PyDict_Check(value)) return false;
    PyObject* key = PyUnicode_InternFromString("__builtins__");
    int found = PyDict_Contains(value, key);
    Py_DECREF(key);
    if (found < 0) PyErr_Clear();
    return found > 0;
}

void walk_attributes(Walk& walk, PyObject* value) {
    PyObject* attributes = PyObject_GenericGetDict(value, nullptr);
    if (attributes == nullptr) {
        PyErr_Clear();
        return;
    }
    PyObject *name, *item;
    Py_ssize_t position = 0;
    while (PyDict_Next(attributes, &position, &name, &item)) {
        int back = PySet_Contains(walk.back_references, name);
        if (back < 0) PyErr_Clear();
        if (back != 1) push(item, &walk);
    }
    Py_DECREF(attributes);  // the object keeps its dict
}

void run(Walk& walk) {
    while (!walk.stack.empty()) {
        PyObject* value = walk.stack.back();
        walk.stack.pop_back();
        if (walk.seen.count(value) || kind(walk, Py_TYPE(value)) == NOT_WALKED || is_namespace(value)) {
            Py_DECREF(value);
            continue;
        }
        walk.seen.insert(value);  // the walk's reference moves there
        if (kind(walk, Py_TYPE(value)) == THROUGH_ATTRIBUTES)
            walk_attributes(walk, value);
        else if (traverseproc traverse = Py_TYPE(value)->tp_traverse)
            traverse(value, push, &walk);
    }
}

}  // namespace

qvx::Obj reachable_among(qvx::Obj roots, qvx::Obj candidates, qvx::Obj skip, qvx::Obj kind_of,
                         qvx::Obj back_references) {
    nb::list root_list = nb::list(roots), candidate_list = nb::list(candidates), skip_list = nb::list(skip);
    qvx::Obj names = nb::steal(PyFrozenSet_New(back_references.ptr()));
    if (!names.is_valid()) throw nb::python_error();
    Walk walk;
    walk.kind_of = kind_of.ptr();
    walk.back_references = names.ptr();
    for (nb::handle skipped : skip_list)
        if (walk.seen.insert(skipped.ptr()).second) skipped.inc_ref();
    for (nb::handle root : root_list) push(root.ptr(), &walk);
    run(walk);
    nb::set reached;
    for (nb::handle candidate : candidate_list)
        if (walk.seen.count(candidate.ptr())) reached.add(nb::steal(PyLong_FromVoidPtr(candidate.ptr())));
    return reached;
}

}  // namespace seldane
