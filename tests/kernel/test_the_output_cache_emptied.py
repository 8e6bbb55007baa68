"""What a cell showed as its value closes once the user lets go, whatever the order: IPython's
output cache emptied (``%reset -f out``) before or after the cell runs again, a name of the
user's deleted first or last. ``%reset out`` leaves the cell's value in IPython's hidden copy of
``_``: IPython's, as the cache is. In a real kernel, driven as JupyterLab drives it (see
``kernel_session``), a new one for each case: the case's own order runs first, in a kernel that
has closed nothing yet, and is compared with the same work let go of in the order that closed it
before, each from a namespace emptied by ``%reset -f``."""
import textwrap

import pytest

SETUP = textwrap.dedent('''
    import html
    import numpy as np, pandas as pd, quorvex as qvx
    from quorvex.plugins import DF_NEW, DF_OLD, LoaderPlugin, Singleselect, Text, TransformationPlugin
    from quorvex.transformations.pellory import Pellory


    class CsvLoader(LoaderPlugin):
        name = "Read a CSV file"

        def __init__(self, **kwargs):
            super().__init__(**kwargs)
            self.path_input = Text(description="File", placeholder="orders.csv", width="lg", execute=self)
            self.separator_input = Text(description="Separator", value=",", width="sm", execute=self)

        def render(self):
            self.set_title("Read a CSV file")
            self.set_content(self.path_input, self.separator_input, self.new_df_name_group, self.execute_button)

        def get_code(self):
            return f"{DF_NEW} = pd.read_csv({self.path_input.value!r}, sep={self.separator_input.value!r})"


    class DropMissing(TransformationPlugin):
        name = "Drop rows with missing values"

        def __init__(self, **kwargs):
            super().__init__(**kwargs)
            self.column_input = Singleselect(options=list(self.get_df().columns), set_soft_value=True, width="lg")

        def render(self):
            self.set_title(self.name)
            self.set_content(self.column_input, self.rename_df_group)

        def get_code(self):
            return f"{DF_NEW} = {DF_OLD}.dropna(subset=[{self.column_input.value!r}]).reset_index(drop=True)"

        def get_description(self):
            return f"Dropped the rows without a value in <b>{html.escape(str(self.column_input.value))}</b>"


    df = pd.DataFrame({"a": [1, 2, None], "b": ["x", "y", "z"]})
''')

RUN_AGAIN, EMPTY_THE_CACHE = "run the cell again", "%reset -f out"


def left_after(kernel, show, let_go, before=()):
    """Show ``show`` as the value of a cell (a tuple: each as the value of a cell of its own), let
    go in the order ``let_go`` (cells, and ``RUN_AGAIN``: each of those cells run again), run two
    more cells: what is left then, as open widgets and managers. ``before``: cells run before
    quorvex is imported."""
    kernel.run("%reset -f")  # a namespace (and output cache) as a new session's
    for source in before:
        kernel.run(source)
    kernel.run(SETUP, cell="setup")
    shown = [(f"shown-{number}", source) for number, source in enumerate((show,) if isinstance(show, str) else show)]
    for cell, source in shown:
        kernel.run(source, cell=cell)
    assert kernel.probe("probe.jobs_done()")
    for step in let_go:
        if step == RUN_AGAIN:
            for cell, _ in shown:
                kernel.run("pass", cell=cell)
        else:
            kernel.run(step)
    kernel.run("1")
    kernel.run("2")
    return kernel.probe("probe.widgets()"), kernel.probe("probe.alive('Hobrick')")


EMPTIED_FIRST = (EMPTY_THE_CACHE, RUN_AGAIN)


@pytest.mark.parametrize("show, let_go", [
    pytest.param("qvx.glimpse(df)", EMPTIED_FIRST, id="a glimpse"),
    pytest.param("qvx.plot(df, 'a')", EMPTIED_FIRST, id="a plot"),
    pytest.param("Pellory(df=df)", EMPTIED_FIRST, id="a step"),
    pytest.param("CsvLoader()", EMPTIED_FIRST, id="a loader plugin"),
    pytest.param("DropMissing(df=df)", EMPTIED_FIRST, id="a transformation plugin"),
    pytest.param("df", EMPTIED_FIRST, id="a frame's interface"),
    pytest.param("t = DropMissing(df=df)\nt", ("del t", *EMPTIED_FIRST), id="its name deleted first"),
    pytest.param("t = DropMissing(df=df)\nt", (RUN_AGAIN, EMPTY_THE_CACHE, "del t"), id="its name deleted last"),
])
def test_what_a_cell_showed_closes_once_let_go_with_the_output_cache_emptied(kernel, show, let_go):
    """Compared with the cell run again first and the user's names deleted, the cache left as it is."""
    left = left_after(kernel, show, let_go)
    assert left == left_after(kernel, show, (RUN_AGAIN, *[step for step in let_go if step.startswith("del ")]))


def named(show, then):
    """A cell that finds the name IPython wrote the value of the cell ``show`` under and does
    ``then`` with it (``then`` names it ``NAME``)."""
    return (f"_shown = max(n for n, source in enumerate(In) if source.strip() == {show!r})\n"
            + then.replace("NAME", "globals()[f'_{_shown}']") + "\ndel _shown")


@pytest.mark.parametrize("empty", ["Out.clear()", "_oh.clear()"])
@pytest.mark.parametrize("show", [
    pytest.param("qvx.glimpse(df)", id="a glimpse"),
    pytest.param("qvx.plot(df, 'a')", id="a plot"),
    pytest.param("qvx.plot(df, 'a', 'b')", id="a two-column plot"),
    pytest.param("Pellory(df=df)", id="a step"),
    pytest.param("CsvLoader()", id="a loader plugin"),
])
def test_what_a_cell_showed_closes_when_it_runs_again_with_the_output_cache_emptied_by_hand(kernel, show, empty):
    """Emptied by hand, the cache leaves ``_N`` in the user's namespace and IPython's hidden copy:
    the name IPython wrote is IPython's still, and the cell run again closes what it showed, as
    without the cache emptied, from the first cell of the session on; so it does once the user
    deleted the name or bound it anew (the hidden copy holds what IPython wrote), but not while a
    name of the user's holds it."""
    emptied = left_after(kernel, show, (empty, RUN_AGAIN))
    run_again = left_after(kernel, show, (RUN_AGAIN,))
    assert emptied == run_again
    assert left_after(kernel, show, (empty, named(show, "del NAME"), RUN_AGAIN)) == run_again
    assert left_after(kernel, show, (empty, named(show, "NAME = 0"), RUN_AGAIN)) == run_again
    assert left_after(kernel, show, (empty, named(show, "kept = NAME"), RUN_AGAIN))[0] > run_again[0]


@pytest.mark.parametrize("show, before", [
    pytest.param(("qvx.glimpse(df)", "qvx.plot(df, 'a')"), (), id="two views, both cells run again"),
    # quorvex notes those as it is imported, and loads none of its own modules then (each loads
    # once in a kernel)
    pytest.param("qvx.glimpse(df)", ("[1, 2]", "{'a': [1]}"), id="quorvex imported after cells showed values"),
])
def test_what_cells_showed_closes_when_they_run_again_with_the_output_cache_emptied_by_hand(kernel, show, before):
    """As without the cache emptied, the views of two cells, and with values that a closing may
    reach shown before quorvex was imported."""
    emptied = left_after(kernel, show, ("Out.clear()", RUN_AGAIN), before=before)
    assert emptied == left_after(kernel, show, (RUN_AGAIN,), before=before)
