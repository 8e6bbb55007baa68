"""Widgets without a face that watch the page around them.

``KeyCatcher(keys=("Escape",), scope=".quorvex-wrangler", on_key=callback)`` listens
to the keys pressed anywhere inside the nearest element matching ``scope`` around it
and calls ``callback(key)`` in the kernel.

``ResizeNudge(scope=".quorvex-wrangler")`` tells the page's widgets to measure
themselves again whenever the element ``scope`` around it changes its size or gains
new content. Canvas-drawn widgets (the data grid) measure themselves only when told;
one drawn while its box was hidden or being built stays empty until then. A plotly
figure that sizes itself to its box (no width of its own) is drawn again at its box's
width, whenever the scope or the figure's own box changes width, and once it is first
drawn: one drawn while its tab was hidden, or before the page laid out its box, took
plotly's default width, one in an inner tab changes its box while the scope keeps its
size, and plotly figures do not follow their box by themselves. The interface carries
one, and so does the box in which a cell shows a view (``quorvex.cell_outputs``).

``SelectKeys(scope=".quorvex-ui")`` lets the arrow keys in the search field of a kit
select move through the options its list shows: in a drop-down they choose the
next or previous option, as in the drop-down itself; in a list they move a cursor,
and Enter adds the option under it to the choice, or takes it out.

``CellTips(scope=".quorvex-ui")`` shows the whole text of the grid cell under the pointer
(a value, a column header or an index entry cut to its column's width) as the tooltip
of the grids inside the element ``scope`` around it. A grid takes part through the
classes "weftpane-datagrid" and "weftpane-model-<its model id>" of its canvas widget.

``ApproachWatch(scope=".quorvex-wrangler-toolbar", on_approach=callback)`` calls
``callback()`` in the kernel when the user comes to the controls inside the element
``scope`` around it: the pointer enters the scope, a press lands in it, or the focus
enters it from outside. The kernel can bring the scope's pickers up to date before the
user opens one; moving the pointer or the focus within the scope, or typing there, tells
it nothing new.

``FocusGuard(scope=".quorvex-ui")`` keeps the caret where the user put it. A new field
asks the page for the focus (``focus_after_init``); on a busy kernel or page that request
can arrive after the user has already clicked into another field and begun typing. While
a guard is shown, the kit's focus requests go through it (``request_focus``). The guard
notes when each element entered the scope, the user's last key or pointer press, and the
fields the user focused (a click on the field or its label, a Tab) or typed into. A
request for a field that entered the page after the user's last input (the field that
Enter or a button just made) takes the focus. A request for a field that was already
there before the user's last input, while the user is in a field of their own, is late
and is dropped: the caret stays, and the keys typed next go where the user typed before.
So is a request while the user's last input was a key in their field other than Enter or
Tab: the user is still at work there (typing, or stepping through a select's options with
the arrows, each step of which may build new fields), however long they pause.
So is a request while the user, after a press or key inside the scope (a control that opens
a form), went elsewhere in the page (a notebook cell, the notebook in command mode) and the
focus is there still: the form that came meanwhile leaves it there.
A field outside every element matching ``scope`` takes the focus as ipywidgets gives it.

``TypedFirst(scope=".quorvex-ui")`` sends what the user typed into the kit's text fields
inside the element ``scope`` around it before the click, Enter or pick that follows. The
page sends a field's changes one at a time, each once the kernel has answered the one before
(ipywidgets' throttle), while a click or Enter leaves at once: over a slow link the kernel
would run Execute with the text as it was a round trip before. The watcher sends the
waiting changes of the fields the user went into ahead of such an action. A kit text field
takes part through its class "quorvex-model-<its model id>".

``FormOpening(scope=".quorvex-wrangler")`` shows the forms in the windows inside the element
``scope`` around it as loading from the press that opens a form there (a click on a control
that ``opens_form`` marked, or Enter in a field inside one) until the kernel has handled it.
The kernel's new form comes a round trip later, and the page shows the form it replaces
meanwhile: keys typed there went into a form the new one then hid. A loading form takes no
presses, and holds the focus itself; the keys aimed at it are kept, and go into the form
shown once the press was handled, as if it had been there: into the field of the name of the
one the user pressed while it loaded, else into its first field (see the script). The page
asks the kernel through the control pressed, after the press's own message, and the kernel
answers there once it has handled the press: it handles one widget's messages in the order
they were sent, but two widgets' may run on two threads (a kernel subshell beside a long
cell, see ``ReleaseWatch``).

``ReleaseWatch()`` tells the kernel when the page has let go of widgets that the kernel
is to close (what a render replaced, the outputs of a cell's earlier run:
``when_the_page_releases``). A widget whose script is its own (an anywidget: a kit select,
a page watcher, a plotly figure) is loaded by the page on its own once it reached the
page, shown or not; closed before its script has run, it leaves anywidget waiting for a
script that never comes, which reports "Failed to initialize model". And a widget sends its changes to the kernel until the page has let go of it (a
figure drawn after its view went sends its sizes then); closed before, its messages reach a
comm the kernel no longer has ("No such comm"). So the page answers once each widget has
run its script, is shown nowhere in the page and has nothing more to send. The interface
carries one, and so does the box in which a cell shows a view. The watch's model answers,
not its view: a watch in a cell's output that the page has just cleared answers for what
that output showed. Until the page shows the new run's watch, it is the only one the page
has shown, and it is asked about what the new run replaces meanwhile too; its answers come
to a comm the kernel still has, since a watch closes only once it has answered every
question asked of it, and is asked nothing more from then on (``when_answered``). The page's
widget messages may run on a kernel subshell, and each widget's go to the thread on which the
kernel last spoke for it: the page answers once the kernel has handled what it sent for the
widgets asked about, not only once it has sent it.

Every page watcher's script, once it runs, also mends anywidget's two-second wait for a
widget's script (``keepLateMessages`` in ``page_watcher_scope.js``): a widget whose script
starts later on a busy page (a plotly figure's is megabytes) had every message of the kernel
dropped for good; it now takes them as any widget does, once that wait has failed, and the
failed wait is no error of the page (a page that reloads restores every widget of the kernel
at once, and anywidget reported the wait of each one whose script started late).
"""

import itertools
import threading
import time
import weakref
from pathlib import Path

import anywidget
import traitlets

from quorvex._interrupts import whole
from quorvex.widgets.widget_core import PageScriptWidget, focus_through_the_page

__all__ = ["KeyCatcher", "ApproachWatch", "ResizeNudge", "SelectKeys", "CellTips", "FocusGuard", "TypedFirst",
           "FormOpening", "opens_form", "ReleaseWatch", "when_the_page_releases", "when_answered", "keep_in_touch",
           "pages_known_by", "no_answer_will_come"]


def _script(name):
    """The page script ``name`` that ships beside this module, after the helper all of them
    use (``page_watcher_scope.js``). Given to anywidget as text, not as a path: for a path,
    anywidget ties every instance to the file's change signal (to reload it while it is
    developed), which keeps each one alive for good."""
    here = Path(__file__).parent
    return "".join((here / part).read_text(encoding="utf-8") for part in ("page_watcher_scope.js", name))


class KeyCatcher(PageScriptWidget):
    """Calls ``on_key(key)`` for the ``keys`` pressed inside the element ``scope`` around it."""

    _esm = traitlets.Unicode(_script("page_watcher_keys.js")).tag(sync=True)
    key_names = traitlets.List(traitlets.Unicode()).tag(sync=True)
    scope = traitlets.Unicode("").tag(sync=True)

    def __init__(self, keys=("Escape",), scope="", on_key=None, **kwargs):
        super().__init__(key_names=list(keys), scope=scope, **kwargs)
        self.on_key = on_key
        self.on_msg(self._receive)

    def press(self, key):
        """A key pressed inside the scope (the front end's message, or code)."""
        if key in self.key_names and self.on_key is not None:
            self.on_key(key)

    def _receive(self, _widget, content, _buffers):
        if isinstance(content, dict) and content.get("type") == "key":
            self.press(content.get("key"))


class ApproachWatch(PageScriptWidget):
    """Calls ``on_approach()`` when the user comes to the controls inside the element
    ``scope`` around it (see the module docstring)."""

    _esm = traitlets.Unicode(_script("page_watcher_approach.js")).tag(sync=True)
    scope = traitlets.Unicode("").tag(sync=True)

    def __init__(self, scope="", on_approach=None, **kwargs):
        super().__init__(scope=scope, **kwargs)
        self.on_approach = on_approach
        self.on_msg(self._receive)

    def approach(self):
        """The user comes to the scope's controls (the front end's message, or code)."""
        if self.on_approach is not None:
            self.on_approach()

    def _receive(self, _widget, content, _buffers):
        if isinstance(content, dict) and content.get("type") == "approach":
            self.approach()


class ResizeNudge(PageScriptWidget):
    """Makes the widgets of the page measure themselves again when the element ``scope``
    around it changes size or gains new widgets."""

    _esm = traitlets.Unicode(_script("page_watcher_resize.js")).tag(sync=True)
    scope = traitlets.Unicode("").tag(sync=True)

    def __init__(self, scope="", **kwargs):
        super().__init__(scope=scope, **kwargs)


class SelectKeys(PageScriptWidget):
    """The arrow keys and Enter in the search fields of the kit's selects inside the
    element ``scope`` around it (see the module docstring)."""

    _esm = traitlets.Unicode(_script("page_watcher_select_keys.js")).tag(sync=True)
    scope = traitlets.Unicode("").tag(sync=True)

    def __init__(self, scope="", **kwargs):
        super().__init__(scope=scope, **kwargs)


class CellTips(PageScriptWidget):
    """Shows the whole text of the grid cell under the pointer, for the grids inside the
    element ``scope`` around it."""

    _esm = traitlets.Unicode(_script("page_watcher_cell_tips.js")).tag(sync=True)
    scope = traitlets.Unicode("").tag(sync=True)

    def __init__(self, scope="", **kwargs):
        super().__init__(scope=scope, **kwargs)


class TypedFirst(PageScriptWidget):
    """Sends what the user typed into the kit's text fields inside the element ``scope``
    around it before the click, Enter or pick that follows (see the module docstring)."""

    _esm = traitlets.Unicode(_script("page_watcher_typed_first.js")).tag(sync=True)
    scope = traitlets.Unicode("").tag(sync=True)

    def __init__(self, scope="", **kwargs):
        super().__init__(scope=scope, **kwargs)


class FormOpening(PageScriptWidget):
    """Shows the forms in the windows inside the element ``scope`` around it as loading, taking
    no keys, from a press that opens a form there until the kernel has handled it (see the
    module docstring)."""

    _esm = traitlets.Unicode(_script("page_watcher_form_opening.js")).tag(sync=True)
    scope = traitlets.Unicode("").tag(sync=True)

    def __init__(self, scope="", **kwargs):
        super().__init__(scope=scope, **kwargs)
        self.on_msg(self._receive)

    def _receive(self, _widget, content, _buffers):
        # asked through the watcher: a control that no model id names, or one closed meanwhile
        _answer_opening(self, content, _buffers)


def _answer_opening(widget, content, _buffers):
    """The page asks, through the control it pressed, whether the press is handled: it is, since
    the kernel handles one widget's messages in the order the page sent them."""
    if isinstance(content, dict) and content.get("type") == "opening" and widget.comm is not None:
        widget.send({"type": "opened", "token": content.get("token")})


def opens_form(control):
    """Mark ``control`` (a button, or a widget with a field in which Enter presses) as one that
    opens a form in a window of its interface: the interface's ``FormOpening`` shows the form
    there as loading from its press until the kernel has handled it. Returns ``control``."""
    control.add_class("quorvex-opens-form")
    control.add_class(f"quorvex-opens-form-{control.model_id}")
    control.on_msg(_answer_opening)
    return control


class _CountedByThePage:
    """A watcher whose views the page counts: the kernel knows from that count whether it is
    shown, and lists it in ``_shown`` (a set of the class's) while it is."""

    _shown = None

    def _count_page_views(self):
        self.observe(self._views_did_change, names="_view_count")
        self._view_count = 0

    def _views_did_change(self, change):
        if change["new"]:
            self._shown.add(self)
        else:
            self._shown.discard(self)


_shown_guards = weakref.WeakSet()  # the guards with at least one view in the page


class FocusGuard(_CountedByThePage, PageScriptWidget):
    """Passes the kit's focus requests on to the page, dropping those that arrive late
    (for a field older than the user's last input while the user is in a field), inside
    the element ``scope`` around it (see the module docstring)."""

    _esm = traitlets.Unicode(_script("page_watcher_focus_guard.js")).tag(sync=True)
    scope = traitlets.Unicode("").tag(sync=True)
    _shown = _shown_guards

    def __init__(self, scope="", **kwargs):
        super().__init__(scope=scope, **kwargs)
        # The page counts its views, and the kernel knows from that count whether the guard
        # is shown. The page sends nothing of its own when a view goes: a message after the
        # count went down could reach a guard that its closing (a tab's, a cell's cleared
        # output, which waits for the count) has closed already.
        self._count_page_views()


def request_focus(widget):
    """Ask the page to focus ``widget`` through the guards shown there; False when none is."""
    guards = [guard for guard in list(_shown_guards) if getattr(guard, "comm", None) is not None]
    for guard in guards:
        guard.send({"type": "focus", "model": widget.model_id})
    return bool(guards)


focus_through_the_page(request_focus)



_shown_release_watches = weakref.WeakSet()  # the release watches with at least one view in the page
# the release watches the page has shown: their models answer even once their views are gone
_seen_release_watches = weakref.WeakSet()
# the release watches whose closing goes ahead: none is asked anything more (see ``when_answered``)
_closing_release_watches = weakref.WeakSet()

# What waits for the page's answer: a token -> (time asked, what runs then, the watch asked). A
# page that never answers (closed or reloaded meanwhile) leaves its entry here; the next
# question, or the end of a cell's run, does it once it has waited PAGE_ANSWER_SECONDS
# (``no_answer_will_come``).
waiting_for_the_page_release = {}
_asked_by = {}  # a token -> the page that asked (see ``_answered``), where known
PAGE_ANSWER_SECONDS = 30.0
_tokens = itertools.count(1)
# The closings that wait for release watches among what they close to answer: (those watches, the closing).
_closings_after_answers = []
# Taken to choose the watch to ask and note the question, and to look at a watch's questions
# before it closes: no question reaches a watch once its closing goes ahead.
_asking = threading.Lock()


class ReleaseWatch(_CountedByThePage, PageScriptWidget):
    """Answers the kernel's questions whether the page has let go of widgets it is to close
    (see the module docstring and ``when_the_page_releases``)."""

    _esm = traitlets.Unicode(_script("page_watcher_release.js")).tag(sync=True)
    _shown = _shown_release_watches

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.on_msg(self._receive)
        self._count_page_views()  # the kernel asks a watch that the page shows

    def _views_did_change(self, change):
        super()._views_did_change(change)
        if change["new"]:
            _seen_release_watches.add(self)

    def _receive(self, _widget, content, _buffers):
        if isinstance(content, dict) and content.get("type") == "released":
            counts = content.get("counts")  # a page that says nothing of its counts is waited for
            _answered(content.get("token"), dict(counts) if isinstance(counts, dict) else None, _page_now())


def _page_now():
    """The page whose message the kernel handles now, or None (see ``pages_known_by``)."""
    return _page_of_the_message[0]()


_page_of_the_message = [lambda: None]


def pages_known_by(function):
    """Have the watches know the page whose message the kernel handles now by ``function()``
    (the helpers know the message: in quorvex's worker, the one that submitted the job), which
    returns it or None."""
    _page_of_the_message[0] = function


def _answered(token, counts=None, page=None, overdue=False):
    """The question ``token`` is answered by ``page`` with the views it counts (``counts``: model
    id -> count, or None where it does not say), or ``overdue``: what waited for it runs, and
    then the closings that waited for the watch asked to answer everything asked of it. Only
    the page that asked (that ran the cell, or acted) answers: a second page open on the same
    notebook, which has the watch's model too and answers as well, is not heard."""
    with _asking:
        asker = _asked_by.get(token)
        if asker is not None and page is not None and page != asker:
            return
        entry = waiting_for_the_page_release.pop(token, None)
        _asked_by.pop(token, None)
        if entry is None:
            return
        asked = {id(watch) for _, _, watch in waiting_for_the_page_release.values()}
        ready, still = [], []
        for watches, close in _closings_after_answers:
            if any(id(watch) in asked for watch in watches):
                still.append((watches, close))
            else:
                ready.append(close)
                _closing_release_watches.update(watches)
        _closings_after_answers[:] = still
    entry[1]({} if overdue else counts)
    for close in ready:
        close()


def _watches_to_ask(asked_about=()):
    """The open release watches that the page has shown, but those whose closing goes ahead;
    those it shows now first and those among ``asked_about`` (what is to close with them) last."""
    closing = {id(widget) for widget in asked_about}
    watches = [watch for watch in list(_seen_release_watches)
               if watch.comm is not None and watch not in _closing_release_watches]
    return sorted(watches, key=lambda watch: (id(watch) in closing, watch not in _shown_release_watches))


@whole
def when_the_page_releases(widgets_, then):
    """Call ``then(counts)`` once the page has let go of ``widgets_``, which the kernel is to
    close (see the module docstring): their page scripts have run, the page shows them nowhere,
    and it sends nothing more for them. ``counts``: the views that the page that answered counts
    of those whose changes are still on their way (model id -> count), what the kernel is to
    have heard once they have come; empty once the page let the question go unanswered
    (``PAGE_ANSWER_SECONDS``: closed or reloaded meanwhile); None at once without a page (no
    ``ReleaseWatch`` ever shown: a plain kernel, a test), or for a page that says nothing of its
    counts. A widget that stays open after all
    goes through ``keep_in_touch``; what closes waits for the watches among it to answer
    (``when_answered``). One whole step: a question noted is asked."""
    no_answer_will_come()
    with _asking:
        watches = _watches_to_ask(widgets_)
        models = [widget for widget in widgets_ if getattr(widget, "comm", None) is not None
                  and not (watches and widget is watches[0])]  # the watch asked answers, and closes after
        if models and watches:
            token = next(_tokens)
            waiting_for_the_page_release[token] = (time.monotonic(), then, watches[0])
            asker = _page_now()
            if asker is not None:
                _asked_by[token] = asker
    if not models or not watches:
        then(None)
        return
    watches[0].send({"type": "release?", "token": token, "models": [widget.model_id for widget in models],
                     "scripted": [widget.model_id for widget in models if isinstance(widget, anywidget.AnyWidget)]})


def no_answer_will_come():
    """Do what waits for an answer of the page that will never come: a question that the page has
    not answered for ``PAGE_ANSWER_SECONDS`` (closed or reloaded meanwhile), or one asked of a
    watch that has closed since, whose answer would come to a comm the kernel no longer has.
    Asked by each question and at the end of each cell's run."""
    for token, (asked, _, watch) in list(waiting_for_the_page_release.items()):
        if time.monotonic() - asked >= PAGE_ANSWER_SECONDS or watch.comm is None:
            _answered(token, overdue=True)


def when_answered(widgets_, close):
    """Call ``close()``, which closes ``widgets_`` (the page has let go of them), once each
    release watch among them has answered every question asked of it: the watch in a cell's
    output that the page has cleared is the only one the page has shown until the page shows
    the new run's, and is asked about what the new run replaces meanwhile. None of them is
    asked anything more from then on (but those ``keep_in_touch`` keeps)."""
    watches = [widget for widget in widgets_ if isinstance(widget, ReleaseWatch)]
    with _asking:
        asked = {id(watch) for _, _, watch in waiting_for_the_page_release.values()}
        if any(id(watch) in asked for watch in watches):
            _closings_after_answers.append((watches, close))
            return
        _closing_release_watches.update(watches)
    close()


def keep_in_touch(widgets_):
    """Have the page send the changes of ``widgets_`` again: the kernel asked the page to let go
    of them (``when_the_page_releases``), then kept them open after all."""
    kept = [widget for widget in widgets_ if getattr(widget, "comm", None) is not None]
    for widget in kept:
        if isinstance(widget, ReleaseWatch):  # a set of watches: some widgets (a figure) are not hashable
            _closing_release_watches.discard(widget)
    models = [widget.model_id for widget in kept]
    if models:
        for watch in _watches_to_ask():
            watch.send({"type": "open", "models": models})
