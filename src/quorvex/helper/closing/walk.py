"""The one walk over what widgets hold and show: what a widget shows (its synced values),
what any owner holds in its attributes (its parts), the trees a closing gathers, and the
viewables that windows and sections show. Every walk is a loop, whatever the depth."""

import weakref

import ipywidgets as widgets
import traitlets

from quorvex.widgets.widget_core import shared_by_views

__all__ = ["register_outlet_kinds", "outlet_kinds", "BACK_REFERENCES", "VIEW_BACK_REFERENCES", "MACHINERY",
           "widgets_in", "held_by", "parts", "keys_that_may_hold_widgets", "widgets_shown_by",
           "widgets_below", "held_below", "reached", "tree_of", "ids_of_namespaces", "shown_in", "viewables_of",
           "steps_of"]


# The kinds of the windows that show views and of the entries of their stacks, registered
# by the module that defines them (``quorvex.helper.gui_outlets``), which builds on this one.
outlet_kinds = {"windows": (), "links": ()}


def register_outlet_kinds(windows, links):
    """Have closing know the windows (``windows``, a tuple of classes) and the outlet kinds a
    closed owner drops (``links``: windows, placeholders and stack entries)."""
    outlet_kinds.update(windows=tuple(windows), links=tuple(links))


# Attributes that point back from a part to what shows or observes it: a viewable's window
# (and the section and window it was opened from), a manager's wrangler and section. What
# the user keeps reaches the interface that showed it through them, but does not keep that
# interface in use: a step bound to a name keeps its manager and history, not the closed
# cell that showed it.
VIEW_BACK_REFERENCES = ("outlet", "parent_tabs", "_parent_outlet")
BACK_REFERENCES = frozenset({*VIEW_BACK_REFERENCES, "wrangler", "tab_section"})


def widgets_in(value, opaque=frozenset()):
    """The widgets in ``value``: widgets themselves, inside lists, tuples and dicts, and
    the widgets an ``Output`` shows (its outputs name them by model id). Dicts whose id
    is in ``opaque`` (the user's namespace) are not looked into, nor any namespace (a
    dict holding ``__builtins__``, as every namespace that code runs in does): a copy
    of the user's that a form keeps may list every widget there is (ipywidgets'
    registry, bound by the user to count them). A walk, not a recursion: containers
    nested at any depth, or holding themselves, are read once each."""
    from ipywidgets.widgets.widget import _instances

    return _widgets_in()(value, opaque, widgets.Widget, _instances)


def _widgets_in():
    """The walk of ``widgets_in`` (C code of ``quorvex.helper.seldane``, which imports this module
    as it starts: read when first used)."""
    global _walk
    if _walk is None:
        from quorvex.helper.seldane import widgets_in as walk

        _walk = walk
    return _walk


_walk = None


# Attributes of every widget that hold its machinery (callbacks, the comm), not widgets.
MACHINERY = frozenset(
    {"_trait_notifiers", "_trait_validators", "_cross_validation_lock", "comm", "_property_lock", "_holding_sync",
     "_states_to_send", "_msg_callbacks", "_display_callbacks"}
)


def held_by(owner, skip=(), opaque=frozenset()):
    """The widgets ``owner`` holds in its attributes: for a widget, what it shows (its
    synced values) and what it keeps beside (a loading indicator, a part shown later).
    The attributes its class names in ``lent_attributes`` hold what another owner lent it
    (a tab window's box, which its section's pool keeps): they are walked from that owner."""
    try:
        attributes = vars(owner)
    except TypeError:
        return []
    lent = getattr(type(owner), "lent_attributes", ())
    return [
        widget
        for name, value in list(attributes.items())
        if name not in MACHINERY and name not in skip and name not in lent
        for widget in widgets_in(_may_hold_widgets(owner, value) if name == "_trait_values" else value, opaque)
    ]


def _may_hold_widgets(owner, trait_values):
    """The values among a widget's ``trait_values`` that may hold a widget (see
    ``traits_that_may_hold_widgets``): a layout's fifty texts are not looked into."""
    if not isinstance(owner, traitlets.HasTraits) or not isinstance(trait_values, dict):
        return trait_values
    return [trait_values[name] for name in traits_that_may_hold_widgets(owner) if name in trait_values]


# Traits of these kinds hold texts, numbers and flags, never a widget.
_SCALAR_TRAITS = (traitlets.Unicode, traitlets.Int, traitlets.Float, traitlets.Bool, traitlets.Enum, traitlets.Bytes)
_traits_of_class = weakref.WeakKeyDictionary()  # anywidget makes a class per widget


def _traits_that_may_hold_widgets(owner):
    """(every trait, the synced keys) of ``owner`` whose values may hold a widget, found once per class."""
    cls = type(owner)
    found = _traits_of_class.get(cls)
    if found is None:
        traits = owner.traits()
        found = _traits_of_class[cls] = (
            tuple(name for name, trait in traits.items() if not isinstance(trait, _SCALAR_TRAITS)),
            tuple(name for name in getattr(owner, "keys", ()) if not isinstance(traits.get(name), _SCALAR_TRAITS)))
    return found


def traits_that_may_hold_widgets(owner):
    """The traits of ``owner`` (synced or not) whose values may hold a widget."""
    return _traits_that_may_hold_widgets(owner)[0]


def keys_that_may_hold_widgets(widget):
    """The synced keys of ``widget`` whose values may hold a widget (children, layout, an
    output's list): a walk over every live widget reads only these."""
    return _traits_that_may_hold_widgets(widget)[1]


def widgets_shown_by(roots):
    """``roots`` and every widget they show, at any depth (through synced values only), but
    the widgets that views share and what those show."""
    found, stack = {}, [root for root in roots if isinstance(root, widgets.Widget)]
    while stack:
        widget = stack.pop()
        if id(widget) not in found and not shared_by_views(widget):
            found[id(widget)] = widget
            for name in keys_that_may_hold_widgets(widget):
                stack.extend(widgets_in(getattr(widget, name, None)))
    return list(found.values())


def widgets_below(*roots):
    """The ids of ``roots`` and of every widget they show, at any depth."""
    return {id(widget) for widget in widgets_shown_by(roots)}


def held_below(roots, opaque):
    """``roots`` and every widget they hold, at any depth (see ``held_by``)."""
    found, stack = {}, [root for root in roots if isinstance(root, widgets.Widget)]
    while stack:
        widget = stack.pop()
        if id(widget) not in found:
            found[id(widget)] = widget
            stack.extend(held_by(widget, opaque=opaque))
    return list(found.values())


def tree_of(roots, keep, stop_at, closing, opaque):
    """The widgets that ``close_widget_tree`` closes, by id."""
    closing = {id(widget) for widget in closing}
    kept = widgets_below(*[widget for widget in keep if isinstance(widget, widgets.Widget)])
    tree, stack = {}, [root for root in roots if isinstance(root, widgets.Widget)]
    while stack:
        widget = stack.pop()
        if (id(widget) in tree or id(widget) in kept or shared_by_views(widget)
                or (isinstance(widget, stop_at) and id(widget) not in closing)):
            continue
        tree[id(widget)] = widget
        stack.extend(held_by(widget, opaque=opaque))
    return tree


def ids_of_namespaces(namespaces):
    """The ids of ``namespaces``, dicts that the walk over what widgets hold never looks into."""
    return frozenset(id(namespace) for namespace in namespaces)


def shown_in(window):
    """The viewables that ``window`` shows (its views stacked, and a tab window's own)."""
    return [getattr(window, "viewable", None)] + [entry.viewable for entry in getattr(window, "_stack", ())]


def viewables_of(closed):
    """The viewables that may end with the ``closed`` widgets: those shown in a closed
    window and the steps (done and undone) of a closed section's manager."""
    from quorvex.helper.seldane import TabSection

    found = {}
    for widget in closed:
        owners = shown_in(widget)
        owners += steps_of(getattr(widget, "hobrick", None)) if isinstance(widget, TabSection) else []
        found.update((id(owner), owner) for owner in owners if owner is not None and not isinstance(owner, widgets.Widget))
    return list(found.values())


def steps_of(hobrick):
    """The steps of a data frame manager's history, done and undone (none for None)."""
    return list(getattr(hobrick, "transformations", ())) + list(getattr(hobrick, "redo_transformations", ()))


# What an owner's attributes hold that is no part of it: its synced values (what a widget shows
# is read through them), its back references, and the user's namespace that a view reads.
_NOT_PARTS = ("_trait_values", "symbols", *VIEW_BACK_REFERENCES)


def parts(owner):
    """The widgets that ``owner`` holds in its attributes (in lists, tuples and dicts too), but
    its machinery, its synced values, its back references and the namespaces it reads."""
    return held_by(owner, skip=_NOT_PARTS)


def reached(roots, kept=frozenset()):
    """``roots`` and every widget they show or hold in their attributes, at any depth, but
    the widgets whose ids are in ``kept`` (which holds what each of them shows, too) and
    what only they hold, and the widgets that views share (see ``widgets_shown_by``)."""
    found, frontier = {}, [root for root in roots if id(root) not in kept]
    while frontier:
        new = [widget for widget in widgets_shown_by(frontier) if id(widget) not in found and id(widget) not in kept]
        found.update((id(widget), widget) for widget in new)
        frontier = [part for widget in new for part in parts(widget) if id(part) not in found and id(part) not in kept]
    return list(found.values())
