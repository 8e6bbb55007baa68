"""The rows of the glimpse table: ``GlimpseHeader()`` and one ``GlimpseRow`` per column.

A row shows the column's name (a button: ``on_click(callback)`` registers
``callback(row)``), its data type, its number and share of distinct values and
its number and share of missing values. While ``loading`` is true the figures
are estimates from a sample of ``sample_size`` rows and are marked so;
``set_unique_and_missings(...)`` puts the exact figures in.
"""

import html

import ipywidgets as widgets
from ipywidgets.widgets.widget_string import HTMLStyle
from traitlets import Bool

from quorvex.widgets.widget_button import Button
from quorvex.widgets.widget_core import Callbacks, share_between_views

__all__ = ["GlimpseHeader", "GlimpseRow"]

# The widths of the four columns where the box has room for them, and the least width each
# keeps where it has not: in a narrow box (a view in the interface, a narrow window) the
# columns give up width down to these, so that the figures stay inside the box instead of
# standing past its edge. The name column gives up its width first (the figures are what
# the row is read for), then the figures theirs. Both widths follow from the row's width
# alone (not from the padding of a button or a text), so every row and the header keep
# their columns aligned.
_WIDTHS = ("220px", "110px", "190px", "190px")
_MIN_WIDTHS = ("120px", "90px", "110px", "110px")


# Every row of every glimpse table has the same layouts and styles. Each is one
# widget shared by all rows: a table of 100 columns makes about 500 widgets
# instead of 1,400, and making widgets is most of a table's cost. A shared one
# stays open when a row that uses it is closed, for the rows still shown, and is the
# part of no view: no closing asks about it.
class _SharedLayout(widgets.Layout):
    def close(self):
        pass


class _SharedHTMLStyle(HTMLStyle):
    def close(self):
        pass


class _SharedButtonStyle(widgets.ButtonStyle):
    def close(self):
        pass


_shared = {}


def _shared_widget(key, make):
    widget = _shared.get(key)
    if widget is None or widget.comm is None:  # made anew if it was closed all the same
        widget = _shared[key] = share_between_views(make())
    return widget


def _layout(column=None):
    """The shared layout of a row (None), of its "name" column or of its "figures"."""
    if column is None:
        return _shared_widget("row", _SharedLayout)
    if column == "name":  # the row's width less the figures' and the margins of both widgets
        rest = f"calc(100% - {_FIGURES_WIDTH} - 4 * var(--jp-widgets-margin, 2px))"
        return _shared_widget(column, lambda: _SharedLayout(
            flex="0 0 auto", width=f"clamp({_MIN_WIDTHS[0]}, {rest}, {_WIDTHS[0]})", min_width=_MIN_WIDTHS[0]))
    return _shared_widget(column, lambda: _SharedLayout(
        flex=f"0 1 {_FIGURES_WIDTH}", width=_FIGURES_WIDTH, min_width=_FIGURES_MIN_WIDTH))


def _cell(value, column, css_class="quorvex-glimpse-cell"):
    return widgets.HTML(value, layout=_layout(column), style=_shared_widget("html", _SharedHTMLStyle),
                        _dom_classes=(css_class,))


# The data type and the two figures stand in one HTML widget, each in a span of its
# column's width: a widget fewer per figure, and one state change where the figures change.
# The spans stand in one flex line, so they never wrap to a line of their own; where the
# widget is narrower than the three widths, each span gives up width in proportion to its
# width, down to its least width (the widget has the same width in every row, so the
# figures of all rows stay under their header).
_FIGURES_WIDTH = f"{sum(int(w[:-2]) for w in _WIDTHS[1:])}px"
_FIGURES_MIN_WIDTH = f"{sum(int(w[:-2]) for w in _MIN_WIDTHS[1:])}px"


def _figures_html(texts):
    spans = "".join(f'<span class="quorvex-glimpse-figure" style="flex: 0 1 {w}; min-width: {m}; '
                    f'white-space: normal">{t}</span>' for t, w, m in zip(texts, _WIDTHS[1:], _MIN_WIDTHS[1:]))
    return f'<span style="display: flex; align-items: flex-start">{spans}</span>'


def _figures_cell(texts):
    return _cell(_figures_html(texts), "figures")


def _count_text(count, percent):
    try:
        return f"{int(count):,} ({float(percent):.1f}%)"
    except (TypeError, ValueError):
        return html.escape(f"{count} ({percent})")


class GlimpseHeader(widgets.HBox):
    """The header line of the glimpse table."""

    def __init__(self, **kwargs):
        kwargs.setdefault("layout", _layout())
        super().__init__(**kwargs)
        titles = ("Column", "Data type", "Unique values", "Missing values")
        self.children = [_cell(f"<b>{titles[0]}</b>", "name"), _figures_cell(f"<b>{t}</b>" for t in titles[1:])]
        self.add_class("quorvex-glimpse-header")


class GlimpseRow(widgets.HBox):
    """One column of the glimpse table."""

    loading = Bool(False)

    def __init__(self, name="", dtype="", unique_count=0, unique_percent=0.0, missings_count=0,
                 missings_percent=0.0, sample_size=10000, loading=False, **kwargs):
        kwargs.setdefault("layout", _layout())
        super().__init__(_dom_classes=("quorvex-glimpse-row",), loading=loading, **kwargs)
        self.name = name
        self.dtype = dtype
        self.sample_size = sample_size
        self.unique_count, self.unique_percent = unique_count, unique_percent
        self.missings_count, self.missings_percent = missings_count, missings_percent
        self._click_callbacks = Callbacks()
        # every widget is made with its final state: a change after it is made costs as much again
        self.name_button = Button(description=str(name), tooltip=f"Show the summary of {name}",
                                  layout=_layout("name"), style=_shared_widget("button", _SharedButtonStyle),
                                  on_click=lambda _: self.click(), _dom_classes=("quorvex-glimpse-name",))
        self._figures = _figures_cell(self._figure_texts())
        self.children = [self.name_button, self._figures]
        self.observe(lambda _: self._show_figures(), names="loading")

    def set_unique_and_missings(self, unique_count=None, unique_percent=None, missings_count=None,
                                missings_percent=None):
        self.unique_count, self.unique_percent = unique_count, unique_percent
        self.missings_count, self.missings_percent = missings_count, missings_percent
        self._show_figures()

    def _figure_texts(self):
        """The texts of the data type and the two figures."""
        mark = ""
        if self.loading:
            mark = (f'<span class="quorvex-glimpse-estimate" title="estimate from a sample of '
                    f'{self.sample_size:,} rows; exact figures follow">~ </span>')
        return (html.escape(str(self.dtype)), mark + _count_text(self.unique_count, self.unique_percent),
                mark + _count_text(self.missings_count, self.missings_percent))

    def _show_figures(self):
        self._figures.value = _figures_html(self._figure_texts())

    def on_click(self, callback, remove=False):
        """Register ``callback(row)`` for clicks on the row's name."""
        self._click_callbacks.register(callback, remove=remove)

    def click(self):
        self._click_callbacks(self)
