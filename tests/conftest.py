"""Fixtures shared by the test folders (tests/ itself is on the import path, so
shared helpers such as export_fidelity import as top-level modules)."""
import pytest


@pytest.fixture
def sync(monkeypatch):
    """Executions run in the caller, and their exceptions reach the test."""
    import quorvex._environment as env

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", True)


@pytest.fixture
def views():
    """The module of the exploratory views (``quorvex.vistrel.__modules__``)."""
    from quorvex.vistrel import __modules__

    return __modules__


@pytest.fixture
def interface():
    """An interface over a small frame `df`, as the package builds it: the data frame
    manager with its wrangler registered. Returns (hobrick, user's frame, namespace)."""
    import pandas as pd

    from quorvex.wrangler import create_dataframe_ui

    df = pd.DataFrame({"Age": [10, 20, 30], "my col": [1, 2, 3], "name": ["ann", "bo", "cy"]})
    namespace = {"df": df}
    section = create_dataframe_ui(df, symbols=namespace, df_name="df")
    return section.hobrick, df, namespace


@pytest.fixture(autouse=True)
def no_shell_left_behind():
    """Formatting an object through IPython's display formatter makes an
    `InteractiveShell` (and so `get_ipython()`) exist; tests that come later expect none.
    A shell left behind does not reset itself at the interpreter's exit: each one would run
    a full garbage collection there, with everything the suite made still alive."""
    import atexit

    from IPython.core.interactiveshell import InteractiveShell

    existed = InteractiveShell.initialized()
    yield
    if not existed and InteractiveShell.initialized():
        atexit.unregister(InteractiveShell.instance().atexit_operations)
        InteractiveShell.clear_instance()


@pytest.fixture(autouse=True)
def close_new_widgets():
    """The widgets a test leaves open are closed after it, so that they do not pile up in
    the widget registry, with all they hold, for the rest of the run."""
    from ipywidgets.widgets import widget

    from quorvex.helper import closing

    before = set(widget._instances)
    yield
    # What stays set aside is what something still holds: asking about all of it again, whether
    # or not a count watched fell, ends nothing more. With nothing waiting, the watch holds nothing.
    closing.settle()
    waiting = closing.waiting()
    unwaited = closing.watched() if not waiting else set()
    closing.settle(again=True)
    missed = waiting - closing.waiting()
    closing.forget_set_aside()
    for key in [key for key in list(widget._instances) if key not in before]:
        instance = widget._instances.get(key)
        if instance is not None:
            instance.close()
    assert not missed, f"{len(missed)} objects stayed set aside after nothing held them"
    assert not unwaited, f"the watch held {len(unwaited)} objects while nothing waited"
