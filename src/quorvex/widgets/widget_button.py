"""Buttons: ``Button``, ``CloseButton`` and ``CopyButton``."""

import html

import ipywidgets as widgets

from quorvex.widgets.widget_core import Callbacks, _KitWidget, user_event

__all__ = ["Button", "CloseButton", "CopyButton"]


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
