"""Environment flags, read as module attributes at every use.

- ``DEACTIVATE_ASYNC_CALLS``: when true, transformations and loaders execute
  directly in the caller (their exceptions propagate to the caller of
  ``execute``), and ``quorvex.helper.execute_asynchronously`` runs its jobs
  inline.
- ``SHOW_RAW_EXCEPTIONS``: when true, the plot creator's result renderer shows
  the stack-trace output of a failed plot run even where the error callback
  returned its own explanation widget.
"""

DEACTIVATE_ASYNC_CALLS = False
SHOW_RAW_EXCEPTIONS = False
