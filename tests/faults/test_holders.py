"""A step or a view that a cell showed and the user keeps stays whole when the cell runs
again, whatever holds it: any holder counts, also those only C code sees (a context
variable, a running thread's frame, a numpy array). Once the holder lets go, the next
cell's run closes it and frees what it held, by reference counting alone.

The cells run in an IPython shell as the kernel runs them (see test_cell_runs)."""
import gc
import weakref

import pytest
from ipywidgets.widgets.widget import _instances

from faults.test_cell_runs import Notebook, notebook, live_widgets  # noqa: F401  (the fixture)
from quorvex.helper.closing import widgets_shown_by
from quorvex.widgets import glimpse
from waits import TIMEOUT

# (what holds the object the cell made, ``X``; how the holder lets go of it)
HOLDERS = [
    pytest.param("vs = [X]", "del vs", id="list bound to a name"),
    pytest.param("class Reg:\n    kept = []\nReg.kept.append(X)", "Reg.kept.clear()", id="class attribute"),
    pytest.param("import sys, types\nsys.modules['kept_here'] = types.ModuleType('kept_here')\n"
                 "sys.modules['kept_here'].kept = X", "del sys.modules['kept_here']", id="module attribute"),
    pytest.param("def gen(v):\n    yield v\n    yield\ng = gen(X)\nn = next(g) is None", "g.close()",
                 id="suspended generator"),
    pytest.param("import sys\ndef gen(v):\n    yield v\n    yield\ng = gen(X)\ndef walk(it):\n    for _ in it:\n"
                 "        raise ValueError\ntry:\n    walk(g)\nexcept ValueError as e:\n    sys.last_traceback = e.__traceback__",
                 "del g\nsys.last_traceback = None", id="suspended generator that the traceback kept for %debug went over"),
    pytest.param("import numpy as np\narr = np.empty(1, dtype=object)\narr[0] = X", "del arr", id="numpy object array"),
    pytest.param("import numpy as np, pandas as pd\narr = np.empty(1, dtype=object)\narr[0] = X\n"
                 "ser = pd.Series(arr)\ndel arr", "del ser", id="object Series"),
    pytest.param("import numpy as np, pandas as pd\narr = np.empty(1, dtype=object)\narr[0] = X\n"
                 "frame = pd.DataFrame({'held': arr})\ndel arr", "del frame", id="DataFrame column"),
    pytest.param("import pandas as pd\nother = pd.DataFrame({'a': [1]})\nother.attrs['held'] = X", "del other",
                 id="df.attrs"),
    pytest.param("import threading\nth = threading.Thread(target=print, args=(X,))", "del th", id="thread not started"),
    pytest.param("import threading\ngo = threading.Event()\nth = threading.Thread(target=lambda v: go.wait(), args=(X,))\n"
                 "th.start()", "go.set()\nth.join()\ndel th", id="running thread"),
    pytest.param("import contextvars\ncv = contextvars.ContextVar('cv')\ntoken = cv.set(X)", "cv.reset(token)",
                 id="context variable"),
    pytest.param("import types\nmp = types.MappingProxyType({'k': X})", "del mp", id="mapping proxy"),
    pytest.param("vals = {'k': X}.values()", "del vals", id="dict values"),
    pytest.param("it = iter([X])", "del it", id="list iterator"),
    pytest.param("app = [X].append", "del app", id="bound list.append"),
    pytest.param("err = ValueError(X)", "del err", id="exception"),
    pytest.param("def keep(v):\n    return lambda *args: v\nget_ipython().events.register('post_run_cell', keep(X))",
                 "events = get_ipython().events.callbacks['post_run_cell']\n"
                 "events[:] = [c for c in events if getattr(c, '__name__', '') != '<lambda>']\ndel events",
                 id="IPython event callback"),
    pytest.param("ns = {'held': X}\nexec('pass', ns)", "del ns", id="namespace run through exec"),
]

# (what the cell makes, what the user does with it before the cell runs again)
KINDS = [
    pytest.param("Pellory(df=make_frame())", "step", id="step"),
    pytest.param("qvx.glimpse(make_frame())", None, id="view"),
]


def whole(made, kind):
    """Whether what the cell made is whole: every widget it shows open and, for a step, its
    history with the step executed in it."""
    if kind == "step":
        hobrick = getattr(made, "hobrick", None)
        return (hobrick is not None and "total" in hobrick.get_current_df().columns
                and all(widget.comm is not None for widget in widgets_shown_by([made.execute_button, made.formula_input])))
    return all(widget.comm is not None for widget in widgets_shown_by([made]))


@pytest.mark.parametrize("holder, release", HOLDERS)
@pytest.mark.parametrize("make, kind", KINDS)
def test_what_any_holder_keeps_stays_whole_and_closes_once_it_lets_go(notebook, holder, release, make, kind):
    from quorvex.transformations.pellory import Pellory

    ns = notebook.shell.user_ns
    ns["Pellory"] = Pellory
    made = []
    ns["shown"] = lambda value: made.append(value) or ns["display"](value) or value  # shown by the cell
    notebook.run("cell", holder.replace("X", f"shown({make})"))
    (value,) = made
    del made[:], ns["shown"]
    if kind == "step":
        value.new_column_input.value, value.formula_input.value = "total", "price * units"
        value.execute()
    shared = {id(widget) for widget in glimpse._shared.values()}  # shared by every glimpse, kept for good
    parts = [widget.model_id for widget in widgets_shown_by([value]) if id(widget) not in shared]
    reference = weakref.ref(value)
    del value
    level = live_widgets()

    try:
        notebook.run("cell", "x = 1")  # the cell runs again: what it showed closes, but what is held
        assert whole(reference(), kind)
    except BaseException:
        notebook.run("other", release)  # a holder left holding (a running thread) would keep the run from ending
        raise

    gc.collect()
    gc.disable()
    try:
        notebook.run("other", release)  # the holder lets go: the next run's end closes it
        notebook.run("other", "x = 2")
        assert not set(parts) & set(_instances) and reference() is None
    finally:
        gc.enable()
    assert live_widgets() < level


def test_a_holder_listed_twice_holds_what_it_holds_once():
    from quorvex.helper.closing import in_use

    class Step:
        pass

    steps = [Step()]
    # the candidate lists hold the step too: listed once or twice, the holder is discounted once
    assert in_use([steps[0]], holders=[steps, steps]) == in_use([steps[0]], holders=[steps]) == {id(steps[0])}


@pytest.mark.parametrize("how, kept", [
    pytest.param("a copy", False, id="a copy only the group holds"),
    pytest.param("the user's", True, id="the user's namespace"),
    pytest.param("a copy held outside", True, id="a copy held from outside"),
])
def test_a_namespace_keeps_in_use_what_it_names_only_while_something_outside_holds_it(how, kept):
    """A form keeps a copy of the user's namespace (to offer its names), made while a name of the
    user's held a step (a cell's value, ``_12``): once the user let go of the step, the copy names
    it as the group's own, unless something outside holds the copy."""
    import builtins

    from quorvex.helper.closing import in_use

    class Part:
        pass

    def question():
        form, step = Part(), Part()
        user = {"__builtins__": builtins, "_12": step}
        form.symbols = user if how == "the user's" else dict(user)
        held_outside = [form.symbols] if how == "a copy held outside" else []
        if how != "the user's":
            del user["_12"]  # the user let go
        candidates, asked = [form, step], id(step)
        del form, step
        return asked in in_use(candidates, holders=[candidates]), held_outside

    assert question()[0] is kept


def test_a_widget_that_holds_a_value_nested_at_any_depth_closes():
    """The walk over what widgets hold is a loop: no depth of nesting makes a closing fail."""
    import ipywidgets as widgets

    from quorvex.helper.closing import close_widget_tree, settle

    box = widgets.VBox([widgets.Label("shown")])
    deepest = nested = []
    for _ in range(200_000):
        deepest.append([])
        deepest = deepest[0]
    deepest.append(widgets.Button())
    box.nested = nested
    models = [box.model_id, box.children[0].model_id, deepest[0].model_id]
    del deepest, nested
    close_widget_tree(box)
    del box  # the test lets go: the next settle closes what nothing holds
    settle()
    assert [model for model in models if model in _instances] == []


def worker_idle():
    """Wait until quorvex's worker has ended the jobs that earlier tests in this process gave it:
    a group found in use while the worker has jobs under way is asked again once they have ended,
    and a measured cell would count that question as its own."""
    from quorvex.helper.utils import async_jobs

    assert async_jobs.wait(TIMEOUT)


@pytest.mark.parametrize("make, kind", KINDS)
def test_a_cells_end_asks_about_what_let_go_not_about_all_that_waits(notebook, make, kind):
    """The user keeps six views, and copies of the first: a cell that drops a copy asks again
    about the first view's group alone, and one that lets go of nothing asks about nothing."""
    from quorvex.helper.closing import waiting
    from quorvex.helper.closing.settling import asked_so_far
    from quorvex.transformations.pellory import Pellory

    worker_idle()
    notebook.shell.user_ns["Pellory"] = Pellory
    notebook.run("keep", "kept = []")
    for copies in (3, 0, 0, 0, 0, 0):
        notebook.run("shows", f"kept.append({make})\nkept += [kept[-1]] * {copies}\ndisplay(kept[-1])")
    notebook.run("shows", "pass")
    waits = len(waiting())

    def asked(source):
        before = asked_so_far()
        notebook.run("other", source)
        return asked_so_far() - before

    gc.collect()  # garbage that held a member (a traceback's records) goes now, and the next cell asks
    notebook.run("other", "pass")
    assert asked("x = 1") == 0
    assert 0 < asked("del kept[1]") < waits / 3  # a copy of the first view
    assert len(waiting()) == waits
    notebook.run("keep", "del kept")
    assert len(waiting()) == 0


def test_a_question_looks_at_as_much_whatever_the_history_and_the_views_kept(notebook, monkeypatch):
    """A cell that drops a copy of a kept view asks about that view's group: the names and
    holder entries the question looks at are as many in a new session as after 5,000 cells
    (each adds names to the user's namespace and its hidden copy), and with 5 views kept as
    with 100 (each with its widgets in the registries and its group waiting). Cells that show a
    value add one name each that IPython wrote, up to as many as its output cache keeps: as many
    then as after ten times as many more (IPython's hidden copy keeps each name for good)."""
    import contextlib
    import io
    import warnings

    from quorvex.helper.closing.in_use import looked_at_so_far
    from quorvex.helper.closing.settling import asked_so_far

    worker_idle()
    glimpse = "kept.append(qvx.glimpse(make_frame(20)))\ndisplay(kept[-1])"
    notebook.run("keep", "kept = []")
    notebook.run("shows", f"{glimpse}\nkept += [kept[-1]] * 3")

    def keep(count):
        for _ in range(count):
            notebook.run("shows", glimpse)
        notebook.run("shows", "pass")

    def dropping_a_copy():
        looked, asked = looked_at_so_far(), asked_so_far()
        notebook.run("other", "del kept[1]")
        return looked_at_so_far() - looked, asked_so_far() - asked

    keep(4)
    new_session = dropping_a_copy()
    assert new_session[1] > 0  # it asked about the view's group
    for _ in range(5_000):
        notebook.shell.run_cell("pass", store_history=True)
    assert len(notebook.shell.user_ns) > 5_000
    assert dropping_a_copy() == new_session

    def show_values(count):
        with warnings.catch_warnings(), contextlib.redirect_stdout(io.StringIO()):
            warnings.simplefilter("ignore")  # IPython's, each time it trims its cache
            for number in range(count):
                notebook.shell.run_cell(f"[{number}]", store_history=True)  # a value a closing may reach

    cache_size = 100
    monkeypatch.setattr(notebook.shell.displayhook, "cache_size", cache_size)
    show_values(cache_size)
    full_cache = dropping_a_copy()
    show_values(10 * cache_size)
    assert sum(name.startswith("_") and name[1:].isdigit() for name in notebook.shell.user_ns_hidden) > 10 * cache_size
    assert dropping_a_copy() == full_cache
    keep(95)
    assert dropping_a_copy() == full_cache
    notebook.run("keep", "del kept")


class CountedNames(dict):
    """A namespace that counts the work done on it: one for each name looked up, and for each
    walk over it (its names, values or items, a copy) one for each name it holds."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.work = 0

    def _look_up(method):
        def counted(self, *args, **kwargs):
            self.work += 1
            return method(self, *args, **kwargs)
        return counted

    def _walk(method):
        def counted(self, *args, **kwargs):
            self.work += len(self)
            return method(self, *args, **kwargs)
        return counted

    __getitem__, __contains__, get = _look_up(dict.__getitem__), _look_up(dict.__contains__), _look_up(dict.get)
    __iter__, keys, values, items, copy = (_walk(dict.__iter__), _walk(dict.keys), _walk(dict.values),
                                           _walk(dict.items), _walk(dict.copy))
    del _look_up, _walk


@pytest.fixture
def counted_names(notebook):
    """The shell's namespace (its module's, in which cells run) and its hidden copy, each a
    ``CountedNames`` with the names they held, for the test; as they were afterwards."""
    shell = notebook.shell

    class Main:  # the module whose dictionary cells run in
        pass

    main = Main()
    main.__dict__ = CountedNames(shell.user_ns)
    saved = shell.user_module, shell.user_ns, shell.user_ns_hidden
    shell.user_module, shell.user_ns, shell.user_ns_hidden = main, main.__dict__, CountedNames(shell.user_ns_hidden)
    try:
        yield shell.user_ns, shell.user_ns_hidden
    finally:
        shell.user_module, shell.user_ns, shell.user_ns_hidden = saved


def test_a_question_looks_up_the_output_caches_names_however_many_names_the_namespaces_hold(notebook, counted_names):
    """A cell that drops a copy of a kept view asks about that view's group, and looks up the
    names of the output cache in the namespaces: as much work with 20,000 names there as with a
    few."""
    from quorvex.helper.closing.settling import asked_so_far

    namespaces = counted_names
    notebook.run("keep", "kept = []")
    notebook.run("shows", "kept.append(qvx.glimpse(make_frame(20)))\ndisplay(kept[-1])\nkept += [kept[-1]] * 3")
    notebook.run("shows", "pass")

    def dropping_a_copy():
        work, asked = sum(names.work for names in namespaces), asked_so_far()
        notebook.run("other", "del kept[1]")
        assert asked_so_far() > asked  # it asked about the view's group
        return sum(names.work for names in namespaces) - work

    few = dropping_a_copy()
    for names in namespaces:
        names.update({f"name_{number}": number for number in range(20_000)})
    many = dropping_a_copy()
    assert many == few, f"{few} with {len(namespaces[0]) - 20_000} names, {many} with 20,000 more"
    notebook.run("keep", "del kept")
