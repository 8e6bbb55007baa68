import pytest


@pytest.fixture
def vantreel():
    from quorvex.transformations import vantreel

    return vantreel


@pytest.fixture
def logged_errors(vantreel, monkeypatch):
    """The usage log's error calls of the module (it took `log_error` when imported)."""
    calls = []
    monkeypatch.setattr(vantreel, "log_error", lambda *args, **kwargs: calls.append(args))
    return calls
