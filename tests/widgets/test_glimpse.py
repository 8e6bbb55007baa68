"""The glimpse rows share their layouts and styles: closing some rows, or every widget,
never leaves a row shown with a closed layout or style."""
import pytest
from ipywidgets.widgets.widget import _instances
from weftpane import close_widget_tree

from quorvex.widgets import GlimpseHeader, GlimpseRow


def row(name):
    return GlimpseRow(name=name, dtype="int64", unique_count=1, unique_percent=50.0, missings_count=0,
                      missings_percent=0.0)


def open_parts(widget):
    """Every layout and style below ``widget`` is open (a closed one has no comm)."""
    stack = [widget]
    while stack:
        w = stack.pop()
        for part in (getattr(w, "layout", None), getattr(w, "style", None)):
            if part is not None:
                assert part.comm is not None, (w, part)
        stack.extend(getattr(w, "children", ()))
    return True


def every_new_widget(closed, before):
    for key in set(_instances) - before:
        _instances[key].close()


@pytest.mark.parametrize("close", [
    pytest.param(lambda closed, before: close_widget_tree(*closed), id="a table's tree"),
    pytest.param(lambda closed, before: [w.close() for w in closed], id="the rows alone"),
    pytest.param(every_new_widget, id="every widget made since"),
])
def test_closing_rows_leaves_the_other_rows_whole(close):
    before = set(_instances)
    kept, closed = row("kept"), [GlimpseHeader(), row("closed")]
    close(closed, before)
    assert open_parts(kept)
    assert open_parts(GlimpseHeader()) and open_parts(row("new"))
