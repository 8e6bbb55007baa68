"""Walks over a tree of ipywidgets, shared by the tests of the views."""


def walk(widget):
    """Every widget below ``widget``, depth first, the widget itself first."""
    yield widget
    children = getattr(widget, "children", ())
    for child in children if isinstance(children, (tuple, list)) else ():
        yield from walk(child)


def find(widget, cls):
    """The widgets below ``widget`` (itself included) that are instances of ``cls``, depth first."""
    return [w for w in walk(widget) if isinstance(w, cls)]
