"""A second page open on the same notebook has every widget the kernel opened, the release
watches among them, and answers the kernel's questions too: it shows nothing of what the page
that ran the cell still lets go of. Only the page that asked is heard, known by the session of
its connection that the kernel reads from each message. In a real kernel, driven as JupyterLab
drives it (see ``kernel_session``)."""
from kernel_user import SETUP


def test_the_earlier_run_closes_once_the_page_that_ran_the_cell_again_let_go_of_it(kernel):
    kernel.run(SETUP + "df = pd.DataFrame({'price': np.arange(50) * 0.5, 'units': np.arange(50) % 7})", cell="setup")
    kernel.run("qvx.glimpse(df)", cell="view")
    (earlier,) = kernel.shown("view")
    with kernel.unanswered():  # the page that runs the cell again is busy
        kernel.run("qvx.glimpse(df)", cell="view")
        kernel.answer_from("a second page")
        kernel.run("1")  # a cell's end: what the closing set aside is asked about
        assert earlier in kernel.models
    kernel.run("2")
    assert earlier not in kernel.models
