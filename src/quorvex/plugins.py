"""The faces under which quorvex offers its bases to plugin authors.

- ``TransformationPlugin`` is ``quorvex.helper.seldane.Transformation`` itself and
  ``LoaderPlugin`` is ``Loader`` (taken lazily, at first access).
- ``DF_OLD``, ``DF_NEW``: the code placeholders of ``quorvex.helper``.
- ``Text``, ``Singleselect``, ``Multiselect``: the widgets of ``quorvex.widgets``.

A plugin derives from one of the two classes, gives the class attributes ``name``
and ``description``, and is found by the package among their subclasses:
``get_transformation_plugins()`` and ``get_loader_plugins()`` list them, each plugin
(known by its module and qualified name) once, as its newest definition, so a notebook
cell that defines a plugin may run again; ``labelled`` gives the labels under which
the interface offers them.
"""

import sys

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


# The ``name`` of bases that only stand for their subclasses; they are not offered.
ABSTRACT_NAME = "TO BE OVERRIDEN"


def _base(name):
    return globals()[name] if name in globals() else __getattr__(name)


def _all_subclasses(cls):
    """Every subclass of ``cls`` at any depth, once each, depth first; siblings in the
    order in which they were defined."""
    found, seen = [], set()

    def walk(klass):
        for subclass in type.__subclasses__(klass):
            if subclass not in seen:
                seen.add(subclass)
                found.append(subclass)
                walk(subclass)

    walk(cls)
    return found


def _identity(cls):
    """What makes two classes the same plugin: their module and qualified name, by which
    pickle finds a class as well."""
    return cls.__module__, cls.__qualname__


def _definition_named(module_name, qualname):
    """The object that ``module_name`` and ``qualname`` reach now (a notebook's namespace
    is the module ``__main__``), or None."""
    module = sys.modules.get(module_name) if isinstance(module_name, str) else None
    if module is None or not isinstance(qualname, str) or "<locals>" in qualname:
        return None
    value = module
    try:
        for part in qualname.split("."):
            value = getattr(value, part)
    except Exception:
        return None
    return value


def _newest_definitions(classes):
    """Each plugin of ``classes`` (in the order found) once, as its newest definition.

    A cell that defines a class and runs again makes a new class under the same module
    and qualified name, while the old one lives on until it is collected (or as long as
    anything holds it). The newest definition is the one that the name reaches now; a
    name that reaches another class of that name which is not among ``classes`` means
    the newest definition is no such class any more, and the plugin is left out. Where
    the name reaches no class of its own (a class made inside a function, a name bound
    to something else) the one defined last counts."""
    groups = {}
    for cls in classes:
        groups.setdefault(_identity(cls), []).append(cls)
    newest = []
    for key, definitions in groups.items():
        current = _definition_named(*key)
        if isinstance(current, type) and _identity(current) == key:
            if any(current is cls for cls in definitions):
                newest.append(current)
        else:
            newest.append(definitions[-1])
    return newest


def _names_itself(cls):
    name = vars(cls).get("name")
    return isinstance(name, str) and bool(name.strip()) and name != ABSTRACT_NAME


def _plugins(base_name):
    return [cls for cls in _newest_definitions(_all_subclasses(_base(base_name))) if _names_itself(cls)]


def get_transformation_plugins():
    """The transformation plugins: the subclasses of ``TransformationPlugin`` that set a
    ``name`` of their own, each once, as its newest definition."""
    return _plugins("TransformationPlugin")


def get_loader_plugins():
    """The loader plugins: the subclasses of ``LoaderPlugin`` that set a ``name`` of their
    own, each once, as its newest definition."""
    return _plugins("LoaderPlugin")


def newest_definition(cls):
    """The newest definition of the plugin that ``cls`` is a definition of (``cls``
    itself when it is the newest, or no plugin)."""
    for base_name in _LAZY:
        base = _base(base_name)
        if isinstance(cls, type) and issubclass(cls, base) and cls is not base:
            key = _identity(cls)
            for plugin in _newest_definitions(_all_subclasses(base)):
                if _identity(plugin) == key:
                    return plugin
    return cls


def labelled(plugins, taken=()):
    """(label, class) pairs of ``plugins``, each label different from every other and from
    the labels in ``taken`` (those of the system's own entries in the same picker).

    A plugin is labelled by its ``name`` when no other plugin and no label in ``taken``
    has that name; otherwise its class name is added, with the module where that is
    shared by another plugin of the name. A label made so gives way to every plugin's own
    name, to ``taken`` and to the labels made for the plugins before it: it falls back
    to the module and class name, then to a count. So the labels depend only on the
    plugins, their order and ``taken``, and stay the same at every refresh."""
    taken = set(taken)
    by_name = {}
    for cls in plugins:
        by_name.setdefault(cls.name, []).append(cls)

    def own_label(cls):
        return len(by_name[cls.name]) == 1 and cls.name not in taken

    used = taken | {cls.name for cls in plugins if own_label(cls)}
    entries = []
    for cls in plugins:
        if own_label(cls):
            entries.append((cls.name, cls))
            continue
        qualified = f"{cls.name} ({cls.__module__}.{cls.__qualname__})"
        namesakes = by_name[cls.name]
        candidates = [qualified]
        if sum(other.__qualname__ == cls.__qualname__ for other in namesakes) == 1:
            candidates.insert(0, f"{cls.name} ({cls.__qualname__})")
        label = next((candidate for candidate in candidates if candidate not in used), None)
        count = 2
        while label is None:
            numbered = f"{qualified} ({count})"
            label = None if numbered in used else numbered
            count += 1
        used.add(label)
        entries.append((label, cls))
    return entries
