"""Errors whose text cannot be read (``__str__`` raises, even KeyboardInterrupt, or gives
no text), or is far too long to show, are reported and shown with what can be said:
their type, that their text could not be read, or the start of the text and its length.
Reporting an error never ends the background worker, and every view that runs the
user's code shows such an error in place of its loading indicator."""
import functools
import html

import pytest

from quorvex.helper import utils
from quorvex.helper.utils import async_jobs
from code_runs import HTML_PLACES, PLACES
from waits import TIMEOUT

HUGE = 3_000_000


class TextRaises(Exception):
    def __init__(self, raised):
        super().__init__()
        self.raised = raised

    def __str__(self):
        raise self.raised


class TextIsANumber(Exception):
    def __str__(self):
        return 42


class ReprRaises(Exception):
    def __repr__(self):
        raise KeyboardInterrupt


MARKUP = '<img src=x onerror="alert(1)"> & <b>bold</b>'

# each hostile exception: how to make it, and what the user reads of it besides its type
HOSTILE = {
    "str raises KeyboardInterrupt": (lambda: TextRaises(KeyboardInterrupt), "could not be read"),
    "str raises ValueError": (lambda: TextRaises(ValueError), "could not be read"),
    "str gives no text": (TextIsANumber, "could not be read"),
    "repr raises": (lambda: ReprRaises("the rows ran out"), "the rows ran out"),
    "huge message": (lambda: ValueError("y" * HUGE), f"{HUGE:,} characters"),
    "message with markup": (lambda: ValueError(MARKUP), MARKUP),
    "syntax error in a huge line": (
        lambda: SyntaxError("invalid syntax", ("<string>", 1, HUGE // 2, "y" * HUGE, 1, HUGE // 2 + 1)),
        "invalid syntax",
    ),
}

# far less than the message of "huge message", far more than any other error shown here
LONGEST_SHOWN = 30_000


def raise_hostile(make):
    raise make()


def assert_reads(shown, kind, as_html=False):
    """``shown`` names the exception's type and says what can be said of its text."""
    make, said = HOSTILE[kind]
    assert shown is not None and len(shown) < LONGEST_SHOWN
    if as_html:
        assert "<img" not in shown and "<b>" not in shown  # the message's markup is escaped
        shown = html.unescape(shown)
    assert type(make()).__name__ in shown
    assert said in shown


@pytest.fixture(autouse=True)
def no_jobs_left(monkeypatch):
    import quorvex._environment as env

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    assert async_jobs.wait(TIMEOUT)
    async_jobs.clear()
    utils.usage_log.clear()
    yield
    assert async_jobs.wait(TIMEOUT)
    async_jobs.clear()


def logged_error():
    (entry,) = [entry for entry in utils.usage_log if entry[0] == "log_error"]
    return entry[4]["error"]


@pytest.mark.parametrize("kind", HOSTILE)
def test_the_worker_reports_the_error_and_serves_the_job_behind_it(capsys, kind):
    done = []
    with async_jobs.use("thread"):
        utils.execute_asynchronously(raise_hostile, HOSTILE[kind][0])
        utils.execute_asynchronously(done.append, True)
        assert async_jobs.wait(TIMEOUT)
    assert done == [True]
    (job, error), = async_jobs.errors
    assert type(error) is type(HOSTILE[kind][0]())
    assert_reads(capsys.readouterr().err, kind)
    assert_reads(logged_error(), kind)


def test_the_worker_goes_on_when_reporting_the_error_fails(monkeypatch):
    def log_error(*args, **kwargs):
        raise KeyboardInterrupt

    monkeypatch.setattr(utils, "log_error", log_error)
    done = []
    with async_jobs.use("thread"):
        utils.execute_asynchronously(raise_hostile, ValueError)
        utils.execute_asynchronously(done.append, True)
        assert async_jobs.wait(TIMEOUT)
    assert done == [True]
    assert [type(error) for _, error in async_jobs.errors] == [ValueError]


@pytest.mark.parametrize("kind", HOSTILE)
def test_a_held_job_raises_its_own_error_to_the_test_that_runs_it(kind):
    make = HOSTILE[kind][0]
    with async_jobs.hold():
        utils.execute_asynchronously(raise_hostile, make)
        with pytest.raises(type(make())):
            async_jobs.drain()
    assert_reads(logged_error(), kind)


@pytest.mark.parametrize("mode", ["thread", "inline"])
@pytest.mark.parametrize("kind", HOSTILE)
@pytest.mark.parametrize("place", PLACES)
def test_a_view_shows_the_error_of_the_users_code_and_the_next_run_works(place, kind, mode):
    make, working_code = PLACES[place]
    view = make(fail=functools.partial(raise_hostile, HOSTILE[kind][0]))
    with async_jobs.use(mode):
        # inline, an exception raised in the main thread by reading the error's text
        # would reach the caller here
        view.run("fail()")
        assert async_jobs.wait(TIMEOUT)
        # the error window of a step takes HTML, the outputs of the views take text
        assert_reads(view.error(), kind, as_html=place in HTML_PLACES)
        view.run(working_code)
        assert async_jobs.wait(TIMEOUT)
        assert view.succeeded()
    assert async_jobs.errors == []  # every failure was the view's to show
