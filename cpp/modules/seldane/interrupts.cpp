#include "interrupts.hpp"

#include <pythread.h>

namespace seldane {
namespace {

// The thread of the job open to interrupts (0: none) and how deep it is in parts that run
// whole. Read and written with the GIL held, by C code that runs no Python in between: the
// state and the interrupt sent change together, never between two lines of the job. The one
// Python it runs, to drop an interrupt sent, runs once the state lets no other be sent.
unsigned long interruptible_thread = 0;
int held_off = 0;
// An interrupt was sent to `interruptible_thread` and may not have been raised yet.
bool interrupt_sent = false;
// How deep the job is in parts of quorvex's own, and whether an interrupt waits for their end.
int deferring = 0;
bool deferred = false;

// Python code of no work, compiled once (compiling runs none): running it is a point where the
// interpreter raises an exception pending for this thread, as it does at any call of Python.
// Made with the GIL held, kept for the life of the process.
PyObject* raising_point_code = nullptr;
PyObject* raising_point_globals = nullptr;

PyObject* run_raising_point() {
    if (!raising_point_code) raising_point_code = Py_CompileString("None", "<quorvex interrupt>", Py_eval_input);
    if (!raising_point_code) return nullptr;
    if (!raising_point_globals) {
        PyObject* globals = PyDict_New();
        if (!globals) return nullptr;
        if (PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) != 0) {
            Py_DECREF(globals);
            return nullptr;
        }
        raising_point_globals = globals;
    }
    return PyEval_EvalCode(raising_point_code, raising_point_globals, raising_point_globals);
}

// The exception set where this is called, set aside meanwhile: none is, where it is called.
struct SetAside {
#if PY_VERSION_HEX >= 0x030C0000
    PyObject* raised = PyErr_GetRaisedException();
    ~SetAside() { PyErr_SetRaisedException(raised); }
#else
    PyObject *type, *value, *traceback;
    SetAside() { PyErr_Fetch(&type, &value, &traceback); }
    ~SetAside() { PyErr_Restore(type, value, traceback); }
#endif
};

// Drop the interrupt sent to this thread and not raised yet, by raising it here and catching
// it. Called once nothing can send another. An interrupt is never cancelled by resetting the
// thread's pending exception (`PyThreadState_SetAsyncExc` with NULL): before Python 3.13 that
// leaves the interpreter signalled for good, and a trace or profile function set on any
// thread (a debugger, a profiler, coverage) then keeps the interpreter from going on.
// Whether one was still to be raised.
bool drop_sent_interrupt() {
    if (!interrupt_sent) return false;
    interrupt_sent = false;
    SetAside set_aside;
    PyObject* result = run_raising_point();
    if (result) {
        Py_DECREF(result);  // raised in the job already
        return false;
    }
    if (PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) {
        PyErr_Clear();
        return true;
    }
    PyErr_WriteUnraisable(nullptr);
    return false;
}

bool on_the_jobs_thread() {
    return interruptible_thread != 0 && interruptible_thread == PyThread_get_thread_ident();
}

void send_interrupt() {
    if (PyThreadState_SetAsyncExc(interruptible_thread, PyExc_KeyboardInterrupt) == 1) interrupt_sent = true;
}

struct OpenToInterrupts {
    unsigned long saved_thread;
    int saved_held_off, saved_deferring;
    bool saved_deferred;
    OpenToInterrupts()
        : saved_thread(interruptible_thread), saved_held_off(held_off), saved_deferring(deferring),
          saved_deferred(deferred) {
        interruptible_thread = PyThread_get_thread_ident();
        held_off = 0;
        deferring = 0;
        deferred = false;
    }
    ~OpenToInterrupts() {
        // an interrupt sent as the job ended is not raised in what comes after it
        ++held_off;
        drop_sent_interrupt();
        interruptible_thread = saved_thread;
        held_off = saved_held_off;
        deferring = saved_deferring;
        deferred = saved_deferred;
    }
};

}  // namespace

qvx::Obj run_interruptibly(qvx::Obj job) {
    OpenToInterrupts open;
    return job();
}

bool interrupt_the_worker() {
    if (interruptible_thread == 0 || held_off > 0) return false;
    if (deferring > 0) {
        deferred = true;
        return true;
    }
    send_interrupt();
    return interrupt_sent;
}

bool defer_interrupts() {
    if (!on_the_jobs_thread()) return false;
    if (deferring++ == 0 && held_off == 0 && drop_sent_interrupt()) deferred = true;
    return true;
}

void end_deferring() {
    if (!on_the_jobs_thread() || deferring == 0) return;
    if (--deferring == 0 && deferred) {
        deferred = false;
        if (held_off == 0) send_interrupt();  // raised at the job's next line, past the part
    }
}

void hold_off_interrupts_to_the_end_of_the_job() {
    if (!on_the_jobs_thread()) return;
    ++held_off;  // the job's end puts it back
    deferred = false;
    drop_sent_interrupt();
}

}  // namespace seldane
