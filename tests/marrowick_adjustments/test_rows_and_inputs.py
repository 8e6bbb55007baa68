"""The catalogue rows of the adjustments (names, descriptions, flags, per-axis naming), the
validity of their inputs and the figure requests their widgets make."""
import pytest


def test_catalogue_rows(m):
    rows = {
        "Sampling": ("Sampling", "", False, False),
        "FigureExportAsStaticImage": ("Figure: export as static image",
                                      "Save image as png, jpeg, jpg, svg, pdf, webp", True, True),
        "FigureExportAsJSON": ("Figure: export as JSON file", "Save .json file", True, False),
        "FigureExportAsPlotlyFile": ("Figure: export as .plotly file", "Save figure for plotly chart editor",
                                     True, False),
        "ShapeDrawRectangle": ("Shape: draw rectangle", "Add rectangle as geometric overlay on top of the figure",
                               True, True),
        "ShapeDrawLine": ("Shape: draw line", "Add line as geometric overlay on top of the figure", True, True),
        "XAxisCategoryOrder": ("xAxis: category order",
                               "Sort values on xAxis alphabetically or by bar height - ascending or descending",
                               True, False),
        "AnyAxisTitle": ("AnyAxisTitle", "Set title of axis (title_text)", True, False),
        "YAxisAxisTitle": ("yAxis: title", "Set title of axis (title_text)", True, False),
        "ZAxisDistanceBetweenTicks": ("zAxis: distance between ticks", "Set interval between axis ticks (dtick)",
                                      True, False),
        "XAxisRotateAxisLabels": ("xAxis: rotate axis labels", "Rotate text of axis marks (tickangle)", True, False),
        "ZAxisLogScale": ("zAxis: log scale", "Set axis to be in logarithmic scale (type)", True, False),
        "XAxisDefaultDateRangeSelectors": ("xAxis: date range selectors",
                                           "Show range selectors e.g. 1 month, 6 months, 1 year, YTD, all", True,
                                           False),
        "CandlestickProperties": ("Candlestick properties", "", True, False),
    }
    for name, (shown, description, in_selector, several) in rows.items():
        cls = getattr(m, name)
        assert (cls.name, cls.description, cls.show_in_config_selector, cls.can_be_added_multiple_times) == (
            shown, description, in_selector, several), name
    assert m.XAxisTitle.default_value == "xAxis title" and m.ZAxisAxisTitle.default_value == "zAxis title"
    assert {k for k in vars(m.FigureExportAsPlotlyFile) if not k.startswith("_") or k == "_file_extension"} == {
        "name", "description", "_file_extension"}
    assert m.FigureExportAsPlotlyFile.get_code is m.FigureExportAsJSON.get_code
    assert m.CandlestickProperties.__mro__[1:3] == (m.DataframeConfig, m.Configuration)
    assert m.ShapeDrawLine.default_opacity == 0.8 and isinstance(m.ShapeDrawRectangle.default_opacity, float)
    assert m.ZAxisLinearScale.__bases__ == (m.AnyAxisLinearScale,)


def test_per_axis_hook_names_new_rows(m):
    class WAxisTitle(m.AnyAxisTitle):
        axis_name, axis_code = "wAxis", "waxes"

    assert (WAxisTitle.name, WAxisTitle.default_value) == ("wAxis: title", "wAxis title")
    with pytest.raises(AttributeError):
        class NoAxis(m.AnyAxisLogScale):
            pass


@pytest.mark.parametrize("class_name, widget, value, valid", [
    *[pytest.param("XAxisRotateAxisLabels", "input", text, valid, id=f"rotation {text!r}")
      for text, valid in [("360", True), ("-360", True), (" 45 ", True), ("361", False), ("-361", False),
                          ("90.0", False), ("1e2", False), ("ninety", False), ("", False)]],
    *[pytest.param("YAxisDistanceBetweenTicks", "input", text, valid, id=f"distance {text!r}")
      for text, valid in [("0.1", True), ("100", True), ("1e3", True), ("-5", True), ("0", True),
                          ("", False), ("1,5", False)]],
    pytest.param("XAxisTitle", "input", "", True, id="empty title"),
    pytest.param("XAxisLogScale", "input", False, False, id="log scale unticked"),
    pytest.param("ZAxisLinearScale", "input", True, True, id="linear scale ticked"),
    pytest.param("XAxisRangeSlider", "input", False, True, id="range slider unticked"),
    pytest.param("XAxisDefaultDateRangeSelectors", "input", False, False, id="date selectors unticked"),
    pytest.param("FigureExportAsStaticImage", "file_name", "", False, id="no file name"),
    pytest.param("FigureExportAsJSON", "file_name", " ", True, id="blank file name"),
])
def test_validity(m, creator, class_name, widget, value, valid):
    config = getattr(m, class_name)(plot_creator=creator)
    getattr(config, widget).value = value
    assert config.is_valid() is valid


def test_fresh_validity(m, creator):
    fresh = {name: getattr(m, name)(plot_creator=creator).is_valid()
             for name in ["XAxisRotateAxisLabels", "XAxisDistanceBetweenTicks", "XAxisTitle", "XAxisLogScale",
                          "XAxisDefaultDateRangeSelectors", "FigureExportAsPlotlyFile", "LegendTitle"]}
    assert fresh == {"XAxisRotateAxisLabels": False, "XAxisDistanceBetweenTicks": False, "XAxisTitle": True,
                     "XAxisLogScale": True, "XAxisDefaultDateRangeSelectors": True,
                     "FigureExportAsPlotlyFile": False, "LegendTitle": True}


def test_unticked_date_selectors_keep_their_statement(m, creator):
    config = m.XAxisDefaultDateRangeSelectors(plot_creator=creator)
    ticked = config.get_code()
    config.input.value = False
    assert config.get_code() == ticked


# ---------------------------------------------------------------- figure requests

def submit(widget):
    widget.submit()


def toggle(widget):
    widget.value = not widget.value


def choose_last(widget):
    last = widget.options[-1]
    widget.value = last[1] if isinstance(last, tuple) else last


@pytest.mark.parametrize("class_name, widget, typing, act", [
    pytest.param("XAxisRotateAxisLabels", "input", "90", submit, id="rotation"),
    pytest.param("ZAxisAxisTitle", "input", "depth", submit, id="title"),
    pytest.param("LegendTitle", "input", "kind", submit, id="legend title"),
    pytest.param("FigureExportAsJSON", "file_name", "out.json", submit, id="export"),
    pytest.param("ShapeDrawRectangle", "opacity", "0.3", submit, id="shape field"),
    pytest.param("ShapeDrawLine", "linestyle", None, choose_last, id="line style"),
    pytest.param("XAxisType", "choice", None, choose_last, id="axis type"),
    pytest.param("YAxisLogScale", "input", None, toggle, id="log scale"),
    pytest.param("FigureAutoSize", "input", None, toggle, id="auto-size"),
])
def test_a_figure_is_asked_for_once_per_edit(m, creator, class_name, widget, typing, act):
    config = getattr(m, class_name)(plot_creator=creator)
    config.render()
    config.render()
    field = getattr(config, widget)
    if typing is not None:
        field.value = typing  # typing alone asks for nothing
    assert creator.calls == []
    act(field)
    assert creator.calls == ["request_figure_update"]


def test_hints_and_placeholders(m, creator):
    plotly_file = m.FigureExportAsPlotlyFile(plot_creator=creator)
    assert plotly_file.info.value == "The file should end with .plotly"
    assert plotly_file.file_name.placeholder == "File name e.g. fig.plotly"
    json_file = m.FigureExportAsJSON(plot_creator=creator)
    assert json_file.file_name.placeholder == "File name e.g. fig.json"
    image = m.FigureExportAsStaticImage(plot_creator=creator)
    image.render()
    assert list(image.children[0].children[1].children) == [image.file_name, image.info_enter, image.info]
    assert (image.file_name.placeholder, image.info_enter.value, image.info.value) == (
        "File name e.g. fig.png", "Press ENTER button to execute",
        "Supported file types are png, jpeg, jpg, svg, pdf, webp")
    rotation = m.YAxisRotateAxisLabels(plot_creator=creator)
    rotation.render()
    assert rotation.children[0].children[1].children[1].value == (
        "Angle can range from -360 to 360. Press ENTER when done")
