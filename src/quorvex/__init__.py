"""quorvex: a notebook interface for pandas.

Show a DataFrame in a Jupyter notebook and work on it through an interactive
interface built from ipywidgets: transformations that write the equivalent
pandas code into the notebook (with undo and redo), exploratory views, a plot
creator and a pivot table view.

The system's modules are C++ extension modules; the plain modules of this
package (``quorvex.helper``, ``quorvex.config``, ``quorvex.widgets`` ...) are the
platform layer they call.
"""

# ---------------------------------------------------------------- display hook
# `import quorvex` shows every DataFrame cell value with the toggle row between
# pandas' static table and the interactive interface; `disable()` gives pandas'
# own display back and `enable()` brings the row back. QUORVEX_DISPLAY_HOOK=0 in
# the environment keeps the import from installing it (docs/display.md).
import os as _os

# the imports of quorvex's own modules run whole: the kernel's Interrupt never stops one halfway
from quorvex._interrupts import hold_off_in_quorvex_imports as _hold_off_in_quorvex_imports

_hold_off_in_quorvex_imports()

from quorvex.setup import kelderin as _kelderin  # noqa: E402


def enable():
    """Show DataFrames displayed as cell values with the quorvex toggle row."""
    _kelderin.extend_pandas_kelderin()
    try:
        from IPython import get_ipython

        kernel = getattr(get_ipython(), "kernel", None)
    except ImportError:
        kernel = None
    if kernel is not None:
        # the kernel's messages go whole (see quorvex._interrupts)
        from quorvex._interrupts import hold_off_in_the_kernels_messages

        hold_off_in_the_kernels_messages(kernel)
        # the row hides one of its two views by a CSS class of the style sheet
        from quorvex.widgets import inject_style_sheet

        inject_style_sheet()


def disable():
    """Give DataFrames displayed as cell values back to pandas' own display."""
    _kelderin.reset_pandas_kelderin()


if _os.environ.get("QUORVEX_DISPLAY_HOOK", "").strip().lower() not in ("0", "false", "no", "off"):
    enable()


# ---------------------------------------------------------------- exploratory views
# `qvx.glimpse(df)`, `qvx.columns(df)` ...: the public views of the exploratory
# module, imported at first use so that `import quorvex` stays light.
_PUBLIC_VIEWS = ("plot", "glimpse", "columns", "bivariate_plot", "predictors", "patterns", "correlations", "over_time")


def __getattr__(name):
    if name in _PUBLIC_VIEWS:
        from quorvex.vistrel import __modules__ as _views

        try:
            return getattr(_views, name)
        except AttributeError:
            raise AttributeError(f"The view quorvex.{name} is not available in this build") from None
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__():
    return sorted(set(globals()) | set(_PUBLIC_VIEWS))
