#include "reach.hpp"

#include <unordered_map>
#include <cstdint>
#include <vector>

namespace nb = nanobind;

namespace seldane {
namespace {

enum Kind { NOT_WALKED = 0, WALKED = 1, THROUGH_ATTRIBUTES = 2 };

// The objects the walk has seen: a walk over a notebook's live widgets meets some 10 objects
// per widget, so a set without a node per entry (open addressing, linear probing).
class PointerSet {
public:
    PointerSet() : slots_(1 << 12, nullptr) {}

    bool contains(PyObject* value) const {
        for (size_t at = slot(value);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at] == value) return true;
            if (slots_[at] == nullptr) return false;
        }
    }

    // false when `value` was in the set already
    bool insert(PyObject* value) {
        if (2 * (size_ + 1) > slots_.size()) grow();
        for (size_t at = slot(value);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at] == value) return false;
            if (slots_[at] == nullptr) {
                slots_[at] = value;
                ++size_;
                return true;
            }
        }
    }

    template <typename F> void for_each(F&& visit) const {
        for (PyObject* value : slots_)
            if (value != nullptr) visit(value);
    }

private:
    size_t slot(PyObject* value) const {
        auto bits = reinterpret_cast<std::uintptr_t>(value) >> 4;  // objects are 16-byte aligned
        return static_cast<size_t>(bits * 0x9E3779B97F4A7C15ull) & (slots_.size() - 1);
    }

    void grow() {
        std::vector<PyObject*> old(slots_.size() * 2, nullptr);
        old.swap(slots_);
        size_ = 0;
        for (PyObject* value : old)
            if (value != nullptr) insert(value);
    }

    std::vector<PyObject*> slots_;
    size_t size_ = 0;
};

// The walk holds a reference to every object it has on its stack or has seen: the type test
// (`kind_of`, once per type) is Python code, during which another thread (a page message
// on the kernel's subshell) may change what refers to what.
struct Walk {
    std::vector<PyObject*> stack;
    PointerSet seen;
    std::unordered_map<PyTypeObject*, int> kinds;
    PyObject* kind_of = nullptr;
    PyObject* back_references = nullptr;

    ~Walk() {
        for (PyObject* value : stack) Py_DECREF(value);
        seen.for_each([](PyObject* value) { Py_DECREF(value); });
    }
};

int push(PyObject* value, void* walk_) {
    auto* walk = static_cast<Walk*>(walk_);
    if (value != nullptr && PyObject_GC_IsTracked(value) && !walk->seen.contains(value)) {
        Py_INCREF(value);
        walk->stack.push_back(value);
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
    static PyObject* key = PyUnicode_InternFromString("__builtins__");  // kept for the process
    if (key == nullptr) {
        PyErr_Clear();
        return false;
    }
    int found = PyDict_Contains(value, key);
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
        int how = NOT_WALKED;
        if (walk.seen.contains(value) || (how = kind(walk, Py_TYPE(value))) == NOT_WALKED || is_namespace(value)) {
            Py_DECREF(value);
            continue;
        }
        walk.seen.insert(value);  // the walk's reference moves there
        if (how == THROUGH_ATTRIBUTES)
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
        if (walk.seen.insert(skipped.ptr())) skipped.inc_ref();
    for (nb::handle root : root_list) push(root.ptr(), &walk);
    run(walk);
    nb::set reached;
    for (nb::handle candidate : candidate_list)
        if (walk.seen.contains(candidate.ptr())) reached.add(nb::steal(PyLong_FromVoidPtr(candidate.ptr())));
    return reached;
}

}  // namespace seldane
