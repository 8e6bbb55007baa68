"""Text inputs: ``Text`` and the completing inputs ``QvxAutocompleteTextV0`` and ``QvxAutocompleteTextV1``."""

import ipywidgets as widgets
from traitlets import Unicode

from quorvex.widgets.widget_core import Callbacks, _focus_soon, _KitWidget, _width, set_label_width, user_event

__all__ = ["Text", "QvxAutocompleteTextV0", "QvxAutocompleteTextV1"]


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
        self._field_width = token_width
        if token_width is not None:
            if description:
                self.layout.width = f"calc({token_width} + {len(str(description)) * 7 + 16}px)"
            else:
                self.layout.width = token_width
        self._kit_setup(css_classes)
        # names the model to the page's TypedFirst, which sends what was typed before a click
        self.add_class("quorvex-model-" + self.model_id)
        self.observe(self._value_did_change, "value")
        if on_change is not None:
            self.on_change(on_change)
        if on_submit is not None:
            self.on_submit(on_submit)
        if focus_after_init:
            _focus_soon(self)

    def _label_text(self):
        return self.description

    def _set_label_width(self, label_width):
        """Give the label beside the field the width ``label_width`` (a CSS length); the
        field keeps the width it was given."""
        set_label_width(self, self._field_width, label_width)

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
    """A completing input whose form shows what it is for elsewhere (a title, a line of text
    above it): its ``label`` names it to assistive technology, not on the page."""

    def _autocomplete_setup(self, value, placeholder, label, names, width, focus_after_init, css_classes, execute, on_change, on_submit, kwargs):
        widgets.Combobox.__init__(
            self,
            value=self._coerce_text(value),
            placeholder=placeholder or "",
            description=label or "",
            options=_completion_options(names),
            ensure_option=False,
            **kwargs,
        )
        self.add_class("quorvex-autocomplete-text")
        self.add_class("quorvex-unseen-label")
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

    def _label_text(self):
        return ""  # not shown: it takes no room among the labels of a form

    def offer(self, texts):
        """Offers ``texts`` as the completions, in place of the names given at construction."""
        self.options = _completion_options(texts)


class QvxAutocompleteTextV0(_AutocompleteText):
    """A code input that offers the names of the namespace and the column names.

    ``QvxAutocompleteTextV0(placeholder="Enter Python code", show_symbol_completions=True,
    symbols=namespace, column_names=[...], focus_after_init=True)``; ``.value``,
    ``.on_submit(callback)``, ``.on_change(callback)``. Its accessible label is ``label``
    ("Python code"). It reads the names of ``symbols`` once and keeps none of its values: a
    form kept in a step's history keeps no frame alive that the user has since let go of.
    """

    def __init__(
        self,
        value="",
        *,
        placeholder="",
        label="Python code",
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
        self.show_symbol_completions = show_symbol_completions
        names = list(self.column_names)
        if show_symbol_completions:
            names += [name for name in list(symbols or ()) if isinstance(name, str) and not name.startswith("_")]
        self._autocomplete_setup(value, placeholder, label, names, width, focus_after_init, css_classes, execute, on_change, on_submit, kwargs)


class QvxAutocompleteTextV1(_AutocompleteText):
    """A formula input that offers the column names: ``QvxAutocompleteTextV1(column_names=[...])``.
    Its accessible label is ``label`` ("Column formula")."""

    def __init__(
        self,
        value="",
        *,
        column_names=None,
        placeholder="",
        label="Column formula",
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
            value, placeholder, label, list(self.column_names), width, focus_after_init, css_classes, execute, on_change, on_submit, kwargs
        )
