"""User code that raises SystemExit or KeyboardInterrupt (a typed `exit()`, a step that
calls `sys.exit()`) fails like any other code: the view that ran it shows the error in
place of its loading indicator, and the work after it goes on, whether the jobs run on
the worker thread or inline. Inline, in the main thread, an interrupt may be the user's
own (the kernel's interrupt of a running cell): it is shown and then stops the caller,
as Python stops any code it interrupts."""
import contextlib
import sys
import types

import ipywidgets as widgets
import pandas as pd
import pytest

from quorvex.helper.utils import async_jobs
from quorvex.hobrick import Hobrick
from quorvex.transformations.dunsome import Dunsome
from quorvex.transformations.pellory import Pellory
from quorvex.views import marrowick
from quorvex.views import tollbrin as t


def interrupt():
    raise KeyboardInterrupt


# the code the user types, by the exception it raises
CODE = {SystemExit: "sys.exit()", KeyboardInterrupt: "interrupt()"}


def manager():
    df = pd.DataFrame({"region": ["north", "south", "north"], "sales": [1.0, None, 3.0]})
    namespace = {"df": df, "sys": sys, "interrupt": interrupt}
    return Hobrick(df, symbols=namespace, df_name="df")


def shown_output(outlet):
    """The output an outlet shows alone (a result or an error), or None while it loads."""
    shown = outlet.children
    return shown[0] if len(shown) == 1 and isinstance(shown[0], widgets.Output) else None


def error_text(outlet):
    shown = shown_output(outlet)
    if shown is None or "<table" in str(shown.outputs):
        return None
    return "".join(piece.get("text", "") for piece in shown.outputs)


class Pivot:
    """The pivot table's "Replace missing values" holds the code."""

    def __init__(self):
        self.view = t.Tollbrin(hobrick=manager())
        for config_class, value in [(t.Rows, ["region"]), (t.Values, "sales")]:
            self.view.config_search.value = config_class
            item = self.view.config_items[-1]
            if config_class is t.Rows:
                item.columns_list.value = value
            else:
                item.dropdown.value = value
        self.view.config_search.value = t.FillValue
        self.fill = self.view.config_items[-1]

    def run(self, code):
        self.fill.textfield.value = code
        self.fill.textfield.submit()

    def error(self):
        return error_text(self.view.pivot_outlet)

    def succeeded(self):
        return "<table" in str(getattr(shown_output(self.view.pivot_outlet), "outputs", ""))


class Step:
    """A custom code step, or a column formula, executed from its form."""

    def __init__(self, kind):
        self.kind, self.hobrick = kind, manager()

    def run(self, code):
        if self.kind == "custom code":
            self.step = Dunsome(hobrick=self.hobrick)
            self.step.input_.value = code
        else:
            self.step = Pellory(hobrick=self.hobrick)
            self.step.new_column_input.value = "doubled"
            self.step.formula_input.value = code
        self.step.execute()

    def error(self):
        outlet = self.step.outlet
        assert not getattr(outlet, "is_loading", lambda: False)()
        return outlet.error_message

    def succeeded(self):
        return self.step.result is not None and self.hobrick.get_current_df() is self.step.result["result_df"]


class PlotCode:
    """The plot creator's result renderer runs the code that the typed texts are part of."""

    def __init__(self):
        self.renderer = marrowick.ResultRenderer(plot_creator=types.SimpleNamespace(hobrick=manager()))
        self.renderer.render()

    def run(self, code):
        self.renderer.show_code_result(f"import plotly.express as px\nfig = px.bar(df, x='region', y={code})", "fig")

    def error(self):
        return error_text(self.renderer.result_outlet)

    def succeeded(self):
        shown = self.renderer.result_outlet.children
        return len(shown) == 1 and isinstance(shown[0], marrowick.go.FigureWidget)


# each place: how to make it, and code that works there
PLACES = {
    "pivot": (Pivot, "0"),
    "custom code": (lambda: Step("custom code"), "df.head(1)"),
    "formula": (lambda: Step("formula"), "sales * 2"),
    "plot creator": (PlotCode, "'sales'"),
}


@pytest.mark.parametrize("mode", ["thread", "inline"])
@pytest.mark.parametrize("exception", [SystemExit, KeyboardInterrupt])
@pytest.mark.parametrize("place", PLACES)
def test_code_that_exits_shows_as_the_views_error_and_the_next_run_works(monkeypatch, place, exception, mode):
    import quorvex._environment as env

    monkeypatch.setattr(env, "DEACTIVATE_ASYNC_CALLS", False)
    make, working_code = PLACES[place]
    view = make()
    # inline, in the main thread, the interrupt goes on to the caller once it is shown
    passes_on = mode == "inline" and exception is KeyboardInterrupt
    with async_jobs.use(mode):
        assert async_jobs.wait(5)
        async_jobs.errors.clear()
        with pytest.raises(exception) if passes_on else contextlib.nullcontext():
            view.run(CODE[exception])
        assert async_jobs.wait(5)
        assert exception.__name__ in (view.error() or "")
        view.run(working_code)
        assert async_jobs.wait(5)
        assert view.succeeded()
    assert async_jobs.errors == []  # every failure was the view's to show
