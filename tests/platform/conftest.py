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


def _browser_fixtures():
    """The JupyterLab server and Chromium fixtures of the browser tests, shared here."""
    import importlib.util
    from pathlib import Path

    path = Path(__file__).resolve().parents[1] / "browser" / "conftest.py"
    spec = importlib.util.spec_from_file_location("quorvex_browser_fixtures", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


_browser = _browser_fixtures()
jupyter_server = _browser.jupyter_server
browser = _browser.browser
artifacts = _browser.artifacts
write_notebook = _browser.write_notebook
