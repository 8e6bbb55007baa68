// Copies of pandas frames that code may change.
#pragma once

#include <string>

#include <qvx/pyclass.hpp>

namespace qvx {

// Whether the given pandas module copies on write: always from pandas 3; in
// pandas 2 only when its option is True (its "warn" mode does not copy).
inline bool pandas_copies_on_write(handle pd) {
    if (std::stoi(text(pd.attr("__version__"))) >= 3) return true;
    return pd.attr("get_option")("mode.copy_on_write").is(nb::bool_(true));
}

// A copy of `frame` that can be changed while `frame` stays as it is. Under
// copy-on-write a shallow copy is enough: what is changed gets copied then and
// the rest stays shared (a deep copy of a wide frame costs far more than most
// changes); without it the data are copied up front.
inline Obj independent_copy(handle pd, handle frame) {
    return frame.attr("copy")("deep"_a = !pandas_copies_on_write(pd));
}

}  // namespace qvx
