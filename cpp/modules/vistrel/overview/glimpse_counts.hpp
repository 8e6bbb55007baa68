// The glimpse's missing and distinct counts of whole columns, counted in C++
// (overview/counting.hpp) for numeric, boolean, datetime, timedelta and
// categorical columns, pandas' nullable columns and text columns (pandas' str
// and string dtypes with Python storage, and object columns that hold only texts
// and missing entries). Other columns return nothing: the glimpse counts them
// with pandas.
#pragma once

#include <optional>

#include "declarations.hpp"
#include "overview/counting.hpp"

namespace vistrel::overview {

// The counts of df[column], from the pass over `df` that is running in this
// thread when there is one, else counted now; nullopt for a column that the
// glimpse counts with pandas. An object column's distinct count is that of the
// texts of its present entries.
std::optional<counting::Counts> glimpse_counts(Obj df, Obj column);

// Counts the columns of `df` at once, side by side on a pool of threads with
// the GIL released, and keeps the counts for `glimpse_counts` in this thread
// while the pass lives. The pool has QUORVEX_GLIMPSE_THREADS threads (an
// environment variable read at every pass), or one per processor the process may
// run on. With an `estimate` (the counts of a pass over a sample of the same
// columns), the columns with the most distinct values there are counted first.
class CountingPass {
public:
    CountingPass(Obj df, Obj columns, Obj estimate = nb::none());
    ~CountingPass();
    CountingPass(const CountingPass&) = delete;
    CountingPass& operator=(const CountingPass&) = delete;

    Obj df;
    nb::dict counts;  // column label: (missing, distinct), or None for pandas' path
private:
    friend std::optional<counting::Counts> glimpse_counts(Obj df, Obj column);
    CountingPass* outer_;
};

}  // namespace vistrel::overview
