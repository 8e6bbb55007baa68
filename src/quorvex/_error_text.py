"""An error as text the user can read: the one way quorvex turns an exception into
what it shows, logs or writes as a traceback.

An exception's text comes from its own code (``__str__``), which may raise anything
(KeyboardInterrupt too), give something that is no text, or give megabytes. None of
these functions ever raises: an unreadable text is said to be so, next to the
exception's type, and a long text is cut to its start, after a word on its length
(read first, where a box shows only the start). The texts
are plain; what goes into HTML is escaped by the caller.

This module imports nothing of quorvex, so the usage log and the helpers build on it.
"""

import sys
import traceback

__all__ = ["MESSAGE_LIMIT", "readable_text", "exception_text", "exception_line", "traceback_text"]

# the longest text of one error that is shown whole
MESSAGE_LIMIT = 1000

UNREADABLE = "(the text of this error could not be read)"

_CAUSE = "\nThe above exception was the direct cause of the following exception:\n\n"
_CONTEXT = "\nDuring handling of the above exception, another exception occurred:\n\n"


def _shortened(text, limit):
    if limit is None or len(text) <= limit:
        return text
    return f"(the text has {len(text):,} characters; the first {limit:,} follow) {text[:limit]} ..."


def readable_text(value, limit=MESSAGE_LIMIT, unreadable=UNREADABLE):
    """``str(value)``, cut to ``limit`` characters (None: whole), or ``unreadable``
    when that raises or gives no text."""
    try:
        text = str(value)
        if not isinstance(text, str):
            return unreadable
        return _shortened(str.__str__(text), limit)  # a str subclass's own methods are not used
    except BaseException:
        return unreadable


def exception_text(exception, limit=MESSAGE_LIMIT):
    """The text of ``exception`` (its ``str``), as ``readable_text`` gives it."""
    return readable_text(exception, limit)


def _type_name(exception):
    try:
        name = type.__dict__["__name__"].__get__(type(exception))
        return name if isinstance(name, str) else "Exception"
    except BaseException:
        return "Exception"


def exception_line(exception, limit=MESSAGE_LIMIT):
    """``"TypeName: text"`` of ``exception`` (the bare name of its class)."""
    return f"{_type_name(exception)}: {exception_text(exception, limit)}"


def _notes(exception, limit):
    try:
        notes = exception.__dict__.get("__notes__")
        if not isinstance(notes, (list, tuple)):
            return []
        return [readable_text(note, limit, "(a note that could not be read)") + "\n" for note in notes]
    except BaseException:
        return []


def _chain(exception):
    """``exception`` and the exceptions it was raised from or during, newest first, each
    with the sentence that links it to the one after it in the traceback."""
    chain, seen, link = [], set(), None
    while isinstance(exception, BaseException) and id(exception) not in seen:
        seen.add(id(exception))
        chain.append((exception, link))
        if exception.__cause__ is not None:
            exception, link = exception.__cause__, _CAUSE
        elif exception.__context__ is not None and not exception.__suppress_context__:
            exception, link = exception.__context__, _CONTEXT
        else:
            break
    return chain


def traceback_text(exception=None, limit=MESSAGE_LIMIT):
    """The traceback of ``exception`` (default: the exception being handled, as
    ``traceback.format_exc()``), with the exceptions it was raised from or during: the
    frames as Python prints them, each error as ``exception_line`` gives it."""
    if exception is None:
        exception = sys.exception()
        if exception is None:
            return "NoneType: None\n"
    try:
        parts = []
        for error, link in reversed(_chain(exception)):
            if error.__traceback__ is not None:
                parts.append("Traceback (most recent call last):\n")
                parts.extend(traceback.format_tb(error.__traceback__))
            parts.append(exception_line(error, limit) + "\n")
            parts.extend(_notes(error, limit))
            if link is not None:
                parts.append(link)
        return "".join(parts)
    except BaseException:
        return exception_line(exception, limit) + "\n"
