"""What the user holds stays whole when the cell that showed it runs again, and closes once
the user lets go, at the end of a later cell's run; a tab closed from the page closes its
view. The user's own ``_`` holds like any name: once bound by the user, IPython no longer
writes it. In a real kernel, driven as JupyterLab drives it (see ``kernel_session``): only
the kernel's own hooks settle what a closing set aside."""
import pytest

from kernel_user import open_glimpse_tab

SETUP = ("import numpy as np, pandas as pd, quorvex as qvx\n"
         "from quorvex.transformations.pellory import Pellory\n"
         "df = pd.DataFrame({'price': np.arange(50) * 0.5, 'units': np.arange(50) % 7})")


def open_widgets(kernel, *models):
    """How many of ``models`` the kernel still has open."""
    return sum(model in kernel.models for model in models)


@pytest.mark.parametrize("keep, held, let_go", [
    pytest.param("vs = [qvx.glimpse(df)]\ndisplay(vs[0])", "user['vs'][0]", "del vs", id="a list of the user's"),
    pytest.param("_ = qvx.glimpse(df)\ndisplay(_)", "user['_']", "_ = None", id="the user's own _"),
    pytest.param("from quorvex.views.rusket import Rusket\nr = Rusket(len(df))\nr", "user['r'].output", "del r",
                 id="the object view, shown as its text"),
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


def execute_formula(kernel, ui, steps_shown):
    """Execute the formula form ``ui`` shows (a new column "n", twice the price)."""
    kernel.set(kernel.one(ui, description="New column name"), value="n")
    kernel.set(kernel.one(ui, _model_name="ComboboxModel"), value="price * 2")
    kernel.click(kernel.one(ui, description="Execute"))
    kernel.wait(lambda: steps_shown in kernel.text(ui), "the step's end")


def more_steps(kernel, ui, count, done):
    """Run ``count`` custom code steps from the toolbar of ``ui``, which shows ``done`` steps."""
    from kernel_user import open_custom_code

    for step in range(done + 1, done + count + 1):
        kernel.set(open_custom_code(kernel, ui), value=f"df = df.assign(c{step}=1)")
        kernel.click(kernel.one(ui, description="Execute"))
        kernel.wait(lambda: f"{step} steps" in kernel.text(ui), "the step's end")


def left_once_let_go(kernel, *names):
    from kernel_user import let_go

    assert kernel.probe("probe.jobs_done()")
    left, managers = let_go(kernel, "show", *names)
    return left["widgets"], managers


GLIMPSE = "dict(available_views())['Glimpse']"


@pytest.mark.parametrize("show, steps, view, names", [
    pytest.param("Pellory(df=df)", 1, False, (), id="the cell's value, one step after it"),
    pytest.param("Pellory(df=df)", 2, False, (), id="the cell's value, two steps after it"),
    pytest.param("t = Pellory(df=df)\nt", 1, False, ("t",), id="bound to a name, one step after it"),
    pytest.param("t = Pellory(df=df)\nt", 1, True, ("v", "t"), id="a view held by a name while a step ran"),
])
def test_a_transformation_shown_as_a_cells_value_keeps_nothing_once_let_go(kernel, show, steps, view, names):
    """Steps run from the toolbar after the transformation was executed read the user's names
    where the transformation stands (``_``, ``_12``, ``t``): once the user lets go, what is left
    is what the same steps leave from a frame's own interface, with no step manager."""
    kernel.run(SETUP + "\nfrom quorvex.wrangler import available_views", cell="setup")
    kernel.run("df", cell="show")  # the same actions from a frame's interface
    ui = kernel.shown("show")[0]
    kernel.wait(lambda: kernel.find(ui, description="Open"), "the interface")
    kernel.pick(kernel.one(ui, description="Transformation"), "New column from formula")
    kernel.click(kernel.one(ui, description="Open"))
    kernel.wait(lambda: kernel.find(ui, description="New column name"), "the formula's form")
    execute_formula(kernel, ui, "1 step")
    if view:
        kernel.pick(kernel.one(ui, description="View"), "Glimpse")
        kernel.click(kernel.one(ui, description="Show"))
        kernel.wait(lambda: "Missing values" in kernel.text(ui), "the glimpse")
    more_steps(kernel, ui, steps, 1)
    without_the_hold = left_once_let_go(kernel)
    assert without_the_hold[1] == 0

    for _ in range(2):
        kernel.run(SETUP + "\nfrom quorvex.wrangler import available_views", cell="setup")
        kernel.run(show, cell="show")
        ui = kernel.shown("show")[0]
        kernel.wait(lambda: kernel.find(ui, description="New column name"), "the formula's form")
        execute_formula(kernel, ui, "1 step")
        if view:
            kernel.run(f"v = t.hobrick.wrangler.open_view({GLIMPSE})", cell="view")
            kernel.wait(lambda: "Missing values" in kernel.text(ui), "the glimpse")
        more_steps(kernel, ui, steps, 1)
        assert left_once_let_go(kernel, *names) == without_the_hold
    assert kernel.probe("probe.waiting()") == 0
