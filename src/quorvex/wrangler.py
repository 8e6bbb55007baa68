"""The wrangler: the main interface over one data frame manager.

A ``Wrangler`` is the first tab of every interface. It shows the current frame
(in a data grid), lets the user open a transformation (the system's own and the
plugins that the package finds), offers undo and redo while possible, opens the
views and the loaders that plugins bring (each as a new tab), and shows the
history of the steps and the live code of all steps. The data frame manager
tells it of every change (``df_did_change``) and sends the live code export
through its ``grid``. Several wranglers may show one manager (a step shown as the
value of two cells): each is told of every change, whichever one it came from, and
the live code of an action goes to the cell of the wrangler it came from.

``create_dataframe_ui(df, ...)`` builds a whole interface over a frame: a data
frame manager and a ``TabSection`` with the wrangler as its tab.
"""

import html

import ipywidgets as widgets
import numpy as np

from quorvex._interrupts import held_off
from quorvex.helper.closing import building
from quorvex.helper.gui_outlets import Window, making_widgets_for, show_error, show_stopped, stopped_by_the_interrupt
from quorvex.helper.seldane import TabSection, TabViewable
from quorvex.helper.utils import interrupts_the_caller

__all__ = [
    "Wrangler",
    "LiveCodeExport",
    "available_transformations",
    "transformation_groups",
    "available_views",
    "available_loaders",
    "LoaderTab",
    "create_dataframe_ui",
]

PREVIEW_ROWS = 10

# The labels under which the system's transformations are offered.
_SYSTEM_TRANSFORMATIONS = [
    ("quorvex.transformations.vantreel", "Vantreel", "Change data type"),
    ("quorvex.transformations.pellory", "Pellory", "New column from formula"),
    ("quorvex.transformations.dunsome", "Dunsome", "Custom code"),
    ("quorvex.transformations.dunsome", "ColumnFormula", "Column formula (custom code)"),
]

# The package's plugin modules, imported before the plugins are looked up so that
# their classes exist; a module that is not built (yet) is left out.
_PLUGIN_MODULES = [
    "quorvex.transformation_plugins.quillap",
    "quorvex.transformation_plugins.ostmere",
]

# The groups of the transformation picker, in the order shown: a class ("module.Class")
# or a whole module belongs to the first group that names it; plugins named nowhere
# are "Plugins".
_TRANSFORMATION_GROUPS = [
    ("Data types", ["quorvex.transformations.vantreel", "quorvex.transformation_plugins.ostmere"]),
    ("Columns", ["quorvex.transformations.pellory", "quorvex.transformations.dunsome.ColumnFormula"]),
    ("Text", ["quorvex.transformation_plugins.quillap"]),
    ("Code", ["quorvex.transformations.dunsome"]),
]
_OTHER_GROUP = "Plugins"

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


def _plugin_transformations(leave_out=(), taken=()):
    """(label, class) pairs of the transformation plugins (subclasses at any depth of
    ``TransformationPlugin`` that set their own ``name``), but those in ``leave_out``,
    labelled apart from each other and from the labels in ``taken``."""
    import importlib

    try:
        from quorvex.plugins import get_transformation_plugins, labelled
    except ImportError:
        return []
    for module_name in _PLUGIN_MODULES:
        try:
            importlib.import_module(module_name)
        except ImportError:
            continue  # not built (yet)
    return labelled([cls for cls in get_transformation_plugins() if cls not in leave_out], taken=taken)


def available_transformations():
    """(label, class) pairs of the transformations that the wrangler offers: the
    system's transformations that are built, then the plugins; every label is different."""
    entries = _system_transformations()
    return entries + _plugin_transformations(leave_out={cls for _, cls in entries},
                                             taken={label for label, _ in entries})


def transformation_description(cls):
    """The text that explains a transformation in the picker: its ``description``, else
    the first paragraph of its own documentation or of a base from its module."""
    try:
        description = getattr(cls, "description", None)
        if isinstance(description, str) and description:
            return str.__str__(description)
    except KeyboardInterrupt:  # the user stops the kernel's work
        raise
    except BaseException:  # a plugin's description that cannot be read: its documentation says more
        pass
    for klass in cls.__mro__:
        doc = vars(klass).get("__doc__")
        if klass.__module__ == cls.__module__ and isinstance(doc, str) and doc.strip():
            return " ".join(doc.strip().split("\n\n")[0].split())
    return ""


def _group_of(cls):
    qualified = f"{cls.__module__}.{cls.__qualname__}"
    for group, names in _TRANSFORMATION_GROUPS:
        if qualified in names:
            return group
    for group, names in _TRANSFORMATION_GROUPS:
        if cls.__module__ in names:
            return group
    return _OTHER_GROUP


def transformation_groups():
    """The transformations on offer by group: [(group, [(label, class, description), ...])],
    groups in the picker's order, each keeping the order of ``available_transformations``."""
    order = [group for group, _ in _TRANSFORMATION_GROUPS] + [_OTHER_GROUP]
    grouped = {group: [] for group in order}
    for label, cls in available_transformations():
        grouped[_group_of(cls)].append((label, cls, transformation_description(cls)))
    return [(group, grouped[group]) for group in order if grouped[group]]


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


def available_loaders():
    """(label, class) pairs of the loaders that plugins bring: the subclasses of
    ``LoaderPlugin`` that set their own ``name``, labelled by it."""
    from quorvex.plugins import get_loader_plugins, labelled

    return labelled(get_loader_plugins())


def _newest_definition(cls):
    """The newest definition of a chosen plugin: a cell that defines it may have run
    again since the picker was filled; None when the user has withdrawn it since."""
    if cls is None:
        return None
    from quorvex.plugins import newest_definition

    return newest_definition(cls)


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

    def show_code(self, code):
        """Show ``code`` (and offer it to "Copy code") without a message: nothing is written
        into the cell until the manager sends the next export."""
        self.value = _code_html(code)
        self.writer.code = code


# ---------------------------------------------------------------- the wrangler


def _frame_html(df, name):
    rows, columns = df.shape
    head = df.head(PREVIEW_ROWS).to_html(escape=True, border=0, max_cols=50)
    return (
        f"<b>{html.escape(str(name))}</b>: {rows} rows, {columns} columns"
        f" (first {min(rows, PREVIEW_ROWS)} shown)<br>{head}"
    )


def _shape_html(df, name):
    rows, columns = df.shape
    return f"<b>{html.escape(str(name))}</b>: {rows:,} rows, {columns:,} columns"


def _steps_html(count):
    return f"{count:,} step" + ("" if count == 1 else "s")


def _close(*roots, keep=()):
    """Close widgets that a render replaced, with every widget they hold (``keep``: widgets
    still shown, left open)."""
    try:
        from weftpane import close_widget_tree
    except ImportError:
        for widget in roots:
            if widget not in keep:
                widget.close()
        return
    close_widget_tree(*roots, keep=keep)


def _show_new_columns(grid, before, columns):
    """After a step, the grid shows what the step made: a step that adds columns shows the
    first it added (its page of columns, scrolled to it); the page stays otherwise."""
    if before is None:
        return
    added = np.flatnonzero(~columns.isin(before))
    if len(added):
        grid.show_column(columns[int(added[0])])


def _frame_view(df, name):
    """The data grid over the frame, which pages, sorts, filters and selects over all rows
    in the kernel and sends one page of rows and columns at a time (scrolling on its own,
    numbers right-aligned, the index as row headers); the first rows as HTML for a frame the
    grid cannot show (repeated column labels)."""
    try:
        import weftpane

        grid = weftpane.show_grid(df, show_toolbar=True, grid_options={"editable": False},
                                  align_numbers_right=True)
    except (ImportError, ValueError):
        return widgets.HTML(_frame_html(df, name))
    grid.add_class("quorvex-wrangler-frame")
    return grid


def _panel(title, body):
    """A collapsible panel around ``body``, open at first."""
    panel = widgets.Accordion(children=(body,), titles=(title,), selected_index=0)
    panel.add_class("quorvex-wrangler-panel")
    return panel


def _offer(select, options):
    """Give `select` the (label, class) `options`, keeping its choice (as its newest
    definition) where it is still offered, else choosing the first. Unchanged options
    are left alone, and the page learns of the options and the choice at once."""
    current = _newest_definition(select.value)
    options = list(options)
    if list(select.options) != options:
        with select.hold_sync():
            select.options = options
            _choose(select, current, [cls for _, cls in options])
    elif select.value is not current:
        _choose(select, current, [cls for _, cls in options])


def _choose(select, current, classes):
    if any(cls is current for cls in classes):
        select.value = current
    elif classes:
        select.value = classes[0]


class Wrangler(TabViewable):
    """The main interface over one data frame manager (``hobrick=``), shown as a tab of
    its ``TabSection`` (``parent_tabs=``).

    From the top: the frame's name, shape and step count; the toolbar (the grouped and
    searchable transformation picker with Open, Undo, Redo, the views, the loaders that
    plugins bring); the frame in the data grid with the side window beside it, where
    transformation forms open (Escape closes it); the history and the live code with its
    copy button in collapsible panels. Any failure while something opens, and a refused
    undo or redo, shows in the side window's error box. The toolbar's pickers are brought
    up to date when the user comes to the toolbar, so plugins defined since the interface
    was shown are offered under their current labels.

    The widgets are made once: a render updates them in place, and the one data grid
    takes each new frame (keeping its page, sort, filters and selection where they
    still apply). A widget that a render replaces (the history's entries, a grid that
    gives way to the fallback table) is closed. The manager tells the wrangler of a
    change twice (directly, then through its tab); the second notice finds nothing new
    and renders nothing."""

    def __init__(self, *args, hobrick=None, parent_tabs=None, **kwargs):
        super().__init__(*args, hobrick=hobrick, parent_tabs=parent_tabs, **kwargs)
        from quorvex.widgets import (ApproachWatch, CellTips, FocusGuard, FormOpening, GroupedSelect, KeyCatcher,
                                     PickList, ReleaseWatch, ResizeNudge, SelectKeys, TypedFirst, opens_form)

        self.grid = LiveCodeExport(on_initial_user_code=self._receive_initial_user_code)
        # Both outlets stay hidden until a view is placed in them (placement shows
        # the outlet); their close control hides them again.
        self.side_window_outlet = Window(closable=True)
        self.full_parent_modal_outlet = Window(closable=True)
        self.side_window_outlet.add_class("quorvex-wrangler-side-window")
        for outlet in (self.side_window_outlet, self.full_parent_modal_outlet):
            outlet.add_class("quorvex-form-window")
        self.side_window_outlet.hide()
        self.full_parent_modal_outlet.hide()

        self.shape_html = widgets.HTML()
        self.shape_html.add_class("quorvex-wrangler-shape")
        self.steps_html = widgets.HTML()
        self.steps_html.add_class("quorvex-wrangler-steps")

        # The first transformation on offer is chosen from the start, so "Open" always
        # opens what the picker shows; Enter in its search box opens it too.
        self.transformation_select = GroupedSelect(
            description="Transformation", placeholder="Search transformations",
            on_submit=lambda _: self.open_transformation(),
        )
        self.open_button = widgets.Button(description="Open", button_style="primary", icon="external-link")
        self.open_button.on_click(lambda _: self.open_transformation())
        # the form shown meanwhile is loading: what is typed goes into the form the press opens
        for control in (self.transformation_select, self.open_button):
            opens_form(control)
        self.undo_button = widgets.Button(description="Undo", icon="undo")
        self.undo_button.on_click(lambda _: self.undo())
        self.redo_button = widgets.Button(description="Redo", icon="repeat")
        self.redo_button.on_click(lambda _: self.redo())
        self.view_select = PickList(description="View", description_width="initial", layout=widgets.Layout(width="auto"))
        self.view_button = widgets.Button(description="Show", icon="eye")
        self.view_button.on_click(lambda _: self.open_view())
        self.loader_select = PickList(description="New data", description_width="initial", layout=widgets.Layout(width="auto"))
        self.loader_button = widgets.Button(description="Load", icon="upload")
        self.loader_button.on_click(lambda _: self.open_loader())
        # A plugin defined after the interface was shown is offered as soon as the user
        # comes to the toolbar to open a picker, under its current label.
        self.toolbar_watch = ApproachWatch(scope=".quorvex-wrangler-toolbar", on_approach=self.update_pickers)
        self.key_catcher = KeyCatcher(keys=("Escape",), scope=".quorvex-wrangler", on_key=self._key_pressed)
        self.resize_nudge = ResizeNudge(scope=".quorvex-wrangler")
        self.cell_tips = CellTips(scope=".quorvex-ui")  # the grids of the wrangler and of its views
        self.select_keys = SelectKeys(scope=".quorvex-ui")  # the kit selects' search fields, there too
        self.focus_guard = FocusGuard(scope=".quorvex-ui")  # the kit's focus requests, there too
        self.typed_first = TypedFirst(scope=".quorvex-ui")  # what was typed there goes before a click
        self.form_opening = FormOpening(scope=".quorvex-wrangler")  # the side window's form while one opens
        # the views that the wrangler opens as tabs beside it: their figures fit their box
        self.views_resize_nudge = ResizeNudge(scope=".quorvex-ui")
        # asked by what closes the widgets a render replaced: has the page let go of them?
        self.release_watch = ReleaseWatch()

        self.history_box = widgets.VBox()
        self.history_panel = _panel("History", self.history_box)
        self.live_code_panel = _panel("Live code", widgets.VBox([self.grid, self.grid.writer]))
        self.frame_grid = None
        self._frame = None  # the widget that shows the frame: the grid, or the fallback table
        self._frame_columns = None  # the columns of the frame shown
        self._header = widgets.HBox([self.shape_html, self.steps_html])
        self._header.add_class("quorvex-wrangler-header")
        self._toolbar = widgets.HBox()
        self._toolbar.add_class("quorvex-wrangler-toolbar")
        self._frame_box = widgets.VBox()
        self._frame_box.add_class("quorvex-wrangler-frame-box")
        self._main = widgets.HBox()
        self._main.add_class("quorvex-wrangler-main")
        self._root = widgets.VBox()
        self._root.add_class("quorvex-wrangler")
        self._content = None  # what the outlet shows for the wrangler (its box around the root)
        self._shown = None  # what the last render showed (see _state)

        self.hobrick.register_wrangler(self)
        # a manager with steps already (a kept step shown again) has their code to show from the
        # start; nothing is written into the cell that shows it before the next change
        self.grid.show_code(self.hobrick.get_live_code_export())
        # the interface closes with its widgets: the manager then tells this wrangler nothing more
        self.grid.observe(self._live_code_closed, names="comm")

    # -- tab events: the wrangler is the main view and renders at every change

    def df_did_change(self):
        self._df_is_outdated = False
        if self._shown is not None and _same_state(self._shown, self._state()):
            return  # the change is shown already (the manager's second notice of it)
        self.render()

    def _state(self):
        """What a render shows of the manager: (frame, steps, the rest); the frame and
        the steps compare by identity, the rest (the frame's name, the steps'
        descriptions, whether undo and redo are possible) by value."""
        hobrick = self.hobrick
        steps = tuple(hobrick.transformations)
        descriptions = []
        for step in steps:
            try:
                descriptions.append(str(step.result["description"]))
            except Exception:
                descriptions.append(None)
        rest = (str(hobrick.get_current_df_name()), tuple(descriptions),
                bool(hobrick.undo_is_possible()), bool(hobrick.redo_is_possible()))
        return hobrick.get_current_df(), steps, rest

    def _live_code_closed(self, change):
        """The live code channel closed, as the whole interface does: the wrangler takes
        itself off its manager, which keeps no closed interface."""
        hobrick = self.hobrick
        if change["new"] is None and hobrick is not None:
            hobrick.unregister_wrangler(self)

    def _receive_initial_user_code(self, code):
        """The cell's code, read by the front end at its first write: the code that the
        live code export restores, unless the manager knows it already."""
        if not self.hobrick.get_initial_user_code():
            self.hobrick.set_initial_user_code(code)

    # -- actions

    def _show_error(self, source, exc):
        """Show ``exc`` in the side window's error box (the window opens for it)."""
        outlet = self.side_window_outlet
        show_error(source, outlet, exc)
        outlet.show()

    def _clear_error(self):
        self.side_window_outlet.hide_error_modal()

    def _failed(self, placed, source, exc, what):
        """A form, view or loader (``what``) that did not open, whatever stopped it (an
        exception, ``SystemExit``, the kernel's Interrupt): what it placed (``placed``: its tab,
        or its place on the side window's stack) is taken away, and ``exc`` (raised by
        ``source``) shows in the side window's error box, or, for the kernel's Interrupt, that
        it stopped. What it made closes (see ``building``). A KeyboardInterrupt in the main
        thread goes on once shown (``interrupts_the_caller``), as any interrupted code stops.
        The notice is made whole: an Interrupt that comes meanwhile (the user's second) is taken
        once it shows, never leaving a notice half made that nothing shows."""
        with held_off():
            if placed is not None:
                for window in list(getattr(self.parent_tabs, "tab_windows", ())):
                    if getattr(window, "viewable", None) is placed:
                        self.parent_tabs.remove_tab(window)
                self.side_window_outlet.withdraw_view(placed)
            if stopped_by_the_interrupt(exc):
                outlet = self.side_window_outlet
                show_stopped(source, outlet, exc,
                             f"The {what} stopped: the kernel's Interrupt ended it before it opened.")
                outlet.show()
            else:
                self._show_error(source, exc)

    def open_transformation(self, transformation_class=None):
        """Open a new transformation of the chosen class (or of the class given) in the
        side window; a failure to build or show it is shown there."""
        cls = transformation_class or _newest_definition(self.transformation_select.value)
        if cls is None:
            self.update_pickers()  # a withdrawn plugin: the picker shows what is on offer
            return None
        self._clear_error()
        transformation = None
        try:
            with building():  # what a form that fails to open made closes
                transformation = cls(hobrick=self.hobrick)
                self.display_transformation(transformation)
        except BaseException as exc:
            self._failed(transformation, transformation if transformation is not None else cls, exc, "form")
            if interrupts_the_caller(exc):
                raise
            return None
        return transformation

    def open_view(self, view_class=None):
        """Open the chosen view (or the class given) as a new tab of the interface; a
        failure to build or show it is shown in the side window."""
        cls = view_class or self.view_select.value
        if cls is None:
            return None
        self._clear_error()
        view = None
        try:
            with building(), making_widgets_for([]) as made:  # what the view makes belongs to its tab
                view = cls(hobrick=self.hobrick, parent_tabs=self.parent_tabs)
                view.render_in(self.parent_tabs)
                _hand_made_widgets_to_tab(self.parent_tabs, view, made)
        except BaseException as exc:
            self._failed(view, view if view is not None else cls, exc, "view")
            if interrupts_the_caller(exc):
                raise
            return None
        return view

    def open_loader(self, loader_class=None):
        """Open a new loader of the chosen class (or of the class given) as a new tab,
        where it runs its code in the interface's namespace and then opens the
        interface over the new frame; a failure to build or show it is shown in the
        side window."""
        cls = loader_class or _newest_definition(self.loader_select.value)
        if cls is None:
            self.update_pickers()
            return None
        self._clear_error()
        loader = tab = None
        try:
            with building(), making_widgets_for([]) as made:
                loader = cls(symbols=self.hobrick.symbols)
                tab = LoaderTab(loader, hobrick=self.hobrick, parent_tabs=self.parent_tabs)
                tab.render_in(self.parent_tabs)
                _hand_made_widgets_to_tab(self.parent_tabs, tab, made)
        except BaseException as exc:
            self._failed(tab, loader if loader is not None else cls, exc, "loader")
            if interrupts_the_caller(exc):
                raise
            return None
        return loader

    def undo(self):
        """Undo the last step while the manager can; a refusal (for example a variable the
        user bound anew) shows in the side window's error box. A click that the page sent
        before it heard that Undo was disabled (a slow link) does nothing: undo goes no
        further than the undo window."""
        if not self.hobrick.undo_is_possible():
            return
        self._clear_error()
        try:
            with held_off(), self.hobrick.acting_from(self):  # the history and the user's names change whole
                self.hobrick.undo()
        except Exception as exc:
            self._show_error(self, exc)

    def redo(self):
        """Redo the last undone step, while there is one; a refusal shows as the undo's does."""
        if not self.hobrick.redo_is_possible():
            return
        self._clear_error()
        try:
            with held_off(), self.hobrick.acting_from(self):  # as the undo
                self.hobrick.redo()
        except Exception as exc:
            self._show_error(self, exc)

    def close_side_window(self):
        """Close the side window (as its close control does), when it is open."""
        if self.side_window_outlet.is_visible():
            self.side_window_outlet.hide_error_modal()
            self.side_window_outlet.close_window()

    def _key_pressed(self, key):
        if key == "Escape":
            self.close_side_window()

    def display_transformation(self, transformation):
        """Show a transformation inside the wrangler, on top of its side window."""
        transformation.add_to(self.side_window_outlet)

    # -- view

    def update_pickers(self):
        """Offer the transformations, views and loaders there are now (plugins come and
        go, and change their labels, as cells run), keeping each picker's choice where
        it is still offered; "View" and "New data" stand in the toolbar while they offer
        something."""
        select = self.transformation_select
        current = _newest_definition(select.value)
        groups = transformation_groups()
        with select.hold_sync():  # the options and the choice reach the page at once
            select.set_groups(groups)
            if select.value is not current and any(cls is current for _, cls in select.options):
                select.value = current
        self.open_button.disabled = not groups
        views = available_views()
        _offer(self.view_select, views)
        loaders = available_loaders()
        _offer(self.loader_select, loaders)
        tools = [self.toolbar_watch, self.transformation_select, self.open_button, self.undo_button,
                 self.redo_button]
        if views:
            tools += [self.view_select, self.view_button]
        if loaders:
            tools += [self.loader_select, self.loader_button]
        if list(self._toolbar.children) != tools:
            self._toolbar.children = tools

    def render(self):
        hobrick = self.hobrick
        self.set_title("Data")
        df, name = hobrick.get_current_df(), hobrick.get_current_df_name()
        self.update_pickers()
        self.undo_button.disabled = not hobrick.undo_is_possible()
        self.redo_button.disabled = not hobrick.redo_is_possible()
        self.shape_html.value = _shape_html(df, name)
        self.steps_html.value = _steps_html(len(hobrick.transformations))

        self._show_frame(df, name)
        self._main.children = [self._frame_box, *self._outlet_widgets(self.side_window_outlet)]
        self._show_history(hobrick.render_steps(self))
        self._root.children = [
            self.key_catcher,
            self.resize_nudge,
            self.cell_tips,
            self.select_keys,
            self.focus_guard,
            self.typed_first,
            self.form_opening,
            self.views_resize_nudge,
            self.release_watch,
            self._header,
            self._toolbar,
            *self._outlet_widgets(self.full_parent_modal_outlet),
            self._main,
            self.history_panel,
            self.live_code_panel,
        ]
        self._place_root()
        self._shown = self._state()

    def _show_frame(self, df, name):
        """The frame in the grid: the grid shown takes the new frame; a new grid (or the
        fallback table for a frame the grid cannot show) replaces it otherwise."""
        if self.frame_grid is not None:
            try:
                self.frame_grid.set_df(df)
            except ValueError:
                pass  # a frame the grid cannot show: the fallback table replaces the grid
            else:
                _show_new_columns(self.frame_grid, self._frame_columns, df.columns)
                self._frame_columns = df.columns
                return
        self._frame_columns = df.columns
        old = self._frame
        frame = _frame_view(df, name)
        self._frame = frame
        self.frame_grid = None if isinstance(frame, widgets.HTML) else frame
        self._frame_box.children = (frame,)
        if old is not None:
            _close(old)

    def _show_history(self, steps):
        old = self.history_box.children
        self.history_box.children = (steps,)
        replaced = [widget for widget in old if widget is not steps]
        if replaced:
            _close(*replaced, keep=_widgets_below(steps))

    def _place_root(self):
        """Give the outlet the wrangler's root, unless it shows it already."""
        get_content = getattr(self.outlet, "get_content", None)
        if self._content is not None and get_content is not None and get_content() is self._content:
            return
        old = self._content
        self.set_content(self._root)
        self._content = get_content() if get_content is not None else None
        if old is not None and old is not self._content:
            old.close()  # the box around the root, no longer shown (the root lives on)

    @staticmethod
    def _outlet_widgets(*outlets):
        return [outlet for outlet in outlets if isinstance(outlet, widgets.Widget)]


class LoaderTab(TabViewable):
    """A tab that holds a loader opened from the wrangler: the loader stands in a window
    of its own, as it would as the value of a cell, and that window is its parent
    outlet, so after an execution the tab shows the interface over the new frame (the
    loader and the new frame's wrangler as tabs). The tab is titled by the loader's
    ``name``; a change of the frame of the wrangler that opened it changes nothing here."""

    def __init__(self, loader, *, hobrick=None, parent_tabs=None):
        super().__init__(hobrick=hobrick, parent_tabs=parent_tabs)
        from quorvex.helper.gui_outlets import WindowWithLoaderAndErrorModal

        self.loader = loader
        self.window = WindowWithLoaderAndErrorModal()
        loader._parent_outlet = self.window
        loader.render_in(self.window)

    def df_did_change(self):
        pass

    def render(self):
        self.set_title(str(getattr(self.loader, "name", None) or type(self.loader).__name__))
        self.set_content(self.window)


def _hand_made_widgets_to_tab(tab_section, view, made):
    """The widgets made while ``view`` was built belong to its tab, which closes them."""
    for window in getattr(tab_section, "tab_windows", ()):
        if getattr(window, "viewable", None) is view and hasattr(window, "made_widgets"):
            window.made_widgets.extend(made)


def _same_state(a, b):
    (frame_a, steps_a, rest_a), (frame_b, steps_b, rest_b) = a, b
    return (frame_a is frame_b and len(steps_a) == len(steps_b)
            and all(x is y for x, y in zip(steps_a, steps_b)) and rest_a == rest_b)


def _widgets_below(widget):
    """``widget`` and the widgets of its children, at any depth."""
    found, stack = [], [widget]
    while stack:
        current = stack.pop()
        found.append(current)
        stack.extend(getattr(current, "children", ()) or ())
    return found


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
