"""What the user holds stays whole when the cell that showed it runs again, and closes once
the user lets go, at the end of a later cell's run; a tab closed from the page closes its
view. The user's own ``_`` holds like any name: once bound by the user, IPython no longer
writes it. In a real kernel, driven as JupyterLab drives it (see ``kernel_session``): only
the kernel's own hooks settle what a closing set aside."""
import pytest

SETUP = ("import numpy as np, pandas as pd, quorvex as qvx\n"
         "from quorvex.transformations.pellory import Pellory\n"
         "df = pd.DataFrame({'price': np.arange(50) * 0.5, 'units': np.arange(50) % 7})")


def open_widgets(kernel, *models):
    """How many of ``models`` the kernel still has open."""
    return sum(model in kernel.models for model in models)


@pytest.mark.parametrize("keep, held, let_go", [
    pytest.param("vs = [qvx.glimpse(df)]\ndisplay(vs[0])", "user['vs'][0]", "del vs", id="a list of the user's"),
    pytest.param("_ = qvx.glimpse(df)\ndisplay(_)", "user['_']", "_ = None", id="the user's own _"),
])
def test_a_view_the_user_keeps_stays_open_when_its_cell_runs_again_and_closes_once_let_go(kernel, keep, held, let_go):
    kernel.run(SETUP)
    kernel.run(keep, cell="view")
    view = kernel.below(kernel.probe(f"{held}.model_id"))
    kernel.run("pass", cell="view")
    kernel.run("1")
    assert open_widgets(kernel, *view) == len(view)
    kernel.run(let_go)
    kernel.run("2")
    # the layouts and styles that glimpse shares between its views live on with the module
    assert [kernel.models[model]["_model_name"] for model in view if model in kernel.models
            and not kernel.models[model]["_model_name"].endswith(("LayoutModel", "StyleModel"))] == []


def test_a_step_bound_to_the_users_own_underscore_keeps_its_manager(kernel):
    kernel.run(SETUP)
    kernel.run("_ = Pellory(df=df)\ndisplay(_)", cell="step")
    ui = kernel.shown("step")[0]
    kernel.wait(lambda: kernel.find(ui, description="New column name"), "the step's form")
    kernel.set(kernel.one(ui, description="New column name"), value="n")
    kernel.set(kernel.one(ui, _model_name="ComboboxModel"), value="price * 2")
    kernel.click(kernel.one(ui, description="Execute"))
    kernel.wait(lambda: kernel.probe("user['_'].hobrick is not None and len(user['_'].hobrick.transformations)"),
                "the step's execution")
    kernel.run("pass", cell="step")
    kernel.run("1")
    assert kernel.probe("user['_'].hobrick is not None and len(user['_'].hobrick.transformations)") == 1


def test_a_view_let_go_in_a_cell_closes_at_that_cells_end(kernel):
    """The cell's end asks again about what waited (the hook of the kernel's own, with no
    message of the page's behind it)."""
    kernel.run(SETUP)
    kernel.run("v = qvx.plot(df, 'price')\ndisplay(v)", cell="view")
    view = kernel.below(kernel.probe("user['v'].model_id"))
    kernel.run("pass", cell="view")
    assert open_widgets(kernel, *view) == len(view)
    kernel.run("del v")
    assert [kernel.models[model]["_model_name"] for model in view if model in kernel.models] == []


def shared_parts(kernel, models):
    """The layouts and styles among ``models``: glimpse shares them between its views."""
    return {model for model in models if kernel.models[model]["_model_name"].endswith(("LayoutModel", "StyleModel"))}


def show_interface(kernel):
    """Show ``df``'s interface as the value of the cell "show"; its model id."""
    kernel.run(SETUP)
    kernel.run("df", cell="show")
    ui = kernel.shown("show")[0]
    kernel.wait(lambda: kernel.find(ui, description="Show"), "the interface")
    return ui


def open_glimpse_tab(kernel, ui):
    """Open a glimpse of ``df`` as a tab of the interface ``ui``; its tab's close control."""
    closes = kernel.find(ui, _dom_classes=["quorvex-tab-close"])
    kernel.pick(kernel.one(ui, description="View"), "Glimpse")
    kernel.click(kernel.one(ui, description="Show"))
    kernel.wait(lambda: len(kernel.find(ui, _dom_classes=["quorvex-tab-close"])) > len(closes), "the view's tab")
    kernel.wait(lambda: kernel.text(ui).count("Missing values") > len(closes), "the view's table")
    return kernel.one(ui, _dom_classes=["quorvex-tab-close"])


def test_a_tab_closed_from_the_page_closes_its_view_once_the_kernel_handled_the_click(kernel):
    """No cell runs after the click: the settle that the closing scheduled on the kernel's
    event loop closes the view."""
    ui = show_interface(kernel)
    before = set(kernel.below(ui))
    close = open_glimpse_tab(kernel, ui)
    view = [model for model in kernel.below(ui) if model not in before]
    view = [model for model in view if model not in shared_parts(kernel, view)]
    kernel.click(close)
    kernel.wait(lambda: close not in kernel.models, "the tab to go")  # what the user waits for
    assert [kernel.models[model]["_model_name"] for model in view if model in kernel.models] == []


def test_what_an_interface_still_shows_is_not_set_aside_when_a_tab_closes(kernel):
    """The box of a closed tab goes back to its section's pool, and the layouts that glimpses
    share stay for the views still shown: no closing keeps them waiting to be asked about
    again, nor the view that the box shows next."""
    ui = show_interface(kernel)
    close = open_glimpse_tab(kernel, ui)
    kernel.click(close)
    kernel.wait(lambda: close not in kernel.models, "the tab to go")
    kernel.run("1")
    assert kernel.probe("probe.waiting()") == 0
    close = open_glimpse_tab(kernel, ui)
    kernel.run("2")
    assert kernel.probe("probe.waiting()") == 0
    # and the views still shown close with their interface
    kernel.run("pass", cell="show")
    kernel.run("3")
    assert kernel.probe("probe.waiting()") == 0
    assert [kernel.models[model]["_model_name"] for model in kernel.below(ui)] == []
