"""A closing goes on past a widget whose ending fails: a plotly figure whose construction the
kernel's Interrupt stopped after it opened lacks its traces or its layout, and letting go of it
raised, which dropped every widget the closing would have ended after it, open for good. The
kernel's Interrupt landing in such a closing stops it, and what it had not ended closes at the
next settle."""
import ipywidgets as widgets
import pytest

from quorvex.helper import closing
from quorvex.helper.closing import settling


def letting_go_fails_for(model_id):
    """``settling.let_go``, raising for the widget ``model_id`` as for a figure that lacks its traces."""
    let_go = settling.let_go

    def letting_go(owner):
        if getattr(owner, "_model_id", None) == model_id:
            raise AttributeError("'FigureWidget' object has no attribute '_data_objs'")
        let_go(owner)

    return letting_go


def test_a_widget_that_fails_to_end_leaves_the_others_to_close(monkeypatch):
    import quorvex._usage_log as usage_log

    parts = [widgets.HTML(f"part {number}") for number in range(6)]
    box = widgets.VBox(parts)
    failing = parts[1].model_id  # by its id: a test that holds a widget keeps it in use
    ids = [box.model_id, *(part.model_id for part in parts)]
    close_widget, logged = settling.close_widget, []

    def closing_fails(widget):
        close_widget(widget)
        if widget._model_id == failing:
            raise AttributeError("'FigureWidget' object has no attribute '_data_objs'")

    monkeypatch.setattr(settling, "close_widget", closing_fails)
    monkeypatch.setattr(settling, "let_go", letting_go_fails_for(failing))
    monkeypatch.setattr(usage_log, "log_error", lambda *args, **kwargs: logged.append((args, kwargs)))
    closing.close_widget_tree(box)
    del box, parts
    closing.settle()  # one settle: the widgets after the failing one close in it too
    assert [model_id for model_id in ids if model_id in widgets.Widget.widgets] == []
    assert any("_data_objs" in str(kwargs.get("error")) for _, kwargs in logged)


def test_an_interrupt_while_a_widget_closes_whose_letting_go_fails_leaves_none_open(monkeypatch):
    import quorvex._usage_log as usage_log

    parts = [widgets.HTML(f"part {number}") for number in range(6)]
    box = widgets.VBox(parts)
    interrupted = parts[1].model_id
    ids = [box.model_id, *(part.model_id for part in parts)]

    def interrupt_while_closing(widget):  # the Interrupt lands once the widget closed, before it is let go of
        widget.close()
        if widget._model_id == interrupted:
            raise KeyboardInterrupt

    monkeypatch.setattr(settling, "close_widget", interrupt_while_closing)
    monkeypatch.setattr(settling, "let_go", letting_go_fails_for(interrupted))
    monkeypatch.setattr(usage_log, "log_error", lambda *args, **kwargs: None)
    closing.close_widget_tree(box)
    del box, parts
    with pytest.raises(KeyboardInterrupt):  # the Interrupt goes on, as the kernel raised it
        closing.settle()
    closing.settle()  # the cell's end: what the Interrupt stopped the closing before
    assert [model_id for model_id in ids if model_id in widgets.Widget.widgets] == []
