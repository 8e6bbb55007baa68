"""The interface works on its frame in normal form (the index a column, the labels flat and
texts): a hint it shows before any step, copied into the next cell, runs there against the
user's own frame, which the user's variable still holds, and shows the interface's columns."""
import pytest

from kernel_user import SETUP, hints, labels, open_view

FRAMES = (
    "rng = np.random.default_rng(1)\n"
    "sales = pd.DataFrame({'shop': rng.choice(['north', 'south', 'east'], 60),\n"
    "    'date': pd.Timestamp('2024-01-01') + pd.to_timedelta(rng.integers(0, 5, 60), unit='D'),\n"
    "    'sales': rng.normal(100, 20, 60).round(2), 'units': rng.integers(1, 9, 60)})\n"
    "pv = sales.pivot_table(index='shop', columns='date', values='sales')\n"
    "mi = sales.groupby('shop').agg({'sales': ['sum', 'mean'], 'units': ['min', 'max']})\n"
)


@pytest.mark.parametrize("name, view, call, column", [
    pytest.param("pv", "Glimpse", "qvx.glimpse(pv", "shop", id="named-index-date-labels"),
    pytest.param("mi", "Compare two columns", "qvx.bivariate_plot(mi", "sales_sum", id="labels-of-two-levels"),
])
def test_a_hint_copied_before_any_step_runs_on_the_users_frame(kernel, name, view, call, column):
    kernel.run(SETUP + FRAMES)
    kernel.run(name, cell="show")
    ui = kernel.shown("show")[0]
    kernel.wait(lambda: kernel.find(ui, description="Open"), "the interface")
    open_view(kernel, ui, view)
    kernel.wait(lambda: any(code.startswith(call) for code in hints(kernel, ui)), f"the hint {call}...")
    code = next(code for code in hints(kernel, ui) if code.startswith(call))
    kernel.run(code, cell="copied")  # an error fails the test
    copied = kernel.shown("copied")
    assert copied, "the hint's view is not shown"

    def offers_the_column():  # a glimpse row's button, a column select's entry
        return kernel.find(*copied, description=column) or any(
            column in labels(kernel.models[model]) for model in kernel.below(*copied))

    kernel.wait(offers_the_column, f"the column {column} in the view")
    assert "does not exist" not in kernel.text(*copied)
    # the user's frame is as the user made it: its index the shops
    kernel.run(f"assert {name}.index.name == 'shop' and 'shop' not in {name}.columns")
