"""The live code export of a step that ends while no page listens (the page reloading), in a
real kernel driven as JupyterLab drives it (see ``kernel_session``). The harness runs no page
script, so it is such a page: it applies no write. A page that comes back restores each
widget from the state the kernel gives it; the cell writer's state holds the write it missed,
and once a page has applied that write and said so, a page that comes later has nothing to
apply. The page's own part runs in tests/browser/test_live_code_in_cell.py."""
from kernel_user import SETUP, open_custom_code, show_interface

WRITER = "quorvex.cell_writer.CellWriter"


def restored(kernel, model):
    """The state of ``model`` as a page that comes back gets it: it knows nothing of the widget
    and asks the kernel."""
    kernel.models[model] = {}
    kernel.send(model, {"method": "request_state"})
    return kernel.models[model]


def test_a_page_that_comes_back_gets_the_write_it_missed_once(kernel):
    kernel.run(SETUP + "df = pd.DataFrame({'units': [12, 7, 30]})", cell="setup")
    ui = show_interface(kernel)
    kernel.set(open_custom_code(kernel, ui), value="df['slept'] = 1")
    kernel.click(kernel.one(ui, description="Execute"))
    kernel.wait(lambda: "1 step" in kernel.text(ui), "the step's end")

    writer = kernel.one(ui, _anywidget_id=WRITER)
    state = restored(kernel, writer)
    write = state["newest_write"]
    assert (write["cell_id"], write["initial_user_code"], write["code_export"]) == ("show", "", "df['slept'] = 1\ndf")
    assert write["number"] > state["applied"]

    # the page applies it and tells the kernel so, with how it went
    kernel.set(writer, applied=write["number"], status="written")
    state = restored(kernel, writer)
    assert (state["newest_write"], state["applied"], state["status"]) == (write, write["number"], "written")
