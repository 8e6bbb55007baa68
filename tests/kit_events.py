"""Helpers of the kit's tests: recording callbacks and delivering front-end events."""


def recorder():
    """``(calls, make)``: ``make(name)`` is a callback that appends ``(name, widget)`` to ``calls``."""
    calls = []

    def make(name):
        return lambda widget: calls.append((name, widget))

    return calls, make


def front_end_click(button):
    """Deliver a click the way the front end does (a custom comm message)."""
    button._handle_button_msg(None, {"event": "click"}, [])


def page_of(select):
    """What the page of a kit select shows now: ``(inner, entries, chosen)``, the widget that
    speaks to the page, its (key, label) entries in the order shown and the keys shown as
    chosen. Taken before the kernel changes the options, it stands for a page that has not
    heard of the change yet."""
    inner = getattr(select, "_dropdown", None) or getattr(select, "_list", None) or select
    if hasattr(inner, "groups"):
        entries = [(option["key"], option["label"]) for group in inner.groups for option in group["options"]]
    else:
        entries = [tuple(entry) for entry in inner.entries]
    return inner, entries, set(inner.chosen)


def front_end_pick(select, *labels, page=None):
    """Choose the options of ``labels`` as the page sends it (a click, or a Ctrl-click of
    several in a list, that replaces the choice): on the page ``page`` (``page_of`` taken
    earlier) or on the page as it is now. Returns the page as it shows the choice then,
    until it hears from the kernel."""
    inner, entries, chosen = page or page_of(select)
    now = {next(key for key, label in entries if label == wanted) for wanted in labels}
    content = {"type": "pick", "picked": sorted(now - chosen), "dropped": sorted(chosen - now)}
    inner._handle_custom_msg(content, [])
    return inner, entries, now
