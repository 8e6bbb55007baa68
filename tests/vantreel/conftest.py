import pathlib
import sys

import pytest

TESTS = pathlib.Path(__file__).resolve().parent.parent
if str(TESTS) not in sys.path:  # export_fidelity is shared by the transformations' tests
    sys.path.insert(0, str(TESTS))


@pytest.fixture
def vantreel():
    from quorvex.transformations import vantreel

    return vantreel


@pytest.fixture
def sync(monkeypatch):
    """Executions run in the caller, and their exceptions reach the test."""
    import quorvex._environment as env

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", True)


@pytest.fixture
def logged_errors(vantreel, monkeypatch):
    """The usage log's error calls of the module (it took `log_error` when imported)."""
    calls = []
    monkeypatch.setattr(vantreel, "log_error", lambda *args, **kwargs: calls.append(args))
    return calls
