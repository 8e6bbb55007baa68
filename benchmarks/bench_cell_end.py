"""What a cell's end costs while the user keeps views and steps that cells showed.

What a closing finds in use waits until something that referred to it lets go; each cell's
end reads the reference counts of what referred to it then and asks again only once one has
fallen, and then only about what that member belongs to. Measured side by side: a trivial
cell (``x = 1``) with 10 or 40 glimpses, or 20 or 100 formula steps, kept in a list across runs
of the cell that showed them; a cell that drops one of many copies of one kept view, with 5,
10, 40 or 100 glimpses or 5 or 20 formula steps kept, and with 10 glimpses kept after 10,000
cells have shown a value (each adds names to the user's namespace and IPython's hidden copy of
it, and its value to IPython's output cache, which IPython trims); and the same cells with
nothing kept (after as many cells). The goal: at most 2 ms more, whatever is kept, however long the
session ran."""
import contextlib
import io
import warnings

from bench_cell_runs import _Kernel, settled_cells
from common import row, side_by_side


def run(quick):
    import numpy as np
    import pandas as pd
    from IPython.core.interactiveshell import InteractiveShell

    import quorvex as qvx
    from quorvex.helper.utils import async_jobs
    from quorvex.setup import kelderin
    from quorvex.transformations.pellory import Pellory

    repeats = 7 if quick else 21
    shell = InteractiveShell.instance()
    shell.kernel = _Kernel()
    kelderin.display = lambda bundle, **kwargs: None  # no front end: the bundles go nowhere

    def make_frame(rows):
        return pd.DataFrame({"price": np.arange(rows) * 0.5, "units": np.arange(rows) % 7})

    shell.user_ns.update(qvx=qvx, make_frame=make_frame, Pellory=Pellory, display=__import__("IPython").display.display)

    run_cell = settled_cells(shell)

    def keep(source, count):
        """The user keeps ``count`` objects that one cell showed, run again and again."""
        def setup():
            run_cell("kept = []", "keep")
            for _ in range(count):
                run_cell(source, "shows")
            run_cell("pass", "shows")  # what it showed last closes too, but what is kept
        return setup

    def nothing_kept():
        run_cell("kept = []", "keep")
        run_cell("pass", "shows")

    def trivial_cell(_):
        run_cell("x = 1", "trivial")

    def dropping_copies(source, count):
        """As ``keep``, with 50 more copies of the first kept object in the list: each timed cell
        drops one (a count watched falls, and nothing closes)."""
        def setup():
            run_cell("kept = []", "keep")
            run_cell(source + "\nkept += [kept[-1]] * 50", "shows")
            for _ in range(count - 1):
                run_cell(source, "shows")
            run_cell("pass", "shows")
        return setup

    def nothing_kept_but_copies():
        run_cell("kept = [None] * 50", "keep")
        run_cell("pass", "shows")

    def drop_a_copy(_):
        run_cell("del kept[1]", "trivial")  # a copy of the first

    glimpse = "kept.append(qvx.glimpse(make_frame(50)))\ndisplay(kept[-1])"
    step = "t = Pellory(df=make_frame(50))\nkept.append(t)\ndisplay(t)"
    cases = [(f"{count} glimpses kept", keep(glimpse, count), nothing_kept, trivial_cell, repeats)
             for count in (10, 40)]
    cases += [("20 formula steps kept", keep(step, 20), nothing_kept, trivial_cell, repeats)]
    cases += [(f"{count} glimpses kept, dropping a copy of one", dropping_copies(glimpse, count),
               nothing_kept_but_copies, drop_a_copy, repeats) for count in (5, 10, 40)]
    cases += [("100 glimpses kept, dropping a copy of one", dropping_copies(glimpse, 100), nothing_kept_but_copies,
               drop_a_copy, 3 if quick else 7)]
    cases += [(f"{count} formula steps kept, dropping a copy of one", dropping_copies(step, count),
               nothing_kept_but_copies, drop_a_copy, repeats) for count in (5, 20)]
    cases += [("100 formula steps kept", keep(step, 100), nothing_kept, trivial_cell, 3 if quick else 7)]
    table = []

    def measure(cases, baseline="the same cell with nothing kept"):
        for name, kept_setup, baseline_setup, cell, times in cases:
            quorvex_s, baseline_s = side_by_side((kept_setup, cell), (baseline_setup, cell), times)
            table.append(row(f"a trivial cell's end, {name}", quorvex_s, baseline_s, "at most 2 ms more",
                             note=f"baseline: {baseline}"))

    with async_jobs.use("inline"):
        measure(cases)
        # a long session of cells that show a value: IPython adds the names of each cell's input
        # (``_i12``) and value (``_12``) to the user's namespace and its hidden copy, for good; the
        # output cache is trimmed (with a warning each time) and the names of its values taken
        # out of the user's namespace alone
        cells = 2_000 if quick else 10_000
        with contextlib.redirect_stdout(io.StringIO()), warnings.catch_warnings():
            warnings.simplefilter("ignore")
            for number in range(cells):
                shell.run_cell(f"[{number}]", store_history=True)  # a value a closing may reach: noted
        measure([(f"10 glimpses kept, dropping a copy of one, after {cells:,} cells that showed a value",
                  dropping_copies(glimpse, 10),
                  nothing_kept_but_copies, drop_a_copy, repeats)],
                "the same cell with nothing kept, after as many cells")
    run_cell("del kept", "keep")
    return table
