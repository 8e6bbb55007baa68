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


# ---------------------------------------------------------------- warnings of quorvex's own making
#
# A warning raised while quorvex works lands in the user's cell: it fails the test that raised
# it. pytest's filters cannot tell it apart: pandas and numpy name the first frame outside
# themselves, and code written in C++ has no frame, so the frame named is often the test's own.
# Each warning is judged by the Python stack at the moment it is raised instead:
#   * quorvex's own: raised with a frame of the package on the stack (its Python code, the
#     Python face of a function written in C++, or a library's frame calling back a function
#     written in C++, as ipywidgets calls a button's callback);
#   * a DeprecationWarning only when the deprecated call is quorvex's (the frame it names is
#     the package's, or the test's, which code in C++ called from): a kernel hides those that
#     name a library's frame.
# A test expects a warning with pytest.warns; `@pytest.mark.users_warnings(match)` lets pass
# the warnings (their message matches) that the user's own code raises on the user's data,
# such as a step's exported code run by quorvex.

_QUIET = (ResourceWarning, ImportWarning)
_PACKAGES = ("quorvex", "weftpane", "ranvik")
_PACKAGE_FOLDERS = None
_TEST_FOLDER = None


def _folders():
    global _PACKAGE_FOLDERS, _TEST_FOLDER
    if _PACKAGE_FOLDERS is None:
        import importlib.util
        import os

        folders = []
        for name in _PACKAGES:
            module_spec = importlib.util.find_spec(name)
            if module_spec is not None and module_spec.submodule_search_locations:
                folders += [os.path.join(os.path.realpath(f), "") for f in module_spec.submodule_search_locations]
        _PACKAGE_FOLDERS = tuple(folders)
        _TEST_FOLDER = os.path.join(os.path.dirname(os.path.realpath(__file__)), "")
    return _PACKAGE_FOLDERS, _TEST_FOLDER


def _is_written_in_cpp(value):
    """A function of the extension modules (nanobind's), as such or as a functools.partial."""
    import functools

    if isinstance(value, functools.partial):
        value = value.func
    return type(value).__module__ == "nanobind"


def _where(frame):
    """'quorvex', 'test' or 'other' for one frame: the package's own frames, and a library's
    frame that is calling back a function written in C++ (a widget's callback), are quorvex's."""
    import os

    # the package's Python code, and the Python face of a function written in C++, which runs
    # in globals of its own: named as its module, or those of qvx::function's maker
    name = frame.f_globals.get("__name__")
    if (isinstance(name, str) and name.split(".")[0] in _PACKAGES) or "_qvx_make" in frame.f_globals:
        return "quorvex"
    package, tests = _folders()
    filename = os.path.realpath(frame.f_code.co_filename)
    if filename.startswith(package):
        return "quorvex"
    if filename.startswith(tests):
        return "test"
    return "quorvex" if any(_is_written_in_cpp(value) for value in frame.f_locals.values()) else "other"


def _of_quorvex(category, filename, lineno, frame):
    """Whether the warning raised in `frame` (named by the warning as filename:lineno) is of
    quorvex's own making."""
    import pytest as _pytest

    if issubclass(category, _QUIET + (_pytest.PytestWarning,)):
        return False
    kinds = []
    named = None
    while frame is not None:
        kind = _where(frame)
        kinds.append(kind)
        if named is None and frame.f_code.co_filename == filename and frame.f_lineno == lineno:
            named = kind
        frame = frame.f_back
    if "quorvex" not in kinds:
        return False
    if issubclass(category, (DeprecationWarning, PendingDeprecationWarning)):
        return named in ("quorvex", "test")
    return True


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "users_warnings(match): the warnings whose message matches are the user's own code's "
        "(a step's exported code run on the user's data), not quorvex's")


@pytest.fixture(autouse=True)
def no_warning_of_quorvex(request):
    """Fails the test on a warning of quorvex's own making; the others go on to pytest."""
    import re
    import sys
    import warnings

    users = [re.compile(mark.kwargs.get("match", mark.args[0] if mark.args else ""))
             for mark in request.node.iter_markers("users_warnings")]
    caught = []

    def show(message, category, filename, lineno, file=None, line=None):
        ours = _of_quorvex(category, filename, lineno, sys._getframe(1))
        if ours and any(pattern.search(str(message)) for pattern in users):
            ours = False
        caught.append((message, category, filename, lineno, ours))

    with warnings.catch_warnings():
        warnings.showwarning = show
        yield
    for message, category, filename, lineno, ours in caught:
        if not ours:
            warnings.warn_explicit(message, category, filename, lineno)
    made = [f"{filename}:{lineno}: {category.__name__}: {message}"
            for message, category, filename, lineno, ours in caught if ours]
    if made:
        pytest.fail("warnings of quorvex's own making:\n" + "\n".join(made), pytrace=False)
