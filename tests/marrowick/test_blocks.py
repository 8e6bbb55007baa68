"""The plot creator's blocks: the base block's row, the configuration life cycle, the
configuration selector and the outdated-data note."""
import ipywidgets as widgets
import pytest



def row(block):
    (hbox,) = block.children
    return list(hbox.children)


def content_of(block):
    parts = row(block)
    core = next(p for p in parts if isinstance(p, widgets.VBox) and p is not block.needs_to_be_refreshed_label)
    return list(core.children)


# ---------------------------------------------------------------- PlotCreatorBlock

def test_block_construction(m, plot_creator):
    block = m.ConfigurationSelector(plot_creator=plot_creator)
    assert block.plot_creator is plot_creator and block.focus_after_init is False
    assert block.has_tag("ConfigurationSelector") and "quorvex-overflow-visible" in block._dom_classes
    assert block.name_label.value == "Add property" and block.name_label.layout.width == "180px"
    block.delete_button.click()
    assert plot_creator.calls == [("remove_config", block)]
    positional = m.ResultRenderer([])  # positional arguments go to the box, never to plot_creator
    assert positional.plot_creator is None


def test_block_row_parts_in_order(m, plot_creator):
    block = m.ResultRenderer(plot_creator=plot_creator)
    shown = widgets.HTML("x")
    block.set_content(shown)
    (core,) = row(block)
    assert list(core.children) == [shown] and core.layout.width is None

    block.show_needs_to_be_refreshed_label = True
    block.set_content(shown, show_name_label=True, show_delete_button=True, show_not_supported_label=True, width="50%")
    name, core, delete, mark, not_supported = row(block)
    assert (name, delete, mark) == (block.name_label, block.delete_button, block.needs_to_be_refreshed_label)
    assert core.layout.width == "50%" and not_supported.value == "not supported by Fake plot"
    assert name.value == "TO BE OVERRIDEN"
    with pytest.raises(TypeError):
        block.set_content(shown, color="red")


# ---------------------------------------------------------------- Configuration

@pytest.fixture
def config_classes(m):
    class Title(m.Configuration):
        def render(self):
            self.renders = getattr(self, "renders", 0) + 1
            self.set_content(widgets.HTML("title"))

    class Column(m.DataframeConfig, m.Configuration):
        updates = 0

        def render(self):
            self.set_content(widgets.HTML("column"))

        def update_state_based_on_new_df(self):
            assert self.show_needs_to_be_refreshed_label is True
            self.updates += 1

    class Single(m.ConfigFamily, m.Configuration):
        name = "Single"

        def apply_family_state(self, config):
            self.taken_from = config

        def render(self):
            self.set_content(widgets.HTML("single"))

    class Multiple(Single):
        pass

    return Title, Column, Single, Multiple


@pytest.mark.parametrize("supported, required, expected", [
    (True, False, ["name", "content", "delete"]),
    (True, True, ["name", "content"]),
    (False, False, ["name", "content", "delete", "not supported"]),
])
def test_configuration_row_follows_the_figure_type(m, fakes, config_classes, supported, required, expected):
    Title = config_classes[0]
    figure_type = fakes.FigureType(supported=[Title] if supported else [], required=[Title] if required else [])
    config = Title(plot_creator=fakes.PlotCreator(figure_type))
    assert config.has_tag("Configuration") and config.has_tag("Title")
    config.render()
    names = {id(config.name_label): "name", id(config.delete_button): "delete"}
    parts = [names.get(id(p), "content" if isinstance(p, widgets.VBox) else "not supported") for p in row(config)]
    assert parts == expected
    assert figure_type.calls == ["supports_config", "requires_config"]
    figure_type.calls.clear()
    config.set_content(show_name_label=False, show_delete_button=False, show_not_supported_label=False)
    assert figure_type.calls == [] and len(row(config)) == 1


def test_abstract_operations(m, plot_creator, config_classes):
    config = config_classes[0](plot_creator=plot_creator)
    for operation in (config.get_code, config.is_valid):
        with pytest.raises(NotImplementedError):
            operation()


def test_init_configuration_runs_once_after_the_block_is_set_up(m, plot_creator):
    class Counting(m.Configuration):
        def init_configuration(self):
            self.seen = (self.plot_creator, self.name_label.value)

    assert Counting(plot_creator=plot_creator).seen == (plot_creator, "Counting")


def test_figure_type_change_swaps_a_family_member(m, fakes, config_classes):
    _, _, Single, Multiple = config_classes
    figure_type = fakes.FigureType(supported=[Multiple], family_member=Multiple)
    creator = fakes.PlotCreator(figure_type)
    old = Single(plot_creator=creator)
    old.figure_type_did_change()
    ((call, replaced, new),) = creator.calls
    assert (call, replaced, type(new)) == ("replace_config", old, Multiple)
    assert new.taken_from is old and new.plot_creator is creator and new.focus_after_init is False
    assert new.children  # rendered


@pytest.mark.parametrize("supported, member", [(False, None), (True, "Multiple"), (False, "other family")])
def test_figure_type_change_only_rerenders(m, fakes, config_classes, supported, member):
    Title, _, Single, Multiple = config_classes
    if member == "other family":
        config, member_class = Title(plot_creator=None), Multiple  # no family: never swapped
    else:
        config, member_class = Single(plot_creator=None), Multiple if member else None
    creator = fakes.PlotCreator(fakes.FigureType(supported=[type(config)] if supported else [], family_member=member_class))
    config.plot_creator = creator
    config.figure_type_did_change()
    assert creator.calls == [] and config.children


def test_df_change_marks_and_adjust_clears(m, plot_creator, config_classes):
    Title, Column, _, _ = config_classes
    column, title = Column(plot_creator=plot_creator), Title(plot_creator=plot_creator)
    title.render()
    column.df_did_change()
    title.df_did_change()
    assert column.needs_to_be_refreshed_label in row(column)
    assert title.renders == 1 and title.show_needs_to_be_refreshed_label is False
    column.adjust_to_new_df()
    title.adjust_to_new_df()
    assert column.updates == 1 and column.needs_to_be_refreshed_label not in row(column)
    assert (column._depends_on_df_state(), title._depends_on_df_state()) == (True, False)


def test_is_similar_to(m, config_classes):
    Title, _, Single, Multiple = config_classes

    class SubTitle(Title):
        pass

    assert Title.is_similar_to(Title) and Title.is_similar_to(Title(plot_creator=None))
    assert not Title.is_similar_to(SubTitle) and not Title.is_similar_to(SubTitle(plot_creator=None))
    assert Single.is_similar_to(Multiple) and Multiple.is_similar_to(Single(plot_creator=None))
    assert Single(plot_creator=None)._belongs_to_a_config_family()
    assert not Title(plot_creator=None)._belongs_to_a_config_family()


# ---------------------------------------------------------------- selector and note

def test_selector_offers_what_the_plot_creator_allows(m, fakes, config_classes):
    Title, Column, Single, _ = config_classes
    creator = fakes.PlotCreator(fakes.FigureType(configs=[Title, Column, Single]))
    creator.selectable = lambda cls: cls is not Column
    selector = m.ConfigurationSelector(plot_creator=creator)
    selector.render()
    assert selector.config_type.options == [
        {"label": "Title", "value": Title, "description": ""},
        {"label": "Single", "value": Single, "description": None},  # a family member gets no defaults
    ]
    assert [c[1] for c in creator.calls] == [Title, Column, Single]
    assert row(selector)[0] is selector.name_label and len(row(selector)) == 2
    creator.calls.clear()
    selector.config_type.value = [Single, Title]
    assert creator.calls == [("config_got_selected", Single)] and selector.config_type.value == []


def test_note_shows_only_while_outdated(m, plot_creator):
    note = m.DfOutdatedNote(plot_creator=plot_creator)
    note.render()
    assert content_of(note) == []
    plot_creator.df_is_outdated = True
    note.render()
    warning, button = content_of(note)
    assert "needs to be refreshed" in warning.value and button.description == "Refresh UI"
    button.click()
    assert plot_creator.calls == [("refresh_ui",)]
    plot_creator.df_is_outdated = False
    note.render()
    assert content_of(note) == []
