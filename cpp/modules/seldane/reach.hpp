// The test behind closing: which of the objects a closing would close or let go of are still
// in use (see quorvex.helper.closing).
#pragma once

#include <qvx/pyclass.hpp>

namespace seldane {

// The ids of the `candidates` (a list) still in use. The group the closing would end is the
// candidates and every object they reach through each object's tp_traverse, but objects
// outside it: types, modules, objects whose type `kind_of(type)` calls 0, and open widgets that
// are not candidates (3: shown elsewhere). A namespace (a dict holding "__builtins__") is a member
// that the group is not gathered through: one that something outside refers to holds what it
// names from outside; one that the group alone holds (a copy of the user's) holds it as the
// group's. A member
// is in use when it has more references than the members hold (its reference count less the
// references found by traversing the members, the lists handed here, each of `holders` (a
// list) and, twice, `also_held`: one reference each that the machinery holds besides the
// list's own); every member that one in use refers to is in use too, but for kind 2 (a
// viewable, a manager) the attributes named in `back_references`. The candidates in
// `closed_anyway` (a list) are closed by name: what refers to them from outside keeps neither
// them nor what they refer to in use. `outside`, when a list, receives the members referenced
// from outside the group (what keeps the rest in use). `components`, when a list, receives the
// group in which each candidate waits, then that of each member put into `outside` (a number):
// the candidates in use that one member with outside references keeps in use are of one group,
// with that member; -1 for a candidate that ends, or a member that keeps no candidate in use.
// The holders that grow with the session are asked about the group's members once it is
// gathered, before any count is read, rather than walked whole: `registered`, unless None, is
// called with the list of its widgets (kind 3) and comms (kind 4, a member as any other) and
// gives a list counted as `also_held` (each once for each reference a registry holds to it);
// `held_in`, unless None, a dict (id of an object -> a list of the containers that hold it),
// gives for each member the containers that are walked as `holders` are. `looked_at`, when a
// list, receives the number of entries of the holders walked.
qvx::Obj in_use_among(qvx::Obj candidates, qvx::Obj holders, qvx::Obj also_held, qvx::Obj kind_of,
                      qvx::Obj back_references, qvx::Obj closed_anyway, qvx::Obj outside, qvx::Obj components,
                      qvx::Obj registered, qvx::Obj held_in, qvx::Obj looked_at);


// The reference count of each of `objects` (a list), read without taking a reference.
qvx::Obj reference_counts(qvx::Obj objects);

// Whether the reference count of any of `objects` is below the one `counts` (a list from
// `reference_counts` over the same list) gives for it: something that referred to it let go.
bool any_count_fell(qvx::Obj objects, qvx::Obj counts);
}  // namespace seldane
