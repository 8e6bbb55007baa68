"""The usage log of quorvex: what the user did and which errors were caught.

``log_action``, ``log_view``, ``log_error`` and ``log_jupyter_action`` record an
entry in ``usage_log`` and on the Python logger "quorvex.usage"; none of them
ever raises. This module imports nothing of quorvex but the error texts, so the widget
kit and the helpers (``quorvex.helper`` hands these names on) both build on it.
"""

import logging

from quorvex._error_text import exception_line

__all__ = ["NewestEntries", "UsageLog", "usage_log", "log_action", "log_view", "log_error", "log_jupyter_action"]

_usage_logger = logging.getLogger("quorvex.usage")


class NewestEntries(list):
    """A list that keeps only its newest ``max_entries`` entries as it is appended to."""

    max_entries = 1000

    def append(self, entry):
        super().append(entry)
        overflow = len(self) - self.max_entries
        if overflow > 0:
            del self[:overflow]


class UsageLog(NewestEntries):
    """The in-memory record of usage-log calls, for tests and inspection.

    Entries are tuples ``(function name, category, origin, description, details)``.
    The origin is kept as text: a text origin as given, an object as its class
    name; an ``error`` detail is kept as "ExceptionType: message" (``exception_line``:
    a long message cut, an unreadable one said to be so). Only the newest
    ``max_entries`` entries are kept.
    """


usage_log = UsageLog()


def _origin_text(origin):
    if isinstance(origin, str):
        return origin
    if isinstance(origin, type):
        return origin.__name__
    return type(origin).__name__


def _record(function_name, category, origin, description, details):
    try:
        origin_text = _origin_text(origin)
        details = dict(details)
        if isinstance(details.get("error"), BaseException):
            details["error"] = exception_line(details["error"])
        usage_log.append((function_name, category, origin_text, description, details))
        if _usage_logger.isEnabledFor(logging.INFO):
            _usage_logger.info("%s %s | %s | %s | %r", function_name, category, origin_text, description, details)
    except BaseException:
        pass  # the usage log never disturbs the caller


def log_action(category=None, origin=None, description=None, /, *_extra, **details):
    """Record a user action. Detail keys may be any text; never raises."""
    _record("log_action", category, origin, description, details)


def log_view(category=None, origin=None, description=None, /, *_extra, **details):
    """Record that a view was rendered; never raises."""
    _record("log_view", category, origin, description, details)


def log_error(category=None, origin=None, description=None, /, *_extra, error=None, **details):
    """Record an error that was caught (``error=`` the exception, if any); never raises."""
    if error is not None:
        details["error"] = error
    _record("log_error", category, origin, description, details)


def log_jupyter_action(category=None, origin=None, description=None, /, *_extra, **details):
    """Record a notebook event (a frame display); never raises."""
    _record("log_jupyter_action", category, origin, description, details)
