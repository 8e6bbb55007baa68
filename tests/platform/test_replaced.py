"""What a render replaces closes once the page has let go of it.

The page is played here by a shown ``ReleaseWatch`` whose messages are caught, and by the
view counts the page would send (``_view_count``). A closing decides what is still in use
once the kernel has handled the message that started it: the tests call ``settle`` as the
kernel's event loop does, and look at what they expect closed through weak references
(what a test holds stays in use)."""
import functools
import weakref

import ipywidgets as widgets
import plotly.graph_objects as go
import pytest

from quorvex.helper.closing import settle
from quorvex.helper.replaced import close_replaced, closing_together, replace_children
from quorvex.widgets import PickList, ReleaseWatch, page_watchers


@pytest.fixture
def page(monkeypatch):
    """A page that shows a release watch: the messages it is sent, and its answer to a question."""
    monkeypatch.setattr(page_watchers, "waiting_for_the_page_release", {})
    watch, sent = ReleaseWatch(), []
    monkeypatch.setattr(watch, "send", sent.append)
    watch._view_count = 1  # the page shows it

    def answer(question, **told):
        watch._receive(watch, {"type": "released", "token": question["token"], **told}, [])

    yield sent, answer
    watch.close()


def closed(*widgets_):
    """Whether each of ``widgets_`` has closed: widgets, or weak references to them."""
    found = [widget() if isinstance(widget, weakref.ref) else widget for widget in widgets_]
    return [widget is None or widget.comm is None for widget in found]


def below(*roots):
    """The model ids of ``roots`` and of the widgets they show (layouts and styles too)."""
    from quorvex.helper.closing import widgets_shown_by

    return {widget.model_id for widget in widgets_shown_by(roots)}


def test_without_a_page_a_replaced_child_closes_once_the_render_is_handled_but_what_lives_on():
    kept_aside = widgets.HTML("shown again later")
    shared = widgets.HTML("shown elsewhere too")
    elsewhere = widgets.VBox([shared])
    old = widgets.VBox([widgets.HTML("old"), shared, kept_aside])
    box = widgets.VBox([old])
    box.later = kept_aside  # a part the box keeps for later
    new = widgets.HTML("new")
    replaced = [weakref.ref(widget) for widget in (old, old.children[0], old.layout)]
    del old
    replace_children(box, [new])
    settle()
    assert box.children == (new,)
    assert closed(*replaced) == [True, True, True]
    assert closed(box, new, shared, elsewhere, kept_aside) == [False] * 5


def test_what_a_render_replaced_closes_once_the_page_has_let_go_of_it(page):
    """The page is asked about every widget the replaced row holds (it may be loading the
    script of a select made and never shown), but those the new row shows again."""
    sent, answer = page
    name, select, note = widgets.HTML("name"), PickList(options=["a", "b"]), widgets.HTML("note")
    aside = PickList(options=["c"])  # made, never shown: the page loads it all the same
    old = widgets.HBox([name, select, note])
    old.aside = aside
    block = widgets.VBox([old])
    replace_children(block, [widgets.HBox([name])])
    (question,) = sent
    assert question["type"] == "release?"
    assert set(question["models"]) == below(old, aside) - below(name)
    assert sorted(question["scripted"]) == sorted([select.model_id, aside.model_id])
    settle()
    assert closed(old, select, note, aside) == [False] * 4  # the page may still show them, or load them
    old, select, note, aside = map(weakref.ref, (old, select, note, aside))
    answer(question)
    settle()
    assert closed(old, select, note, aside, name) == [True, True, True, True, False]
    assert page_watchers.waiting_for_the_page_release == {} and len(sent) == 1


def test_what_the_kernel_keeps_after_all_gets_its_changes_again(page):
    """A widget the page let go of but that another box still shows stays open, and the
    page sends its changes again."""
    sent, answer = page
    shared = PickList(options=["a"])
    elsewhere = widgets.VBox([shared])
    close_replaced(widgets.VBox([widgets.HTML("old"), shared]))
    answer(sent[0])
    settle()
    assert closed(shared, elsewhere) == [False, False]
    assert sent[1]["type"] == "open" and set(sent[1]["models"]) == below(shared)


def replaced_figure_released(page):
    """A figure the page shows, replaced by a render whose release the page has answered: a
    weak reference to it, which waits for the page to count its view away."""
    sent, answer = page
    figure = go.FigureWidget(go.Scatter(x=[1, 2], y=[3, 4]))
    figure._view_count = 1  # the page shows it
    box = widgets.VBox([figure])
    replace_children(box, [widgets.HTML("Loading ...")])
    answer(sent[-1])
    settle()
    return weakref.ref(figure)


def test_a_figure_the_page_shows_closes_once_released_and_its_view_counted_away(page):
    figure = replaced_figure_released(page)
    assert closed(figure) == [False]  # the kernel has not heard yet that its view went
    figure()._view_count = 0
    settle()
    assert closed(figure) == [True]


def test_a_view_counted_away_whose_notice_the_interrupt_stopped_closes_at_the_cells_end(page):
    """The kernel's Interrupt landed as the page's new count was noticed: the count is set, the
    closing that waits for it never heard. The end of the next cell's run counts again."""
    from quorvex.helper.closing.settling import _cell_run_ends

    figure = replaced_figure_released(page)
    figure()._trait_values["_view_count"] = 0  # counted away, its notice stopped
    settle()
    assert closed(figure) == [False]
    _cell_run_ends()  # IPython's "post_run_cell"
    assert closed(figure) == [True]


@pytest.mark.parametrize("counts, closes", [
    pytest.param(None, False, id="a page that says nothing of its counts: its view counted away is waited for"),
    pytest.param(0, False, id="a page that counts it away: until the kernel has heard it"),
    pytest.param(1, True, id="a page that counts the view the kernel heard of: another page's, reloaded since"),
    pytest.param({}, True, id="a page that does not have it: the views were another page's"),
])
def test_a_figure_released_waits_only_for_the_views_the_page_that_answered_counts(page, counts, closes):
    """The kernel counts one view of the figure; the page that answers says how many it counts."""
    sent, answer = page
    figure = go.FigureWidget(go.Scatter(x=[1, 2], y=[3, 4]))
    figure._view_count = 1
    replace_children(widgets.VBox([figure]), [widgets.HTML("Loading ...")])
    told = {} if counts is None else {"counts": counts if isinstance(counts, dict) else {figure.model_id: counts}}
    figure = weakref.ref(figure)
    answer(sent[-1], **told)
    settle()
    assert closed(figure) == [closes]


def test_only_the_page_that_asked_is_heard(page, monkeypatch):
    """A second page open on the same notebook has the release watch too, and answers as well,
    at once: it shows nothing of what the page that ran the cell still lets go of."""
    sent, answer = page
    monkeypatch.setattr(page_watchers, "_page_of_the_message", [lambda: "the page that ran the cell"])
    close_replaced(widgets.VBox([widgets.HTML("the earlier run's view")]))
    (question,) = sent
    monkeypatch.setattr(page_watchers, "_page_of_the_message", [lambda: "a second page"])
    answer(question, counts={})
    assert question["token"] in page_watchers.waiting_for_the_page_release
    monkeypatch.setattr(page_watchers, "_page_of_the_message", [lambda: "the page that ran the cell"])
    answer(question, counts={})
    assert page_watchers.waiting_for_the_page_release == {}


def test_what_one_action_replaced_is_one_question(page):
    sent, answer = page
    rows = [widgets.HBox([widgets.HTML(f"row {n}")]) for n in range(3)]
    with closing_together():
        for row in rows:
            replace_children(widgets.VBox([row]), [])
        assert sent == []
    (question,) = sent
    rows = [weakref.ref(row) for row in rows]
    del row
    answer(question)
    settle()
    assert closed(*rows) == [True] * 3


def test_a_question_the_page_never_answers_is_done_by_the_next_one(page, monkeypatch):
    sent, answer = page
    first, second = PickList(options=["a"]), PickList(options=["b"])
    close_replaced(widgets.VBox([first]))
    monkeypatch.setattr(page_watchers, "PAGE_ANSWER_SECONDS", 0.0)  # the page was closed meanwhile
    close_replaced(widgets.VBox([second]))
    first, second = weakref.ref(first), weakref.ref(second)
    settle()
    assert closed(first, second) == [True, False]
    answer(sent[0])  # an answer that comes after all: nothing is left to do
    answer(sent[1])
    settle()
    assert closed(first, second) == [True, True]


def test_a_watch_asked_again_before_its_own_closing_closes_once_it_has_answered_both(monkeypatch):
    """The watch in the output the page cleared as its cell runs again, the only one the page
    has shown, is asked about that output, then about what the new run replaced before the
    page showed the new run's watch: the output closes, with the watch, once it has answered
    both, so its answer to the second reaches it."""
    from quorvex.helper.closing import close_widget_tree
    from quorvex.helper.replaced import close_once_released

    monkeypatch.setattr(page_watchers, "waiting_for_the_page_release", {})
    watch, sent = ReleaseWatch(), []
    watch.send = sent.append  # set on the watch itself: a monkeypatch would hold it
    earlier = widgets.VBox([watch, widgets.HTML("the earlier run's view")])
    watch._view_count = 1
    watch._view_count = 0  # the page cleared the output
    close_once_released([earlier], functools.partial(close_widget_tree, earlier))
    loading = widgets.HTML("Loading ...")
    replace_children(widgets.VBox([loading]), [widgets.HTML("the new run's view")])
    first, second = sent
    assert loading.model_id in second["models"]
    earlier, watch, loading = map(weakref.ref, (earlier, watch, loading))

    def answer(question):
        watch()._receive(watch(), {"type": "released", "token": question["token"]}, [])

    answer(first)
    settle()
    assert closed(earlier, watch, loading) == [False, False, False]  # the second question waits for it
    answer(second)
    settle()
    assert closed(earlier, watch, loading) == [True, True, True]
    assert page_watchers.waiting_for_the_page_release == {}


def test_a_question_the_page_never_answers_is_done_at_a_cells_end_though_no_other_comes(page, monkeypatch):
    """The page that was asked was closed meanwhile, and no other closing asks anything: the end
    of a cell's run does the question once it is overdue; one asked of a watch closed since (its
    answer would come to a comm the kernel no longer has) at once."""
    from quorvex.helper.closing.settling import _cell_run_ends

    sent, answer = page
    replaced = PickList(options=["a"])
    close_replaced(widgets.VBox([replaced]))
    replaced = weakref.ref(replaced)
    _cell_run_ends()
    assert closed(replaced) == [False]  # the page may still answer
    monkeypatch.setattr(page_watchers, "PAGE_ANSWER_SECONDS", 0.0)
    _cell_run_ends()  # IPython's "post_run_cell"
    assert closed(replaced) == [True] and page_watchers.waiting_for_the_page_release == {}
    answer(sent[0])  # an answer that comes after all: nothing is left to do

    monkeypatch.setattr(page_watchers, "PAGE_ANSWER_SECONDS", 30.0)
    replaced = PickList(options=["b"])
    close_replaced(widgets.VBox([replaced]))
    replaced = weakref.ref(replaced)
    (watch,) = [watch for _, _, watch in page_watchers.waiting_for_the_page_release.values()]
    watch.close()
    del watch
    _cell_run_ends()
    assert closed(replaced) == [True] and page_watchers.waiting_for_the_page_release == {}


def test_a_figure_released_whose_view_the_kernel_closed_meanwhile_is_waited_for_no_more(page):
    """The figure the closing waits for, to hear that the page counted its view away, was closed
    meanwhile (by name): its count would come to a comm the kernel no longer has. The end of the
    next cell's run does the closing, with the rest of what it closes."""
    from quorvex.helper.closing import page as closing_page
    from quorvex.helper.closing.settling import _cell_run_ends

    figure = replaced_figure_released(page)
    assert closing_page.waiting_for_the_page
    figure().close()
    _cell_run_ends()
    assert closing_page.waiting_for_the_page == {}
