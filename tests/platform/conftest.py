import pytest

from quorvex import _environment
from quorvex.helper import utils


@pytest.fixture(autouse=True)
def clean_platform_state(monkeypatch):
    """Every test starts with an empty usage log, auto job mode and async calls on."""
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    utils.usage_log.clear()
    utils.async_jobs.reset()
    yield
    utils.async_jobs.reset()
    utils.usage_log.clear()
