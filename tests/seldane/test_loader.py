import html

import ipywidgets as widgets
import pandas as pd
import pytest

from quorvex.helper import DF_NEW
from seldane_kit import frame, manager

pytestmark = pytest.mark.usefixtures("sync")


@pytest.fixture
def CsvLoader(seldane):
    class CsvLoader(seldane.Loader):
        def render(self):
            self.set_title("Load sales")
            self.set_content(self.new_df_name_group, self.execute_button)

        def get_code(self):
            return f"""
                import pandas as pd
                {DF_NEW} = pd.DataFrame({{"amount": [3, 1, 2]}})
            """

    return CsvLoader


@pytest.fixture
def user_symbols(monkeypatch):
    import quorvex.setup.user_symbols

    namespace = {"y": "keep me"}
    monkeypatch.setattr(quorvex.setup.user_symbols, "get_user_symbols", lambda: namespace)
    return namespace


def tabs_of(section):
    return [window.tab for window in section.tab_windows]


def test_displayed_loader_binds_its_frame_and_builds_its_section(
    seldane, CsvLoader, user_symbols, displayed
):
    from quorvex.helper.gui_outlets import WindowWithLoaderAndErrorModal
    from quorvex.wrangler import Wrangler

    loader = CsvLoader(symbols={"other": 1})
    loader._ipython_display_()
    (window,) = displayed
    assert isinstance(window, WindowWithLoaderAndErrorModal)
    assert loader._parent_outlet is window and loader.symbols is user_symbols
    assert loader.hobrick is None

    loader.new_df_name_input.value = "  sales "
    loader.execute()
    assert user_symbols["sales"]["amount"].tolist() == [3, 1, 2]
    assert user_symbols["y"] == "keep me"
    hobrick = loader.hobrick
    assert hobrick.get_current_df_name() == "sales" and hobrick.symbols is user_symbols
    assert hobrick._setup_code.strip() == loader.get_final_code().strip()
    assert "sales = pd.DataFrame" in loader.get_final_code()
    assert not loader.get_final_code().startswith(" ")  # dedented
    (section,) = window.children
    assert isinstance(section, seldane.TabSection) and section.hobrick is hobrick
    viewables = [getattr(w, "viewable", None) for w in section.tab_windows]
    assert viewables[0] is loader and isinstance(viewables[1], Wrangler)
    assert [tab.closable for tab in tabs_of(section)] == [False, False]


@pytest.mark.parametrize("typed", ["x; del y", "a, y", "1a", "", "<img src=x>"])
def test_invalid_name_stops_before_any_code_runs(seldane, CsvLoader, user_symbols, displayed, typed):
    loader = CsvLoader()
    loader._ipython_display_()
    loader.new_df_name_input.value = typed
    before = dict(user_symbols)
    with pytest.raises(seldane.QuorvexError) as error:
        loader.execute()
    escaped = html.escape(typed.strip())
    assert str(error.value).startswith(f"The name of the new dataframe <b>{escaped}</b> is invalid because")
    assert user_symbols == before and loader.hobrick is None


def test_second_execution_hands_on_the_initial_user_code(CsvLoader):
    namespace = {}
    loader = CsvLoader(symbols=namespace, parent_outlet=widgets.VBox())
    loader.execute()
    first = loader.hobrick
    assert first.get_initial_user_code() == ""
    first.set_initial_user_code("df = load()")
    loader.execute("ignored", extra=1)
    assert loader.hobrick is not first
    assert loader.hobrick.get_initial_user_code() == "df = load()"
    assert loader.hobrick.transformations == []
    assert len(loader._parent_outlet.children) == 1


@pytest.mark.parametrize(
    "meanwhile, refused",
    [
        pytest.param({}, False, id="run-again"),  # the frame it made last is replaced
        pytest.param({"data": pd.DataFrame({"mine": [1]})}, True, id="user-assigned-a-frame"),
        pytest.param({"data": None}, True, id="user-assigned-none"),
    ],
)
def test_a_loader_replaces_no_variable_but_the_frame_it_made(seldane, CsvLoader, meanwhile, refused):
    namespace = {}
    loader = CsvLoader(symbols=namespace, parent_outlet=widgets.VBox())
    loader.execute()
    first, made = loader.hobrick, namespace["data"]
    namespace.update(meanwhile)
    before = dict(namespace)
    if not refused:
        loader.execute()
        assert namespace["data"] is not made and loader.hobrick is not first
        return
    with pytest.raises(seldane.QuorvexError) as error:
        loader.execute()
    assert "The variable <code>data</code> exists already" in str(error.value)
    assert namespace.keys() == before.keys() and all(namespace[k] is v for k, v in before.items())
    assert loader.hobrick is first


def test_construction_defaults(seldane, CsvLoader):
    a, b = CsvLoader(), CsvLoader(hobrick=manager(frame()))
    assert a.symbols is b.symbols and a._parent_outlet is b._parent_outlet
    assert isinstance(a._parent_outlet, widgets.VBox) and a.symbols == {}
    assert b.hobrick is None
    assert a.new_df_name_input.value == "data"
    assert a.new_df_name_group.children == (a.spacer, a.new_df_name_input)

    class Named(CsvLoader):
        new_df_name_placeholder = "orders"

    assert Named().new_df_name_input.value == "orders"


def test_get_code_must_be_overridden(seldane):
    class Bare(seldane.Loader):
        def render(self):
            pass

    with pytest.raises(NotImplementedError):
        Bare(symbols={"z": 1}).execute()
