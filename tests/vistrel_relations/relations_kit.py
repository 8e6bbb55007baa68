"""Helpers of the relation view tests: recorders standing for views, and widget tree walks."""
import ipywidgets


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


def walk(widget):
    """Every widget below ``widget``, depth first, the widget itself first."""
    yield widget
    children = getattr(widget, "children", ())
    for child in children if isinstance(children, (tuple, list)) else ():
        yield from walk(child)


def find(widget, cls):
    return [w for w in walk(widget) if isinstance(w, cls)]


def recorded(widget):
    """The names of the recorders whose widgets are shown below ``widget``, in order."""
    return [w.recorded_by for w in walk(widget) if hasattr(w, "recorded_by")]
