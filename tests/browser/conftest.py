# The JupyterLab server and Chromium shared by every browser test of the suite, and the front
# ends (JupyterLab, Notebook 7) a test may run in.
import pytest
from browser_fixtures import artifacts, browser, front_end, jupyter_server, notebook7_server  # noqa: F401


def pytest_collection_modifyitems(config, items):
    """The tests of a file that share a fixture wider than a test (a page the file's tests go
    on with, in their order) run on one pytest worker, in their order: with
    `--dist loadgroup` (scripts/test), the others go to any worker, each on its own."""
    for item in items:
        fixtures = getattr(item, "_fixtureinfo", None)
        definitions = fixtures.name2fixturedefs.values() if fixtures else ()
        if any(defs and defs[-1].scope in ("module", "class", "package") for defs in definitions):
            item.add_marker(pytest.mark.xdist_group(item.nodeid.split("::")[0]))
