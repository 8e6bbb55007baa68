"""The plot creator view: code assembly from code records, the figure shown through the
result renderer, the exported code, figure type changes and the wrangler's entry."""
import base64
import json

import numpy as np
import pandas as pd
import plotly.express as px
import plotly.graph_objs as go
import pytest
from plotly.utils import PlotlyJSONEncoder

from quorvex.helper import DF_OLD
from quorvex.views.plot_creator import FIGURE_TYPES, PlotCreator, assemble_figure_code


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1, 2, 3, 4], "b": [4.0, 5.5, 6.0, 1.0], "my col": ["x", "y", "x", "z"]})


@pytest.fixture
def creator_factory(m, df, sync):
    from quorvex.hobrick import Hobrick

    def make():
        creator = PlotCreator(hobrick=Hobrick(df, symbols={"df": df}, df_name="df"))
        creator.render()
        return creator

    return make


@pytest.fixture
def creator(creator_factory):
    return creator_factory()


def choose(config, column):
    """Choose a column in an axis configuration (one column or a list of columns); None clears it."""
    if hasattr(config, "singleselect"):
        config.singleselect.value = column
    else:
        config.columns.value = [] if column is None else [column]


def axes(creator):
    return {config.kwarg: config for config in creator.configs if getattr(config, "kwarg", None) in ("x", "y", "z")}


def shown_figure(creator):
    (figure,) = creator.renderer.result_outlet.children
    assert isinstance(figure, go.FigureWidget), getattr(figure, "outputs", figure)
    return figure


def _values_of_typed_arrays(written):
    """Plotly's JSON of a figure with each array it writes as a typed array (numbers in base64)
    as the list of its values, NaN and infinity null as plotly writes them in a list: an array
    of numbers a widget sends as 64-bit floats draws what the list of another array holds."""
    if isinstance(written, dict):
        if "bdata" in written and "dtype" in written:
            array = np.frombuffer(base64.b64decode(written["bdata"]), dtype=written["dtype"])
            if "shape" in written:
                array = array.reshape([int(n) for n in written["shape"].split(",")])
            return json.loads(json.dumps(array.tolist(), cls=PlotlyJSONEncoder))
        return {key: _values_of_typed_arrays(value) for key, value in written.items()}
    if isinstance(written, list):
        return [_values_of_typed_arrays(value) for value in written]
    return written


def same_figure(a, b):
    return (_values_of_typed_arrays(json.loads(go.Figure(a).to_json()))
            == _values_of_typed_arrays(json.loads(go.Figure(b).to_json())))


def run_exported(code, df):
    namespace = {"df": df.copy()}
    exec(code, namespace)
    return namespace["fig"]


# ---------------------------------------------------------------- code assembly

@pytest.mark.parametrize("records, expected", [
    pytest.param([{"kwargs": ["x='a'"]}, {"kwargs": "y='my col'"}],
                 "import plotly.express as px\n\nfig = px.scatter(df, x='a', y='my col')\nfig", id="kwargs"),
    pytest.param([{"df_adjustments": ".sort_values(by='a')"}, {"df_adjustments": [".sample(n=2).sort_index()"]}],
                 "import plotly.express as px\n\nfig = px.scatter(df.sort_values(by='a').sample(n=2).sort_index())\nfig",
                 id="frame adjustments chained in order"),
    pytest.param([{"figure_adjustments": ["figure__quorvex_template_name.update_xaxes(type='log')",
                                          "figure__quorvex_template_name.add_trace(go.Scatter())"]}],
                 "import plotly.express as px\nimport plotly.graph_objects as go\n\nfig = px.scatter(df)\n"
                 "fig.update_xaxes(type='log')\nfig.add_trace(go.Scatter())\nfig", id="figure adjustments"),
    pytest.param([{"imports": ["import numpy as np"]}, {"imports": "import numpy as np"}],
                 "import plotly.express as px\nimport numpy as np\n\nfig = px.scatter(df)\nfig", id="imports once"),
    pytest.param([{"kwargs": f"hover_data=list({DF_OLD}.columns)"}, {"kwargs": f"title='{DF_OLD}'"}],
                 f"import plotly.express as px\n\nfig = px.scatter(df, hover_data=list(df.columns), title='{DF_OLD}')\nfig",
                 id="frame placeholder, not inside texts"),
])
def test_code_assembly(m, records, expected):
    assert assemble_figure_code("scatter", [m.Code(**r) for r in records], "df") == expected


# ---------------------------------------------------------------- the view

def test_figure_and_exported_code(creator, df):
    assert "Choose" in creator.renderer.result_outlet.children[0].value  # no figure before x and y
    choose(axes(creator)["x"], "a")
    choose(axes(creator)["y"], "my col")
    code = creator.renderer.final_code
    assert "fig = px.scatter(df, x='a', y=" in code
    figure = shown_figure(creator)
    assert same_figure(figure, px.scatter(df, x="a", y="my col"))
    assert same_figure(run_exported(code, df), figure)
    copy_button = creator.renderer.code_outlet.children[0].children[0]
    assert copy_button.copy_string == code


def test_figure_type_change_keeps_the_axes(creator, df):
    choose(axes(creator)["x"], "a")
    choose(axes(creator)["y"], "b")
    creator.figure_type_select.value = next(t for t in FIGURE_TYPES if t.name == "Line plot")
    assert creator.get_figure_type_name() == "Line plot"
    assert {"x", "y"} <= set(axes(creator))
    assert "fig = px.line(df.sort_values(by=['a'], ascending=[True]), x='a', y=" in creator.renderer.final_code
    figure = shown_figure(creator)
    assert same_figure(run_exported(creator.renderer.final_code, df), figure)
    creator.set_figure_type("Histogram")
    assert set(axes(creator)) >= {"x"} and "px.histogram(df, x='a'" in creator.renderer.final_code


def test_required_axes_cannot_be_deleted(creator):
    for config in axes(creator).values():
        assert creator.get_figure_type().requires_config(config)
        assert config.delete_button not in config.children[0].children


def test_a_failing_figure_shows_the_error(creator, df):
    choose(axes(creator)["x"], "a")
    choose(axes(creator)["y"], "b")
    creator.hobrick.symbols["df"] = "not a frame"  # the run still sees the manager's frame
    creator.request_figure_update()
    shown_figure(creator)
    creator.set_figure_type("Scatter 3D")  # its z column is not chosen yet
    assert "Choose zAxis" in creator.renderer.result_outlet.children[0].value


def test_frame_change_marks_outdated_and_refresh_adopts_it(creator, df):
    creator.df_did_change()
    assert creator.df_is_outdated and "needs to be refreshed" in creator.note.children[0].children[0].children[0].value
    creator.refresh_ui()
    assert not creator.df_is_outdated and list(creator.note.children[0].children[0].children) == []


def test_opened_from_the_wrangler_it_follows_the_frame(interface, sync):
    from quorvex.wrangler import available_views

    hobrick, df, namespace = interface
    assert ("Create plot", PlotCreator) in available_views()
    view = hobrick.wrangler.open_view(PlotCreator)
    assert view.hobrick is hobrick and view.get_figure_type_name() == "Scatter plot"
    x, y = axes(view)["x"], axes(view)["y"]
    choose(x, "Age")
    choose(y, "my col")
    assert "fig = px.scatter(df, x='Age', y='my col')" in view.renderer.final_code
    hobrick._notify_df_did_change()  # as after a new step
    assert view.df_is_outdated and x.needs_to_be_refreshed_label in x.children[0].children
    view.note.children[0].children[0].children[1].click()  # "Refresh UI"
    assert not view.df_is_outdated and x.needs_to_be_refreshed_label not in x.children[0].children
    assert isinstance(view.renderer.result_outlet.children[0], go.FigureWidget)


# ---------------------------------------------------------------- with catalogue column classes

@pytest.fixture
def column_classes(m, monkeypatch):
    """Column keyword classes shaped as the catalogue's (one column, or a list of columns),
    put in the module's place."""
    from quorvex.helper import string_to_code
    from quorvex.widgets import Multiselect, Singleselect

    class Single(m.DataframeConfig, m.Configuration):
        def init_configuration(self):
            columns = list(self.plot_creator.hobrick.get_current_df().columns)
            self.singleselect = Singleselect(options=columns, on_change=lambda _: self.plot_creator.request_figure_update())

        def render(self):
            self.set_content(self.singleselect)

        def is_valid(self):
            return self.singleselect.value is not None

        def get_code(self):
            return m.Code(kwargs=f"{self.kwarg}={string_to_code(self.singleselect.value)}")

        def get_columns(self):
            return [self.singleselect.value]

        def apply_family_state(self, config):
            self.singleselect.value = config.get_columns()[0]

    class XAxis(Single):
        name, kwarg, config_family = "xAxis", "x", "xaxis"

    class XAxisWithMaybeSortColumn(XAxis):
        def get_code(self):
            code = super().get_code()
            code.df_adjustments += [f".sort_values(by={string_to_code(self.singleselect.value)})"]
            return code

    class YAxisWithSingleColumn(m.YAxisConfigFamily, Single):
        name, description, kwarg = "yAxis", "", "y"

    class YAxisWithMultipleColumns(m.YAxisConfigFamily, m.DataframeConfig, m.Configuration):
        name, description, kwarg = "yAxis", "", "y"

        def init_configuration(self):
            columns = list(self.plot_creator.hobrick.get_current_df().columns)
            self.columns = Multiselect(options=columns, on_change=lambda _: self.plot_creator.request_figure_update())

        def render(self):
            self.set_content(self.columns)

        def is_valid(self):
            return bool(self.columns.value)

        def get_code(self):
            return m.Code(kwargs=f"y={string_to_code(self.columns.value)}")

        def get_columns(self):
            return self.columns.value

        def apply_family_state(self, config):
            self.columns.value = config.get_columns()

    for cls in (XAxis, XAxisWithMaybeSortColumn, YAxisWithSingleColumn, YAxisWithMultipleColumns):
        cls.__name__ = cls.__qualname__ = cls.__name__
        monkeypatch.setattr(m, cls.__name__, cls)
    return XAxis, XAxisWithMaybeSortColumn, YAxisWithSingleColumn, YAxisWithMultipleColumns


def test_family_members_swap_when_the_figure_type_changes(column_classes, creator_factory, df):
    XAxis, SortedX, SingleY, MultipleY = column_classes
    creator = creator_factory()
    x, y = creator.configs
    assert (type(x), type(y)) == (XAxis, SingleY)
    choose(x, "a")
    choose(y, "b")
    creator.set_figure_type("Line plot")
    new_x, new_y = creator.configs
    assert (type(new_x), type(new_y)) == (SortedX, MultipleY)
    assert new_x.get_columns() == ["a"] and new_y.get_columns() == ["b"]
    code = creator.renderer.final_code
    assert "fig = px.line(df.sort_values(by='a'), x='a', y=['b'])" in code
    assert same_figure(run_exported(code, df), shown_figure(creator))
    # the selector offers no second x axis: one is held already
    assert not creator.config_can_be_selected_by_user(SortedX)
    assert creator.has_similar_and_valid_config(XAxis) and creator.maybe_get_similar_config(SingleY) is new_y


def test_a_property_is_added_from_the_search_and_deleted(m, monkeypatch, creator_factory, df):
    from quorvex.helper import string_to_code
    from quorvex.widgets import Text

    class FigureTitle(m.Configuration):
        name = "Figure: title"

        def init_configuration(self):
            self.input = Text(value="Sales", focus_after_init=self.focus_after_init)

        def render(self):
            self.set_content(self.input)

        def is_valid(self):
            return self.input.value != ""

        def get_code(self):
            return m.Code(kwargs=f"title={string_to_code(self.input.value)}")

    monkeypatch.setattr(m, "FigureTitle", FigureTitle)
    creator = creator_factory()
    choose(axes(creator)["x"], "a")
    choose(axes(creator)["y"], "b")
    offered = lambda: [o["value"] for o in creator.selector.config_type.options]
    assert FigureTitle in offered()
    creator.selector.config_type.value = [FigureTitle]
    title = creator.configs[-1]
    assert type(title) is FigureTitle and title.focus_after_init and FigureTitle not in offered()
    assert "x='a', y='b', title='Sales')" in creator.renderer.final_code
    assert same_figure(run_exported(creator.renderer.final_code, df), shown_figure(creator))
    title.delete_button.click()
    assert title not in creator.configs and "title=" not in creator.renderer.final_code
    assert FigureTitle in offered()


# ---------------------------------------------------------------- requests, sampling and figure types

def test_a_figure_still_being_made_does_not_cover_a_newer_notice(creator):
    from quorvex.helper.utils import async_jobs

    x, y = axes(creator)["x"], axes(creator)["y"]
    with async_jobs.hold():
        choose(x, "a")
        choose(y, "b")  # a figure is on its way
        x.singleselect.value = None  # the x axis is cleared before it arrives
        async_jobs.drain()
    async_jobs.clear()
    (notice,) = creator.renderer.result_outlet.children
    assert "Choose xAxis" in notice.value


@pytest.fixture
def jobs():
    from quorvex.helper.utils import async_jobs

    with async_jobs.hold():
        yield async_jobs
    async_jobs.clear()


@pytest.mark.parametrize("first, then", [("Scatter plot", "Line plot"), ("Line plot", "Scatter plot"),
                                         ("Line plot", "Bar chart")])
def test_a_figure_type_change_runs_one_figure_of_the_picks_it_leaves(creator, df, jobs, first, then):
    creator.set_figure_type(first)
    choose(axes(creator)["x"], "a")
    choose(axes(creator)["y"], "b")
    jobs.drain()
    creator.set_figure_type(then)  # the axes pass their columns on to new properties
    (job,) = jobs.pending()  # not one for each half-done swap
    jobs.drain()
    code = creator.renderer.final_code
    assert "x='a'" in code and "y='b'" in code
    assert same_figure(run_exported(code, df), shown_figure(creator))


@pytest.fixture
def row_limit():
    from quorvex.config import reset_option, set_option

    set_option("plotly.row_limit", 3)
    yield 3
    reset_option("plotly.row_limit")


def code_shown(creator):
    """The code of the code area: what "Copy code" copies and what "Show code" shows."""
    buttons, display = creator.renderer.code_outlet.children
    copied = buttons.children[0].copy_string
    (markdown,) = display.outputs
    assert markdown["data"]["text/markdown"] == f"```python\n{copied}\n```"
    return copied


SAMPLE = "df.sample(n=3, replace=False, random_state=42).sort_index()"
LINE_FRAME = SAMPLE + ".sort_values(by=['a'], ascending=[True])"


@pytest.mark.parametrize("steps, call, missing, last_pick", [
    pytest.param([("type", "Scatter plot"), ("x", "a")], f"px.scatter({SAMPLE}, x='a')", "yAxis", ("y", "b"),
                 id="scatter, x picked"),
    pytest.param([("type", "Line plot"), ("x", "a"), ("type", "Scatter plot")], f"px.scatter({SAMPLE}, x='a')",
                 "yAxis", ("y", "b"), id="scatter, x taken over from a line plot"),
    pytest.param([("type", "Line plot"), ("x", "a"), ("y", "b"), ("y", None)], f"px.line({LINE_FRAME}, x='a')",
                 "yAxis", ("y", "my col"), id="line, y cleared"),
    pytest.param([("type", "Scatter plot"), ("x", "a"), ("y", "b"), ("x", None)], f"px.scatter({SAMPLE}, y='b')",
                 "xAxis", ("x", "my col"), id="scatter, x cleared"),
    pytest.param([("type", "Line plot"), ("y", "b"), ("type", "Bar chart")], f"px.bar({SAMPLE}, y='b')", "xAxis",
                 ("x", "a"), id="bar, y taken over from a line plot"),
])
def test_the_code_shown_while_an_axis_is_unset_is_that_of_the_picks(m, monkeypatch, row_limit, creator, df,
                                                                    steps, call, missing, last_pick):
    monkeypatch.setattr(m, "SHOW_CODE", True)
    for what, value in steps:
        if what == "type":
            creator.set_figure_type(value)
        else:
            choose(axes(creator)[what], value)
    (notice,) = creator.renderer.result_outlet.children
    assert f"Choose {missing} to see the figure." in notice.value
    assert code_shown(creator) == creator.renderer.final_code == f"import plotly.express as px\n\nfig = {call}\nfig"
    axis, column = last_pick
    choose(axes(creator)[axis], column)  # the figure, and the code that draws it
    code = code_shown(creator)
    assert same_figure(run_exported(code, df), shown_figure(creator))


def test_a_sampled_line_plot_keeps_its_x_order(row_limit, creator, df):
    creator.set_figure_type("Line plot")
    choose(axes(creator)["x"], "b")  # not in the frame's order
    choose(axes(creator)["y"], "a")
    code = creator.renderer.final_code
    assert ".sample(n=3," in code
    figure = shown_figure(creator)
    assert list(figure.data[0].x) == sorted(figure.data[0].x) and len(figure.data[0].x) == 3
    assert same_figure(run_exported(code, df), figure)


def test_sampling_follows_the_frame_after_a_refresh(row_limit, interface, sync):
    from quorvex.transformations.dunsome import Dunsome

    hobrick, df, _ = interface

    def step(code):
        transformation = Dunsome(hobrick=hobrick)
        transformation.input_.value = code
        transformation.execute()
        view.refresh_ui()

    def warning_shown():
        (content,) = view.sampling.children[0].children[0].children  # the row holds the content alone
        return any("randomly sampled" in getattr(widget, "value", "") for widget in content.children)

    view = hobrick.wrangler.open_view(PlotCreator)
    choose(axes(view)["x"], "Age")
    choose(axes(view)["y"], "my col")
    assert not warning_shown() and ".sample(" not in view.renderer.final_code
    step("df = df.loc[df.index.repeat(2)]")  # six rows: above the limit
    assert warning_shown() and ".sample(n=3," in view.renderer.final_code
    step("df = df.head(2)")
    assert not warning_shown() and ".sample(" not in view.renderer.final_code
    assert isinstance(view.renderer.result_outlet.children[0], go.FigureWidget)


@pytest.mark.parametrize("figure_type", [t.name for t in FIGURE_TYPES if t.function_name is not None])
def test_offered_properties_write_keywords_their_plotly_function_takes(figure_type, df, sync):
    import inspect

    from quorvex.hobrick import Hobrick

    creator = PlotCreator(hobrick=Hobrick(df, symbols={"df": df}, df_name="df"), figure_type=figure_type)
    accepted = set(inspect.signature(getattr(px, creator.figure_type.function_name)).parameters)
    for config_class in creator.figure_type.get_all_supported_configs():
        config = config_class(plot_creator=creator)
        if config.is_valid():  # in its starting state
            keywords = {text.split("=", 1)[0] for text in config.get_code().kwargs}
            assert keywords <= accepted, (config_class.__name__, keywords - accepted)


def test_an_exported_file_holds_the_adjustments_added_after_the_export(m, creator, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    choose(axes(creator)["x"], "a")
    choose(axes(creator)["y"], "b")
    creator.config_got_selected(m.FigureExportAsJSON)
    creator.configs[-1].file_name.value = "it's.json"
    creator.config_got_selected(m.XAxisTitle)
    creator.configs[-1].input.value = "Ages"
    creator.request_figure_update()
    saved = go.Figure(json.loads((tmp_path / "it's.json").read_text()))
    assert saved.layout.xaxis.title.text == "Ages" == shown_figure(creator).layout.xaxis.title.text


def test_a_sampled_candlestick_draws_the_sample_it_announces(row_limit, sync):
    from quorvex.hobrick import Hobrick

    prices = pd.DataFrame({"Date": pd.date_range("2024-01-01", periods=5), "Open": [1.0, 2, 3, 4, 5],
                           "High": [2.0, 3, 4, 5, 6], "Low": [0.5, 1, 2, 3, 4], "Close": [1.5, 2.5, 3.5, 4.5, 5.5]})
    creator = PlotCreator(hobrick=Hobrick(prices, symbols={"df": prices}, df_name="df"), figure_type="Candlestick")
    creator.render()
    assert "randomly sampled 3 rows" in creator.sampling.children[0].children[0].children[0].children[0].value
    figure = shown_figure(creator)
    assert len(figure.data[0].x) == 3
    assert same_figure(run_exported(creator.renderer.final_code, prices), figure)


# ---------------------------------------------------------------- the support table

def written_keywords(config):
    """The keywords a property writes into the plotly express call: its declared keyword and
    those of its code in its starting state (a theme starts with an empty list)."""
    keywords = set()
    declared = getattr(type(config), "kwarg", None)
    if isinstance(declared, str) and declared.isidentifier():
        keywords.add(declared)
    if config.is_valid():
        keywords |= {text.split("=", 1)[0] for text in config.get_code().kwargs}
    return keywords


def style_groups(creator):
    """Properties that style one keyword, grouped by it: the column that sets it (`symbol`)
    with its theme (`symbol_sequence`) and its styles for values (`symbol_map`)."""
    groups = {}
    for config_class in {cls for figure_type in FIGURE_TYPES for cls in figure_type.get_all_supported_configs()}:
        for keyword in written_keywords(config_class(plot_creator=creator)):
            base = keyword.removesuffix("_sequence").removesuffix("_map").removesuffix("_discrete")
            groups.setdefault(base, {})[config_class] = keyword
    return {base: members for base, members in groups.items() if set(members.values()) != {base}}


@pytest.mark.parametrize("figure_type", [t.name for t in FIGURE_TYPES if t.function_name is not None])
def test_the_support_table_follows_the_plotly_express_signatures(figure_type, df, sync):
    import inspect

    from quorvex.hobrick import Hobrick

    creator = PlotCreator(hobrick=Hobrick(df, symbols={"df": df}, df_name="df"), figure_type=figure_type)
    accepted = set(inspect.signature(getattr(px, creator.figure_type.function_name)).parameters)
    offered = creator.figure_type.get_all_supported_configs()
    for config_class in offered:
        keywords = written_keywords(config_class(plot_creator=creator))
        assert keywords <= accepted, (config_class.__name__, keywords - accepted)

    groups = style_groups(creator)
    assert {"symbol", "line_dash", "color"} <= set(groups)
    for base, members in groups.items():
        takes = {cls.__name__ for cls, keyword in members.items() if keyword in accepted}
        shown = takes & {cls.__name__ for cls in offered}
        assert shown in (set(), takes), f"{base}: offers {sorted(shown)} of {sorted(takes)}"
