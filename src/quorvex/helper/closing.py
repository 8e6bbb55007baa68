"""Closing: what the page no longer shows ends, and what is still in use stays as it is.

Every widget is a live comm in the kernel until it is closed, and an interface is a web of
objects that refer to each other (a button's callback holds the view that made it, the view
its data frame manager, a widget its own bound methods as message handlers), which would
stay in memory as garbage cycles, with every frame it holds, until Python's cyclic
collector runs a full pass. So what ends is closed and let go of: its cycles are broken
and reference counting alone frees it.

What ends is never what is still in use. A closing gathers what it would end (the widgets a
closed tab or an earlier run of a cell showed, with what they hold, and the viewables and
steps that end with them) and sets it aside; once the kernel has handled the message that
started it, ``settle`` asks ``in_use`` which of those something outside still refers to (a
name of the user's at any depth, a live widget elsewhere, a holder of any kind), and
leaves those as they are: open, with their callbacks, frames and history, asked again
later. Only what nothing holds is closed and let go.

The module holds the whole of it: the walk over what widgets hold and show, the wait for
the page to let go (``when_the_page_lets_go``), the widgets made for a tab or a cell's view
(``making_widgets_for``), what is still in use (``in_use``, ``settle``) and the letting go
(``let_go``).
"""

import contextlib
import contextvars
import functools
import sys
import threading
import time
import types
import weakref

import ipywidgets as widgets
import traitlets

__all__ = [
    "closing_lock",
    "close_tab_window",
    "close_output",
    "close_widget_tree",
    "end_views",
    "close_discarded_steps",
    "when_the_page_lets_go",
    "and_made_for",
    "making_widgets_for",
    "for_the_tab_of_now",
    "in_use",
    "settle",
    "when_settled",
    "let_go",
]

# One closing at a time. Page messages run on a thread of their own (a kernel subshell),
# so a closing that the page starts (a form it let go of, a closed tab, its answer to a
# closing that waits for it) may run while the main thread closes for a cell run; each
# walks what the other closes, and both may reach one widget or closing. Re-entrant: a
# closing closes in turn. A closing that must wait for the page registers itself and
# returns (``when_the_page_lets_go``): nothing waits for another thread while holding it.
# ``quorvex.cell_outputs`` notes and hands over under it too, so that the two never wait
# for each other in opposite orders.
closing_lock = threading.RLock()


def _one_closing_at_a_time(function):
    @functools.wraps(function)
    def closing(*args, **kwargs):
        with closing_lock:
            return function(*args, **kwargs)

    return closing


def _asked_again_if_it_fails(function):
    """A closing that fails, for whatever reason (a value that a widget holds and the walk
    cannot read), leaves what it was given set aside: it is asked again at the next settle
    and when a cell's run ends, rather than staying open for good. The failure is logged,
    never raised to the user's action that started the closing."""

    @functools.wraps(function)
    def closing(*args, **kwargs):
        try:
            return function(*args, **kwargs)
        except Exception as exc:
            given = [*args, *kwargs.get("viewables", ()), *kwargs.get("contents", ())]
            given = [item for value in given for item in (value if isinstance(value, (list, tuple)) else [value])]
            with closing_lock:
                _keep_aside([item for item in given if item is not None and not isinstance(item, (str, type))
                             and id(item) not in _set_aside_ids])
            from quorvex._usage_log import log_error

            log_error("catched error", "closing", function.__name__, error=exc)

    return closing



# ---------------------------------------------------------------- widgets made for a tab or view


# Who the widgets made now are for: a list that collects weak references to them (a
# tab's `made_widgets`), or None. A job submitted with `execute_asynchronously` runs in
# the context of its submission, so what a view makes in the background is its own too.
_widgets_made_for = contextvars.ContextVar("quorvex_widgets_made_for", default=None)


def _note_made_widget(widget):
    collector = _widgets_made_for.get()
    if collector is not None:
        if len(collector) >= 256 and not len(collector) % 256:  # forget widgets that are gone
            collector[:] = [reference for reference in collector if reference() is not None]
        collector.append(weakref.ref(widget))


def _install_construction_hook():
    previous = widgets.Widget._widget_construction_callback
    if getattr(previous, "_quorvex_notes_made_widgets", False):
        return

    def widget_constructed(widget):
        _note_made_widget(widget)
        if previous is not None:
            previous(widget)

    widget_constructed._quorvex_notes_made_widgets = True
    widgets.Widget.on_widget_constructed(widget_constructed)


_install_construction_hook()


class MadeWidgets(list):
    """Weak references to the widgets made for a tab. Once the tab has closed,
    ``close_late`` closes what is made for it afterwards; until then it is None."""

    close_late = None


@contextlib.contextmanager
def making_widgets_for(collector):
    """Note every widget made inside the block (and in the jobs it submits) in
    ``collector``, a list, as a weak reference. A tab closes what was made for it and
    is shown nowhere else (a notice that a render replaced, an unused indicator).
    A block that ends after the tab has closed closes what was made for it since."""
    token = _widgets_made_for.set(collector)
    try:
        yield collector
    finally:
        _widgets_made_for.reset(token)
        close_late = getattr(collector, "close_late", None)
        if close_late is not None:
            late = [reference() for reference in collector]
            close_late(*[widget for widget in late if widget is not None and widget.comm is not None])


def for_the_tab_of_now(function):
    """``function``, which runs later (the loader of an inner tab or toggle that the user
    opens, a job of the background worker), making its widgets for the tab that the
    widgets made now are for: the tab closes them, and a run that ends after the tab
    has closed closes them itself."""
    collector = _widgets_made_for.get()
    if collector is None:
        return function

    @functools.wraps(function)
    def run(*args, **kwargs):
        with making_widgets_for(collector):
            return function(*args, **kwargs)

    return run


def _install_callback_wrapper():
    from quorvex.widgets.widget_core import wrap_registered_callbacks

    wrap_registered_callbacks(for_the_tab_of_now)  # a view's clicks and choices make widgets for its tab


_install_callback_wrapper()


# The kinds of the windows that show views and of the entries of their stacks, registered
# by the module that defines them (``quorvex.helper.gui_outlets``), which builds on this one.
_outlet_kinds = {"windows": (), "links": ()}


def register_outlet_kinds(windows, links):
    """Have closing know the windows (``windows``, a tuple of classes) and the outlet kinds a
    closed owner drops (``links``: windows, placeholders and stack entries)."""
    _outlet_kinds.update(windows=tuple(windows), links=tuple(links))


def _registered_widget(model_id):
    from ipywidgets.widgets.widget import _instances

    return _instances.get(model_id)


def _widgets_in(value, opaque=frozenset()):
    """The widgets in ``value``: widgets themselves, inside lists, tuples and dicts, and
    the widgets an ``Output`` shows (its outputs name them by model id). Dicts whose id
    is in ``opaque`` (the user's namespace) are not looked into, nor any namespace (a
    dict holding ``__builtins__``, as every namespace that code runs in does): a copy
    of the user's that a form keeps may list every widget there is (ipywidgets'
    registry, bound by the user to count them). A walk, not a recursion: containers
    nested at any depth, or holding themselves, are read once each."""
    found, seen, stack = [], set(), [value]
    while stack:
        value = stack.pop()
        if isinstance(value, widgets.Widget):
            found.append(value)
        elif isinstance(value, (list, tuple, dict)) and id(value) not in seen:
            seen.add(id(value))
            if not isinstance(value, dict):
                stack.extend(reversed([item for item in value if isinstance(item, (widgets.Widget, list, tuple, dict))]))
            elif id(value) not in opaque and "__builtins__" not in value:
                model_id = value.get("model_id")
                if isinstance(model_id, str):
                    widget = _registered_widget(model_id)
                    found += [widget] if widget is not None else []
                else:
                    stack.extend(reversed(list(value.values())))
    return found


# Attributes of every widget that hold its machinery (callbacks, the comm), not widgets.
_MACHINERY = frozenset(
    {"_trait_notifiers", "_trait_validators", "_cross_validation_lock", "comm", "_property_lock", "_holding_sync",
     "_states_to_send", "_msg_callbacks", "_display_callbacks"}
)


def _held_by(owner, skip=(), opaque=frozenset()):
    """The widgets ``owner`` holds in its attributes: for a widget, what it shows (its
    synced values) and what it keeps beside (a loading indicator, a part shown later)."""
    try:
        attributes = vars(owner)
    except TypeError:
        return []
    return [
        widget
        for name, value in list(attributes.items())
        if name not in _MACHINERY and name not in skip
        for widget in _widgets_in(value, opaque)
    ]


# Synced traits of these kinds hold texts, numbers and flags, never a widget.
_SCALAR_TRAITS = (traitlets.Unicode, traitlets.Int, traitlets.Float, traitlets.Bool, traitlets.Enum, traitlets.Bytes)
_widget_keys_of_class = weakref.WeakKeyDictionary()  # anywidget makes a class per widget


def _keys_that_may_hold_widgets(widget):
    """The synced keys of ``widget`` whose values may hold a widget (children, layout, an
    output's list), found once per class: a walk over every live widget reads only these."""
    cls = type(widget)
    keys = _widget_keys_of_class.get(cls)
    if keys is None:
        traits = widget.traits()
        keys = _widget_keys_of_class[cls] = tuple(
            name for name in widget.keys if not isinstance(traits.get(name), _SCALAR_TRAITS))
    return keys


def _widgets_shown_by(roots):
    """``roots`` and every widget they show, at any depth (through synced values only)."""
    found, stack = {}, [root for root in roots if isinstance(root, widgets.Widget)]
    while stack:
        widget = stack.pop()
        if id(widget) not in found:
            found[id(widget)] = widget
            for name in _keys_that_may_hold_widgets(widget):
                stack.extend(_widgets_in(getattr(widget, name, None)))
    return list(found.values())


def _widgets_below(*roots):
    """The ids of ``roots`` and of every widget they show, at any depth."""
    return {id(widget) for widget in _widgets_shown_by(roots)}


# anywidget ties every instance of a class whose front-end code is a file (a plotly
# FigureWidget) to that file's change signal, to reload the code while it is developed,
# through a callback that holds the instance: a closed figure would live on for ever.
_WATCHED_FILE_KEYS = ("_esm", "_css")


def _file_watch_callbacks(widget):
    """(signal, callback) for each callback by which anywidget's file watch holds ``widget``."""
    found = []
    for cls in type(widget).__mro__:
        for key in _WATCHED_FILE_KEYS:
            signal = getattr(cls.__dict__.get(key), "changed", None)
            slots = getattr(signal, "_slots", None)
            if not slots or not callable(getattr(signal, "disconnect", None)):
                continue
            for slot in list(slots):
                dereference = getattr(slot, "dereference", None)
                callback = dereference() if callable(dereference) else None
                if callback is not None and any(_cell_holds(cell, widget) for cell in getattr(callback, "__closure__", None) or ()):
                    found.append((signal, callback))
    return found


def _forget_file_watch(widget):
    """Disconnect the callbacks by which anywidget's file watch holds ``widget``. Any
    other shape of anywidget's machinery is left as it is."""
    if isinstance(widget, widgets.DOMWidget):
        for signal, callback in _file_watch_callbacks(widget):
            signal.disconnect(callback)


def _close_widget(widget):
    """Close ``widget`` and let it go: nothing of the widget machinery keeps it alive, and
    it keeps nothing alive in turn (see ``let_go``)."""
    widget.close()
    _forget_file_watch(widget)
    let_go(widget)


@_asked_again_if_it_fails
@_one_closing_at_a_time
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
    tree = _tree_of(roots, keep, stop_at, closing, _opaque(namespaces))
    if tree or viewables or closed_anyway:
        ending = {id(viewable): viewable for viewable in [*viewables, *_viewables_of(tree.values())]}
        _closed_anyway.extend(closed_anyway)
        _close_unless_in_use([*tree.values(), *ending.values()], [tree, ending, roots, viewables, closed_anyway, *holders])


def _tree_of(roots, keep, stop_at, closing, opaque):
    """The widgets that ``close_widget_tree`` closes, by id."""
    closing = {id(widget) for widget in closing}
    kept = _widgets_below(*[widget for widget in keep if isinstance(widget, widgets.Widget)])
    tree, stack = {}, [root for root in roots if isinstance(root, widgets.Widget)]
    while stack:
        widget = stack.pop()
        if id(widget) in tree or id(widget) in kept or (isinstance(widget, stop_at) and id(widget) not in closing):
            continue
        tree[id(widget)] = widget
        stack.extend(_held_by(widget, opaque=opaque))
    return tree


def _close_unless_in_use(candidates, holders):
    """Close and let go of the ``candidates`` (a list, emptied) that are not in use (see
    ``in_use``): now where no event loop runs (a script, a test), else once the kernel has
    handled the message that started the closing (``settle``), whose handlers' frames refer
    to what it closes. ``holders``: the callers' containers that refer to candidates."""
    global _set_aside_while_settling
    _set_aside_for_later(candidates)
    del candidates[:]
    if _settling:  # a widget that a settle ends closes its parts (a grid): that settle asks about them next
        _set_aside_while_settling = True
    elif _event_loop() is None:
        settle(holders=holders)


def _viewables_of(closed):
    """The viewables that may end with the ``closed`` widgets: those shown in a closed
    window and the steps (done and undone) of a closed section's manager."""
    from quorvex.helper.seldane import TabSection

    found = {}
    for widget in closed:
        owners = _shown_in(widget)
        owners += _steps_of(getattr(widget, "hobrick", None)) if isinstance(widget, TabSection) else []
        found.update((id(owner), owner) for owner in owners if owner is not None and not isinstance(owner, widgets.Widget))
    return list(found.values())


def _end_dropped(entries):
    """The views ``entries`` that a window's stack no longer holds end (see ``end_views``),
    once the page has let go of what they showed (see ``when_the_page_lets_go``)."""
    if entries:
        viewables, contents = [entry.viewable for entry in entries], [entry.content for entry in entries]
        when_the_page_lets_go(_widgets_shown_by(contents), lambda: end_views(viewables, contents=contents))


@_asked_again_if_it_fails
@_one_closing_at_a_time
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
    opaque = _opaque(namespaces)
    roots = [content for content in contents if content is not None]
    roots += [widget for viewable in viewables
              for widget in _held_by(viewable, skip=_VIEW_BACK_REFERENCES, opaque=opaque)]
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
    forms = _tree_of([*shown, *[widget for step in steps for widget in _held_by(step, skip=_VIEW_BACK_REFERENCES)]],
                     (), (), (), frozenset())
    closed = [*entries, *forms.values()]
    using = in_use([*steps, *closed], holders=[steps, before, stacks, entries, shown, forms, closed],
                   closed_anyway=closed)
    held = [step for step in steps if id(step) not in using and isinstance(getattr(step, "result", None), dict)
            and step.result.get("result_df") is not None]
    del stacks[:], entries[:], shown[:], closed[:]
    forms.clear()
    return held


def _shown_in(window):
    """The viewables that ``window`` shows (its views stacked, and a tab window's own)."""
    return [getattr(window, "viewable", None)] + [entry.viewable for entry in getattr(window, "_stack", ())]


def _is_output_cache_name(name):
    """Whether ``name`` is one of IPython's output cache (``_``, ``__``, ``___``, ``_12``, and
    the cache itself: ``Out``, ``_oh``)."""
    return isinstance(name, str) and (name in ("_", "__", "___", "Out", "_oh") or name[:1] == "_" and name[1:].isdigit())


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
            roots.extend(_held_by(viewable, skip=("outlet", "parent_tabs"), opaque=opaque))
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


def _count_page_views(widget):
    """Have the page count the views it shows of ``widget`` in its ``_view_count``, from
    before it shows the first one."""
    if isinstance(widget, widgets.Widget) and widget._view_count is None:
        widget._view_count = 0


def _page_views(widget):
    count = getattr(widget, "_view_count", None) if isinstance(widget, widgets.Widget) else None
    return count if isinstance(count, int) else 0


# Closings that wait for the page: a token -> (time the tab was taken away, the closing).
# A page that never answers (closed meanwhile) leaves its closing here; the next closing
# of a tab does it once it has waited PAGE_ANSWER_SECONDS.
_closings_waiting_for_the_page = {}
PAGE_ANSWER_SECONDS = 30.0


def close_tab_window(tab_window, content, tab_section=None):
    """Close the widgets of a tab that ``tab_section`` closed: ``content`` (the widgets its
    box showed), the window with its tab, the contents of the views stacked in it and
    the widgets its viewables hold, and so, window by window, an interface that the tab
    showed (a loader's result). The box goes back to the section's pool; widgets that
    live on elsewhere stay open (see ``close_widget_tree``), the widgets bound in the
    user's namespace among them.

    The page lets go first (see ``when_the_page_lets_go``): of the tab (taken from the
    header) and of what the emptied box showed."""
    shown = list(content) + [entry.content for entry in getattr(tab_window, "_stack", ())]
    counted = [getattr(tab_window, "tab", None), *_widgets_shown_by(shown)]
    when_the_page_lets_go(counted, lambda: _close_tab_window_now(tab_window, content, tab_section))


def when_the_page_lets_go(counted, close):
    """Call ``close()`` once the page has let go of the widgets ``counted``, which it no
    longer shows (a closed tab, a cell's cleared output).

    A widget whose views the page counts (``_view_count``: a tab, a plotly figure) tells
    the kernel when the page removes its view; closed before, it would tell a comm the
    kernel no longer has, and JupyterLab's log console shows "No such comm". So the
    closing waits until the page has counted one view less of each such widget: everything
    the page sent before has reached the kernel by then. Without a page (no view counted)
    the closing is immediate. A page that never answers (closed meanwhile) leaves its
    closing waiting; the next closing does it once it has waited PAGE_ANSWER_SECONDS."""
    for taken_away, overdue in list(_closings_waiting_for_the_page.values()):
        if time.monotonic() - taken_away >= PAGE_ANSWER_SECONDS:
            overdue()
    waiting = {id(widget): (widget, _page_views(widget)) for widget in counted if _page_views(widget) > 0}
    closing = _PageClosing(waiting, close)
    _closings_waiting_for_the_page[closing] = (time.monotonic(), closing.close_now)
    if not waiting:
        closing.close_now()
        return
    for widget, _ in waiting.values():
        widget.observe(closing.view_removed, names="_view_count")


class _PageClosing:
    """A closing that waits for the page to let go (see ``when_the_page_lets_go``). An
    object, not two closures that name each other: once done it holds nothing, and
    reference counting frees it with what it closed."""

    def __init__(self, waiting, close):
        self.waiting, self.close = waiting, close

    @_one_closing_at_a_time
    def close_now(self):
        if _closings_waiting_for_the_page.pop(self, None) is None:
            return
        for widget, _ in self.waiting.values():
            widget.unobserve(self.view_removed, names="_view_count")
        self.waiting.clear()
        close, self.close = self.close, None
        close()

    @_one_closing_at_a_time
    def view_removed(self, change):
        entry = self.waiting.get(id(change["owner"]))
        if entry is not None and _page_views(entry[0]) < entry[1]:
            del self.waiting[id(change["owner"])]
            entry[0].unobserve(self.view_removed, names="_view_count")
            if not self.waiting:
                self.close_now()


@_asked_again_if_it_fails
def _close_tab_window_now(tab_window, content, tab_section):
    from quorvex.helper.seldane import TabSection

    shown = list(content) + [entry.content for entry in getattr(tab_window, "_stack", ())]
    inner = [widget for widget in _widgets_shown_by(shown) if isinstance(widget, TabSection)]
    windows = [tab_window] + [window for section in inner for window in getattr(section, "tab_windows", ())]
    namespaces = _namespaces_of(windows, [tab_section, *inner])
    opaque = _opaque(namespaces)
    keep = [widget for widget in (getattr(tab_window, "outlet", None), tab_section)
            if isinstance(widget, widgets.Widget)]
    close = functools.partial(close_widget_tree, keep=keep, stop_at=(TabSection,), namespaces=namespaces)
    _close_late_with(windows, close)  # before the widgets made so far are listed: a job may still be making some
    roots = list(content) + [root for window in windows for root in _window_roots(window, opaque)]
    close(*roots, closing=inner)


def _opaque(namespaces):
    """The ids of ``namespaces``, dicts that the walk over what widgets hold never looks into."""
    return frozenset(id(namespace) for namespace in namespaces)


def _close_late_with(holders, close):
    """Have ``close`` close what is made for each of ``holders`` (a tab's window, a view of a
    cell) once the work still making it ends (see ``MadeWidgets``)."""
    for holder in holders:
        made = getattr(holder, "made_widgets", None)
        if isinstance(made, MadeWidgets):
            made.close_late = close


def _held_below(roots, opaque):
    """``roots`` and every widget they hold, at any depth (see ``_held_by``)."""
    found, stack = {}, [root for root in roots if isinstance(root, widgets.Widget)]
    while stack:
        widget = stack.pop()
        if id(widget) not in found:
            found[id(widget)] = widget
            stack.extend(_held_by(widget, opaque=opaque))
    return list(found.values())


@_asked_again_if_it_fails
@_one_closing_at_a_time
def close_output(*roots):
    """Close what an output held that the page no longer shows (the output of a cell's
    earlier run): ``roots``, every widget they hold, the widgets made for them (a view
    called from a cell, see ``quorvex.cell_outputs``: also what its jobs and callbacks
    make later) and, window by window, the interfaces among them (a ``TabSection`` with
    its views, the widgets made for their tabs and the interfaces those show in turn).
    Widgets that live on elsewhere stay open (see ``close_widget_tree``), the widgets
    bound in the user's namespace among them, and those that the user's viewables hold
    (a loader kept in a variable, shown again in another cell)."""
    from quorvex.helper.seldane import TabSection

    outer = [root for root in roots if isinstance(root, widgets.Widget)]
    namespaces = _namespaces_of([], [])
    _close_late_with(outer, functools.partial(close_widget_tree, namespaces=namespaces))
    outer = and_made_for(outer)
    sections, windows, roots = {}, [], list(outer)
    opaque = _opaque(namespaces)
    while True:
        found = [widget for widget in _held_below(roots, opaque)
                 if isinstance(widget, TabSection) and id(widget) not in sections]
        if not found:
            break
        for section in found:
            sections[id(section)] = section
            windows.extend(getattr(section, "tab_windows", ()))
        namespaces = _namespaces_of(windows, sections.values())
        # what a job still makes for a window closes when the job ends
        _close_late_with(windows, functools.partial(close_widget_tree, namespaces=namespaces))
        opaque = _opaque(namespaces)
        roots = outer + [root for window in windows for root in _window_roots(window, opaque)]
        roots += [root for section in sections.values() for root in _steps_roots(section, opaque)]
        roots += [root for window in _held_below(roots, opaque) if isinstance(window, _outlet_kinds["windows"])
                  for root in _window_roots(window, opaque)]
    close_widget_tree(*roots, namespaces=namespaces, holders=[outer, sections, windows])


def and_made_for(roots):
    """``roots``, widgets, and the open widgets made for them (a view called from a cell, see
    ``MadeWidgets``)."""
    return list(roots) + [widget for root in roots if isinstance(getattr(root, "made_widgets", None), MadeWidgets)
                          for widget in (reference() for reference in root.made_widgets)
                          if widget is not None and widget.comm is not None]


def _steps_roots(section, opaque):
    """The widgets that the steps of a section's manager hold (their forms), done and undone."""
    steps = _steps_of(getattr(section, "hobrick", None))
    return [widget for step in steps for widget in _held_by(step, skip=("outlet", "parent_tabs"), opaque=opaque)]


def _steps_of(hobrick):
    """The steps of a data frame manager's history, done and undone (none for None)."""
    return list(getattr(hobrick, "transformations", ())) + list(getattr(hobrick, "redo_transformations", ()))


# ---------------------------------------------------------------- what is still in use

# Attributes that point back from a part to what shows or observes it: a viewable's window
# (and the section and window it was opened from), a manager's wrangler and section. What
# the user keeps reaches the interface that showed it through them, but does not keep that
# interface in use: a step bound to a name keeps its manager and history, not the closed
# cell that showed it.
_BACK_REFERENCES = frozenset({"outlet", "parent_tabs", "_parent_outlet", "wrangler", "tab_section"})
_VIEW_BACK_REFERENCES = ("outlet", "parent_tabs", "_parent_outlet")

# Packages whose objects hold no part of an interface, or the whole process (the kernel, the
# shell, the event loop): the group of a closing does not reach into them. Frames and arrays
# are data. A comm is looked into: it holds its widget's message handler.
_OUTSIDE = frozenset({"pandas", "numpy", "IPython", "ipykernel", "jupyter_client", "zmq", "tornado", "asyncio",
                      "threading", "concurrent", "logging", "_io", "io", "socket", "selectors"})


def _kind_of(kind):
    """What an object of the type ``kind`` is to the group of a closing (see ``in_use``): 3 a
    widget (a member when the closing would close it, else in use elsewhere), 2 a viewable or
    a manager (a member, whose back-references keep nothing in use), 1 any other member
    (containers, callables, comms, plotly figures, quorvex's objects and the user's), 0
    outside the group (``_OUTSIDE``)."""
    from quorvex.helper.seldane import Viewable
    from quorvex.hobrick import Hobrick

    if issubclass(kind, widgets.Widget):
        return 3
    if issubclass(kind, (Viewable, Hobrick)):
        return 2
    if issubclass(kind, _comm_kind()):
        return 1
    module = (getattr(kind, "__module__", None) or "builtins").split(".")[0]
    return 0 if module in _OUTSIDE else 1


@functools.cache
def _comm_kind():
    """The base of every comm (the kernel's own among them), or an empty tuple."""
    try:
        from comm.base_comm import BaseComm
    except ImportError:
        return ()
    return BaseComm


def in_use(candidates, holders=(), closed_anyway=(), outside=None):
    """The ids of the ``candidates`` (objects a closing would close or let go of) that are
    still in use.

    The question is the one Python's cyclic collector asks, over the group that the closing
    would end alone: the candidates and all they reach, but open widgets that are not
    candidates (shown elsewhere, so in use), classes, modules, namespaces and the packages
    of ``_OUTSIDE``. A member is in use when something outside the group refers to it, of any
    kind (a name in a namespace, a list, a class or module attribute, a numpy array, a
    context variable, a thread, a frame that runs); so is all that a member in use refers
    to, but through the back-references of a viewable or a manager (``_BACK_REFERENCES``).
    The cost follows the size of the group, not what the user holds.

    The references the machinery holds count as known: ipywidgets' registry of widgets, the
    comm manager's registry of comms, IPython's output cache (a cell's value is not the
    user's), the candidates set aside (``_set_aside``), and the containers in ``holders``
    (the closing's own). The candidates in ``closed_anyway`` are closed by name: what refers
    to them keeps nothing in use. ``outside``, a list, receives the members that something
    outside the group refers to, for a look at what keeps a closing's candidates."""
    from ipywidgets.widgets.widget import _instances

    from quorvex.helper.seldane import in_use_among

    candidates = list(candidates)
    if not candidates:
        return set()
    known = [_instances, _comms(), _set_aside, _kept, _watched, _closed_anyway, *holders,
             *_file_watch_cells(candidates)]
    cache, also_held = _output_cache()
    return in_use_among(candidates, [holder for holder in known + cache if holder is not None], also_held,
                        _kind_of, _BACK_REFERENCES, list(closed_anyway), outside)


def _comms():
    """The registry of the comm manager (comm id -> comm), or None."""
    try:
        from comm import get_comm_manager

        comms = getattr(get_comm_manager(), "comms", None)
    except Exception:
        return None
    return comms if isinstance(comms, dict) else None


def _output_cache():
    """IPython's output cache, which keeps the value of every cell (a view shown as a cell's
    value) without the user binding it: ([the cache, ``Out``], [the values of its names
    ``_``, ``__``, ``___``, ``_12`` ... in the user's namespace and its hidden copy, those the
    display hook keeps, and the last run's value]); see ``in_use``."""
    try:
        from IPython import get_ipython

        shell = get_ipython()
    except Exception:
        return [], []
    if shell is None:
        return [], []
    namespace = getattr(shell, "user_ns", None) or {}
    cache = namespace.get("Out")
    hook = getattr(shell, "displayhook", None)
    hook_values = {name: value for name, value in getattr(hook, "__dict__", {}).items() if name in ("_", "__", "___")}
    also_held = [value for names in (namespace, getattr(shell, "user_ns_hidden", None) or {})
                 for name, value in list(names.items()) if _is_the_caches(name, value, cache, hook_values)]
    also_held += list(hook_values.values())
    last = getattr(shell, "last_execution_result", None)
    if last is not None and getattr(last, "result", None) is not None:
        also_held.append(last.result)
    return [cache] if isinstance(cache, dict) else [], also_held


def _is_the_caches(name, value, cache, hook_values):
    """Whether the namespace's ``name`` holds the output cache's own ``value``: ``_``, ``__``
    and ``___`` while they are what the display hook wrote there, ``_12`` while it is ``Out[12]``.
    Once the user binds one of them (``_ = view``), IPython no longer writes it: it is the user's."""
    if not _is_output_cache_name(name) or value is cache or name in ("Out", "_oh"):
        return False
    if name in hook_values:
        return value is hook_values[name]
    if name[1:].isdigit():
        return isinstance(cache, dict) and cache.get(int(name[1:])) is value
    return False


def _file_watch_cells(candidates):
    """The closure cells by which anywidget's file watch holds candidate widgets (see
    ``_forget_file_watch``)."""
    cells = []
    for widget in candidates:
        if isinstance(widget, widgets.DOMWidget):
            for _, callback in _file_watch_callbacks(widget):
                cells += [cell for cell in getattr(callback, "__closure__", None) or () if _cell_holds(cell, widget)]
    return cells


def _cell_holds(cell, value):
    try:
        return cell.cell_contents is value
    except ValueError:  # an empty cell
        return False


# ---------------------------------------------------------------- set aside, asked again

# Candidates a closing found in use, asked again later: a closing started by a page message
# runs below the handlers of that message, whose frames refer to what it closes (the button
# clicked, the tab, the window), and a cell's run may bind anew the name that held an earlier
# run's output. So a closing sets aside what it would end and decides once the kernel has
# handled the message (``settle``, as soon as the event loop runs again), and what is in use
# then is asked again when a cell's run ends: it closes once nothing holds it. The list lives
# here, known to ``in_use`` as a holder.
#
# Asking again costs nothing while nothing changed: what was found in use waits in ``_kept``,
# and the members that something outside referred to then (what ``in_use`` reports as
# ``outside``) are watched with their reference counts. Only once one of those counts has
# fallen (a name deleted or bound anew, a list emptied, a job's frame gone) is what waits
# asked again; whatever the user keeps, a cell's end that let go of nothing reads a few counts.
_set_aside = []  # to be asked at the next settle
_kept = []  # found in use, asked again once a count watched has fallen
_watched = []  # the members that something outside referred to when ``_kept`` was asked
_watched_counts = []  # their reference counts then, less what the watch itself holds
_set_aside_ids = set()  # the ids of both lists
_closed_anyway = []  # widgets closed by name, with what they hold to be asked about
_when_settled = []  # callbacks waiting for the next ``settle``
_settle_scheduled = False
# A settle is running: what the closings inside its ending set aside, it asks about once its
# ending is done (it would see them in use through its own lists of what it ends).
_settling = False
_set_aside_while_settling = False


def is_ending(widget):
    """Whether a closing has set ``widget`` aside, to close it once nothing uses it: what
    comes for it meanwhile (an interface built for a cell's earlier run) ends with it."""
    return id(widget) in _set_aside_ids


def _set_aside_for_later(objects):
    """Set ``objects`` aside and have them asked about soon."""
    global _settle_scheduled
    _keep_aside(objects)
    _watch_cell_ends()
    loop = _event_loop()
    if loop is not None and not _settle_scheduled:
        _settle_scheduled = True
        loop.call_soon_threadsafe(settle)


def _keep_aside(objects):
    _set_aside.extend(objects)
    _set_aside_ids.update(id(owner) for owner in objects)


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


@_one_closing_at_a_time
def settle(holders=()):
    """Ask again about what closings set aside (see ``_set_aside``): close and let go of what
    is no longer in use, and then of what the closings this ending started set aside (the
    parts of a grid it closed). ``holders``: the caller's containers that refer to what was
    set aside. Returns how many objects stay set aside."""
    global _settle_scheduled, _settling, _set_aside_while_settling
    _settle_scheduled = False
    if _settling:  # a closing inside a settle's ending: that settle asks next
        return len(_set_aside) + len(_kept)
    _settling = True
    try:
        while True:
            _set_aside_while_settling = False
            _settle_once(holders)
            if not _set_aside_while_settling:
                break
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
    return len(_set_aside) + len(_kept)


def _settle_once(holders):
    from quorvex.helper.seldane import any_count_fell

    if _kept and any_count_fell(_watched, _watched_counts):  # something let go: what waits is asked again
        _set_aside.extend(_kept)
        del _kept[:], _watched[:], _watched_counts[:]
    asked = {id(owner): owner for owner in _set_aside if not isinstance(owner, widgets.Widget) or owner.comm is not None}
    closed_anyway = _closed_anyway[:]
    asked.update((id(owner), owner) for owner in closed_anyway)
    del _set_aside[:], _closed_anyway[:]
    _set_aside_ids.clear()
    _set_aside_ids.update(id(owner) for owner in _kept)
    try:
        _ask(asked, closed_anyway, holders)
    except Exception as exc:  # asked again later, rather than left open for good
        _keep_aside([owner for owner in asked.values() if id(owner) not in _set_aside_ids])
        from quorvex._usage_log import log_error

        log_error("catched error", "closing", "settle", error=exc)
    finally:
        asked.clear()
    # a widget closed by name stays known while what it holds is set aside
    _closed_anyway.extend(owner for owner in closed_anyway
                          if any(id(part) in _set_aside_ids for part in _held_by(owner)))
    del closed_anyway[:]


def _ask(asked, closed_anyway, holders):
    """Close and let go of what nothing uses among ``asked`` (id -> object) and what they show
    and hold now; keep the rest waiting, its outside references watched."""
    from quorvex.helper.seldane import TabSection, reference_counts

    # what the widgets and views set aside show and hold now: a part made since ends with them
    sections = [owner for owner in asked.values() if isinstance(owner, TabSection)]
    roots = list(asked.values()) + [widget for owner in asked.values() if not isinstance(owner, widgets.Widget)
                                    for widget in _held_by(owner, skip=_VIEW_BACK_REFERENCES)]
    tree = _tree_of(roots, (), (TabSection,), sections, frozenset())
    del roots
    asked.update(tree)
    asked.update((id(viewable), viewable) for viewable in _viewables_of(tree.values()))
    tree.clear(), sections.clear()
    members = list(asked.values())
    if not members:
        return
    outside = []
    using = in_use(members, holders=[members, asked, *holders], closed_anyway=closed_anyway, outside=outside)
    asked.clear()
    using.difference_update(id(owner) for owner in closed_anyway)
    ending = [owner for owner in members if id(owner) not in using]
    waiting = {id(owner) for owner in _kept}
    _kept.extend(owner for owner in members if id(owner) in using and id(owner) not in waiting)
    _set_aside_ids.update(using)
    waiting = {id(owner) for owner in _watched}
    watched = [owner for owner in outside if id(owner) in using and id(owner) not in waiting]
    del members[:], outside[:]
    # the counts as they will stand with the watch holding each once (the list ``watched`` does now)
    _watched_counts.extend(reference_counts(watched))
    _watched.extend(watched)
    del watched[:]
    _end(ending)


def when_settled(callback):
    """Call ``callback()`` once what closings have set aside so far is decided (``settle``),
    at once when nothing is set aside: what a closing keeps after all (a widget that another
    box still shows) is known only then."""
    with closing_lock:
        if _set_aside or _closed_anyway:
            _when_settled.append(callback)
            return
    callback()


def _end(ending):
    """Close the widgets among ``ending`` and let go of them and of the other objects."""
    for owner in ending:
        if isinstance(owner, widgets.Widget):
            if owner.comm is not None:
                _close_widget(owner)
        else:
            let_go(owner)
    del ending[:]


def _cell_run_ends(result=None):
    """IPython's "post_run_cell": what is set aside closes once nothing holds it (the run may
    have bound anew, or deleted, the name that kept it)."""
    del result  # the run's value: IPython's, not the user's
    try:
        _event_loop()  # the kernel's loop, known to the closings of the worker's jobs
        settle()
    except Exception as exc:  # a failed closing must not fail the user's cell
        from quorvex._usage_log import log_error

        log_error("catched error", "closing", "close what was set aside", error=exc)


def _watch_cell_ends():
    try:
        from IPython import get_ipython

        events = getattr(get_ipython(), "events", None)
    except Exception:
        return
    if events is not None and _cell_run_ends not in events.callbacks.get("post_run_cell", ()):
        events.register("post_run_cell", _cell_run_ends)


def forget_set_aside():
    """Forget what closings set aside, leaving it as it is (a test's end)."""
    del _set_aside[:], _kept[:], _watched[:], _watched_counts[:], _closed_anyway[:], _when_settled[:]
    _set_aside_ids.clear()


# ---------------------------------------------------------------- letting go

# ``let_go(owner)`` breaks the cycles that an ``owner`` shown unreachable (a widget that
# was closed, a viewable of a closed tab, a step of a closed interface's manager) is part of:
#
# - its callbacks are forgotten: ipywidgets' dispatchers (clicks, messages, submits),
#   the kit's ``Callbacks`` and traitlets' observers;
# - a plotly figure's parts (traces, layout and what they hold) are untied from it
#   (``_untie_figure``);
# - its references to frames (pandas and numpy data), data frame managers, viewables,
#   outlets (windows and their stacked views) and callables (bound methods, closures,
#   partials) are dropped, also where a list, tuple or dict it holds lists one of them.
#   An attribute that its class also defines falls back to the class's value (a
#   viewable's outlet becomes the placeholder outlet again); another becomes None, or
#   an empty container of its kind.
#
# Whatever else the owner holds (child widgets, texts, settings) stays, so the owner can
# still be looked at. A manager is never let go: its cycles run through its section, its
# wrangler and its steps, which let go of it when they end.

_CALLABLES = (types.FunctionType, types.MethodType, functools.partial)


@functools.cache
def _link_types():
    """The kinds of values that a closed owner drops (see the module's documentation)."""
    import numpy as np
    import pandas as pd

    kinds = [pd.DataFrame, pd.Series, pd.Index, np.ndarray, *_CALLABLES]
    plotly_types = sys.modules.get("plotly.basedatatypes")  # a figure holds its data and its parts
    if plotly_types is not None:
        kinds.append(plotly_types.BaseFigure)
    try:
        from quorvex.helper.seldane import Viewable
        from quorvex.hobrick import Hobrick
    except ImportError:  # not built (yet)
        pass
    else:
        kinds += [Viewable, Hobrick]
    return tuple(kinds)


def _is_link(value, links):
    if isinstance(value, links):
        return True
    if isinstance(value, (list, tuple)):
        return any(isinstance(item, links) for item in value)
    if isinstance(value, dict):
        return any(isinstance(item, links) for item in value.values())
    return False


def _forget_callbacks(owner, values):
    from ipywidgets.widgets.widget import CallbackDispatcher

    from quorvex.widgets.widget_core import Callbacks

    for value in values:
        if isinstance(value, CallbackDispatcher):
            value.callbacks = []
        elif isinstance(value, Callbacks):
            value.clear()
    notifiers = getattr(owner, "_trait_notifiers", None)
    if isinstance(notifiers, dict):
        notifiers.clear()


def _untie_figure(owner):
    """A plotly figure's traces and layout, and every part inside them (a marker, an axis,
    the template), refer back to the part that holds them, and keep their handlers (a
    click on a cell, a change of range) in lists and dicts of their own. The handlers are
    forgotten and each part lets go of the part above it, so that the parts, the data they
    show and what the handlers held go with the figure. The figure keeps its data and
    layout (``to_dict`` still gives them); its parts, on their own, show none."""
    plotly_types = sys.modules.get("plotly.basedatatypes")  # no figure was ever made without it
    if plotly_types is None or not isinstance(owner, plotly_types.BaseFigure):
        return
    parts = [*owner._data_objs, owner._layout_obj, *getattr(owner, "_frame_objs", ())]
    while parts:
        part = parts.pop()
        if not isinstance(part, plotly_types.BasePlotlyType):
            continue
        for name, value in vars(part).items():
            if name.endswith("_callbacks") and isinstance(value, (list, dict)):
                value.clear()
        parts.extend(part._compound_props.values())
        for array in part._compound_array_props.values():
            parts.extend(array or ())
        part._parent = None


def _forget_shown(widget, traits):
    """A closed ``widget`` lets go of the widgets it showed (its children, a tab's pages):
    something outside may still name it (IPython's output cache keeps every cell's value),
    and through it they would live on with all they hold. Its values are set in place, as
    a closed widget tells the page nothing."""
    for name in _keys_that_may_hold_widgets(widget):
        value = traits.get(name)
        if isinstance(value, (list, tuple)) and any(isinstance(item, widgets.Widget) for item in value):
            traits[name] = type(value)()


def _empty_like(value):
    if type(value) in (list, tuple, dict):
        return type(value)()
    return None


def let_go(owner):
    """Break the cycles that the closed ``owner`` is part of (see the module's documentation)."""
    try:
        attributes = vars(owner)
    except TypeError:
        return
    traits = getattr(owner, "_trait_values", None)
    trait_values = list(traits.values()) if isinstance(traits, dict) else []
    _forget_callbacks(owner, list(attributes.values()) + trait_values)
    _untie_figure(owner)
    if isinstance(owner, widgets.Widget) and isinstance(traits, dict):
        _forget_shown(owner, traits)
    links = _link_types() + _outlet_kinds["links"]
    for name, value in list(attributes.items()):
        if name == "_trait_values" or not _is_link(value, links):
            continue
        if hasattr(type(owner), name):
            del attributes[name]
        else:
            attributes[name] = _empty_like(value)
