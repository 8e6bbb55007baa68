"""A view that a control renders anew (the figure type picked, a lazy tab opened, the grid's sort
picked, the type of a type change chosen), where the kernel's real Interrupt lands in that render in
the kernel's thread, as a cell's code sets the control or as the kernel handles the page's pick: the
controls and the view never disagree without a word. The view shows what its controls say, or it
says that it stopped and builds again when next asked. In a real kernel driven as JupyterLab drives
it (see ``kernel_session``); the Interrupt is the signal, sent as a chosen widget of the render is
made or as a chosen step of it begins."""
import pytest

from kernel_user import SETUP, labels, show_interface

FRAME = ("df = pd.DataFrame({'a': np.arange(300) % 7, 'b': np.arange(300) * 0.5, 'c': list('xyz') * 100,\n"
         "                   'd': ['2024-01-0' + str(n % 9 + 1) for n in range(300)]})\n"
         "from quorvex.views.plot_creator import PlotCreator\n"
         "from quorvex.transformations.vantreel import Vantreel\n")

FIGURE_STOPPED = "The figure stopped: the kernel's Interrupt ended its drawing. Change a property to draw it again."
TAB_STOPPED = "The view stopped: the kernel's Interrupt ended it before it was shown. Open it again to show it."


def signal_at_widget(kernel, count):
    kernel.probe(f"probe.interrupt_at_widget({count}, signal=True)")


def interrupted(kernel):
    return kernel.probe("probe.still_interrupting()") == []


def jobs_done(kernel):
    assert kernel.probe("probe.jobs_done()")


def pickers(kernel, root, label):
    return [model for model in kernel.find(root, _model_name="AnyModel") if label in labels(kernel.models[model])]


def traces(kernel, root):
    """The kinds of the traces of the figure shown below ``root``."""
    return [trace.get("type") for figure in kernel.figures(root) for trace in kernel.models[figure]["_widget_data"]]


@pytest.mark.parametrize("count", [1, 12])
@pytest.mark.parametrize("by_the_page", [False, True], ids=["a cell's code", "the page's pick"])
def test_a_figure_type_change_that_the_interrupt_stops_says_so_and_draws_the_type_picked_at_the_next_change(
        kernel, by_the_page, count):
    kernel.run(SETUP + FRAME, cell="setup")
    kernel.run("view = PlotCreator(df=df)\nview.configs[0].singleselect.value = 'a'\n"
               "view.configs[1].singleselect.value = 'b'\nview", cell="value")
    shown = kernel.shown("value")[0]
    kernel.wait(lambda: traces(kernel, shown) == ["scatter"], "the scatter plot")
    signal_at_widget(kernel, count)
    if by_the_page:
        kernel.pick(pickers(kernel, shown, "Bar chart")[0], "Bar chart")
    else:
        kernel.run("view.figure_type_select.value = 'Bar chart'", cell="change", check=False)
    assert interrupted(kernel), f"the change made fewer than {count} widgets"
    jobs_done(kernel)
    kernel.wait(lambda: True)
    text = kernel.text(shown)
    assert FIGURE_STOPPED in text and "px.scatter" not in text and traces(kernel, shown) == [], text[-600:]

    kernel.run("view.configs[1].singleselect.value = 'a'", cell="again")
    kernel.wait(lambda: traces(kernel, shown) == ["bar"], "the bar chart drawn")
    assert FIGURE_STOPPED not in kernel.text(shown)
    assert kernel.probe("(lambda view: (view.figure_type.name, 'px.bar(' in view.get_code()))(user['view'])") \
        == ("Bar chart", True)


@pytest.mark.parametrize("view, count", [
    pytest.param("qvx.plot(df, 'b', 'a')", 3, id="a plot's tab"),
    pytest.param("qvx.plot(df, 'b')", 3, id="a column summary's tab"),
])
def test_a_lazy_tab_whose_build_the_interrupt_stops_says_so_and_builds_when_opened_again(kernel, view, count):
    kernel.run(SETUP + FRAME, cell="setup")
    kernel.run(view, cell="view")
    jobs_done(kernel)
    tab = kernel.one(*kernel.shown("view"), _model_name="TabModel")
    page = kernel.models[tab]["children"][1][len("IPY_MODEL_"):]
    signal_at_widget(kernel, count)
    kernel.set(tab, selected_index=1)
    assert interrupted(kernel)
    jobs_done(kernel)
    kernel.wait(lambda: True)
    assert TAB_STOPPED in kernel.text(page), kernel.text(page)

    kernel.set(tab, selected_index=0)
    kernel.set(tab, selected_index=1)
    jobs_done(kernel)
    kernel.wait(lambda: True)
    assert TAB_STOPPED not in kernel.text(page) and len(kernel.below(page)) > 5


def grid_state(kernel, ui):
    """What the interface's grid says of its sort: the sort picker's choice, and its caption."""
    picker = kernel.one(ui, description="Sort by")
    state = kernel.models[picker]
    chosen = [label for key, label in state["entries"] if key in state.get("chosen", ())]
    status = [kernel.models[model]["value"] for model in kernel.find(ui, _dom_classes=["weftpane-status"])]
    return chosen, " ".join(status)


@pytest.mark.parametrize("step", ["_recompute_order", "_refresh"])
def test_a_sort_of_the_grid_that_the_interrupt_stops_says_so_and_sorts_when_picked_again(kernel, step):
    kernel.run(SETUP + FRAME, cell="setup")
    ui = show_interface(kernel)
    picker = kernel.one(ui, description="Sort by")
    grid = kernel.one(ui, _model_name="DataGridModel")
    kernel.set(grid, selections=[{"r1": 2, "r2": 2, "c1": 0, "c2": 3}])
    kernel.probe(f"probe.signal_at(__import__('weftpane.grid').grid.Grid, {step!r})")
    kernel.pick(picker, "b")
    assert kernel.probe(f"'signalling' not in repr(__import__('weftpane.grid').grid.Grid.{step})")
    chosen, status = grid_state(kernel, ui)
    assert (chosen, "sort by <b>b</b> stopped" in status, "sorted by" in status) == (["(none)"], True, False), \
        (chosen, status)
    assert [(rect["r1"], rect["r2"]) for rect in kernel.models[grid]["selections"]] == [(2, 2)]  # as before

    kernel.pick(picker, "b")
    chosen, status = grid_state(kernel, ui)
    assert (chosen, "sorted by <b>b</b>" in status, "stopped" in status) == (["b"], True, False), (chosen, status)


@pytest.mark.parametrize("count", [1, 3])
def test_a_type_chosen_as_the_interrupt_comes_shows_its_options(kernel, count):
    kernel.run(SETUP + FRAME, cell="setup")
    kernel.run("view = Vantreel(df=df)\nview.test_set_column_name('d')\nview", cell="value")
    shown = kernel.shown("value")[0]
    signal_at_widget(kernel, count)
    kernel.run("view.test_set_target_dtype('datetime64[ns]')", cell="change", check=False)
    assert interrupted(kernel)
    kernel.wait(lambda: True)
    assert kernel.find(shown, placeholder="Format string (optional)"), kernel.text(shown)[-400:]
    assert kernel.probe("type(user['view'].dtype_selector.option_section).__name__") == "DatetimeOptionsEmbeddable"
