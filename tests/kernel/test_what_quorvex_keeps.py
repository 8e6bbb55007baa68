"""What quorvex keeps of what ended (an error it showed, a closed view that IPython's output
cache still names) holds nothing heavy: once the user has let go of everything (the cell run
again showing nothing, the names deleted, two more cells run), the widgets, managers and
frames are gone, as they are after the same work succeeded. In a real kernel, driven as
JupyterLab drives it (see ``kernel_session``)."""
import pytest

from kernel_user import SETUP, formula_step, let_go


@pytest.mark.parametrize("formula, shown", [
    pytest.param("a + 1", "1 step", id="succeeds"),
    pytest.param("nosuchname + 1", "NameError", id="fails"),
])
def test_a_formula_step_that_fails_keeps_nothing_once_let_go(kernel, formula, shown):
    kernel.run(SETUP + "df = pd.DataFrame({'a': np.arange(3), 'b': list('xyz')})", cell="setup")
    assert shown in formula_step(kernel, "show", formula)
    left, managers = let_go(kernel, "show", "df")
    assert (managers, left["widgets"] <= 10) == (0, True), left


def test_the_memory_of_a_failed_step_over_a_large_frame_comes_back_once_let_go(kernel):
    rows = 1_000_000
    kernel.run(SETUP + f"df = pd.DataFrame({{'a': np.arange({rows}), 'b': np.arange({rows}) * 0.5}})", cell="setup")
    # shown with display(): the output cache, IPython's, would keep the frame
    assert "NameError" in formula_step(kernel, "show", "nosuchname + 1", show="display(df)")
    held = kernel.probe("probe.memory()")
    let_go(kernel, "show", "df")
    freed = held - kernel.probe("probe.memory()")
    assert freed > 16 * rows, f"{freed / 1e6:.0f} MB freed of {held / 1e6:.0f} MB in use"  # the frame alone is 16 MB


@pytest.mark.parametrize("show", [
    pytest.param("qvx.plot(df, 'price', 'units')", id="cell-value"),
    pytest.param("display(qvx.plot(df, 'price', 'units'))", id="display"),
])
def test_a_closed_view_that_the_output_cache_names_keeps_no_figure(kernel, show):
    kernel.run(SETUP + "df = pd.DataFrame({'price': np.arange(200) * 0.5, 'units': np.arange(200) % 7})", cell="setup")
    figures = []
    for _ in range(4):
        kernel.run(show, cell="plot")
        view = kernel.shown("plot")[0]
        kernel.wait(lambda: kernel.figures(view), "the view's figure")
        figures.append(kernel.probe("probe.left()")["figures"])
    left, _ = let_go(kernel, "plot")
    assert (figures, left["figures"], left["widgets"] <= 5) == ([1, 1, 1, 1], 0, True), left
