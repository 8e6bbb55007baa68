import weakref

import ipywidgets as widgets
import pytest

from kit_events import front_end_click
from quorvex.helper.seldane import TabViewable
from seldane_kit import AddColumn, frame, manager


class Window:
    """A tab window double: a real tab widget and box, and a record of its events."""

    def __init__(self, log, name):
        self.log, self.name = log, name
        self.tab, self.outlet = widgets.Button(description=name), widgets.VBox([widgets.HTML(name)])

    def tab_got_selected(self):
        self.log.append(("selected", self.name))

    def df_did_change(self):
        self.log.append(("changed", self.name))

    def __repr__(self):
        return self.name


def hidden(widget):
    return "quorvex-hidden" in widget._dom_classes


def active(window):
    return "quorvex-tab-active" in window.tab._dom_classes


@pytest.fixture
def section(seldane):
    return seldane.TabSection(manager(frame()))


@pytest.fixture
def log():
    return []


@pytest.fixture
def abc(section, log):
    """Three registered windows A, B, C."""
    windows = [Window(log, name) for name in "ABC"]
    for window in windows:
        section.register_window(window)
    return windows


def test_new_section(seldane, section):
    from quorvex.widgets import BrowserCheck

    check, header, pool = section.children
    assert isinstance(check, BrowserCheck)
    assert header is section.header and pool is section.main_outlet
    assert isinstance(pool, seldane.OutletManager) and isinstance(section, widgets.VBox)
    assert "quorvex-ui" in section._dom_classes
    assert header.children == () and hidden(header) and "quorvex-tab-header" in header._dom_classes
    assert section.tab_windows == [] and section.active_window is None
    assert section.hobrick.tab_section is section
    assert len(pool.outlets) == 10 and all(box.children == () for box in pool.outlets)


def test_header_is_shown_from_two_windows(section, log):
    section.register_window(Window(log, "A"))
    section.render()
    assert hidden(section.header)
    section.register_window(Window(log, "B"))
    assert hidden(section.header)  # registering alone does not render
    section.render()
    assert not hidden(section.header)
    assert [tab.description for tab in section.header.children] == ["A", "B"]


def test_activation_moves_only_css_classes(section, abc, log):
    a, b, _ = abc
    section.activate_tab(a)
    section.activate_tab(b)
    assert section.active_window is b and active(b) and not active(a)
    assert hidden(a.outlet) and not hidden(b.outlet)
    assert a.outlet.children[0].value == "A"  # content kept
    section.activate_tab(b)  # again: selected again, classes unchanged
    assert log == [("selected", "A"), ("selected", "B"), ("selected", "B")]
    assert active(b) and not hidden(b.outlet)


@pytest.mark.parametrize("closed, successor", [("A", "B"), ("B", "C"), ("C", "B")])
def test_closing_the_active_window(section, abc, log, closed, successor):
    windows = {w.name: w for w in abc}
    section.activate_tab(windows[closed])
    del log[:]
    section.remove_tab(windows[closed])
    assert section.active_window is windows[successor]
    assert log == [("selected", successor)]
    assert windows[closed].outlet.children == ()  # free in the pool again
    assert windows[closed] not in section.tab_windows
    assert [tab.description for tab in section.header.children] == [w.name for w in section.tab_windows]


def test_closing_an_inactive_window_changes_nothing_else(section, abc, log):
    a, b, c = abc
    section.activate_tab(a)
    del log[:]
    section.remove_tab(c)
    assert section.active_window is a and active(a) and not hidden(a.outlet)
    assert log == [] and section.tab_windows == [a, b]


def test_closing_an_unlisted_window_still_frees_its_box(section, abc, log):
    stranger = Window(log, "S")
    section.remove_tab(stranger)
    assert stranger.outlet.children == () and section.tab_windows == abc


def test_closing_the_only_active_window_raises_and_changes_nothing(section, log):
    only = Window(log, "A")
    section.register_window(only)
    section.activate_tab(only)
    with pytest.raises(IndexError):
        section.remove_tab(only)
    assert section.tab_windows == [only] and section.active_window is only
    assert only.outlet.children != () and active(only)


def test_change_notice_and_show_ui(section, abc, log):
    section.show_ui()
    assert log == []
    section.df_did_change()
    assert log == [("changed", "A"), ("changed", "B"), ("changed", "C")]
    section.activate_tab(abc[1])
    del log[:]
    section.show_ui()
    assert log == [("selected", "B")]


class TestOutletPool:
    def take(self, pool, count):
        boxes = []
        for _ in range(count):
            box = pool.get_new_outlet()
            box.children = [widgets.HTML("in use")]
            boxes.append(box)
        return boxes

    def test_the_pool_grows_inside_its_last_box(self, seldane):
        pool = seldane.OutletManager()
        boxes = self.take(pool, 10)
        assert [pool.outlets.index(b) for b in boxes] == list(range(9)) + [10]
        assert len(pool.outlets) == 20
        assert pool.children == tuple(pool.outlets[:10])
        assert pool.outlets[9].children == tuple(pool.outlets[10:20])
        boxes += self.take(pool, 9)
        assert pool.outlets.index(boxes[-1]) == 20 and len(pool.outlets) == 30
        assert pool.outlets[19].children == tuple(pool.outlets[20:30])

    def test_freed_box_is_handed_out_first(self, seldane):
        pool = seldane.OutletManager()
        boxes = self.take(pool, 5)
        boxes[2].children = []
        assert pool.get_new_outlet() is boxes[2]
        assert pool._get_index_of_empty_outlet() == 2


def test_add_tab_builds_a_window_and_places_the_view(seldane, section, monkeypatch):
    import quorvex.widgets

    made = []

    class Tab(widgets.Button):
        def __init__(self, closable):
            super().__init__()
            self.closable, self.close_callbacks = closable, []
            made.append(self)

        def on_close(self, callback):
            self.close_callbacks.append(callback)

    monkeypatch.setattr(quorvex.widgets, "Tab", Tab)  # taken at every add_tab
    placed = []

    class View(seldane.TabViewable):
        def render_in(self, outlet):
            placed.append(outlet)
            outlet.outlet.children = [widgets.HTML("content")]

    section.add_tab(View(hobrick=section.hobrick), closable=False)
    section.add_tab(View(hobrick=section.hobrick))
    first, second = made
    assert (first.closable, second.closable) == (False, True)
    assert [w.tab for w in placed] == made
    assert [w.outlet for w in placed] == section.main_outlet.outlets[:2]
    assert section.tab_windows == placed  # each window registers itself
    first.click()
    assert section.active_window is placed[0] and active(placed[0])
    for callback in first.close_callbacks:  # registered although the tab is not closable
        callback(first)
    assert section.active_window is placed[1]
    assert placed[0].outlet.children == () and section.tab_windows == [placed[1]]


def live(widget):
    return widget.comm is not None


def closed(reference):
    """Whether the widget that ``reference`` (a weak reference) was made for has closed."""
    widget = reference()
    return widget is None or widget.comm is None


def test_closing_a_tab_closes_its_widgets_but_not_what_lives_on(seldane, section):
    """A closed tab closes what it showed, what its view holds and what was made for it,
    once the kernel has handled the click; its box goes back to the pool, and widgets shown
    elsewhere stay open."""
    from quorvex.helper.closing import settle

    shared = widgets.HTML("shown by both tabs")
    elsewhere = widgets.VBox([widgets.HTML("another cell")])

    class View(seldane.TabViewable):
        def __init__(self, **kwargs):
            super().__init__(**kwargs)
            self.later = widgets.Button(description="shown later")  # held, not shown yet
            self.figure = widgets.Output()

        def render(self):
            widgets.HTML("a notice that the render replaces at once")
            self.figure.append_display_data(widgets.IntSlider())  # shown inside an Output
            self.set_content(widgets.HBox([widgets.Label("own")]), shared, self.figure)
            elsewhere.children += (self.later,)  # the view hands one widget to another place

    keeper, view = View(hobrick=section.hobrick), View(hobrick=section.hobrick)
    view.other_interface = seldane.TabSection(manager(frame()))  # reached by reference only
    later, other_interface = view.later, view.other_interface
    section.add_tab(keeper, closable=False)
    section.add_tab(view)
    window = section.tab_windows[1]
    box, content = window.outlet, window.outlet.children[0]
    made = [reference() for reference in window.made_widgets]
    assert all(live(w) for w in made)
    slider = next(w for w in made if isinstance(w, widgets.IntSlider))
    notice = next(w for w in made if isinstance(w, widgets.HTML) and w.value.startswith("a notice"))
    ending = {name: weakref.ref(w) for name, w in [
        ("content", content), ("window", window), ("tab", window.tab), ("figure", view.figure),
        ("slider", slider), ("layout", content.children[0].layout), ("notice", notice)]}
    tab = window.tab
    del view, window, content, made, slider, notice  # what the test holds would be in use
    tab.click_close()
    del tab
    settle()  # as the kernel's event loop does once it has handled the click
    assert section.tab_windows == [section.tab_windows[0]] and box.children == ()
    assert [name for name, reference in ending.items() if not closed(reference)] == []
    assert live(box) and live(section) and live(section.header) and live(section.main_outlet)
    assert live(shared) and live(shared.layout)  # the other tab still shows it
    assert live(later) and live(elsewhere)  # shown outside the closed tab
    assert live(other_interface) and live(other_interface.header)
    assert live(keeper.figure) and keeper.outlet.outlet.children != ()
    again = View(hobrick=section.hobrick)  # a view opened again builds anew in the freed box
    section.add_tab(again)
    assert section.tab_windows[-1].outlet is box and all(live(w) for w in box.children)


def page_shows(widget, views):
    """What the page tells the kernel as it adds or removes views of a counted widget."""
    widget.set_state({"_view_count": views})


@pytest.fixture
def shown_tab(seldane, section):
    """A closable tab that a page shows, with a counted widget (as a plotly figure is) in
    its view: weak references to its window, tab, figure and box content, by name (what
    the test held would stay in use)."""

    class View(seldane.TabViewable):
        def render(self):
            self.figure = widgets.HTML("figure")
            self.figure._view_count = 0
            self.set_content(widgets.VBox([self.figure]))

    section.add_tab(View(hobrick=section.hobrick), closable=False)
    section.add_tab(View(hobrick=section.hobrick))
    window = section.tab_windows[1]
    figure = window.viewable.figure
    for counted in (window.tab, figure):
        page_shows(counted, 1)
    return {name: weakref.ref(widget) for name, widget in
            [("window", window), ("tab", window.tab), ("figure", figure), ("content", window.outlet.children[0])]}


@pytest.mark.parametrize("let_go_first", ["tab", "figure"])
def test_a_tab_the_page_shows_closes_once_the_page_let_go(section, shown_tab, let_go_first):
    """Closed while the page still shows them, the widgets would answer the page's last
    messages with "No such comm": the tab leaves the section at once, its widgets close
    once the page has removed the view of every counted widget it showed there and the
    kernel has handled that message."""
    from quorvex.helper.closing import settle

    window, tab, figure, content = (shown_tab[name] for name in ("window", "tab", "figure", "content"))
    tab().click_close()
    settle()
    assert window() not in section.tab_windows and window().outlet.children == ()
    first, second = (tab, figure) if let_go_first == "tab" else (figure, tab)
    page_shows(first(), 0)
    settle()
    assert not closed(content) and not closed(figure) and not closed(tab)
    page_shows(second(), 2)  # another view of it elsewhere is no letting go
    settle()
    assert not closed(content)
    page_shows(second(), 0)
    settle()
    assert closed(content) and closed(figure) and closed(tab) and closed(window)


def test_a_reloaded_page_lets_go_by_one_view_less(shown_tab):
    """A page loaded again counts anew on top of what the kernel knew: one view less is enough."""
    from quorvex.helper.closing import settle

    tab, figure, content = (shown_tab[name] for name in ("tab", "figure", "content"))
    for counted in (tab, figure):
        page_shows(counted(), 2)
    tab().click_close()
    for counted in (tab, figure):
        page_shows(counted(), 1)
    settle()
    assert closed(content) and closed(tab)


def test_a_page_that_never_answers_leaves_the_closing_to_a_later_one(section, shown_tab, monkeypatch):
    from quorvex.helper import closing
    from quorvex.widgets import page_watchers

    window, tab, figure, content = (shown_tab[name] for name in ("window", "tab", "figure", "content"))
    tab().click_close()
    closing.settle()
    assert not closed(content)
    monkeypatch.setattr(page_watchers, "PAGE_ANSWER_SECONDS", 0.0)
    section.add_tab(type(window().viewable)(hobrick=section.hobrick))
    section.tab_windows[-1].tab.click_close()  # the next closing, of a tab the page never showed
    closing.settle()
    assert closed(content) and closed(figure) and closed(tab)



class NoColumnC(TabViewable):
    """A view that cannot handle the column c (which `AddColumn` adds)."""

    def render(self):
        if "c" in self.get_df().columns:
            raise ValueError("column c is not supported")
        self.set_title("No c")
        self.set_content(widgets.HTML("no column c"))


def shown_alone(section, window):
    """Whether `window` is the one tab marked active, and its box the one box shown."""
    return (section.active_window is window
            and [w for w in section.tab_windows if active(w)] == [window]
            and [w for w in section.tab_windows if not hidden(w.outlet)] == [window])


@pytest.mark.usefixtures("sync")
def test_a_tab_that_fails_when_selected_gives_way_to_the_next_tab_selected():
    """A view that fails to render once a step changed the frame shows its error in its own
    tab when its title is clicked; a click on another title then shows that tab alone."""
    from quorvex.wrangler import create_dataframe_ui

    df = frame()
    section = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    wrangler = section.hobrick.wrangler
    wrangler.open_view(NoColumnC)
    data, view = section.tab_windows
    front_end_click(data.tab._title_button)
    step = AddColumn(hobrick=section.hobrick)
    wrangler.display_transformation(step)
    step.execute()

    for _ in range(2):
        front_end_click(view.tab._title_button)
        assert shown_alone(section, view)
        assert "column c is not supported" in view.error_message
        front_end_click(data.tab._title_button)
        assert shown_alone(section, data)
