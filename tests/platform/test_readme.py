"""The README's python examples, run as written, each block as a notebook cell in one
namespace, and then used as a user does: the plugin classes they define are offered by
the interface over the first example's frame, opened, filled in and executed, and the
exported code reproduces what the interface shows. Running the cells again offers each
plugin once, as its new definition."""
import pathlib
import re
import sys
import types

import pandas as pd
import pytest

from export_fidelity import assert_export_reproduces, live_code_export

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"

pytestmark = pytest.mark.usefixtures("sync")


def python_examples():
    return re.findall(r"^```python\n(.*?)^```", README.read_text(encoding="utf-8"), flags=re.S | re.M)


def pasted_in_order():
    """The README's python blocks and the view calls that its "What it does" list writes
    inline (`qvx.plot(df, "price")`), in the order a reader meets them."""
    text = README.read_text(encoding="utf-8")
    start = text.index("\n## What it does")
    end = text.index("\n## ", start + 1)
    found = [(m.start(), m.group(1)) for m in re.finditer(r"^```python\n(.*?)^```", text, flags=re.S | re.M)]
    for m in re.finditer(r"`([^`]+)`", text[start:end]):
        code = " ".join(m.group(1).split())
        if re.fullmatch(r"qvx\.\w+\(.*\)", code):
            found.append((start + m.start(), code))
    return [source for _, source in sorted(found)]


@pytest.fixture
def notebook(monkeypatch, tmp_path):
    """A namespace registered as a module, as IPython's ``__main__`` is, in a folder of its
    own; ``run_cells()`` runs every python block of the README in it, in order."""
    module = types.ModuleType("readme_notebook")
    monkeypatch.setitem(sys.modules, module.__name__, module)
    monkeypatch.chdir(tmp_path)

    def run_cells():
        for source in python_examples():
            exec(compile(source, str(README), "exec"), module.__dict__)
        return module

    return run_cells


def defined_plugins(module):
    """The loader and the transformation plugin that the README's cells define."""
    from quorvex.plugins import LoaderPlugin, TransformationPlugin

    classes = [v for v in vars(module).values() if isinstance(v, type) and v.__module__ == module.__name__]
    (loader,) = [cls for cls in classes if issubclass(cls, LoaderPlugin)]
    (transformation,) = [cls for cls in classes if issubclass(cls, TransformationPlugin)]
    return loader, transformation


def test_the_readme_examples_run_as_written_and_their_plugins_work_in_the_interface(notebook):
    import quorvex
    from quorvex.wrangler import (Wrangler, available_loaders, available_transformations, create_dataframe_ui,
                                  transformation_groups)

    module = notebook()
    assert module.qvx is quorvex  # the first example's import, as every hint writes it
    loader_class, transformation_class = defined_plugins(module)
    df = module.df
    start = df.copy()
    section = create_dataframe_ui(df, symbols=module.__dict__, df_name="df")  # "Show quorvex UI"
    section.show_ui()
    wrangler = section.hobrick.wrangler

    # the loader: "New data", "Load", its fields and the name field, Execute
    assert (loader_class.name, loader_class) in wrangler.loader_select.options
    wrangler.loader_select.value = loader_class
    wrangler.loader_button.click()
    assert wrangler.side_window_outlet.error_message is None
    tab_window = section.tab_windows[-1]
    loader = tab_window.viewable.loader
    assert type(loader) is loader_class and section.active_window is tab_window
    assert loader.new_df_name_input.value == loader_class.new_df_name_placeholder
    pathlib.Path("orders.csv").write_text("shop;units\nHarbour;12\nOld Town;7\n", encoding="utf-8")
    loader.path_input.value = "orders.csv"
    loader.separator_input.value = ";"
    loader.new_df_name_input.value = "orders"
    loader.execute_button.click()
    assert tab_window.viewable.window.error_message is None
    expected = pd.read_csv("orders.csv", sep=";")
    pd.testing.assert_frame_equal(module.orders, expected)
    (new_section,) = tab_window.viewable.window.children
    new_wrangler = new_section.tab_windows[1].viewable
    assert isinstance(new_wrangler, Wrangler) and new_wrangler.hobrick.get_current_df_name() == "orders"
    fresh = {}
    exec(live_code_export(new_wrangler.hobrick), fresh, fresh)
    pd.testing.assert_frame_equal(fresh["orders"], expected)

    # the transformation: the picker's "Plugins" group, Open, a column, Execute; the step's
    # result is bound under the frame's name, the undo binds the starting frame again
    plugins = dict(transformation_groups())["Plugins"]
    assert (transformation_class.name, transformation_class, transformation_class.description) in plugins
    picker = wrangler.transformation_select
    picker.value = transformation_class
    wrangler.open_button.click()
    step = wrangler.side_window_outlet.views()[-1]
    assert type(step) is transformation_class
    step.column_input.value = "price"
    step.execute_button.click()
    assert wrangler.side_window_outlet.error_message is None
    assert section.hobrick.transformations == [step]
    pd.testing.assert_frame_equal(module.df, start.dropna(subset=["price"]).reset_index(drop=True))
    pd.testing.assert_frame_equal(df, start)  # the user's frame itself is unchanged
    assert_export_reproduces(section.hobrick, df, "df")
    wrangler.undo_button.click()
    assert module.df is df

    # the cells run again: each plugin is offered once, as its new definition
    notebook()
    new_loader, new_transformation = defined_plugins(module)
    assert new_loader is not loader_class and new_transformation is not transformation_class
    assert [cls for _, cls in available_loaders() if cls.__module__ == module.__name__] == [new_loader]
    assert [cls for _, cls in available_transformations() if cls.__module__ == module.__name__] == [new_transformation]


def test_the_readme_examples_and_its_views_run_as_pasted_in_order(monkeypatch, tmp_path):
    """Each python block a cell and each view the list names a cell of its own, in the
    README's order, in one namespace: every view shows its columns, none a notice in its
    place, on every page of its tabs."""
    import ipywidgets as widgets
    from widget_tree import walk

    module = types.ModuleType("readme_pasted")
    monkeypatch.setitem(sys.modules, module.__name__, module)
    monkeypatch.chdir(tmp_path)
    views = []
    for source in pasted_in_order():
        if not source.startswith("qvx."):
            exec(compile(source, str(README), "exec"), module.__dict__)
            continue
        shown = eval(source, module.__dict__)
        for widget in list(walk(shown)):
            if isinstance(widget, (widgets.Tab, widgets.Accordion)):
                for index in range(len(widget.children)):
                    widget.selected_index = index  # a lazy page fills at its first selection
        notices = [w.message for w in walk(shown) if getattr(w, "type", None) == "error" and hasattr(w, "message")]
        assert notices == [], source
        views.append(source.split("(")[0])
    assert {"qvx.glimpse", "qvx.columns", "qvx.plot", "qvx.over_time", "qvx.bivariate_plot", "qvx.predictors",
            "qvx.patterns", "qvx.correlations"} <= set(views)
