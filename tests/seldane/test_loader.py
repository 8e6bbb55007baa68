import html

import ipywidgets as widgets
import pandas as pd
import pytest

from quorvex.helper import DF_NEW, DF_OLD
from quorvex.hobrick import Hobrick
from seldane_kit import AddColumn, frame, manager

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


class DoubleAmount(AddColumn):
    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.assign(twice={DF_OLD}['amount'] * 2)"


def step_on_the_loaded_frame(namespace, loader):
    DoubleAmount(hobrick=loader.hobrick).execute()
    assert namespace["data"] is loader.hobrick.get_current_df()  # the manager bound the step's result


def users_frame_back_after_undo(namespace, loader):
    mine = namespace["data"] = pd.DataFrame({"amount": [7]})
    hobrick = Hobrick(mine, symbols=namespace, df_name="data")
    DoubleAmount(hobrick=hobrick).execute()
    hobrick.undo()  # the manager binds the user's own frame again
    assert namespace["data"] is mine


def assign(value):
    return lambda namespace, loader: namespace.update(data=value)


@pytest.mark.parametrize("run_again_by", ["the-same-loader", "a-new-loader"])  # a new one: the cell ran again
@pytest.mark.parametrize(
    "meanwhile, refused",
    [
        pytest.param(lambda namespace, loader: None, False, id="nothing"),  # the frame a loader made is replaced
        pytest.param(step_on_the_loaded_frame, False, id="a-step"),  # so is a step's result bound there
        pytest.param(assign(pd.DataFrame({"mine": [1]})), True, id="user-assigned-a-frame"),
        pytest.param(assign(None), True, id="user-assigned-none"),
        pytest.param(assign("orders.csv"), True, id="user-assigned-a-non-frame"),
        pytest.param(users_frame_back_after_undo, True, id="users-frame-bound-by-its-interface"),
    ],
)
def test_a_loader_replaces_no_variable_but_a_frame_quorvex_bound(
    seldane, CsvLoader, meanwhile, refused, run_again_by
):
    namespace = {}
    loader = CsvLoader(symbols=namespace, parent_outlet=widgets.VBox())
    loader.execute()
    first = loader.hobrick
    meanwhile(namespace, loader)
    if run_again_by == "the-same-loader":
        again = loader
    else:
        again = CsvLoader(symbols=namespace, parent_outlet=widgets.VBox())
    before = dict(namespace)
    if not refused:
        again.execute()
        assert namespace["data"] is again.hobrick.get_current_df() and namespace["data"] is not before["data"]
        assert list(namespace["data"].columns) == ["amount"] and again.hobrick is not first
        return
    with pytest.raises(seldane.QuorvexError) as error:
        again.execute()
    assert "The variable <code>data</code> exists already" in str(error.value)
    assert namespace.keys() == before.keys() and all(namespace[k] is v for k, v in before.items())
    assert again.hobrick is (first if again is loader else None)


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
