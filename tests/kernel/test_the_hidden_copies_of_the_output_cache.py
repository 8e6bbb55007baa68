"""What a cell showed as its value closes once the user lets go, also while IPython's hidden
copy of ``_``, ``__`` or ``___`` holds it: ``%reset out`` empties the output cache and the
user's three names, and leaves the hidden copies as they were, IPython's. In a real kernel,
driven as JupyterLab drives it (see ``kernel_session``), one for the module."""
import pytest

SETUP = "import pandas as pd, quorvex as qvx\ndf = pd.DataFrame({'a': [1, 2, None], 'b': ['x', 'y', 'z']})"


@pytest.fixture(scope="module")
def kernel(module_kernel):
    """One kernel for the module's tests: each case empties its namespace first."""
    return module_kernel


def open_after(kernel, cells_between, empty_the_cache):
    """Show a view as a cell's value, run ``cells_between`` cells more (its value moves on to
    ``__``, then ``___``), empty the output cache or not, run the view's cell again, and two
    cells more: the widgets open then."""
    kernel.run("%reset -f")  # a namespace (and output cache) as a new session's
    kernel.run(SETUP, cell="setup")
    kernel.run("qvx.glimpse(df)", cell="shown")
    assert kernel.probe("probe.jobs_done()")
    for number in range(cells_between):
        kernel.run(str(number + 1))
    if empty_the_cache:
        kernel.run("%reset -f out")
    kernel.run("pass", cell="shown")
    kernel.run("1")
    kernel.run("2")
    return kernel.probe("probe.widgets()")


@pytest.mark.parametrize("cells_between", [0, 1, 2], ids=["_", "__", "___"])
def test_what_ipythons_hidden_copies_hold_closes_after_the_output_cache_is_emptied(kernel, cells_between):
    """Compared with the same cells, the cache left as it is."""
    assert open_after(kernel, cells_between, True) == open_after(kernel, cells_between, False)
