"""The exploratory views as tabs of the interface.

Each class is a tabbed view made with ``hobrick=`` and ``parent_tabs=`` (and the
view's own keywords) and opened with ``render_in(parent_tabs)``; it shows a view
of ``quorvex.vistrel.__modules__`` over the manager's current frame and renders
again when the frame changes while its tab is shown.

- ``Overview``, ``Glimpse``, ``Columns``: the dataset overview, the glimpse
  table and the columns list.
- ``ColumnSummary(column=...)``: one column's summary, opened by the glimpse rows
  and the column buttons. It shows the module's ``column_summary`` view, which
  arrives with the column summary views; until then it says so.
- ``RelateColumns(x=..., y=...)``: the comparison of two columns, opened by the
  predictors list. It shows the module's ``plot`` view, which arrives with the
  relation views; until then it says so.
- ``CompareColumns(x=..., y=...)``: two column drop-downs over the comparison of
  the chosen pair (the module's ``bivariate_plot``); without columns it starts
  with the first two.
- ``SummaryBelow(df)``: stands in for the tab section of a public view shown
  outside the interface (``qvx.glimpse(df)``, ``qvx.columns(df)``,
  ``qvx.plot(df)``): a column button shows that column's summary
  (``qvx.plot(df, column)``) in an area below the view, which the next click
  replaces; so does a predictor's details (``qvx.plot(df, x, y)``).
- ``Predictors(target=...)``: the columns that predict a target, best first; a
  select chooses the target.
- ``ScoreHeatmap``, ``Correlations``: the predictive power score of every pair of
  chosen columns, and their Pearson correlations, as clickable heatmaps.
"""

import html

from quorvex.helper.seldane import TabViewable

__all__ = ["Overview", "Glimpse", "Columns", "ColumnSummary", "SummaryBelow", "RelateColumns", "Predictors",
           "ScoreHeatmap", "Correlations", "CompareColumns"]


def _views():
    from quorvex.vistrel import __modules__

    return __modules__


class _ExploratoryTab(TabViewable):
    """A tab showing one view of the exploratory module over the current frame."""

    title = "View"
    view_name = None

    def __init__(self, *args, hobrick=None, parent_tabs=None, **kwargs):
        super().__init__(*args, hobrick=hobrick, parent_tabs=parent_tabs, **kwargs)
        self.parent_tabs = parent_tabs

    def view_arguments(self):
        """The positional arguments after the frame."""
        return ()

    def render(self):
        self.set_title(self.title)
        view = getattr(_views(), self.view_name, None)
        if view is None:
            from quorvex.helper import notification

            self.set_content(notification(f"The view {html.escape(self.title)} is not available yet.", type="info"))
            return
        df = self.hobrick.get_current_df()
        self.set_content(view(df, *self.view_arguments(), hobrick=self.hobrick, parent_tabs=self.parent_tabs))


class Overview(_ExploratoryTab):
    """The dataset overview: glimpse, predictor patterns and correlations."""

    title = "Overview"
    view_name = "overview"


class Glimpse(_ExploratoryTab):
    """The glimpse table: each column's data type, distinct and missing values."""

    title = "Glimpse"
    view_name = "glimpse"


class Columns(_ExploratoryTab):
    """The columns list: one button per column that opens its summary."""

    title = "Columns"
    view_name = "columns"


class ColumnSummary(_ExploratoryTab):
    """The summary of one column (``column=``)."""

    view_name = "column_summary"

    def __init__(self, *args, column=None, **kwargs):
        super().__init__(*args, **kwargs)
        self.column = column
        self.title = str(column)

    def view_arguments(self):
        return (self.column,)


class SummaryBelow:
    """The tab section of a view shown outside the interface: ``add_tab`` of a
    column's summary shows ``qvx.plot(df, column)`` in one area below the view
    (``host``, a box), the same area at every click; the comparison of two
    columns (``RelateColumns``, opened by the details of a predictor that the
    view holds) shows ``qvx.plot(df, x, y)`` there."""

    def __init__(self, df):
        import ipywidgets as widgets

        self.df = df
        self.host = None
        self.area = widgets.VBox()
        self.area.add_class("quorvex-summary-below")

    def add_tab(self, view, **kwargs):
        from quorvex.helper.closing import parts
        from quorvex.helper.replaced import close_replaced, replace_children

        # the summary shown before closes
        replace_children(self.area, [_views().plot(self.df, *view.view_arguments())])
        # the view itself is shown nowhere: the widgets it made for a tab of its own close
        close_replaced(*parts(view))
        if self.host is not None and not any(child is self.area for child in self.host.children):
            self.host.children = (*self.host.children, self.area)


class RelateColumns(_ExploratoryTab):
    """The comparison of two columns (``x=``, ``y=``)."""

    view_name = "plot"

    def __init__(self, *args, x=None, y=None, **kwargs):
        super().__init__(*args, **kwargs)
        self.x, self.y = x, y
        self.title = f"{x} vs {y}"

    def view_arguments(self):
        return (self.x, self.y)


class Predictors(_ExploratoryTab):
    """The predictors of one column (``target=``), chosen in a select above the list."""

    title = "Predictors"
    view_name = "predictors"

    def __init__(self, *args, target=None, **kwargs):
        super().__init__(*args, **kwargs)
        self.target = target

    def render(self):
        import ipywidgets as widgets

        from quorvex.widgets import Singleselect

        view = getattr(_views(), self.view_name, None)
        if view is None:
            return super().render()  # says that the view is not available
        self.set_title(self.title)
        df = self.hobrick.get_current_df()
        columns = list(df.columns)
        if not any(self.target is c or self.target == c for c in columns):
            self.target = None  # the column is gone from the current frame
        outlet = widgets.VBox()

        def show(target):
            from quorvex.helper.replaced import replace_children

            self.target = target
            # the predictors of the target chosen before close
            replace_children(outlet, [] if target is None else [
                view(df, target, hobrick=self.hobrick, parent_tabs=self.parent_tabs)
            ])

        select = Singleselect(options=[(str(c), c) for c in columns], value=self.target,
                              placeholder="Choose the target column", on_change=lambda s: show(s.value))
        show(self.target)
        self.set_content(widgets.HBox([widgets.HTML("Predictors of"), select]), outlet)


class ScoreHeatmap(_ExploratoryTab):
    """The predictive power score of every chosen column for every other, as a heatmap."""

    title = "Score heatmap"
    view_name = "patterns"


class Correlations(_ExploratoryTab):
    """The Pearson correlations of the chosen numeric columns, as a heatmap."""

    title = "Correlations"
    view_name = "correlations"


class CompareColumns(_ExploratoryTab):
    """Two column drop-downs over the comparison of the chosen pair (``x=``, ``y=``, both optional)."""

    title = "Compare two columns"
    view_name = "bivariate_plot"

    def __init__(self, *args, x=None, y=None, **kwargs):
        super().__init__(*args, **kwargs)
        self.x, self.y = x, y

    def view_arguments(self):
        return (self.x, self.y)
