import contextlib
import pathlib
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
if str(HERE) not in sys.path:  # scores_kit, the helpers of these tests
    sys.path.insert(0, str(HERE))


@pytest.fixture(autouse=True)
def inline(sync):
    """Deferred views run in the test, and their exceptions reach it."""


@pytest.fixture
def calls_of_score(views, monkeypatch):
    """Replaces the score library by one that records each call and answers from
    ``answers[(x, y)]`` (a score; None for a pair it cannot score). ``blocks`` records
    each ``scoring`` block: its arguments and the score calls made inside it."""

    class Library:
        def __init__(self):
            self.calls = []
            self.answers = {}
            self.blocks = []

        @contextlib.contextmanager
        def scoring(self, *args, **kwargs):
            before = len(self.calls)
            yield
            self.blocks.append((args, kwargs, len(self.calls) - before))

        def score(self, *args, **kwargs):
            self.calls.append((args, kwargs))
            x, y = kwargs["x"], kwargs["y"]
            value = self.answers.get((x, y), 0.5)
            if value is None:
                return {"x": x, "y": y, "ranvik": kwargs.get("invalid_score", 0), "case": "error",
                        "is_valid_score": False}
            return {"x": x, "y": y, "ranvik": value, "case": "regression", "is_valid_score": True,
                    "model_score": 1, "baseline_score": 2, "metric": "mean absolute error"}

    library = Library()
    monkeypatch.setattr(views, "rvk", library)
    return library
