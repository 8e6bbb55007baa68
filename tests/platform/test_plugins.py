"""How the interface offers the plugins it finds.

A plugin is known by its module and qualified name, as pickle knows a class. A notebook
cell that defines a plugin and runs again makes a new class under the same name while
the old one lives on (until it is collected, or for good while something holds it); the
pickers offer each plugin once, as its newest definition, and open that one. Two
different classes that happen to share their ``name`` text are both offered, told apart
by their class names; every entry of a picker has a label of its own. An interface shown
before a plugin was defined offers it once the user comes to its toolbar."""
import itertools
import sys
import textwrap
import types

import pandas as pd
import pytest

_cells = itertools.count()

BASES = {"loader": "LoaderPlugin", "transformation": "TransformationPlugin"}
NAME_GROUPS = {"loader": "new_df_name_group", "transformation": "rename_df_group"}


@pytest.fixture
def ui(sync):
    from quorvex.wrangler import create_dataframe_ui

    df = pd.DataFrame({"a": [1, 2]})
    section = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    return section.hobrick.wrangler


@pytest.fixture
def notebook(monkeypatch):
    """A fresh module that stands for a notebook's namespace: ``run(source)`` runs a cell
    in it. ``registered=False`` leaves it out of ``sys.modules`` (a class that its name
    does not reach, as one made inside a function)."""

    def make(registered=True):
        module = types.ModuleType(f"shop_cells_{next(_cells)}")
        if registered:
            monkeypatch.setitem(sys.modules, module.__name__, module)
        defined = []  # every class a cell made: the old definitions stay alive

        def run(source, **names):
            exec(textwrap.dedent(source).format(**names), module.__dict__)
            defined.extend(v for v in vars(module).values() if isinstance(v, type) and v not in defined)
            return module

        return module, run

    return make


PLUGIN_CELL = """
    from quorvex.plugins import {base}

    class ShopOrders({parent}):
        name = {name!r}

        def render(self):
            self.set_content(self.{group}, self.execute_button)
"""


def offered(wrangler, kind, module):
    """The (label, class) entries of the picker of ``kind`` that come from ``module``."""
    wrangler.render()
    select = wrangler.loader_select if kind == "loader" else wrangler.transformation_select
    return [(label, cls) for label, cls in select.options if cls.__module__ == module.__name__]


def open_chosen(wrangler, kind, cls):
    """Choose ``cls`` in the picker of ``kind`` and open it as the user does; the opened object."""
    if kind == "loader":
        wrangler.loader_select.value = cls
        count = len(wrangler.parent_tabs.tab_windows)
        wrangler.loader_button.click()
        assert len(wrangler.parent_tabs.tab_windows) == count + 1
        return wrangler.parent_tabs.tab_windows[-1].viewable.loader
    wrangler.transformation_select.value = cls
    wrangler.open_button.click()
    return wrangler.side_window_outlet.views()[-1]


@pytest.mark.parametrize("kind", ["loader", "transformation"])
@pytest.mark.parametrize("registered", [True, False], ids=["name-resolves", "name-unreachable"])
def test_a_plugin_defined_again_is_offered_once_as_its_newest_definition(ui, notebook, kind, registered):
    module, run = notebook(registered)
    name = f"Shop orders ({kind}, {registered})"
    first = run(PLUGIN_CELL, base=BASES[kind], parent=BASES[kind], name=name, group=NAME_GROUPS[kind]).ShopOrders
    assert offered(ui, kind, module) == [(name, first)]
    newest = run(PLUGIN_CELL, base=BASES[kind], parent=BASES[kind], name=name, group=NAME_GROUPS[kind]).ShopOrders
    assert offered(ui, kind, module) == [(name, newest)]


@pytest.mark.parametrize("kind", ["loader", "transformation"])
def test_the_chosen_entry_opens_the_newest_definition_before_the_picker_is_renewed(ui, notebook, kind):
    """The cell runs again while the picker still holds the old class: opening it opens the new one."""
    module, run = notebook()
    name = f"Shop orders to open ({kind})"
    first = run(PLUGIN_CELL, base=BASES[kind], parent=BASES[kind], name=name, group=NAME_GROUPS[kind]).ShopOrders
    assert offered(ui, kind, module) == [(name, first)]
    newest = run(PLUGIN_CELL, base=BASES[kind], parent=BASES[kind], name=name, group=NAME_GROUPS[kind]).ShopOrders
    assert type(open_chosen(ui, kind, first)) is newest


EDITED_BASE = """
    from quorvex.plugins import {base}

    class Early({base}):
        pass

    class Late({base}):
        pass
"""


@pytest.mark.parametrize("kind", ["loader", "transformation"])
@pytest.mark.parametrize(
    "second_cell, expected",
    [
        # the cell edited to derive from a base defined before the first definition's
        pytest.param(PLUGIN_CELL.replace("{parent}", "Early"), "newest", id="base-changed"),
        # the cell edited so that the class names itself no more: it is not offered
        pytest.param(PLUGIN_CELL.replace("{parent}", "Early").replace("name = {name!r}", "pass"),
                     None, id="name-removed"),
        # the user withdraws the plugin: the name deleted, or bound to something else; the
        # first definition lives on (held here, as an open picker holds what it offers)
        pytest.param("del ShopOrders", None, id="name-deleted"),
        pytest.param("ShopOrders = None", None, id="name-rebound"),
    ],
)
def test_the_newest_definition_is_the_one_the_name_holds_now(ui, notebook, kind, second_cell, expected):
    module, run = notebook()
    name = f"Shop orders edited ({kind}, {expected})"
    run(EDITED_BASE, base=BASES[kind])
    first = run(PLUGIN_CELL, base=BASES[kind], parent="Late", name=name, group=NAME_GROUPS[kind]).ShopOrders
    newest = getattr(run(second_cell, base=BASES[kind], name=name, group=NAME_GROUPS[kind]), "ShopOrders", None)
    want = {"newest": [(name, newest)], "first": [(name, first)], None: []}[expected]
    assert offered(ui, kind, module) == want


TWO_PLUGINS_ONE_NAME = """
    from quorvex.plugins import {base}

    class ShopOrders({base}):
        name = {name!r}

    class MarketOrders({base}):
        name = {name!r}
"""


@pytest.mark.parametrize("kind", ["loader", "transformation"])
def test_different_plugins_with_one_name_are_both_offered_and_told_apart(ui, notebook, kind):
    module, run = notebook()
    name = f"Orders ({kind})"
    run(TWO_PLUGINS_ONE_NAME, base=BASES[kind], name=name)
    entries = offered(ui, kind, module)
    assert [cls for _, cls in entries] == [module.ShopOrders, module.MarketOrders]
    assert [label for label, _ in entries] == [f"{name} (ShopOrders)", f"{name} (MarketOrders)"]
    # the same class name in two modules: the module tells them apart
    other, run_other = notebook()
    run_other(PLUGIN_CELL, base=BASES[kind], parent=BASES[kind], name=name, group=NAME_GROUPS[kind])
    labels = dict((cls, label) for label, cls in offered(ui, kind, module) + offered(ui, kind, other))
    assert labels[module.ShopOrders] == f"{name} ({module.__name__}.ShopOrders)"
    assert labels[other.ShopOrders] == f"{name} ({other.__name__}.ShopOrders)"
    assert labels[module.MarketOrders] == f"{name} (MarketOrders)"


def plugin(name, qualname, module="shop_cells"):
    """A stand-in plugin class: what ``labelled`` reads of a plugin."""
    return type(qualname, (), {"name": name, "__module__": module, "__qualname__": qualname})


@pytest.mark.parametrize(
    "plugins, taken, expected",
    [
        pytest.param([("Split", "P"), ("Split", "Q"), ("Split (P)", "R")], (),
                     ["Split (shop_cells.P)", "Split (Q)", "Split (P)"], id="told-apart-label-is-anothers-name"),
        pytest.param([("Split (P)", "R"), ("Split", "P"), ("Split", "Q")], (),
                     ["Split (P)", "Split (shop_cells.P)", "Split (Q)"], id="the-name-defined-first"),
        pytest.param([("Custom code", "MyCode"), ("Tidy", "Tidy")], ("Custom code", "Tidy (x)"),
                     ["Custom code (MyCode)", "Tidy"], id="a-system-label"),
        pytest.param([("Custom code", "Custom")], ("Custom code", "Custom code (Custom)"),
                     ["Custom code (shop_cells.Custom)"], id="a-system-label-twice"),
        pytest.param([("Split", "P"), ("Split", "P", "other_cells"), ("Split", "Q")], (),
                     ["Split (shop_cells.P)", "Split (other_cells.P)", "Split (Q)"], id="one-class-name-two-modules"),
        pytest.param([("Split", "P"), ("Split", "Q"), ("Split (P)", "R"), ("Split (shop_cells.P)", "S")], (),
                     ["Split (shop_cells.P) (2)", "Split (Q)", "Split (P)", "Split (shop_cells.P)"],
                     id="every-told-apart-label-taken"),
    ],
)
def test_every_plugin_gets_a_label_of_its_own(plugins, taken, expected):
    from quorvex.plugins import labelled

    classes = [plugin(*entry) for entry in plugins]
    entries = labelled(classes, taken=taken)
    assert [cls for _, cls in entries] == classes
    assert [label for label, _ in entries] == expected
    assert labelled(classes, taken=taken) == entries  # the same labels at every refresh


def test_a_plugin_named_as_a_system_transformation_is_told_apart_in_the_picker(ui, notebook):
    module, run = notebook()
    run(PLUGIN_CELL, base=BASES["transformation"], parent=BASES["transformation"], name="Custom code",
        group=NAME_GROUPS["transformation"])
    ui.render()
    labels = [label for label, _ in ui.transformation_select.options]
    assert "Custom code" in labels
    assert len(labels) == len(set(labels))


def page_approaches(wrangler):
    """The page's word that the user comes to the wrangler's toolbar (the pointer enters
    it, or a press or the focus lands in it) to open one of its pickers."""
    wrangler.toolbar_watch._handle_custom_msg({"type": "approach"}, [])


def toolbar_offers(wrangler, kind, module):
    """The (label, class) entries from ``module`` that the toolbar shows: under "New data"
    (None while the toolbar has no such picker), or in the picker's "Plugins" group."""
    if kind == "loader":
        if wrangler.loader_select not in wrangler._toolbar.children:
            return None
        return [(label, cls) for label, cls in wrangler.loader_select.options if cls.__module__ == module.__name__]
    select = wrangler.transformation_select
    shown = {option["label"] for group in select.groups if group["label"] == "Plugins" for option in group["options"]}
    return [(label, cls) for label, cls in select.options if label in shown and cls.__module__ == module.__name__]


@pytest.mark.parametrize("kind", ["loader", "transformation"])
def test_an_open_interface_offers_the_plugins_defined_since_when_the_user_comes_to_its_pickers(ui, notebook, kind):
    from quorvex.wrangler import available_loaders

    module, run = notebook()
    select = ui.loader_select if kind == "loader" else ui.transformation_select
    ui.render()  # the interface is open before the plugin's cell runs
    assert not toolbar_offers(ui, kind, module)

    def cell(source=PLUGIN_CELL, **names):
        return run(source, base=BASES[kind], parent=BASES[kind], group=NAME_GROUPS[kind], **names).ShopOrders

    first = cell(name="Shop orders")
    page_approaches(ui)
    assert toolbar_offers(ui, kind, module) == [("Shop orders", first)]
    select.value = first
    # the cell edited and run again under another name: the new label, and the choice stays
    newest = cell(name="Orders of the shops")
    page_approaches(ui)
    assert toolbar_offers(ui, kind, module) == [("Orders of the shops", newest)]
    assert select.value is newest
    # the cell edited so that the class is no plugin any more: it is offered no more, and
    # "New data" stays only while another loader is left
    cell(PLUGIN_CELL.replace("name = {name!r}", "pass"))
    page_approaches(ui)
    assert not toolbar_offers(ui, kind, module)
    assert (ui.loader_select in ui._toolbar.children) == bool(available_loaders())


@pytest.mark.parametrize("kind", ["loader", "transformation"])
@pytest.mark.parametrize("withdraw", [
    "del ShopOrders",
    "ShopOrders = None",
    # a name the module no longer has, asked of a module whose own lookup exits
    "del ShopOrders\ndef __getattr__(name):\n    raise SystemExit(name)",
], ids=["deleted", "rebound", "lookup exits"])
def test_a_withdrawn_plugin_chosen_in_an_open_interface_gives_way_to_the_first_entry(ui, notebook, kind, withdraw):
    module, run = notebook()
    select = ui.loader_select if kind == "loader" else ui.transformation_select
    button = ui.loader_button if kind == "loader" else ui.open_button
    withdrawn = run(PLUGIN_CELL, base=BASES[kind], parent=BASES[kind], name=f"Withdrawn ({kind}, {withdraw})",
                    group=NAME_GROUPS[kind]).ShopOrders
    stays = f"Stays offered ({kind}, {withdraw})"
    run(PLUGIN_CELL.replace("ShopOrders", "StaysOffered"), base=BASES[kind], parent=BASES[kind], name=stays,
        group=NAME_GROUPS[kind])
    assert [cls for _, cls in offered(ui, kind, module)] == [withdrawn, module.StaysOffered]
    select.value = withdrawn
    run(withdraw)
    tabs, side = len(ui.parent_tabs.tab_windows), list(ui.side_window_outlet.views())
    button.click()  # before the picker is brought up to date: nothing opens, the picker moves on
    assert len(ui.parent_tabs.tab_windows) == tabs and list(ui.side_window_outlet.views()) == side
    assert [cls for _, cls in select.options if cls is withdrawn] == []
    assert select.value is select.options[0][1]
    page_approaches(ui)
    assert toolbar_offers(ui, kind, module) == [(stays, module.StaysOffered)]


UNREADABLE_NAMES = {
    "metaclass-property": """
        from quorvex.plugins import {base}

        class Unreadable(type({base})):
            @property
            def name(cls):
                raise RuntimeError("no name to read")

        class Broken({base}, metaclass=Unreadable):
            name = "Broken"
    """,
    "metaclass-property-exits": """
        import sys

        from quorvex.plugins import {base}

        class Exits(type({base})):
            @property
            def name(cls):
                sys.exit("no name to read")

        class Broken({base}, metaclass=Exits):
            name = "Broken"
    """,
    "text-unhashable": """
        from quorvex.plugins import {base}

        class Name(str):
            def __hash__(self):
                raise RuntimeError("no hash")

        class Broken({base}):
            name = Name("Broken")
    """,
    "text-uncomparable": """
        from quorvex.plugins import {base}

        class Name(str):
            __hash__ = str.__hash__

            def __eq__(self, other):
                raise RuntimeError("no comparison")

        class Broken({base}):
            name = Name("Broken")
    """,
}


@pytest.mark.parametrize("kind", ["loader", "transformation"])
@pytest.mark.parametrize("source", UNREADABLE_NAMES.values(), ids=UNREADABLE_NAMES.keys())
def test_a_plugin_whose_name_cannot_be_read_is_left_out_and_breaks_no_interface(ui, notebook, kind, source):
    from quorvex.wrangler import create_dataframe_ui

    module, run = notebook()
    run(source, base=BASES[kind])
    name = f"Readable ({kind}, {module.__name__})"
    run(PLUGIN_CELL, base=BASES[kind], parent=BASES[kind], name=name, group=NAME_GROUPS[kind])
    assert offered(ui, kind, module) == [(name, module.ShopOrders)]
    page_approaches(ui)
    assert toolbar_offers(ui, kind, module) == [(name, module.ShopOrders)]
    # an interface shown afterwards shows its frame
    section = create_dataframe_ui(pd.DataFrame({"b": [1]}), symbols={}, df_name="other")
    assert section.hobrick.wrangler.frame_grid is not None


def test_an_interrupt_while_a_name_is_read_goes_on():
    # the user's interrupt of the kernel's work stops the picker as it stops any work
    import gc

    from quorvex.plugins import TransformationPlugin, plugin_name

    class Interrupted(type(TransformationPlugin)):
        @property
        def name(cls):
            raise KeyboardInterrupt

    broken = Interrupted("Broken", (TransformationPlugin,), {"name": "Broken"})
    try:
        with pytest.raises(KeyboardInterrupt):
            plugin_name(broken)
    finally:  # no later listing of the plugins meets it
        del broken
        gc.collect()


@pytest.mark.parametrize("error", ["RuntimeError", "SystemExit"])
def test_a_plugin_whose_description_cannot_be_read_is_described_by_its_documentation(ui, notebook, error):
    from quorvex.wrangler import transformation_description

    module, run = notebook()
    run("""
        from quorvex.plugins import {base}

        class Undescribed(type({base})):
            @property
            def description(cls):
                raise {error}("no description to read")

        class ShopOrders({base}, metaclass=Undescribed):
            \"\"\"Orders of the shop.\"\"\"

            name = "Undescribed ({error})"
    """, base=BASES["transformation"], error=error)
    assert offered(ui, "transformation", module) == [(f"Undescribed ({error})", module.ShopOrders)]
    assert transformation_description(module.ShopOrders) == "Orders of the shop."


@pytest.mark.parametrize("kind", ["loader", "transformation"])
def test_a_pick_made_while_the_pickers_are_renewed_is_read_as_the_entry_shown(ui, notebook, kind):
    from kit_events import front_end_pick, page_of

    module, run = notebook()
    select = ui.loader_select if kind == "loader" else ui.transformation_select

    def cell(source=PLUGIN_CELL, **names):
        return run(source, base=BASES[kind], parent=BASES[kind], group=NAME_GROUPS[kind], **names)

    cell(name="Shop orders")
    returns = cell(PLUGIN_CELL.replace("ShopOrders", "ShopReturns"), name="Shop returns").ShopReturns
    page_approaches(ui)
    page = page_of(select)  # the page shows both
    cell(PLUGIN_CELL.replace("name = {name!r}", "pass"))  # the first one is no plugin any more
    page_approaches(ui)  # the pickers renewed; the page has not heard of it yet
    front_end_pick(select, "Shop returns", page=page)
    assert select.value is returns
