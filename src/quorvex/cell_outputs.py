"""The widgets a notebook cell's run showed, closed when the cell runs again.

A front end clears a cell's outputs when the cell runs again, but the widgets those
outputs showed live on in the kernel until they are closed, and with them everything
they hold: a displayed frame's toggle row, its static table and its interface, whose
data frame manager keeps the frame and the frames of its steps. So the display hook
notes the widget view of every frame it shows (``note_cell_output``) under the cell
that is running and the request that runs it. When the same cell runs again (IPython's
"pre_run_cell" event, or the next output noted for it under another request), what its
earlier run showed is closed, once the page has let go of it and unless it is in use
(``close_output`` of ``quorvex.helper.closing``, ``close_once_released`` of
``quorvex.helper.replaced``).
Outputs of one run stay together (two frames shown by one run both stay open), and what
another cell showed stays open.

Besides frames, a cell shows what quorvex builds for it: an exploratory view called from
the cell (``qvx.plot(df)``, ``qvx.glimpse(df)`` ...), and the interface of a loader, a
step or a tab view shown as the cell's value. ``view_of_a_cell`` builds such a view:
every widget it makes, now and later (its background jobs, its clicks), is made for it,
and the view is noted under the cell that builds it and under each cell that shows it
(``display(view)`` in a later cell). A view that the user keeps in a variable, or that
another cell shows now, stays open when a cell that showed it runs again. A viewable with no
display of its own (the object view, ``Rusket(value)``), which IPython shows as its text when
it is the cell's value, is noted under the cell at the run's end ("post_run_cell"): it ends
with the widgets it holds when the cell runs again, as a view that shows itself does. So is any
viewable that was the cell's value when the kernel's Interrupt stopped IPython's display hook
before the viewable was asked for its display, which IPython then records nowhere. A cell shows
such a view inside a box of its own, beside a ``ResizeNudge``: plotly figures that size
themselves (the views' figures) take the width the cell gives them when they are drawn
(also in a tab that was hidden then) and follow it when the page is resized, as they do
inside the interface, whose own nudge watches its views.

The cell is known by the id that JupyterLab (and Notebook 7) send with each execution
(``displaying_cell_id``). Where no id comes (a console, a plain IPython shell, a
widget event, tests) nothing is noted and nothing closed.

The interface of a shown frame is built by a background job, which may run after its
cell ran again: ``hand_over_ui`` gives the built interface to its toggle row unless the
row was closed meanwhile, and then closes the interface instead. Noting, handing over
and closing take one lock, the lock of every closing (``closing_lock`` of
``quorvex.helper.closing``), so a closing never misses an interface registered
meanwhile.
"""

import functools
import sys
import types
import weakref

import ipywidgets as widgets

from quorvex._interrupts import held_off, whole
from quorvex.helper.closing import closing_lock as _lock
from quorvex.helper.closing.in_use import known_holders
from quorvex.helper.closing.settling import asked_again_if_it_fails

__all__ = ["note_cell_output", "view_of_a_cell", "constructed_whole", "hand_over_ui", "is_closed", "unless_closed"]

# cell id -> (the request of the cell's last run, the widgets that run showed)
_runs = {}


def is_closed(widget):
    """Whether ``widget`` is a widget that was closed (a closed widget has no comm), or that a
    closing will close unless it is in use (the output of a cell that ran again, see
    ``quorvex.helper.closing.is_ending``)."""
    from quorvex.helper.closing import is_ending

    return isinstance(widget, widgets.Widget) and (widget.comm is None or is_ending(widget))


def _running_cell():
    """(cell id, request id) of the cell execution that the kernel handles now (in the
    worker thread: the one that submitted the running job), or None."""
    from quorvex.cell_writer import displaying_cell_id
    from quorvex.helper.utils import current_parent

    parent = current_parent()
    cell_id = displaying_cell_id(parent)
    request_id = parent["header"].get("msg_id") if cell_id else None
    return (cell_id, request_id) if cell_id and request_id else None


def _in_worker_job():
    from quorvex.helper.utils import _running

    return getattr(_running, "job", None) is not None


# The outputs of cells' earlier runs that are not handed to closing yet: the kernel's Interrupt
# may stop a hand-over, and what a run showed is forgotten only once closing has it. Their
# references are known to closing: they keep nothing in use.
_handing_over = []
known_holders(_handing_over)


def _close_earlier_run(cell_id, request_id):
    """Forget and close what the cell showed under a request other than ``request_id``."""
    earlier = _runs.get(cell_id)
    if earlier is not None and earlier[0] == request_id:
        return
    if earlier is not None and earlier[1]:
        _handing_over.append(earlier[1])
    _runs[cell_id] = (request_id, [])
    _hand_over_earlier_runs()


def _hand_over_earlier_runs():
    """Hand the outputs of earlier runs to closing, once the page has let go of them (see
    ``close_once_released``); one that an interrupt stopped is handed over at the next cell's start."""
    from quorvex.helper.replaced import close_once_released

    while _handing_over:
        shown = _handing_over[-1]
        try:
            close_once_released(_widgets_of(shown), functools.partial(_close_when_released, shown))
        except Exception:  # not handed over again: it fails the same way
            _handing_over.pop()
            raise
        _handing_over.pop()


@asked_again_if_it_fails  # the page's answer may come with the kernel's Interrupt
def _close_when_released(shown):
    with _lock:
        _close_unless_it_lives_on(shown)


def _close_unless_it_lives_on(outputs):
    """Close the ``outputs`` of a cell's earlier run but those that live on: shown by a
    cell's last run (another cell, or the cell's new run), or still in use (see
    ``quorvex.helper.closing.in_use``: the run may bind anew the name that keeps one,
    `vs = [qvx.glimpse(df)]` run again, and what is in use is asked again when a run ends)."""
    shown = {id(widget) for _, widgets_ in _runs.values() for widget in widgets_}
    _close([output for output in outputs if id(output) not in shown])


def _close(outputs):
    """Close ``outputs``, what a cell showed: its widgets (see ``close_output``), and the viewables
    shown as their text with the widgets they hold (see ``end_views``), but what is in use."""
    from quorvex.helper.closing import close_output, end_views

    close_output(*[output for output in outputs if isinstance(output, widgets.Widget)])
    viewables = [output for output in outputs if not isinstance(output, widgets.Widget)]
    if viewables:
        end_views(viewables, holders=[outputs])


def _widgets_of(outputs):
    """The widgets among ``outputs``, and those that the viewables among them hold: what the page
    is asked to let go of."""
    from quorvex.helper.closing import parts

    return [widget for output in outputs
            for widget in ([output] if isinstance(output, widgets.Widget) else parts(output))]


@whole
def note_cell_output(widget):
    """Note ``widget`` (a widget view published into the running cell's output, or a viewable
    shown as its text) as shown by this run of the cell, and close what the cell's earlier run
    showed. Outside a cell execution nothing happens. Returns None."""
    running = _running_cell()
    if running is None:
        return
    cell_id, request_id = running
    _watch_cell_runs()
    with _lock:
        run = _runs.get(cell_id)
        if run is not None and run[0] != request_id and _in_worker_job():
            # a job of an earlier run, now over: its output is cleared already
            _close([widget])
            return
        _close_earlier_run(cell_id, request_id)
        outputs = _runs[cell_id][1]
        if not any(shown is widget for shown in outputs):
            outputs.append(widget)


def view_of_a_cell(build):
    """``build()``, the widget of a view called from a cell (not from an interface): what
    it makes now and later (its jobs, the clicks on it) is made for it, and closes with
    it; it is noted as an output of the running cell, and of every cell that shows it.
    A view built for a tab, or by a view being built, belongs to that and is built as is."""
    from quorvex.helper.closing import MadeWidgets, building, widgets_made_for

    if widgets_made_for.get() is not None:
        return build()
    made = MadeWidgets()
    # A view that is not built whole closes what it made; so does one that is not noted under
    # the cell yet, which no later run of the cell would close. The view is built in a frame
    # of its own, which lets go of it when it does not complete (see ``building``).
    with building(made):
        return _built_and_noted(build, made)


def _built_and_noted(build, made):
    from quorvex.helper.closing import making_widgets_for

    with making_widgets_for(made):
        view = build()
        shown_in = _fitting_box(view) if isinstance(view, widgets.DOMWidget) and not is_closed(view) else None
    if isinstance(view, widgets.Widget) and not is_closed(view):
        view.made_widgets = made
        _note_when_shown(view, shown_in)
        note_cell_output(view)
    return view


def constructed_whole(cls):
    """Have the constructor of ``cls`` (a viewable's class: a view, a step's form, a loader, a
    plugin), where the class has one of its own, build the viewable as a build of its own when a
    cell's code constructs it (``Pellory(df=df)``): one that does not complete, whatever stopped
    it (the kernel's Interrupt, an error), closes the widgets it made, and the viewable, half
    made, ends with what it holds (its callbacks refer back to it, and it to its manager; see
    ``building``). A viewable constructed for a tab, or inside another build (a form, a view's
    display), is that build's: its constructor runs as it is."""
    init = cls.__dict__.get("__init__")
    if init is None or getattr(init, "_quorvex_constructs_whole", False):
        return

    @functools.wraps(init)
    def __init__(self, *args, **kwargs):
        from quorvex.helper.closing import building, widgets_made_for
        from quorvex.helper.closing.made import building_now

        if widgets_made_for.get() is not None or building_now():  # a base's constructor, or another build's
            return init(self, *args, **kwargs)
        with building(ending=[self]):
            init(self, *args, **kwargs)

    __init__._quorvex_constructs_whole = True
    cls.__init__ = __init__


def _fitting_box(view):
    """The box in which a cell shows ``view``: the view beside a ``ResizeNudge`` watching
    the box, which draws the view's self-sizing figures at their box's width, and a
    ``ReleaseWatch``, which tells when the page has let go of what a render of the view replaced."""
    from quorvex.widgets import ReleaseWatch, ResizeNudge

    box = widgets.VBox([ResizeNudge(scope=".quorvex-cell-view"), ReleaseWatch(), view])
    box.add_class("quorvex-cell-view")
    return box


def _note_when_shown(view, shown_in=None):
    """Have ``view`` noted under the cell that shows it (as a cell's value or through
    ``display``), whenever it is shown: its mime bundle is asked for then. The page is
    given the box ``shown_in`` that holds the view, while that is open."""
    bundle = getattr(view, "_repr_mimebundle_", None)
    function = getattr(bundle, "__func__", None)
    if function is None or getattr(bundle, "__self__", None) is not view:
        return
    reference = weakref.ref(view)
    box_reference = (lambda: None) if shown_in is None else weakref.ref(shown_in)

    def _repr_mimebundle_(**kwargs):
        shown = reference()
        if shown is None:
            return None
        note_cell_output(shown)
        data = function(shown, **kwargs)
        box = box_reference()
        if data and box is not None and not is_closed(box):
            # the view's text for front ends without widgets, the box for the page
            data = {**data, **{kind: value for kind, value in (box._repr_mimebundle_(**kwargs) or {}).items()
                               if kind != "text/plain"}}
        return data

    view._repr_mimebundle_ = _repr_mimebundle_


def unless_closed(widget, action):
    """Run ``action()`` (from quorvex's worker: what a build that stopped shows in the row of its
    frame) unless ``widget`` was closed meanwhile (its cell ran again), under the lock that the
    closing of a cell's earlier run holds: what ``action`` makes for ``widget`` is there before
    that closing, which closes it with the rest, or it is not made. Whether it ran."""
    with _lock:
        if is_closed(widget):
            return False
        action()
        return True


def hand_over_ui(toggle_row, register_ui, quorvex_ui):
    """Register the interface built in the background (``register_ui(quorvex_ui)``), unless
    the toggle row (or a loader's window) was closed meanwhile (its cell ran again): then
    close the interface."""
    with _lock:
        if not is_closed(toggle_row):
            register_ui(quorvex_ui)
            return
        from quorvex.helper.closing import close_output

        close_output(quorvex_ui)


def _cell_run_starts(info=None):
    """IPython's "pre_run_cell": a cell that runs again closes what its earlier run showed. It
    runs whole: an Interrupt meanwhile is raised as it ends, which IPython shows as the hook's
    error before it runs the cell, as it does with any hook's."""
    try:
        with held_off():
            running = _running_cell()
            with _lock:
                _hand_over_earlier_runs()
                if running is not None and running[0] in _runs:
                    _close_earlier_run(*running)
    except Exception as exc:  # a failed closing must not stop the user's cell
        from quorvex.helper.utils import log_error

        log_error("catched error", "cell_outputs", "close the earlier run's outputs", error=exc)
    except BaseException as exc:  # the kernel's Interrupt: what it stopped is handed over later
        from quorvex._error_text import without_frames

        raise without_frames(exc)  # the frames of the closing hold what it closes


def _shown_as_text(value):
    """Whether ``value``, a cell's value, is a viewable that IPython shows as its text: one with
    no display of its own (a view, a step or a loader shows itself, and notes what it shows)."""
    return _a_viewable(value) and getattr(value, "_ipython_display_", None) is None


def _a_viewable(value):
    """Whether ``value`` is a viewable that is no widget (a view, a step, a loader, a plugin)."""
    seldane = sys.modules.get("quorvex.helper.seldane")  # not loaded: no viewable was made
    return seldane is not None and isinstance(value, seldane.Viewable) and not isinstance(value, widgets.Widget)


def _value_whose_display_stopped(result):
    """The value of the cell whose run ``result`` records when the run ended in an error (the
    kernel's Interrupt) that landed in IPython's display hook before the hook recorded the value
    as the cell's: the value the hook was called with, as the traceback IPython keeps of the cell
    shows it (the frame of the hook's call). None where there is none."""
    error = getattr(result, "error_in_exec", None)
    if error is None or getattr(result, "result", None) is not None or getattr(sys, "last_value", None) is not error:
        return None
    from IPython import get_ipython

    hook = getattr(get_ipython(), "displayhook", None)
    codes = {function.__code__ for kind in type(hook).__mro__
             for function in [vars(kind).get("__call__")] if isinstance(function, types.FunctionType)}
    tb = getattr(sys, "last_traceback", None)
    while tb is not None:
        code = tb.tb_frame.f_code
        if code in codes and code.co_argcount >= 2:  # (self, the value); a frame cleared holds none
            return tb.tb_frame.f_locals.get(code.co_varnames[1])
        tb = tb.tb_next
    return None


def _cell_run_ends(result=None):
    """IPython's "post_run_cell": a viewable that IPython showed as its text, as the cell's value
    (``result.result``), is an output of the cell's run, and so is a viewable that was the cell's
    value when the kernel's Interrupt stopped IPython's display of it before the viewable was
    asked for its display: IPython records it nowhere then, and it ends as the cell's output does
    when the cell runs again, unless something holds it. It runs whole, as ``_cell_run_starts``."""
    try:
        with held_off():
            value = getattr(result, "result", None)
            stopped = _value_whose_display_stopped(result)
            del result
            if _shown_as_text(value):
                note_cell_output(value)
            elif _a_viewable(stopped):
                note_cell_output(stopped)
    except Exception as exc:  # a failed note must not fail the user's cell
        from quorvex.helper.utils import log_error

        log_error("catched error", "cell_outputs", "note the cell's value", error=exc)
    except BaseException as exc:  # the kernel's Interrupt
        from quorvex._error_text import without_frames

        raise without_frames(exc)


def _watch_cell_values():
    """Have IPython call ``_cell_run_ends`` at each cell's end, from quorvex's import on, before
    closing's own hook, which stays the last (see ``quorvex.helper.closing.settling``)."""
    try:
        from IPython import get_ipython

        events = getattr(get_ipython(), "events", None)
        hooks = events.callbacks.get("post_run_cell") if events is not None else None
    except Exception:
        return
    if isinstance(hooks, list) and _cell_run_ends not in hooks:
        hooks.insert(max(len(hooks) - 1, 0), _cell_run_ends)


def _watch_cell_runs():
    try:
        from IPython import get_ipython

        shell = get_ipython()
    except Exception:
        return
    events = getattr(shell, "events", None)
    if events is None:
        return
    if _cell_run_starts not in events.callbacks.get("pre_run_cell", ()):
        events.register("pre_run_cell", _cell_run_starts)
    _watch_cell_values()  # a shell made after quorvex's import


_watch_cell_values()
