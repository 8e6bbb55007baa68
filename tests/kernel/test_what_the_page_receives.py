"""Views and figures over columns whose values JSON cannot carry as they are (durations,
decimals, pandas' missing text), or whose label it cannot (NaN), or plotly's page widget cannot
read as they are (float16), in
a real kernel (see ``kernel_session``): the kernel packs every message of a widget for the
page, and a value it cannot pack fails there alone. Each view reaches the page, its figures'
arrays of a type the page reads, and the plot creator shows the figure plotly writes, or says
which column it cannot draw and what draws it."""
import pytest

from kernel_user import SETUP, add_property, draw_a_plot, open_view, picker_offering, pickers_offering, show_interface
from page_packing import PAGE_ARRAY_TYPES

FRAME = ("import decimal\n"
         "df = pd.DataFrame({'td': pd.to_timedelta([0, 1, 2, 1, 0, 2, 1, 2], unit='h'), 'num': np.arange(8.0),\n"
         "                   'dec': [decimal.Decimal(i % 3) / 2 for i in range(8)],\n"
         "                   's': pd.array(['a', None, 'b', 'a'] * 2, dtype='string'),\n"
         "                   'date': pd.date_range('2020-01-01', periods=8)})\n"
         "halves = pd.DataFrame({'half': np.array([0.5, np.nan, 2, 3, 4, 5, 6, 7], dtype='float16'),\n"
         "                       'num': np.arange(8.0), 'kind': list('abab' * 2)})\n")


@pytest.fixture(scope="module")
def kernel(module_kernel):
    module_kernel.run(SETUP + FRAME)
    return module_kernel


def errors(kernel, cell):
    return [output["content"] for output in kernel.outputs[cell]
            if output["msg_type"] == "error" or output["content"].get("name") == "stderr"]


def array_types(value):
    """The types of the arrays sent as binary buffers in a widget's state as the page keeps it
    (where the kernel took each buffer out, its type and shape are left)."""
    if isinstance(value, dict):
        if "dtype" in value and "shape" in value:
            return [value["dtype"]]
        return [kind for item in value.values() for kind in array_types(item)]
    if isinstance(value, list):
        return [kind for item in value for kind in array_types(item)]
    return []


@pytest.mark.parametrize("call", [
    pytest.param("qvx.plot(df, 'td', 'num')", id="durations-and-numbers"),
    pytest.param("qvx.over_time(df, 's')", id="missing-texts-over-time"),
    pytest.param("qvx.plot(halves, 'kind', 'half')", id="float16-by-class"),
])
def test_a_view_over_values_json_cannot_carry_reaches_the_page(kernel, call):
    kernel.run(call, cell=call)  # an error of the cell fails the test
    (view,) = kernel.shown(call)
    kernel.wait(lambda: kernel.figures(view), "the figure")
    assert "could not be shown" not in kernel.text(view) and errors(kernel, call) == []
    sent = [kind for figure in kernel.figures(view) for kind in array_types(kernel.models[figure]["_widget_data"])]
    assert set(sent) <= PAGE_ARRAY_TYPES


def test_the_plot_creator_draws_decimals_and_names_the_durations_it_cannot_draw(kernel):
    ui = show_interface(kernel)
    before = set(kernel.find(ui, _model_name="AnyModel"))
    open_view(kernel, ui, "Create plot")
    picker_offering(kernel, ui, "num", before)
    x_axis, y_axis = pickers_offering(kernel, ui, "num", before)[:2]
    kernel.pick(y_axis, "num")
    kernel.pick(x_axis, "dec")
    kernel.wait(lambda: kernel.figures(ui), "the figure")
    (figure,) = kernel.figures(ui)
    assert kernel.models[figure]["_widget_data"][0]["x"] == [0.0, 0.5, 1.0, 0.0, 0.5, 1.0, 0.0, 0.5]
    kernel.pick(x_axis, "td")
    said = "Column <b>td</b> holds durations, which plotly cannot draw in this figure: to draw it, convert it"
    kernel.wait(lambda: said in kernel.text(ui), "the notice")
    assert "Full stack trace" not in kernel.text(ui) and errors(kernel, "show") == []


def test_the_plot_creator_draws_a_float16_column_with_a_missing_value_on_an_axis_and_as_the_colour(kernel):
    kernel.run("halves", cell="half")
    ui = kernel.shown("half")[0]
    kernel.wait(lambda: kernel.find(ui, description="Open"), "the interface")
    before = draw_a_plot(kernel, ui, "half", "num")
    pickers = set(pickers_offering(kernel, ui, "half", before))
    add_property(kernel, ui, "Color", before)
    kernel.wait(lambda: set(pickers_offering(kernel, ui, "half", before)) - pickers, "the colour's pick list")
    (colour,) = set(pickers_offering(kernel, ui, "half", before)) - pickers
    kernel.pick(colour, "half")

    def coloured():
        return [figure for figure in kernel.figures(ui)
                if "color" in kernel.models[figure]["_widget_data"][0].get("marker", {})]

    kernel.wait(lambda: coloured() or "Full stack trace" in kernel.text(ui), "the coloured figure")
    # (pandas itself notes an overflow in the cell when it writes a float16 column's values)
    assert "Full stack trace" not in kernel.text(ui)
    assert [output for output in kernel.outputs["half"] if output["msg_type"] == "error"] == []
    (figure,) = coloured()
    trace = kernel.models[figure]["_widget_data"][0]
    # the float16 values reach the page as 64-bit floats, a missing one NaN: plotly's page widget
    # reads no float16 array, and no colour takes a list that holds null
    assert trace["x"]["dtype"] == trace["marker"]["color"]["dtype"] == "float64"



def test_the_correlations_of_a_column_labelled_none_reach_the_page_with_its_text(kernel):
    """pandas labels the column NaN (pandas 2 keeps None): JSON has no NaN, and the kernel's
    packer cleaned the heatmap's message, printing its warning into the cell."""
    kernel.run("unnamed = pd.DataFrame({None: np.linspace(0, 9, 40), 'num': np.arange(40) % 7 * 1.0,\n"
               "                        'cat': list('abcd') * 10})")
    call = "qvx.correlations(unnamed)"
    kernel.run(call, cell=call)
    (view,) = kernel.shown(call)
    kernel.wait(lambda: kernel.figures(view), "the figure")  # drawn by a background job
    kernel.run("pass")  # the kernel sends what was written before it runs a cell
    assert errors(kernel, call) == [] and kernel.written_later[call] == []
    (figure,) = kernel.figures(view)
    label = kernel.probe("str(user['unnamed'].columns[0])")
    assert kernel.models[figure]["_widget_data"][0]["x"] == [label, "num"]
