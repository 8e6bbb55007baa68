"""Figure export writes real files through the plot creator (read back here), and the
candlestick properties draw their trace from five columns of the frame."""
import json
import struct

import pandas as pd
import plotly.io as pio
import pytest

from quorvex.hobrick import Hobrick
from quorvex.views.plot_creator import PlotCreator


def open_creator(df, **kwargs):
    creator = PlotCreator(hobrick=Hobrick(df, symbols={"df": df}, df_name="df"), **kwargs)
    creator.render()
    return creator


def add(creator, config_class):
    creator.config_got_selected(config_class)
    return creator.configs[-1]


def shown_figure(creator):
    (figure,) = creator.renderer.result_outlet.children
    assert hasattr(figure, "data"), getattr(figure, "outputs", figure)
    return figure


def as_data(figure):
    return json.loads(pio.to_json(figure))


@pytest.fixture
def scatter(m, tmp_path, monkeypatch, sync):
    """A scatter plot of two columns in a plot creator, run in an empty working folder."""
    monkeypatch.chdir(tmp_path)
    df = pd.DataFrame({"a": [1, 2, 3, 4], "b": [4.0, 1.5, 3.0, 2.0]})
    creator = open_creator(df)
    x, y = (c for c in creator.configs if getattr(c, "kwarg", None) in ("x", "y"))
    x.singleselect.value, y.singleselect.value = "a", "b"
    return creator


def test_png_export_has_the_figure_size(m, scatter, tmp_path):
    for config_class, size in [(m.FigureWidth, "640"), (m.FigureHeight, "360")]:
        config = add(scatter, config_class)
        config.textfield.value = size
        config.textfield.submit()
    export = add(scatter, m.FigureExportAsStaticImage)
    export.file_name.value = "it's a fig.png"  # typed text enters the code as a literal
    assert not (tmp_path / "it's a fig.png").exists()
    export.file_name.submit()
    assert "fig.write_image(\"it's a fig.png\")" in scatter.renderer.final_code
    header = (tmp_path / "it's a fig.png").read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", header[16:24]) == (640, 360)


IMAGE_MAGIC = {"png": b"\x89PNG", "jpeg": b"\xff\xd8\xff", "jpg": b"\xff\xd8\xff", "svg": b"<svg",
               "pdf": b"%PDF", "webp": b"RIFF"}


@pytest.fixture
def one_kaleido_browser():
    """One kaleido browser for all the exports of a test (each export would start its own)."""
    import kaleido

    kaleido.start_sync_server(silence_warnings=True)
    yield
    kaleido.stop_sync_server(silence_warnings=True)


@pytest.mark.filterwarnings("ignore:The kopts argument is ignored")  # the shared browser has its own options
def test_every_image_format_offered_is_written(m, scatter, tmp_path, one_kaleido_browser):
    """The static image export names exactly the formats kaleido writes (not eps, which it
    refuses), and a file of each format named is written through the plot creator."""
    named = m.FigureExportAsStaticImage.description.removeprefix("Save image as ").split(", ")
    export = add(scatter, m.FigureExportAsStaticImage)
    assert export.info.value.removeprefix("Supported file types are ").split(", ") == named
    assert sorted(named) == sorted(IMAGE_MAGIC)
    for extension in named[1:]:
        add(scatter, m.FigureExportAsStaticImage)
    exports = scatter.configs[-len(named):]
    for config, extension in zip(exports, named):
        config.file_name.value = f"figure.{extension}"
    exports[-1].file_name.submit()  # one figure run writes every file
    shown_figure(scatter)
    for extension in named:
        assert (tmp_path / f"figure.{extension}").read_bytes().startswith(IMAGE_MAGIC[extension]), extension


def test_static_images_are_drawn_by_the_system_chromium():
    """kaleido's browser is Debian's Chromium on the path, never a downloaded one."""
    import shutil

    from choreographer.browsers.chromium import Chromium

    assert Chromium.find_browser(skip_local=False) == shutil.which("chromium")


def test_json_and_plotly_files_read_back(m, scatter, tmp_path):
    for config_class, name in [(m.FigureExportAsJSON, "chart"), (m.FigureExportAsPlotlyFile, "chart.plotly")]:
        export = add(scatter, config_class)
        export.file_name.value = name
        export.file_name.submit()
    for name in ["chart", "chart.plotly"]:
        (tmp_path / name).unlink()
    scatter.request_figure_update()  # every figure run writes the files again
    assert "import plotly.io as pio\npio.write_json(fig, 'chart')" in scatter.renderer.final_code
    shown = as_data(shown_figure(scatter))
    for name in ["chart", "chart.plotly"]:  # the name exactly as typed, no extension added
        assert as_data(pio.read_json(tmp_path / name)) == shown


def test_several_static_exports_but_one_json(m, scatter):
    add(scatter, m.FigureExportAsStaticImage)
    assert scatter.config_can_be_selected_by_user(m.FigureExportAsStaticImage)
    add(scatter, m.FigureExportAsJSON)
    assert not scatter.config_can_be_selected_by_user(m.FigureExportAsJSON)
    assert scatter.config_can_be_selected_by_user(m.FigureExportAsPlotlyFile)


# ---------------------------------------------------------------- candlestick

def test_candlestick_presets_options_and_validity(m, make_creator, prices):
    creator = make_creator(prices)
    config = m.CandlestickProperties(plot_creator=creator)
    selects = [config.date_column, config.open_column, config.high_column, config.low_column, config.close_column]
    assert [s.value for s in selects] == ["Date", "Open", "High", "Low", "Close"]
    assert list(selects[0].options) == list(prices.columns) and all(s.options is selects[0].options for s in selects)
    assert config.date_column.placeholder == "Date column, required" and config.is_valid()
    config.high_column.value = None
    assert not config.is_valid()
    assert config.get_columns() == []


def test_candlestick_without_matching_columns_starts_unchosen(m, make_creator, prices):
    renamed = prices.rename(columns={"Date": "day", "Close": "close price"})
    config = m.CandlestickProperties(plot_creator=make_creator(renamed))
    assert (config.date_column.value, config.close_column.value, config.open_column.value) == (None, None, "Open")
    assert not config.is_valid()
    config.date_column.value, config.close_column.value = "day", "close price"
    (text,) = config.get_code().figure_adjustments
    from quorvex.helper import DF_OLD
    assert text == (f"{m.FIGURE}.add_trace(go.Candlestick(\n"
                    f"                x={DF_OLD}['day'], open={DF_OLD}['Open'], high={DF_OLD}['High'],\n"
                    f"                low={DF_OLD}['Low'], close={DF_OLD}['close price']))")


def test_candlestick_follows_a_new_frame(m, make_creator, prices):
    creator = make_creator(prices)
    config = m.CandlestickProperties(plot_creator=creator)
    config.close_column.value = "volume"
    creator.hobrick = Hobrick(prices.assign(extra=1), symbols={}, df_name="df")
    config.df_did_change()
    assert config.needs_to_be_refreshed_label in config.children[0].children
    config.adjust_to_new_df()
    assert all(list(getattr(config, f"{part}_column").options) == [*prices.columns, "extra"]
               for part in ["date", "open", "high", "low", "close"])
    assert config.close_column.value == "volume"
    assert config.needs_to_be_refreshed_label not in config.children[0].children


def test_candlestick_figure_in_the_plot_creator(m, prices, sync):
    creator = open_creator(prices, figure_type="Candlestick")
    (config,) = creator.configs
    assert isinstance(config, m.CandlestickProperties)
    code = creator.renderer.final_code
    assert "fig = go.Figure()" in code and "fig.add_trace(go.Candlestick(" in code
    (trace,) = shown_figure(creator).data
    assert trace.type == "candlestick" and list(trace.close) == prices["Close"].tolist()
    namespace = {"df": prices.copy()}
    exec(code, namespace)
    assert as_data(namespace["fig"]) == as_data(shown_figure(creator))
    config.open_column.value = None  # the required property without a choice: no figure
    assert "Choose Candlestick properties" in creator.renderer.result_outlet.children[0].value
