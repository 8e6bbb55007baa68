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
the interface offers them. A plugin is offered while the user can reach it by its
name: ``del MyPlugin`` (or binding the name to anything else) withdraws it, although
the class lives on while anything holds it. A plugin whose ``name`` cannot be read is
left out.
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
    pickle finds a class as well (as the class holds them: a metaclass's own attributes
    of these names are not used; a module that is no text is None)."""
    module = type.__dict__["__module__"].__get__(cls)
    module = str.__str__(module) if isinstance(module, str) else None
    return module, type.__dict__["__qualname__"].__get__(cls)


def _can_be_named(module_name, qualname):
    """Whether a class of ``module_name`` and ``qualname`` can be reached by that name:
    its module is imported (a notebook's namespace is the module ``__main__``) and the
    class is not made inside a function."""
    return (isinstance(module_name, str) and module_name in sys.modules
            and isinstance(qualname, str) and "<locals>" not in qualname)


def _definition_named(module_name, qualname):
    """The object that ``module_name`` and ``qualname`` reach now, or None (for a name
    that ``_can_be_named``): also when a lookup on the way raises (anything, a
    SystemExit too, but the KeyboardInterrupt by which the user stops the kernel's work)."""
    value = sys.modules[module_name]
    try:
        for part in qualname.split("."):
            value = getattr(value, part)
    except KeyboardInterrupt:
        raise
    except BaseException:
        return None
    return value


def _newest_definitions(classes):
    """Each plugin of ``classes`` (in the order found) once, as its newest definition.

    A cell that defines a class and runs again makes a new class under the same module
    and qualified name, while the old one lives on until it is collected (or as long as
    anything holds it, the picker that offers it too). The newest definition is the one
    that the name reaches now; a name that reaches no class of that name among
    ``classes`` (the name deleted, bound to something else, or to a class that is no
    plugin any more) means the user withdrew the plugin, and it is left out. Where the
    class cannot be reached by its name (one made inside a function, or in a module
    that is not imported) the one defined last counts."""
    groups = {}
    for cls in classes:
        groups.setdefault(_identity(cls), []).append(cls)
    newest = []
    for key, definitions in groups.items():
        if not _can_be_named(*key):
            newest.append(definitions[-1])
            continue
        current = _definition_named(*key)
        if any(current is cls for cls in definitions):
            newest.append(current)
    return newest


def plugin_name(cls):
    """The ``name`` under which ``cls`` is offered, as plain text; None when the class
    sets no name of its own (or the bases' placeholder), or when its name cannot be
    read or used as text: reading it raises (anything, a SystemExit too, but the
    KeyboardInterrupt by which the user stops the kernel's work), it is no text, or it
    is a text whose own hashing or comparison raises. Such a class is left out, and no
    picker breaks on it; a text's own methods are not used past this test."""
    try:
        if "name" not in vars(cls):
            return None
        name = cls.name
        if not isinstance(name, str):
            return None
        hash(name)
        name == ABSTRACT_NAME  # noqa: B015 (only whether the comparison raises)
        name = str.__str__(name)
    except KeyboardInterrupt:
        raise
    except BaseException:
        return None
    return name if name.strip() and name != ABSTRACT_NAME else None


def _plugins(base_name):
    named = [cls for cls in _all_subclasses(_base(base_name)) if plugin_name(cls) is not None]
    return _newest_definitions(named)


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
    itself when it is the newest, or no plugin); None when the plugin was withdrawn."""
    for base_name in _LAZY:
        base = _base(base_name)
        if isinstance(cls, type) and issubclass(cls, base) and cls is not base:
            key = _identity(cls)
            for plugin in _newest_definitions(_all_subclasses(base)):
                if _identity(plugin) == key:
                    return plugin
            return None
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
    names = [plugin_name(cls) for cls in plugins]
    by_name = {}
    for cls, name in zip(plugins, names):
        by_name.setdefault(name, []).append(cls)

    def own_label(name):
        return len(by_name[name]) == 1 and name not in taken

    used = taken | {name for name in names if own_label(name)}
    entries = []
    for cls, name in zip(plugins, names):
        if own_label(name):
            entries.append((name, cls))
            continue
        module, qualname = _identity(cls)
        qualified = f"{name} ({module}.{qualname})"
        candidates = [qualified]
        if sum(_identity(other)[1] == qualname for other in by_name[name]) == 1:
            candidates.insert(0, f"{name} ({qualname})")
        label = next((candidate for candidate in candidates if candidate not in used), None)
        count = 2
        while label is None:
            numbered = f"{qualified} ({count})"
            label = None if numbered in used else numbered
            count += 1
        used.add(label)
        entries.append((label, cls))
    return entries
