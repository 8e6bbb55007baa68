import ipywidgets as widgets
import pytest

from seldane_kit import Events, FakeOutlet, frame, manager


@pytest.fixture
def Counted(seldane):
    class Counted(seldane.TabViewable):
        def __init__(self, **kwargs):
            super().__init__(**kwargs)
            self.renders = 0

        def render(self):
            self.renders += 1
            self.set_content(widgets.HTML(str(self.renders)))

    return Counted


@pytest.fixture
def FakeWindow():
    from quorvex.helper.gui_outlets import Window

    class FakeWindow(FakeOutlet, Window):
        """A recording outlet that counts as a window of the package."""

    return FakeWindow


def test_renders_once_after_two_changes_and_two_selections(Counted):
    view = Counted()
    view.tab_got_selected()
    view.df_did_change()
    assert view.renders == 0  # a change alone renders nothing
    view.df_did_change()
    view.tab_got_selected()
    view.tab_got_selected()
    assert view.renders == 1


def test_selection_renders_without_the_life_cycle(Counted, events):
    view = Counted()
    view.outlet = FakeOutlet(events)
    view.df_did_change()
    view.tab_got_selected()
    assert events.names() == ["set_content"]  # no usage log, no show, no callbacks


def test_constructor_keeps_parent_tabs_out_of_kwargs(seldane, Counted):
    view = Counted(parent_tabs="section", hobrick=None, color="red")
    assert view.parent_tabs == "section" and view.kwargs == {"color": "red"}
    assert view._df_is_outdated is False
    with pytest.raises(ValueError, match="^TabViewable only accepts keyword arguments"):
        seldane.TabViewable("positional", parent_tabs="section")


def test_render_in_a_window_runs_the_full_life_cycle(Counted, FakeWindow, events):
    view, window = Counted(), FakeWindow(events)
    view.render_in(window)
    assert view.outlet is window and view.renders == 1
    assert events.names() == ["show_view", "set_content", "log_view", "show"]


def test_render_in_anything_else_adds_a_tab(Counted):
    class Section:
        calls = []

        def add_tab(self, *args, **kwargs):
            self.calls.append((args, kwargs))

    view, section = Counted(), Section()
    view.render_in(section)
    assert section.calls == [((view,), {})]  # closable by add_tab's default


def test_add_to_has_no_tab_branch(Counted, events):
    view = Counted()
    view.add_to(FakeOutlet(events))
    assert events.names()[0] == "push_view"


def test_set_content_marks_the_box(Counted):
    view = Counted()
    view.outlet = FakeOutlet()
    view.set_content()
    box = view.outlet.content
    assert type(box) is widgets.VBox and box.children == ()
    assert "quorvex-min-height-for-tab-viewables" in box._dom_classes


def test_displayed_as_cell_value_opens_wrangler_and_view_as_fixed_tabs(
    seldane, Counted, displayed, monkeypatch
):
    from quorvex.wrangler import Wrangler

    added = []

    class Section(seldane.TabSection):
        def add_tab(self, viewable, closable=True):
            added.append((viewable, closable))
            super().add_tab(viewable, closable=closable)

    monkeypatch.setattr(seldane, "TabSection", Section)  # looked up at display time
    hobrick = manager(frame())
    view = Counted(hobrick=hobrick)
    view._ipython_display_()
    (section,) = displayed
    assert isinstance(section, Section) and section.hobrick is hobrick
    (wrangler, first), (shown, second) = added
    assert isinstance(wrangler, Wrangler) and shown is view
    assert (first, second) == (False, False)
    assert wrangler.hobrick is hobrick and wrangler.parent_tabs is section
    assert hobrick.tab_section is section and hobrick.wrangler is wrangler
