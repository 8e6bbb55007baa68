"""The suite's check of warnings (tests/conftest.py): a warning raised while quorvex works
fails the test, also where pandas names the test's own frame for it (code written in C++ has
no frame of its own); the test's own warnings, a library's deprecation notes about its own
code, the warnings a test expects and those marked as the user's do not. Read from a run of
generated tests under the suite's conftest, in a pytest of their own."""
import os
import pathlib
import re
import subprocess
import sys
import textwrap

TESTS = pathlib.Path(__file__).resolve().parents[1]

# A stand-in for pandas in the module of the views: its Series warns as pandas does, naming the
# first frame outside itself. A table of figures (written in C++) makes a Series from the view's
# Python face: that frame is the view's, the next one the test's.
CASES = '''
    import warnings

    import numpy as np
    import pandas as pd
    import pytest

    from quorvex.vistrel import __modules__ as views

    LIBRARY = {}
    exec(compile("import warnings\\n"
                 "def old():\\n"
                 "    warnings.warn('a note of the library on its own code', DeprecationWarning, stacklevel=2)\\n"
                 "def series(*args, **kwargs):\\n"
                 "    old()\\n",
                 "/a/library/module.py", "exec"), LIBRARY)


    class Pandas:
        def __init__(self, category, named):
            self.category, self.named = category, named

        def __getattr__(self, name):
            return getattr(pd, name)

        def Series(self, *args, **kwargs):
            if self.category is None:
                LIBRARY["series"]()
            else:
                warnings.warn("said while quorvex works", self.category, stacklevel=self.named)
            return pd.Series(*args, **kwargs)


    FRAME = pd.DataFrame({"x": [-1.0, 0.0, 2.0]})
    AT_THE_TEST = 3  # past the view's Python face: the test's frame, as past code in C++
    AT_THE_VIEW = 2


    @pytest.mark.parametrize("category, named", [
        (FutureWarning, AT_THE_TEST), (UserWarning, AT_THE_VIEW), (RuntimeWarning, AT_THE_TEST),
        (DeprecationWarning, AT_THE_TEST), (DeprecationWarning, AT_THE_VIEW),
    ])
    def test_raised_by_quorvex(monkeypatch, category, named):
        monkeypatch.setattr(views, "pd", Pandas(category, named))
        views.numeric_pos_neg_stats_df(FRAME, "x")


    def test_a_library_note_on_its_own_code_raised_while_quorvex_works(monkeypatch):
        monkeypatch.setattr(views, "pd", Pandas(None, None))
        views.numeric_pos_neg_stats_df(FRAME, "x")


    def test_expected(monkeypatch):
        monkeypatch.setattr(views, "pd", Pandas(FutureWarning, AT_THE_TEST))
        with pytest.warns(FutureWarning, match="said while quorvex works"):
            views.numeric_pos_neg_stats_df(FRAME, "x")


    @pytest.mark.users_warnings("said while quorvex")
    def test_marked_as_the_users(monkeypatch):
        monkeypatch.setattr(views, "pd", Pandas(FutureWarning, AT_THE_TEST))
        views.numeric_pos_neg_stats_df(FRAME, "x")


    def test_the_tests_own():
        np.log(pd.Series([-1.0]))
        warnings.warn("the test's own", FutureWarning)
'''


def outcomes(tmp_path):
    (tmp_path / "conftest.py").write_text((TESTS / "conftest.py").read_text(encoding="utf-8"), encoding="utf-8")
    (tmp_path / "test_cases.py").write_text(textwrap.dedent(CASES), encoding="utf-8")
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([str(TESTS), os.environ.get("PYTHONPATH", "")])}
    done = subprocess.run([sys.executable, "-m", "pytest", "-q", "-rA", "-p", "no:cacheprovider", "-p", "no:xdist",
                           "--rootdir", str(tmp_path), "-c", os.devnull, str(tmp_path / "test_cases.py")],
                          cwd=tmp_path, env=env, capture_output=True, text=True)
    found = re.findall(r"^(PASSED|FAILED|ERROR) test_cases\.py::(\S+)", done.stdout, re.MULTILINE)
    assert found, done.stdout + done.stderr
    return {name: outcome for outcome, name in found}, done.stdout


def test_a_warning_raised_while_quorvex_works_fails_its_test(tmp_path):
    found, output = outcomes(tmp_path)
    failed = {name for name, outcome in found.items() if outcome != "PASSED"}
    assert failed == {
        "test_raised_by_quorvex[FutureWarning-3]", "test_raised_by_quorvex[UserWarning-2]",
        "test_raised_by_quorvex[RuntimeWarning-3]",
        # quorvex's own call of something deprecated, named at its frame or, past C++, the test's
        "test_raised_by_quorvex[DeprecationWarning-3]", "test_raised_by_quorvex[DeprecationWarning-2]",
    }, output
    assert len(found) == 9, output
    assert "warnings of quorvex's own making" in output and "said while quorvex works" in output
    # the warnings that do not fail a test are still reported by pytest
    assert "the test's own" in output and "a note of the library on its own code" in output
