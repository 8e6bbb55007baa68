"""The widgets a notebook cell's run showed, closed when the cell runs again.

A front end clears a cell's outputs when the cell runs again, but the widgets those
outputs showed live on in the kernel until they are closed, and with them everything
they hold: a displayed frame's toggle row, its static table and its interface, whose
data frame manager keeps the frame and the frames of its steps. So the display hook
notes the widget view of every frame it shows (``note_cell_output``) under the cell
that is running and the request that runs it. When the same cell runs again (IPython's
"pre_run_cell" event, or the next output noted for it under another request), what its
earlier run showed is closed, once the page has let go of it (``close_output`` and
``when_the_page_lets_go`` of ``quorvex.helper.gui_outlets``). Outputs of one run stay
together (two frames shown by one run both stay open), and what another cell showed
stays open.

The cell is known by the id that JupyterLab (and Notebook 7) send with each execution
(``displaying_cell_id``). Where no id comes (a console, a plain IPython shell, a
widget event, tests) nothing is noted and nothing closed.

The interface of a shown frame is built by a background job, which may run after its
cell ran again: ``hand_over_ui`` gives the built interface to its toggle row unless the
row was closed meanwhile, and then closes the interface instead. Noting, handing over
and closing take one lock, so a closing never misses an interface registered meanwhile.
"""

import threading

__all__ = ["note_cell_output", "hand_over_ui", "is_closed"]

_lock = threading.RLock()
# cell id -> (the request of the cell's last run, the widgets that run showed)
_runs = {}


def is_closed(widget):
    """Whether ``widget`` was closed (a closed widget has no comm)."""
    return getattr(widget, "comm", None) is None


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


def _close_earlier_run(cell_id, request_id):
    """Forget and close what the cell showed under a request other than ``request_id``."""
    from quorvex.helper.gui_outlets import _widgets_shown_by, close_output, when_the_page_lets_go

    earlier = _runs.get(cell_id)
    if earlier is not None and earlier[0] == request_id:
        return
    _runs[cell_id] = (request_id, [])
    if earlier is not None and earlier[1]:
        shown = earlier[1]

        def close():
            with _lock:
                close_output(*shown)

        when_the_page_lets_go(_widgets_shown_by(shown), close)


def note_cell_output(widget):
    """Note ``widget`` (a widget view published into the running cell's output) as shown by
    this run of the cell, and close what the cell's earlier run showed. Outside a cell
    execution nothing happens. Returns None."""
    running = _running_cell()
    if running is None:
        return
    cell_id, request_id = running
    _watch_cell_runs()
    with _lock:
        run = _runs.get(cell_id)
        if run is not None and run[0] != request_id and _in_worker_job():
            # a job of an earlier run, now over: its output is cleared already
            from quorvex.helper.gui_outlets import close_output

            close_output(widget)
            return
        _close_earlier_run(cell_id, request_id)
        _runs[cell_id][1].append(widget)


def hand_over_ui(toggle_row, register_ui, quorvex_ui):
    """Register the interface built in the background (``register_ui(quorvex_ui)``), unless
    the toggle row was closed meanwhile (its cell ran again): then close the interface."""
    with _lock:
        if not is_closed(toggle_row):
            register_ui(quorvex_ui)
            return
        from quorvex.helper.gui_outlets import close_output

        close_output(quorvex_ui)


def _cell_run_starts(info=None):
    """IPython's "pre_run_cell": a cell that runs again closes what its earlier run showed."""
    try:
        running = _running_cell()
        if running is not None:
            with _lock:
                if running[0] in _runs:
                    _close_earlier_run(*running)
    except Exception as exc:  # a failed closing must not stop the user's cell
        from quorvex.helper.utils import log_error

        log_error("catched error", "cell_outputs", "close the earlier run's outputs", error=exc)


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
