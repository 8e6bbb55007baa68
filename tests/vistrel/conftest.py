import pytest


@pytest.fixture
def views():
    from quorvex.vistrel import __modules__

    return __modules__


@pytest.fixture
def held():
    """Deferred work waits in a queue until the test runs it (``jobs.run()`` / ``jobs.drain()``)."""
    from quorvex.helper.utils import async_jobs

    with async_jobs.hold() as jobs:
        yield jobs
    async_jobs.clear()


@pytest.fixture
def opened(monkeypatch):
    """Records every column summary that a click opens: (column, hobrick, parent_tabs)."""
    import quorvex.viz

    calls = []

    class RecordingSummary:
        def __init__(self, column=None, hobrick=None, parent_tabs=None):
            self.args = (column, hobrick, parent_tabs)

        def render_in(self, tabs):
            calls.append(self.args)
            return "rendered"

    monkeypatch.setattr(quorvex.viz, "ColumnSummary", RecordingSummary)
    return calls


def walk(widget):
    """Every widget below ``widget``, depth first, the widget itself first."""
    yield widget
    children = getattr(widget, "children", ())
    for child in children if isinstance(children, (tuple, list)) else ():
        yield from walk(child)


def find(widget, cls):
    return [w for w in walk(widget) if isinstance(w, cls)]
