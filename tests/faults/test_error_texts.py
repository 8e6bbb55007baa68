"""The error a user meets where the code they typed runs reads as Python writes it: a
syntax error shows the line of code with a caret under the part in error, an error
without a message shows its type alone, and notes given as one text are shown. An
exploratory view that fails shows each member of an exception group."""
import html
import re

import pandas as pd
import pytest

from code_runs import HTML_PLACES, PLACES
from quorvex.helper.utils import async_jobs
from waits import TIMEOUT
from widget_tree import walk

@pytest.fixture(autouse=True)
def jobs_on_the_worker(monkeypatch):
    import quorvex._environment as env

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    with async_jobs.use("thread"):
        assert async_jobs.wait(TIMEOUT)
        async_jobs.clear()
        yield
        assert async_jobs.wait(TIMEOUT)
    async_jobs.clear()


def shown_lines(place, code, **names):
    """The lines of the error that the place shows when ``code`` runs there (an error
    window's HTML as the text it shows)."""
    make, _ = PLACES[place]
    view = make(**names)
    view.run(code)
    assert async_jobs.wait(TIMEOUT)
    shown = view.error()
    assert async_jobs.errors == []  # the failure was the view's to show
    if place in HTML_PLACES:
        shown = html.unescape(re.sub(r"<[^>]*>", "\n", shown))
    return shown.splitlines()


@pytest.mark.parametrize("place", PLACES)
def test_a_syntax_error_shows_the_line_with_a_caret_under_the_error(place):
    typed = "sales + * 2"  # a formula writes the column as df['sales'], the rest as typed
    lines = shown_lines(place, typed)
    carets = [i for i, line in enumerate(lines) if line.strip() == "^"]
    assert len(carets) == 1, "one caret line in:\n" + "\n".join(lines)
    code, caret, message = lines[carets[0] - 1 : carets[0] + 2]
    assert caret.index("^") == code.index("+ * 2") + 2  # under the "*"
    assert message == "SyntaxError: invalid syntax"


def fails_without_message(note=None):
    error = ValueError()
    if note is not None:
        error.__notes__ = note
    raise error


@pytest.mark.parametrize("place", PLACES)
def test_an_error_without_a_message_ends_with_its_type_alone(place):
    lines = shown_lines(place, "fail()", fail=fails_without_message)
    assert [line for line in lines if line.strip()][-1] == "ValueError"


@pytest.mark.parametrize("place", [place for place in PLACES if place not in HTML_PLACES])
def test_a_traceback_shows_notes_given_as_one_text(place):
    lines = shown_lines(place, "fail()", fail=lambda: fails_without_message("checked in the cell above"))
    assert lines[-2:] == ["ValueError", "'checked in the cell above'"]


class Unprintable:
    """A value whose text cannot be made: its checks fail together. It cannot be hashed
    either, so that the views ask for its text (the glimpse counts such values by it)."""

    def __str__(self):
        raise ExceptionGroup("the checks failed", [ValueError("first <check>"), TypeError("second check")])

    __repr__ = __str__
    __hash__ = None


def test_an_exploratory_view_that_fails_shows_the_members_of_an_exception_group(views):
    result = views.plot(pd.DataFrame({"code": [Unprintable(), Unprintable()], "n": [1, 2]}))
    assert async_jobs.wait(TIMEOUT)
    notices = [w.message for w in walk(result) if getattr(w, "type", None) == "error"]
    assert notices
    for notice in notices:
        assert "<check>" not in notice  # escaped
        shown = html.unescape(notice)
        assert "ExceptionGroup: the checks failed (2 sub-exceptions)" in shown
        assert "| ValueError: first <check>" in shown and "| TypeError: second check" in shown
