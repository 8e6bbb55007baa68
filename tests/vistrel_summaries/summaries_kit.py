"""Helpers of the column summary tests."""
import re
from widget_tree import find, walk  # noqa: F401  (the tests import them from here)


def tabs_of(summary):
    """The tab container of a column summary (hint, then the layout's outlet holding the tabs)."""
    _, layout = summary.children
    (tabs,) = layout.children
    return tabs


def page(summary, title):
    """The content of the tab `title`, built by selecting the tab."""
    tabs = tabs_of(summary)
    index = tabs.titles.index(title)
    tabs.selected_index = index
    (content,) = tabs.children[index].children
    return content


def texts(widget):
    import ipywidgets as widgets

    return [w.value for w in find(widget, widgets.HTML)]


def cell_css(styler, row, column):
    """The CSS properties of one cell, in the order the Styler applies them."""
    styler._compute()
    return styler.ctx[(row, column)]


def bar_width(styler, row, column):
    """The width (percent) of the bar drawn in a cell, or None without a bar."""
    for prop, value in cell_css(styler, row, column):
        if prop == "background" and "linear-gradient" in value:
            return float(re.findall(r"([\d.]+)%", value)[-1])
    return None


def background(styler, row, column):
    """The cell's background colour as the last rule sets it."""
    colors = [value for prop, value in cell_css(styler, row, column) if prop == "background-color"]
    return colors[-1] if colors else None
