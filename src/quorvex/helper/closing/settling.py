"""Set aside, asked again: a closing sets aside what it would end and decides once the kernel
has handled the message that started it (``settle``, on the event loop, and at every cell's
end); what is in use then waits until something that referred to it lets go."""

import functools
import threading

import ipywidgets as widgets

from quorvex._interrupts import after_the_cells_work, held_off
from quorvex.helper.closing.in_use import in_use, known_holders, known_holders_by_id, note_the_cache, note_written
from quorvex.helper.closing.letting_go import close_widget, let_go
from quorvex.helper.closing.walk import VIEW_BACK_REFERENCES, held_by, tree_of, viewables_of

__all__ = ["closing_lock", "one_closing_at_a_time", "asked_again_if_it_fails", "close_unless_in_use", "is_ending",
           "keep_aside", "known_at_the_next_settle", "settle", "when_settled", "waiting", "forget_set_aside"]


# One closing at a time. Page messages run on a thread of their own (a kernel subshell),
# so a closing that the page starts (a form it let go of, a closed tab, its answer to a
# closing that waits for it) may run while the main thread closes for a cell run; each
# walks what the other closes, and both may reach one widget or closing. Re-entrant: a
# closing closes in turn. A closing that must wait for the page registers itself and
# returns (``when_the_page_lets_go``): nothing waits for another thread while holding it.
# ``quorvex.cell_outputs`` notes and hands over under it too, so that the two never wait
# for each other in opposite orders. What runs under it runs whole: the kernel's Interrupt that
# comes meanwhile is taken once it has run (see ``quorvex._interrupts``).
class _WholeLock:
    """A re-entrant lock, and each holding of it a part that runs whole."""

    def __init__(self):
        self._lock = threading.RLock()
        self._held = threading.local()  # each thread's parts under way, innermost last

    def __enter__(self):
        part = held_off().__enter__()
        try:
            self._lock.acquire()
        except BaseException:
            part.__exit__(None, None, None)
            raise
        parts = self._held.__dict__.setdefault("parts", [])
        parts.append(part)
        return self

    def __exit__(self, *exc):
        self._lock.release()
        return self._held.parts.pop().__exit__(*exc)


closing_lock = _WholeLock()


def one_closing_at_a_time(function):
    @functools.wraps(function)
    def closing(*args, **kwargs):
        with closing_lock:
            return function(*args, **kwargs)

    return closing


# Candidates a closing found in use, asked again later: a closing started by a page message
# runs below the handlers of that message, whose frames refer to what it closes (the button
# clicked, the tab, the window), and a cell's run may bind anew the name that held an earlier
# run's output. So a closing sets aside what it would end and decides once the kernel has
# handled the message (``settle``, as soon as the event loop runs again), and what is in use
# then is asked again when a cell's run ends: it closes once nothing holds it. The list lives
# here, known to ``in_use`` as a holder.
#
# Asking again costs what changed: what was found in use waits in groups (``_Waiting``): the
# candidates that the same members with outside references kept in use (``in_use``'s
# ``components``), and each group watches the reference counts of its candidates and of those
# members. Only once one of those counts has fallen (a name deleted or bound anew, a list
# emptied, a job's frame gone) is that group asked again, no other; whatever the user keeps, a
# cell's end that let go of nothing reads counts, and one that let go of one view asks about it.
_set_aside = []  # to be asked at the next settle
_set_aside_ids = set()  # their ids
_groups = []  # what was found in use, by group
_group_of = {}  # the id of a member that waits -> its group
_holders_of = {}  # the id of what a group holds -> the group's lists that hold it (known to ``in_use``)
_closed_anyway = []  # widgets closed by name, with what they hold to be asked about
_when_settled = []  # callbacks waiting for the next ``settle``
_redone = []  # closings that an interrupt stopped, run again whole at the next ``settle``
_frames_let_go = []  # the frames a stopped build cleared, known to the next settle's question
_settle_scheduled = False
_asked = [0]  # how many objects settles have asked about so far


class _Waiting:
    """A group of candidates found in use (``members``), and what the group watches: them, and
    the members of their closing's group that something outside referred to and that keep them
    in use (``watched``, the members first), with the reference counts of each then. A count
    that falls is a reference let go: from outside, or from what kept a candidate in use.

    quorvex's worker runs between any two lines of the kernel's thread: a job that held a
    candidate may let go of it after the question found it in use and before the counts are
    taken, and no count falls after. So a group found in use while the worker had jobs under
    way is asked again, once, when the worker has ended those jobs, which it runs in turn
    (``jobs_ended``: how many jobs it has ended by then)."""

    __slots__ = ("members", "watched", "counts", "jobs_ended")

    def __init__(self):
        self.members, self.watched, self.counts = [], [], []
        self.jobs_ended = None

    def let_go_of_something(self):
        from quorvex.helper.seldane import any_count_fell

        return (self.jobs_ended is not None and _jobs_under_way()[1] >= self.jobs_ended) or \
            any_count_fell(self.watched, self.counts)

    def count(self):
        """Watch the members too, with the counts as they stand now, the group holding each."""
        from quorvex.helper.seldane import reference_counts

        self.watched = self.members + self.watched
        self.counts = reference_counts(self.watched)


# A settle is running: what the closings inside its ending set aside, it asks about once its
# ending is done (it would see them in use through its own lists of what it ends).
_settling = False
_set_aside_while_settling = False


known_holders(_set_aside, _closed_anyway, _redone)
known_holders_by_id(_holders_of)  # what waits grows with what the user keeps: looked up, not walked


def _note_holders(group):
    """Note in ``_holders_of`` the lists of ``group``, which now waits, by what they hold: its
    members are in both, what it watches besides in ``watched``. An object that one group holds,
    as most are, shares that group's list of lists."""
    members = set(map(id, group.members))
    both, watched = [group.members, group.watched], [group.watched]
    for owner in group.watched:  # its members first
        lists = both if id(owner) in members else watched
        holders = _holders_of.get(id(owner))
        _holders_of[id(owner)] = lists if holders is None else [*holders, *lists]


def _forget_holders(group):
    """Take the lists of ``group``, which waits no more, out of ``_holders_of``."""
    lists = (group.members, group.watched)
    for owner in group.watched:  # its members first
        holders = [holder for holder in _holders_of.get(id(owner), ()) if not any(holder is held for held in lists)]
        if holders:
            _holders_of[id(owner)] = holders
        else:
            _holders_of.pop(id(owner), None)


def is_ending(widget):
    """Whether a closing has set ``widget`` aside, to close it once nothing uses it: what
    comes for it meanwhile (an interface built for a cell's earlier run) ends with it."""
    return id(widget) in _set_aside_ids or id(widget) in _group_of


def _set_aside_for_later(objects):
    """Set ``objects`` aside and have them asked about soon."""
    keep_aside(objects)
    _watch_cell_ends()
    _settle_soon()


def ask_soon_if_waiting():
    """Have what waits asked about soon, on the kernel's loop, if anything waits: quorvex's worker
    has ended a job, which may have held a group in use (the job of a view whose cell ran again
    meanwhile), and no cell may come to ask."""
    if _groups:
        with held_off():  # asyncio's wake-up write goes whole
            _settle_soon()


def _settle_soon():
    """Have the kernel's loop run a settle soon, once for all that asks for one meanwhile."""
    global _settle_scheduled
    if _settle_scheduled:
        return
    loop = _event_loop()
    if loop is not None:
        _settle_scheduled = True
        loop.call_soon_threadsafe(_settle_on_the_loop)


def _settle_on_the_loop():
    """``settle`` as the kernel's event loop runs it, between messages: nothing there waits for
    its failure, and what leaves it (a KeyboardInterrupt too) would end the loop, and the kernel.
    What it stopped at stays set aside for the next settle."""
    try:
        settle()
    except BaseException as exc:
        from quorvex._usage_log import log_error

        log_error("catched error", "closing", "settle on the event loop", error=exc)


def keep_aside(objects):
    """Set ``objects`` aside, to be asked about at the next settle."""
    _set_aside.extend(objects)
    _set_aside_ids.update(id(owner) for owner in objects)


def known_at_the_next_settle(frames):
    """Have the next settle count as known the references of ``frames``: the frames of the work
    of a build that the kernel's Interrupt or ``SystemExit`` stopped, which let go of their
    locals. Such a frame still refers to the function that ran in it, which no code can reach
    or call through it: a closure the build made (a lazy page's loader) that holds what the
    build made. The traceback IPython keeps of the cell keeps the frames; the settle that asks
    about what the build set aside lets go of them."""
    _frames_let_go.extend(frames)


def asked_again_if_it_fails(function):
    """A closing that fails, for whatever reason (a value that a widget holds and the walk
    cannot read), leaves what it was given set aside: it is asked again at the next settle
    and when a cell's run ends, rather than staying open for good. The failure is logged,
    never raised to the user's action that started the closing. A closing that the kernel's
    Interrupt stops (a KeyboardInterrupt, or anything else that is no ``Exception``) runs
    again whole at the next settle, and the interrupt goes on to what it interrupted."""

    @functools.wraps(function)
    def closing(*args, **kwargs):
        with held_off():  # an Interrupt meanwhile goes on to the caller once the closing has run
            try:
                return function(*args, **kwargs)
            except Exception as exc:
                given = [*args, *kwargs.get("viewables", ()), *kwargs.get("contents", ())]
                given = [item for value in given for item in (value if isinstance(value, (list, tuple)) else [value])]
                with closing_lock:
                    keep_aside([item for item in given if item is not None and not isinstance(item, (str, type))
                                 and id(item) not in _set_aside_ids])
                from quorvex._usage_log import log_error

                log_error("catched error", "closing", function.__name__, error=exc)
            except BaseException:
                with closing_lock:
                    _redone.append(functools.partial(closing, *args, **kwargs))
                    _watch_cell_ends()
                raise

    return closing


def close_unless_in_use(candidates, holders, closed_anyway=()):
    """Close and let go of the ``candidates`` (a list, emptied) that are not in use (see
    ``in_use``): now where no event loop runs (a script, a test), else once the kernel has
    handled the message that started the closing (``settle``), whose handlers' frames refer
    to what it closes. ``holders``: the callers' containers that refer to candidates.
    ``closed_anyway``: widgets closed by name, whatever holds them."""
    global _set_aside_while_settling
    _closed_anyway.extend(closed_anyway)
    _set_aside_for_later(candidates)
    del candidates[:]
    if _settling:  # a widget that a settle ends closes its parts (a grid): that settle asks about them next
        _set_aside_while_settling = True
    elif _event_loop() is None:
        settle(holders=holders)


_main_loop = None


def _event_loop():
    """The kernel's event loop: the running one, or the one seen last (from a worker thread).
    None outside a kernel: a loop that runs there (a browser driver's) runs no callback of
    ours once the code that closes has returned."""
    global _main_loop
    import asyncio

    try:
        from IPython import get_ipython

        in_a_kernel = getattr(get_ipython(), "kernel", None) is not None
    except Exception:
        in_a_kernel = False
    if not in_a_kernel:
        return None
    try:
        loop = asyncio.get_running_loop()
    except RuntimeError:
        loop = _main_loop
    else:
        if threading.current_thread() is threading.main_thread():
            _main_loop = loop
    if loop is not None and (loop.is_closed() or not loop.is_running()):
        return None
    return loop


@one_closing_at_a_time
def settle(holders=(), again=False):
    """Ask again about what closings set aside (see ``_set_aside``): close and let go of what
    is no longer in use, and then of what the closings this ending started set aside (the
    parts of a grid it closed). ``holders``: the caller's containers that refer to what was
    set aside. ``again``: ask about all that waits, whether or not a count watched fell (a
    test's look at what the watch kept). Returns how many objects stay set aside."""
    global _settle_scheduled, _settling, _set_aside_while_settling
    _settle_scheduled = False
    if _settling:  # a closing inside a settle's ending: that settle asks next
        return len(_set_aside) + len(_group_of)
    if again:
        for group in _groups[:]:
            _ask_again(group)
    _settling = True
    try:
        _run_again_what_was_interrupted()
        while True:
            _set_aside_while_settling = False
            _settle_once(holders)
            if not _set_aside_while_settling:
                break
        del _frames_let_go[:]  # what the stopped builds set aside has been asked about
    finally:
        _settling = False
    waiting = _when_settled[:]
    del _when_settled[:]
    for callback in waiting:
        try:
            callback()
        except Exception as exc:  # one failing callback leaves the others theirs
            from quorvex._usage_log import log_error

            log_error("catched error", "closing", "a callback of a settled closing", error=exc)
    return len(_set_aside) + len(_group_of)


def _run_again_what_was_interrupted():
    """Run again the closings that an interrupt stopped: what they set aside is asked next. One
    that is interrupted again is run again at the settle after."""
    for _ in range(len(_redone)):
        _redone.pop(0)()


def _ask_again(group):
    """Set the members of ``group``, which waits, aside to be asked again."""
    keep_aside(_taken_back(group))


def _taken_back(group):
    """The members of ``group``, which waits no more."""
    _groups.remove(group)
    for owner in group.members:
        _group_of.pop(id(owner), None)
    _forget_holders(group)
    members = group.members
    group.members, group.watched, group.counts = [], [], []
    return members


def _settle_once(holders):
    for group in [group for group in _groups if group.let_go_of_something()]:
        _ask_again(group)  # something that referred to it let go
    asked = {id(owner): owner for owner in _set_aside if not isinstance(owner, widgets.Widget) or owner.comm is not None}
    closed_anyway = _closed_anyway[:]
    asked.update((id(owner), owner) for owner in closed_anyway)
    try:
        del _set_aside[:], _closed_anyway[:]
        _set_aside_ids.clear()
        _ask(asked, closed_anyway, holders)
    except BaseException as exc:
        # asked again later, rather than left open for good; an interrupt goes on to what it interrupted
        keep_aside([owner for owner in asked.values() if not is_ending(owner)])
        if not isinstance(exc, Exception):
            _closed_anyway.extend(closed_anyway)
            raise
        from quorvex._usage_log import log_error

        log_error("catched error", "closing", "settle", error=exc)
    finally:
        asked.clear()
    # a widget closed by name stays known while what it holds is set aside
    _closed_anyway.extend(owner for owner in closed_anyway if any(is_ending(part) for part in held_by(owner)))
    del closed_anyway[:]


def _ask(asked, closed_anyway, holders):
    """Close and let go of what nothing uses among ``asked`` (id -> object) and what they show
    and hold now; keep the rest waiting, its outside references watched."""
    from quorvex.helper.seldane import TabSection

    # what the widgets and views set aside show and hold now: a part made since ends with them
    sections = [owner for owner in asked.values() if isinstance(owner, TabSection)]
    roots = list(asked.values()) + [widget for owner in asked.values() if not isinstance(owner, widgets.Widget)
                                    for widget in held_by(owner, skip=VIEW_BACK_REFERENCES)]
    tree = tree_of(roots, (), (TabSection,), sections, frozenset())
    del roots
    asked.update(tree)
    asked.update((id(viewable), viewable) for viewable in viewables_of(tree.values()))
    tree.clear(), sections.clear()
    # a member of a group that waits, asked anew, is asked with its group: one group each
    for group in {id(group): group for group in map(_group_of.get, list(asked)) if group is not None}.values():
        asked.update((id(owner), owner) for owner in _taken_back(group))
    members = list(asked.values())
    if not members:
        return
    _asked[0] += len(members)
    under_way, jobs_ended = _jobs_under_way()
    outside, components = [], []
    using = in_use(members, holders=[members, asked, *_frames_let_go, *holders], closed_anyway=closed_anyway,
                   outside=outside, components=components)
    using.difference_update(id(owner) for owner in closed_anyway)
    ending = [owner for owner in members if id(owner) not in using]
    groups = _grouped(members, components, using, outside, {id(owner) for owner in ending})
    del members[:], outside[:], components[:]
    asked.clear()  # from here on what ends is in ``ending``, set aside again when an interrupt stops this
    try:
        for group in groups.values():
            group.count()
            if under_way:
                group.jobs_ended = jobs_ended + under_way
            _groups.append(group)
            _group_of.update((id(member), group) for member in group.members)
            _note_holders(group)
        groups.clear()
    except BaseException:
        keep_aside(ending)
        raise
    if under_way and _jobs_under_way()[1] >= jobs_ended + under_way:
        _settle_soon()  # the jobs ended meanwhile: the last one's own call to ask found no group waiting yet
    _end(ending)


def _jobs_under_way():
    """How many jobs quorvex's worker has under way, and how many it has ended so far."""
    from quorvex.helper.utils import async_jobs

    return async_jobs.under_way()


def _grouped(members, components, using, outside, ended):
    """What is in use among ``members`` waits by group (see ``in_use``), watching also the
    members of the closing's group that something outside refers to (``outside``) and that keep
    it in use, but what ends now: the watch would hold it."""
    groups = {}
    for component, owner in zip(components, members):
        if id(owner) in using:
            groups.setdefault(component, _Waiting()).members.append(owner)
    for component, owner in zip(components[len(members):], outside):
        if component in groups and id(owner) not in ended and id(owner) not in using:
            groups[component].watched.append(owner)
    return groups


def when_settled(callback):
    """Call ``callback()`` once what closings have set aside so far is decided (``settle``),
    at once when nothing is set aside: what a closing keeps after all (a widget that another
    box still shows) is known only then. What waits, found in use, may have been held only by
    the closing that just ran (its frames): the callback waits for the next settle too."""
    with closing_lock:
        if _set_aside or _closed_anyway or _groups or _redone:
            _when_settled.append(callback)
            return
    callback()


def _end(ending):
    """Close the widgets among ``ending`` and let go of them and of the other objects. One that
    fails to end (an error of its own) leaves the others to end all the same. Stopped partway
    (the kernel's Interrupt), it ends the one it was ending and sets the rest aside, to be ended
    at the next settle."""
    ended = 0
    try:
        for owner in ending:
            if not isinstance(owner, widgets.Widget):
                _logging_its_error(let_go, owner)
            elif owner.comm is not None:
                _logging_its_error(close_widget, owner)
            ended += 1
    except BaseException:
        if ended < len(ending):
            interrupted = ending[ended]
            try:
                if isinstance(interrupted, widgets.Widget) and interrupted.comm is None:  # closed, not let go of yet
                    ended += 1
                    _logging_its_error(let_go, interrupted)
            finally:
                keep_aside(ending[ended:])
        raise
    finally:
        del ending[:]


def _logging_its_error(end, owner):
    """``end(owner)``: an error of the owner's own (a figure whose construction stopped halfway) is
    logged, and the closing goes on with the others."""
    try:
        end(owner)
    except Exception as exc:
        from quorvex._usage_log import log_error

        log_error("catched error", "closing", "end one of what closes", error=exc)


def _cell_run_ends(result=None):
    """IPython's "post_run_cell": what is set aside closes once nothing holds it (the run may
    have bound anew, or deleted, the name that kept it). It runs whole, and when nothing of the
    cell's comes after it, the rest of the kernel's handling of the cell takes the Interrupt as
    the kernel does between messages (``after_the_cells_work``): an Interrupt from here on has
    nothing of the cell's to stop, and would stop its reply."""
    with held_off():
        try:
            note_written(result)  # the name IPython wrote the run's value under
            del result  # the run's value: IPython's, not the user's
            _event_loop()  # the kernel's loop, known to the closings of the worker's jobs
            from quorvex.helper.closing.page import count_the_page_views_again

            count_the_page_views_again()  # a notice of the page that an Interrupt stopped
            settle()
        except Exception as exc:  # a failed closing must not fail the user's cell
            from quorvex._usage_log import log_error

            log_error("catched error", "closing", "close what was set aside", error=exc)
        except BaseException as exc:  # the kernel's Interrupt: what it stopped waits for the next settle
            from quorvex._error_text import without_frames

            raise without_frames(exc)  # the frames of the closing hold what it closes
        finally:
            _after_the_cells_work()


def _after_the_cells_work():
    try:
        from IPython import get_ipython

        shell = get_ipython()
        kernel, events = getattr(shell, "kernel", None), getattr(shell, "events", None)
        last = events is not None and events.callbacks.get("post_run_cell", [None])[-1] is _cell_run_ends
    except Exception:
        return
    if not last:
        try:
            _watch_cell_ends()  # the last again from the next cell on
        except Exception as exc:
            from quorvex._usage_log import log_error

            log_error("catched error", "closing", "keep the hook at a cell's end the last", error=exc)
    if kernel is not None:
        after_the_cells_work(kernel, last)


def _watch_cell_ends():
    """Have IPython call ``_cell_run_ends`` at each cell's end, the last of its "post_run_cell" hooks
    (a hook registered since comes before it from now on); from quorvex's import on, so that it
    notes from the first cell on the names IPython writes a cell's value under."""
    try:
        from IPython import get_ipython

        events = getattr(get_ipython(), "events", None)
        hooks = events.callbacks.get("post_run_cell", []) if events is not None else None
    except Exception:
        return
    if hooks is None or (hooks and hooks[-1] is _cell_run_ends):
        return
    if _cell_run_ends in hooks:  # moved in one step: a cell's end on the kernel's thread meanwhile calls it once
        hooks[:] = [hook for hook in hooks if hook is not _cell_run_ends] + [_cell_run_ends]
    else:
        note_the_cache()  # what IPython wrote before
        events.register("post_run_cell", _cell_run_ends)


def waiting():
    """The ids of what closings set aside and found in use, or have still to ask about."""
    return {id(owner) for owner in _set_aside} | set(_group_of)


def watched():
    """The ids of what the watch holds: members that wait because something outside refers to them."""
    return {id(owner) for group in _groups for owner in group.watched}


def asked_so_far():
    """How many objects settles have asked about so far: a cell's end that asks about what
    waits asks about what changed, not about all that waits."""
    return _asked[0]


def forget_set_aside():
    """Forget what closings set aside, leaving it as it is (a test's end)."""
    del _set_aside[:], _groups[:], _closed_anyway[:], _when_settled[:], _redone[:], _frames_let_go[:]
    _set_aside_ids.clear(), _group_of.clear(), _holders_of.clear()


def _ask_after_each_job():
    from quorvex.helper.utils import after_each_job

    if ask_soon_if_waiting not in after_each_job:
        after_each_job.append(ask_soon_if_waiting)


_ask_after_each_job()
_watch_cell_ends()
