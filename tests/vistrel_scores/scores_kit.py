"""Helpers of the score view tests."""
from widget_tree import find, walk  # noqa: F401  (the tests import them from here)


class Recorder:
    """A stand-in progress bar that keeps every value it is given."""

    def __init__(self, *args, **kwargs):
        self.values = []

    @property
    def value(self):
        return self.values[-1] if self.values else 0.0

    @value.setter
    def value(self, v):
        self.values.append(v)


def recording_bar():
    """A progress bar widget that keeps every value it is given, its first one included."""
    import ipywidgets as widgets
    import traitlets

    class RecordingBar(widgets.FloatProgress):
        def __init__(self, **kwargs):
            self.values = []
            super().__init__(**kwargs)

        @traitlets.validate("value")
        def _validate_value(self, proposal):
            self.values.append(proposal["value"])
            return proposal["value"]

    return RecordingBar
