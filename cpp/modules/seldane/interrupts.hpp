// The kernel's Interrupt reaches the job that quorvex's worker thread runs: signals reach the
// main thread only, so the main thread's handler raises KeyboardInterrupt in the worker, at
// the next line of Python the job runs (see quorvex.helper.utils).
#pragma once

#include <qvx/pyclass.hpp>

namespace seldane {

// `job()`, on the worker thread, open to `interrupt_the_worker` while it runs: the interrupt
// is raised in it and nowhere else (not in the worker's own bookkeeping before or after).
qvx::Obj run_interruptibly(qvx::Obj job);

// Raise KeyboardInterrupt in the job the worker runs now; false when it runs none, or when the
// job is inside a part that runs whole (`HeldOffInterrupts`), where the interrupt is dropped.
bool interrupt_the_worker();

// While one lives, the job that the worker runs on this thread takes no interrupt: a step's
// hand-over to its manager runs whole. An interrupt sent and not yet raised is dropped.
// Elsewhere (the main thread, no job) it does nothing.
class HeldOffInterrupts {
public:
    HeldOffInterrupts();
    ~HeldOffInterrupts();
    HeldOffInterrupts(const HeldOffInterrupts&) = delete;
    HeldOffInterrupts& operator=(const HeldOffInterrupts&) = delete;

private:
    bool on_the_worker;
};

}  // namespace seldane
