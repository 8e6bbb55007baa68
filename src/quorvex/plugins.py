"""The faces under which quorvex offers its bases to plugin authors.

- ``TransformationPlugin`` is ``quorvex.helper.seldane.Transformation`` itself and
  ``LoaderPlugin`` is ``Loader`` (taken lazily, at first access).
- ``DF_OLD``, ``DF_NEW``: the code placeholders of ``quorvex.helper``.
- ``Text``, ``Singleselect``, ``Multiselect``: the widgets of ``quorvex.widgets``.

A plugin derives from one of the two classes, gives the class attributes ``name``
and ``description``, and is found by the package among their subclasses.
"""

from quorvex.helper.utils import DF_NEW, DF_OLD
from quorvex.widgets import Multiselect, Singleselect, Text

_LAZY = {"TransformationPlugin": "Transformation", "LoaderPlugin": "Loader"}

__all__ = ["TransformationPlugin", "LoaderPlugin", "DF_OLD", "DF_NEW", "Text", "Singleselect", "Multiselect"]


def __getattr__(name):
    if name in _LAZY:
        from quorvex.helper import seldane

        value = getattr(seldane, _LAZY[name])
        globals()[name] = value
        return value
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__():
    return sorted(set(globals()) | set(_LAZY))


def _all_subclasses(cls):
    found, todo = [], list(cls.__subclasses__())
    while todo:
        subclass = todo.pop(0)
        if subclass not in found:
            found.append(subclass)
            todo.extend(subclass.__subclasses__())
    return found


def get_transformation_plugins():
    """The plugin classes that name themselves: subclasses of ``TransformationPlugin`` with a ``name``."""
    base = __getattr__("TransformationPlugin") if "TransformationPlugin" not in globals() else globals()["TransformationPlugin"]
    return [cls for cls in _all_subclasses(base) if isinstance(getattr(cls, "name", None), str)]


def get_loader_plugins():
    """The loader classes that name themselves: subclasses of ``LoaderPlugin`` with a ``name``."""
    base = __getattr__("LoaderPlugin") if "LoaderPlugin" not in globals() else globals()["LoaderPlugin"]
    return [cls for cls in _all_subclasses(base) if isinstance(getattr(cls, "name", None), str)]
