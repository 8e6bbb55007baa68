"""What a closing costs while the user's namespace holds many objects of the user's own.

A closing decides what of a closed view is still in use from the references that exist,
over the group of objects it would end, so its cost follows what closes, not what the
user holds. Measured side by side: the same closing (the view a cell showed, closed as
the cell runs again; a view's tab of the interface, closed) with the user's namespace
holding records of a loaded JSON file, each a dict with a list in it (objects that
Python's cyclic collector tracks), and with the namespace holding none of them."""
from bench_cell_runs import _Kernel, settled_cells
from common import row, side_by_side

RECORDS, QUICK_RECORDS = 3_000_000, 300_000


def run(quick):
    import numpy as np
    import pandas as pd
    from IPython.core.interactiveshell import InteractiveShell

    import quorvex as qvx
    from quorvex.helper.closing import settle
    from quorvex.helper.utils import async_jobs
    from quorvex.setup import kelderin
    from quorvex.wrangler import available_views, create_dataframe_ui

    count = QUICK_RECORDS if quick else RECORDS
    repeats = 5 if quick else 9
    shell = InteractiveShell.instance()
    shell.kernel = _Kernel()
    kelderin.display = lambda bundle, **kwargs: None  # no front end: the bundles go nowhere
    df = pd.DataFrame({"price": np.arange(400) * 0.5, "units": np.arange(400) % 7,
                       "city": np.array(["Lyon", "Oslo", "Quito", "Pune"])[np.arange(400) % 4]})
    records = [{"a": number, "b": [number]} for number in range(count)]
    shell.user_ns.update(qvx=qvx, df=df)

    run_cell = settled_cells(shell)

    def hold(records_held):
        """The user's namespace holding the records, or none of them."""
        if records_held:
            shell.user_ns["records"] = records
        else:
            shell.user_ns.pop("records", None)

    def holding(records_held):
        def setup():
            hold(records_held)
            run_cell("display(qvx.glimpse(df))")
        return setup

    def run_again(_):
        run_cell("x = 1")  # the glimpse the cell showed closes

    table = []
    size = f"{count:,} records of the user's"
    quorvex_s, baseline_s = side_by_side((holding(True), run_again), (holding(False), run_again), repeats)
    table.append(row(f"cell run again, its glimpse closed, {size}", quorvex_s, baseline_s, "ratio <= 1.2",
                     note="baseline: the same closing with no records in the namespace"))

    section = create_dataframe_ui(df, symbols=shell.user_ns, df_name="df")
    section.show_ui()
    glimpse = dict(available_views())["Glimpse"]

    def open_tab(records_held):
        def setup():
            hold(records_held)
            view = section.hobrick.wrangler.open_view(glimpse)
            return [next(window for window in section.tab_windows if window.viewable is view).tab]
        return setup

    def close_tab(tabs):
        tab = tabs.pop()  # nothing of the benchmark's holds the tab once it is closed
        tab.click_close()
        del tab
        settle()

    with async_jobs.use("inline"):
        quorvex_s, baseline_s = side_by_side((open_tab(True), close_tab), (open_tab(False), close_tab), repeats)
    table.append(row(f"a view's tab closed, {size}", quorvex_s, baseline_s, "ratio <= 1.2",
                     note="baseline: the same closing with no records in the namespace"))
    shell.user_ns.pop("records", None)
    return table
