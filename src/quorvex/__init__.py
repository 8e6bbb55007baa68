"""quorvex: a notebook interface for pandas.

Show a DataFrame in a Jupyter notebook and work on it through an interactive
interface built from ipywidgets: transformations that write the equivalent
pandas code into the notebook (with undo and redo), exploratory views, a plot
creator and a pivot table view.

The system's modules are C++ extension modules; the plain modules of this
package (``quorvex.helper``, ``quorvex.config``, ``quorvex.widgets`` ...) are the
platform layer they call.
"""
