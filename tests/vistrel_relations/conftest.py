import sys
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

sys.path.insert(0, str(Path(__file__).parent))  # relations_kit

from relations_kit import Recorder  # noqa: E402


@pytest.fixture
def frame():
    """One column of every plotting class, 30 rows."""
    n = 30
    return pd.DataFrame(
        {
            "num": np.linspace(0.5, 99.5, n),
            "flag": [i % 2 == 0 for i in range(n)],
            "two": ["yes", "no", "no"] * 10,
            "cat": [f"c{i % 5}" for i in range(n)],
            "many": [f"m{i % 20}" for i in range(n)],
            "key": [f"user{i}" for i in range(n)],
            "when": pd.date_range("2024-01-01", periods=n, freq="D"),
            "const": ["k"] * n,
            "nans": [np.nan] * n,
        }
    )


@pytest.fixture
def record(monkeypatch, views):
    """record("hexbin", ...) replaces those module names with recorders and returns them by name."""

    def replace(*names):
        recorders = {}
        for name in names:
            recorders[name] = Recorder(name)
            monkeypatch.setattr(views, name, recorders[name], raising=False)
        return recorders

    return replace
