"""The wrangler: the main interface over one data frame manager.

A ``Wrangler`` is the first tab of every interface. It shows the current frame
(in a data grid), lets the user open a transformation (the system's own and the
plugins that the package finds), offers undo and redo while possible, and shows
the history of the steps and the live code of all steps. The data frame manager
tells it of every change (``df_did_change``) and sends the live code export
through its ``grid``.

``create_dataframe_ui(df, ...)`` builds a whole interface over a frame: a data
frame manager and a ``TabSection`` with the wrangler as its tab.
"""

import html

import ipywidgets as widgets

from quorvex.helper.gui_outlets import Window
from quorvex.helper.seldane import TabSection, TabViewable

__all__ = ["Wrangler", "LiveCodeExport", "available_transformations", "available_views", "create_dataframe_ui"]

PREVIEW_ROWS = 10

# The labels under which the system's transformations are offered.
_SYSTEM_TRANSFORMATIONS = [
    ("quorvex.transformations.vantreel", "Vantreel", "Change data type"),
    ("quorvex.transformations.pellory", "Pellory", "New column from formula"),
    ("quorvex.transformations.dunsome", "Dunsome", "Custom code"),
    ("quorvex.transformations.dunsome", "ColumnFormula", "Column formula (custom code)"),
]
_ABSTRACT_NAME = "TO BE OVERRIDEN"

# The package's plugin modules, imported before the plugins are looked up so that
# their classes exist; a module that is not built (yet) is left out.
_PLUGIN_MODULES = [
    "quorvex.transformation_plugins.quillap",
    "quorvex.transformation_plugins.ostmere",
]

# The views the wrangler opens as new tabs over its frame: (module, class, label). Each
# class is a tabbed view made with `hobrick=` and `parent_tabs=` and opened with
# `render_in(parent_tabs)`; a module that is not built (yet) is left out.
_SYSTEM_VIEWS = [
    ("quorvex.views.tollbrin", "Tollbrin", "Pivot table"),
    ("quorvex.views.plot_creator", "PlotCreator", "Create plot"),
    ("quorvex.viz", "Overview", "Overview"),
    ("quorvex.viz", "Glimpse", "Glimpse"),
    ("quorvex.viz", "Columns", "Columns"),
    ("quorvex.viz", "Predictors", "Predictors"),
    ("quorvex.viz", "ScoreHeatmap", "Score heatmap"),
    ("quorvex.viz", "Correlations", "Correlations"),
    ("quorvex.viz", "CompareColumns", "Compare two columns"),
]


# ---------------------------------------------------------------- transformations on offer


def _vantreel_presets(module, base):
    """The preset subclasses of ``Vantreel`` defined in its module, in definition order."""
    return [
        value
        for value in vars(module).values()
        if isinstance(value, type) and issubclass(value, base) and value is not base
    ]


def _system_transformations():
    import importlib

    entries = []
    for module_name, class_name, label in _SYSTEM_TRANSFORMATIONS:
        try:
            module = importlib.import_module(module_name)
        except ImportError:
            continue  # not built (yet)
        cls = getattr(module, class_name, None)
        if cls is None:
            continue
        entries.append((label, cls))
        if class_name == "Vantreel":
            entries += [(getattr(p, "modal_title", p.__name__), p) for p in _vantreel_presets(module, cls)]
    return entries


def _plugin_transformations():
    """Subclasses (at any depth) of ``TransformationPlugin`` that set their own ``name``."""
    import importlib

    try:
        from quorvex.plugins import TransformationPlugin
    except ImportError:
        return []
    for module_name in _PLUGIN_MODULES:
        try:
            importlib.import_module(module_name)
        except ImportError:
            continue  # not built (yet)
    found, seen = [], set()

    def walk(cls):
        for sub in cls.__subclasses__():
            if sub in seen:
                continue
            seen.add(sub)
            name = vars(sub).get("name")
            if isinstance(name, str) and name and name != _ABSTRACT_NAME:
                found.append((name, sub))
            walk(sub)

    walk(TransformationPlugin)
    return found


def available_transformations():
    """(label, class) pairs of the transformations that the wrangler offers: the
    system's transformations that are built, then the plugins."""
    entries = _system_transformations()
    offered = {cls for _, cls in entries}
    return entries + [(label, cls) for label, cls in _plugin_transformations() if cls not in offered]


def available_views():
    """(label, class) pairs of the views that the wrangler opens as tabs."""
    import importlib

    entries = []
    for module_name, class_name, label in _SYSTEM_VIEWS:
        try:
            module = importlib.import_module(module_name)
        except ImportError:
            continue  # not built (yet)
        cls = getattr(module, class_name, None)
        if cls is not None:
            entries.append((label, cls))
    return entries


# ---------------------------------------------------------------- live code export


def _code_html(code):
    if not code:
        return "<i>No code yet: execute a transformation.</i>"
    return "<pre>" + html.escape(code) + "</pre>"


class LiveCodeExport(widgets.HTML):
    """The channel of the live code export: it records every message, shows the code of
    the last one, and passes the message on to its ``writer`` (a ``CellWriter``), which
    writes the code into the notebook cell that showed the frame and offers "Copy code".
    ``on_initial_user_code(code)`` receives the cell's code read at the first write."""

    def __init__(self, on_initial_user_code=None, cell_id=None, **kwargs):
        from quorvex.cell_writer import CellWriter

        super().__init__(value=_code_html(""), **kwargs)
        self.add_class("quorvex-live-code")
        self.messages = []
        self.writer = CellWriter(cell_id=cell_id, on_initial_user_code=on_initial_user_code)

    def send(self, message, buffers=None):
        self.messages.append(message)
        self.value = _code_html(message.get("code_export", ""))
        self.writer.write(message)


# ---------------------------------------------------------------- the wrangler


def _frame_html(df, name):
    rows, columns = df.shape
    head = df.head(PREVIEW_ROWS).to_html(escape=True, border=0, max_cols=50)
    return (
        f"<b>{html.escape(str(name))}</b>: {rows} rows, {columns} columns"
        f" (first {min(rows, PREVIEW_ROWS)} shown)<br>{head}"
    )


def _frame_view(df, name):
    """The frame's name and shape above the data grid, which pages, sorts, filters and
    selects over all rows in the kernel and sends one page of rows at a time; the first
    rows as HTML for a frame the grid cannot show (repeated column labels)."""
    try:
        import weftpane

        grid = weftpane.show_grid(df, show_toolbar=True, grid_options={"editable": False})
    except (ImportError, ValueError):
        return widgets.HTML(_frame_html(df, name))
    rows, columns = df.shape
    header = widgets.HTML(f"<b>{html.escape(str(name))}</b>: {rows:,} rows, {columns:,} columns")
    box = widgets.VBox([header, grid])
    box.add_class("quorvex-wrangler-frame")
    return box


class Wrangler(TabViewable):
    """The main interface over one data frame manager (``hobrick=``), shown as a tab of
    its ``TabSection`` (``parent_tabs=``)."""

    def __init__(self, *args, hobrick=None, parent_tabs=None, **kwargs):
        super().__init__(*args, hobrick=hobrick, parent_tabs=parent_tabs, **kwargs)
        self.grid = LiveCodeExport(on_initial_user_code=self._receive_initial_user_code)
        # Both outlets stay hidden until a view is placed in them (placement shows
        # the outlet); their close control hides them again.
        self.side_window_outlet = Window(closable=True)
        self.full_parent_modal_outlet = Window(closable=True)
        self.side_window_outlet.hide()
        self.full_parent_modal_outlet.hide()

        # The label is shown in full (ipywidgets cuts descriptions at a fixed width);
        # the first transformation on offer is chosen from the start, so "Open"
        # always opens what the picker shows.
        self.transformation_select = widgets.Dropdown(
            description="Transformation", options=[], style={"description_width": "initial"},
            layout=widgets.Layout(width="auto"),
        )
        self.open_button = widgets.Button(description="Open", button_style="primary", icon="external-link")
        self.open_button.on_click(lambda _: self.open_transformation())
        self.undo_button = widgets.Button(description="Undo", icon="undo")
        self.undo_button.on_click(lambda _: self.hobrick.undo())
        self.redo_button = widgets.Button(description="Redo", icon="repeat")
        self.redo_button.on_click(lambda _: self.hobrick.redo())
        self.view_select = widgets.Dropdown(
            description="View", options=[], style={"description_width": "initial"},
            layout=widgets.Layout(width="auto"),
        )
        self.view_button = widgets.Button(description="Show", icon="eye")
        self.view_button.on_click(lambda _: self.open_view())

        self.hobrick.register_wrangler(self)

    # -- tab events: the wrangler is the main view and renders at every change

    def df_did_change(self):
        self._df_is_outdated = False
        self.render()

    def _receive_initial_user_code(self, code):
        """The cell's code, read by the front end at its first write: the code that the
        live code export restores, unless the manager knows it already."""
        if not self.hobrick.get_initial_user_code():
            self.hobrick.set_initial_user_code(code)

    # -- actions

    def open_transformation(self, transformation_class=None):
        """Open a new transformation of the chosen class (or of the class given)."""
        cls = transformation_class or self.transformation_select.value
        if cls is None:
            return None
        transformation = cls(hobrick=self.hobrick)
        self.display_transformation(transformation)
        return transformation

    def open_view(self, view_class=None):
        """Open the chosen view (or the class given) as a new tab of the interface."""
        cls = view_class or self.view_select.value
        if cls is None:
            return None
        view = cls(hobrick=self.hobrick, parent_tabs=self.parent_tabs)
        view.render_in(self.parent_tabs)
        return view

    def display_transformation(self, transformation):
        """Show a transformation inside the wrangler, on top of its side window."""
        transformation.add_to(self.side_window_outlet)

    # -- view

    def render(self):
        hobrick = self.hobrick
        self.set_title("Data")
        options = available_transformations()
        current = self.transformation_select.value
        self.transformation_select.options = options
        classes = [cls for _, cls in options]
        if current in classes:
            self.transformation_select.value = current
        elif classes:
            self.transformation_select.value = classes[0]
        self.open_button.disabled = not options
        self.undo_button.disabled = not hobrick.undo_is_possible()
        self.redo_button.disabled = not hobrick.redo_is_possible()
        views = available_views()
        current_view = self.view_select.value
        self.view_select.options = views
        view_classes = [cls for _, cls in views]
        if current_view in view_classes:
            self.view_select.value = current_view
        elif view_classes:
            self.view_select.value = view_classes[0]
        tools = [self.transformation_select, self.open_button, self.undo_button, self.redo_button]
        if views:
            tools += [self.view_select, self.view_button]
        toolbar = widgets.HBox(tools)
        frame = _frame_view(hobrick.get_current_df(), hobrick.get_current_df_name())
        self.frame_grid = frame.children[1] if isinstance(frame, widgets.VBox) else None
        self.set_content(
            toolbar,
            *self._outlet_widgets(),
            frame,
            widgets.HTML("<b>History</b>"),
            hobrick.render_steps(),
            widgets.HTML("<b>Live code</b>"),
            self.grid,
            self.grid.writer,
        )

    def _outlet_widgets(self):
        return [outlet for outlet in (self.full_parent_modal_outlet, self.side_window_outlet)
                if isinstance(outlet, widgets.Widget)]


# ---------------------------------------------------------------- interface factory


def create_dataframe_ui(df, symbols=None, origin=None, df_name=None):
    """The interactive interface over a frame: a new data frame manager (over the given
    namespace, else the user's) and a ``TabSection`` with the wrangler as a tab that
    cannot be closed. The section's ``show_ui()`` brings it up to date when shown."""
    from quorvex.hobrick import Hobrick

    hobrick = Hobrick(df, symbols={} if symbols is None else symbols, df_name=df_name)
    section = TabSection(hobrick)
    section.add_tab(Wrangler(hobrick=hobrick, parent_tabs=section), closable=False)
    if section.active_window is None and section.tab_windows:
        section.activate_tab(section.tab_windows[0])
    return section
