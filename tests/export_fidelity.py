"""Export fidelity: the live code export, run on the starting frame alone, must give
exactly the frame that the interface shows.

Every transformation's tests call `assert_export_reproduces` after their steps:

    from export_fidelity import assert_export_reproduces
    assert_export_reproduces(hobrick, start_df, "df")
"""
import numpy as np
import pandas as pd
import pandas.testing as pdt


class _MessageCatcher:
    """Stands in for the wrangler for one live code export: `grid.send` keeps the message."""

    def __init__(self):
        self.grid = self
        self.messages = []

    def send(self, message):
        self.messages.append(message)


def live_code_export(hobrick):
    """The "code_export" text of the live code export message, as the manager sends it now."""
    catcher, registered = _MessageCatcher(), hobrick.wrangler
    hobrick.wrangler = catcher
    try:
        hobrick._update_jupyter_cell()
    finally:
        hobrick.wrangler = registered
    (message,) = catcher.messages
    return message["code_export"]


def run_export(hobrick, start_df, start_name):
    """Run the export in a fresh namespace holding only pd, np and a copy of the starting
    frame under its name; return the object bound under the current frame name."""
    namespace = {"pd": pd, "np": np, start_name: start_df.copy()}
    exec(live_code_export(hobrick), namespace, namespace)
    return namespace[hobrick.get_current_df_name()]


def assert_export_reproduces(hobrick, start_df, start_name):
    """The exported code reproduces `hobrick.get_current_df()` exactly (values, dtypes,
    labels, index type), and the user's starting frame is still as it was."""
    before = start_df.copy()
    result = run_export(hobrick, start_df, start_name)
    pdt.assert_frame_equal(result, hobrick.get_current_df(), check_exact=True,
                           check_index_type=True, check_column_type=True)
    pdt.assert_frame_equal(start_df, before, check_exact=True)
