import pytest
# the JupyterLab server and Chromium of the browser tests, shared with them
from browser_fixtures import artifacts, browser, jupyter_server  # noqa: F401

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
