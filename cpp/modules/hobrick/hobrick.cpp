// quorvex.hobrick: the data frame manager.
//
// One Hobrick per data frame under the interface: the starting frame and its
// name, the executed steps with a redo list, the interfaces told of every change,
// the normal form of every frame it hands out, the live code export into the
// notebook cell and the history view of the steps.
#include <qvx/frames.hpp>
#include <qvx/pyclass.hpp>

#include <climits>

#include "naming.hpp"

using namespace qvx;

namespace {

Module mod;
handle ActingFrom;  // the class as created (a module global may be patched later)

constexpr Py_ssize_t LAST_LIST_ITEM = -1;

Obj g(const char* name) { return mod.get(name); }
Obj pd() { return g("pd"); }
Obj result_of(handle transformation) { return transformation.attr("result"); }
std::string py_text(handle h) { return text(h); }  // never raises: lone surrogates as escapes

Obj last_step(Obj self) { return item(self.attr("transformations"), LAST_LIST_ITEM); }

// ------------------------------------------------------------------ decorator

// The steps of the redo list `before` a change that are in neither list after it (a new
// step emptied the redo list) can no longer be redone: they end, and free their frames.
void close_discarded_steps(Obj self, handle before) {
    nb::list discarded;
    for (handle step : before) {
        bool kept = false;
        for (Obj steps : {self.attr("transformations"), self.attr("redo_transformations")})
            for (handle other : steps) kept = kept || other.is(step);
        if (!kept) discarded.append(step);
    }
    if (len(discarded) > 0) import_from("quorvex.helper.closing", "close_discarded_steps")(discarded, before);
}

// A change of the steps and its live code export succeed or fail together: when
// the change or the export raises, the step list, the redo list and the frames
// of the steps are put back as they were, the observers are told again, and the
// exception goes on. So the cell's code, the user's variables and the interface
// never disagree about which steps exist. (An object without `_save_state` is
// decorated without the roll back.) Once the change has succeeded, the steps it
// discarded end.
Obj updates_live_code_export(Obj function) {
    return method("function_that_updates_live_code_export", [function](Obj self, nb::args args, nb::kwargs kwargs) {
        Obj saved = hasattr(self, "_save_state") ? self.attr("_save_state")() : none();
        Obj result;
        try {
            result = function(self, *args, **kwargs);
            self.attr("update_live_code_export")();
        } catch (nb::python_error&) {
            if (is_none(saved)) throw;
            try {
                self.attr("_restore_state")(saved);
                self.attr("_notify_df_did_change")();
            } catch (nb::python_error&) {
                // the first error is the one to report
            }
            throw;
        }
        if (!is_none(saved)) {
            Obj before = item(saved, (Py_ssize_t) 1);
            saved = Obj();  // what is discarded is in use while anything holds it
            close_discarded_steps(self, before);
        }
        return result;
    }, "args"_a, "kwargs"_a);
}

Obj remove_html_tags(Obj raw_html) { return str_from_utf8(hobrick::remove_html_tags(lossless_utf8(raw_html))); }

// ------------------------------------------------------------------ construction and observers

void init(Obj self, Obj df, Obj symbols, Obj setup_code, Obj df_name, Obj initial_user_code) {
    self.attr("_initial_user_code") = is_none(initial_user_code) ? Obj(nb::str("")) : initial_user_code;
    self.attr("_setup_code") =
        is_none(setup_code) ? Obj(nb::str("")) : Obj(setup_code.attr("strip")() + nb::str("\n"));
    if (len(symbols) == 0) symbols = import_from("quorvex.setup.user_symbols", "get_user_symbols")();
    self.attr("show_live_code_export") = g("get_option")("global.show_live_code_export");
    self.attr("undo_levels") = g("get_option")("global.undo_levels");
    self.attr("wrangler") = none();
    self.attr("tab_section") = none();
    self.attr("_wranglers") = nb::list();
    self.attr("_tab_sections") = nb::list();
    self.attr("_acting") = none();
    self.attr("_original_df") = df;
    self.attr("original_df_preview_columns_selection") = none();
    // Normalization relabels its own copy, so the frame the user gave stays as it was.
    if (truthy(self.attr("_df_needs_normalization")(df))) df = independent_copy(pd(), df);
    self.attr("df") = self.attr("_maybe_perform_normalization")(df);
    self.attr("symbols") = symbols;
    // The name is looked up with the frame the user gave: a normalized copy is
    // bound nowhere in the namespace.
    self.attr("_original_df_name") =
        is_none(df_name) ? g("guess_dataframe_name")(self.attr("_original_df"), symbols) : df_name;
    self.attr("transformations") = nb::list();
    self.attr("redo_transformations") = nb::list();
    // name -> the frame this manager bound under it last (weakly: a frame the user
    // replaced and dropped is gone from here too)
    self.attr("_bound_frames") = import_from("weakref", "WeakValueDictionary")();
}

// ------------------------------------------------------------------ the interfaces over the manager
//
// Several interfaces may show one manager (a step shown as the value of two cells): each
// registers its wrangler and its tab section. Every one still open is told of each change,
// in the order registered; the live code export and the form that "Edit last step" opens go
// through one open wrangler, the one the action comes from (see `acting_from`), else the one
// registered last.
//
// `wrangler` and `tab_section` are the ones registered last that are still open (None when
// none is), held as before; the manager holds the others only weakly (`_wranglers` and
// `_tab_sections` list weak references to all, in the order registered), and an interface
// that closes takes itself off (`unregister_wrangler`, `unregister_tab_section`). So a
// manager the user keeps keeps no closed interface in memory, and what the user keeps does
// not reach a closed interface through the manager (closing does not follow `wrangler`
// and `tab_section`, nor weak references).

Obj weak_reference(handle interface) { return import_from("weakref", "ref")(interface); }

// An interface is open until its widgets close (their comm is None: the interface itself,
// when it is a widget, and a wrangler's live code channel `grid`) and until it is let go
// (its `hobrick` dropped).
bool is_open(handle interface) {
    if (interface.is_none()) return false;
    Obj widget = g("widgets").attr("Widget");
    for (Obj part : {nb::borrow(interface), nb::getattr(interface, "grid", none())})
        if (isinstance(part, widget) && is_none(part.attr("comm"))) return false;
    return !(hasattr(interface, "hobrick") && is_none(interface.attr("hobrick")));
}

// The interfaces of one kind (the weak references `registered`, the attribute `current`)
// that are still open, in the order registered, `current` last: as registered last, or
// set in its place. The references to the others are dropped; a closed `current` gives
// way to the last open one (None when none is).
nb::list open_interfaces(Obj self, const char* registered, const char* current) {
    Obj last = self.attr(current);
    bool last_is_open = is_open(last);
    nb::list open, references;
    for (handle reference : self.attr(registered)) {
        Obj interface = reference();
        if (!is_open(interface)) continue;
        references.append(reference);
        if (!(last_is_open && same(interface, last))) open.append(interface);
    }
    if (last_is_open) open.append(last);
    self.attr(registered) = references;
    self.attr(current) = len(open) > 0 ? item(open, LAST_LIST_ITEM) : none();
    return open;
}

// `interface` as the one registered last: told of changes after those registered before,
// and `current`. None takes every interface of the kind off.
void register_interface(Obj self, Obj interface, const char* registered, const char* current) {
    nb::list references;
    if (!is_none(interface)) {
        for (handle reference : self.attr(registered))
            if (!same(reference(), interface)) references.append(reference);
        references.append(weak_reference(interface));
    }
    self.attr(registered) = references;
    self.attr(current) = interface;
}

void unregister_interface(Obj self, Obj interface, const char* registered, const char* current) {
    nb::list references;
    for (handle reference : self.attr(registered))
        if (!same(reference(), interface)) references.append(reference);
    self.attr(registered) = references;
    if (same(self.attr(current), interface)) self.attr(current) = none();
    open_interfaces(self, registered, current);
}

void register_wrangler(Obj self, Obj wrangler) { register_interface(self, wrangler, "_wranglers", "wrangler"); }
void register_tab_section(Obj self, Obj tab_section) {
    register_interface(self, tab_section, "_tab_sections", "tab_section");
}
void unregister_wrangler(Obj self, Obj wrangler) { unregister_interface(self, wrangler, "_wranglers", "wrangler"); }
void unregister_tab_section(Obj self, Obj tab_section) {
    unregister_interface(self, tab_section, "_tab_sections", "tab_section");
}

nb::list open_wranglers(Obj self) { return open_interfaces(self, "_wranglers", "wrangler"); }
nb::list open_tab_sections(Obj self) { return open_interfaces(self, "_tab_sections", "tab_section"); }

// The open wrangler that `source` acts from: `source` itself, or the wrangler whose side
// window or full window shows it (a form) or whose section it is a tab of (a view); None
// when no open wrangler is.
Obj wrangler_of(Obj self, Obj source) {
    if (is_none(source)) return none();
    nb::list open = open_wranglers(self);
    for (handle wrangler : open)
        if (same(wrangler, source)) return nb::borrow(wrangler);
    Obj outlet = nb::getattr(source, "outlet", none());
    Obj tabs = nb::getattr(source, "parent_tabs", none());
    for (Py_ssize_t i = (Py_ssize_t) len(open) - 1; i >= 0; --i) {
        Obj wrangler = item(open, i);
        for (const char* window : {"side_window_outlet", "full_parent_modal_outlet"})
            if (!is_none(outlet) && same(nb::getattr(wrangler, window, none()), outlet)) return wrangler;
        if (!is_none(tabs) && same(nb::getattr(wrangler, "parent_tabs", none()), tabs)) return wrangler;
    }
    return none();
}

// The open wrangler through which an action of `source` shows what the manager shows
// besides its notices (the live code export, a form to edit): the one `source` acts from
// (see `wrangler_of`); without one, the one the current action acts from (see
// `acting_from`); else the one registered last that is still open. None when none is open.
Obj wrangler_for(Obj self, Obj source) {
    Obj wrangler = wrangler_of(self, source);
    if (is_none(wrangler) && !is_none(self.attr("_acting"))) {
        wrangler = self.attr("_acting")();
        if (!is_open(wrangler)) wrangler = none();
    }
    if (is_none(wrangler)) {
        open_wranglers(self);
        wrangler = self.attr("wrangler");
    }
    return wrangler;
}

// `with hobrick.acting_from(source):` the actions inside come from `source` (a wrangler, a
// form or a view shown in one, see `wrangler_of`): their live code export and the form
// they open go through its wrangler while it is open. The manager refers to that wrangler
// weakly, and only until the block ends.
void acting_init(Obj self, Obj hobrick, Obj source) {
    self.attr("hobrick") = hobrick;
    self.attr("source") = source;
    self.attr("_before") = none();
}

void acting_enter(Obj self) {
    Obj hobrick = self.attr("hobrick");
    self.attr("_before") = hobrick.attr("_acting");
    Obj wrangler = wrangler_of(hobrick, self.attr("source"));
    if (!is_none(wrangler)) hobrick.attr("_acting") = weak_reference(wrangler);
}

bool acting_exit(Obj self, nb::args) {
    self.attr("hobrick").attr("_acting") = self.attr("_before");
    self.attr("_before") = none();
    return false;
}

Obj acting_from(Obj self, Obj source) { return ActingFrom(self, source); }

// ------------------------------------------------------------------ normalization

bool is_multi_index(handle index) { return isinstance(index, pd().attr("MultiIndex")); }

void maybe_normalize_transformation(Obj self, Obj transformation) {
    static const char* steps[] = {"_maybe_convert_series_to_frame_new", "_maybe_flatten_columns_new",
                                  "_maybe_reset_index_new", "_maybe_turn_column_names_into_strings_new",
                                  "_maybe_rename_duplicate_column_names_new"};
    bool any = false;
    for (const char* step : steps) any = truthy(self.attr(step)(transformation)) || any;
    if (any)
        set_item(transformation, "description",
                 item(transformation, "description") + nb::str(" and, afterwards, normalized dataframe"));
}

bool df_needs_normalization(Obj self, Obj df) {
    if (isinstance(df, pd().attr("Series"))) return true;
    bool checks[] = {
        is_multi_index(df.attr("columns")),
        !truthy(self.attr("_is_valid_df_index")(df)),
        !truthy(self.attr("_all_columns_are_strings")(df)),
        truthy(self.attr("has_duplicate_list_entries")(df.attr("columns"))),
    };
    for (bool c : checks)
        if (c) return true;
    return false;
}

Obj maybe_perform_normalization(Obj self, Obj df) {
    df = self.attr("_maybe_convert_series_to_frame")(df);
    df = self.attr("_maybe_flatten_columns")(df);
    df = self.attr("_maybe_reset_index")(df);
    df = self.attr("_maybe_turn_column_names_into_strings")(df);
    return self.attr("_maybe_rename_duplicate_column_names")(df);
}

nb::list flattened_labels(Obj columns) {
    nb::list labels;
    for (handle entry : columns.attr("ravel")()) {
        std::string label;
        bool first = true;
        for (handle value : entry) {
            if (!first) label += "_";
            label += lossless_utf8(value);  // str(value), lone surrogates kept
            first = false;
        }
        labels.append(str_from_utf8(label));
    }
    return labels;
}

nb::list labels_as_strings(Obj columns) {
    nb::list labels;
    for (handle label : columns) labels.append(nb::str(label));
    return labels;
}

// A step of the per-step pipeline: when `applies(df)`, store `make(df)` as the
// record's frame and append `line` to its code.
template <class Applies, class Make, class Line>
bool step_new(Obj record, Applies applies, Make make, Line line) {
    Obj df = item(record, "result_df");
    if (!applies(df)) return false;
    Obj new_df = make(df);
    set_item(record, "result_df", new_df);
    set_item(record, "code", item(record, "code") + str_from_utf8(line(new_df)));
    return true;
}

std::string df_new_text() { return py_text(g("DF_NEW")); }

bool maybe_convert_series_to_frame_new(Obj self, Obj record) {
    return step_new(
        record, [](Obj df) { return isinstance(df, pd().attr("Series")); },
        [](Obj df) { return df.attr("to_frame")(); },
        [](Obj) { return hobrick::step_normalization_line(hobrick::StepNormalization::series_to_frame, df_new_text()); });
}

Obj maybe_convert_series_to_frame(Obj self, Obj df) {
    bool acts = isinstance(df, pd().attr("Series"));
    self.attr("_converted_to_frame") = acts;
    return acts ? df.attr("to_frame")() : df;
}

bool maybe_flatten_columns_new(Obj self, Obj record) {
    return step_new(
        record, [](Obj df) { return is_multi_index(df.attr("columns")); },
        [](Obj df) {
            Obj copy = independent_copy(pd(), df);
            copy.attr("columns") = flattened_labels(copy.attr("columns"));
            return copy;
        },
        [](Obj) { return hobrick::step_normalization_line(hobrick::StepNormalization::flatten_columns, df_new_text()); });
}

Obj maybe_flatten_columns(Obj self, Obj df) {
    bool acts = is_multi_index(df.attr("columns"));
    self.attr("_flattened_columns") = acts;
    if (acts) df.attr("columns") = flattened_labels(df.attr("columns"));
    return df;
}

bool is_valid_df_index(Obj self, Obj df) {
    Obj index = df.attr("index");
    bool named = !is_none(index.attr("name"));
    bool multi = is_multi_index(index);
    bool datetime = truthy(pd().attr("api").attr("types").attr("is_datetime64_any_dtype")(index.attr("dtype")));
    bool range = isinstance(index, pd().attr("RangeIndex"));
    // An integer index as pandas 1 kept it: a flat index of numpy signed integers
    // (nullable and unsigned integer indexes do not count).
    Obj dtype = index.attr("dtype");
    bool integer = !multi && !range && isinstance(dtype, import_from("numpy", "dtype")) &&
                   py_text(dtype.attr("kind")) == "i";
    return (range || integer) && !(named || multi || datetime);
}

bool holds_column(Obj columns, handle label) { return truthy(columns.attr("__contains__")(label)); }

// The labels under which `reset_index()` puts the index's levels, as pandas names
// them: a level's name, else "level_<i>"; the unnamed level of a flat index is
// "index", or "level_0" when a column is named "index".
nb::list reset_index_labels(Obj df) {
    Obj index = df.attr("index");
    nb::list labels;
    if (!is_multi_index(index)) {
        Obj name = index.attr("name");
        if (is_none(name)) name = nb::str(holds_column(df.attr("columns"), nb::str("index")) ? "level_0" : "index");
        labels.append(name);
        return labels;
    }
    Py_ssize_t level = 0;
    for (handle name : index.attr("names")) {
        labels.append(is_none(name) ? Obj(nb::str(("level_" + std::to_string(level)).c_str())) : nb::borrow(name));
        ++level;
    }
    return labels;
}

// None when `reset_index()` can put every level of the index under its own label.
// When a level's label is a column's, or another level's (pandas then refuses with
// "cannot insert ..., already exists"), the index's columns are named anew: each
// label as text, with "_2", "_3", ... where a column (as text) or a level before it
// holds it, so the frame's own columns keep their labels. The result is what to pass
// as `names` to `reset_index`: the name of a flat index, the list of a MultiIndex's.
Obj reset_index_names(Obj df) {
    Obj columns = df.attr("columns");
    nb::list labels = reset_index_labels(df);
    nb::set seen;
    bool clash = false;
    for (handle label : labels) {
        clash = clash || holds_column(columns, label) || seen.contains(label);
        seen.add(label);
    }
    if (!clash) return none();
    std::vector<std::string> taken, wanted;
    for (handle label : columns) taken.push_back(lossless_utf8(label));
    for (handle label : labels) wanted.push_back(lossless_utf8(label));
    nb::list names;
    for (const std::string& name : hobrick::fresh_names(taken, wanted)) names.append(str_from_utf8(name));
    if (!is_multi_index(df.attr("index"))) return item(names, (Py_ssize_t) 0);
    return names;
}

Obj reset_index(Obj df, Obj names) {
    if (is_none(names)) return df.attr("reset_index")();
    return df.attr("reset_index")("names"_a = names);
}

std::string names_as_code(Obj names) { return is_none(names) ? std::string() : py_text(nb::repr(names)); }

Obj maybe_reset_index(Obj self, Obj df) {
    bool acts = !truthy(self.attr("_is_valid_df_index")(df));
    self.attr("_did_reset_index") = acts;
    self.attr("_reset_index_names") = acts ? reset_index_names(df) : none();
    return acts ? reset_index(df, self.attr("_reset_index_names")) : df;
}

bool maybe_reset_index_new(Obj self, Obj record) {
    Obj names = none();
    return step_new(
        record, [&](Obj df) { return !truthy(self.attr("_is_valid_df_index")(df)); },
        [&](Obj df) {
            names = reset_index_names(df);
            return reset_index(df, names);
        },
        [&](Obj) {
            return hobrick::step_normalization_line(hobrick::StepNormalization::reset_index, df_new_text(),
                                                    names_as_code(names));
        });
}

bool all_columns_are_strings(Obj self, Obj df) {
    Obj str_type = builtin("str");
    for (handle label : df.attr("columns"))
        if (!isinstance(label, str_type)) return false;
    return true;
}

bool maybe_turn_column_names_into_strings_new(Obj self, Obj record) {
    return step_new(
        record, [&](Obj df) { return !truthy(self.attr("_all_columns_are_strings")(df)); },
        [](Obj df) {
            Obj copy = independent_copy(pd(), df);
            copy.attr("columns") = labels_as_strings(copy.attr("columns"));
            return copy;
        },
        [](Obj) {
            return hobrick::step_normalization_line(hobrick::StepNormalization::columns_to_strings, df_new_text());
        });
}

Obj maybe_turn_column_names_into_strings(Obj self, Obj df) {
    bool acts = !truthy(self.attr("_all_columns_are_strings")(df));
    self.attr("_turned_column_names_into_strings") = acts;
    if (acts) df.attr("columns") = labels_as_strings(df.attr("columns"));
    return df;
}

bool maybe_rename_duplicate_column_names_new(Obj self, Obj record) {
    Obj names = none();
    return step_new(
        record, [&](Obj df) { return truthy(self.attr("has_duplicate_list_entries")(df.attr("columns"))); },
        [&](Obj df) {
            Obj copy = independent_copy(pd(), df);
            names = self.attr("create_unique_column_names")(copy.attr("columns"));
            copy.attr("columns") = names;
            return copy;
        },
        [&](Obj) {
            return hobrick::step_normalization_line(hobrick::StepNormalization::rename_duplicates, df_new_text(),
                                                    py_text(names));
        });
}

Obj maybe_rename_duplicate_column_names(Obj self, Obj df) {
    bool acts = truthy(self.attr("has_duplicate_list_entries")(df.attr("columns")));
    self.attr("_renamed_duplicate_columns") = acts;
    if (acts) {
        self.attr("_renamed_column_names") = self.attr("create_unique_column_names")(df.attr("columns"));
        df.attr("columns") = self.attr("_renamed_column_names");
    }
    return df;
}

bool has_duplicate_list_entries(Obj self, Obj list_) { return len(list_) != len(nb::set(list_)); }

// Text labels take the linear C++ path; any other label keeps Python's
// equality and formatting, with the same per-label counter memo.
nb::list create_unique_column_names(Obj self, Obj duplicate_columns) {
    Obj str_type = builtin("str");
    std::vector<std::string> labels;
    bool all_text = true;
    for (handle label : duplicate_columns) {
        if (!isinstance(label, str_type)) {
            all_text = false;
            break;
        }
        labels.push_back(lossless_utf8(label));
    }
    nb::list unique_columns;
    if (all_text) {
        for (const std::string& name : hobrick::unique_names(labels)) unique_columns.append(str_from_utf8(name));
        return unique_columns;
    }
    nb::set taken;
    nb::dict last_counter;
    Obj pattern = nb::str("{}_{}");
    for (handle old_column : duplicate_columns) {
        Obj candidate = nb::borrow(old_column);
        if (taken.contains(candidate)) {
            long long counter = last_counter.contains(old_column) ? nb::cast<long long>(last_counter[old_column]) : 1;
            do {
                ++counter;
                candidate = pattern.attr("format")(old_column, counter);
            } while (taken.contains(candidate));
            last_counter[old_column] = counter;
        }
        taken.add(candidate);
        unique_columns.append(candidate);
    }
    return unique_columns;
}

bool df_was_normalized(Obj self) {
    static const char* flags[] = {"_converted_to_frame", "_flattened_columns", "_did_reset_index",
                                  "_turned_column_names_into_strings", "_renamed_duplicate_columns"};
    for (const char* flag : flags)
        if (truthy(self.attr(flag))) return true;
    return false;
}

// What the starting frame's normalization did, as its flags recorded it.
hobrick::InitialNormalization initial_normalization(Obj self) {
    hobrick::InitialNormalization n;
    n.converted_to_frame = truthy(self.attr("_converted_to_frame"));
    n.flattened_columns = truthy(self.attr("_flattened_columns"));
    n.did_reset_index = truthy(self.attr("_did_reset_index"));
    n.turned_column_names_into_strings = truthy(self.attr("_turned_column_names_into_strings"));
    n.renamed_duplicate_columns = truthy(self.attr("_renamed_duplicate_columns"));
    if (n.renamed_duplicate_columns) n.renamed_column_names_text = py_text(self.attr("_renamed_column_names"));
    if (n.did_reset_index) n.reset_index_names_text = names_as_code(self.attr("_reset_index_names"));
    return n;
}

Obj maybe_add_initial_normalization_code(Obj self, Obj code) {
    std::string lines = hobrick::initial_normalization_code(initial_normalization(self), py_text(g("DF_OLD")));
    return code + str_from_utf8(lines);
}

// ------------------------------------------------------------------ steps, undo and redo

bool user_added_transformations(Obj self) { return len(self.attr("transformations")) > 0; }

// `undo_levels` as a count of steps: any int, however large (a level beyond the
// largest count keeps every frame), never below 0.
long long undo_levels_of(Obj self) {
    Obj levels = nb::steal(PyNumber_Index(self.attr("undo_levels").ptr()));
    if (!levels.is_valid()) throw nb::python_error();
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(levels.ptr(), &overflow);
    if (value == -1 && PyErr_Occurred()) throw nb::python_error();
    if (overflow > 0) return LLONG_MAX;
    if (overflow < 0 || value < 0) return 0;
    return value;
}

bool undo_is_possible(Obj self) {
    if (!truthy(self.attr("_user_added_transformations")())) return false;
    if (!(undo_levels_of(self) > (long long) len(self.attr("redo_transformations"))))
        return false;
    // Undo must land on a step that still holds its frame (the starting frame is always there).
    Obj steps = self.attr("transformations");
    if (len(steps) >= 2 && is_none(item(result_of(item(steps, -2)), "result_df"))) return false;
    return true;
}

bool redo_is_possible(Obj self) { return len(self.attr("redo_transformations")) > 0; }

// `key` of the current step's record; the manager's attribute `otherwise` while no step exists.
Obj of_current_step(Obj self, const char* key, const char* otherwise) {
    if (truthy(self.attr("_user_added_transformations")())) return item(result_of(last_step(self)), key);
    return self.attr(otherwise);
}

// `key` of the step before the current one; the manager's attribute `otherwise` with fewer than two steps.
Obj of_penultimate_step(Obj self, const char* key, const char* otherwise) {
    Obj steps = self.attr("transformations");
    size_t n = len(steps);
    if (n > 1) return item(result_of(item(steps, (Py_ssize_t) n - 2)), key);
    return self.attr(otherwise);
}

Obj get_current_df(Obj self) { return of_current_step(self, "result_df", "df"); }
Obj get_penultimate_df(Obj self) { return of_penultimate_step(self, "result_df", "df"); }

// Every interface still open is told, wranglers first, each kind in the order registered;
// one that closes meanwhile is left out.
void notify_df_did_change(Obj self) {
    nb::list wranglers = open_wranglers(self), sections = open_tab_sections(self);
    for (nb::list interfaces : {wranglers, sections})
        for (handle interface : interfaces)
            if (is_open(interface)) interface.attr("df_did_change")();
}

void update_transformation(Obj self, Obj transformation) {
    // what can fail comes first: a step that fails here changes nothing
    self.attr("_maybe_normalize_transformation")(result_of(transformation));
    bool is_new = truthy(self.attr("is_new_transformation")(transformation));
    long long undo_levels = undo_levels_of(self);
    self.attr("redo_transformations") = nb::list();
    if (is_new) {
        Obj steps = self.attr("transformations");
        long long count = (long long) len(steps);
        if (count > undo_levels)
            set_item(result_of(item(steps, (Py_ssize_t) (count - undo_levels - 1))), "result_df", none());
        steps.attr("append")(transformation);
    }
    self.attr("_notify_df_did_change")();
}

// The steps, the redo list and the frame of every step, for `_restore_state`.
Obj save_state(Obj self) {
    nb::list frames;
    for (Obj steps : {self.attr("transformations"), self.attr("redo_transformations")})
        for (handle step : steps) {
            Obj record = result_of(step);
            frames.append(nb::make_tuple(record, item(record, "result_df")));
        }
    Obj copy = builtin("list");
    return nb::make_tuple(copy(self.attr("transformations")), copy(self.attr("redo_transformations")), frames);
}

void restore_state(Obj self, nb::tuple saved) {
    Obj whole = builtin("slice")(none(), none());
    set_item(self.attr("transformations"), whole, saved[0]);
    set_item(self.attr("redo_transformations"), whole, saved[1]);
    for (handle pair : saved[2]) set_item(item(pair, (Py_ssize_t) 0), "result_df", item(pair, (Py_ssize_t) 1));
}

bool is_new_transformation(Obj self, Obj transformation) {
    Obj steps = self.attr("transformations");
    if (len(steps) == 0) return true;
    return !same(transformation, item(steps, LAST_LIST_ITEM));
}

void undo(Obj self) {
    self.attr("_try_to_move_last_item_to_another_list")("origin"_a = self.attr("transformations"),
                                                         "target"_a = self.attr("redo_transformations"));
    self.attr("_notify_df_did_change")();
}

void redo(Obj self) {
    self.attr("_try_to_move_last_item_to_another_list")("origin"_a = self.attr("redo_transformations"),
                                                         "target"_a = self.attr("transformations"));
    self.attr("_notify_df_did_change")();
}

// The (name, frame) pairs that the live code export binds in the user's namespace, in order.
nb::list planned_bindings(Obj self) {
    nb::list bindings;
    if (truthy(self.attr("show_live_code_export")) && truthy(self.attr("_user_added_transformations")())) {
        for (handle step : self.attr("transformations")) {
            Obj result = result_of(step);
            Obj frame = item(result, "result_df");
            // A step outside the undo window has no frame left: binding its None
            // would overwrite whatever the user holds under that name.
            if (is_none(frame)) continue;
            bindings.append(nb::make_tuple(item(result, "new_df_name"), frame));
        }
    } else {
        bindings.append(nb::make_tuple(self.attr("_original_df_name"), self.attr("_original_df")));
    }
    return bindings;
}

// A name may be bound while it is free or still holds the frame this manager was
// given or bound there last; a name the user has since assigned is never overwritten.
bool may_bind(Obj self, Obj name) {
    Obj symbols = self.attr("symbols");
    if (!truthy(symbols.attr("__contains__")(name))) return true;
    Obj held = item(symbols, name);
    Obj bound = self.attr("_bound_frames").attr("get")(name);
    return same(held, self.attr("_original_df")) || (!is_none(bound) && same(held, bound));
}

void check_user_symbols(Obj self) {
    Obj symbols = self.attr("symbols");
    for (handle pair : planned_bindings(self)) {
        Obj name = item(pair, (Py_ssize_t) 0);
        if (truthy(self.attr("_may_bind")(name)) || same(item(symbols, name), item(pair, (Py_ssize_t) 1)))
            continue;
        Obj escaped = import_from("html", "escape")(nb::str(name));
        raise(g("QuorvexError"), str_from_utf8(hobrick::rebound_variable_message(text(escaped))));
    }
}

void maybe_update_user_symbols(Obj self) {
    Obj symbols = self.attr("symbols");
    Obj bound = self.attr("_bound_frames");
    Obj note_bound_frame = import_from("quorvex.setup.user_symbols", "note_bound_frame");
    for (handle pair : planned_bindings(self)) {
        Obj name = item(pair, (Py_ssize_t) 0), frame = item(pair, (Py_ssize_t) 1);
        set_item(symbols, name, frame);
        // a step's result is quorvex's frame, which a loader may replace; the frame this
        // manager was given is not (a loader notes the frame it made itself)
        if (!same(frame, self.attr("_original_df"))) note_bound_frame(name, frame);
        try {
            set_item(bound, name, frame);
        } catch (nb::python_error&) {
            // an object without weak references is not tracked; the user's own frame always is
        }
    }
}

void try_to_move_last_item_to_another_list(Obj self, Obj origin, Obj target) {
    try {
        Obj last = item(origin, LAST_LIST_ITEM);
        if (PyObject_DelItem(origin.ptr(), nb::int_(-1).ptr()) != 0) throw nb::python_error();
        target.attr("append")(last);
    } catch (nb::python_error&) {
        // nothing to move (an empty list): nothing happens
    }
}

// ------------------------------------------------------------------ code export

Obj get_transformations_code(Obj self) {
    Obj code = self.attr("_maybe_add_initial_normalization_code")(nb::str(""));
    code = g("replace_code_placeholder")(code, "old_df_name"_a = self.attr("_original_df_name"));
    Obj unescape = import_from("html", "unescape");
    for (handle step : self.attr("transformations")) {
        Obj result = result_of(step);
        Obj step_code = item(result, "code") + nb::str("\n");
        step_code = g("replace_code_placeholder")(step_code, "old_df_name"_a = item(result, "old_df_name"),
                                                  "new_df_name"_a = item(result, "new_df_name"));
        if (truthy(g("get_option")("global.export_transformation_descriptions"))) {
            Obj description = unescape(g("remove_html_tags")(item(result, "description")));
            // text(): a lone surrogate, which a source file cannot hold, as its escape
            std::string comment = hobrick::step_comment(text(description));
            step_code = str_from_utf8(comment) + nb::str("\n") + step_code + nb::str("\n");
        }
        code = code + step_code;
    }
    return code;
}

void update_live_code_export(Obj self) {
    self.attr("_check_user_symbols")();
    self.attr("_update_jupyter_cell")();
    self.attr("_maybe_update_user_symbols")();
}

// The code of the live code export as it stands: the setup code, the steps' code and the
// current frame's name; empty while the export is off or there is nothing to export.
Obj get_live_code_export(Obj self) {
    if (!truthy(self.attr("show_live_code_export"))) return nb::str("");
    Obj code = self.attr("_setup_code") + self.attr("get_transformations_code")();
    if (!equal(code, nb::str(""))) code = code + nb::str(self.attr("get_current_df_name")());
    return code;
}

void update_jupyter_cell(Obj self) {
    Obj code = self.attr("get_live_code_export")();
    Obj wrangler = self.attr("wrangler_for")();
    if (is_none(wrangler)) return;
    nb::dict message;
    message["type"] = "qvx_live_code_export";
    message["code_export"] = code;
    message["initial_user_code"] = self.attr("_initial_user_code");
    wrangler.attr("grid").attr("send")(message);
}

// ------------------------------------------------------------------ history view

Obj html(const char* text) { return g("widgets").attr("HTML")(text); }

// The history view that `wrangler` shows (None: any), whose "Edit last step" opens the
// step in that wrangler's side window while it is open.
Obj render_steps(Obj self, Obj wrangler) {
    if (truthy(self.attr("_user_added_transformations")()) || truthy(self.attr("_df_was_normalized")())) {
        Obj descriptions = nb::list();
        descriptions = self.attr("_maybe_add_normalization_descriptions")(descriptions);
        descriptions = self.attr("_maybe_add_user_transformation_descriptions")(descriptions, wrangler);
        return g("widgets").attr("VBox")(descriptions);
    }
    return html("Currently, there is nothing to show. Please add some transformations");
}

// "Edit last step" clicked in the history view that `wrangler` shows.
void edit_last_step_from(Obj self, Obj wrangler, nb::args) {
    with_context(self.attr("acting_from")(wrangler), [&] { self.attr("_open_edit_last_transformation")(); });
}

Obj maybe_add_user_transformation_descriptions(Obj self, Obj descriptions, Obj wrangler) {
    if (truthy(self.attr("_df_was_normalized")()) && truthy(self.attr("_user_added_transformations")()))
        descriptions.attr("append")(html("<b>Manual user transformations:</b>"));
    nb::list steps;
    for (handle step : self.attr("transformations"))
        steps.append(g("widgets").attr("HTML")(item(result_of(step), "description")));
    descriptions.attr("extend")(steps);
    if (truthy(self.attr("undo_is_possible")())) {
        // the form shown meanwhile is loading (the wrangler's FormOpening)
        Obj button = g("opens_form")(g("Button")("description"_a = "Edit last step", "icon"_a = "pencil",
                                                 "style"_a = "primary"));
        button.attr("on_click")(function("log_edit_click", [](Obj) {
            return g("log_action")("general", "HistoryView", "click edit last transformation button");
        }));
        button.attr("on_click")(partial("open_edit_last_transformation", &edit_last_step_from, self, wrangler));
        descriptions.attr("append")(button);
    }
    return descriptions;
}

// The last step opens in the side window of the wrangler the action comes from (see `wrangler_for`).
void open_edit_last_transformation(Obj self, nb::args, nb::kwargs) {
    Obj steps = self.attr("transformations");
    if (len(steps) == 0) return;  // every step was undone since the view was built
    Obj wrangler = self.attr("wrangler_for")();
    if (is_none(wrangler)) return;  // no interface is open to show it
    item(steps, LAST_LIST_ITEM).attr("add_to")(wrangler.attr("side_window_outlet"));
}

Obj maybe_add_normalization_descriptions(Obj self, Obj descriptions) {
    static const std::pair<const char*, const char*> rows[] = {
        {"_converted_to_frame", "Normalize series via converting to dataframe"},
        {"_flattened_columns", "Normalize columns via flattening multi-index columns"},
        {"_did_reset_index", "Normalize row index via reset"},
        {"_turned_column_names_into_strings", "Normalize column names via converting them into strings"},
        {"_renamed_duplicate_columns", "Normalize column names via renaming duplicate names"},
    };
    if (truthy(self.attr("_df_was_normalized")()))
        descriptions.attr("append")(html("<b>Automatic dataframe normalization:</b>"));
    for (const auto& [flag, text] : rows)
        if (truthy(self.attr(flag))) descriptions.attr("append")(html(text));
    return descriptions;
}

// ------------------------------------------------------------------ small accessors

void set_initial_user_code(Obj self, Obj code) { self.attr("_initial_user_code") = code; }
Obj get_initial_user_code(Obj self) { return self.attr("_initial_user_code"); }

void set_preview_columns_selection(Obj self, Obj selection) {
    if (truthy(self.attr("_user_added_transformations")()))
        set_item(result_of(last_step(self)), "preview_columns_selection", selection);
    else
        self.attr("original_df_preview_columns_selection") = selection;
}

Obj get_preview_columns_selection(Obj self) {
    return of_current_step(self, "preview_columns_selection", "original_df_preview_columns_selection");
}

Obj get_current_df_name(Obj self) { return of_current_step(self, "new_df_name", "_original_df_name"); }

// The code that stands for the current frame in the user's namespace as every change leaves
// it (see `planned_bindings`): the current name while it is bound to the current frame. While
// no step is left the starting name holds the frame the user gave, which the manager's own
// frame repeats in normal form: the code is then the normalization written as one
// expression over that name, which changes nothing the user holds. (With the live export
// off the steps' frames are bound nowhere: the code is the current name.)
Obj get_current_df_code(Obj self) {
    Obj name = self.attr("get_current_df_name")();
    if (truthy(self.attr("_user_added_transformations")()) || same(self.attr("df"), self.attr("_original_df")))
        return name;
    hobrick::InitialNormalization n = initial_normalization(self);
    // the labels' own name stays through every part of the expression but the relabelling to texts
    bool unname = n.turned_column_names_into_strings && !n.renamed_duplicate_columns && !n.converted_to_frame &&
                  !n.flattened_columns && !is_none(self.attr("_original_df").attr("columns").attr("name"));
    return str_from_utf8(hobrick::initial_normalization_expression(n, lossless_utf8(name), unname));
}
Obj get_penultimate_df_name(Obj self) { return of_penultimate_step(self, "new_df_name", "_original_df_name"); }

bool user_imported(Obj self, Obj symbol) {
    for (handle pair : self.attr("symbols").attr("items")())
        if (same(item(pair, (Py_ssize_t) 1), symbol)) return true;
    return false;
}

Obj get_symbols_with_masked_df(Obj self, Obj df_mask) {
    if (is_none(df_mask)) df_mask = self.attr("get_current_df")();
    Obj symbols = self.attr("symbols").attr("copy")();
    set_item(symbols, self.attr("get_current_df_name")(), df_mask);
    return symbols;
}

}  // namespace

NB_MODULE(hobrick, m) {
    mod = init_module(m);
    mod.set("re", import("re"));
    mod.set("pd", import("pandas"));
    mod.set("widgets", import("ipywidgets"));
    for (const char* name : {"DF_OLD", "DF_NEW", "replace_code_placeholder", "log_action", "guess_dataframe_name"})
        mod.set(name, import_from("quorvex.helper", name));
    mod.set("Button", import_from("quorvex.widgets", "Button"));
    mod.set("opens_form", import_from("quorvex.widgets", "opens_form"));
    mod.set("get_option", import_from("quorvex.config", "get_option"));
    mod.set("QuorvexError", import_from("quorvex.helper.error", "QuorvexError"));
    mod.set("LAST_LIST_ITEM", nb::int_(LAST_LIST_ITEM));

    Obj decorator = mod.def("updates_live_code_export", &updates_live_code_export, "function"_a);
    mod.def("remove_html_tags", &remove_html_tags, "raw_html"_a);

    Class(mod, "Hobrick")
        .doc("Manages one data frame under the interface: its steps with undo and redo, the\n"
             "normal form of every frame, the live code export and the user's namespace.")
        .def("__init__", &init, "df"_a, "symbols"_a = nb::dict(), "setup_code"_a = none(), "df_name"_a = none(),
             "initial_user_code"_a = none())
        .def("register_wrangler", &register_wrangler, "wrangler"_a)
        .def("register_tab_section", &register_tab_section, "tab_section"_a)
        .def("unregister_wrangler", &unregister_wrangler, "wrangler"_a,
             "Take off a wrangler registered before (its interface closes): the manager tells it\n"
             "nothing more, and `wrangler` becomes the one registered last that is still open.")
        .def("unregister_tab_section", &unregister_tab_section, "tab_section"_a,
             "Take off a tab section registered before (its interface closes), as `unregister_wrangler`.")
        .def("_open_wranglers", &open_wranglers)
        .def("_open_tab_sections", &open_tab_sections)
        .def("acting_from", &acting_from, "source"_a,
             "`with hobrick.acting_from(source):` the actions inside come from `source` (a wrangler,\n"
             "or a form or view shown in one): their live code export and the form they open go\n"
             "through that wrangler while it is open.")
        .def("wrangler_for", &wrangler_for, "source"_a = none(),
             "The open wrangler through which an action of `source` (None: the current action)\n"
             "shows the live code export and the forms it opens; None when no wrangler is open.")
        .def("_maybe_normalize_transformation", &maybe_normalize_transformation, "transformation"_a)
        .def("_df_needs_normalization", &df_needs_normalization, "df"_a)
        .def("_maybe_perform_normalization", &maybe_perform_normalization, "df"_a)
        .def("_maybe_convert_series_to_frame_new", &maybe_convert_series_to_frame_new, "transformation"_a)
        .def("_maybe_convert_series_to_frame", &maybe_convert_series_to_frame, "df"_a)
        .def("_maybe_flatten_columns_new", &maybe_flatten_columns_new, "transformation"_a)
        .def("_maybe_flatten_columns", &maybe_flatten_columns, "df"_a)
        .def("_is_valid_df_index", &is_valid_df_index, "df"_a)
        .def("_maybe_reset_index", &maybe_reset_index, "df"_a)
        .def("_maybe_reset_index_new", &maybe_reset_index_new, "transformation"_a)
        .def("_all_columns_are_strings", &all_columns_are_strings, "df"_a)
        .def("_maybe_turn_column_names_into_strings_new", &maybe_turn_column_names_into_strings_new,
             "transformation"_a)
        .def("_maybe_turn_column_names_into_strings", &maybe_turn_column_names_into_strings, "df"_a)
        .def("_maybe_rename_duplicate_column_names_new", &maybe_rename_duplicate_column_names_new,
             "transformation"_a)
        .def("_maybe_rename_duplicate_column_names", &maybe_rename_duplicate_column_names, "df"_a)
        .def("has_duplicate_list_entries", &has_duplicate_list_entries, "list_"_a)
        .def("create_unique_column_names", &create_unique_column_names, "duplicate_columns"_a)
        .def("_df_was_normalized", &df_was_normalized)
        .def("_user_added_transformations", &user_added_transformations)
        .def("undo_is_possible", &undo_is_possible)
        .def("redo_is_possible", &redo_is_possible)
        .def("get_current_df", &get_current_df)
        .def("get_penultimate_df", &get_penultimate_df)
        .def("render_steps", &render_steps, "wrangler"_a = none())
        .def("_maybe_add_user_transformation_descriptions", &maybe_add_user_transformation_descriptions,
             "descriptions"_a, "wrangler"_a = none())
        .def("_open_edit_last_transformation", &open_edit_last_transformation, "args"_a, "kwargs"_a)
        .def("_maybe_add_normalization_descriptions", &maybe_add_normalization_descriptions, "descriptions"_a)
        .def("_notify_df_did_change", &notify_df_did_change)
        .def_decorated(decorator, "update_transformation", &update_transformation, "transformation"_a)
        .def("is_new_transformation", &is_new_transformation, "transformation"_a)
        .def_decorated(decorator, "undo", &undo)
        .def_decorated(decorator, "redo", &redo)
        .def("_maybe_update_user_symbols", &maybe_update_user_symbols)
        .def("_may_bind", &may_bind, "name"_a, returns("bool"))
        .def("_check_user_symbols", &check_user_symbols)
        .def("_save_state", &save_state)
        .def("_restore_state", &restore_state, "saved"_a)
        .def("_try_to_move_last_item_to_another_list", &try_to_move_last_item_to_another_list, "origin"_a,
             "target"_a)
        .def("get_transformations_code", &get_transformations_code)
        .def("_maybe_add_initial_normalization_code", &maybe_add_initial_normalization_code, "code"_a)
        .def("update_live_code_export", &update_live_code_export)
        .def("get_live_code_export", &get_live_code_export,
             "The code that the live code export gives now: the setup code, the steps' code and the "
             "current frame's name; empty while the export is off or there is nothing to export.")
        .def("_update_jupyter_cell", &update_jupyter_cell)
        .def("set_initial_user_code", &set_initial_user_code, "code"_a)
        .def("get_initial_user_code", &get_initial_user_code)
        .def("set_preview_columns_selection", &set_preview_columns_selection, "selection"_a)
        .def("get_preview_columns_selection", &get_preview_columns_selection)
        .def("get_current_df_name", &get_current_df_name)
        .def("get_penultimate_df_name", &get_penultimate_df_name)
        .def("get_current_df_code", &get_current_df_code,
             "The code that stands for the current frame in the user's namespace: its name while the\n"
             "name holds it; while it holds the frame the user gave, that frame brought into the\n"
             "normal form the interface shows, as one expression that changes nothing the user holds.")
        .def("user_imported", &user_imported, "symbol"_a)
        .def("get_symbols_with_masked_df", &get_symbols_with_masked_df, "df_mask"_a = none())
        .finish();

    ActingFrom = Class(mod, "_ActingFrom")
                     .doc("The block of `Hobrick.acting_from`.")
                     .def("__init__", &acting_init, "hobrick"_a, "source"_a)
                     .def("__enter__", &acting_enter)
                     .def("__exit__", &acting_exit, "exc_info"_a)
                     .finish()
                     .release();
}
