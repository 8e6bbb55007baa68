"""Seeded random sessions in a real kernel (see ``kernel_session``), as a user with the kernel's
Interrupt at hand has them: the frame's interface shown, forms opened, steps run, views opened in
the interface and built in cells, columns picked, undo and redo, and now and then the Interrupt,
sent as a signal a random time after an action's message, or as a chosen widget of the action's
work is made (in the kernel's thread or in quorvex's worker).

A session is compared with the same session without the Interrupt: once the user lets go, the
kernel keeps no more than it keeps then (open widgets, plotly figures in memory: one whose
construction stopped is no widget), no step manager and nothing waiting; the frame under the
user's name is what its history gives; and the kernel answers every cell sent after an interrupted
one. ``python tests/random_sessions.py FIRST LAST [--at-widgets] [--pivot-cells]`` runs the seeds FIRST to
LAST (with ``--at-widgets``, the Interrupt comes only as chosen widgets are made; with ``--pivot-cells``,
the sessions also show pivot tables in a cell and set their rows and columns in another, a mix of
actions of its own) and prints a line for each."""
import random
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from kernel_session import Kernel, KernelDied, NoReply  # noqa: E402
from kernel_user import SETUP  # noqa: E402

FRAME = ("df = pd.DataFrame({'price': np.arange(60) * 0.5, 'units': np.arange(60) % 7,\n"
         "                   'name': [' Ann', 'bob ', 'Cy'] * 20,\n"
         "                   'when': pd.date_range('2024-01-01', periods=60, freq='D')})\n"
         "start, original = df, df.copy()\n")

FORMS = ["Change data type", "Custom code", "Column formula (custom code)", "New column from formula",
         "Convert to lowercase", "Remove leading and trailing whitespaces"]
VIEWS = ["Overview", "Glimpse", "Columns", "Correlations", "Predictors", "Pivot table", "Create plot"]
CELL_VIEWS = ["qvx.plot(df, {}, {})", "qvx.glimpse(df)", "qvx.columns(df)", "qvx.plot(df, 'name')"]
# The columns a two-column plot compares: its tabs (and their figures) follow their kinds.
PAIRS = [("price", "units"), ("name", "price"), ("units", "name"), ("price", "when")]

QUIET = 60.0  # what the jobs of an interrupted action may take to end on a loaded machine
LOST = 15.0  # how long the reply to an interrupted cell may take once the kernel is idle


class Session:
    """One seeded session in ``kernel``. ``interrupts``: whether the Interrupt comes; ``timed``:
    whether it comes also a random time after a message, not only as a chosen widget is made
    (where a session comes out the same each time); ``pivot_cells``: whether the mix of actions
    holds pivot tables shown and changed by cells (``pivot_cell``)."""

    def __init__(self, kernel, seed, interrupts, timed=True, pivot_cells=False):
        self.kernel, self.seed, self.interrupts, self.timed = kernel, seed, interrupts, timed
        self.actions = self.ACTIONS + (self.PIVOT_CELLS if pivot_cells else [])
        self.pivots = False  # whether a cell bound a pivot table to a name
        self.rng = random.Random(seed)  # the actions: the same with and without the Interrupt
        self.chance = random.Random(seed * 7919 + 1)  # where the Interrupt comes
        self.pairs = random.Random(seed * 104729 + 3)  # the columns of two-column plots, the same without it
        self.ui = None
        self.steps = 0
        self.log = []
        self.lost = 0  # cells whose run the Interrupt stopped before it began, in the kernel's own code

    # ------------------------------------------------------------ the Interrupt

    def _maybe_arm(self):
        """Have the Interrupt come during the next action, a third of the time: a signal a random
        0 to 200 ms after one of the action's messages, or where a chosen widget of its work is made."""
        if not self.interrupts or self.chance.random() > 1 / 3:
            return None
        if self.chance.random() < 0.5:
            delay, which = self.chance.uniform(0.0, 0.2), self.chance.randrange(3)
            if self.timed:
                return ("signal", delay, which)
        count, worker = self.chance.randint(1, 60), self.chance.random() < 0.5
        self.kernel.probe(f"probe.interrupt_at_widget({count}, worker={worker}, signal=True)")
        return ("widget", count, worker)

    def _sending(self, armed):
        """A context in which the action's messages go, the signal timed after the chosen one."""
        if armed is None:
            return _Plain()
        if armed[0] != "signal":
            return _Armed()
        return _Timed(self.kernel, armed[1], armed[2])

    def _quiet(self, disarm=True):
        """Wait until what the action started has ended: the jobs (see ``jobs_ended``), and what
        the page answers."""
        jobs_ended(self.kernel)
        if disarm:
            self.kernel.probe("probe.disarm()")
        self.kernel.wait(lambda: True)

    # ------------------------------------------------------------ actions

    def _find(self, **state):
        return self.kernel.find(self.ui, **state) if self.ui in self.kernel.models else []

    def _ready(self):
        return bool(self._find(description="Open"))

    def _cell(self, source, cell, sending):
        """Run a cell, with the Interrupt as ``sending`` has it come. A cell that the Interrupt
        stops before its run begins (in the kernel's own code, ipykernel's) gets no reply; one
        that began to run must get its reply."""
        with sending:
            try:
                self.kernel.run(source, cell=cell, check=False,
                                reply_timeout=LOST if sending.interrupting else QUIET)
            except NoReply as exc:
                if not sending.interrupting or exc.msg_id in self.kernel.probe("probe.cells_started()"):
                    raise
                self.lost += 1
                self.kernel.wait(lambda: True)

    def show_frame(self, sending):
        self._cell("df", "show", sending)
        shown = self.kernel.shown("show")
        self.ui = shown[0] if shown else None

    def rebuild(self, sending):
        retry = self._find(description="Show quorvex UI")
        if retry and not self._ready():
            with sending:
                self.kernel.click(retry[0])

    def _picked(self, picker, label, button):
        """Choose ``label`` in the toolbar's ``picker`` and press ``button``."""
        self.kernel.pick(self.kernel.one(self.ui, description=picker), label)
        self.kernel.click(self.kernel.one(self.ui, description=button))

    def open_form(self, sending):
        if self._ready():
            label = self.rng.choice(FORMS)
            with sending:
                self._picked("Transformation", label, "Open")

    def run_step(self, sending):
        if not self._ready():
            return
        before = set(self._find(_model_name="ComboboxModel"))
        with sending:
            self._picked("Transformation", "Custom code", "Open")
            if not sending.interrupting:
                self.kernel.wait(lambda: set(self._find(_model_name="ComboboxModel")) - before, "the step's form")
            else:
                sending.sent_out()  # an Interrupt on its way lands in the action, not in the wait below
                self._quiet(disarm=False)
            fields = [model for model in self._find(_model_name="ComboboxModel") if model not in before]
            if fields:
                self.steps += 1
                self.kernel.set(fields[-1], value=f"df = df.assign(k{self.steps}={self.steps})")
                self.kernel.click(self._find(description="Execute")[-1])

    def open_view(self, sending):
        if self._ready():
            label = self.rng.choice(VIEWS)
            with sending:
                self._picked("View", label, "Show")

    def cell_view(self, sending):
        view = self.rng.choice(CELL_VIEWS)
        self._cell(view.format(*map(repr, self.pairs.choice(PAIRS))), "view", sending)

    def pick_column(self, sending):
        pickers = [model for model in self._find(_model_name="AnyModel")
                   if any(entry[1] == "units" for entry in self.kernel.models[model].get("entries", ()))]
        if pickers:
            with sending:
                self.kernel.pick(pickers[-1], self.rng.choice(["price", "units", "name"]))

    def pivot_cell(self, sending):
        """A pivot table shown whole by a cell, and its rows and columns set by another cell's code,
        as adding them in the page does; the Interrupt comes in that cell."""
        self._cell("from quorvex.views.tollbrin import Tollbrin\npivot = Tollbrin(df=df)\npivot", "pivot", _Plain())
        self.pivots = True
        jobs_ended(self.kernel)
        rows, columns = self.rng.sample(["price", "units", "name"], 2)
        self._cell(f"pivot.test_set_rows([{rows!r}]); pivot.test_set_columns([{columns!r}])", "pivot-change",
                   sending)

    def undo(self, sending):
        self._history_button("Undo", sending)

    def redo(self, sending):
        self._history_button("Redo", sending)

    def _history_button(self, label, sending):
        buttons = [model for model in self._find(description=label) if not self.kernel.models[model].get("disabled")]
        if buttons:
            with sending:
                self.kernel.click(buttons[0])

    ACTIONS = [("show_frame", 2), ("rebuild", 1), ("open_form", 4), ("run_step", 4), ("open_view", 4),
               ("cell_view", 3), ("pick_column", 3), ("undo", 2), ("redo", 1)]
    PIVOT_CELLS = [("pivot_cell", 3)]

    # ------------------------------------------------------------ the session

    def run(self):
        """The session's actions; what is left once the user let go."""
        kernel = self.kernel
        kernel.run(SETUP + FRAME, cell="setup")
        self.show_frame(_Plain())
        kernel.wait(lambda: self._ready(), "the interface")
        names, weights = zip(*self.actions)
        for _ in range(self.rng.randint(20, 40)):
            action = self.rng.choices(names, weights)[0]
            armed = self._maybe_arm()
            self.log.append((action, armed))
            try:
                getattr(self, action)(self._sending(armed))
                self._quiet()
                if not self._ready() and self.ui in kernel.models and not self._find(description="Show quorvex UI"):
                    kernel.wait(lambda: self._ready() or self._find(description="Show quorvex UI"), "the interface")
            except Exception as exc:
                shown = kernel.text(self.ui)[-1500:] if self.ui in kernel.models else "(no interface shown)"
                exc.add_note(f"  {'with' if self.interrupts else 'without'} the Interrupt, after {self.log}\n"
                             f"  the interface shows: {shown!r}")
                raise
        kernel.run("1")  # the kernel answers a cell after the last action
        same = kernel.probe(f"probe.frame_follows_its_history({self.ui!r}, 'df', 'start', 'original')")
        return same, self.let_go()

    def let_go(self):
        kernel = self.kernel
        for cell in ("show", "view", *(("pivot", "pivot-change") if self.pivots else ())):
            kernel.run("pass", cell=cell)
        kernel.run("del df, start, original" + ("\npivot = None\ndel pivot" if self.pivots else ""))
        kernel.run("1")
        kernel.run("2")
        kernel.run("%reset -f out")
        assert kernel.probe(f"probe.jobs_done({QUIET})")
        self.open_widgets = kernel.probe("probe.open_widgets()")
        left = kernel.probe("probe.left()")  # a figure whose construction stopped is no widget
        return (left["widgets"], kernel.probe("probe.alive('Hobrick')"), kernel.probe("probe.waiting()"),
                left["figures"])


def jobs_ended(kernel):
    """Wait until the jobs of quorvex's worker have ended. The signal sent as a widget of a job is
    made may come while the kernel answers this wait (a silent request of the test's own, which it
    then stops, or whose reply it then loses): the wait is asked again."""
    for _ in range(3):
        try:
            assert kernel.probe(f"probe.jobs_done({QUIET})", reply_timeout=QUIET + LOST), \
                "a job of quorvex's worker runs on"
            break
        except NoReply:  # stopped as the kernel ended its handling of this wait (no hook of quorvex's runs for it)
            kernel.wait(lambda: True)
        except AssertionError as exc:
            if "KeyboardInterrupt" not in str(exc):
                raise


class _Plain:
    interrupting = False

    def sent_out(self):
        pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


class _Armed(_Plain):
    interrupting = True


class _Timed:
    """Messages sent inside go as usual; the signal goes ``delay`` seconds after the ``which``-th
    one (or the last, when fewer go)."""

    interrupting = True

    def __init__(self, kernel, delay, which):
        self.kernel, self.delay, self.which = kernel, delay, which
        self.sent, self.timer = 0, None

    def __enter__(self):
        kernel, send = self.kernel, self.kernel._send

        def sending(msg_type, content, metadata=None, page=None):
            msg_id = send(msg_type, content, metadata, page=page)
            if self.timer is None and (self.sent == self.which or msg_type == "execute_request"):
                self.timer = threading.Timer(self.delay, kernel.manager.interrupt_kernel)
                self.timer.start()
            self.sent += 1
            return msg_id

        kernel._send = sending
        return self

    def sent_out(self):
        """Wait until the signal, when timed already, has gone."""
        if self.timer is not None:
            self.timer.join()

    def __exit__(self, *exc):
        del self.kernel._send
        if self.timer is None:  # fewer messages than chosen: after the last
            self.timer = threading.Timer(self.delay, self.kernel.manager.interrupt_kernel)
            self.timer.start()
        self.timer.join()
        return False


def session_pair(seed, stderr=None, timed=True, pivot_cells=False):
    """The session ``seed`` without and with the Interrupt, in one kernel: (what is left without,
    the frame followed its history, what is left with, the actions and where the Interrupt came).
    ``stderr``: a file for what the kernel writes to its stderr; ``timed``, ``pivot_cells``: see
    ``Session``."""
    kernel = Kernel(stderr=stderr)
    try:
        kernel.probe("probe.report_interrupts()")
        if stderr is not None:
            kernel.probe("__import__('faulthandler').register(__import__('signal').SIGUSR1, all_threads=True) or 0")
            kernel.probe("__import__('faulthandler').enable(all_threads=True) or 0")  # and where it crashes
        # the widgets that glimpses share live on with their module: made before either session
        kernel.run(SETUP + FRAME + "qvx.glimpse(df)", cell="warm")
        kernel.run("pass", cell="warm")
        if stderr is not None:
            kernel.probe("probe.note_where_widgets_are_made()")  # for a widget that only the registry keeps
        control = Session(kernel, seed, interrupts=False, pivot_cells=pivot_cells)
        _, once = control.run()
        session = Session(kernel, seed, interrupts=True, timed=timed, pivot_cells=pivot_cells)
        same, left = session.run()
        before = {model for _, model in control.open_widgets}
        kept = [(kind, model) for kind, model in session.open_widgets if model not in before]
        # a look at what keeps the first few: a walk over the heap each
        session.kept = [(kind, repr(str(kernel.models.get(model, {}).get("value", ""))[:120]),
                         kernel.probe(f"probe.what_keeps({model!r})")) for kind, model in kept[:4]]
        session.log.append(("replies the kernel's own code lost", session.lost))
        return once, same, left, session.log, session.kept
    except KernelDied:
        if stderr is not None:
            stderr.write(f"\nthe kernel ended with {kernel.manager.provisioner.process.poll()}\n")
        raise
    except TimeoutError:
        if stderr is not None:  # where each thread of the kernel stands
            import os
            import signal

            os.kill(kernel.manager.provisioner.pid, signal.SIGUSR1)
            time.sleep(2)
        raise
    finally:
        kernel.close()


def where_interrupted(text):
    """Where the kernel's stderr ``text`` shows a KeyboardInterrupt raised: the innermost frame of
    each traceback that ends in one."""
    lines, found = text.splitlines(), []
    for at, line in enumerate(lines):
        if line.startswith("KeyboardInterrupt"):
            before = lines[max(0, at - 60):at]
            frames = [earlier.strip() for earlier in before if earlier.strip().startswith("File ")]
            handlers = [earlier for earlier in before if earlier.startswith("the Interrupt left the handler of")]
            found.append((handlers[-1][len("the Interrupt left the handler of "):-1] + ": " if handlers else "")
                         + (frames[-1] if frames else "(no traceback)"))
    return found


def _main(first, last, timed=True, pivot_cells=False):
    """Run the seeds ``first`` to ``last``, a line for each; for a session that keeps what it
    should not, what keeps it; for one that fails, what the kernel wrote to its stderr."""
    import tempfile

    for seed in range(first, last + 1):
        began = time.monotonic()
        with tempfile.TemporaryFile("w+") as stderr:
            try:
                once, same, left, log, kept = session_pair(seed, stderr, timed, pivot_cells)
            except Exception as exc:
                stderr.seek(0)
                notes = "\n".join(getattr(exc, "__notes__", ()))
                print(f"seed {seed}: FAILED {type(exc).__name__}: {exc}", notes, stderr.read()[-20000:], sep="\n",
                      flush=True)
                continue
            stderr.seek(0)
            text = stderr.read()
        raised = where_interrupted(text) + ["(logged without a traceback)"] * text.count("caught in kernel")
        if raised:
            print(f"seed {seed}: the Interrupt raised in", *raised, sep="\n    ", flush=True)
        fine = (same in ("ok", "no interface") and left[1:3] == (0, 0) and left[0] <= once[0]
                and left[3] <= once[3])
        print(f"seed {seed}: {'ok' if fine else 'KEPT'} without {once} with {left} history {same} "
              f"({len([a for a in log[:-1] if a[1]])} interrupts, {log[-1][1]} replies lost before a cell ran, "
              f"{time.monotonic() - began:.0f} s)", flush=True)
        if not fine:
            print("   ", log, flush=True)
            for kind, model, chains in kept:
                print("    kept", kind, model, *chains, sep="\n      ", flush=True)


if __name__ == "__main__":
    _main(int(sys.argv[1]), int(sys.argv[2]), timed="--at-widgets" not in sys.argv,
          pivot_cells="--pivot-cells" in sys.argv)
