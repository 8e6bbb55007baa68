// The walk behind closing: which of the objects a closing would close or let go of are
// still reachable from what is in use (see quorvex.helper.closing).
#pragma once

#include <qvx/pyclass.hpp>

namespace seldane {

// The ids of the `candidates` reached from `roots` by following references (each object's
// tp_traverse), looking only into objects whose type `kind_of(type)` calls 1 (walked) or 2
// (walked through its instance attributes, less those named in `back_references`), never
// into `skip` nor into a namespace (a dict holding "__builtins__").
qvx::Obj reachable_among(qvx::Obj roots, qvx::Obj candidates, qvx::Obj skip, qvx::Obj kind_of,
                         qvx::Obj back_references);

}  // namespace seldane
