"""The user's namespace read by quorvex's worker while the kernel's main thread binds names in it.

A view built on the worker names the frame by the user's variable (its hint, ``qvx.columns(df,
target='k')``): it reads the notebook's namespace, which the main thread changes meanwhile (IPython
binds ``_12`` and ``_i13`` as cells end and start). The GIL passes to another thread only where
Python code runs: amid a read of the namespace's entries, that is a finalizer or a weak reference's
callback that a garbage collection runs as the read makes its pairs. The read once failed so:
"RuntimeError: dictionary changed size during iteration" in place of the view. Here a collection
runs at each allocation, and each finds a finalizer that binds a new name, as the main thread
would at that moment."""
import gc

import pandas as pd
import pytest

from quorvex.helper import get_dataframe_variable_names, guess_dataframe_name
from quorvex.vistrel.base import _building_view_of, _user_code_of_built_frame


class BindsAName:
    """Garbage (a cycle) whose finalizer binds a new name in ``namespace`` and leaves garbage of
    its kind again, while ``BindsAName.on``."""

    on = False

    def __init__(self, namespace):
        self.namespace, self.cycle = namespace, self

    def __del__(self):
        if BindsAName.on:
            self.namespace[f"_{len(self.namespace)}"] = None
            BindsAName(self.namespace)


@pytest.fixture
def binding_amid_reads():
    """``bind(namespace)``: from then on, until the test ends, each garbage collection (one at
    each allocation) binds a new name in ``namespace``. The pairs that a read of its entries
    makes are new objects, not ones that CPython keeps for reuse: those are held meanwhile."""
    threshold = gc.get_threshold()
    reused = []

    def bind(namespace):
        reused.extend((i, i) for i in range(5000))
        BindsAName.on = True
        BindsAName(namespace)
        gc.set_threshold(1)

    yield bind
    BindsAName.on = False
    gc.set_threshold(*threshold)
    gc.collect()


@pytest.mark.parametrize("read", [
    pytest.param(lambda df, names: get_dataframe_variable_names(df, names), id="variable-names"),
    pytest.param(lambda df, names: [guess_dataframe_name(df, names)], id="guessed-name"),
])
def test_a_name_bound_amid_the_read_of_the_namespace(binding_amid_reads, read):
    df = pd.DataFrame({"k": [1, 2]})
    namespace = {f"name_{i}": i for i in range(300)}
    namespace["sales"] = df
    binding_amid_reads(namespace)
    assert read(df, namespace) == ["sales"]


def test_the_hint_of_a_view_built_while_names_are_bound(binding_amid_reads, monkeypatch):
    """The hint names the user's variable of the frame that the view is built for."""
    from quorvex.setup import user_symbols

    df = pd.DataFrame([[1, 2]], columns=["k", "k"])
    namespace = {f"name_{i}": i for i in range(300)}
    namespace["sales"] = df
    monkeypatch.setattr(user_symbols, "get_user_symbols", lambda: namespace)
    with _building_view_of((df,), {}):
        binding_amid_reads(namespace)
        assert _user_code_of_built_frame() == "sales"
