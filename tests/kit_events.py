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
