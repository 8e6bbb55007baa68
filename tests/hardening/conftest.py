import pathlib
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
if str(HERE) not in sys.path:  # hostile_kit, the helpers of these tests
    sys.path.insert(0, str(HERE))


@pytest.fixture(autouse=True, scope="module")
def one_shell_per_module():
    """Views that format objects through IPython make an `InteractiveShell`; one kept for
    the module's tests stands in for a new one per test (each adds a history thread and
    work at exit), and it is cleared after them as tests elsewhere expect none."""
    from IPython.core.interactiveshell import InteractiveShell

    existed = InteractiveShell.initialized()
    InteractiveShell.instance()
    yield
    if not existed:
        InteractiveShell.clear_instance()
