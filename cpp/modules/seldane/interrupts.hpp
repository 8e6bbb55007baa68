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
// job's own work is done (`hold_off_interrupts_to_the_end_of_the_job`), where the interrupt is
// dropped. Inside a part of quorvex's own (`defer_interrupts`) it is raised once that part has run.
bool interrupt_the_worker();

// quorvex's own work inside the job that the worker runs on this thread (a closing, what it
// notes of what a build made, a message of the kernel's) runs whole: an interrupt sent meanwhile,
// or sent before and not raised yet, is raised once the outermost such part ends
// (`end_deferring`). True when it did so, and `end_deferring()` must follow; false elsewhere
// (the main thread, no job), where it does nothing.
bool defer_interrupts();
void end_deferring();

// From here to the end of the job that the worker runs on this thread, the job takes no
// interrupt: the user's work is done (a step's result is handed to its history), what is left
// is quorvex's. An interrupt sent and not yet raised is dropped. Elsewhere it does nothing.
void hold_off_interrupts_to_the_end_of_the_job();

}  // namespace seldane
