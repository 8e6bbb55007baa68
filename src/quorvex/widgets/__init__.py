"""The widget kit of quorvex.

Every object here is an ipywidgets widget that can be placed among the children
of a ``VBox``/``HBox``. Rules shared by the kit:

- A callback given as ``on_click=``, ``on_change=`` or ``on_submit=``, or
  registered later with the method of the same name, is called with the widget
  as its only argument. Every registered callback runs, in registration order.
- ``on_change`` fires whenever the value changes, whether the user changed it or
  the program assigned it; assigning an equal value fires nothing.
- An exception of a callback run for a user event (a click, a typed value) is
  shown as a traceback and logged, and the remaining callbacks still run. An
  exception of a callback run by the program (``widget.value = ...``,
  ``button.click()``) propagates to the program.
- ``add_class`` returns the widget itself; ``css_classes=[...]`` adds classes at
  construction. Width tokens: "xxs", "xs", "sm", "md", "lg", "xl", "xxl".

The CSS classes the kit and the interface use are defined by ``STYLE_SHEET``,
which every ``BrowserCheck`` (the first child of each tab section) and every
standalone window carries, and which ``inject_style_sheet()`` displays once.
"""

import contextlib
import html
import threading

import ipywidgets as widgets
from traitlets import Unicode

__all__ = [
    "STYLE_SHEET",
    "style_sheet_widget",
    "inject_style_sheet",
    "Callbacks",
    "Button",
    "Text",
    "Singleselect",
    "Multiselect",
    "Tab",
    "BrowserCheck",
    "FocusBox",
    "VSpace",
    "Notification",
    "notification",
    "CopyButton",
    "CloseButton",
    "QvxAutocompleteTextV0",
    "QvxAutocompleteTextV1",
]

WIDTHS = {
    "xxs": "60px",
    "xs": "100px",
    "sm": "150px",
    "md": "220px",
    "lg": "320px",
    "xl": "480px",
    "xxl": "640px",
}

SPACES = {"xs": "4px", "sm": "8px", "md": "16px", "lg": "24px", "xl": "32px", "xxl": "48px", "xxxl": "64px"}

STYLE_SHEET = """
.quorvex-hidden { display: none !important; }
.quorvex-ui { width: 100%; overflow: visible; }
.quorvex-tab-header { flex-wrap: wrap; gap: 2px; margin-bottom: 6px;
  border-bottom: 1px solid var(--jp-border-color2, #e0e0e0); }
.quorvex-tab { align-items: center; border: 1px solid transparent; border-bottom: none;
  border-radius: 4px 4px 0 0; margin: 0; }
.quorvex-tab .jupyter-button { background: transparent; box-shadow: none; margin: 0; width: auto; }
.quorvex-tab .quorvex-tab-title { max-width: 240px; overflow: hidden; text-overflow: ellipsis; }
.quorvex-tab .quorvex-tab-close { width: 28px; padding: 0; color: var(--jp-ui-font-color2, #777); }
.quorvex-tab-active { border-color: var(--jp-border-color2, #e0e0e0);
  background: var(--jp-layout-color1, #fff); box-shadow: inset 0 2px 0 var(--jp-brand-color1, #1976d2); }
.quorvex-tab-active .quorvex-tab-title { font-weight: bold; }
.quorvex-min-height-for-tab-viewables { min-height: 380px; }
.quorvex-overflow-visible, .quorvex-overflow-visible > .widget-box { overflow: visible !important; }
.quorvex-output-wrap-text pre { white-space: pre-wrap !important; word-break: break-word; }
.quorvex-checkbox { width: auto; }
.quorvex-checkbox .widget-label-basic { white-space: nowrap; }
.quorvex-glimpse-table, .quorvex-pivot-html { overflow: auto; max-width: 100%; }
.quorvex-glimpse-table table, .quorvex-pivot-html table { border-collapse: collapse; font-size: var(--jp-ui-font-size1, 13px); }
.quorvex-glimpse-table td, .quorvex-glimpse-table th, .quorvex-pivot-html td, .quorvex-pivot-html th {
  padding: 2px 8px; border-bottom: 1px solid var(--jp-border-color3, #eee); text-align: right; }
.quorvex-new-column-name input { font-weight: bold; }
.quorvex-button-secondary-outline { background: transparent !important;
  border: 1px solid var(--jp-brand-color1, #1976d2) !important; color: var(--jp-brand-color1, #1976d2) !important; }
.quorvex-show-ui-button { font-weight: bold; }
.quorvex-link { background: none !important; border: none !important; box-shadow: none !important;
  color: var(--jp-content-link-color, #1976d2) !important; cursor: pointer; text-decoration: underline;
  padding: 0 2px; width: auto; }
.quorvex-notification { padding: 6px 10px; margin: 4px 0; border-radius: 3px; border-left: 4px solid;
  line-height: 1.4; white-space: normal; }
.quorvex-notification-hint { border-color: var(--jp-border-color1, #bdbdbd); background: var(--jp-layout-color2, #f5f5f5); }
.quorvex-notification-info { border-color: #1976d2; background: rgba(25, 118, 210, 0.08); }
.quorvex-notification-warning { border-color: #f0ad4e; background: rgba(240, 173, 78, 0.12); }
.quorvex-notification-error { border-color: #d32f2f; background: rgba(211, 47, 47, 0.08); }
.quorvex-focus-box { padding: 8px 12px; border: 1px solid var(--jp-border-color2, #e0e0e0); border-radius: 4px; }
.quorvex-focus-box code { white-space: pre-wrap; }
.quorvex-window { width: 100%; }
.quorvex-window-header { align-items: center; }
.quorvex-window-title { font-weight: bold; font-size: var(--jp-ui-font-size2, 14px); }
.quorvex-window-control { width: 32px; padding: 0; }
.quorvex-loader { display: flex; align-items: center; gap: 8px; padding: 6px 0; color: var(--jp-ui-font-color2, #666); }
.quorvex-spinner { width: 14px; height: 14px; border: 2px solid var(--jp-border-color2, #ccc);
  border-top-color: var(--jp-brand-color1, #1976d2); border-radius: 50%; animation: quorvex-spin 0.8s linear infinite; }
@keyframes quorvex-spin { to { transform: rotate(360deg); } }
.quorvex-error-modal { border: 1px solid #d32f2f; border-radius: 4px; padding: 4px 8px; margin: 6px 0;
  background: var(--jp-layout-color1, #fff); box-shadow: 0 2px 6px rgba(0, 0, 0, 0.15); }
.quorvex-error-modal pre { white-space: pre-wrap; max-height: 240px; overflow: auto; }
.quorvex-copy-button { align-items: center; }
.quorvex-close-button { width: 32px; padding: 0; }
.quorvex-multiselect-hint { color: var(--jp-ui-font-color2, #777); font-size: var(--jp-ui-font-size0, 11px); }
.quorvex-wrangler { width: 100%; min-width: 0; gap: 6px; color: var(--jp-ui-font-color1, #212121); }
.quorvex-wrangler .widget-box, .quorvex-wrangler .widget-inline-hbox { min-width: 0; }
.quorvex-wrangler-header { flex-wrap: wrap; align-items: baseline; gap: 4px 16px; padding: 4px 8px;
  border-radius: 4px; background: var(--jp-layout-color2, #eee); }
.quorvex-wrangler-shape { font-size: var(--jp-ui-font-size2, 14px); }
.quorvex-wrangler-steps { color: var(--jp-ui-font-color2, #616161); }
.quorvex-wrangler-toolbar, .quorvex-wrangler .weftpane-toolbar, .quorvex-wrangler .weftpane-pager {
  flex-wrap: wrap; align-items: center; gap: 4px; }
.quorvex-wrangler-toolbar > *, .quorvex-wrangler .weftpane-toolbar > * { margin: 0; max-width: 100%; }
.quorvex-wrangler-toolbar .jupyter-button, .quorvex-wrangler .weftpane-toolbar .jupyter-button { width: auto; padding: 0 12px; }
.quorvex-wrangler-main { flex-wrap: wrap; align-items: flex-start; gap: 8px; width: 100%; }
.quorvex-wrangler-frame-box { flex: 1 1 420px; min-width: 0; max-width: 100%; overflow: hidden; }
.quorvex-wrangler-side-window { flex: 0 1 400px; width: auto; min-width: 280px; max-width: 100%; padding: 4px 8px;
  border: 1px solid var(--jp-border-color2, #e0e0e0); border-radius: 4px; background: var(--jp-layout-color1, #fff); }
.quorvex-wrangler-side-window .widget-inline-hbox { max-width: 100%; }
.quorvex-wrangler-side-window .widget-inline-hbox input, .quorvex-wrangler-side-window .widget-inline-hbox select {
  min-width: 0; }
.quorvex-wrangler-frame { width: 100%; }
.quorvex-wrangler-panel { width: auto; max-width: 100%; }
.quorvex-wrangler-panel .lm-AccordionPanel-title, .quorvex-wrangler-panel .p-Accordion-title {
  font-weight: bold; }
.quorvex-live-code pre, .quorvex-wrangler-panel pre { margin: 0; padding: 6px 8px; max-width: 100%; overflow: auto;
  max-height: 320px; background: var(--jp-cell-editor-background, #f7f7f7); color: var(--jp-content-font-color1, #212121);
  border: 1px solid var(--jp-cell-editor-border-color, #e0e0e0); border-radius: 3px;
  font-family: var(--jp-code-font-family, monospace); font-size: var(--jp-code-font-size, 13px); }
.quorvex-grouped-select { display: flex; flex-direction: column; min-width: 0; max-width: 100%; }
.quorvex-grouped-select-row { display: flex; flex-wrap: wrap; align-items: center; gap: 4px; }
.quorvex-grouped-select-field { display: flex; align-items: center; gap: 4px; width: auto; max-width: 100%;
  height: var(--jp-widgets-inline-height, 28px); }
.quorvex-grouped-select-label { color: var(--jp-ui-font-color1, #212121); font-size: var(--jp-widgets-font-size, 13px);
  white-space: nowrap; }
.quorvex-grouped-select input { height: var(--jp-widgets-inline-height, 28px); box-sizing: border-box; max-width: 100%;
  color: var(--jp-widgets-input-color, #212121); background: var(--jp-widgets-input-background-color, #fff);
  border: var(--jp-widgets-input-border-width, 1px) solid var(--jp-widgets-input-border-color, #9e9e9e);
  font-size: var(--jp-widgets-font-size, 13px); padding: 0 6px; }
.quorvex-grouped-select-search { width: 170px; }
.quorvex-grouped-select .quorvex-grouped-select-list { flex: 0 1 250px; width: 250px; }
.quorvex-grouped-select optgroup { font-weight: bold; color: var(--jp-ui-font-color2, #616161); }
.quorvex-grouped-select option { font-weight: normal; color: var(--jp-widgets-input-color, #212121); }
.quorvex-grouped-select-note { color: var(--jp-ui-font-color2, #616161); font-size: var(--jp-ui-font-size0, 11px);
  min-height: 1em; max-width: 100%; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.quorvex-page-watcher { display: none !important; }
"""


def _style_html():
    return "<style>" + STYLE_SHEET + "</style>"


def style_sheet_widget():
    """A new widget that carries the style sheet (an ``HTML`` with a ``<style>`` element)."""
    widget = widgets.HTML(_style_html())
    widget.add_class("quorvex-style-sheet")
    return widget


_style_injected = False


def inject_style_sheet(force=False):
    """Display the style sheet once per kernel (again with ``force``)."""
    global _style_injected
    if _style_injected and not force:
        return
    from IPython.display import HTML, display

    display(HTML(_style_html()))
    _style_injected = True


# ---------------------------------------------------------------- callbacks

_event_state = threading.local()


@contextlib.contextmanager
def user_event():
    """Mark the code inside as handling an event of the user (front-end message)."""
    previous = getattr(_event_state, "active", False)
    _event_state.active = True
    try:
        yield
    finally:
        _event_state.active = previous


def _is_user_event():
    return getattr(_event_state, "active", False)


def _report_callback_error(widget, callback, exc):
    try:
        from quorvex.helper.utils import log_error

        log_error("catched error", widget, "widget callback " + getattr(callback, "__qualname__", repr(callback)), error=exc)
    except Exception:
        pass
    try:
        from IPython import get_ipython

        shell = get_ipython()
    except Exception:
        shell = None
    if shell is not None:
        shell.showtraceback((type(exc), exc, exc.__traceback__))
    else:
        import sys
        import traceback

        traceback.print_exception(type(exc), exc, exc.__traceback__, file=sys.stderr)


class Callbacks:
    """The callbacks of one event, called in registration order with the widget."""

    def __init__(self):
        self._callbacks = []

    def register(self, callback, remove=False):
        if remove:
            if callback in self._callbacks:
                self._callbacks.remove(callback)
        elif callback is not None:
            self._callbacks.append(callback)

    def __len__(self):
        return len(self._callbacks)

    def __call__(self, widget):
        for callback in list(self._callbacks):
            if _is_user_event():
                try:
                    callback(widget)
                except Exception as exc:
                    _report_callback_error(widget, callback, exc)
            else:
                callback(widget)


class _KitWidget:
    """Shared behaviour of kit widgets (mixed in before the ipywidgets class)."""

    def _kit_setup(self, css_classes=None):
        for css_class in css_classes or ():
            self.add_class(css_class)

    def add_class(self, className):
        super().add_class(className)
        return self

    def remove_class(self, className):
        super().remove_class(className)
        return self

    def set_state(self, sync_data):
        # state from the front end: the user changed something
        with user_event():
            super().set_state(sync_data)


def _width(token):
    if token is None:
        return None
    return WIDTHS.get(token, token)


def _focus_soon(widget):
    """Ask the front end to focus the widget once its view exists (only in a kernel)."""
    try:
        from IPython import get_ipython

        shell = get_ipython()
        if shell is None or getattr(shell, "kernel", None) is None:
            return
        timer = threading.Timer(0.6, lambda: widget.focus())
        timer.daemon = True
        timer.start()
    except Exception:
        pass


def _same(a, b):
    """Value equality for choices: identity, or ``==`` giving a plain truth; bools only equal bools."""
    if a is b:
        return True
    if a is None or b is None:
        return False
    if isinstance(a, bool) != isinstance(b, bool):
        return False
    try:
        result = a == b
    except Exception:
        return False
    if isinstance(result, bool):
        return result
    if getattr(result, "shape", None) == ():
        return bool(result)
    return False


# ---------------------------------------------------------------- Button


class Button(_KitWidget, widgets.Button):
    """A button: ``Button("Label", style="primary", icon="refresh", on_click=callback)``.

    ``style`` is a token, "primary" or "secondary" (kept as ``style_token``): it
    sets ``button_style`` ("primary" for primary) and the CSS class
    "quorvex-button-<token>". The label is the first positional argument or
    ``description=`` and can be reassigned through ``description``.
    """

    def __init__(
        self,
        label=None,
        *,
        description=None,
        style=None,
        icon=None,
        css_classes=None,
        layout=None,
        on_click=None,
        tooltip=None,
        **kwargs,
    ):
        if description is None:
            description = "" if label is None else str(label)
        if style is not None and not isinstance(style, str):
            kwargs["style"] = style
            style = None
        if icon is not None:
            kwargs["icon"] = icon
        if layout is not None:
            kwargs["layout"] = layout
        if tooltip is not None:
            kwargs["tooltip"] = tooltip
        super().__init__(description=description, **kwargs)
        self._click_callbacks = Callbacks()
        self.style_token = style
        if style == "primary":
            self.button_style = "primary"
        if style:
            self.add_class("quorvex-button-" + style)
        self._kit_setup(css_classes)
        if on_click is not None:
            self.on_click(on_click)

    def on_click(self, callback, remove=False):
        """Register ``callback(button)`` for clicks (``remove=True`` takes it out)."""
        self._click_callbacks.register(callback, remove=remove)

    def click(self):
        """Click the button from code: runs every click callback in order."""
        self._click_callbacks(self)

    def _handle_button_msg(self, _, content, buffers):
        if content.get("event", "") == "click":
            with user_event():
                self.click()


class CloseButton(Button):
    """A small delete button: ``CloseButton(on_click=callback)``."""

    def __init__(self, *, on_click=None, css_classes=None, **kwargs):
        kwargs.setdefault("icon", "trash")
        kwargs.setdefault("tooltip", "Remove")
        super().__init__(on_click=on_click, css_classes=["quorvex-close-button", *(css_classes or ())], **kwargs)


# ---------------------------------------------------------------- text inputs


class _TextValue(Unicode):
    """A text trait that stores None as "" and other values as their ``str``."""

    def validate(self, obj, value):
        if value is None:
            value = ""
        elif not isinstance(value, str):
            value = str(value)
        return super().validate(obj, value)


class _TextBehaviour(_KitWidget):
    """``value`` (always a str: None becomes ""), ``on_change``, ``on_submit``, ``execute``."""

    def _text_setup(self, *, width, description, focus_after_init, css_classes, execute, on_change, on_submit):
        self._change_callbacks = Callbacks()
        self._submit_callbacks = Callbacks()
        self.execute_target = execute
        if description:
            self.style.description_width = "initial"
        token_width = _width(width)
        if token_width is not None:
            if description:
                self.layout.width = f"calc({token_width} + {len(str(description)) * 7 + 16}px)"
            else:
                self.layout.width = token_width
        self._kit_setup(css_classes)
        self.observe(self._value_did_change, "value")
        if on_change is not None:
            self.on_change(on_change)
        if on_submit is not None:
            self.on_submit(on_submit)
        if focus_after_init:
            _focus_soon(self)

    def _coerce_text(self, value):
        if value is None:
            return ""
        if not isinstance(value, str):
            return str(value)
        return value

    def _value_did_change(self, change):
        self._change_callbacks(self)

    def on_change(self, callback, remove=False):
        """Register ``callback(widget)`` for every change of ``value``."""
        self._change_callbacks.register(callback, remove=remove)

    def on_submit(self, callback, remove=False):
        """Register ``callback(widget)`` for Enter in the field."""
        self._submit_callbacks.register(callback, remove=remove)

    def submit(self):
        """Submit from code: the submit callbacks in order, then ``execute.execute()`` when given."""
        self._submit_callbacks(self)
        if self.execute_target is not None:
            self.execute_target.execute()

    def _handle_string_msg(self, _, content, buffers):
        if content.get("event", "") == "submit":
            with user_event():
                self.submit()


class Text(_TextBehaviour, widgets.Text):
    """A one-line text input.

    ``Text(value="", placeholder="", description="Label", width="lg",
    focus_after_init=False, css_classes=[...], execute=transformation,
    on_change=callback, on_submit=callback)``. Enter runs the ``on_submit``
    callbacks and then ``execute.execute()`` of the transformation or loader given
    as ``execute``. Assigning None to ``value`` stores "".
    """

    def __init__(
        self,
        value="",
        *,
        placeholder="",
        description="",
        width=None,
        focus_after_init=False,
        css_classes=None,
        execute=None,
        on_change=None,
        on_submit=None,
        **kwargs,
    ):
        super().__init__(
            value=self._coerce_text(value),
            placeholder=placeholder or "",
            description=description or "",
            **kwargs,
        )
        self._text_setup(
            width=width,
            description=description,
            focus_after_init=focus_after_init,
            css_classes=css_classes,
            execute=execute,
            on_change=on_change,
            on_submit=on_submit,
        )

    value = _TextValue(help="String value").tag(sync=True)


def _completion_options(names, limit=500):
    seen, options = set(), []
    for name in names:
        text = str(name)
        if text and text not in seen:
            seen.add(text)
            options.append(text)
            if len(options) >= limit:
                break
    return tuple(options)


class _AutocompleteText(_TextBehaviour, widgets.Combobox):
    def _autocomplete_setup(self, value, placeholder, names, width, focus_after_init, css_classes, execute, on_change, on_submit, kwargs):
        widgets.Combobox.__init__(
            self,
            value=self._coerce_text(value),
            placeholder=placeholder or "",
            options=_completion_options(names),
            ensure_option=False,
            **kwargs,
        )
        self.add_class("quorvex-autocomplete-text")
        self._text_setup(
            width=width or "xl",
            description="",
            focus_after_init=focus_after_init,
            css_classes=css_classes,
            execute=execute,
            on_change=on_change,
            on_submit=on_submit,
        )

    value = _TextValue(help="String value").tag(sync=True)


class QvxAutocompleteTextV0(_AutocompleteText):
    """A code input that offers the names of the namespace and the column names.

    ``QvxAutocompleteTextV0(placeholder="Enter Python code", show_symbol_completions=True,
    symbols=namespace, column_names=[...], focus_after_init=True)``; ``.value``,
    ``.on_submit(callback)``, ``.on_change(callback)``.
    """

    def __init__(
        self,
        value="",
        *,
        placeholder="",
        show_symbol_completions=False,
        symbols=None,
        column_names=None,
        focus_after_init=False,
        width=None,
        css_classes=None,
        execute=None,
        on_change=None,
        on_submit=None,
        **kwargs,
    ):
        self.column_names = column_names if column_names is not None else []
        self.symbols = symbols if symbols is not None else {}
        self.show_symbol_completions = show_symbol_completions
        names = list(self.column_names)
        if show_symbol_completions:
            names += [name for name in list(self.symbols) if isinstance(name, str) and not name.startswith("_")]
        self._autocomplete_setup(value, placeholder, names, width, focus_after_init, css_classes, execute, on_change, on_submit, kwargs)


class QvxAutocompleteTextV1(_AutocompleteText):
    """A formula input that offers the column names: ``QvxAutocompleteTextV1(column_names=[...])``."""

    def __init__(
        self,
        value="",
        *,
        column_names=None,
        placeholder="",
        focus_after_init=False,
        width=None,
        css_classes=None,
        execute=None,
        on_change=None,
        on_submit=None,
        **kwargs,
    ):
        self.column_names = column_names if column_names is not None else []
        self._autocomplete_setup(
            value, placeholder, list(self.column_names), width, focus_after_init, css_classes, execute, on_change, on_submit, kwargs
        )


# ---------------------------------------------------------------- selects


def _normalize_options(options):
    """Options as a list of (label, value) pairs.

    Accepted: plain values, (label, value) pairs, dicts with "label" and "value"
    (and optionally "description"), a mapping {label: value}, a pandas Index.
    """
    if options is None:
        return []
    if isinstance(options, dict):
        return [(str(label), value) for label, value in options.items()]
    pairs = []
    for option in list(options):
        if isinstance(option, dict) and "value" in option:
            pairs.append((str(option.get("label", option["value"])), option["value"]))
        elif isinstance(option, (tuple, list)) and len(option) == 2:
            pairs.append((str(option[0]), option[1]))
        else:
            pairs.append((str(option), option))
    return pairs


class _InnerDropdown(_KitWidget, widgets.Dropdown):
    pass


class _InnerSelectMultiple(_KitWidget, widgets.SelectMultiple):
    pass


_NO_CHOICE = -1
_KEPT_VALUE = -2


class _Select(_KitWidget):
    """What both selects share: options given as values, (label, value) pairs or
    dicts, replaceable at any time, and the callbacks of value changes."""

    def _select_setup(self, options, placeholder):
        self._change_callbacks = Callbacks()
        self._syncing = False
        self.placeholder = placeholder
        self._options_given = options
        self._pairs = _normalize_options(options)

    @property
    def options(self):
        return self._options_given

    @options.setter
    def options(self, options):
        self._options_given = options
        self._pairs = _normalize_options(options)
        self._options_did_change()

    def on_change(self, callback, remove=False):
        """Register ``callback(select)`` for every change of ``value``."""
        self._change_callbacks.register(callback, remove=remove)

    def _index_of(self, value):
        for index, (_, option_value) in enumerate(self._pairs):
            if _same(option_value, value):
                return index
        return None


class Singleselect(_Select, widgets.HBox):
    """A dropdown to choose one value.

    ``Singleselect(options=[...], value=None, placeholder="Choose column", width="md",
    set_soft_value=False, focus_after_init=False, on_change=callback)``.

    - ``value`` is the chosen option's value, None while nothing is chosen.
      An option whose value is None reads as no choice; False is a real choice.
    - ``set_soft_value=True``: the select always holds an option value. Without a
      value it holds the first option's value from the start (no ``on_change`` at
      construction); assigning None takes the first option's value again.
    - A value that is not among the options is kept, reported by ``value`` and
      shown as an extra entry; replacing ``options`` never resets the value.
    - ``on_change`` fires after every change of ``value`` (user or code).
    """

    def __init__(
        self,
        options=None,
        value=None,
        *,
        placeholder=None,
        width=None,
        set_soft_value=False,
        focus_after_init=False,
        on_change=None,
        css_classes=None,
        description=None,
        **kwargs,
    ):
        super().__init__(**kwargs)
        self.add_class("quorvex-singleselect")
        self._select_setup(options, placeholder)
        self.set_soft_value = bool(set_soft_value)
        self._value = value
        if self._value is None and self.set_soft_value and self._pairs:
            self._value = self._pairs[0][1]
        dropdown_kwargs = {}
        if description:
            dropdown_kwargs = {"description": description, "style": {"description_width": "initial"}}
        self._dropdown = _InnerDropdown(**dropdown_kwargs)
        token_width = _width(width)
        if token_width is not None:
            self._dropdown.layout.width = token_width
        self._sync_dropdown()
        self._dropdown.observe(self._dropdown_did_change, "value")
        self.children = (self._dropdown,)
        self._kit_setup(css_classes)
        if on_change is not None:
            self.on_change(on_change)
        if focus_after_init:
            _focus_soon(self._dropdown)

    # -- value and options -------------------------------------------------------

    @property
    def value(self):
        return self._value

    @value.setter
    def value(self, value):
        self._set_value(value)

    def _options_did_change(self):
        self._set_value(self._value)

    @property
    def label(self):
        """The label of the chosen option (None without a choice)."""
        index = self._index_of(self._value)
        if index is None:
            return None if self._value is None else str(self._value)
        return self._pairs[index][0]

    def select(self, value):
        """Choose ``value`` as the user would (fires ``on_change`` when it changes)."""
        self.value = value

    # -- internals ---------------------------------------------------------------

    def _index_of(self, value):
        # None is no choice, even where an option's value is None
        return None if value is None else super()._index_of(value)

    def _set_value(self, value):
        if value is None and self.set_soft_value and self._pairs:
            value = self._pairs[0][1]
        changed = not _same(self._value, value)
        self._value = value
        self._sync_dropdown()
        if changed:
            self._change_callbacks(self)

    def _sync_dropdown(self):
        entries = []
        if not self.set_soft_value or not self._pairs:
            entries.append((self.placeholder or "", _NO_CHOICE))
        entries += [(label, index) for index, (label, _) in enumerate(self._pairs)]
        index = self._index_of(self._value)
        if index is None and self._value is not None:
            entries.append((str(self._value), _KEPT_VALUE))
            index = _KEPT_VALUE
        elif index is None:
            index = _NO_CHOICE if entries and entries[0][1] == _NO_CHOICE else None
        self._syncing = True
        try:
            if tuple(self._dropdown.options) != tuple(entries):
                self._dropdown.options = entries
            if self._dropdown.value != index:
                self._dropdown.value = index
        finally:
            self._syncing = False

    def _dropdown_did_change(self, change):
        if self._syncing:
            return
        index = change["new"]
        if index is None or index == _NO_CHOICE:
            value = None
        elif index == _KEPT_VALUE:
            value = self._value
        else:
            value = self._pairs[index][1]
        self._set_value(value)


class Multiselect(_Select, widgets.VBox):
    """A list to choose several values.

    ``Multiselect(options=[...], placeholder="Choose columns", width="lg",
    focus_after_init=False, on_change=callback)``.

    - ``value`` is a new list on every read, starting ``[]``. The user's choice
      reads in option order; a list assigned in code keeps its order, including
      values that are not among the options.
    - ``options`` can be replaced; the value is kept.
    - ``on_change`` fires after every change of ``value`` (user or code).
    """

    def __init__(
        self,
        options=None,
        value=None,
        *,
        placeholder=None,
        width=None,
        focus_after_init=False,
        on_change=None,
        css_classes=None,
        rows=None,
        **kwargs,
    ):
        super().__init__(**kwargs)
        self.add_class("quorvex-multiselect")
        self._select_setup(options, placeholder)
        self._rows = rows
        self._value = list(value) if value is not None else []
        self._list = _InnerSelectMultiple(tooltip=placeholder or None)
        token_width = _width(width)
        if token_width is not None:
            self._list.layout.width = token_width
        self._sync_list()
        self._list.observe(self._list_did_change, "value")
        children = [self._list]
        if placeholder:
            hint = widgets.HTML(html.escape(str(placeholder)) + " (Ctrl/Cmd-click to choose several)")
            hint.add_class("quorvex-multiselect-hint")
            children.insert(0, hint)
        self.children = tuple(children)
        self._kit_setup(css_classes)
        if on_change is not None:
            self.on_change(on_change)
        if focus_after_init:
            _focus_soon(self._list)

    @property
    def value(self):
        return list(self._value)

    @value.setter
    def value(self, value):
        self._set_value(list(value) if value is not None else [])

    def _options_did_change(self):
        self._sync_list()

    def _set_value(self, value):
        old = self._value
        changed = len(old) != len(value) or not all(_same(a, b) for a, b in zip(old, value))
        self._value = value
        self._sync_list()
        if changed:
            self._change_callbacks(self)

    def _sync_list(self):
        entries = [(label, index) for index, (label, _) in enumerate(self._pairs)]
        chosen = tuple(i for i in (self._index_of(v) for v in self._value) if i is not None)
        self._syncing = True
        try:
            if tuple(self._list.options) != tuple(entries):
                self._list.options = entries
            self._list.rows = self._rows or max(2, min(len(entries), 8))
            if tuple(self._list.value) != chosen:
                self._list.value = chosen
        finally:
            self._syncing = False

    def _list_did_change(self, change):
        if self._syncing:
            return
        indexes = sorted(change["new"])
        self._set_value([self._pairs[i][1] for i in indexes])


# ---------------------------------------------------------------- tabs and boxes


class Tab(_KitWidget, widgets.HBox):
    """The header tab of a window in a tab section.

    ``Tab(closable=False, title="")``: a title control (``on_click``) and, when
    closable, a close control (``on_close``). ``title`` can be read and set.
    The section marks the active tab with the CSS class "quorvex-tab-active".
    """

    def __init__(self, closable=False, title="", *, on_click=None, on_close=None, css_classes=None, **kwargs):
        super().__init__(**kwargs)
        self.add_class("quorvex-tab")
        self.closable = bool(closable)
        self._click_callbacks = Callbacks()
        self._close_callbacks = Callbacks()
        self._title = ""
        self._title_button = Button(css_classes=["quorvex-tab-title"], on_click=lambda _: self.click())
        children = [self._title_button]
        self._close_button = None
        if self.closable:
            self._close_button = Button(
                icon="times", tooltip="Close", css_classes=["quorvex-tab-close"], on_click=lambda _: self.click_close()
            )
            children.append(self._close_button)
        self.children = tuple(children)
        self.title = title
        self._kit_setup(css_classes)
        if on_click is not None:
            self.on_click(on_click)
        if on_close is not None:
            self.on_close(on_close)

    @property
    def title(self):
        return self._title

    @title.setter
    def title(self, title):
        self._title = "" if title is None else str(title)
        self._title_button.description = self._title or "\u2026"
        self._title_button.tooltip = self._title or None

    def set_title(self, title):
        self.title = title

    def on_click(self, callback, remove=False):
        """Register ``callback(tab)`` for a click on the tab."""
        self._click_callbacks.register(callback, remove=remove)

    def on_close(self, callback, remove=False):
        """Register ``callback(tab)`` for the close control."""
        self._close_callbacks.register(callback, remove=remove)

    def click(self):
        """Click the tab from code."""
        self._click_callbacks(self)

    def click_close(self):
        """Use the close control from code (also for tabs that show none)."""
        self._close_callbacks(self)


class BrowserCheck(_KitWidget, widgets.HTML):
    """The first child of every tab section: carries the style sheet into the page."""

    def __init__(self, tab_section=None, **kwargs):
        super().__init__(value=_style_html(), **kwargs)
        self.add_class("quorvex-browser-check")


class FocusBox(_KitWidget, widgets.VBox):
    """A framed box around a transformation's content and its Execute section: ``FocusBox([box])``."""

    def __init__(self, children=(), **kwargs):
        super().__init__(children=tuple(children), **kwargs)
        self.add_class("quorvex-focus-box")


def VSpace(size="md"):
    """A new empty widget adding vertical space: "xs", "sm", "md", "lg", "xl", "xxl" or "xxxl"."""
    if size not in SPACES:
        raise ValueError(f"Unknown space size {size!r}; use one of {', '.join(SPACES)}")
    box = widgets.Box(layout=widgets.Layout(height=SPACES[size], min_height=SPACES[size]))
    box.add_class("quorvex-vspace")
    return box


# ---------------------------------------------------------------- notification

NOTIFICATION_TYPES = ("info", "warning", "error")


class Notification(_KitWidget, widgets.HTML):
    """A message styled by its kind; ``message`` (HTML, as given) and ``type`` (None for a hint)."""

    def __init__(self, message, type=None, **kwargs):
        if type is not None and type not in NOTIFICATION_TYPES:
            raise ValueError(f"Unknown notification type {type!r}; use one of {NOTIFICATION_TYPES} or None")
        self.message = message
        self.type = type
        kind = type or "hint"
        value = f'<div class="quorvex-notification quorvex-notification-{kind}">{message}</div>'
        super().__init__(value=value, **kwargs)
        self.add_class("quorvex-notification-widget")


def notification(message, type=None, **kwargs):
    """A new widget showing the HTML ``message`` styled as "info", "warning", "error" or a hint (None)."""
    return Notification(message, type=type, **kwargs)


# ---------------------------------------------------------------- copy button

_COPY_SCRIPT = (
    "var s=this.dataset.copy;"
    "if(navigator.clipboard&amp;&amp;window.isSecureContext){navigator.clipboard.writeText(s);}"
    "else{var a=document.createElement('textarea');a.value=s;document.body.appendChild(a);"
    "a.select();document.execCommand('copy');a.remove();}"
    "var r=this.closest('.quorvex-copy-button');"
    "var b=r&amp;&amp;r.querySelector('.quorvex-copy-button-trigger');if(b){b.click();}"
)


class CopyButton(_KitWidget, widgets.HBox):
    """A button that copies ``copy_string`` to the clipboard, then runs its ``on_click`` callbacks.

    ``CopyButton(copy_string=code, style="primary", on_click=callback)``. The copy
    happens in the browser; the click then reaches the kernel through a hidden
    button, which runs the callbacks with the copy button. ``click()`` runs the
    callbacks from code.
    """

    def __init__(self, copy_string="", *, style="primary", description="Copy code", on_click=None, css_classes=None, **kwargs):
        super().__init__(**kwargs)
        self.add_class("quorvex-copy-button")
        self._click_callbacks = Callbacks()
        self.style_token = style
        self.description = description
        self._face = widgets.HTML()
        self._trigger = Button(css_classes=["quorvex-copy-button-trigger", "quorvex-hidden"], on_click=lambda _: self.click())
        self._copy_string = ""
        self.copy_string = copy_string
        self.children = (self._face, self._trigger)
        self._kit_setup(css_classes)
        if on_click is not None:
            self.on_click(on_click)

    @property
    def copy_string(self):
        return self._copy_string

    @copy_string.setter
    def copy_string(self, text):
        self._copy_string = "" if text is None else str(text)
        mod = " mod-primary" if self.style_token == "primary" else ""
        self._face.value = (
            f'<button class="jupyter-button widget-button{mod}" title="Copy to clipboard" '
            f'data-copy="{html.escape(self._copy_string, quote=True)}" onclick="{_COPY_SCRIPT}">'
            f'<i class="fa fa-copy"></i> {html.escape(str(self.description))}</button>'
        )

    def on_click(self, callback, remove=False):
        """Register ``callback(copy_button)``, run after each copy."""
        self._click_callbacks.register(callback, remove=remove)

    def click(self):
        """Run the click callbacks from code (the clipboard is the browser's)."""
        self._click_callbacks(self)
from quorvex.widgets.glimpse import GlimpseHeader, GlimpseRow  # noqa: E402  (the glimpse table rows)
from quorvex.widgets.grouped_select import GroupedSelect  # noqa: E402  (searchable drop-down of grouped options)
from quorvex.widgets.page_watchers import KeyCatcher, ResizeNudge  # noqa: E402  (keys and sizes around a widget)
