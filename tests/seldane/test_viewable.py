import ipywidgets as widgets
import pytest

from seldane_kit import FakeOutlet, frame, manager


@pytest.fixture
def View(seldane):
    class View(seldane.Viewable):
        def render(self, *args, **kwargs):
            self.outlet.events.append(("render", args, kwargs))
            self.set_title("A view")
            self.set_content(widgets.HTML("x"))

    return View


class TestConstruction:
    def test_positional_argument_names_the_most_derived_class(self, seldane):
        class Vantreel(seldane.Viewable):
            pass

        with pytest.raises(ValueError) as error:
            Vantreel(frame())
        assert str(error.value) == "Vantreel only accepts keyword arguments, e.g. Vantreel(df=df)"

    def test_df_that_is_no_frame(self, seldane):
        with pytest.raises(ValueError) as error:
            seldane.Viewable(df=[1, 2])
        assert str(error.value) == (
            "The df keyword-argument needs to be a pandas.DataFrame or None but it is a <class 'list'>"
        )

    def test_a_frame_gets_its_own_manager_over_the_given_symbols(self, seldane):
        df, given = frame(), manager(frame())
        symbols = {"sales": df}
        view = seldane.Viewable(df=df, symbols=symbols, hobrick=given, color="red")
        assert view.hobrick is not given
        assert view.hobrick.symbols is symbols
        assert view.hobrick.get_current_df_name() == "sales"
        assert view.kwargs == {"color": "red"}
        assert not hasattr(view, "symbols")

    def test_without_frame_the_given_manager_is_kept(self, seldane):
        given = manager(frame())
        assert seldane.Viewable(hobrick=given, symbols={"x": 1}).hobrick is given
        bare = seldane.Viewable()
        assert bare.hobrick is None
        with pytest.raises(seldane.QuorvexError, match="does not have a DataframeManager"):
            bare.get_df()

    def test_unplaced_viewables_share_one_placeholder_and_have_their_own_spacer(self, seldane):
        a, b = seldane.Viewable(), seldane.Viewable()
        assert a.outlet is b.outlet is seldane.Viewable.outlet
        assert a.spacer is not b.spacer

    def test_symbols_default_is_one_shared_object(self, seldane, monkeypatch):
        import quorvex.hobrick

        seen = []

        class Spy:
            def __init__(self, df, symbols):
                seen.append(symbols)

        monkeypatch.setattr(quorvex.hobrick, "Hobrick", Spy)  # imported at each construction
        seldane.Viewable(df=frame())
        seldane.Viewable(df=frame())
        assert seen[0] == {} and seen[0] is seen[1]


class TestRenderLifecycle:
    def test_render_in_order(self, View, events):
        outlet = FakeOutlet(events)
        view = View()
        view.on_did_render(lambda v: events.append(("callback", v)))
        view.render_in(outlet, 1, key="k")
        assert view.outlet is outlet
        assert events.names() == ["show_view", "render", "set_title", "set_content", "log_view", "callback", "show"]
        assert events[1] == ("render", (1,), {"key": "k"})
        assert events[4] == ("log_view", "views", view, "render view")
        assert events[5] == ("callback", view)

    def test_add_to_pushes_and_push_keyword_rules(self, View, events):
        view = View()
        view.add_to(FakeOutlet(events))
        view.render_in(FakeOutlet(events), push=True)
        assert [e for e in events.names() if e in ("push_view", "show_view")] == ["push_view", "push_view"]
        with pytest.raises(TypeError):
            view.add_to(FakeOutlet(events), push=False)

    def test_render_failure_shows_the_error_and_skips_log_and_callbacks(self, seldane, events):
        class Broken(seldane.Viewable):
            pass  # render not overridden

        class ErrorOutlet(FakeOutlet):
            def show_error_modal(self, message_html):
                self.events.append(("error_modal", message_html))

        outlet, view = ErrorOutlet(events), Broken()
        view.on_did_render(lambda v: events.append(("callback",)))
        with pytest.raises(NotImplementedError):
            view.render_in(outlet)
        assert view.outlet is outlet
        # the user sees the error in the shown outlet; the caller still gets the exception
        assert events.names() == ["show_view", "error_modal", "show"]
        assert "NotImplementedError" in events[1][1]

    def test_update_only_while_displayed(self, View, events):
        view = View()
        view.render_in(FakeOutlet(events))
        view.outlet.displays = False
        del events[:]
        view.update()
        assert events.names() == ["does_display"]
        view.outlet.displays = True
        del events[:]
        view.update()
        assert events.names() == ["does_display", "render", "set_title", "set_content", "log_view"]  # no show_view, no show

    def test_removed_callback_is_not_called(self, View, events):
        calls = []
        view = View()
        view.on_did_render(calls.append)
        view.render_in(FakeOutlet(events))
        view.on_did_render(calls.append, remove=True)
        view.update()
        assert calls == [view]

    def test_set_content_is_one_box_and_ignores_keywords(self, seldane):
        view, a, b = seldane.Viewable(), widgets.HTML("a"), widgets.HTML("b")
        view.outlet = FakeOutlet()
        view.set_content(a, b, x=1)
        assert type(view.outlet.content) is widgets.VBox
        assert view.outlet.content.children == (a, b)
        view.set_content()
        assert view.outlet.content.children == ()

    def test_is_visible_asks_the_outlet_only_when_displayed(self, seldane):
        view = seldane.Viewable()
        view.outlet = FakeOutlet(displays=False)
        assert view.is_visible() is False
        assert view.outlet.events.names() == ["does_display"]
        view.outlet = FakeOutlet(displays=True, visible=False)
        assert view.is_visible() is False
        assert view.outlet.events.names() == ["does_display", "is_visible"]


def test_plain_python_subclass_overrides_reach_the_life_cycle(seldane, events):
    """Internal calls go through the instance: overriding a private step takes effect."""

    class Custom(seldane.Viewable):
        def render(self):
            events.append(("render",))

        def _start_render_lifecycle(self, *args, **kwargs):
            events.append(("custom lifecycle",))
            super()._start_render_lifecycle(*args, **kwargs)

    Custom().render_in(FakeOutlet(events))
    assert events.names() == ["show_view", "custom lifecycle", "render", "log_view", "show"]
