"""Views and figures over columns whose values JSON cannot carry as they are (durations,
decimals, pandas' missing text), in a real kernel (see ``kernel_session``): the kernel packs
every message of a widget for the page, and a value it cannot pack fails there alone. Each
view reaches the page, and the plot creator shows the figure plotly writes, or says which
column it cannot draw and what draws it."""
import pytest

from kernel_user import SETUP, open_view, picker_offering, pickers_offering, show_interface

FRAME = ("import decimal\n"
         "df = pd.DataFrame({'td': pd.to_timedelta([0, 1, 2, 1, 0, 2, 1, 2], unit='h'), 'num': np.arange(8.0),\n"
         "                   'dec': [decimal.Decimal(i % 3) / 2 for i in range(8)],\n"
         "                   's': pd.array(['a', None, 'b', 'a'] * 2, dtype='string'),\n"
         "                   'date': pd.date_range('2020-01-01', periods=8)})\n")


@pytest.fixture(scope="module")
def kernel(module_kernel):
    module_kernel.run(SETUP + FRAME)
    return module_kernel


def errors(kernel, cell):
    return [output["content"] for output in kernel.outputs[cell]
            if output["msg_type"] == "error" or output["content"].get("name") == "stderr"]


@pytest.mark.parametrize("call", [
    pytest.param("qvx.plot(df, 'td', 'num')", id="durations-and-numbers"),
    pytest.param("qvx.over_time(df, 's')", id="missing-texts-over-time"),
])
def test_a_view_over_values_json_cannot_carry_reaches_the_page(kernel, call):
    kernel.run(call, cell=call)  # an error of the cell fails the test
    (view,) = kernel.shown(call)
    kernel.wait(lambda: kernel.figures(view), "the figure")
    assert "could not be shown" not in kernel.text(view) and errors(kernel, call) == []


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
