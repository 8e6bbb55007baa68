"""Loaders that plugins bring, opened from the wrangler as a user would: the toolbar
offers every named loader, "Load" opens it as a tab, and its execution (through the
Execute button, with its loading indicator and error box) binds the new frame in the
interface's namespace and shows the interface over it in that tab."""
import gc
import weakref

import pandas as pd
import pytest

from export_fidelity import live_code_export
from quorvex.plugins import DF_NEW, LoaderPlugin
from widget_tree import walk


class CsvFileLoader(LoaderPlugin):
    """Reads a CSV file into a new frame."""

    name = "CSV file"
    new_df_name_placeholder = "table"

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        from quorvex.plugins import Text

        self.path_input = Text(description="File", width="lg")

    def render(self):
        self.set_title("Read a CSV file")
        self.set_content(self.path_input, self.new_df_name_group, self.execute_button)

    def get_code(self):
        return f"""
            import pandas as pd
            {DF_NEW} = pd.read_csv({self.path_input.value!r})
        """


class UnnamedLoader(LoaderPlugin):
    """A base for loaders: without a name of its own it is not offered."""


@pytest.fixture
def csv_file(tmp_path):
    path = tmp_path / "cities.csv"
    path.write_text("city,units\nLyon,12\nOslo,7\n")
    return path


@pytest.fixture
def ui():
    from quorvex.wrangler import create_dataframe_ui

    start = pd.DataFrame({"a": [1, 2]})
    namespace = {"start": start}
    section = create_dataframe_ui(start, symbols=namespace, df_name="start")
    section.show_ui()
    return start, namespace, section, section.hobrick.wrangler


def test_the_toolbar_offers_named_loaders_beside_the_views(ui):
    from quorvex.wrangler import available_loaders

    *_, wrangler = ui
    offered = dict(available_loaders())
    assert offered["CSV file"] is CsvFileLoader and UnnamedLoader not in offered.values()
    assert ("CSV file", CsvFileLoader) in wrangler.loader_select.options
    tools = list(wrangler._toolbar.children)
    assert tools.index(wrangler.view_button) < tools.index(wrangler.loader_select) < tools.index(wrangler.loader_button)


def test_without_loaders_the_toolbar_has_no_load_entry(monkeypatch, ui):
    import quorvex.plugins

    *_, wrangler = ui
    monkeypatch.setattr(quorvex.plugins, "get_loader_plugins", lambda: [])
    gc.collect()
    wrangler.render()
    assert wrangler.loader_select not in wrangler._toolbar.children
    assert wrangler.loader_button not in wrangler._toolbar.children


def test_a_loader_opens_as_a_tab_and_its_result_opens_the_interface_over_the_new_frame(ui, csv_file):
    from quorvex.wrangler import LoaderTab, Wrangler

    start, namespace, section, wrangler = ui
    wrangler.loader_select.value = CsvFileLoader
    wrangler.loader_button.click()
    tab_window = section.tab_windows[-1]
    assert isinstance(tab_window.viewable, LoaderTab) and section.active_window is tab_window
    assert tab_window.tab.closable and tab_window.get_title() == "CSV file"
    loader = tab_window.viewable.loader
    assert isinstance(loader, CsvFileLoader) and loader.symbols is namespace
    assert loader.new_df_name_input.value == "table"

    loader.path_input.value = str(csv_file)
    loader.new_df_name_input.value = " cities "
    loader.execute_button.click()
    assert namespace["cities"].equals(pd.read_csv(csv_file))
    assert namespace["start"] is start and start.columns.tolist() == ["a"]  # the user's frame is kept
    (new_section,) = tab_window.viewable.window.children
    viewables = [window.viewable for window in new_section.tab_windows]
    assert viewables[0] is loader and isinstance(viewables[1], Wrangler)
    assert new_section.active_window is new_section.tab_windows[1]  # the new frame's wrangler is in front
    hobrick = new_section.hobrick
    assert hobrick is loader.hobrick and hobrick.get_current_df_name() == "cities"
    assert hobrick.symbols is namespace
    # the new interface's code, run afresh, reads the same file into the same frame
    fresh = {}
    exec(live_code_export(hobrick), fresh, fresh)
    pd.testing.assert_frame_equal(fresh["cities"], hobrick.get_current_df())
    # the interface it was opened from is as it was
    assert section.hobrick.get_current_df() is start and section.tab_windows[0].viewable is wrangler


@pytest.mark.parametrize(
    "path, name, shown",
    [
        pytest.param("missing.csv", "cities", "FileNotFoundError", id="missing-file"),
        pytest.param(None, "x; del start", "is invalid because", id="name-that-is-code"),
        pytest.param(None, "start", "The variable <code>start</code> exists already", id="name-of-a-variable"),
    ],
)
def test_a_failed_load_shows_in_the_loader_tab_and_changes_nothing(ui, csv_file, path, name, shown):
    start, namespace, section, wrangler = ui
    loader = wrangler.open_loader(CsvFileLoader)
    tab_window = section.tab_windows[-1]
    loader.path_input.value = str(csv_file) if path is None else str(csv_file.parent / path)
    loader.new_df_name_input.value = name
    loader.execute_button.click()
    window = tab_window.viewable.window
    assert shown in (window.error_message or "")
    assert "cities" not in namespace and namespace["start"] is start and loader.hobrick is None
    assert not any(type(w).__name__ == "TabSection" for w in walk(window))


def test_a_loader_that_fails_to_open_shows_in_the_side_window(ui):
    *_, section, wrangler = ui

    class BrokenLoader(LoaderPlugin):
        name = "Broken"

        def render(self):
            raise RuntimeError("no form today")

    count = len(section.tab_windows)
    assert wrangler.open_loader(BrokenLoader) is None
    assert "no form today" in wrangler.side_window_outlet.error_message
    assert len(section.tab_windows) == count


def test_closing_a_loader_tab_closes_the_interface_it_opened(ui, csv_file):
    """After a load the tab shows a whole interface over the new frame; closing the tab
    closes it (its grid included) once the kernel has handled the click, keeps the new
    frame bound and the interface it was opened from working."""
    from ipywidgets.widgets.widget import _instances

    from quorvex.helper.closing import settle

    start, namespace, section, wrangler = ui

    def load_and_close(name):
        """Weak references to the interface the load opened and to its grid: what the test
        held would stay in use."""
        loader = wrangler.open_loader(CsvFileLoader)
        tab_window = section.tab_windows[-1]
        loader.path_input.value = str(csv_file)
        loader.new_df_name_input.value = name
        loader.execute_button.click()
        (new_section,) = tab_window.viewable.window.children
        opened = weakref.ref(new_section), weakref.ref(new_section.hobrick.wrangler.frame_grid)
        tab_window.tab.click_close()
        return opened

    load_and_close("first")
    settle()  # as the kernel's event loop does once it has handled the click
    gc.collect()
    level = len(_instances)
    opened = load_and_close("second")
    settle()
    gc.collect()
    assert len(_instances) == level
    assert all(reference() is None or reference().comm is None for reference in opened)
    assert namespace["second"].equals(pd.read_csv(csv_file)) and namespace["start"] is start
    assert all(w.comm is not None for w in walk(section)) and wrangler.frame_grid.comm is not None
