"""The quickstart notebook as a new user runs it, in a real kernel started in the notebook's
folder as JupyterLab starts it (see ``kernel_session``): its code cells run in order, and the
code of a hint that the interface shows, copied into a new cell, runs there as it stands."""
import json
from pathlib import Path

import pytest

from kernel_user import hints, open_view

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"


@pytest.fixture
def quickstart():
    from kernel_session import Kernel

    kernel = Kernel(cwd=EXAMPLES)
    try:
        notebook = json.loads((EXAMPLES / "quickstart.ipynb").read_text(encoding="utf-8"))
        cells = [cell for cell in notebook["cells"] if cell["cell_type"] == "code"]
        for cell in cells:
            kernel.run("".join(cell["source"]), cell=cell["id"])
        # the cell that loads and shows the orders
        shown = next(cell["id"] for cell in cells if "read_csv" in "".join(cell["source"]))
        yield kernel, shown
    finally:
        kernel.close()


@pytest.mark.parametrize("view, call", [
    pytest.param("Compare two columns", "qvx.bivariate_plot(orders)", id="compare-two-columns"),
    pytest.param("Glimpse", "qvx.glimpse(orders)", id="glimpse"),
])
def test_a_hint_copied_into_a_cell_of_the_quickstart_runs(quickstart, view, call):
    kernel, shown = quickstart
    ui = kernel.shown(shown)[0]
    kernel.wait(lambda: kernel.find(ui, description="Open"), "the interface")
    open_view(kernel, ui, view)
    kernel.wait(lambda: call in hints(kernel, ui), f"the hint {call}")
    kernel.run(call, cell="copied")  # an error fails the test (a NameError where `qvx` is not defined)
    assert kernel.shown("copied"), "the hint's view is not shown"



def test_the_summary_of_a_text_column_prints_no_warning(quickstart):
    """No warning lands in the cell, nor in the view (pandas 2.2 took an assignment into a
    frame that only code written in C++ held for a chained assignment, and said so)."""
    kernel, _ = quickstart
    kernel.run('qvx.plot(orders, "shop")', cell="summary")
    (view,) = kernel.shown("summary")
    kernel.wait(lambda: "Cum. %" in kernel.text(view), "the table of the values")
    printed = [output["content"]["text"] for output in kernel.outputs["summary"]
               if output["content"].get("name") == "stderr"]
    assert printed == [] and "Warning" not in kernel.text(view)
