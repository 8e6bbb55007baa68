"""An error as text the user can read: the one way quorvex turns an exception into
what it shows, logs or writes as a traceback.

An exception's text comes from its own code (``__str__``), which may raise anything
(KeyboardInterrupt too), give something that is no text, or give megabytes. None of
these functions ever raises: an unreadable text is said to be so, next to the
exception's type, and a long text is cut to its start, after a word on its length
(read first, where a box shows only the start); of a syntax error's long line of code,
the part around the error is shown. The texts are plain; what goes into HTML is
escaped by the caller.

This module imports nothing of quorvex, so the usage log and the helpers build on it.
"""

import sys
import traceback

__all__ = ["MESSAGE_LIMIT", "readable_text", "exception_text", "exception_line", "exception_lines", "traceback_text",
           "without_frames"]

# the longest text of one error that is shown whole
MESSAGE_LIMIT = 1000

UNREADABLE = "(the text of this error could not be read)"

_CAUSE = "\nThe above exception was the direct cause of the following exception:\n\n"
_CONTEXT = "\nDuring handling of the above exception, another exception occurred:\n\n"


def _shortened(text, limit):
    if limit is None or len(text) <= limit:
        return text
    return f"(the text has {len(text):,} characters; the first {limit:,} follow) {text[:limit]} ..."


def readable_text(value, limit=MESSAGE_LIMIT, unreadable=UNREADABLE, convert=str):
    """``str(value)`` (or ``convert(value)``), cut to ``limit`` characters (None: whole),
    or ``unreadable`` when that raises or gives no text."""
    try:
        text = convert(value)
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


def _last_lines(exception, limit):
    """The lines that end the traceback of ``exception``, as Python writes them: its type
    and text (the type alone when the text is empty); for a syntax error, the place of
    the error, the line of code and a caret under the part in error, then its message."""
    if isinstance(exception, SyntaxError):
        try:
            return _syntax_error_lines(exception, limit)
        except BaseException:
            pass
    text = exception_text(exception, limit)
    return f"{_type_name(exception)}: {text}\n" if text else f"{_type_name(exception)}\n"


def _syntax_error_lines(error, limit):
    # read from the error itself: a subclass's own attributes of these names are not used
    names = ("filename", "lineno", "text", "offset", "end_offset", "msg")
    filename, lineno, text, offset, end_offset, message = (SyntaxError.__dict__[name].__get__(error) for name in names)
    lines, suffix = [], ""
    if lineno is not None:
        where = "<string>" if filename is None or _is_empty_text(filename) else readable_text(filename, limit)
        lines.append(f'  File "{where}", line {readable_text(lineno, limit)}\n')
    elif filename is not None:
        suffix = f" ({readable_text(filename, limit)})"
    if isinstance(text, str):
        lines += _code_lines(str.__str__(text), offset, end_offset, limit)
    message = "<no detail available>" if message is None or _is_empty_text(message) else readable_text(message, limit)
    lines.append(f"{_type_name(error)}: {message}{suffix}\n")
    return "".join(lines)


def _is_empty_text(value):
    return isinstance(value, str) and str.__len__(value) == 0


def _code_lines(text, offset, end_offset, limit):
    """The line of code of a syntax error, without its indentation, and a caret line that
    marks columns ``offset`` to ``end_offset`` (counted from 1 in ``text``). A line longer
    than ``limit`` is shown as the part of it around the error."""
    line = text.rstrip("\n")
    code = line.lstrip(" \n\f")
    spaces = len(line) - len(code)
    start = end = None
    if type(offset) is int:
        if type(end_offset) is not int or end_offset == 0:
            end_offset = offset
        if offset == end_offset or end_offset == -1:
            end_offset = offset + 1
        start, end = offset - 1 - spaces, end_offset - 1 - spaces
    head = tail = ""
    if limit is not None and len(code) > limit:
        first = max(0, min((start or 0) - limit // 2, len(code) - limit))
        head = "... " if first else ""
        tail = " ..." if first + limit < len(code) else ""
        code = code[first:first + limit]
        if start is not None:
            start, end = start - first, end - first
    lines = [f"    {head}{code}{tail}\n"]
    if start is not None and start >= 0:
        # the caret stands under the code (tabs are kept, so that it lines up) and reaches
        # no further than just past its end
        before = "".join(c if c.isspace() else " " for c in code[:start])
        carets = max(1, min(end - start, len(code) + 1 - len(before)))
        lines.append(f"    {' ' * len(head)}{before}{'^' * carets}\n")
    return lines


def _notes(exception, limit):
    """The notes added to ``exception``, as Python writes them: each note of a list of
    them, or else the one object that stands there as its ``repr``."""
    try:
        notes = exception.__dict__.get("__notes__")
        if notes is None:
            return []
        if not isinstance(notes, (list, tuple)):
            return [readable_text(notes, limit, "(the notes could not be read)", repr) + "\n"]
        return [readable_text(note, limit, "(a note that could not be read)") + "\n" for note in notes]
    except BaseException:
        return []


def _chain(exception, seen):
    """``exception`` and the exceptions it was raised from or during, newest first, each
    with the sentence that links it to the one after it in the traceback. An exception
    in ``seen`` (shown already) ends the chain; those of the chain are added to it."""
    chain, link = [], None
    while True:
        seen.add(id(exception))
        chain.append((exception, link))
        if exception.__cause__ is not None:
            exception, link = exception.__cause__, _CAUSE
        elif exception.__context__ is not None and not exception.__suppress_context__:
            exception, link = exception.__context__, _CONTEXT
        else:
            return chain
        if not isinstance(exception, BaseException) or id(exception) in seen:
            return chain


def _members(exception):
    """The exceptions an exception group holds, or None for any other exception (read
    from the group itself: a subclass's own ``exceptions`` is not used)."""
    if not isinstance(exception, BaseExceptionGroup):
        return None
    members = BaseExceptionGroup.__dict__["exceptions"].__get__(exception)
    return members if isinstance(members, tuple) else None


class _Layout:
    """The text of one or more errors, laid out as Python's traceback lays it out: an
    exception group is followed by its members, each under a numbered rule and indented
    with a margin, up to ``GROUP_WIDTH`` members of a group and ``GROUP_DEPTH`` groups
    within groups. ``whole``: with the frames, the notes and the exceptions each was
    raised from or during; else the errors' lines alone. Groups may share their members:
    after ``MOST_SHOWN`` exceptions the rest are left out."""

    GROUP_WIDTH = 15
    GROUP_DEPTH = 10
    MOST_SHOWN = 1000

    def __init__(self, limit, whole):
        self.limit, self.whole = limit, whole
        self.parts = []
        self.depth = 0  # groups around the exception being laid out
        self.need_close = False  # the last member of a group is laid out: its closing rule is due
        self.seen, self.shown = set(), 0

    def text(self):
        return "".join(self.parts)

    def _emit(self, text, margin="|"):
        indent = " " * (2 * self.depth) + (margin + " " if self.depth else "")
        self.parts.extend(indent + line for line in text.splitlines(keepends=True))

    def _rule(self, start, title=None):
        rule = f"+---------------- {title} ----------------" if title else "+------------------------------------"
        self.parts.append(" " * (2 * self.depth) + start + rule + "\n")

    def add(self, exception):
        """``exception`` (with its chain when whole), oldest first as Python prints it."""
        chain = _chain(exception, self.seen) if self.whole else [(exception, None)]
        for error, link in reversed(chain):
            self._add_one(error)
            if link is not None:
                self._emit(link)

    def _frames(self, error, head, margin="|"):
        if self.whole and error.__traceback__ is not None:
            self._emit(head, margin)
            for frame in traceback.format_tb(error.__traceback__):
                self._emit(frame)

    def _add_one(self, error):
        self.shown += 1
        members = _members(error)
        if members is None:
            self._frames(error, "Traceback (most recent call last):\n")
            self._line(error)
            return
        if self.depth > self.GROUP_DEPTH:
            self._emit(f"... (max_group_depth is {self.GROUP_DEPTH})\n")
            return
        outermost = self.depth == 0
        if outermost:
            self.depth = 1
        self._frames(error, "Exception Group Traceback (most recent call last):\n", "+" if outermost else "|")
        self._line(error)
        count = len(members)
        slots = min(count, self.GROUP_WIDTH + 1)
        self.need_close = False
        for at in range(slots):
            last = at == slots - 1
            if last:
                self.need_close = True  # unless a group laid out as this member closes itself
            left_out = at >= self.GROUP_WIDTH
            self._rule("+-" if at == 0 else "  ", "..." if left_out else at + 1)
            self.depth += 1
            if left_out:
                more = count - self.GROUP_WIDTH
                self._emit(f"and {more} more exception{'s' if more > 1 else ''}\n")
            elif self.shown >= self.MOST_SHOWN:
                self._emit(f"... (only the first {self.MOST_SHOWN:,} exceptions are shown)\n")
            else:
                self.add(members[at])
            if last and self.need_close:
                self._rule("")
                self.need_close = False
            self.depth -= 1
        if outermost:
            self.depth = 0

    def _line(self, error):
        self._emit(_last_lines(error, self.limit))
        if self.whole:
            for note in _notes(error, self.limit):
                self._emit(note)


def exception_lines(exception, limit=MESSAGE_LIMIT):
    """The lines that end the traceback of ``exception`` (its type and text; for a syntax
    error, the line of code in error and a caret under the part in error); for an
    exception group, followed by the lines of its members, laid out as in its traceback
    (without frames)."""
    try:
        layout = _Layout(limit, whole=False)
        layout.add(exception)
        return layout.text().rstrip("\n")
    except BaseException:
        return exception_line(exception, limit)


def traceback_text(exception=None, limit=MESSAGE_LIMIT):
    """The traceback of ``exception`` (default: the exception being handled, as
    ``traceback.format_exc()``), with the exceptions it was raised from or during and,
    for an exception group, its members: the frames, each error's lines and its notes as
    Python prints them, with each text read as ``exception_text`` reads it."""
    if exception is None:
        exception = sys.exception()
        if exception is None:
            return "NoneType: None\n"
    if not isinstance(exception, BaseException):
        return exception_line(exception, limit) + "\n"
    try:
        layout = _Layout(limit, whole=True)
        layout.add(exception)
        return layout.text()
    except BaseException:
        return exception_line(exception, limit) + "\n"


def without_frames(exception):
    """``exception``, kept once its texts are made (the last error shown, a failed job),
    without its traceback, nor those of the exceptions it was raised from or during and,
    for a group, of its members: a traceback's frames keep all that the code that failed
    held (a data frame manager, an interface, the user's frames), and each frame the
    frames that called it. Never raises."""
    try:
        for error in linked_exceptions(exception):
            error.__traceback__ = None
    except BaseException:
        pass
    return exception


def linked_exceptions(exception):
    """``exception``, the exceptions it was raised from or during and, for a group, its
    members, and theirs in turn, each once."""
    seen, pending = set(), [exception]
    while pending:
        error = pending.pop()
        if not isinstance(error, BaseException) or id(error) in seen:
            continue
        seen.add(id(error))
        yield error
        pending += [error.__cause__, error.__context__, *(_members(error) or ())]
