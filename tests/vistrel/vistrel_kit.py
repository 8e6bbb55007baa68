"""Helpers of the exploratory view tests."""


def walk(widget):
    """Every widget below ``widget``, depth first, the widget itself first."""
    yield widget
    children = getattr(widget, "children", ())
    for child in children if isinstance(children, (tuple, list)) else ():
        yield from walk(child)


def find(widget, cls):
    return [w for w in walk(widget) if isinstance(w, cls)]
