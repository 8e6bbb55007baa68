"""What a view or a form shows once the kernel's Interrupt has stopped its work on quorvex's
worker: that it stopped, with the exception's name as a small detail, and none of what it says
of a failed computation. The pivot table and the plot creator compute and draw again at the
next change; a step stopped so has changed nothing. In a real kernel driven as JupyterLab drives
it (see ``kernel_session``), the Interrupt sent as the toolbar sends it, while the user's own
code runs in the job."""
import pytest

from kernel_user import (
    SETUP, add_property, draw_a_plot, formula_step, interrupt, interrupt_an_endless_step, open_view,
    picker_offering, show_interface)

FRAME = "df = pd.DataFrame({'a': np.arange(300) % 7, 'b': np.arange(300) * 0.5, 'c': list('xyz') * 100})\n"

# the user's own function, which the typed code calls: it runs until the Interrupt ends it
SPIN = "def spin():\n    global spinning\n    spinning = True\n    while True:\n        pass\n"

# what the views and forms say of a computation that failed
FAILURE_TEXTS = ("There was an error", "Sorry, something went wrong", "could not be shown", "Full stack trace")

PIVOT_STOPPED = ("The pivot table stopped: the kernel's Interrupt ended its computation. Change a property to "
                 "compute it again.")
FIGURE_STOPPED = "The figure stopped: the kernel's Interrupt ended its drawing. Change a property to draw it again."
STEP_STOPPED = "The step stopped: the kernel's Interrupt ended it before it finished. The data frame is unchanged."
VIEW_STOPPED = "The view stopped: the kernel's Interrupt ended it before it was shown."


def says_it_stopped(text, sentence):
    """Whether ``text`` says ``sentence``, with the exception's name below it, and nothing of
    a failure."""
    detail = '<pre class="quorvex-stopped-detail">KeyboardInterrupt</pre>'
    return sentence + detail in text and not any(failure in text for failure in FAILURE_TEXTS)


def type_and_enter(kernel, field, text):
    kernel.set(field, value=text)
    kernel.send(field, {"method": "custom", "content": {"event": "submit"}})


def a_pivot_table(field_label, placeholder):
    """Open the pivot table with the rows of column c and the property ``field_label``; its field."""

    def start(kernel, ui):
        before = set(kernel.find(ui, _model_name="AnyModel"))
        open_view(kernel, ui, "Pivot table")
        add_property(kernel, ui, "Rows", before)
        kernel.pick(picker_offering(kernel, ui, "c", before), "c")
        kernel.wait(lambda: "<table" in kernel.text(ui), "the first table")
        add_property(kernel, ui, field_label, before)
        return kernel.one(ui, placeholder=placeholder)

    return start


def the_plot_creator(kernel, ui):
    """Open the plot creator, draw b over a with a rectangle over it; the field of the rectangle's
    right edge."""
    before = draw_a_plot(kernel, ui, "a", "b")
    add_property(kernel, ui, "Shape: draw rectangle", before)
    kernel.wait(lambda: kernel.find(ui, placeholder="to"), "the rectangle's fields")
    return kernel.find(ui, placeholder="to")[0]


def shows_a_table(kernel, ui):
    return "<table" in kernel.text(ui)


def shows_a_figure(kernel, ui):
    return bool(kernel.figures(ui))


# a view, where the typed code calls the user's function, what it says once stopped, the text
# typed next, and what it shows then
VIEWS = [
    pytest.param(a_pivot_table("Set precision", "Max total number of digits, eg 4"), PIVOT_STOPPED, "2",
                 shows_a_table, id="the pivot table, in its evaluation"),
    pytest.param(a_pivot_table("Replace missing values", "Numeric replace value, e.g. 0"), PIVOT_STOPPED, "0",
                 shows_a_table, id="the pivot table, in the trial on its first rows"),
    pytest.param(the_plot_creator, FIGURE_STOPPED, "1", shows_a_figure, id="the plot creator"),
]


@pytest.mark.parametrize("start, stopped, again, shows", VIEWS)
def test_a_view_stopped_while_it_computes_says_so_and_computes_again_at_the_next_change(
        kernel, start, stopped, again, shows):
    kernel.run(SETUP + FRAME + SPIN, cell="setup")
    ui = show_interface(kernel)
    field = start(kernel, ui)
    assert kernel.probe("probe.jobs_done()")
    type_and_enter(kernel, field, "spin()")
    kernel.wait(lambda: kernel.probe("user.get('spinning', False)"), "the user's code to run")
    assert kernel.probe("probe.jobs_done(0.5)") is False  # it runs on
    interrupt(kernel)
    kernel.wait(lambda: stopped in kernel.text(ui), "the view's notice that it stopped")
    assert says_it_stopped(kernel.text(ui), stopped) and "Loading" not in kernel.text(ui)
    assert kernel.probe("probe.jobs_done()") and kernel.probe("probe.job_errors()") == []

    type_and_enter(kernel, field, again)
    kernel.wait(lambda: shows(kernel, ui) and stopped not in kernel.text(ui), "the view computed again")


def test_a_step_stopped_while_it_runs_says_so_and_has_changed_nothing(kernel):
    kernel.run(SETUP + FRAME, cell="setup")
    assert "1 step" in formula_step(kernel, "show", "a + 1")
    ui = kernel.shown("show")[0]
    interrupt_an_endless_step(kernel, ui, code="df['d'] = 0\nkept = df\nwhile True:\n    pass")
    assert says_it_stopped(kernel.text(ui), STEP_STOPPED)
    assert "1 step" in kernel.text(ui) and "2 steps" not in kernel.text(ui)  # no step added
    kernel.run("assert list(df.columns) == ['a', 'b', 'c', 'n'] and 'kept' not in dir()")


# a view a cell builds, and the widget of its worker's job at which the Interrupt lands
CELL_VIEWS = [
    pytest.param("qvx.plot(df, 'b', 'a')", 3, id="a plot"),
    pytest.param("qvx.glimpse(df)", 20, id="a glimpse"),
]


@pytest.mark.parametrize("view, count", CELL_VIEWS)
def test_a_view_a_cell_builds_stopped_in_its_job_says_so(kernel, view, count):
    kernel.run(SETUP + FRAME, cell="setup")
    kernel.probe(f"probe.interrupt_at_widget({count}, worker=True)")
    kernel.run(view, cell="view")
    shown = kernel.shown("view")[0]
    kernel.wait(lambda: VIEW_STOPPED in kernel.text(shown), "the view's notice that it stopped")
    assert kernel.probe("probe.still_interrupting()") == []
    assert says_it_stopped(kernel.text(shown), VIEW_STOPPED) and "Loading" not in kernel.text(shown)
