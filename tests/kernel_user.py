"""What the real-kernel tests have the user do (see ``kernel_session``): set up, show a frame's
interface and execute a step from it, and let go of everything."""
import html
import re

SETUP = "import numpy as np, pandas as pd, quorvex as qvx\n"


def let_go(kernel, cell, *names):
    """The user lets go: ``cell`` runs again showing nothing, ``names`` are deleted, two more
    cells run. What is left then, as (open widgets, figures, frames) and managers."""
    kernel.run("pass", cell=cell)
    if names:
        kernel.run("del " + ", ".join(names))
    kernel.run("1")
    kernel.run("2")
    return kernel.probe("probe.left()"), kernel.probe("probe.alive('Hobrick')")


def let_go_of_the_kept_traceback(kernel):
    """The user's next error: IPython keeps its traceback for ``%debug`` in place of the one it
    kept (of a cell the Interrupt stopped, or of a widget's callback that an output showed, with
    the frames that called it); then the cells of ``let_go``."""
    kernel.run("raise ValueError('the next error')", cell="error", check=False)
    let_go(kernel, "error")


def show_interface(kernel, cell="show"):
    """Show ``df`` in ``cell``; its interface once it offers its forms."""
    kernel.run("df", cell=cell)
    ui = kernel.shown(cell)[0]
    kernel.wait(lambda: kernel.find(ui, description="Open"), "the interface")
    return ui


def open_view(kernel, ui, label):
    """Show the view ``label`` (from the toolbar's "View" select) as a tab of ``ui``."""
    kernel.pick(kernel.one(ui, description="View"), label)
    kernel.click(kernel.one(ui, description="Show"))


def hints(kernel, *roots):
    """The code of the function hints shown below ``roots``, as the user reads it."""
    return [html.unescape(re.fullmatch(r'<code class="quorvex-function-hint">(.*)</code>', state["value"], re.S)[1])
            for model in kernel.below(*roots)
            for state in [kernel.models[model]] if "quorvex-function-hint-widget" in state.get("_dom_classes", ())]


def labels(state):
    return [entry[1] for entry in state.get("entries", ())]


def pickers_offering(kernel, ui, label, made_after=()):
    """The kit's pick lists below ``ui`` that offer ``label``, of those made after ``made_after``,
    oldest first."""
    return [model for model in kernel.find(ui, _model_name="AnyModel")
            if model not in made_after and label in labels(kernel.models[model])]


def picker_offering(kernel, ui, label, made_after=()):
    """The newest of ``pickers_offering``, once there is one."""
    kernel.wait(lambda: pickers_offering(kernel, ui, label, made_after), f"a pick list that offers {label!r}")
    return pickers_offering(kernel, ui, label, made_after)[-1]


def add_property(kernel, ui, label, made_after):
    """Pick ``label`` in the view's "Add property" select (the property search)."""
    kernel.pick(picker_offering(kernel, ui, label, made_after), label)


def draw_a_plot(kernel, ui, x, y):
    """Open the plot creator of ``ui`` and draw column ``y`` over column ``x``; the pick lists
    that were there before it opened."""
    before = set(kernel.find(ui, _model_name="AnyModel"))
    open_view(kernel, ui, "Create plot")
    picker_offering(kernel, ui, y, before)
    x_axis, y_axis = pickers_offering(kernel, ui, y, before)[:2]
    kernel.pick(x_axis, x)
    kernel.pick(y_axis, y)
    kernel.wait(lambda: kernel.figures(ui), "the first figure")
    return before


def open_glimpse_tab(kernel, ui):
    """Open a glimpse of ``df`` as a tab of the interface ``ui``; its tab's close control."""
    closes = kernel.find(ui, _dom_classes=["quorvex-tab-close"])
    open_view(kernel, ui, "Glimpse")
    kernel.wait(lambda: len(kernel.find(ui, _dom_classes=["quorvex-tab-close"])) > len(closes), "the view's tab")
    kernel.wait(lambda: kernel.text(ui).count("Missing values") > len(closes), "the view's table")
    return [model for model in kernel.find(ui, _dom_classes=["quorvex-tab-close"]) if model not in closes][0]


def formula_step(kernel, cell, formula, show="df"):
    """Show ``df`` in ``cell`` (by ``show``) and execute a formula step with ``formula`` from its interface;
    returns what the interface shows as text once the step has ended."""
    kernel.run(show, cell=cell)
    ui = kernel.shown(cell)[0]
    kernel.wait(lambda: kernel.find(ui, description="Open"), "the interface")
    kernel.pick(kernel.one(ui, description="Transformation"), "New column from formula")
    kernel.click(kernel.one(ui, description="Open"))
    kernel.wait(lambda: kernel.find(ui, description="New column name"), "the formula's form")
    kernel.set(kernel.one(ui, description="New column name"), value="n")
    kernel.set(kernel.one(ui, _model_name="ComboboxModel"), value=formula)
    kernel.click(kernel.one(ui, description="Execute"))
    kernel.wait(lambda: "NameError" in kernel.text(ui) or "1 step" in kernel.text(ui), "the step's end")
    return kernel.text(ui)


def open_custom_code(kernel, ui):
    """Open a custom code step from the interface; its code field."""
    before = kernel.find(ui, _model_name="ComboboxModel")
    kernel.pick(kernel.one(ui, description="Transformation"), "Custom code")
    kernel.click(kernel.one(ui, description="Open"))
    kernel.wait(lambda: set(kernel.find(ui, _model_name="ComboboxModel")) - set(before), "the step's form")
    return kernel.one(ui, _model_name="ComboboxModel")


ENDLESS = "while True:\n    pass"


def interrupt(kernel):
    """The kernel's Interrupt, sent as a signal."""
    kernel.manager.interrupt_kernel()


def interrupt_an_endless_step(kernel, ui, send=interrupt, code=ENDLESS):
    """Execute a custom code step whose ``code`` never ends from ``ui``, and end it by the Interrupt
    (``send``: how the page sends it, a signal by default)."""
    kernel.set(open_custom_code(kernel, ui), value=code)
    kernel.click(kernel.one(ui, description="Execute"))
    assert kernel.probe("probe.jobs_done(0.5)") is False  # the step runs on
    send(kernel)
    kernel.wait(lambda: "KeyboardInterrupt" in kernel.text(ui), "the step's error")
    assert kernel.probe("probe.jobs_done()")


def interrupt_a_hand_over(kernel, ui, code, shows):
    """Execute a custom code step ``code`` from ``ui`` and send the Interrupt while the step hands
    its result over to its manager (held there until the Interrupt has reached quorvex); returns
    once ``ui`` shows ``shows`` (the step landed) or an error."""
    kernel.set(open_custom_code(kernel, ui), value=code)
    kernel.probe("probe.hold_the_next_hand_over()")
    kernel.click(kernel.one(ui, description="Execute"))
    kernel.wait(lambda: kernel.probe("probe.hand_over()") == "waiting", "the step's hand-over")
    interrupt(kernel)
    kernel.wait(lambda: any(text in kernel.text(ui) for text in (shows, "KeyboardInterrupt", "Traceback")),
                "the step's end")
    assert kernel.probe("probe.jobs_done()")
    assert kernel.probe("probe.hand_over()") == "interrupted"
