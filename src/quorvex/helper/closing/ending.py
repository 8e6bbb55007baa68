"""The closings: a widget tree (``close_widget_tree``), the views a window's stack dropped
(``end_views``), the steps that can no longer be redone (``close_discarded_steps``), a tab
its section closed (``close_tab_window``), the output of a cell's earlier run
(``close_output``) and what a build that did not complete made (``building``). Each gathers
what it would end and sets it aside (see ``settling``)."""

import contextlib
import functools

import ipywidgets as widgets

from quorvex._error_text import linked_exceptions
from quorvex._interrupts import held_off
from quorvex.helper.closing.in_use import in_use
from quorvex.helper.closing.letting_go import let_go_of_unopened_widgets
from quorvex.helper.closing.made import (MadeWidgets, and_made_for, building_now, making_widgets_for, noting_a_build,
                                         widgets_made_for)
from quorvex.helper.closing.page import when_the_page_lets_go
from quorvex.helper.closing.settling import (asked_again_if_it_fails, close_unless_in_use, closing_lock,
                                              known_at_the_next_settle, one_closing_at_a_time)
from quorvex.helper.closing.walk import (VIEW_BACK_REFERENCES, held_below, held_by, ids_of_namespaces, outlet_kinds,
                                         steps_of, tree_of, viewables_of, widgets_shown_by)

__all__ = ["close_widget_tree", "end_views", "close_discarded_steps", "close_tab_window", "close_output",
           "end_dropped", "building", "for_the_tab_of_now"]


@asked_again_if_it_fails
@one_closing_at_a_time
def close_widget_tree(*roots, keep=(), stop_at=(), closing=(), namespaces=(), viewables=(), holders=(),
                      closed_anyway=()):
    """Close ``roots`` and every widget they hold (children, layout, style, the widgets
    an ``Output`` shows, widgets kept in attributes ...), at any depth, and let go of them
    and of the ``viewables`` that end with them (those given, those a closed window shows
    and the steps of a closed section's manager).

    What is still in use stays as it is, with everything it reaches (see ``in_use``): what
    anything outside refers to (a name of the user's, at any depth, a holder of any kind), a
    widget outside the closed tree (a view shown in another tab or cell, a grid or layout
    shared with the rest of the interface) and all that those reach. The walk does not go
    below the widgets ``keep`` shows, nor into instances of the classes ``stop_at`` (whole
    interfaces, reached by reference) other than those in ``closing``, nor into the
    ``namespaces``. ``holders``: containers of the caller's that refer to what closes.
    ``closed_anyway``: widgets closed by name (a grid's ``close()``), whatever holds them: what
    they hold closes unless something else uses it."""
    tree = tree_of(roots, keep, stop_at, closing, ids_of_namespaces(namespaces))
    if tree or viewables or closed_anyway:
        ending = {id(viewable): viewable for viewable in [*viewables, *viewables_of(tree.values())]}
        close_unless_in_use([*tree.values(), *ending.values()], [tree, ending, roots, viewables, closed_anyway, *holders],
                            closed_anyway)


def end_dropped(entries):
    """The views ``entries`` that a window's stack no longer holds end (see ``end_views``),
    once the page has let go of what they showed (see ``when_the_page_lets_go``)."""
    if entries:
        viewables, contents = [entry.viewable for entry in entries], [entry.content for entry in entries]
        when_the_page_lets_go(widgets_shown_by(contents), lambda: end_views(viewables, contents=contents))


@asked_again_if_it_fails
@one_closing_at_a_time
def end_views(viewables, contents=(), holders=()):
    """Close the ``contents`` that views showed (a form taken off a window's stack) and let
    go of the ``viewables`` that end with them, with the widgets they hold (see
    ``close_widget_tree``). What is still in use stays as it is: a viewable that an open
    window shows (this one too, stacked lower), a step of a manager's history that an
    interface shows (its form opens again with "Edit last step"), one the user holds, with
    the widgets each holds. ``holders``: the caller's containers that refer to them."""
    from quorvex.helper.seldane import TabSection

    given = viewables
    viewables = list({id(viewable): viewable for viewable in viewables
                      if viewable is not None and not isinstance(viewable, widgets.Widget)}.values())
    owners = viewables + [getattr(viewable, "hobrick", None) for viewable in viewables]
    namespaces = _namespaces_of([], []) + [namespace for namespace in (getattr(owner, "symbols", None) for owner in owners)
                                           if isinstance(namespace, dict)]
    opaque = ids_of_namespaces(namespaces)
    roots = [content for content in contents if content is not None]
    roots += [widget for viewable in viewables
              for widget in held_by(viewable, skip=VIEW_BACK_REFERENCES, opaque=opaque)]
    close_widget_tree(*roots, stop_at=(TabSection,), namespaces=namespaces, viewables=viewables,
                      holders=[given, contents, owners, roots, *holders])


def close_discarded_steps(steps, before=()):
    """Steps that can no longer be redone (a new step emptied the redo list; ``before`` is
    the redo list that held them) let go of their result frames at once, unless something
    but their form holds them (a name of the user's, any holder): a form that a window
    still shows executes as a new step, and needs no frame of its own. The steps end (see
    ``end_views``) once nothing uses them, their forms still shown among the users."""
    with closing_lock:
        for step in _held_by_their_forms_alone(steps, before):
            step.result["result_df"] = None
    end_views(steps, holders=[steps, before])


def _held_by_their_forms_alone(steps, before):
    """The ``steps`` with a result frame that nothing but their forms holds: the forms and
    the windows' entries that show them are closed by name (``closed_anyway``) for the
    question, so that a form shown keeps no frame in use."""
    windows = [getattr(step, "outlet", None) for step in steps]
    stacks = [stack for stack in (getattr(window, "_stack", None) for window in windows) if isinstance(stack, list)]
    entries = [entry for stack in stacks for entry in stack if any(entry.viewable is step for step in steps)]
    shown = [entry.content for entry in entries if isinstance(entry.content, widgets.Widget)]
    forms = tree_of([*shown, *[widget for step in steps for widget in held_by(step, skip=VIEW_BACK_REFERENCES)]],
                     (), (), (), frozenset())
    closed = [*entries, *forms.values()]
    using = in_use([*steps, *closed], holders=[steps, before, stacks, entries, shown, forms, closed],
                   closed_anyway=closed)
    held = [step for step in steps if id(step) not in using and isinstance(getattr(step, "result", None), dict)
            and step.result.get("result_df") is not None]
    del stacks[:], entries[:], shown[:], closed[:]
    forms.clear()
    return held


def _window_roots(tab_window, opaque):
    """What a tab window holds besides its box's content: the window with its tab, the
    contents of the views stacked in it, the widgets its viewables hold and the widgets
    made for the tab."""
    roots = [tab_window]
    viewables = [getattr(tab_window, "viewable", None)]
    for entry in getattr(tab_window, "_stack", ()):
        roots.append(entry.content)
        viewables.append(entry.viewable)
    for viewable in viewables:
        if viewable is not None and not isinstance(viewable, widgets.Widget):
            roots.extend(held_by(viewable, skip=VIEW_BACK_REFERENCES, opaque=opaque))
    made = [reference() for reference in getattr(tab_window, "made_widgets", ())]
    roots.extend(widget for widget in made if widget is not None and widget.comm is not None)
    return roots


def _namespaces_of(tab_windows, tab_sections):
    """The user namespaces that the views of these windows and sections run in (the
    loader's and the managers' ``symbols``, and the notebook's own): what the user binds
    there lives on whatever tab closes."""
    from quorvex.setup.user_symbols import get_user_symbols

    owners = [getattr(window, "viewable", None) for window in tab_windows]
    owners += [getattr(entry, "viewable", None) for window in tab_windows for entry in getattr(window, "_stack", ())]
    owners += list(tab_sections)
    owners += [getattr(owner, "hobrick", None) for owner in list(owners)]
    namespaces = [getattr(owner, "symbols", None) for owner in owners] + [get_user_symbols()]
    return [namespace for namespace in namespaces if isinstance(namespace, dict)]


def close_tab_window(tab_window, content, tab_section=None):
    """Close the widgets of a tab that ``tab_section`` closed: ``content`` (the widgets its
    box showed), the window with its tab, the contents of the views stacked in it and
    the widgets its viewables hold, and so, window by window, an interface that the tab
    showed (a loader's result). The box goes back to the section's pool; widgets that
    live on elsewhere stay open (see ``close_widget_tree``), the widgets bound in the
    user's namespace among them.

    The page lets go first (see ``close_once_released`` of ``quorvex.helper.replaced``): of the
    tab (taken from the header), of what the emptied box showed and of the widgets made for the
    tab. The kernel asks the page, rather than reading the views it has heard the page count so
    far: a view's count that the page sent before the press that closed the tab may be handled
    after it (the page's widget messages may run on a kernel subshell beside the press's)."""
    from quorvex.helper.replaced import close_once_released

    shown = list(content) + [entry.content for entry in getattr(tab_window, "_stack", ())]
    roots = [getattr(tab_window, "tab", None), *shown]
    roots = [root for root in roots if isinstance(root, widgets.Widget) and root.comm is not None]
    close_once_released([tab_window, *roots], lambda: _close_tab_window_now(tab_window, content, tab_section))


@asked_again_if_it_fails
def _close_tab_window_now(tab_window, content, tab_section):
    from quorvex.helper.seldane import TabSection

    shown = list(content) + [entry.content for entry in getattr(tab_window, "_stack", ())]
    inner = [widget for widget in widgets_shown_by(shown) if isinstance(widget, TabSection)]
    windows = [tab_window] + [window for section in inner for window in getattr(section, "tab_windows", ())]
    namespaces = _namespaces_of(windows, [tab_section, *inner])
    opaque = ids_of_namespaces(namespaces)
    keep = [widget for widget in (getattr(tab_window, "outlet", None), tab_section)
            if isinstance(widget, widgets.Widget)]
    close = functools.partial(close_widget_tree, keep=keep, stop_at=(TabSection,), namespaces=namespaces)
    _close_late_with(windows, close)  # before the widgets made so far are listed: a job may still be making some
    roots = list(content) + [root for window in windows for root in _window_roots(window, opaque)]
    close(*roots, closing=inner)


def _close_late_with(holders, close):
    """Have ``close`` close what is made for each of ``holders`` (a tab's window, a view of a
    cell) once the work still making it ends (see ``MadeWidgets``)."""
    for holder in holders:
        made = getattr(holder, "made_widgets", None)
        if isinstance(made, MadeWidgets):
            made.close_late = close


@asked_again_if_it_fails
@one_closing_at_a_time
def close_output(*roots):
    """Close what an output held that the page no longer shows (the output of a cell's
    earlier run): ``roots``, every widget they hold, the widgets made for them (a view
    called from a cell, see ``quorvex.cell_outputs``: also what its jobs and callbacks
    make later) and, window by window, the interfaces among them (a ``TabSection`` with
    its views, the widgets made for their tabs and the interfaces those show in turn).
    Widgets that live on elsewhere stay open (see ``close_widget_tree``), the widgets
    bound in the user's namespace among them, and those that the user's viewables hold
    (a loader kept in a variable, shown again in another cell)."""
    _close_interfaces(roots, None)


@asked_again_if_it_fails
@one_closing_at_a_time
def close_made(*made):
    """Close what a build that did not complete made (see ``building``), as ``close_output``
    closes an output, the interfaces among it window by window; but an interface that
    ``made`` only refers to (the one whose form or tab the build was for) is no part of it:
    the walk does not go into it."""
    _close_interfaces(made, made)


def _close_interfaces(roots, made):
    from quorvex.helper.seldane import TabSection

    outer = [root for root in roots if isinstance(root, widgets.Widget)]
    ours = None if made is None else [widget for widget in made if isinstance(widget, TabSection)]
    made_ids = None if made is None else {id(widget) for widget in made}
    stop_at = () if made is None else (TabSection,)
    namespaces = _namespaces_of([], [])
    _close_late_with(outer, functools.partial(close_widget_tree, namespaces=namespaces))
    outer = and_made_for(outer)
    sections, windows, roots = {}, [], list(outer)
    opaque = ids_of_namespaces(namespaces)
    while True:
        found = [widget for widget in held_below(roots, opaque)
                 if isinstance(widget, TabSection) and id(widget) not in sections]
        if ours is not None:
            found = [section for section in found if any(section is own for own in ours)]
        if not found:
            break
        for section in found:
            sections[id(section)] = section
            windows.extend(getattr(section, "tab_windows", ()))
        namespaces = _namespaces_of(windows, sections.values())
        # what a job still makes for a window closes when the job ends
        _close_late_with(windows, functools.partial(close_widget_tree, namespaces=namespaces, stop_at=stop_at,
                                                    closing=list(sections.values())))
        opaque = ids_of_namespaces(namespaces)
        roots = outer + [root for window in windows for root in _window_roots(window, opaque)]
        roots += [root for section in sections.values() for root in _steps_roots(section, opaque)]
        roots += [root for window in held_below(roots, opaque) if isinstance(window, outlet_kinds["windows"])
                  and (made_ids is None or id(window) in made_ids) for root in _window_roots(window, opaque)]
    close_widget_tree(*roots, namespaces=namespaces, holders=[outer, sections, windows], stop_at=stop_at,
                      closing=list(sections.values()))


def _steps_roots(section, opaque):
    """The widgets that the steps of a section's manager hold (their forms), done and undone."""
    steps = steps_of(getattr(section, "hobrick", None))
    return [widget for step in steps for widget in held_by(step, skip=VIEW_BACK_REFERENCES, opaque=opaque)]


@contextlib.contextmanager
def building(made_for=None, ending=()):
    """A build: a form, a view's or a loader's tab, a frame's interface, a view a cell shows, a
    form's render after a pick, a job a view runs. When it does not complete, whatever stopped
    it (an exception, ``SystemExit``, the kernel's Interrupt), what it made closes as the output
    of a cell's earlier run does (see ``close_made``): the interfaces among it with their
    managers, steps and frames, the widgets made for them, all that nothing else holds. What
    is in use stays as it is (an error notice a view shows in its box, a widget a name holds).
    A widget whose construction stopped before it opened, which anywidget's file watch holds
    alone (a plotly figure), is let go of too (``let_go_of_unopened_widgets``).

    ``made_for``: the ``MadeWidgets`` of the view being built, for which its jobs go on making
    widgets after the build failed (a job that had started on the worker): they close as
    those jobs end. ``ending``: viewables that end with a build that does not complete (one
    whose construction stopped, one whose display as a cell's value stopped), with the widgets
    they hold, made before the build or in it, unless something holds them (see ``end_views``).

    A build that the kernel's Interrupt or ``SystemExit`` stopped has the frames of its work
    that ended (those of the code below the block) let go of what they held, so that the
    traceback IPython keeps of the cell keeps none of it in use; their code and lines still
    show. Each still refers to the function that ran in it (a closure over what the build
    made): the settle that asks about what the build made counts those references as known
    (see ``known_at_the_next_settle``). An error's frames stay whole, for the user to inspect
    (``%debug``): what they hold closes once IPython lets go of them (the next error). The
    exception goes on unchanged."""
    with noting_a_build() as made:
        try:
            yield made
        except BaseException as exc:
            with held_off():  # what the build made closes whole, whatever Interrupt comes meanwhile
                if made_for is not None:
                    made_for.close_late = close_made
                cleared = [] if isinstance(exc, Exception) else _clear_ended_frames(exc)
                widgets_made = [widget for widget in (reference() for reference in made)
                                if widget is not None and widget.comm is not None]
                del made[:]
                if widgets_made or ending:
                    with closing_lock:  # the settle that asks about them knows the frames
                        known_at_the_next_settle(cleared)
                        if widgets_made:
                            close_made(*widgets_made)
                        if ending:
                            end_views(ending, holders=[ending])
                del widgets_made
                let_go_of_unopened_widgets()  # a figure whose construction stopped before it opened
            raise


def _clear_ended_frames(exception):
    """Have the frames of ``exception``'s traceback (and of the exceptions it was raised from or
    during) that have ended let go of their locals; the frames cleared. A frame that still runs
    is left as it is."""
    cleared = []
    for error in linked_exceptions(exception):
        tb = error.__traceback__
        while tb is not None:
            try:
                tb.tb_frame.clear()
            except RuntimeError:  # still runs
                pass
            else:
                cleared.append(tb.tb_frame)
            tb = tb.tb_next
    return cleared


def for_the_tab_of_now(function):
    """``function``, which runs later (the loader of an inner tab or toggle that the user
    opens, a job of the background worker, a callback of a view's widget), making its widgets
    for the tab that the widgets made now are for: the tab closes them, and a run that ends
    after the tab has closed closes them itself. Each run is a build (see ``building``): a run
    that does not complete closes what it made. So is a run of what is registered for no tab (a
    callback of a view a cell constructed, which re-renders it as the cell's code sets its
    widgets), unless it runs inside a build already (an event of the user's, a view being built),
    which closes what it made."""
    collector = widgets_made_for.get()
    if collector is None:

        @functools.wraps(function)
        def run_as_a_build(*args, **kwargs):
            if building_now():
                return function(*args, **kwargs)
            with building():
                return function(*args, **kwargs)

        return run_as_a_build

    @functools.wraps(function)
    def run(*args, **kwargs):
        with making_widgets_for(collector), building():
            return function(*args, **kwargs)

    return run


def _install_callback_wrapper():
    from quorvex.widgets.widget_core import handle_user_events_in, wrap_registered_callbacks

    wrap_registered_callbacks(for_the_tab_of_now)  # a view's clicks and choices make widgets for its tab
    handle_user_events_in(building)  # a click, pick or typing is a build: a form's new render after a pick


_install_callback_wrapper()
