"""Deterministic sweeps of the kernel's Interrupt over one action of the plot creator, in a real
kernel (see ``kernel_session``): the action runs again and again, the Interrupt landing each time
as the N-th widget of the action's work is made, in the kernel's thread or in quorvex's worker, for
N from FIRST to LAST; and each run is compared with the same action without the Interrupt, once
the user let go (open widgets, step managers, what closings keep waiting).

``python tests/interrupt_sweeps.py ACTION FIRST LAST [--raise]`` prints a line for each run. The
Interrupt is the kernel's real SIGINT, which lands in the worker's job wherever its next line is;
with ``--raise`` it is a KeyboardInterrupt raised as the widget is made, exactly there. ACTION:

- ``type:NAME``: the figure type changed to NAME (a property the new type lacks is swapped
  for a member of its family, and the rows render anew);
- ``add``, ``remove``: the title property added, or removed by its remove control;
- ``refresh``: "Refresh UI" once a step changed the frame;
- ``pick``: a column picked in the x axis;
- ``open``: Create plot opened;
- ``open-then-cell``: Create plot opened with the Interrupt in its work (none for N = 0),
  then the interface's cell run again with a real SIGINT a delay after its request, the delays
  from 0 to 400 ms in steps of 4 ms for each N;
- ``open-then-reshow``: Create plot opened, then the interface's cell run again with the
  Interrupt at the N-th widget of that run's work (the new interface, which the worker
  builds while the kernel's thread closes the earlier one);
- ``value:EXPRESSION``: a cell whose value is EXPRESSION, a view, a step's form or a loader that
  it constructs over a frame of 3,000 rows (``value:Tollbrin(df=big)``, ``value:Pellory(df=big)``,
  ``value:PlotCreator(df=big)``), each run with a real SIGINT a delay after its request, for
  delays from FIRST to LAST ms in steps of 4 ms: in its constructor or in IPython's display of
  it; the cell then runs again, showing nothing;
- ``render:KIND``: a view or a step's form over that frame shown whole by a cell, and another
  cell whose code renders it anew as the user's choices in the page do, each run with a real
  SIGINT a delay after its request, for delays from FIRST to LAST ms in steps of 4 ms (see
  ``RENDERS``: ``pivot``, its rows and columns set; ``plot``, the plot creator's x and y picked;
  ``type``, the type change form's column and type picked; ``sort``, the plot creator's "Sort
  column" toggled; ``reset``, the pivot table with rows, columns and values started over;
  ``figure-type``, ``title``, ``color``, ``reverse``, the plot creator's figure type changed, its
  title typed, its colour column picked, its colour theme's "Reverse scale" ticked, each once it
  draws a figure; ``drilldown``, the bins of a drilldown's
  slider set); both cells then run again, showing nothing, the view's name is deleted, and the
  user's next error has IPython let go of the traceback it kept."""
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from kernel_session import Kernel, NoReply  # noqa: E402
from kernel_user import (SETUP, draw_a_plot, labels, let_go, let_go_of_the_kept_traceback, open_custom_code,  # noqa: E402
                         open_view, show_interface)
from random_sessions import FRAME, QUIET, jobs_ended  # noqa: E402


def quiet(kernel):
    """Wait until the jobs the action started have ended (see ``jobs_ended``), then take back an
    Interrupt that did not come; whether one did not."""
    jobs_ended(kernel)
    missed = bool(kernel.probe("probe.still_interrupting()"))
    kernel.probe("probe.disarm()")
    kernel.wait(lambda: True)
    return missed


def _offering(kernel, ui, label, made_after=()):
    return [model for model in kernel.find(ui, _model_name="AnyModel")
            if model not in made_after and label in labels(kernel.models[model])]


def prepare(kernel, action):
    """The interface, and what the action acts on; the pick lists there were before the plot."""
    ui = show_interface(kernel)
    if action.startswith("open"):
        return ui, set(kernel.find(ui, _model_name="AnyModel"))
    before = draw_a_plot(kernel, ui, "price", "units")
    if action == "remove":
        kernel.pick(_offering(kernel, ui, "Figure: title", before)[-1], "Figure: title")
        kernel.wait(lambda: kernel.find(ui, placeholder="Figure title"), "the title's field")
    elif action == "refresh":
        kernel.set(open_custom_code(kernel, ui), value="df = df.assign(z=1)")
        kernel.click(kernel.one(ui, description="Execute"))
        kernel.wait(lambda: kernel.find(ui, description="Refresh UI"), "the plot's note that the frame changed")
    return ui, before


def act(kernel, ui, before, action):
    if action.startswith("type:"):
        name = action[len("type:"):]
        kernel.pick(_offering(kernel, ui, name)[-1], name)
    elif action == "add":
        kernel.pick(_offering(kernel, ui, "Figure: title", before)[-1], "Figure: title")
    elif action == "remove":
        kernel.click(kernel.find(ui, tooltip="Remove property")[-1])
    elif action == "refresh":
        kernel.click(kernel.find(ui, description="Refresh UI")[-1])
    elif action == "pick":
        kernel.pick(_offering(kernel, ui, "units", before)[0], "name")
    elif action.startswith("open"):
        open_view(kernel, ui, "Create plot")
    else:
        raise ValueError(f"no action {action!r}")


def run_the_cell_again(kernel, delay=None):
    """The interface's cell run again, the kernel's real SIGINT ``delay`` s after its request
    (with no delay, none); whether an Interrupt armed at a widget did not come."""
    timer = None if delay is None else threading.Timer(delay, kernel.manager.interrupt_kernel)
    if timer is not None:
        timer.start()
    try:
        kernel.run("df", cell="show", check=False, reply_timeout=QUIET)
    except NoReply:  # stopped before its run began: ipykernel's own, no reply comes
        kernel.wait(lambda: True)
    if timer is not None:
        timer.join()
    return quiet(kernel)


def once(kernel, action, count=0, worker=False, signal=True, delay=None):
    """The action, the Interrupt at the ``count``-th widget (none for 0), then the let-go: (open
    widgets, step managers, waiting, whether the Interrupt did not come)."""
    ui, before = prepare(kernel, action)
    reshow = action == "open-then-reshow"
    if count and not reshow:
        kernel.probe(f"probe.interrupt_at_widget({count}, worker={worker}, signal={signal})")
    act(kernel, ui, before, action)
    missed = quiet(kernel)
    if reshow:
        if count:
            kernel.probe(f"probe.interrupt_at_widget({count}, worker={worker}, signal={signal})")
        missed = run_the_cell_again(kernel)
    elif delay is not None:
        run_the_cell_again(kernel, delay)
    kernel.run("pass", cell="other", check=False)
    let_go(kernel, "show")
    kernel.run("%reset -f out")
    assert kernel.probe(f"probe.jobs_done({QUIET})")
    return (kernel.probe("probe.left()")["widgets"], kernel.probe("probe.alive('Hobrick')"),
            kernel.probe("probe.waiting()"), missed)


BIG = ("big = pd.DataFrame({'price': np.arange(3000) * 0.5, 'units': np.arange(3000) % 7,\n"
       "                    'name': [' Ann', 'bob ', 'Cy'] * 1000})\n"
       "from quorvex.views.tollbrin import Tollbrin\nfrom quorvex.views.plot_creator import PlotCreator\n"
       "from quorvex.transformations.pellory import Pellory\nfrom quorvex.transformations.vantreel import Vantreel\n")


# The views and forms that a cell shows whole and another cell's code renders anew, as the user's
# choices in the page do: the cell's value, the code of the other cell, and what the first cell
# does to the view before it shows it, where it does something.
_X_AND_Y = "view.configs[0].singleselect.value = 'price'\nview.configs[1].singleselect.value = 'units'\n"
_ADD = "view.config_got_selected(__import__('quorvex.views.marrowick').views.marrowick.{})\n"
_SLIDER = "[widget for widget in list(__import__('ipywidgets').widgets.widget._instances.values())\n" \
          " if type(widget).__name__ == 'IntSlider'][-1]"
RENDERS = {
    "pivot": ("Tollbrin(df=big)", "view.test_set_rows(['name']); view.test_set_columns(['units'])"),
    "reset": ("Tollbrin(df=big)", "view.reset_view()",
              "view.test_set_rows(['name']); view.test_set_columns(['units'])\n"
              "view.config_search.value = __import__('quorvex.views.tollbrin').views.tollbrin.Values\n"
              "view.config_items[-1].dropdown.value = 'price'\n"),
    "plot": ("PlotCreator(df=big)", _X_AND_Y),
    "type": ("Vantreel(df=big)", "view.test_set_column_name('units'); view.test_set_target_dtype('float64')"),
    "sort": ("PlotCreator(df=big, figure_type='Line plot')", "view.configs[0].sort_column.value = False"),
    "figure-type": ("PlotCreator(df=big)", "view.set_figure_type('Bar chart')", _X_AND_Y),
    "title": ("PlotCreator(df=big)", "view.configs[-1].textfield.value = 'Prices'",
              _X_AND_Y + _ADD.format("FigureTitle")),
    "color": ("PlotCreator(df=big)", "view.configs[-1].singleselect.value = 'name'",
              _X_AND_Y + _ADD.format("Color")),
    "reverse": ("PlotCreator(df=big)", "view.configs[-1].reverse_scale.value = True",
                _X_AND_Y + _ADD.format("Color") + "view.configs[-1].singleselect.value = 'name'\n"
                + _ADD.format("ColorDiscreteTheme")),
    "drilldown": ("qvx.plot(big.assign(cat=[f'c{i % 40}' for i in range(3000)]), 'price', 'cat')",
                  f"{_SLIDER}.value = 20"),
}


def run_interrupted(kernel, source, cell, delay=None):
    """Run ``source`` as the cell ``cell``, the kernel's real SIGINT ``delay`` s after its request
    (none for None), and wait until the jobs it started have ended."""
    timer = None if delay is None else threading.Timer(delay, kernel.manager.interrupt_kernel)
    if timer is not None:
        timer.start()
    try:
        kernel.run(source, cell=cell, check=False, reply_timeout=QUIET)
    except NoReply:  # stopped before its run began: ipykernel's own, no reply comes
        kernel.wait(lambda: True)
    if timer is not None:
        timer.join()
    jobs_ended(kernel)


def what_is_left(kernel):
    """What is left once the output cache is emptied: (open widgets, plotly figures in memory, step
    managers, waiting)."""
    kernel.run("%reset -f out")
    assert kernel.probe(f"probe.jobs_done({QUIET})")
    left = kernel.probe("probe.left()")
    return left["widgets"], left["figures"], kernel.probe("probe.alive('Hobrick')"), kernel.probe("probe.waiting()")


def value_once(kernel, expression, delay=None):
    """The cell whose value is ``expression``, the kernel's real SIGINT ``delay`` s after its
    request (none for None), then the let-go: what is left (see ``what_is_left``)."""
    run_interrupted(kernel, expression, "value", delay)
    let_go(kernel, "value")
    return what_is_left(kernel)


def render_once(kernel, kind, delay=None):
    """The view of ``kind`` (see ``RENDERS``) shown by a cell, another cell rendering it anew with
    the kernel's real SIGINT ``delay`` s after its request (none for None), then the let-go: what
    is left (see ``what_is_left``)."""
    value, change, *prepare = RENDERS[kind]
    kernel.run(f"view = {value}\n{''.join(prepare)}view", cell="value")
    jobs_ended(kernel)
    run_interrupted(kernel, change, "change", delay)
    kernel.run("pass", cell="change")
    let_go(kernel, "value", "view")
    let_go_of_the_kept_traceback(kernel)
    return what_is_left(kernel)


def sweep_cells(name, once, first, last):
    """``once(kernel, delay)`` without the Interrupt, then for each delay from ``first`` to
    ``last`` ms in steps of 4 ms; a line for each."""
    kernel = new_kernel()
    try:
        kernel.run(BIG)
        baseline = once(kernel, None)
        print(name, "without the Interrupt", baseline, flush=True)
        for delay in range(first, last + 1, 4):
            try:
                got = once(kernel, delay / 1000)
            except Exception as exc:
                print(name, delay, "ms FAILED", repr(exc)[:300], flush=True)
                kernel.close()
                kernel = new_kernel()
                kernel.run(BIG)
                continue
            print(name, f"{delay} ms", "ok" if got == baseline else "KEPT", got, flush=True)
    finally:
        kernel.close()


def new_kernel():
    kernel = Kernel()
    kernel.probe("probe.report_interrupts()")
    # the widgets that glimpses share live on with their module: made before the baseline
    kernel.run(SETUP + FRAME + "qvx.glimpse(df)", cell="warm")
    kernel.run("pass", cell="warm")
    return kernel


def sweep(action, first, last, signal=True):
    kernel = new_kernel()
    try:
        baseline = once(kernel, action)[:3]
        print(action, "without the Interrupt", baseline, flush=True)
        delays = [step * 0.004 for step in range(101)] if action == "open-then-cell" else [None]
        missed_in_a_row = {False: 0, True: 0}
        for count in range(first, last + 1):
            for worker in (False, True) if count else (False,):
                if missed_in_a_row[worker] >= 4:  # the action makes fewer widgets there
                    continue
                for delay in delays:
                    began = time.monotonic()
                    try:
                        got = once(kernel, action, count, worker, signal, delay)
                    except Exception as exc:
                        print(action, count, "worker" if worker else "main", delay, "FAILED", repr(exc)[:300],
                              flush=True)
                        kernel.close()
                        kernel = new_kernel()
                        continue
                    missed = count and got[3]
                    missed_in_a_row[worker] = missed_in_a_row[worker] + 1 if missed else 0
                    outcome = "not reached" if missed else "ok" if got[:3] == baseline else "KEPT"
                    where = "worker" if worker else "main" if count else "-"
                    print(action, count, where, "" if delay is None else f"{delay:.3f} s",
                          outcome, got[:3], f"({time.monotonic() - began:.1f} s)", flush=True)
    finally:
        kernel.close()


if __name__ == "__main__":
    if sys.argv[1].startswith("value:"):
        expression = sys.argv[1][len("value:"):]
        sweep_cells(expression, lambda kernel, delay: value_once(kernel, expression, delay),
                    int(sys.argv[2]), int(sys.argv[3]))
    elif sys.argv[1].startswith("render:"):
        kind = sys.argv[1][len("render:"):]
        sweep_cells(kind, lambda kernel, delay: render_once(kernel, kind, delay), int(sys.argv[2]), int(sys.argv[3]))
    else:
        sweep(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), signal="--raise" not in sys.argv)
