# The JupyterLab server and Chromium shared by every browser test of the suite.
from browser_fixtures import artifacts, browser, jupyter_server  # noqa: F401
