"""Helpers of the relation view tests: recorders standing for views, and widget tree walks."""
import ipywidgets
from widget_tree import find, walk  # noqa: F401  (the tests import them from here)


class Recorder:
    """Stands for a view of the module: records each call and returns a labelled widget."""

    def __init__(self, name):
        self.name = name
        self.calls = []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        widget = ipywidgets.HTML(self.name)
        widget.recorded_by = self.name
        return widget


def recorded(widget):
    """The names of the recorders whose widgets are shown below ``widget``, in order."""
    return [w.recorded_by for w in walk(widget) if hasattr(w, "recorded_by")]
