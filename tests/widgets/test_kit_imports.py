"""The kit sits below the helpers: no module of quorvex.widgets imports quorvex.helper,
not even inside a function, so the helpers can build on the kit without a circle."""
import ast
import pathlib

import quorvex.widgets

KIT = pathlib.Path(quorvex.widgets.__file__).parent


def imported_modules(path):
    for node in ast.walk(ast.parse(path.read_text())):
        if isinstance(node, ast.Import):
            yield from (alias.name for alias in node.names)
        elif isinstance(node, ast.ImportFrom) and node.level == 0:
            yield node.module


def test_no_kit_module_imports_the_helpers():
    offending = {
        path.name: module
        for path in sorted(KIT.glob("*.py"))
        for module in imported_modules(path)
        if module == "quorvex.helper" or module.startswith("quorvex.helper.")
    }
    assert offending == {}


def test_a_callback_error_reaches_the_usage_log_the_helpers_expose():
    from quorvex.helper import utils

    button = quorvex.widgets.Button("Go", on_click=lambda _: 1 / 0)
    button._handle_button_msg(None, {"event": "click"}, [])
    assert utils.usage_log[-1][:3] == ("log_error", "catched error", "Button")
