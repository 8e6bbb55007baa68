"""The column picker of transformations that work on several columns at once.

``ColumnsSelector(transformation=..., focus_after_init=True,
set_all_columns_as_default=False, on_change=callback)`` lists the columns of the
transformation's input frame (``transformation.get_df()``) in the frame's order.

- ``value`` is a new list of the chosen column labels on every read; it can be
  assigned. The user's choice reads in the frame's column order.
- ``on_change(selector)`` runs after every change of the choice, by the user or by
  an assignment to ``value``.
- Without ``set_all_columns_as_default`` nothing is chosen at first; with it every
  column is.
- ``get_columns_code()`` is a source literal of the chosen labels on one line, e.g.
  ``['price', "it's"]`` (``[]`` for an empty choice).
"""

from quorvex.helper.utils import string_to_code
from quorvex.widgets import Multiselect

__all__ = ["ColumnsSelector"]


class ColumnsSelector(Multiselect):
    """A multi-select over the columns of a transformation's input frame."""

    def __init__(
        self,
        *,
        transformation=None,
        focus_after_init=False,
        set_all_columns_as_default=False,
        on_change=None,
        placeholder="Choose columns",
        width="lg",
        **kwargs,
    ):
        columns = list(transformation.get_df().columns) if transformation is not None else []
        # (label, value) pairs: a label that is itself a pair stays one column
        options = [(str(column), column) for column in columns]
        super().__init__(
            options=options,
            value=list(columns) if set_all_columns_as_default else [],
            placeholder=placeholder,
            width=width,
            focus_after_init=focus_after_init,
            on_change=on_change,
            **kwargs,
        )
        self.transformation = transformation
        self.add_class("quorvex-columns-selector")

    def get_columns_code(self):
        """The chosen column labels as one source literal (a list)."""
        return string_to_code(self.value)
