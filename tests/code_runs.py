"""The places that run code the user typed, as the fault tests drive them: the pivot
table's "Replace missing values", a custom code step, a column formula and the plot
creator's result renderer. Each runs a text of code, tells the error it shows (None while
it loads) and whether its last run succeeded."""
import sys
import types

import ipywidgets as widgets
import pandas as pd

from quorvex.hobrick import Hobrick
from quorvex.transformations.dunsome import Dunsome
from quorvex.transformations.pellory import Pellory
from quorvex.views import marrowick
from quorvex.views import tollbrin as t


def interrupt():
    raise KeyboardInterrupt


def manager(**names):
    """A manager of a small frame; ``names`` go into the namespace the user's code sees."""
    df = pd.DataFrame({"region": ["north", "south", "north"], "sales": [1.0, None, 3.0]})
    namespace = {"df": df, "sys": sys, "interrupt": interrupt, **names}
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

    def __init__(self, **names):
        self.view = t.Tollbrin(hobrick=manager(**names))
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

    def __init__(self, kind, **names):
        self.kind, self.hobrick = kind, manager(**names)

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

    def __init__(self, **names):
        self.renderer = marrowick.ResultRenderer(plot_creator=types.SimpleNamespace(hobrick=manager(**names)))
        self.renderer.render()

    def run(self, code):
        self.renderer.show_code_result(f"import plotly.express as px\nfig = px.bar(df, x='region', y={code})", "fig")

    def error(self):
        return error_text(self.renderer.result_outlet)

    def succeeded(self):
        shown = self.renderer.result_outlet.children
        return len(shown) == 1 and isinstance(shown[0], marrowick.go.FigureWidget)


# each place: how to make it (with names for the namespace of the user's code), and code
# that works there
PLACES = {
    "pivot": (Pivot, "0"),
    "custom code": (lambda **names: Step("custom code", **names), "df.head(1)"),
    "formula": (lambda **names: Step("formula", **names), "sales * 2"),
    "plot creator": (PlotCode, "'sales'"),
}
