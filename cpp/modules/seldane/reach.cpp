#include "reach.hpp"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nb = nanobind;

namespace seldane {
namespace {

enum Kind { OUTSIDE = 0, PART = 1, THROUGH_ATTRIBUTES = 2, WIDGET = 3, COMM = 4, NAMESPACE = 5 };

constexpr uint32_t ABSENT = UINT32_MAX;

// Object -> its index among the group's members: the group of a closed interface holds some
// ten objects per widget, so a map without a node per entry (open addressing, linear probing).
class PointerMap {
public:
    PointerMap() : keys_(1 << 10, nullptr), values_(1 << 10, ABSENT) {}

    uint32_t find(PyObject* key) const {
        for (size_t at = slot(key);; at = (at + 1) & (keys_.size() - 1)) {
            if (keys_[at] == key) return values_[at];
            if (keys_[at] == nullptr) return ABSENT;
        }
    }

    // false when `key` was there already
    bool insert(PyObject* key, uint32_t value) {
        if (2 * (size_ + 1) > keys_.size()) grow();
        for (size_t at = slot(key);; at = (at + 1) & (keys_.size() - 1)) {
            if (keys_[at] == key) return false;
            if (keys_[at] == nullptr) {
                keys_[at] = key;
                values_[at] = value;
                ++size_;
                return true;
            }
        }
    }

private:
    size_t slot(PyObject* key) const {
        auto bits = reinterpret_cast<std::uintptr_t>(key) >> 4;  // objects are 16-byte aligned
        return static_cast<size_t>(bits * 0x9E3779B97F4A7C15ull) & (keys_.size() - 1);
    }

    void grow() {
        std::vector<PyObject*> keys(keys_.size() * 2, nullptr);
        std::vector<uint32_t> values(values_.size() * 2, ABSENT);
        keys.swap(keys_);
        values.swap(values_);
        size_ = 0;
        for (size_t at = 0; at < keys.size(); ++at)
            if (keys[at] != nullptr) insert(keys[at], values[at]);
    }

    std::vector<PyObject*> keys_;
    std::vector<uint32_t> values_;
    size_t size_ = 0;
};

struct Member {
    PyObject* object;
    Py_ssize_t outside;  // references from outside the group
    uint8_t kind;
    bool in_use = false;
    bool closed_anyway = false;  // closed by name: what refers to it keeps nothing in use
    bool looked_into = true;     // a namespace: whether its references were counted as the group's
};

// The group a closing would end: the candidates and every object they reach but those
// outside (see reach.hpp). The group holds a reference to each member and to each object
// on its stack: the type test (`kind_of`, once per type) is Python code, during which
// another thread (a page message on the kernel's subshell) may change what refers to what.
struct Group {
    std::vector<Member> members;
    PointerMap index;
    PointerMap candidates;
    std::vector<PyObject*> stack;
    std::unordered_map<PyTypeObject*, int> kinds;
    PyObject* kind_of = nullptr;
    PyObject* back_references = nullptr;

    ~Group() {
        for (PyObject* value : stack) Py_DECREF(value);
        for (Member& member : members) Py_DECREF(member.object);
    }

    Member* member(PyObject* value) {
        uint32_t at = index.find(value);
        return at == ABSENT ? nullptr : &members[at];
    }
};

int push(PyObject* value, void* group_) {
    auto* group = static_cast<Group*>(group_);
    if (value != nullptr && PyObject_GC_IsTracked(value) && group->index.find(value) == ABSENT) {
        Py_INCREF(value);
        group->stack.push_back(value);
    }
    return 0;
}

int kind(Group& group, PyTypeObject* type) {
    auto found = group.kinds.find(type);
    if (found != group.kinds.end()) return found->second;
    PyObject* answer = PyObject_CallOneArg(group.kind_of, reinterpret_cast<PyObject*>(type));
    if (answer == nullptr) throw nb::python_error();
    long value = PyLong_AsLong(answer);
    Py_DECREF(answer);
    if (value == -1 && PyErr_Occurred()) throw nb::python_error();
    group.kinds.emplace(type, static_cast<int>(value));
    return static_cast<int>(value);
}

// A namespace: code runs in it (it holds "__builtins__"), or it is a module's ("__spec__"),
// the builtins' own among them, which every function refers to.
bool is_namespace(PyObject* value) {
    if (!PyDict_Check(value)) return false;
    static PyObject* keys[] = {PyUnicode_InternFromString("__builtins__"), PyUnicode_InternFromString("__spec__")};
    for (PyObject* key : keys) {  // kept for the process
        int found = key == nullptr ? -1 : PyDict_Contains(value, key);
        if (found < 0) PyErr_Clear();
        if (found > 0) return true;
    }
    return false;
}

// Whether the widget `value` is open (has a comm): a closed one is shown nowhere.
bool is_open(PyObject* value) {
    PyObject* comm = PyObject_GetAttrString(value, "comm");
    if (comm == nullptr) {
        PyErr_Clear();
        return true;
    }
    bool open = comm != Py_None;
    Py_DECREF(comm);
    return open;
}

// The instance dict of `value`, made now where the object keeps its attributes inline, so
// that its references run through one dict whose names the marking can read. Borrowed.
PyObject* instance_dict(PyObject* value) {
    PyObject* attributes = PyObject_GenericGetDict(value, nullptr);
    if (attributes == nullptr) {
        PyErr_Clear();
        return nullptr;
    }
    Py_DECREF(attributes);  // the object keeps it
    return attributes;
}

void gather(Group& group) {
    while (!group.stack.empty()) {
        PyObject* value = group.stack.back();
        group.stack.pop_back();
        int how = OUTSIDE;
        if (group.index.find(value) == ABSENT && !PyType_Check(value) && !PyModule_Check(value))
            how = is_namespace(value) ? NAMESPACE : kind(group, Py_TYPE(value));
        if (how == WIDGET && group.candidates.find(value) == ABSENT && is_open(value))
            how = OUTSIDE;  // shown elsewhere, so in use
        if (how == OUTSIDE) {
            Py_DECREF(value);
            continue;
        }
        group.index.insert(value, static_cast<uint32_t>(group.members.size()));
        group.members.push_back(Member{value, 0, static_cast<uint8_t>(how)});  // the group's reference
        if (how == NAMESPACE) {  // a member, but what it names joins the group only through other members
            group.members.back().looked_into = false;
            continue;
        }
        if (how == THROUGH_ATTRIBUTES) instance_dict(value);
        if (traverseproc traverse = Py_TYPE(value)->tp_traverse) traverse(value, push, &group);
    }
}

int discount(PyObject* value, void* group_) {
    if (Member* member = static_cast<Group*>(group_)->member(value)) --member->outside;
    return 0;
}

void discount_references_of(Group& group, PyObject* holder) {
    if (traverseproc traverse = Py_TYPE(holder)->tp_traverse) traverse(holder, discount, &group);
}

// Sets of members (union by size, path halving).
class Components {
public:
    explicit Components(size_t size) : parent_(size), size_(size, 1) {
        for (size_t at = 0; at < size; ++at) parent_[at] = static_cast<uint32_t>(at);
    }

    uint32_t find(uint32_t at) {
        while (parent_[at] != at) at = parent_[at] = parent_[parent_[at]];
        return at;
    }

    void unite(uint32_t a, uint32_t b) {
        a = find(a), b = find(b);
        if (a == b) return;
        if (size_[a] < size_[b]) std::swap(a, b);
        parent_[b] = a;
        size_[a] += size_[b];
    }

private:
    std::vector<uint32_t> parent_;
    std::vector<uint32_t> size_;
};

struct Marking {
    Group* group;
    std::vector<Member*> stack;
};

int mark(PyObject* value, void* marking_) {
    auto* marking = static_cast<Marking*>(marking_);
    Member* member = marking->group->member(value);
    if (member != nullptr && !member->in_use) {
        member->in_use = true;
        marking->stack.push_back(member);
    }
    return 0;
}

// What a member in use keeps in use: all it refers to, but for a viewable or a manager the
// attributes that point back at what shows or observes it. `visit` is called on each.
void refer_from(Group& group, Member& member, visitproc visit, void* arg) {
    PyObject* value = member.object;
    traverseproc traverse = Py_TYPE(value)->tp_traverse;
    if (traverse == nullptr || !member.looked_into) return;  // its references were left to count as outside
    if (member.kind != THROUGH_ATTRIBUTES) {
        traverse(value, visit, arg);
        return;
    }
    PyObject* attributes = instance_dict(value);
    struct Skip {
        visitproc visit;
        void* arg;
        PyObject* attributes;
    } skip{visit, arg, attributes};
    traverse(
        value,
        [](PyObject* referent, void* skip_) {
            auto* skip = static_cast<Skip*>(skip_);
            return referent == skip->attributes ? 0 : skip->visit(referent, skip->arg);
        },
        &skip);
    if (attributes == nullptr) return;
    PyObject *name, *item;
    Py_ssize_t position = 0;
    while (PyDict_Next(attributes, &position, &name, &item)) {
        int back = PySet_Contains(group.back_references, name);
        if (back < 0) PyErr_Clear();
        if (back != 1) visit(item, arg);
    }
}

void mark_from(Marking& marking, Member& member) { refer_from(*marking.group, member, mark, &marking); }

// The groups in which what is in use waits: the candidates in use that one member with outside
// references keeps in use are of one group, with that member, whatever else they refer to. A
// member shared by all (a class's method, a layout that views share) keeps no candidate in use
// by itself, so it joins no group and none is watched through it.
struct Reaching {
    Group* group;
    std::vector<uint32_t>* seen;  // the root that reached each member last
    std::vector<uint32_t>* stack;
    uint32_t root;
};

int reach(PyObject* value, void* reaching_) {
    auto* reaching = static_cast<Reaching*>(reaching_);
    uint32_t at = reaching->group->index.find(value);
    if (at != ABSENT && (*reaching->seen)[at] != reaching->root) {
        (*reaching->seen)[at] = reaching->root;
        reaching->stack->push_back(at);
    }
    return 0;
}

class Waiting {
public:
    Waiting(Group& group, const std::vector<uint32_t>& roots) : sets_(group.members.size()) {
        std::vector<uint32_t> seen(group.members.size(), ABSENT), stack;
        for (uint32_t root : roots) {
            Reaching reaching{&group, &seen, &stack, root};
            seen[root] = root;
            stack.push_back(root);
            while (!stack.empty()) {
                uint32_t at = stack.back();
                stack.pop_back();
                if (kept(group, at)) sets_.unite(root, at);
                refer_from(group, group.members[at], reach, &reaching);
            }
        }
        holds_a_candidate_.assign(group.members.size(), false);
        for (uint32_t at = 0; at < group.members.size(); ++at)
            if (kept(group, at)) holds_a_candidate_[sets_.find(at)] = true;
    }

    // The group of `value`, or -1: a candidate that ends, a member that keeps none in use.
    long long of(Group& group, PyObject* value) {
        uint32_t at = group.index.find(value);
        if (at == ABSENT) return -1;
        uint32_t set = sets_.find(at);
        return holds_a_candidate_[set] ? static_cast<long long>(set) : -1;
    }

private:
    static bool kept(Group& group, uint32_t at) {
        return group.members[at].in_use && group.candidates.find(group.members[at].object) != ABSENT;
    }

    Components sets_;
    std::vector<bool> holds_a_candidate_;
};

void append_group(qvx::Obj list, Group& group, Waiting& waiting, PyObject* value) {
    qvx::Obj number = nb::int_(waiting.of(group, value));
    if (PyList_Append(list.ptr(), number.ptr()) < 0) throw nb::python_error();
}

// What `registered(members)` gives for the group's widgets and comms, each once for each
// reference that a registry holds to it: a list. The list handed to it is gone before any
// count is read.
qvx::Obj ask_registries(qvx::Obj registered, Group& group) {
    if (registered.is_none()) return nb::list();
    qvx::Obj answer;
    {
        nb::list asked;
        for (Member& member : group.members)
            if (member.kind == WIDGET || member.kind == COMM) asked.append(nb::handle(member.object));
        answer = nb::steal(PyObject_CallOneArg(registered.ptr(), asked.ptr()));
        if (!answer.is_valid()) throw nb::python_error();
    }
    if (!PyList_Check(answer.ptr())) throw nb::type_error("registered(members) gives a list");
    return answer;
}

// The containers that `held_in` (a dict: id of an object -> a list of the containers that hold
// it) gives for the group's members, each once: a list. Runs no Python code (int keys).
qvx::Obj holders_of_members(qvx::Obj held_in, Group& group) {
    nb::list found;
    if (held_in.is_none()) return found;
    if (!PyDict_Check(held_in.ptr())) throw nb::type_error("held_in is a dict");
    if (PyDict_GET_SIZE(held_in.ptr()) == 0) return found;
    PointerMap listed;
    for (Member& member : group.members) {
        qvx::Obj key = nb::steal(PyLong_FromVoidPtr(member.object));
        if (!key.is_valid()) throw nb::python_error();
        PyObject* holders = PyDict_GetItemWithError(held_in.ptr(), key.ptr());  // borrowed
        if (holders == nullptr) {
            if (PyErr_Occurred()) throw nb::python_error();
            continue;
        }
        if (!PyList_Check(holders)) throw nb::type_error("held_in gives lists of containers");
        for (Py_ssize_t at = 0; at < PyList_GET_SIZE(holders); ++at) {
            PyObject* holder = PyList_GET_ITEM(holders, at);
            if (listed.insert(holder, 0)) found.append(nb::handle(holder));
        }
    }
    return found;
}

Py_ssize_t entries(PyObject* holder) {
    if (PyList_Check(holder)) return PyList_GET_SIZE(holder);
    if (PyTuple_Check(holder)) return PyTuple_GET_SIZE(holder);
    if (PyDict_Check(holder)) return PyDict_GET_SIZE(holder);
    if (PyAnySet_Check(holder)) return PySet_GET_SIZE(holder);
    return 1;
}

// A namespace reached from the group (the user's, a module's, a copy of the user's that a form
// keeps to offer its names) is not looked into: what it names is the user's. One that something
// outside refers to counts as outside: the references it holds stay uncounted, so that what it
// names is in use, at no cost that grows with it. One that the group alone holds (a copy a form
// made) is the group's: its references count as the group's, so that a form keeps nothing in use
// by the copy of the namespace it made.
void count_namespaces_held_by_the_group(Group& group) {
    for (Member& member : group.members)
        if (!member.looked_into && member.outside == 0) {
            member.looked_into = true;
            discount_references_of(group, member.object);
        }
}

}  // namespace

qvx::Obj in_use_among(qvx::Obj candidates, qvx::Obj holders, qvx::Obj also_held, qvx::Obj kind_of,
                      qvx::Obj back_references, qvx::Obj closed_anyway, qvx::Obj outside, qvx::Obj components,
                      qvx::Obj registered, qvx::Obj held_in, qvx::Obj looked_at) {
    if (!PyList_Check(candidates.ptr()) || !PyList_Check(holders.ptr()) || !PyList_Check(also_held.ptr()) ||
        !PyList_Check(closed_anyway.ptr()))
        throw nb::type_error("candidates, holders, also_held and closed_anyway are lists");
    qvx::Obj names = nb::steal(PyFrozenSet_New(back_references.ptr()));
    if (!names.is_valid()) throw nb::python_error();
    Group group;
    group.kind_of = kind_of.ptr();
    group.back_references = names.ptr();
    for (Py_ssize_t at = 0; at < PyList_GET_SIZE(candidates.ptr()); ++at) {
        PyObject* candidate = PyList_GET_ITEM(candidates.ptr(), at);
        group.candidates.insert(candidate, 0);
        push(candidate, &group);
    }
    gather(group);
    for (Py_ssize_t at = 0; at < PyList_GET_SIZE(closed_anyway.ptr()); ++at)
        if (Member* member = group.member(PyList_GET_ITEM(closed_anyway.ptr(), at))) member->closed_anyway = true;
    qvx::Obj registered_held = ask_registries(registered, group);
    qvx::Obj known_holders = holders_of_members(held_in, group);

    // No Python code runs from here on: the counts below hold together.
    for (Member& member : group.members) member.outside = Py_REFCNT(member.object) - 1;  // less the group's own
    for (Member& member : group.members)
        if (member.looked_into) discount_references_of(group, member.object);
    // what the closing itself holds: the lists handed here, the holders, and the references that
    // the machinery holds to each object in `also_held` besides the list's own
    discount_references_of(group, candidates.ptr());
    PointerMap counted;  // a holder listed twice holds what it holds once
    Py_ssize_t walked = 0;
    for (const qvx::Obj& listed : {holders, known_holders}) {
        discount_references_of(group, listed.ptr());
        for (Py_ssize_t at = 0; at < PyList_GET_SIZE(listed.ptr()); ++at) {
            PyObject* holder = PyList_GET_ITEM(listed.ptr(), at);
            if (!counted.insert(holder, 0)) continue;
            walked += entries(holder);
            discount_references_of(group, holder);
        }
    }
    for (const qvx::Obj& listed : {also_held, registered_held}) {
        discount_references_of(group, listed.ptr());
        discount_references_of(group, listed.ptr());
    }
    discount_references_of(group, closed_anyway.ptr());
    count_namespaces_held_by_the_group(group);

    Marking marking{&group, {}};
    for (Member& member : group.members)
        if (member.outside != 0 && !member.in_use && !member.closed_anyway) {  // below 0: a holder miscounted, kept
            member.in_use = true;
            marking.stack.push_back(&member);
        }
    bool explain = PyList_Check(outside.ptr());
    if (explain)
        for (Member* member : marking.stack)
            if (PyList_Append(outside.ptr(), member->object) < 0) throw nb::python_error();
    std::vector<uint32_t> roots;
    for (Member* member : marking.stack) roots.push_back(static_cast<uint32_t>(member - group.members.data()));
    while (!marking.stack.empty()) {
        Member* member = marking.stack.back();
        marking.stack.pop_back();
        mark_from(marking, *member);
    }

    if (PyList_Check(components.ptr())) {
        Waiting waiting(group, roots);
        for (Py_ssize_t at = 0; at < PyList_GET_SIZE(candidates.ptr()); ++at)
            append_group(components, group, waiting, PyList_GET_ITEM(candidates.ptr(), at));
        if (explain)
            for (uint32_t root : roots) append_group(components, group, waiting, group.members[root].object);
    }

    if (PyList_Check(looked_at.ptr())) {
        qvx::Obj number = nb::int_(walked);
        if (PyList_Append(looked_at.ptr(), number.ptr()) < 0) throw nb::python_error();
    }
    nb::set used;
    for (Py_ssize_t at = 0; at < PyList_GET_SIZE(candidates.ptr()); ++at) {
        Member* member = group.member(PyList_GET_ITEM(candidates.ptr(), at));
        if (member == nullptr || member->in_use)  // an untracked candidate is not looked into: kept
            used.add(nb::steal(PyLong_FromVoidPtr(PyList_GET_ITEM(candidates.ptr(), at))));
    }
    return used;
}

qvx::Obj reference_counts(qvx::Obj objects) {
    if (!PyList_Check(objects.ptr())) throw nb::type_error("objects is a list");
    nb::list counts;
    for (Py_ssize_t at = 0; at < PyList_GET_SIZE(objects.ptr()); ++at)
        counts.append(nb::int_(Py_REFCNT(PyList_GET_ITEM(objects.ptr(), at))));
    return counts;
}

bool any_count_fell(qvx::Obj objects, qvx::Obj counts) {
    if (!PyList_Check(objects.ptr()) || !PyList_Check(counts.ptr()) ||
        PyList_GET_SIZE(objects.ptr()) != PyList_GET_SIZE(counts.ptr()))
        throw nb::type_error("objects and counts are lists of one length");
    for (Py_ssize_t at = 0; at < PyList_GET_SIZE(objects.ptr()); ++at) {
        Py_ssize_t then = PyLong_AsSsize_t(PyList_GET_ITEM(counts.ptr(), at));
        if (then == -1 && PyErr_Occurred()) throw nb::python_error();
        if (Py_REFCNT(PyList_GET_ITEM(objects.ptr(), at)) < then) return true;
    }
    return false;
}

}  // namespace seldane
