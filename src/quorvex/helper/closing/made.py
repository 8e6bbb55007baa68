"""The widgets made for a tab or a cell's view: a tab closes what was made for it and is
shown nowhere else (a notice that a render replaced, an unused indicator), also what the
jobs it submitted and the callbacks of its widgets make later."""

import contextlib
import contextvars
import functools
import weakref

import ipywidgets as widgets

__all__ = ["MadeWidgets", "widgets_made_for", "making_widgets_for", "for_the_tab_of_now", "and_made_for"]


# Who the widgets made now are for: a list that collects weak references to them (a
# tab's `made_widgets`), or None. A job submitted with `execute_asynchronously` runs in
# the context of its submission, so what a view makes in the background is its own too.
widgets_made_for = contextvars.ContextVar("quorvex_widgets_made_for", default=None)


def _note_made_widget(widget):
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


def for_the_tab_of_now(function):
    """``function``, which runs later (the loader of an inner tab or toggle that the user
    opens, a job of the background worker), making its widgets for the tab that the
    widgets made now are for: the tab closes them, and a run that ends after the tab
    has closed closes them itself."""
    collector = widgets_made_for.get()
    if collector is None:
        return function

    @functools.wraps(function)
    def run(*args, **kwargs):
        with making_widgets_for(collector):
            return function(*args, **kwargs)

    return run


def and_made_for(roots):
    """``roots``, widgets, and the open widgets made for them (a view called from a cell, see
    ``MadeWidgets``)."""
    return list(roots) + [widget for root in roots if isinstance(getattr(root, "made_widgets", None), MadeWidgets)
                          for widget in (reference() for reference in root.made_widgets)
                          if widget is not None and widget.comm is not None]


def _install_callback_wrapper():
    from quorvex.widgets.widget_core import wrap_registered_callbacks

    wrap_registered_callbacks(for_the_tab_of_now)  # a view's clicks and choices make widgets for its tab


_install_callback_wrapper()
