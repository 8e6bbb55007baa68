"""Small doubles and a tiny transformation shared by the seldane tests."""
import pandas as pd

from quorvex.helper import DF_NEW, DF_OLD
from quorvex.helper.seldane import Transformation


class Events(list):
    def names(self):
        return [event[0] for event in self]


class FakeOutlet:
    """An outlet that records every call in order; `does_display` answers `displays`."""

    def __init__(self, events=None, displays=True, visible=True):
        self.events = events if events is not None else Events()
        self.displays, self.visible = displays, visible
        self.content = self.title = None

    def _note(self, *event):
        self.events.append(event)

    def show_view(self, viewable):
        self._note("show_view", viewable)

    def push_view(self, viewable):
        self._note("push_view", viewable)

    def show(self):
        self._note("show")

    def set_title(self, title):
        self.title = title
        self._note("set_title", title)

    def set_content(self, widget):
        self.content = widget
        self._note("set_content", widget)

    def hide(self):
        self._note("hide")

    def does_display(self, viewable):
        self._note("does_display", viewable)
        return self.displays

    def is_visible(self):
        self._note("is_visible")
        return self.visible


class AddColumn(Transformation):
    """Adds the column c = a * factor under the new frame name."""

    factor = 2

    def render(self):
        self.set_title("Add column")
        self.set_content(self.rename_df_group)

    def get_code(self):
        return f"""
            {DF_NEW} = {DF_OLD}.assign(c={DF_OLD}["a"] * {self.factor})
        """

    def get_description(self):
        return "<b>Add</b> column c"


def frame():
    return pd.DataFrame({"a": [1, 2, 3], "b": ["x", "y", "z"]})


def manager(df, name="df", **more_symbols):
    from quorvex.hobrick import Hobrick

    return Hobrick(df, symbols={name: df, **more_symbols}, df_name=name)
