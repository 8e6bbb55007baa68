"""Where pandas 2 and 3 differ: with and without copy-on-write (pandas 2 only; pandas 3
always copies on write) and with text columns of object or of the string dtype, every
transformation the wrangler offers leaves the user's frame as it was, its export
reproduces the frame, and undo gives back the frame before the step."""
import contextlib
import warnings

import pandas as pd
import pandas.testing as pdt
import pytest
from export_fidelity import assert_export_reproduces
from hostile_kit import FORMS, form_of

from quorvex.wrangler import available_transformations, create_dataframe_ui

pytestmark = pytest.mark.usefixtures("sync")

PANDAS_2 = int(pd.__version__.split(".")[0]) < 3
try:
    import pyarrow  # noqa: F401  (pandas 2 keeps its string dtype in pyarrow arrays)
    STR_DTYPE = True
except ImportError:
    STR_DTYPE = not PANDAS_2
MODES = [
    pytest.param(cow, text, id=f"{'cow' if cow else 'no-cow'}-{'str' if text else 'object'}-text",
                 marks=[pytest.mark.skipif(not PANDAS_2 and not cow, reason="pandas 3 always copies on write"),
                        pytest.mark.skipif(text and not STR_DTYPE, reason="pandas 2 needs pyarrow for str")])
    for cow in (False, True) for text in (False, True)
]
STEPS = [(label, cls) for label, cls in available_transformations() if cls.__name__ in FORMS]


@contextlib.contextmanager
def mode(cow, text):
    options = ["future.infer_string", text]
    if PANDAS_2:
        options += ["mode.copy_on_write", cow]
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", "The 'future.infer_string' option is deprecated")
        with pd.option_context(*options):
            yield


@pytest.mark.parametrize("cow, text", MODES)
@pytest.mark.parametrize("cls", [cls for _, cls in STEPS], ids=[label for label, _ in STEPS])
def test_steps_never_change_the_users_frame(cls, cow, text):
    with mode(cow, text):
        df = pd.DataFrame({"s": ["1", "2", "3"], "n": [1, 2, 3], "t": ["a b", "c", None]})
        assert (df["t"].dtype == object) is not text
        before = df.copy(deep=True)
        section = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
        hobrick = section.hobrick
        start = hobrick.get_current_df().copy(deep=True)
        step = hobrick.wrangler.open_transformation(cls)
        form_of(cls)(step, "s", "new")
        step.execute()
        assert_export_reproduces(hobrick, df, "df")
        # writing into the frame a step gave (the user's namespace holds it) reaches
        # neither the user's own frame nor the frame before the step
        result = hobrick.get_current_df()
        for position in range(result.shape[1]):
            result.iloc[0, position] = result.iloc[1, position]
        pdt.assert_frame_equal(df, before, check_exact=True)
        hobrick.undo()
        pdt.assert_frame_equal(hobrick.get_current_df(), start, check_exact=True)
