"""Containers and layout: the window tab, space, the style sheet, the focus box and blocks."""
import ipywidgets as widgets
import pytest

from kit_events import front_end_click, recorder
import quorvex.widgets as kit
from quorvex.widgets.block_manager import Block
from quorvex.widgets.focus_box import FocusBox


def test_tab_click_close_and_title():
    calls, make = recorder()
    tab = kit.Tab(closable=True)
    tab.on_click(make("click"))
    tab.on_close(make("close"))
    tab.title = "Change <type>"
    assert tab.title == "Change <type>"
    front_end_click(tab._title_button)
    front_end_click(tab._close_button)
    assert calls == [("click", tab), ("close", tab)]
    assert len(kit.Tab(closable=False).children) == 1


def test_vspace_and_style_sheet():
    assert kit.VSpace("lg") is not kit.VSpace("lg")
    with pytest.raises(ValueError):
        kit.VSpace("huge")
    css = kit.BrowserCheck(object()).value
    for css_class in ("quorvex-hidden", "quorvex-tab-active", "quorvex-tab-header", "quorvex-ui",
                      "quorvex-min-height-for-tab-viewables", "quorvex-overflow-visible",
                      "quorvex-output-wrap-text", "quorvex-checkbox", "quorvex-glimpse-table",
                      "quorvex-pivot-html", "quorvex-new-column-name", "quorvex-button-secondary-outline",
                      "quorvex-show-ui-button", "quorvex-link"):
        assert "." + css_class in css
    assert ".quorvex-hidden { display: none" in css


def test_focus_box():
    inner = widgets.VBox()
    assert FocusBox([inner]).children == (inner,)


def test_a_render_box_closes_what_it_drops_but_its_own_parts_and_what_is_shown_elsewhere():
    from ipywidgets.widgets.widget import _instances

    import quorvex.helper.replaced  # noqa: F401  (the helpers close what a render box drops)
    from quorvex.helper.closing import settle

    box = kit.RenderBox()
    box.own = widgets.HTML("shown again later")
    shared = widgets.HTML("shown elsewhere too")
    elsewhere = widgets.VBox([shared])
    dropped = widgets.VBox([widgets.HTML("inner")])
    box.children = (box.own, dropped, shared)
    dropped = [dropped.model_id, dropped.children[0].model_id]  # nothing of the test's holds them
    box.children = (widgets.HTML("new"),)
    settle()  # as the kernel's event loop does once it has handled the change
    assert not set(dropped) & set(_instances)
    assert box.own.comm is not None and shared.comm is not None and elsewhere.comm is not None
    assert box.comm is not None and box.children[0].comm is not None
    box.children = (box.own,)
    assert box.own.comm is not None and box.own.layout.comm is not None


def test_block_tags_content_and_subclassing():
    class PlotCreatorBlock(Block):
        name = "Axis"

        def __init__(self, *args, plot_creator=None, focus_after_init=False, **kwargs):
            super().__init__(*args, **kwargs)
            self.plot_creator = plot_creator
            self.add_tag(type(self).__name__)

    block = PlotCreatorBlock(plot_creator="creator", layout=widgets.Layout(width="10px"), extra=1)
    assert block.tags == ["PlotCreatorBlock"] and block.block_kwargs == {"extra": 1}
    a, b = widgets.HTML("a"), widgets.HTML("b")
    block.set_content(a)
    assert block.children == (a,)
    block.set_content(a, b)
    assert block.children == (a, b)
