import pathlib
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
if str(HERE) not in sys.path:  # vistrel_kit, the helpers of these tests
    sys.path.insert(0, str(HERE))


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
