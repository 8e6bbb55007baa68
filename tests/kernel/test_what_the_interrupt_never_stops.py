"""The kernel's Interrupt ends the user's work; it never stops quorvex's own work, or the kernel's,
halfway: a message of the kernel's goes whole, a cell's reply comes, what a cell shows of a frame
closes what it made when the Interrupt stops it, what a window takes away closes with it, and what
IPython keeps of a display the Interrupt stopped keeps nothing in use. In a real kernel driven as JupyterLab drives it (see
``kernel_session``); the Interrupt is the kernel's own signal, sent where a chosen function of the
kernel's, IPython's or quorvex's is called, or as a chosen widget is made."""
import pytest

from kernel_user import (
    SETUP, draw_a_plot, let_go, open_custom_code, open_glimpse_tab, picker_offering, show_interface)

FRAME = "df = pd.DataFrame({'price': np.arange(60) * 0.5, 'units': np.arange(60) % 7})\n"


def nothing_left(kernel, once, cell, *names):
    assert kernel.probe("probe.jobs_done()")
    left, managers = let_go(kernel, cell, *names)
    assert (left["widgets"] <= once["widgets"], managers, kernel.probe("probe.waiting()")) == (True, 0, 0), \
        f"{left} and {managers} managers left, against {once} once let go without the Interrupt"


def test_a_message_the_kernel_sends_as_the_interrupt_comes_goes_whole(kernel):
    kernel.run(SETUP + "import ipywidgets as w\nfield = w.IntText()", cell="setup")
    kernel.run("field", cell="field")
    model = kernel.shown("field")[0]
    kernel.run("__import__('kernel_probe').signal_at(get_ipython().kernel.session, 'sign')\n"
               "field.value = 5\nafter = True", cell="set", check=False)
    # the page has the value; the Interrupt stopped the cell once the message had gone
    assert (kernel.models[model]["value"], kernel.probe("'after' in user")) == (5, False)


@pytest.mark.parametrize("then", [
    pytest.param("pass", id="quorvex's hook alone"),
    # quorvex's hook at a cell's end is the last of them again from the next cell on
    pytest.param("get_ipython().events.register('post_run_cell', lambda result: None)", id="a hook registered since"),
])
def test_an_interrupt_once_a_cells_own_work_has_run_lets_its_reply_come(kernel, then):
    kernel.run(SETUP + FRAME, cell="setup")
    for _ in range(2):  # a frame shown again: quorvex closes what the cell showed at the cell's end
        kernel.run("df", cell="show")
    kernel.wait(lambda: kernel.find(kernel.shown("show")[0], description="Open"), "the interface")
    kernel.run(then, cell="then")
    # once the cell has run, the kernel flushes its output, then replies
    kernel.run("__import__('kernel_probe').signal_at(__import__('sys').stdout, 'flush', 'execute_request')\nx = 1",
               cell="other")
    assert kernel.probe("user['x']") == 1


@pytest.mark.parametrize("count", [pytest.param(3, id="at its static table"), pytest.param(5, id="at its row")])
def test_an_interrupt_while_a_cell_shows_a_frame_leaves_nothing_of_it(kernel, count):
    kernel.run(SETUP + FRAME, cell="setup")
    kernel.run("df", cell="show")
    kernel.wait(lambda: kernel.find(kernel.shown("show")[0], description="Open"), "the interface")
    once, _ = let_go(kernel, "show")
    kernel.probe(f"probe.interrupt_at_widget({count}, signal=True)")
    kernel.run("df", cell="show", check=False)
    assert kernel.probe("probe.still_interrupting()") == []
    nothing_left(kernel, once, "show")


def test_a_view_whose_display_the_interrupt_stopped_closes_when_its_cell_runs_again(kernel):
    """The Interrupt lands in IPython's display of a view that quorvex has built whole: the
    traceback IPython keeps for %debug holds the view; that is IPython's, as its output cache is."""
    kernel.run(SETUP + FRAME, cell="setup")
    kernel.run("qvx.columns(df)", cell="view")
    once, _ = let_go(kernel, "view")
    kernel.probe("probe.signal_at(__import__('IPython').get_ipython().displayhook, 'finish_displayhook')")
    kernel.run("qvx.columns(df)", cell="view", check=False)
    assert kernel.probe("__import__('sys').last_value.__class__.__name__") == "KeyboardInterrupt"
    nothing_left(kernel, once, "view")
    assert kernel.probe("__import__('sys').last_traceback is not None")  # kept for %debug all the same


@pytest.mark.parametrize("stop", [
    pytest.param("signal_at(__import__('ipywidgets').VBox, '_repr_mimebundle_')", id="the Interrupt"),
    pytest.param("fail_at(__import__('ipywidgets').VBox, '_repr_mimebundle_')",
                 id="an error that IPython's formatter shows"),
    pytest.param("signal_at(__import__('ipywidgets').Layout, '__repr__', '_repr_keys')",
                 id="the Interrupt as the text of the box's layout is written"),
])
def test_a_glimpse_whose_display_as_a_cells_value_stopped_closes_when_its_cell_runs_again(kernel, stop):
    """The display stops as IPython asks the glimpse (a box of widgets) for its display: the
    traceback IPython keeps holds the glimpse in the locals and the packed arguments of its frames
    and of the ended frames that called them (IPython's formatter catches an error below the
    display hook, which holds the glimpse), and in the generators its frames were going over,
    left suspended (ipywidgets' text of a box goes over the keys its base class yields)."""
    kernel.run(SETUP + FRAME, cell="setup")
    kernel.run("qvx.glimpse(df)", cell="view")
    once, _ = let_go(kernel, "view")
    kernel.probe(f"probe.{stop}")
    kernel.run("qvx.glimpse(df)", cell="view", check=False)
    nothing_left(kernel, once, "view")


@pytest.mark.parametrize("stop, inside", [
    pytest.param("signal_at(__import__('quorvex.viz').viz.Predictors, 'render', returning=True)", "render_in",
                 id="as its render returns"),
    pytest.param("signal_at(__import__('quorvex._interrupts')._interrupts, '_release_in_the_main_thread', '__exit__', "
                 "when=lambda: probe.running('run_whole', 'show', 'render'))", "show",
                 id="as a part of its render that runs whole ends"),
])
def test_an_interface_whose_view_a_cell_opened_and_the_interrupt_stopped_closes_once_let_go(kernel, stop, inside):
    """A cell opens a view in the interface of a step that another cell shows (the wrangler's
    ``open_view``), and the Interrupt stops the view's render: the traceback IPython keeps for
    %debug holds the view, which no tab shows and which refers to the interface, in a variable of
    ``open_view`` or a closure of the render. Once both cells ran again, the names were deleted and
    the output cache emptied, the kernel keeps what it keeps without the Interrupt, and IPython
    still keeps the traceback."""
    kernel.run(SETUP + "from quorvex.transformations.pellory import Pellory\nfrom quorvex.viz import Predictors",
               cell="setup")

    def opened_and_let_go(stop=None):
        kernel.run(FRAME + "t = Pellory(df=df)\nt", cell="shown")
        assert kernel.probe("probe.jobs_done()")
        if stop is not None:
            kernel.probe(f"probe.{stop}")
        kernel.run("t.hobrick.wrangler.open_view(Predictors)", cell="view", check=stop is None)
        assert kernel.probe("probe.jobs_done()")
        for cell in ("view", "shown"):
            kernel.run("pass", cell=cell)
        for source in ("del t, df", "%reset -f out", "1", "2"):
            kernel.run(source)
        return kernel.probe("probe.left()"), kernel.probe("probe.alive('Hobrick')"), kernel.probe("probe.waiting()")

    once, _, _ = opened_and_let_go()
    left, managers, waiting = opened_and_let_go(stop)
    kept = [name for name, _ in kernel.probe("probe.kept_traceback('open_view')")]
    assert kept[:1] == ["open_view"] and inside in kept, str(kept)  # where the Interrupt landed, kept for %debug
    assert (left["widgets"] <= once["widgets"], managers, waiting) == (True, 0, 0), \
        f"{left} and {managers} managers left, against {once} once let go without the Interrupt"


def test_a_second_interrupt_as_the_kernel_logs_a_stopped_click_leaves_the_click_answered(kernel):
    """A widget's callback that the Interrupt stopped, and the user's second Interrupt as the
    kernel logs the first: the kernel still says it is idle after the click (the page shows it
    idle again), and the next cell runs."""
    kernel.run(SETUP + "import ipywidgets as w\nbutton = w.Button()\n"
               "def stopped(_):\n    raise KeyboardInterrupt\nbutton.on_click(stopped)", cell="setup")
    kernel.run("button", cell="button")
    kernel.probe("probe.signal_at(__import__('IPython').get_ipython().kernel.log, 'error')")
    kernel.click(kernel.shown("button")[0])  # answered: the kernel's "idle" for the click came
    assert kernel.probe("'error' not in vars(__import__('IPython').get_ipython().kernel.log)")  # the second came
    kernel.run("after = 1", cell="after")
    assert kernel.probe("user['after']") == 1


def test_an_interrupt_as_a_job_goes_to_quorvexs_worker_lets_the_job_run(kernel):
    """A job and its count go to the worker whole: the Interrupt as the job is queued is taken once
    it is, and the worker, woken, runs it. Stopped halfway, the worker would count a job it was
    never given, and everything that waits for its jobs would wait for good."""
    kernel.run(SETUP + FRAME, cell="setup")
    kernel.run("qvx.glimpse(df)", cell="view")
    once, _ = let_go(kernel, "view")
    kernel.probe("probe.signal_at(__import__('quorvex.helper.utils').helper.utils.async_jobs._queue, 'put')")
    kernel.run("qvx.glimpse(df)", cell="view", check=False)
    nothing_left(kernel, once, "view")


def test_a_view_shown_by_a_cell_at_whose_start_the_interrupt_came_closes_when_its_cell_runs_again(kernel):
    """The Interrupt lands in quorvex's hook at the cell's start, which runs whole and raises it as
    it ends; IPython shows it as the hook's error, runs the cell, and keeps that traceback, whose
    frames' callers hold the cell's record, and its value, the view."""
    kernel.run(SETUP + FRAME, cell="setup")
    kernel.run("qvx.columns(df)", cell="view")
    once, _ = let_go(kernel, "view")
    kernel.run("qvx.columns(df)", cell="view")
    kernel.probe("probe.signal_at(__import__('quorvex.cell_outputs').cell_outputs, '_hand_over_earlier_runs')")
    shown = kernel.run("qvx.columns(df)", cell="view")
    assert "KeyboardInterrupt" in str(shown) and kernel.shown("view")
    nothing_left(kernel, once, "view")


def test_an_interrupt_as_the_kernel_begins_to_handle_a_message_is_taken_as_one_just_before_it(kernel):
    """ipykernel puts Python's own handler in place as it begins to handle a message, before the
    handling that ends on its KeyboardInterrupt: one raised there would reach its event loop and
    end the kernel. quorvex's handler between messages takes it, and the cell runs."""
    kernel.run(SETUP + FRAME + "df", cell="setup")
    kernel.probe("probe.signal_at(__import__('sys').modules['ipykernel.kernelbase'], 'signal', 'pre_handler_hook', "
                 "returning=True)")
    kernel.run("x = 1", cell="next")
    assert kernel.probe("user['x']") == 1


def test_a_cell_finds_the_kernels_own_handler_of_the_interrupt_in_place(kernel):
    """Outside quorvex's own parts the handler in place is the kernel's, Python's own, which tools
    look for before they put theirs in place (asyncio's runner, unittest's ``installHandler``):
    quorvex's parts, at the cell's start and as the frame shows, put it back as they end."""
    kernel.run(SETUP + FRAME + "df", cell="setup")
    kernel.run("import signal\nown = signal.getsignal(signal.SIGINT) is signal.default_int_handler\ndf", cell="read")
    assert kernel.probe("user['own']") is True


def failing_step(kernel, ui):
    """A custom code step that raises; its error shows in the side window."""
    kernel.set(open_custom_code(kernel, ui), value="raise ValueError('no step today')")
    kernel.click(kernel.one(ui, description="Execute"))
    kernel.wait(lambda: "no step today" in kernel.text(ui), "the step's error")


# What a window of the interface takes away as the user acts, and where the Interrupt lands (as a
# function of the owner's, called from the caller named, begins or returns): after the window let
# go of it, before it closed it, or as the page tells how many views of it it still shows.
WINDOWS = "__import__('quorvex.helper.gui_outlets').helper.gui_outlets.Window"
SELDANE = "__import__('sys').modules['quorvex.helper.seldane']"
TAKEN_AWAY = [
    pytest.param(failing_step, lambda kernel, ui, _: kernel.click(kernel.one(ui, description="Execute")),
                 (WINDOWS, "_refresh", "hide_error_modal", True), id="a step's error, as the step executes again"),
    pytest.param(open_glimpse_tab, lambda kernel, ui, close: kernel.click(close), (SELDANE, "close_tab_window", None, False),
                 id="a view's tab, as the user closes it"),
    pytest.param(open_glimpse_tab, lambda kernel, ui, close: kernel.click(close),
                 ("__import__('ipywidgets').Widget", "trait_metadata", "set_state", False),
                 id="a view's tab, as the page's count of its views comes"),
]


@pytest.mark.parametrize("before, action, where", TAKEN_AWAY)
def test_an_interrupt_as_a_window_takes_something_away_leaves_nothing_of_it(kernel, before, action, where):
    """What a window no longer shows closes whole: left open, its controls' callbacks (an error's
    Dismiss, a tab's close) would keep the whole interface for good. The page's count of the views
    it shows goes whole too: ipywidgets echoes it before it sets it, and lost there, the closing of
    a tab would wait for the page for good."""
    kernel.run(SETUP + FRAME, cell="setup")

    def act(ui):
        action(kernel, ui, before(kernel, ui))
        assert kernel.probe("probe.jobs_done()")

    act(show_interface(kernel))
    once, _ = let_go(kernel, "show")
    ui = show_interface(kernel)
    shown = before(kernel, ui)
    owner, name, caller, returning = where
    kernel.probe(f"probe.signal_at({owner}, {name!r}, {caller!r}, returning={returning})")
    action(kernel, ui, shown)
    assert kernel.probe(f"getattr({owner}, {name!r}).__name__") == name, "the Interrupt did not come"
    nothing_left(kernel, once, "show")


def open_a_plot(kernel, ui):
    """The plot creator, with a figure of units over price; its property select."""
    return picker_offering(kernel, ui, "Figure: title", draw_a_plot(kernel, ui, "price", "units"))


def add_a_title(kernel, ui, properties):
    """A property added: the select of properties built anew, the old one closed once the page
    has let go of it."""
    kernel.pick(properties, "Figure: title")
    kernel.wait(lambda: kernel.find(ui, placeholder="Figure title"), "the title's field")


def run_the_cell_again(kernel, ui, _):
    kernel.run("pass", cell="show", check=False)  # the Interrupt may stop the cell, as it would the user's


PAGE_WATCHERS = "__import__('sys').modules['quorvex.widgets.page_watchers']"


@pytest.mark.parametrize("before, action, where", [
    pytest.param(open_a_plot, add_a_title, (f"{PAGE_WATCHERS}.ReleaseWatch", "send", "when_the_page_releases"),
                 id="as the kernel asks, a property added to a plot"),
    pytest.param(lambda kernel, ui: None, run_the_cell_again, (PAGE_WATCHERS, "_answered", "_receive"),
                 id="as the page answers, the cell run again"),
    pytest.param(lambda kernel, ui: None, run_the_cell_again,
                 ("__import__('sys').modules['quorvex._interrupts']", "_page_bookkeeping", "handle",
                  "lambda message: message['content']['data'].get('method') == 'custom'"),
                 id="as the kernel begins to handle the page's answer, the cell run again"),
])
def test_an_interrupt_as_the_kernel_asks_the_page_whether_it_let_go_leaves_nothing(kernel, before, action, where):
    """What the kernel closes once the page says it let go of it: the question and its answer go
    whole. Lost halfway (noted and not sent, or sent and not heard), the closing would wait for
    good, holding what it closes (here the whole interface), until a later question found it
    overdue."""
    kernel.run(SETUP + FRAME, cell="setup")
    ui = show_interface(kernel)
    action(kernel, ui, before(kernel, ui))
    assert kernel.probe("probe.jobs_done()")
    once, _ = let_go(kernel, "show")
    ui = show_interface(kernel)
    shown = before(kernel, ui)
    owner, name, caller, *when = where
    kernel.probe(f"probe.signal_at({owner}, {name!r}, {caller!r}, when={when[0] if when else None})")
    action(kernel, ui, shown)
    assert kernel.probe(f"getattr({owner}, {name!r}).__name__") == name, "the Interrupt did not come"
    nothing_left(kernel, once, "show")
