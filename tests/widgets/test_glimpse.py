"""The glimpse rows share their layouts and styles: closing some rows, or every widget,
never leaves a row shown with a closed layout or style."""
import ipywidgets as widgets
import pytest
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


@pytest.mark.parametrize("close", [
    pytest.param(lambda closed: close_widget_tree(*closed), id="a table's tree"),
    pytest.param(lambda closed: [w.close() for w in closed], id="the rows alone"),
    pytest.param(lambda closed: widgets.Widget.close_all(), id="every widget"),
])
def test_closing_rows_leaves_the_other_rows_whole(close):
    kept, closed = row("kept"), [GlimpseHeader(), row("closed")]
    close(closed)
    assert open_parts(kept)
    assert open_parts(GlimpseHeader()) and open_parts(row("new"))
