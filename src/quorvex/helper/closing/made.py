"""The widgets made for a tab or a cell's view: a tab closes what was made for it and is
shown nowhere else (a notice that a render replaced, an unused indicator), also what the
jobs it submitted and the callbacks of its widgets make later (see ``ending``'s
``for_the_tab_of_now``); and the widgets a build made (``noting_a_build``)."""

import contextlib
import contextvars
import weakref

import ipywidgets as widgets

from quorvex._interrupts import held_off

__all__ = ["MadeWidgets", "widgets_made_for", "making_widgets_for", "and_made_for",
           "noting_a_build", "building_now"]


# Who the widgets made now are for: a list that collects weak references to them (a
# tab's `made_widgets`), or None. A job submitted with `execute_asynchronously` runs in
# the context of its submission, so what a view makes in the background is its own too.
widgets_made_for = contextvars.ContextVar("quorvex_widgets_made_for", default=None)


# The builds under way (see ``noting_a_build``), innermost last: each notes every widget made
# while it runs, in its own list, whoever the widgets are for.
_builds = contextvars.ContextVar("quorvex_builds", default=())


class _Build(list):
    """Weak references to the widgets a build made; ``done`` once it ended either way (a job
    it submitted that runs later notes nothing in it then)."""

    done = False


def _note_made_widget(widget):
    for build in _builds.get():
        if not build.done:
            build.append(weakref.ref(widget))
    collector = widgets_made_for.get()
    if collector is not None:
        if len(collector) >= 256 and not len(collector) % 256:  # forget widgets that are gone
            collector[:] = [reference for reference in collector if reference() is not None]
        collector.append(weakref.ref(widget))


def _install_construction_hook():
    previous = widgets.Widget._widget_construction_callback
    if getattr(previous, "_quorvex_notes_made_widgets", False):
        return

    def widget_constructed(widget):
        with held_off():  # a widget is noted whole: one a build made and did not note would stay open
            _note_made_widget(widget)
        if previous is not None:
            previous(widget)

    widget_constructed._quorvex_notes_made_widgets = True
    widgets.Widget.on_widget_constructed(widget_constructed)


_install_construction_hook()


class MadeWidgets(list):
    """Weak references to the widgets made for a tab. Once the tab has closed,
    ``close_late`` closes what is made for it afterwards; until then it is None."""

    close_late = None


@contextlib.contextmanager
def making_widgets_for(collector):
    """Note every widget made inside the block (and in the jobs it submits) in
    ``collector``, a list, as a weak reference. A tab closes what was made for it and
    is shown nowhere else (a notice that a render replaced, an unused indicator).
    A block that ends after the tab has closed closes what was made for it since."""
    token = widgets_made_for.set(collector)
    try:
        yield collector
    finally:
        widgets_made_for.reset(token)
        close_late = getattr(collector, "close_late", None)
        if close_late is not None:
            late = [reference() for reference in collector]
            close_late(*[widget for widget in late if widget is not None and widget.comm is not None])


@contextlib.contextmanager
def noting_a_build():
    """Note, as weak references in the list it yields, every widget made inside the block
    (and in the jobs and callbacks run inline meanwhile), in whatever builds enclose it too.
    See ``quorvex.helper.closing.ending.building``, which closes them when the build fails."""
    build = _Build()
    token = _builds.set((*_builds.get(), build))
    try:
        yield build
    finally:
        build.done = True
        _builds.reset(token)


def building_now():
    """Whether a build is under way here (see ``noting_a_build``): what is made now is its own."""
    return any(not build.done for build in _builds.get())


def and_made_for(roots):
    """``roots``, widgets, and the open widgets made for them (a view called from a cell, see
    ``MadeWidgets``)."""
    return list(roots) + [widget for root in roots if isinstance(getattr(root, "made_widgets", None), MadeWidgets)
                          for widget in (reference() for reference in root.made_widgets)
                          if widget is not None and widget.comm is not None]
