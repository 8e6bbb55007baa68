import pytest


@pytest.fixture(autouse=True)
def no_shell_left_behind():
    """The output view formats objects through IPython's display formatter, which makes
    an `InteractiveShell` (and so `get_ipython()`) exist; later tests expect none."""
    from IPython.core.interactiveshell import InteractiveShell

    existed = InteractiveShell.initialized()
    yield
    if not existed and InteractiveShell.initialized():
        InteractiveShell.clear_instance()
