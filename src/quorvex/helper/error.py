"""The user-facing error of quorvex, and the one way to turn any exception into text.

``exception_text``, ``exception_line``, ``exception_lines`` and ``traceback_text`` never raise, whatever an
exception's own text does (see ``quorvex._error_text``); everything quorvex shows,
logs or writes of an error goes through them.
"""

from quorvex._error_text import (MESSAGE_LIMIT, exception_line, exception_lines, exception_text, readable_text,
                                  traceback_text, without_frames)


class QuorvexError(Exception):
    """An error meant for the user, with an HTML message.

    Raised where user input is invalid; an execution wrapped by
    ``show_loader_and_maybe_error_modal`` shows the message in its error modal.
    The message is HTML: values inserted into it must be escaped by the raiser.
    """

    def __init__(self, message="", *args):
        super().__init__(message, *args)
        self.message = message

    def __str__(self):
        return str(self.message)


class ResultNotFoundError(QuorvexError, NameError):
    """Code run by ``exec_code`` did not bind the variable it was expected to create."""
