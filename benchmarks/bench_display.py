"""A frame shown as a cell value: the display hook's static table against
pandas' own text and HTML forms, and the interface that the hook builds in the
background, ready within a fixed time after the static table."""
import time

from bench_pipeline import QUICK_ROWS, ROWS, mixed_frame
from common import row, side_by_side


def run(quick):
    from quorvex.helper.utils import async_jobs
    from quorvex.setup import kelderin, user_symbols

    df = mixed_frame(QUICK_ROWS if quick else ROWS)
    repeats = 5 if quick else 15
    # No kernel here: the bundles are collected, not sent, and the user's
    # namespace is a dict holding the frame.
    bundles = []
    kelderin.display = lambda bundle, **kwargs: bundles.append(bundle)
    namespace = {"df": df}
    user_symbols.get_user_symbols = lambda: namespace

    def pandas_forms(_):
        return {"text/plain": repr(df), "text/html": df._repr_html_()}

    with async_jobs.use("queue"):  # the background build waits, as it does behind a busy cell
        static, baseline = side_by_side((None, lambda _: kelderin.quorvex_display_df(df)), (None, pandas_forms),
                                        repeats)
        async_jobs.clear()

    # The static table and then the interface, built on the worker thread as in a kernel.
    apps, display_rich_df = [], kelderin.display_rich_df

    def recording_display_rich_df(frame, app):
        apps.append(app)
        display_rich_df(frame, app)

    kelderin.display_rich_df = recording_display_rich_df
    ready = []
    with async_jobs.use("thread"):
        for _ in range(max(3, repeats // 3)):
            bundles.clear()
            start = time.perf_counter()
            kelderin.quorvex_display_df(df)
            shown = time.perf_counter() - start
            toggle_row = apps[-1].children[0]
            while toggle_row.loading:
                time.sleep(0.001)
            ready.append((time.perf_counter() - start, shown))
        async_jobs.wait()
    ready.sort()
    total, shown = ready[len(ready) // 2]
    size = f"{len(df):,} x {df.shape[1]}"
    return [
        row(f"display static table, {size}", static, baseline, "ratio <= 1.05",
            note="quorvex: the display hook with its toggle row; baseline: pandas' text and HTML forms"),
        row(f"display interface ready, {size}", total, baseline, "<= static table + 0.5 s",
            note=f"interface ready {total - shown:.3f} s after the static table was shown"),
    ]
