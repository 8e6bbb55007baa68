import pytest

from quorvex.helper import utils


@pytest.fixture(autouse=True)
def clean_usage_log():
    """Every test starts and ends with an empty usage log."""
    utils.usage_log.clear()
    yield
    utils.usage_log.clear()
