# The JupyterLab server and Chromium shared by every browser test of the suite, and the front
# ends (JupyterLab, Notebook 7) a test may run in.
from browser_fixtures import artifacts, browser, front_end, jupyter_server, notebook7_server  # noqa: F401
