#include "interrupts.hpp"

#include <pythread.h>

namespace seldane {
namespace {

// The thread of the job open to interrupts (0: none) and how deep it is in parts that run
// whole. Read and written with the GIL held, by C code that runs no Python in between: the
// state and the interrupt sent change together, never between two lines of the job.
unsigned long interruptible_thread = 0;
int held_off = 0;

void drop_pending_interrupt(unsigned long thread) {
    if (thread != 0) PyThreadState_SetAsyncExc(thread, nullptr);
}

struct OpenToInterrupts {
    unsigned long saved_thread;
    int saved_held_off;
    OpenToInterrupts() : saved_thread(interruptible_thread), saved_held_off(held_off) {
        interruptible_thread = PyThread_get_thread_ident();
        held_off = 0;
    }
    ~OpenToInterrupts() {
        // an interrupt sent as the job ended is not raised in what comes after it
        drop_pending_interrupt(interruptible_thread);
        interruptible_thread = saved_thread;
        held_off = saved_held_off;
    }
};

}  // namespace

qvx::Obj run_interruptibly(qvx::Obj job) {
    OpenToInterrupts open;
    return job();
}

bool interrupt_the_worker() {
    if (interruptible_thread == 0 || held_off > 0) return false;
    return PyThreadState_SetAsyncExc(interruptible_thread, PyExc_KeyboardInterrupt) == 1;
}

HeldOffInterrupts::HeldOffInterrupts()
    : on_the_worker(interruptible_thread != 0 && interruptible_thread == PyThread_get_thread_ident()) {
    if (!on_the_worker) return;
    if (held_off++ == 0) drop_pending_interrupt(interruptible_thread);
}

HeldOffInterrupts::~HeldOffInterrupts() {
    if (on_the_worker) --held_off;
}

}  // namespace seldane
