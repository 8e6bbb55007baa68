import pathlib
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
if str(HERE) not in sys.path:  # seldane_kit, the helpers of these tests
    sys.path.insert(0, str(HERE))

from seldane_kit import Events  # noqa: E402


@pytest.fixture
def seldane():
    from quorvex.helper import seldane

    return seldane


@pytest.fixture
def events(seldane, monkeypatch):
    """One ordered record of outlet calls, usage log calls and callbacks."""
    record = Events()
    monkeypatch.setattr(seldane, "log_view", lambda *args: record.append(("log_view",) + args))
    monkeypatch.setattr(
        seldane, "log_action", lambda *args, **details: record.append(("log_action",) + args + (details,))
    )
    return record


@pytest.fixture
def displayed(seldane, monkeypatch):
    """What IPython's display received (the module took `display` when it was imported)."""
    shown = []
    monkeypatch.setattr(seldane, "display", shown.append)
    return shown
