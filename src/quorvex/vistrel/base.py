"""The view framework of the exploratory views (star-imported by ``__modules__``).

- Decorators of the views: ``embeddable_plain_blocking`` and
  ``embeddable_plain_async`` turn what a view returns (a widget, a tuple of
  widgets, or None) into one widget; ``embeddable_with_outlet_blocking`` and
  ``embeddable_with_outlet_async`` hand the view an ``outlet`` box to fill and a
  ``loading`` indicator, and return the outlet. The ``_async`` variants return at
  once and run the view through ``execute_asynchronously`` (a background worker
  in a kernel, inline elsewhere); until it runs, the job holds the box it fills
  weakly, and it does nothing for a box closed meanwhile (``_fill_later``). A view that fails shows an error notice in
  its place (one that the kernel's Interrupt stopped, a notice that it stopped), and the
  exception goes on to whoever runs the view (the caller, or the background worker, which
  reports it in the cell's output). ``high_level_function``,
  ``user_exposed_function``, ``catch_empty_df``, ``log_function`` and
  ``maybe_show_notifications`` wrap a view and pass its result on. Every wrapper
  keeps the view's name, docstring and signature (``functools.wraps``).
- ``Embeddable`` and ``AsyncEmbeddable``: widget classes whose constructor calls
  ``init_embeddable(*args, **kwargs)`` (the async one later), which fills the
  widget with ``set_content(*widgets)``.
- ``ColumnsReducer`` and ``RowsSampler``: limit a frame to at most so many
  columns or rows before a view renders it.
- ``new_lazy_widget_decorator`` and ``lazy_widget_old``: lazy pairs
  (placeholder widget, loader) for lazy tabs and toggles.
- ``get_function_hint`` and ``get_loading_widget``. The hint names the frame as
  the user holds it: inside the interface by the data frame manager's code for it
  (``get_current_df_code``: its name, or the user's frame in normal form), else the
  user's variable bound to the frame of the view being built (the embeddable
  decorators and ``Embeddable`` note that frame while the view runs; a Series as
  the frame of its column, ``ser.to_frame()``), else "df".
"""

import contextlib
import functools
import html
import threading
import weakref

import ipywidgets as widgets
import pandas as pd

__all__ = [
    "high_level_function",
    "user_exposed_function",
    "catch_empty_df",
    "log_function",
    "maybe_show_notifications",
    "embeddable_plain_blocking",
    "embeddable_plain_async",
    "embeddable_with_outlet_blocking",
    "embeddable_with_outlet_async",
    "Embeddable",
    "AsyncEmbeddable",
    "ColumnsReducer",
    "RowsSampler",
    "new_lazy_widget_decorator",
    "lazy_widget_old",
    "get_function_hint",
    "get_loading_widget",
]


# ---------------------------------------------------------------- small widgets


def get_loading_widget():
    """A new loading indicator."""
    widget = widgets.HTML('<i class="fa fa-spinner fa-spin"></i> Loading ...')
    widget.add_class("quorvex-loading")
    return widget


# ---------------------------------------------------------------- the frame of the view being built

_building = threading.local()  # each thread builds its own views (the background worker too)


def _frames_being_built():
    """This thread's frames of the views being built, outermost first (weak references)."""
    return _building.__dict__.setdefault("frames", [])


@contextlib.contextmanager
def _building_view_of(args, kwargs):
    """Notes the frame that a view is built for (its first argument, or ``df=``)
    while the view runs in this thread; views built inside it note their own."""
    frame = args[0] if args else kwargs.get("df")
    frames = _frames_being_built()
    frames.append(weakref.ref(frame) if isinstance(frame, (pd.DataFrame, pd.Series)) else None)
    try:
        yield
    finally:
        frames.pop()


def _with_frames_of_caller(function):
    """``function``, which builds views later (a lazy page, the background worker),
    with the frames of the views being built now: a view over a sample of the
    user's frame is then still named by the user's variable."""
    saved = tuple(_frames_being_built())
    if not saved:
        return function

    @functools.wraps(function)
    def run(*args, **kwargs):
        frames = _frames_being_built()
        depth = len(frames)
        frames[depth:] = saved
        try:
            return function(*args, **kwargs)
        finally:
            del frames[depth:]

    return run


def _user_code_of_built_frame():
    """The name of the user's variable that holds the frame of the view being built
    (the first such name in the namespace's order); for a frame that no variable
    holds (a sample, a part of the frame), the name of the nearest enclosing view's
    frame that one holds; else None. A Series, which a view shows as the frame of its
    one column, is named as that frame: ``ser.to_frame()``."""
    frames = getattr(_building, "frames", None)
    if not frames:
        return None
    from quorvex.helper.utils import get_dataframe_variable_names
    from quorvex.setup.user_symbols import get_user_symbols

    symbols = get_user_symbols()
    for ref in reversed(frames):
        frame = ref() if ref is not None else None
        if frame is None:
            continue
        names = get_dataframe_variable_names(frame, symbols)
        if names:
            return names[0] + ".to_frame()" if isinstance(frame, pd.Series) else names[0]
    return None


class FunctionHint(widgets.HTML):
    """The code of the call that shows a view, with the frame's variable name in it.

    ``code`` holds the text as shown, so that the hint can be pasted and run: the
    frame's placeholder is replaced with the code by which the data frame manager
    (``hobrick=``) names its current frame in the user's namespace (its name, or while
    that name holds the frame the user gave, the expression that brings it into the
    normal form the interface shows); without a manager, with the user's variable that
    holds the view's frame (of a Series, the frame of its column: ``ser.to_frame()``);
    else with "df". A label that needs a module besides pandas
    to be written (a decimal, a date of the standard library) puts that module's import
    first.
    """

    def __init__(self, text, hobrick=None):
        from quorvex.helper import code_imports, replace_code_placeholder

        name = "df"
        if hobrick is not None:
            try:
                code_of_frame = getattr(hobrick, "get_current_df_code", None) or hobrick.get_current_df_name
                name = code_of_frame() or "df"
            except Exception:
                name = "df"
        else:
            name = _user_code_of_built_frame() or "df"
        code = replace_code_placeholder(text, old_df_name=name)
        # a label written as another module's value (a decimal, a date) comes with its import
        self.code = "\n".join([*code_imports(code), code])
        super().__init__('<code class="quorvex-function-hint">' + "<br>".join(map(html.escape, self.code.split("\n")))
                         + "</code>")
        self.add_class("quorvex-function-hint-widget")


def get_function_hint(text, hobrick=None, **kwargs):
    """A new widget showing ``text``, the code of the call equivalent to the view."""
    return FunctionHint(text, hobrick=hobrick)


STOPPED_MESSAGE = "The view stopped: the kernel's Interrupt ended it before it was shown."
# what a lazy page (a tab, an accordion's page, a toggle) shows once the Interrupt stopped its load
LAZY_STOPPED_MESSAGE = STOPPED_MESSAGE + " Open it again to show it."


def _error_widget(exc):
    """The notice of a view that failed: the error's lines (an exception group's members
    below it, a syntax error's code and caret), escaped; of a view that the kernel's
    Interrupt stopped, that it stopped."""
    from quorvex.helper import notification
    from quorvex.helper.error import exception_lines
    from quorvex.helper.gui_outlets import stopped_by_the_interrupt, stopped_notice

    if stopped_by_the_interrupt(exc):
        return stopped_notice(STOPPED_MESSAGE, exc)
    return notification("<b>The view could not be shown.</b><pre>" + html.escape(exception_lines(exc)) + "</pre>",
                        type="error")


def _children_of(result):
    """The widgets that a view's result shows, in order."""
    if result is None:
        return []
    if isinstance(result, (tuple, list)):
        return [item for item in result if item is not None]
    return [result]


def _as_widget(result):
    if isinstance(result, widgets.Widget):
        return result
    return widgets.VBox(_children_of(result))


def _for_the_tab_of_now(function):
    """``function``, run later, making its widgets for the tab that the view being built
    now belongs to: they close with that tab, also when the run ends after it closed."""
    from quorvex.helper.closing import for_the_tab_of_now

    return for_the_tab_of_now(_with_frames_of_caller(function))


def _run_later(function, *args):
    from quorvex.helper import execute_asynchronously

    execute_asynchronously(_for_the_tab_of_now(function), *args)


def _fill_later(box, fill):
    """Run ``fill(box)`` later. Until it runs, the job holds the box weakly: a worker busy
    with earlier jobs may come to it after its cell ran again or its tab closed, and the
    closing of the box, shown nowhere then, finds nothing of the job in use, as it would
    have once the job had run. The job then finds the box closed and does nothing: a job
    that is overtaken ends like one that succeeded."""
    reference = weakref.ref(box)

    @functools.wraps(fill)
    def fill_unless_closed():
        box = reference()
        if box is not None and box.comm is not None:
            fill(box)

    _run_later(fill_unless_closed)


# ---------------------------------------------------------------- embeddable decorators


def embeddable_plain_blocking(view):
    """The view runs now; its widget (or a box of its widgets) is returned."""

    @functools.wraps(view)
    def wrapper(*args, **kwargs):
        with _building_view_of(args, kwargs):
            return _as_widget(view(*args, **kwargs))

    return wrapper


def embeddable_plain_async(view):
    """A box is returned at once, showing a loading indicator until the view has run."""

    @functools.wraps(view)
    def wrapper(*args, **kwargs):
        box = widgets.VBox([get_loading_widget()])

        def fill(box):
            from quorvex.helper.replaced import replace_children

            try:
                with _building_view_of(args, kwargs):
                    replace_children(box, _children_of(view(*args, **kwargs)))  # the indicator closes
            except BaseException as exc:  # the kernel's Interrupt ending the job too
                replace_children(box, [_error_widget(exc)])
                raise

        _fill_later(box, fill)
        return box

    return wrapper


def _outlet_call(view, args, kwargs):
    kwargs = dict(kwargs)
    kwargs.pop("outlet", None)
    kwargs.pop("loading", None)
    outlet = widgets.VBox()
    loading = get_loading_widget()
    outlet.loading = loading  # the outlet's own: it closes with the outlet, shown or not
    return outlet, loading, kwargs


def embeddable_with_outlet_blocking(view):
    """The view fills ``outlet`` (a box) now and returns it."""

    @functools.wraps(view)
    def wrapper(*args, **kwargs):
        outlet, loading, kwargs = _outlet_call(view, args, kwargs)
        with _building_view_of(args, kwargs):
            return view(*args, outlet=outlet, loading=loading, **kwargs)

    return wrapper


def embeddable_with_outlet_async(view):
    """The outlet is returned at once, showing ``loading`` until the view fills it."""

    @functools.wraps(view)
    def wrapper(*args, **kwargs):
        outlet, loading, kwargs = _outlet_call(view, args, kwargs)
        outlet.children = [loading]

        def fill(outlet):
            try:
                with _building_view_of(args, kwargs):
                    view(*args, outlet=outlet, loading=outlet.loading, **kwargs)
            except BaseException as exc:  # the kernel's Interrupt ending the job too
                outlet.children = [_error_widget(exc)]
                raise

        _fill_later(outlet, fill)
        return outlet

    return wrapper


# ---------------------------------------------------------------- pass-through decorators


def high_level_function(view):
    """Marks a view that shows a whole frame or column; passes the result on."""

    @functools.wraps(view)
    def wrapper(*args, **kwargs):
        return view(*args, **kwargs)

    wrapper.high_level = True
    return wrapper


def _shows_column_buttons(view, args, kwargs):
    """Whether the call shows buttons that open a column's summary: the glimpse,
    the columns list, and the overview (``plot`` without columns)."""
    if view.__name__ in ("glimpse", "columns"):
        return True
    if view.__name__ == "plot":
        return all(c is None for c in (*args[1:3], kwargs.get("x"), kwargs.get("y")))
    return False


def _series_given_notice(name):
    """The notice of a view of a whole frame that was given a Series."""
    from quorvex.helper import notification

    return notification(
        f"<b>qvx.{name} shows a DataFrame, and it was given a Series.</b><br>Pass the DataFrame, or make the "
        f"Series a frame of its one column: <code>qvx.{name}(series.to_frame())</code>. "
        f"<code>qvx.plot(series)</code> shows the Series itself.",
        type="error",
    )


def user_exposed_function(view):
    """Marks a public view, called by the user as ``qvx.<name>(df, ...)``.

    Called outside the interface (no ``hobrick=`` and no ``parent_tabs=``), the view
    is an output of the cell that calls it (``quorvex.cell_outputs.view_of_a_cell``),
    closed when that cell runs again, and a view with column buttons (the views it
    holds too) gets a ``quorvex.viz.SummaryBelow`` as its tab section, which shows a
    clicked column's summary below the view. A view of a whole frame given a Series
    shows a notice that says so (``plot`` shows a Series as the frame of its column)."""

    @functools.wraps(view)
    def wrapper(*args, **kwargs):
        if kwargs.get("parent_tabs") is not None or kwargs.get("hobrick") is not None:
            return view(*args, **kwargs)
        from quorvex.cell_outputs import view_of_a_cell

        if view.__name__ != "plot" and isinstance(args[0] if args else kwargs.get("df"), pd.Series):
            return view_of_a_cell(lambda: _series_given_notice(view.__name__))

        if not _shows_column_buttons(view, args, kwargs):
            return view_of_a_cell(lambda: view(*args, **kwargs))
        from quorvex.viz import SummaryBelow

        def build():
            section = SummaryBelow(args[0] if args else kwargs.get("df"))
            result = view(*args, **{**kwargs, "parent_tabs": section})
            if isinstance(result, widgets.Box):
                section.host = result
            return result

        return view_of_a_cell(build)

    wrapper.user_exposed = True
    return wrapper


EMPTY_FRAME_MESSAGE = "The data frame has no rows or no columns, so there is nothing to show."


def catch_empty_df(view):
    """The view runs only for a frame with rows and columns; otherwise a notice is shown."""

    @functools.wraps(view)
    def wrapper(df, *args, **kwargs):
        shape = getattr(df, "shape", None)
        if shape is not None and (shape[0] == 0 or (len(shape) > 1 and shape[1] == 0)):
            from quorvex.helper import notification

            return notification(EMPTY_FRAME_MESSAGE, type="info")
        return view(df, *args, **kwargs)

    return wrapper


def log_function(view):
    """Records the call in the usage log; passes the result on."""

    @functools.wraps(view)
    def wrapper(*args, **kwargs):
        from quorvex.helper import log_view

        log_view("exploratory views", "function call", view.__name__)
        return view(*args, **kwargs)

    return wrapper


def maybe_show_notifications(view):
    """Room for notices around a view; passes the result on."""

    @functools.wraps(view)
    def wrapper(*args, **kwargs):
        return view(*args, **kwargs)

    return wrapper


# ---------------------------------------------------------------- embeddables


class Embeddable(widgets.VBox):
    """A widget filled by ``init_embeddable(*args, **kwargs)`` at construction.

    ``set_content(*widgets)`` replaces what it shows; ``loading`` is its loading
    indicator. A failure of ``init_embeddable`` shows an error notice, and the
    exception goes on (to the caller, or to the background worker).
    """

    def __init__(self, *args, **kwargs):
        super().__init__()
        self.add_class("quorvex-embeddable")
        self.loading = get_loading_widget()
        self.set_content(self.loading)
        self._start(args, kwargs)

    def _start(self, args, kwargs):
        self._init_guarded(args, kwargs)

    def _init_guarded(self, args, kwargs):
        try:
            with _building_view_of(args, kwargs):
                self.init_embeddable(*args, **kwargs)
        except BaseException as exc:  # the kernel's Interrupt ending the job too
            self.set_content(_error_widget(exc))
            raise

    def init_embeddable(self, *args, **kwargs):
        raise NotImplementedError

    def set_content(self, *widgets_):
        """Show ``widgets_``; what the view showed before and shows no more (a progress bar)
        closes, but what it keeps in its attributes (its loading indicator)."""
        from quorvex.helper.replaced import replace_children

        replace_children(self, [w for w in widgets_ if w is not None])


class AsyncEmbeddable(Embeddable):
    """An ``Embeddable`` whose ``init_embeddable`` runs later, away from the caller."""

    def _start(self, args, kwargs):
        _fill_later(self, lambda embeddable: embeddable._init_guarded(args, kwargs))


# ---------------------------------------------------------------- reducers


class ColumnsReducer(widgets.VBox):
    """Limits a frame to at most ``max_columns`` columns before a view renders them.

    With no more columns than that, every column is rendered at once. Otherwise
    the first ``max_columns`` are, and a list lets the user choose others; the
    "Show" button renders the new choice. ``on_render(columns)`` returns the
    widget shown below. With ``render_content_after_init=False`` nothing is
    rendered until the user asks: a line beside the button says so until then.
    """

    def __init__(self, df=None, max_columns=100, on_render=None, columns_name="columns",
                 render_content_after_init=True, **kwargs):
        super().__init__()
        self.add_class("quorvex-columns-reducer")
        self.df = df
        self.max_columns = max_columns
        self.on_render = on_render
        self.columns_name = columns_name
        self.outlet = widgets.VBox()
        all_columns = list(df.columns)
        self.selection = all_columns[:max_columns]
        controls = []
        self.next_step = None
        if len(all_columns) > max_columns or not render_content_after_init:
            from quorvex.widgets import Button, Multiselect

            self.note = widgets.HTML(
                f"The frame has {len(all_columns):,} {html.escape(str(columns_name))}; "
                f"at most {max_columns:,} are shown at once."
            )
            self.select = Multiselect(options=all_columns, value=self.selection,
                                      placeholder="Choose " + str(columns_name))
            self.button = Button("Show", style="primary", icon="play", on_click=lambda _: self.render_selection())
            self.button.add_class("quorvex-columns-reducer-show")
            action = [self.button]
            if not render_content_after_init:
                # nothing shows below until the user asks: say what the button does
                self.next_step = widgets.HTML(
                    f"Nothing is computed yet: press <b>Show</b> to compute this view for the chosen "
                    f"{html.escape(str(columns_name))} (on many columns it takes a while)."
                )
                self.next_step.add_class("quorvex-columns-reducer-next-step")
                action.append(self.next_step)
            controls = [self.note] if len(all_columns) > max_columns else []
            controls += [self.select, widgets.HBox(action, layout=widgets.Layout(align_items="center"))]
        self.children = [*controls, self.outlet]
        if render_content_after_init:
            self.render_selection(self.selection)

    def render_selection(self, columns=None):
        if columns is None:
            columns = self.select.value
        columns = list(columns)
        notes = []
        if len(columns) > self.max_columns:
            from quorvex.helper import notification

            notes.append(notification(f"Only the first {self.max_columns} chosen columns are shown.", type="warning"))
            columns = columns[: self.max_columns]
        self.selection = columns
        if self.next_step is not None:
            self.next_step.value = ""  # shown: the button now shows another choice
        from quorvex.helper.replaced import replace_children

        # what the columns chosen before showed closes
        replace_children(self.outlet, [*notes, *_children_of(self.on_render(columns))], keep=(self,))


class RowsSampler(widgets.VBox):
    """Hands ``on_render`` at most ``max_rows`` rows: a random sample (seeded by the
    option "global.random_seed") when the frame is longer, with a notice.

    ``complete(sample)``, where given, gives the rows the view needs of a sample (with
    rows that hold a constant column's value, which may be more than ``max_rows``); the
    notice counts the rows that ``on_render`` gets."""

    def __init__(self, df=None, max_rows=10000, on_render=None, notification_text=None, complete=None, **kwargs):
        super().__init__()
        self.add_class("quorvex-rows-sampler")
        self.sampled = len(df) > max_rows
        children = []
        if self.sampled:
            from quorvex.config import get_option
            from quorvex.helper import notification

            df = df.sample(n=max_rows, random_state=get_option("global.random_seed"))
            if complete is not None:
                df = complete(df)
            rows = f"{len(df):,} row" + ("" if len(df) == 1 else "s")
            text = notification_text or f"This view shows a random sample of {rows}."
            children.append(notification(text, type="info"))
        self.df = df
        self.children = [*children, *_children_of(on_render(df))]


# ---------------------------------------------------------------- lazy widgets


def new_lazy_widget_decorator(view, *args, **kwargs):
    """A lazy pair: a placeholder box, and a loader that fills it with ``view(*args, **kwargs)``.

    The loader runs when the user opens the page (a tab, an accordion's page, a toggle),
    and what it makes belongs to the tab of the view being built now, which closes it
    with the rest of the view. A load that the kernel's Interrupt stops has the page say so
    (``LAZY_STOPPED_MESSAGE``); the page is still to be loaded, and the loader runs again
    when the user opens it again."""
    from quorvex.helper.gui_outlets import saying_if_stopped, stopped_notice
    from quorvex.helper.replaced import replace_children

    placeholder = widgets.VBox()
    placeholder.add_class("quorvex-lazy-widget")

    def say(exc):
        replace_children(placeholder, [stopped_notice(LAZY_STOPPED_MESSAGE, exc)])

    @_for_the_tab_of_now
    def load():
        with saying_if_stopped(say):
            replace_children(placeholder, _children_of(view(*args, **kwargs)))  # a notice that it stopped closes

    return placeholder, load


def lazy_widget_old(view, args, kwargs):
    """The lazy pair of ``view(*args, **kwargs)``, arguments given as a tuple and a dict."""
    return new_lazy_widget_decorator(view, *args, **kwargs)


class _DeferredModule:
    """Stands for a module that is imported at its first use."""

    def __init__(self, name):
        self._name = name

    def __getattr__(self, attribute):
        import importlib

        return getattr(importlib.import_module(self._name), attribute)

    def __repr__(self):
        return f"<deferred module {self._name!r}>"
