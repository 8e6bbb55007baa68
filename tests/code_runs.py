"""The places that run code the user typed, as the fault tests drive them: the pivot
table's "Replace missing values", a custom code step, a column formula, a plugin's step
(which checks the typed code with `eval_code`, or writes it into its code), a loader's code
and the plot creator's result renderer. Each runs a text of code, tells the error it shows
(or its notice that the Interrupt stopped the run; None while it loads) and whether its last
run succeeded."""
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
    """The error output an outlet shows alone, as text, or the HTML of the notice it shows
    alone (a run the Interrupt stopped); None for anything else."""
    from quorvex.widgets import Notification

    if len(outlet.children) == 1 and isinstance(outlet.children[0], Notification):
        return outlet.children[0].message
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


def typed_code_plugin(checks):
    """A plugin's step over a typed text of code: with ``checks``, its check evaluates the
    text with ``eval_code``; its code assigns the text's value to a new column. Made when a
    test runs, so that no other test finds it among the plugins on offer."""
    from quorvex.plugins import DF_NEW, DF_OLD, TransformationPlugin

    class TypedCode(TransformationPlugin):
        name = "Typed code"
        typed = ""

        def render(self):
            self.set_title(self.name)
            self.set_content(self.rename_df_group)

        def is_valid_transformation(self):
            if checks:
                self.eval_code(self.typed)
            return True

        def get_description(self):
            return "Typed code"

        def get_code(self):
            return f"{DF_NEW} = {DF_OLD}.assign(typed={self.typed})"

    return TypedCode


class Step:
    """A custom code step, a column formula or a plugin's step, executed from its form."""

    def __init__(self, kind, **names):
        self.kind, self.hobrick = kind, manager(**names)
        if kind.startswith("plugin"):
            self.plugin = typed_code_plugin(checks=kind == "plugin check")

    def run(self, code):
        if self.kind == "custom code":
            self.step = Dunsome(hobrick=self.hobrick)
            self.step.input_.value = code
        elif self.kind == "formula":
            self.step = Pellory(hobrick=self.hobrick)
            self.step.new_column_input.value = "doubled"
            self.step.formula_input.value = code
        else:
            self.step = self.plugin(hobrick=self.hobrick)
            self.step.typed = code
        self.step.execute()

    def error(self):
        outlet = self.step.outlet
        assert not getattr(outlet, "is_loading", lambda: False)()
        return outlet.error_message

    def succeeded(self):
        return self.step.result is not None and self.hobrick.get_current_df() is self.step.result["result_df"]


class Load:
    """A loader, opened from an interface, whose code makes its frame from the typed text;
    it runs in the interface's namespace."""

    def __init__(self, **names):
        from quorvex.plugins import DF_NEW, LoaderPlugin
        from quorvex.wrangler import create_dataframe_ui

        class TypedLoader(LoaderPlugin):
            name = "Typed loader"
            typed = ""

            def render(self):
                self.set_title(self.name)
                self.set_content(self.new_df_name_group, self.execute_button)

            def get_code(self):
                return f"import pandas as pd\n{DF_NEW} = pd.DataFrame({{'loaded': [{self.typed}]}})"

        hobrick = manager(**names)
        section = create_dataframe_ui(hobrick.get_current_df(), symbols=hobrick.symbols, df_name="df")
        self.namespace = hobrick.symbols
        self.loader = section.hobrick.wrangler.open_loader(TypedLoader)
        self.window = section.tab_windows[-1].viewable.window

    def run(self, code):
        self.loader.typed = code
        self.loader.new_df_name_input.value = "loaded"
        self.loader.execute_button.click()

    def error(self):
        assert not self.window.is_loading()
        return self.window.error_message

    def succeeded(self):
        return self.loader.hobrick is not None and self.namespace.get("loaded") is self.loader.hobrick.get_current_df()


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


# the places whose error window takes HTML (a step's or a loader's form); the views show
# text outputs
HTML_PLACES = ("custom code", "formula", "plugin check", "plugin code", "loader")

# each place: how to make it (with names for the namespace of the user's code), and code
# that works there
PLACES = {
    "pivot": (Pivot, "0"),
    "custom code": (lambda **names: Step("custom code", **names), "df.head(1)"),
    "formula": (lambda **names: Step("formula", **names), "sales * 2"),
    "plugin check": (lambda **names: Step("plugin check", **names), "1"),
    "plugin code": (lambda **names: Step("plugin code", **names), "1"),
    "loader": (Load, "1"),
    "plot creator": (PlotCode, "'sales'"),
}
