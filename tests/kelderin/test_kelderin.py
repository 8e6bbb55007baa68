"""The DataFrame display hook: bundles, toggle row, installation and escaping.

The package's collaborators are replaced where the hook looks them up: the log
functions, `display` and `Button` on the module itself (bound at import), the
user's namespace, the factory and the background runner at their modules of
origin (imported at every call).
"""
import os
import subprocess
import sys

import ipywidgets
import pandas as pd
import pytest

import quorvex.setup.kelderin as kelderin

HIDDEN = "quorvex-hidden"
WIDGET_VIEW = "application/vnd.jupyter.widget-view+json"


class FakeButton(ipywidgets.Button):
    """Records how the row builds its buttons; clicking runs the row's callback."""

    def __init__(self, **kwargs):
        super().__init__(description=kwargs["description"])
        self.kwargs = kwargs
        self.on_click(kwargs["on_click"])


class Interface(ipywidgets.VBox):
    def __init__(self, error=None):
        super().__init__()
        self.shown = 0
        self.error = error

    def show_ui(self):
        if self.error:
            raise self.error
        self.shown += 1


@pytest.fixture(autouse=True)
def pandas_display_restored():
    saved = pd.DataFrame.__dict__.get("_ipython_display_")
    yield
    if saved is None:
        if "_ipython_display_" in pd.DataFrame.__dict__:
            del pd.DataFrame._ipython_display_
    else:
        pd.DataFrame._ipython_display_ = saved


@pytest.fixture
def env(monkeypatch):
    """The hook's surroundings, recorded: logs, published bundles, jobs, factory calls."""

    class Env:
        logs = []
        published = []
        jobs = []
        factory_calls = []
        symbols = {}
        apps = []
        names = None  # None: the package's own get_dataframe_variable_names

    e = Env()

    def display(bundle, raw=False):
        assert raw is True
        e.published.append(bundle)

    def create_dataframe_ui(df, **kwargs):
        e.factory_calls.append((df, kwargs))
        return Interface()

    real_display_rich_df = kelderin.display_rich_df

    def display_rich_df(df, app):
        e.apps.append(app)
        real_display_rich_df(df, app)

    monkeypatch.setattr(kelderin, "display", display)
    monkeypatch.setattr(kelderin, "display_rich_df", display_rich_df)
    monkeypatch.setattr(kelderin, "Button", FakeButton)
    monkeypatch.setattr(kelderin, "log_jupyter_action", lambda *a: e.logs.append(a))
    monkeypatch.setattr(kelderin, "log_action", lambda *a: e.logs.append(a))
    monkeypatch.setattr("quorvex.setup.user_symbols.get_user_symbols", lambda: e.symbols)
    monkeypatch.setattr("quorvex.wrangler.create_dataframe_ui", create_dataframe_ui, raising=False)
    monkeypatch.setattr("quorvex.helper.execute_asynchronously", lambda job: e.jobs.append(job))
    monkeypatch.setattr(kelderin._config, "SHOW_QUORVEX_UI", False)
    monkeypatch.setattr(kelderin._config, "SHOW_NEW_VERSION_NOTIFICATION", True)
    return e


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1, 2, None], "b": ["x", "y", "z"]})


def static_bundle(frame):
    return {"text/plain": repr(frame), "text/html": frame._repr_html_()}


def rows_of(app):
    toggle_row, df_outlet = app.children
    return toggle_row, df_outlet


def control(row):
    (widget,) = row.children
    return widget


def is_loading_text(widget):
    return isinstance(widget, ipywidgets.HTML) and widget.value == "quorvex is loading ..."


def hidden(widget):
    return HIDDEN in widget._dom_classes


# ------------------------------------------------------------------ installation


def test_importing_the_module_installs_nothing():
    # a fresh interpreter; the package's own activation is switched off by its variable
    code = (
        "import pandas as pd, quorvex.setup.kelderin as k\n"
        "assert '_ipython_display_' not in vars(pd.DataFrame), vars(pd.DataFrame)['_ipython_display_']\n"
    )
    environ = dict(os.environ, QUORVEX_DISPLAY_HOOK="0", PYTHONPATH=os.pathsep.join(sys.path))
    subprocess.run([sys.executable, "-c", code], check=True, env=environ)


def test_extend_and_reset_install_the_function_the_module_holds_at_the_call(monkeypatch):
    kelderin.extend_pandas_kelderin()
    assert pd.DataFrame._ipython_display_ is kelderin.quorvex_display_df
    kelderin.reset_pandas_kelderin()
    assert pd.DataFrame._ipython_display_ is kelderin.pandas_display_df

    def replaced(df):
        pass

    monkeypatch.setattr(kelderin, "quorvex_display_df", replaced)
    kelderin.extend_pandas_kelderin()
    assert pd.DataFrame._ipython_display_ is replaced


def test_package_switches_the_hook_off_and_on():
    import quorvex

    quorvex.disable()
    assert pd.DataFrame._ipython_display_ is kelderin.pandas_display_df
    quorvex.enable()
    assert pd.DataFrame._ipython_display_ is kelderin.quorvex_display_df


def test_reset_publishes_pandas_own_forms_only(env, df):
    kelderin.extend_pandas_kelderin()
    kelderin.reset_pandas_kelderin()
    df._ipython_display_("ignored", also="ignored")
    assert env.logs == [("other", "JupyterCell", "pandas display(df)")]
    assert env.published == [static_bundle(df)]
    assert list(env.published[0]) == ["text/plain", "text/html"]
    assert env.jobs == [] and env.apps == []


def test_ipython_uses_the_installed_hook(env, df):
    from IPython.core.formatters import DisplayFormatter

    formatter = DisplayFormatter()
    kelderin.extend_pandas_kelderin()
    assert formatter.format(df) == ({}, {})  # the hook published by itself
    assert len(env.apps) == 1
    kelderin.reset_pandas_kelderin()
    formatter.format(df)
    assert env.logs[-1] == ("other", "JupyterCell", "pandas display(df)")


# ------------------------------------------------------------------ the display with the toggle row


@pytest.mark.parametrize(
    "flag, interactive",
    [(False, False), (True, True), (None, False), (0, False), ("yes", True)],
)
def test_display_publishes_the_static_table_and_the_widget_view(env, df, flag, interactive):
    kelderin._config.SHOW_QUORVEX_UI = flag
    env.symbols["df"] = df
    kelderin.extend_pandas_kelderin()

    assert df._ipython_display_("extra", key="extra") is None

    mode = "UI" if interactive else "static"
    assert env.logs == [("other", "JupyterCell", "quorvex display(df) - " + mode)]
    # first the static table into its output area, then the cell's rich bundle
    static, rich = env.published
    assert static == static_bundle(df)
    (app,) = env.apps
    assert list(rich) == ["text/plain", "text/html", WIDGET_VIEW]
    assert rich[WIDGET_VIEW] == {"model_id": app._model_id}
    assert {k: rich[k] for k in static} == static

    toggle_row, df_outlet = rows_of(app)
    assert isinstance(toggle_row, kelderin.ToggleRow)
    assert toggle_row.show_quorvex_ui is flag
    static_html, ui_outlet = df_outlet.children
    assert isinstance(static_html, ipywidgets.Output)
    assert (hidden(static_html), hidden(ui_outlet)) == (interactive, not interactive)
    assert is_loading_text(ui_outlet.children[0])

    # the interface is built in the background in both modes
    (job,) = env.jobs
    assert env.factory_calls == []
    job()
    ((frame, kwargs),) = env.factory_calls
    assert frame is df
    assert list(kwargs.items()) == [("symbols", env.symbols), ("origin", "kelderin"), ("df_name", "df")]
    assert kwargs["symbols"] is env.symbols
    assert ui_outlet.children == (toggle_row.quorvex_ui,) and toggle_row.quorvex_ui.shown == 1
    assert toggle_row.loading is False


@pytest.mark.parametrize(
    "names, expected",
    [([], None), (["first", "second"], "first")],
)
def test_the_frame_name_is_the_first_one_found(env, df, monkeypatch, names, expected):
    monkeypatch.setattr(kelderin, "get_dataframe_variable_names", lambda frame, symbols: names)
    kelderin.quorvex_display_df(df)
    env.jobs[0]()
    assert env.factory_calls[0][1]["df_name"] == expected


def test_output_history_names_are_not_taken_for_the_frame_name(env, df):
    # what IPython binds for a frame shown as a cell value: _, _5 and Out[5]
    env.symbols.update({"_": df, "__": df, "_5": df, "Out": {5: df}, "sales": df})
    kelderin.quorvex_display_df(df)
    env.jobs[0]()
    assert env.factory_calls[0][1]["df_name"] == "sales"


def test_a_failure_after_publishing_leaves_the_row_loading(env, df, monkeypatch):
    def broken():
        raise RuntimeError("no namespace")

    monkeypatch.setattr("quorvex.setup.user_symbols.get_user_symbols", broken)
    with pytest.raises(RuntimeError, match="no namespace"):
        kelderin.quorvex_display_df(df)
    (app,) = env.apps
    toggle_row, _ = rows_of(app)
    assert is_loading_text(control(toggle_row)) and env.jobs == []


@pytest.mark.parametrize("where", ["index", "columns", "values"])
def test_names_and_values_reach_the_page_escaped(env, where):
    payload = "<img src=x onerror=alert(1)>"
    frame = {
        "index": pd.DataFrame({"a": [1]}, index=[payload]),
        "columns": pd.DataFrame({payload: [1]}),
        "values": pd.DataFrame({"a": [payload]}),
    }[where]
    kelderin.quorvex_display_df(frame)
    for bundle in env.published:
        assert payload not in bundle["text/html"]
        assert "&lt;img src=x onerror=alert(1)&gt;" in bundle["text/html"]


# ------------------------------------------------------------------ the toggle row


def make_row(show_quorvex_ui=False, quorvex_ui=None):
    static_html = ipywidgets.Output()
    df_outlet = ipywidgets.VBox([static_html])
    row = kelderin.ToggleRow(pd.DataFrame({"a": [1]}), df_outlet, static_html, quorvex_ui, show_quorvex_ui)
    return row, df_outlet


def state(row):
    widget = control(row)
    shown = "loading" if is_loading_text(widget) else widget.description
    return shown, hidden(row.static_html), hidden(row.quorvex_ui_outlet)


STATIC_LOADING = ("loading", False, True)
STATIC_READY = ("Show quorvex UI", False, True)
INTERACTIVE = ("Show static HTML", True, False)


@pytest.mark.parametrize("given_ui", [None, "an interface"])
def test_static_row_offers_the_ui_only_once_it_is_registered(env, given_ui):
    row, df_outlet = make_row(quorvex_ui=Interface() if given_ui else None)
    assert df_outlet.children == (row.static_html, row.quorvex_ui_outlet)
    assert state(row) == STATIC_LOADING and row.loading is True

    ui = Interface()
    assert row.register_ui(ui) is None
    assert state(row) == STATIC_READY
    assert row.quorvex_ui_outlet.children == (ui,)
    assert ui.shown == 1  # told even though it stays hidden

    button = control(row)
    assert button.kwargs == {
        "description": "Show quorvex UI",
        "style": "primary",
        "css_classes": ["quorvex-show-ui-button"],
        "on_click": button.kwargs["on_click"],
    }
    button.click()
    assert state(row) == INTERACTIVE and row.show_quorvex_ui is True
    assert (kelderin._config.SHOW_QUORVEX_UI, kelderin._config.SHOW_NEW_VERSION_NOTIFICATION) == (True, False)
    assert ui.shown == 2
    assert env.logs == [("general", "JupyterCell", "click 'Show quorvex UI' button")]

    static_button = control(row)
    assert static_button.kwargs == {
        "description": "Show static HTML",
        "css_classes": ["quorvex-button-secondary-outline"],
        "on_click": static_button.kwargs["on_click"],
    }
    kelderin._config.SHOW_NEW_VERSION_NOTIFICATION = "untouched"
    static_button.click()
    assert state(row) == STATIC_READY and row.show_quorvex_ui is False
    assert (kelderin._config.SHOW_QUORVEX_UI, kelderin._config.SHOW_NEW_VERSION_NOTIFICATION) == (False, "untouched")
    assert ui.shown == 2
    assert env.logs[-1] == ("general", "JupyterCell", "click 'Show static HTML' button")
    # every render builds a new control
    assert control(row) is not button


def test_interactive_row_switched_back_while_loading(env):
    row, _ = make_row(show_quorvex_ui=True)
    assert state(row) == INTERACTIVE
    assert is_loading_text(row.quorvex_ui_outlet.children[0])
    control(row).click()
    assert state(row) == STATIC_LOADING
    ui = Interface()
    row.register_ui(ui)
    assert state(row) == STATIC_READY and ui.shown == 1


def test_registering_again_replaces_the_interface(env):
    row, _ = make_row(show_quorvex_ui=True)
    first, second = Interface(), Interface()
    row.register_ui(first)
    row.register_ui(second)
    assert row.quorvex_ui_outlet.children == (second,) and row.quorvex_ui is second
    assert (first.shown, second.shown) == (1, 1)
    assert state(row) == INTERACTIVE


def test_a_subclass_put_in_place_of_the_row_is_built_and_shown(env, df, monkeypatch):
    # a plugin replaces the module's ToggleRow; the base constructor must not follow the patch
    class Row(kelderin.ToggleRow):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)

    monkeypatch.setattr(kelderin, "ToggleRow", Row)
    kelderin.quorvex_display_df(df)
    toggle_row, _ = rows_of(env.apps[0])
    assert type(toggle_row) is Row and state(toggle_row) == STATIC_LOADING


def test_interface_without_show_ui_is_fine_but_other_errors_propagate(env):
    row, _ = make_row()
    row.register_ui(ipywidgets.HTML("no show_ui here"))
    control(row).click()
    assert state(row) == INTERACTIVE

    row, _ = make_row()
    row.register_ui(Interface(error=AttributeError("inside")))  # from inside show_ui too
    with pytest.raises(ValueError, match="broken"):
        row.register_ui(Interface(error=ValueError("broken")))


def test_click_log_failures(env, monkeypatch):
    row, _ = make_row(show_quorvex_ui=True)
    row.register_ui(Interface())

    def failing_log(*args):
        raise RuntimeError("log down")

    monkeypatch.setattr(kelderin, "log_action", failing_log)
    control(row).click()  # the static click ignores it
    assert state(row) == STATIC_READY and kelderin._config.SHOW_QUORVEX_UI is False
    button = control(row)
    with pytest.raises(RuntimeError, match="log down"):  # the show-UI click does not
        button.kwargs["on_click"](button)
    assert state(row) == INTERACTIVE and kelderin._config.SHOW_QUORVEX_UI is True


def test_the_next_display_opens_in_the_mode_of_the_last_click(env, df):
    kelderin.quorvex_display_df(df)
    env.jobs[0]()
    first_row, _ = rows_of(env.apps[0])
    control(first_row).click()  # "Show quorvex UI"
    kelderin.quorvex_display_df(df)
    second_row, _ = rows_of(env.apps[1])
    assert second_row.show_quorvex_ui is True and state(second_row) == INTERACTIVE
    assert env.logs[-1] == ("other", "JupyterCell", "quorvex display(df) - UI")
    assert state(first_row) == INTERACTIVE  # rows on the page keep their own mode


@pytest.mark.parametrize("name, signature", [
    ("extend_pandas_kelderin", "()"),
    ("reset_pandas_kelderin", "()"),
    ("pandas_display_df", "(df, *args, **kwargs)"),
    ("quorvex_display_df", "(df, *args, **kwargs)"),
    ("get_df_html_output", "(df)"),
    ("display_rich_df", "(df, app)"),
])
def test_module_functions_read_like_python_functions(name, signature):
    import inspect

    function = getattr(kelderin, name)
    assert str(inspect.signature(function)) == signature
    assert function.__module__ == "quorvex.setup.kelderin" and function.__name__ == name
