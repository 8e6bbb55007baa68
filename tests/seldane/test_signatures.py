"""The compiled classes of the manager and the GUI base read like Python classes to
`inspect`: every method has its signature, with its defaults and return annotation."""
import inspect

import pytest

import quorvex.hobrick as hobrick_module
import quorvex.helper.seldane as seldane_module
from seldane_kit import frame, manager

ANY = "(self, *args, **kwargs)"

SIGNATURES = {
    "Hobrick": {
        "__init__": "(self, df, symbols={}, setup_code=None, df_name=None, initial_user_code=None)",
        "register_wrangler": "(self, wrangler)",
        "register_tab_section": "(self, tab_section)",
        "unregister_wrangler": "(self, wrangler)",
        "unregister_tab_section": "(self, tab_section)",
        "_open_wranglers": "(self)",
        "_open_tab_sections": "(self)",
        "acting_from": "(self, source)",
        "wrangler_for": "(self, source=None)",
        "_maybe_normalize_transformation": "(self, transformation)",
        "_df_needs_normalization": "(self, df)",
        "_maybe_perform_normalization": "(self, df)",
        "_maybe_convert_series_to_frame_new": "(self, transformation)",
        "_maybe_convert_series_to_frame": "(self, df)",
        "_maybe_flatten_columns_new": "(self, transformation)",
        "_maybe_flatten_columns": "(self, df)",
        "_is_valid_df_index": "(self, df)",
        "_maybe_reset_index": "(self, df)",
        "_maybe_reset_index_new": "(self, transformation)",
        "_all_columns_are_strings": "(self, df)",
        "_maybe_turn_column_names_into_strings_new": "(self, transformation)",
        "_maybe_turn_column_names_into_strings": "(self, df)",
        "_maybe_rename_duplicate_column_names_new": "(self, transformation)",
        "_maybe_rename_duplicate_column_names": "(self, df)",
        "has_duplicate_list_entries": "(self, list_)",
        "create_unique_column_names": "(self, duplicate_columns)",
        "_df_was_normalized": "(self)",
        "_user_added_transformations": "(self)",
        "undo_is_possible": "(self)",
        "redo_is_possible": "(self)",
        "get_current_df": "(self)",
        "get_penultimate_df": "(self)",
        "render_steps": "(self, wrangler=None)",
        "_maybe_add_user_transformation_descriptions": "(self, descriptions, wrangler=None)",
        "_open_edit_last_transformation": ANY,
        "_maybe_add_normalization_descriptions": "(self, descriptions)",
        "_notify_df_did_change": "(self)",
        "update_transformation": ANY,  # wrapped by updates_live_code_export
        "is_new_transformation": "(self, transformation)",
        "undo": ANY,
        "redo": ANY,
        "_maybe_update_user_symbols": "(self)",
        "_try_to_move_last_item_to_another_list": "(self, origin, target)",
        "get_transformations_code": "(self)",
        "_maybe_add_initial_normalization_code": "(self, code)",
        "update_live_code_export": "(self)",
        "_update_jupyter_cell": "(self)",
        "set_initial_user_code": "(self, code)",
        "get_initial_user_code": "(self)",
        "set_preview_columns_selection": "(self, selection)",
        "get_preview_columns_selection": "(self)",
        "get_current_df_name": "(self)",
        "get_penultimate_df_name": "(self)",
        "user_imported": "(self, symbol)",
        "get_symbols_with_masked_df": "(self, df_mask=None)",
    },
    "Viewable": {
        "render": "(self)",
        "get_exception_message": "(self, exception)",
        "__init__": "(self, *any_positional_arguments, hobrick=None, df=None, symbols={}, **kwargs)",
        "_start_render_lifecycle": ANY,
        "_setup_outlet": "(self, outlet, *args, push=False, **kwargs)",
        "on_did_render": "(self, callback, remove=False)",
        "render_in": "(self, outlet, *args, **kwargs)",
        "add_to": "(self, outlet, *args, **kwargs)",
        "update": "(self)",
        "set_content": "(self, *embeddables, **kwargs)",
        "set_title": "(self, title)",
        "hide": "(self)",
        "is_displayed": "(self)",
        "is_visible": "(self)",
        "get_df": "(self)",
    },
    "TabViewable": {
        "__init__": "(self, *args, parent_tabs=None, **kwargs)",
        "df_did_change": "(self)",
        "tab_got_selected": "(self)",
        "render_in": "(self, outlet)",
        "set_content": "(self, *embeddables, **kwargs)",
        "_ipython_display_": ANY,
    },
    "Transformation": {
        "__init__": ANY,
        "set_column": "(self, column)",
        "get_name_of_df": "(self)",
        "_get_code_preview_value": "(self)",
        "update_code_preview": ANY,
        "_maybe_update_code_preview": ANY,
        "set_content": "(self, *embeddables, **kwargs)",
        "execute": ANY,
        "_execute_asynchronously_and_with_error_catching": ANY,
        "_execute_internal": ANY,
        "_log_metainfos": "(self, is_update=False)",
        "get_metainfos": "(self)",
        "_is_update": "(self)",
        "_get_old_df_name": "(self)",
        "_get_new_df_name": "(self)",
        "df_was_renamed": "(self)",
        "is_valid_transformation": "(self) -> 'bool'",
        "_if_new_df_name_is_invalid_raise_error": "(self) -> 'None'",
        "get_df": "(self)",
        "get_final_code": "(self)",
        "eval_code": "(self, code)",
        "get_result_df": "(self)",
        "get_description": "(self)",
        "get_code": "(self)",
        "get_transformation_insight": "(self)",
        "get_preview_columns_selection": "(self)",
        "reset_preview_columns_selection": "(self) -> 'bool'",
        "_get_type": "(self)",
        "_ipython_display_": ANY,
    },
    "Loader": {
        "__init__": "(self, *args, symbols={}, parent_outlet=VBox(), **kwargs)",
        "execute": ANY,
        "_execute_asynchronously_and_with_error_catching": ANY,
        "_execute_internal": ANY,
        "_get_new_df_name": "(self)",
        "_if_new_df_name_is_invalid_raise_error": "(self) -> 'None'",
        "get_final_code": "(self)",
        "get_code": "(self)",
        "_ipython_display_": ANY,
    },
    "TabSection": {
        "__init__": "(self, hobrick)",
        "render": "(self)",
        "activate_tab": "(self, tab_window)",
        "_get_new_active_tab_window": "(self, closed_tab_window)",
        "remove_tab": "(self, tab_window)",
        "add_tab": "(self, viewable, closable=True)",
        "register_window": "(self, tab_window)",
        "df_did_change": "(self)",
        "show_ui": "(self)",
        "_closed": "(self)",
    },
    "OutletManager": {
        "__init__": "(self)",
        "get_new_outlet": "(self)",
        "_new_outlets": "(self)",
        "_get_index_of_empty_outlet": "(self)",
    },
}

MODULE_OF = {"Hobrick": hobrick_module}
CASES = [
    pytest.param(class_name, method, signature, id=f"{class_name}.{method}")
    for class_name, methods in SIGNATURES.items()
    for method, signature in methods.items()
]


def compiled_class(class_name):
    return getattr(MODULE_OF.get(class_name, seldane_module), class_name)


@pytest.mark.parametrize("class_name, method, signature", CASES)
def test_method_signature(class_name, method, signature):
    cls = compiled_class(class_name)
    function = vars(cls)[method]  # defined by the class itself, in the order of its body
    assert str(inspect.signature(function)) == signature


@pytest.mark.parametrize("class_name", list(SIGNATURES))
def test_every_method_is_listed_in_the_order_of_the_class_body(class_name):
    cls = compiled_class(class_name)
    own = [name for name, value in vars(cls).items() if callable(value) and not isinstance(value, type)]
    # the manager's own additions: the check of the user's variables, the roll back of failed
    # steps, the code its export gives now and the code that names its frame in the user's
    # namespace; the loader's: its form's labelled fields start at one x
    additions = {"Hobrick": ["_may_bind", "_check_user_symbols", "_save_state", "_restore_state",
                             "get_live_code_export", "get_current_df_code"],
                 "Loader": ["set_content"]}.get(class_name, [])
    assert [name for name in own if name not in additions] == list(SIGNATURES[class_name])
    assert all(name in own for name in additions)
    for name in own:
        assert list(inspect.signature(getattr(cls, name)).parameters)[0] == "self"


def test_bound_methods_drop_self():
    hobrick = manager(frame())
    assert str(inspect.signature(hobrick.get_symbols_with_masked_df)) == "(df_mask=None)"
    assert str(inspect.signature(hobrick.undo)) == "(*args, **kwargs)"
    view = seldane_module.Viewable()
    assert str(inspect.signature(view.on_did_render)) == "(callback, remove=False)"


def test_shared_defaults_and_annotations_are_the_objects_python_stores():
    Viewable, Loader = seldane_module.Viewable, seldane_module.Loader
    init = Viewable.__init__
    assert init.__kwdefaults__["symbols"] == {} and init.__kwdefaults__["symbols"] is init.__kwdefaults__["symbols"]
    assert inspect.signature(Loader.__init__).parameters["parent_outlet"].kind is inspect.Parameter.KEYWORD_ONLY
    assert seldane_module.Transformation.is_valid_transformation.__annotations__ == {"return": "bool"}
    assert seldane_module.Transformation.get_code.__annotations__ == {}
    assert hobrick_module.Hobrick.undo.__name__ == "function_that_updates_live_code_export"
    assert str(inspect.signature(hobrick_module.updates_live_code_export)) == "(function)"
    assert str(inspect.signature(hobrick_module.remove_html_tags)) == "(raw_html)"
    assert seldane_module.Viewable.set_title.__qualname__ == "Viewable.set_title"
    assert seldane_module.Viewable.set_title.__module__ == "quorvex.helper.seldane"
