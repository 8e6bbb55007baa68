"""Helpers of quorvex and the base classes of its interface.

The helpers come from ``quorvex.helper.utils`` and ``quorvex.helper.error``; the
base classes ``Viewable``, ``TabViewable``, ``Transformation`` (and ``Loader``,
``TabSection``) are those of the extension module ``quorvex.helper.seldane``.

seldane itself imports ``quorvex.helper.utils``, ``.error``, ``.gui_outlets`` and ``.closing``,
which runs this file first; so the helpers are bound here, and seldane's classes
are taken lazily, at first access, through the module ``__getattr__``.
"""

from quorvex.helper.error import QuorvexError, exception_line, exception_text, traceback_text
from quorvex.helper.utils import (
    DEBUG_CODE,
    DF_NEW,
    DF_OLD,
    VSpace,
    code_imports,
    exec_code,
    execute_asynchronously,
    get_dataframe_variable_names,
    guess_dataframe_name,
    list_to_string,
    log_action,
    log_error,
    log_jupyter_action,
    log_view,
    notification,
    replace_code_placeholder,
    return_styled_df_as_widget,
    safe_cast,
    string_to_code,
)

# the kit's boxes that a render fills anew give back what they drop through it (see RenderBox)
from quorvex.helper import replaced as _replaced

_SELDANE_NAMES = ("Viewable", "TabViewable", "Transformation", "Loader", "TabSection")


def __getattr__(name):
    if name in _SELDANE_NAMES:
        try:
            from quorvex.helper import seldane
        except ModuleNotFoundError as exc:
            if exc.name != "quorvex.helper.seldane":
                raise
            raise AttributeError(f"{name} needs the extension module quorvex.helper.seldane, which is not built") from exc
        value = getattr(seldane, name)
        globals()[name] = value
        return value
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__():
    return sorted(set(globals()) | set(_SELDANE_NAMES))
