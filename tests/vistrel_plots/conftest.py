import sys
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

sys.path.insert(0, str(Path(__file__).parent))  # plots_kit


@pytest.fixture
def frame():
    """Two numeric columns, a two-class, a few-category and a many-valued column, with missing values."""
    rng = np.random.default_rng(7)
    n = 80
    df = pd.DataFrame(
        {
            "num": rng.normal(10, 3, n),
            "num2": rng.normal(size=n),
            "two": ["yes", "no", "no", "yes"] * (n // 4),
            "cat": [f"c{i % 4}" for i in range(n)],
            "many": [f"m{i % 16}" for i in range(n)],
        }
    )
    df.loc[[3, 11], "num"] = np.nan
    df.loc[[5], "num2"] = np.nan
    df.loc[[7], "two"] = None
    return df
