"""Helpers shared by the modules of quorvex.

- code placeholders: ``DF_OLD``, ``DF_NEW``, ``replace_code_placeholder``
- code literals and texts: ``string_to_code``, ``code_imports``, ``list_to_string``, ``safe_cast``
- running code: ``exec_code``, ``run_user_code``, ``running_user_code``
- the user's namespace: ``guess_dataframe_name``, ``get_dataframe_variable_names``
- the usage log: ``log_action``, ``log_view``, ``log_error``, ``log_jupyter_action``
  (recorded in ``usage_log``)
- deferred work: ``execute_asynchronously`` (controlled through ``async_jobs``),
  ``interrupts_the_caller``
- small widgets: ``notification``, ``VSpace``, ``return_styled_df_as_widget``
"""

import atexit
import collections
import contextvars
import html
import keyword
import logging
import math
import re
import sys
import threading

# the usage log lives below both the helpers and the widget kit, which reports callback errors to it
from quorvex._interrupts import held_off
from quorvex._usage_log import NewestEntries, UsageLog, log_action, log_error, log_jupyter_action, log_view, usage_log
from quorvex.helper.error import QuorvexError, ResultNotFoundError, traceback_text, without_frames
from quorvex.widgets.widget_box import VSpace
from quorvex.widgets.widget_notification import notification

__all__ = [
    "DEBUG_CODE",
    "DF_OLD",
    "DF_NEW",
    "replace_code_placeholder",
    "string_to_code",
    "code_imports",
    "list_to_string",
    "safe_cast",
    "exec_code",
    "run_user_code",
    "running_user_code",
    "guess_dataframe_name",
    "get_dataframe_variable_names",
    "usage_log",
    "log_action",
    "log_view",
    "log_error",
    "log_jupyter_action",
    "async_jobs",
    "execute_asynchronously",
    "interrupts_the_caller",
    "notification",
    "VSpace",
    "return_styled_df_as_widget",
]

# When true, a transformation displays the code it is about to execute.
DEBUG_CODE = False

# ---------------------------------------------------------------- placeholders

# Generated code names the input frame DF_OLD and a step's result frame DF_NEW.
# Both are valid identifiers (unreplaced code in hints still parses), neither is a
# substring of the other, and both are unlikely in user code.
DF_OLD = "qvx_df_old"
DF_NEW = "qvx_df_new"


def replace_code_placeholder(code, old_df_name=None, new_df_name=None):
    """Put the real variable names into generated code.

    Every ``DF_OLD`` becomes ``old_df_name`` and every ``DF_NEW`` becomes
    ``new_df_name``, only for the names given, and only where the placeholder
    stands as a name in the code: text inside string literals and comments (a
    column named "qvx_df_old") stays as it is. The replacement is one pass, so a
    name that itself contains a placeholder text is not replaced again.
    """
    replacements = {}
    if old_df_name is not None:
        replacements[DF_OLD] = str(old_df_name)
    if new_df_name is not None:
        replacements[DF_NEW] = str(new_df_name)
    if not replacements:
        return code
    from quorvex.helper.seldane import rename_identifiers  # the Python source scanner

    return rename_identifiers(code, replacements)


# ---------------------------------------------------------------- literals


def _float_to_code(value):
    if math.isnan(value):
        return "float('nan')"
    if math.isinf(value):
        return "float('inf')" if value > 0 else "-float('inf')"
    return float.__repr__(value)


def string_to_code(value):
    """Return the text of a Python literal that evaluates to ``value``.

    Strings use ``repr`` (any quotes, backslashes, line breaks and unicode stay
    valid). None, bools, ints and floats use their repr; numpy scalars are written
    as the equal Python value; lists, tuples and dicts are written recursively.
    pandas' own scalars (dates, durations, periods, intervals, and ``NaT``), which
    are column labels of pivoted and unstacked frames, are written as their
    constructors under the name ``pd``, and so are numpy's dates and durations. A
    value of another module is written under that module's name (``decimal.Decimal('0.1')``,
    ``datetime.date(2020, 1, 1)``), which ``code_imports`` finds. Anything else falls back
    to ``repr``.
    """
    if value is None or isinstance(value, bool):
        return repr(value)
    if isinstance(value, str):
        return str.__repr__(value)
    if isinstance(value, int):
        return int.__repr__(value)
    if isinstance(value, float):
        return _float_to_code(value)
    if isinstance(value, list):
        return "[" + ", ".join(string_to_code(item) for item in value) + "]"
    if isinstance(value, tuple):
        if len(value) == 1:
            return "(" + string_to_code(value[0]) + ",)"
        return "(" + ", ".join(string_to_code(item) for item in value) + ")"
    if isinstance(value, dict):
        return "{" + ", ".join(string_to_code(k) + ": " + string_to_code(v) for k, v in value.items()) + "}"
    pandas_scalar = _pandas_scalar_to_code(value)
    if pandas_scalar is not None:
        return pandas_scalar
    numpy = sys.modules.get("numpy")
    if numpy is not None and isinstance(value, (numpy.datetime64, numpy.timedelta64)):
        # numpy's .item() gives the standard library's date, which equals no numpy date
        # among a frame's labels: pandas' own scalar finds it where it hashes alike,
        # else numpy's own (``np.datetime64('...')``)
        as_pandas = _numpy_time_to_pandas(value)
        return repr(value) if as_pandas is None else as_pandas
    decimal = sys.modules.get("decimal")
    if decimal is not None and isinstance(value, decimal.Decimal):
        return "decimal." + repr(value)
    if numpy is not None and isinstance(value, numpy.generic):
        python_value = value.item()
        if not isinstance(python_value, numpy.generic):
            return string_to_code(python_value)
    return repr(value)


def _pandas_scalar_to_code(value):
    """The code of one of pandas' own scalars, or None for any other value. Their repr
    names the bare class (``Timestamp('2021-01-01 00:00:00')``), which the user's
    namespace does not hold: the code names it under ``pd``, as generated code does."""
    pandas = sys.modules.get("pandas")
    if pandas is None:
        return None
    if value is pandas.NaT:
        return "pd.NaT"
    if isinstance(value, pandas.Interval):  # its bounds may be pandas' scalars too
        return (f"pd.Interval({string_to_code(value.left)}, {string_to_code(value.right)}, "
                f"closed={string_to_code(value.closed)})")
    if isinstance(value, (pandas.Timestamp, pandas.Timedelta, pandas.Period)):
        return "pd." + repr(value)
    return None


def _numpy_time_to_pandas(value):
    pandas = sys.modules.get("pandas")
    if pandas is None:
        return None
    try:
        converted = (pandas.Timestamp if isinstance(value, sys.modules["numpy"].datetime64) else pandas.Timedelta)(value)
    except (ValueError, OverflowError):  # beyond pandas' range: numpy's own repr
        return None
    if not (converted == value and hash(converted) == hash(value)):  # a label pandas' scalar would not find
        return None
    return _pandas_scalar_to_code(converted)


# The modules whose names the literals of ``string_to_code`` may use, with the import that
# binds each name (a notebook has imported pandas as ``pd``).
_IMPORTS = {
    "datetime": "import datetime",
    "decimal": "import decimal",
    "np": "import numpy as np",
    "zoneinfo": "import zoneinfo",
}


def code_imports(code):
    """The import lines that ``code`` needs besides pandas: one for each module it names
    (``datetime.date(...)``, ``decimal.Decimal(...)``), in the order they first appear.
    Names inside strings and attributes (``df.np``) are no modules; code that does not
    parse needs none."""
    import io
    import tokenize

    needed, previous = [], None
    try:
        tokens = list(tokenize.generate_tokens(io.StringIO(code).readline))
    except (tokenize.TokenError, SyntaxError):
        return []
    for token, following in zip(tokens, tokens[1:]):
        if (token.type == tokenize.NAME and token.string in _IMPORTS and following.string == "."
                and not (previous is not None and previous.string == ".")):
            line = _IMPORTS[token.string]
            if line not in needed:
                needed.append(line)
        previous = token
    return needed


def list_to_string(values):
    """A readable HTML text of a list of names: ``a, b, c``, each item HTML-escaped.

    A value that is not a list (or tuple, or other iterable that is not a string)
    is taken as one item. The result is markup: do not escape it again.
    """
    if values is None:
        return ""
    if isinstance(values, (str, bytes)) or not hasattr(values, "__iter__"):
        values = [values]
    return ", ".join(html.escape(str(value)) for value in values)


def safe_cast(value, to_type, default=None):
    """``to_type(value)``, or ``default`` when the conversion fails."""
    try:
        return to_type(value)
    except Exception:
        return default


# ---------------------------------------------------------------- running code


# How deep the thread that reads it is in the user's code (``running_user_code``).
_user_code = threading.local()
_exit_guard_lock = threading.Lock()


class _KernelExitGuard:
    """The shell's ``ask_exit`` while quorvex runs the user's code on some thread.

    The notebook's ``exit`` and ``quit`` are the kernel's: they call the shell's
    ``ask_exit``, which ends the kernel once the request it handles returns (and leaves a
    payload asking the page to close). Called from the user's code that quorvex runs, that
    is Python's ``exit()`` instead: a SystemExit, the run's error. Called on any other
    thread, or outside such a run (a cell's own ``exit()``), it is the shell's as before.
    """

    def __init__(self, shell):
        self.shell = shell
        self.runs = 0  # the runs of the user's code under way, on every thread
        self.replaced = shell.__dict__.get("ask_exit")  # an instance's own, put back afterwards

    def __call__(self, *args, **kwargs):
        if getattr(_user_code, "depth", 0):
            raise SystemExit("exit() and quit() end the kernel only when a cell calls them")
        ask_exit = self.replaced if self.replaced is not None else type(self.shell).ask_exit.__get__(self.shell)
        return ask_exit(*args, **kwargs)


def _running_shell():
    ipython = sys.modules.get("IPython")  # no IPython imported: no shell, no kernel's exit()
    if ipython is None:
        return None
    try:
        return ipython.get_ipython()
    except Exception:
        return None


def _guard_kernel_exit():
    """Put the guard over the running shell's ``ask_exit`` for one more run; the guard, or None."""
    shell = _running_shell()
    if shell is None or not hasattr(shell, "ask_exit"):
        return None
    with _exit_guard_lock:
        guard = shell.__dict__.get("ask_exit")
        if not isinstance(guard, _KernelExitGuard):
            guard = _KernelExitGuard(shell)
            shell.ask_exit = guard
        guard.runs += 1
    return guard


def _release_kernel_exit(guard):
    """One run less under ``guard``; after the last one the shell's ``ask_exit`` is its own again."""
    with _exit_guard_lock:
        guard.runs -= 1
        if guard.runs > 0 or guard.shell.__dict__.get("ask_exit") is not guard:
            return
        if guard.replaced is None:
            del guard.shell.ask_exit
        else:
            guard.shell.ask_exit = guard.replaced


class running_user_code:
    """``with running_user_code(): ...``: the user's code runs here, in this thread.

    Whatever it raises goes on to the caller, which shows it where the code was typed. The
    kernel's ``exit()`` and ``quit()`` (the notebook's own names) raise SystemExit there, as
    Python's do, and leave the kernel running: only this thread's calls are turned away, so
    a cell that calls ``exit()`` meanwhile still ends the kernel. Runs may nest.
    """

    __slots__ = ("_guard",)

    def __enter__(self):
        self._guard = _guard_kernel_exit()
        _user_code.depth = getattr(_user_code, "depth", 0) + 1
        return self

    def __exit__(self, *exc_info):
        _user_code.depth -= 1
        if self._guard is not None:
            _release_kernel_exit(self._guard)
        return False


def run_user_code(function, *args):
    """``function(*args)`` as the user's code (``running_user_code``): the extension modules
    run the user's code through it (``run_user_code(eval, code, globals, locals)``)."""
    with running_user_code():
        return function(*args)


def exec_code(code, symbols=None, result_name=None, manipulate_symbols=False):
    """Run the statements ``code`` and return the object they bound under ``result_name``.

    The code is the user's (``running_user_code``). The namespace is one dict used as
    globals and locals, so functions, lambdas and comprehensions in the code see the
    names. With ``manipulate_symbols`` true the code runs in ``symbols`` itself and the
    names it binds stay there (the user's namespace, for loaders); otherwise it runs in
    a shallow copy.

    Exceptions of the code propagate. A missing result raises
    ``ResultNotFoundError`` (a ``QuorvexError`` and a ``NameError``). With
    ``result_name`` None nothing is looked up and None is returned.
    """
    if symbols is None:
        symbols = {}
    namespace = symbols if manipulate_symbols else dict(symbols)
    had_builtins = "__builtins__" in namespace
    try:
        with running_user_code():
            exec(compile(code, "<quorvex code>", "exec"), namespace)
    finally:
        if not had_builtins:
            # exec adds the builtins module; the caller's namespace does not need it
            namespace.pop("__builtins__", None)
    if result_name is None:
        return None
    try:
        return namespace[result_name]
    except KeyError:
        raise ResultNotFoundError(
            "The code did not create the variable <code>" + html.escape(str(result_name)) + "</code>."
        ) from None


# ---------------------------------------------------------------- namespace lookups

_OUTPUT_HISTORY_NAME = re.compile(r"^(_+|_\d+|_i\d*|_ii|_iii|_oh|_ih|_dh|In|Out|exit|quit)$")


def _is_user_variable_name(name):
    return (
        isinstance(name, str)
        and name.isidentifier()
        and not keyword.iskeyword(name)
        and not name.startswith("_")
        and not _OUTPUT_HISTORY_NAME.match(name)
    )


def get_dataframe_variable_names(df, symbols):
    """The names in ``symbols`` bound to this very object, in the namespace's order.

    IPython's output history (``_``, ``_3``, ``Out`` ...) and names starting with
    an underscore are skipped.
    """
    return [name for name, value in namespace_items(symbols) if value is df and _is_user_variable_name(name)]


def namespace_items(symbols):
    """The (name, value) pairs of a namespace as they are at one moment: the notebook's, which
    the kernel's main thread binds names in (``_12`` as a cell ends) while quorvex's worker reads
    it. A walk over a dict's entries may run Python code halfway (a garbage collection, as it
    makes its pairs, runs finalizers), and there another thread may take the GIL and change the
    dict; a dict's copy runs no Python code while it copies."""
    return list((dict.copy(symbols) if isinstance(symbols, dict) else dict(symbols)).items())


def guess_dataframe_name(df, symbols):
    """The variable name under which the user holds ``df``.

    The first name bound to this very object; when there is none, "df" or the
    first of "df_1", "df_2" ... that is not bound to another object.
    """
    names = get_dataframe_variable_names(df, symbols)
    if names:
        return names[0]
    candidate, number = "df", 0
    while candidate in symbols and symbols[candidate] is not df:
        number += 1
        candidate = f"df_{number}"
    return candidate


# ---------------------------------------------------------------- deferred work


def _in_kernel():
    try:
        from IPython import get_ipython

        shell = get_ipython()
    except Exception:
        return False
    return shell is not None and getattr(shell, "kernel", None) is not None


def _kernel():
    try:
        from IPython import get_ipython

        return getattr(get_ipython(), "kernel", None)
    except Exception:
        return None


# The job that the worker thread is running now (set only in that thread).
_running = threading.local()


def current_parent():
    """The kernel message being handled now (a cell's execution, a widget event), or None.

    In the worker thread it is the request that submitted the running job: the kernel
    has moved on to other requests meanwhile (the next cell of "Run all")."""
    job = getattr(_running, "job", None)
    if job is not None:
        return job.parent
    kernel = _kernel()
    if kernel is None:
        return None
    try:
        try:
            return kernel.get_parent("shell")
        except TypeError:
            return kernel.get_parent()
    except Exception:
        return None


def _publish_stderr(text, parent):
    """Send ``text`` as stderr output of the request ``parent`` (the cell that started the job)."""
    kernel = _kernel()
    if kernel is None or not parent:
        return False
    kernel.session.send(kernel.iopub_socket, "stream", {"name": "stderr", "text": text}, parent=parent, ident=b"stream")
    return True


def report_job_error(exc, description="background job", parent=None):
    """Make the exception of deferred work visible: usage log, logging and a traceback output.

    In a kernel the traceback goes to the output of ``parent``, the request that
    submitted the job (a worker thread has no cell of its own); otherwise to stderr.
    Never raises, whatever the exception's text does (see ``traceback_text``).
    """
    log_error("catched error", "execute_asynchronously", description, error=exc)
    try:
        text = f"quorvex: exception in {description}:\n{traceback_text(exc)}"
        logging.getLogger("quorvex").debug("%s", text)
        if not _publish_stderr(text, parent):
            sys.stderr.write(text)
            sys.stderr.flush()
    except BaseException:
        pass


def interrupts_the_caller(exc):
    """Whether ``exc``, just shown as the error of a view's work, must go on to the caller.

    A job fails with whatever its code raises, SystemExit and KeyboardInterrupt
    included (a typed ``exit()``), and its view shows that as its error. Only a
    KeyboardInterrupt in the main thread goes on after it is shown: there it may be
    the user's interrupt (the kernel's interrupt button, Ctrl-C) of the work the job
    runs inline in, which then stops as Python stops any interrupted code. In the worker
    thread an interrupt (the job's own, or the kernel's Interrupt that quorvex raises
    there, see ``_let_interrupts_reach_the_worker``) ends that job only.
    """
    return isinstance(exc, KeyboardInterrupt) and threading.current_thread() is threading.main_thread()


class Job:
    """One deferred call: ``function(*args)``, run in the context variables of its
    submission (so that, for one, the widgets it makes belong where it was submitted)."""

    def __init__(self, function, args, parent=None):
        self.function = function
        self.args = args
        self.parent = parent
        self.context = contextvars.copy_context()

    @property
    def name(self):
        return getattr(self.function, "__qualname__", None) or repr(self.function)

    def __call__(self):
        return self.context.run(self.function, *self.args)

    def __repr__(self):
        return f"<Job {self.name}{self.args!r}>"


_STOP_WORKER = object()  # put into the worker's queue: the worker ends

# How many failed jobs ``AsyncJobs.errors`` keeps, the newest: each as (the job's name, its
# exception without what the frames of its traceback held).
ERRORS_KEPT = 20


class _JobErrors(NewestEntries):
    max_entries = ERRORS_KEPT


class AsyncJobs:
    """How ``execute_asynchronously`` runs its jobs.

    Modes (``mode`` attribute, or the methods below):

    - ``"auto"`` (default): one background worker thread when an IPython kernel
      runs, inline otherwise.
    - ``"thread"``: always the worker thread. Jobs run one at a time in the order
      they were submitted; an exception (SystemExit and KeyboardInterrupt too) is
      recorded in ``errors`` (the newest ``ERRORS_KEPT``, as (the job's name, the
      exception without what its frames held)), logged with ``log_error``
      and, but for the kernel's Interrupt (a stop its view shows), written to stderr as a
      traceback; the worker goes on, whatever reporting the exception does. Between jobs the
      worker holds nothing of the last one.
    - ``"inline"``: the job runs in the caller before ``execute_asynchronously``
      returns; its exception propagates to the caller.
    - ``"queue"`` (``hold()``): jobs are kept in ``pending()`` until a test runs
      them with ``run(index)`` or ``drain()``; an exception is recorded, logged and
      raised to the caller of ``run``/``drain``.

    ``quorvex._environment.DEACTIVATE_ASYNC_CALLS`` set true makes every mode but
    an explicit ``"queue"`` run inline.
    """

    MODES = ("auto", "thread", "inline", "queue")

    def __init__(self):
        self.mode = "auto"
        self.errors = _JobErrors()
        self._pending = []
        self._queue = None
        self._worker = None
        self._lock = threading.Lock()
        self._idle = threading.Condition(self._lock)
        self._unfinished = 0
        self._ended = 0  # jobs the worker has ended and let go of so far
        self._stop_at_exit = False

    # -- mode ------------------------------------------------------------------

    def effective_mode(self):
        if self.mode not in self.MODES:
            raise ValueError(f"Unknown mode {self.mode!r}; use one of {self.MODES}")
        if self.mode == "queue":
            return "queue"
        from quorvex import _environment

        if _environment.DEACTIVATE_ASYNC_CALLS:
            return "inline"
        if self.mode == "auto":
            return "thread" if _in_kernel() else "inline"
        return self.mode

    def use(self, mode):
        """Switch to ``mode``; as a context manager, switch back afterwards."""
        if mode not in self.MODES:
            raise ValueError(f"Unknown mode {mode!r}; use one of {self.MODES}")
        return _ModeSwitch(self, mode)

    def hold(self):
        """Keep jobs pending until ``run`` or ``drain``; usable as a context manager."""
        return self.use("queue")

    # -- submission ------------------------------------------------------------

    def submit(self, function, *args):
        job = Job(function, args)
        mode = self.effective_mode()
        if mode == "inline":
            job()
        elif mode == "queue":
            self._pending.append(job)
        else:
            # the job goes to the worker whole: an Interrupt as it is counted and queued is taken
            # once it is, so the worker never counts a job it was not given (nor waits unwoken)
            with held_off():
                job.parent = current_parent()
                self._start_worker()
                with self._lock:
                    self._unfinished += 1
                self._queue.put(job)
        return None

    # -- queue mode ------------------------------------------------------------

    def pending(self):
        """The held jobs, oldest first (a new list)."""
        return list(self._pending)

    def run(self, index=0):
        """Run the held job at ``index`` (default: the oldest) and return its result."""
        job = self._pending.pop(index)
        try:
            return job()
        except Exception as exc:
            self.errors.append((job.name, without_frames(exc)))
            try:
                log_error("catched error", "execute_asynchronously", job.name, error=exc)
            except BaseException:
                pass  # the job's own error is the one to raise
            raise

    def drain(self, order=None):
        """Run held jobs until none is left, oldest first, and return how many ran.

        ``order`` optionally gives the positions (in the current ``pending()``
        list) to run first, in that order. Jobs submitted while draining are run
        too. The first exception stops the drain and propagates.
        """
        count = 0
        if order is not None:
            jobs = [self._pending[i] for i in order]
            for job in jobs:
                self.run(self._pending.index(job))
                count += 1
        while self._pending:
            self.run(0)
            count += 1
        return count

    def clear(self):
        """Drop the held jobs and the recorded errors."""
        self._pending.clear()
        self.errors.clear()

    # -- thread mode -----------------------------------------------------------

    def _start_worker(self):
        with self._lock:
            if self._worker is not None and self._worker.is_alive():
                return
            import queue

            self._queue = queue.Queue()
            self._worker = threading.Thread(
                target=self._work, args=(self._queue,), name="quorvex-async-worker", daemon=True
            )
            self._worker.start()
            _let_interrupts_reach_the_worker()
            if not self._stop_at_exit:
                # a daemon thread that is still inside a job when the interpreter
                # shuts down is torn down mid-call; the worker is stopped first
                atexit.register(self.stop_worker)
                self._stop_at_exit = True

    def stop_worker(self):
        """Stop the worker thread: the job it runs now completes, jobs not started are dropped.

        Runs at interpreter exit; the next submitted job starts a new worker.
        """
        with self._lock:
            worker, jobs = self._worker, self._queue
            self._worker = None
        if worker is None or not worker.is_alive():
            return
        dropped = 0
        while True:
            try:
                jobs.get_nowait()
            except Exception:
                break
            dropped += 1
        with self._lock:
            self._unfinished -= dropped
            self._ended += dropped
            if self._unfinished <= 0:
                self._unfinished = 0
                self._idle.notify_all()
        jobs.put(_STOP_WORKER)
        if worker is not threading.current_thread():
            worker.join()

    def _work(self, jobs):
        while True:
            job = jobs.get()
            if job is _STOP_WORKER:
                return
            _running.job = job
            try:
                _run_interruptibly(job)
            except BaseException as exc:  # a job's `exit()`, or the kernel's Interrupt, ends that job only
                try:
                    if isinstance(exc, KeyboardInterrupt):  # stopped on purpose: its view says so, no traceback
                        log_error("catched error", "execute_asynchronously", job.name, error=exc)
                    else:
                        report_job_error(exc, job.name, job.parent)
                except BaseException:
                    pass  # reporting an error never ends the worker
                # a failed job ends like one that succeeds: what is kept of it holds neither its
                # function, its arguments and context, nor the frames it ran in
                self.errors.append((job.name, without_frames(exc)))
            finally:
                _running.job = job = None  # the job's arguments go with it
                with self._lock:
                    self._unfinished -= 1
                    self._ended += 1
                    if self._unfinished == 0:
                        self._idle.notify_all()
                for callback in after_each_job:
                    try:
                        callback()
                    except BaseException:
                        pass  # a callback never ends the worker

    def under_way(self):
        """How many jobs the worker has been given and not ended, and how many it has ended and let
        go of so far: a job's references, its frames' too, are all let go of once the second has
        grown past what it was while the job was under way."""
        return self._unfinished, self._ended

    def wait(self, timeout=10.0):
        """Wait until the worker thread has finished every submitted job; True if it has."""
        with self._lock:
            return self._idle.wait_for(lambda: self._unfinished == 0, timeout=timeout)

    def is_worker_thread(self):
        return threading.current_thread() is self._worker

    def reset(self):
        """Back to ``"auto"`` with nothing held and no recorded errors (waits for the worker)."""
        self.wait()
        self.mode = "auto"
        self.clear()


# What runs in the worker once a job has ended and let go of what it held (closing asks again
# about what waited while the job held it).
after_each_job = []


def _run_interruptibly(job):
    """``job()``, which the kernel's Interrupt ends (see ``_let_interrupts_reach_the_worker``)."""
    try:
        from quorvex.helper.seldane import run_interruptibly
    except ImportError:  # not built (yet)
        return job()
    return run_interruptibly(job)


def _interrupt_the_worker(signum, frame):
    """The kernel's SIGINT while it handles no message: the job of quorvex's worker ends with a
    KeyboardInterrupt; with no job running, nothing happens, as the kernel ignores it then."""
    from quorvex.helper.seldane import interrupt_the_worker

    interrupt_the_worker()


def _let_interrupts_reach_the_worker():
    """Have the kernel's Interrupt (its toolbar's, in signal or message mode: both send SIGINT)
    end the job that quorvex's worker runs, which the signal never reaches: signals reach the
    main thread only. While the kernel handles a message (a cell runs) the signal is that
    message's, as without quorvex: ipykernel sets Python's own handler for it and puts back the
    one it found afterwards, which ignores the signal. That one becomes
    ``_interrupt_the_worker``, here or, from another thread, on the kernel's event loop; it takes
    the signal once a part of quorvex's own that runs whole has run (see ``quorvex._interrupts``),
    as the kernel's messages, which run whole from here on, do."""
    import signal

    from quorvex._interrupts import TakenAfterParts, hold_off_in_the_kernels_messages

    kernel = _kernel()
    if kernel is None or getattr(kernel, "_quorvex_interrupts_the_worker", False):
        return
    kernel._quorvex_interrupts_the_worker = True
    hold_off_in_the_kernels_messages(kernel)
    idle = TakenAfterParts(_interrupt_the_worker)

    def install():
        if getattr(kernel, "saved_sigint_handler", None) is signal.SIG_IGN:
            kernel.saved_sigint_handler = idle
        if signal.getsignal(signal.SIGINT) is signal.SIG_IGN:
            signal.signal(signal.SIGINT, idle)

    if threading.current_thread() is threading.main_thread():
        install()
        return
    loop = getattr(kernel, "io_loop", None)
    if loop is not None:
        loop.add_callback(install)


class _ModeSwitch:
    def __init__(self, jobs, mode):
        self._jobs = jobs
        self._previous = jobs.mode
        jobs.mode = mode

    def __enter__(self):
        return self._jobs

    def __exit__(self, *exc_info):
        self._jobs.mode = self._previous
        return False


async_jobs = AsyncJobs()


def execute_asynchronously(function, *args):
    """Call ``function(*args)`` later, away from the current widget callback.

    Returns None at once; the result is not kept. See ``AsyncJobs`` for where the
    job runs and what happens to its exception.
    """
    async_jobs.submit(function, *args)


# ---------------------------------------------------------------- widgets


def return_styled_df_as_widget(styler):
    """A widget showing the pandas Styler's table as styled now."""
    import ipywidgets

    return ipywidgets.HTML(styler.to_html())
