// quorvex.transformation_plugins.quillap: the string transformations offered for
// the text columns of the current frame.
//
// `StringTransformation` finds the text columns once, at construction, and lets a
// plugin build and show its form only when there is at least one. The plugins:
// six that apply one pandas string method per chosen column (a table in
// strings.hpp), find and replace, split into columns and extract by position.
// Column names reach the generated code through `string_to_code`, typed texts as
// literals whose value is the typed text, and every value shown in a description
// is HTML-escaped.
#include <qvx/pyclass.hpp>

#include "strings.hpp"

using namespace qvx;

namespace {

// Filled at the start of NB_MODULE. Each g() lookup goes through it, so nothing that calls g() may
// run earlier.
Module mod;
handle StringTransformation;  // the class as created (module globals may be patched later)

// Fetches a module global at the moment of use, so a name patched in the module later takes effect
// on the next call.
Obj g(const char* name) { return mod.get(name); }

constexpr const char* STRING_TRANSFORMATION_DOC =
    "Base class for a string transformation.\n\n"
    "It acts like a decorator for transformation plugins: the plugin is rendered only if the\n"
    "data has string columns. When a class inherits from both, StringTransformation must come\n"
    "before TransformationPlugin.";
constexpr const char* HOOK_DOC = "TO BE OVERIDDEN by any child";
// The line breaks and the indentation are part of the text that find_replace_is_valid raises.
constexpr const char* NO_COLUMN_MESSAGE =
    "\n                You haven't specified the column in which you want to replace text."
    "\n                Please select a column.\n            ";

// ------------------------------------------------------------------ text at the edge

// Python text as UTF-8 bytes; lone surrogates pass through, so every str works.
std::string utf8(handle text) {
    // A strict encode would raise on a lone surrogate such as U+D800; with this handler it becomes
    // the bytes ED A0 80, which from_utf8 turns back into the same character.
    Obj encoded = text.attr("encode")("utf-8", "surrogatepass");
    // Copies by explicit length, so a NUL inside the text does not cut it short. The copy is made
    // while `encoded` still owns the bytes.
    return std::string(PyBytes_AS_STRING(encoded.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(encoded.ptr())));
}

// The inverse of utf8(): both must use the same error handler, or text with lone surrogates would
// fail on the way back to Python.
Obj from_utf8(const std::string& text) {
    return nb::bytes(text.data(), text.size()).attr("decode")("utf-8", "surrogatepass");
}

// Makes Python text from C++ text. nb::str, by contrast, converts an existing Python object, so
// the two are not interchangeable here.
Obj str(std::string_view text) { return from_utf8(std::string(text)); }

// Read again for each piece of generated code, so the frame name follows the current value of
// DF_OLD.
std::string df_old() { return utf8(nb::str(g("DF_OLD"))); }

// A column name as a literal of the generated code.
std::string name_literal(handle name) { return utf8(nb::str(g("string_to_code")(name))); }

// Typed text as a literal whose value is exactly the text typed.
std::string text_literal(handle text) { return utf8(nb::repr(text)); }

// A value as text, HTML-escaped, for a step description.
std::string shown(handle value) { return utf8(nb::str(g("html").attr("escape")(nb::str(value)))); }

// Reads self.<widget>.value. The widgets exist only after init_string_transformation has run,
// which the constructor skips for a frame without text columns.
Obj value_of(Obj self, const char* widget) { return self.attr(widget).attr("value"); }

// The form fillers take exactly a list (or a text) or None, and refuse anything
// else before a widget changes.
void require_type(const char* argument, handle value, PyTypeObject* expected) {
    // Compares the exact type, so even a subclass of list or str is refused, while None passes for
    // every argument. A tuple for column_names gives "Argument 'column_names' has incorrect type
    // (expected list, got tuple)".
    if (value.is_none() || Py_TYPE(value.ptr()) == expected) return;
    // Formatted by Python's % operator; %.200s cuts each inserted name at 200 characters.
    Obj message = nb::str("Argument '%.200s' has incorrect type (expected %.200s, got %.200s)")
                      .attr("__mod__")(nb::make_tuple(argument, expected->tp_name, Py_TYPE(value.ptr())->tp_name));
    raise(builtin("TypeError"), message);
}

// Reads the options a caller presets a form with (only read, never changed).
Obj option(Obj options, const char* key, Obj fallback) { return options.attr("get")(key, fallback); }

// ------------------------------------------------------------------ StringTransformation

// Text columns: object dtype, or pandas' string dtype of any storage (pandas 3
// gives text columns the "str" dtype).
nb::list text_columns(Obj df) {
    // Object dtype says nothing about the cells: a column of Python lists has it too and is
    // therefore offered as a text column.
    Obj object_dtype = g("np").attr("dtype")("O");
    Obj string_dtype = g("pd").attr("StringDtype");
    nb::list columns;
    // Walks the (name, dtype) pairs in column order, so the choosers list the names as the frame
    // does. A name that two text columns share is listed twice.
    for (handle pair : df.attr("dtypes").attr("items")()) {
        Obj dtype = item(pair, (Py_ssize_t)1);
        // The class test covers each StringDtype whatever its storage, which a comparison with one
        // particular instance would not.
        if (isinstance(dtype, string_dtype) || equal(dtype, object_dtype)) columns.append(item(pair, (Py_ssize_t)0));
    }
    return columns;
}

// Does nothing, and serves as the default for both hooks: a child that overrides neither can still
// be constructed and rendered, but shows no form.
void string_transformation_hook(Obj) {}

void string_transformation_init(Obj self, nb::args args, nb::kwargs kwargs) {
    // Continues with the next class in the method resolution order, TransformationPlugin for the
    // plugins here. It uses the stored handle rather than the module global, so patching the
    // global cannot redirect the call.
    super(StringTransformation, self).attr("__init__")(*args, **kwargs);
    // Must come before has_string_columns, which reads this list, and before the init hook, whose
    // column choosers take it as their options.
    self.attr("string_columns") = text_columns(self.attr("get_df")());
    if (truthy(self.attr("has_string_columns")())) self.attr("init_string_transformation")();
}

// Repeats the constructor's test because without text columns the init hook never ran: the render
// hook would then read widgets that do not exist. The error notification takes the place of the
// form.
void string_transformation_render(Obj self) {
    if (truthy(self.attr("has_string_columns")())) {
        self.attr("render_string_transformation")();
        return;
    }
    Obj message = g("notification")(str(quillap::NO_STRING_COLUMNS_MESSAGE), "type"_a = "error");
    self.attr("outlet").attr("set_content")(message);
}

// The constructor and render call this through the Python attribute, so an override in a child
// steers both.
bool string_transformation_has_string_columns(Obj self) { return len(self.attr("string_columns")) > 0; }

// Writes one assignment per chosen column, in the order chosen. Columns "a" and "b" with suffix
// "_lower" give two lines with the targets "a_lower" and "b_lower". With an empty suffix the
// target of "a" is "a" itself, so the column is overwritten. With no column chosen the result is
// the empty text.
Obj get_simple_string_transformation_code(Obj transformation, Obj string_function_name) {
    nb::str suffix = nb::str(value_of(transformation, "new_column_name_suffix_input"));
    std::string df = df_old(), method = utf8(nb::str(string_function_name)), code;
    for (handle column : value_of(transformation, "columns_input")) {
        // A written line is never empty, so `code` is empty only before the first one; the breaks
        // fall between lines and none trails at the end.
        if (!code.empty()) code += '\n';
        // The target is built from the column's name as text plus the suffix, whereas the source
        // passes the column label itself to string_to_code, so a label that is not text keeps its
        // type there.
        code += quillap::simple_line(df, name_literal(nb::str(column) + suffix), name_literal(column), method);
    }
    return from_utf8(code);
}

// ------------------------------------------------------------------ the simple per-column plugins

using quillap::SimplePlugin;

// Creates the two widgets that rendering, description, code and the form fillers all read by
// attribute name; renaming one means changing each of them.
void simple_init(const SimplePlugin& row, Obj self) {
    self.attr("columns_input") = g("Multiselect")("options"_a = self.attr("string_columns"),
                                                  "placeholder"_a = "Choose column(s)", "focus_after_init"_a = true,
                                                  "width"_a = "lg");
    // The suffix starts as the row's default, for example "_upper", and the user may empty it to
    // overwrite the columns.
    self.attr("new_column_name_suffix_input") =
        g("Text")("description"_a = g("NEW_COLUMN_NAME_SUFFIX_INPUT_DESCRIPTION"), "value"_a = str(row.default_suffix),
                  "placeholder"_a = g("NEW_COLUMN_NAME_SUFFIX_INPUT_PLACEHOLDER"), "execute"_a = self,
                  "width"_a = "lg");
}

void simple_render(const SimplePlugin& row, Obj self) {
    Obj html = g("widgets").attr("HTML");
    // Collects the widgets from top to bottom, because the number varies by row: only
    // LengthOfString has a hint, and only the two case conversions have a second label. An empty
    // text adds no widget.
    nb::list content;
    if (!row.hint.empty()) content.append(g("notification")(str(row.hint)));
    content.append(html(str(row.label_before)));
    content.append(self.attr("columns_input"));
    if (!row.label_after.empty()) content.append(html(str(row.label_after)));
    content.append(self.attr("new_column_name_suffix_input"));
    self.attr("set_title")(str(row.title));
    self.attr("set_content")(*content);
}

Obj simple_description(const SimplePlugin& row, Obj self) {
    Obj columns = nb::str(g("list_to_string")(value_of(self, "columns_input")));  // escaped by list_to_string
    // The column list is inserted without shown(), since a second escaping would display the
    // entities themselves. Head and tail bring their own blanks and bold tags.
    return str(row.description_head) + columns + str(row.description_tail);
}

Obj simple_code(const SimplePlugin& row, Obj self) {
    // Goes through the module's function rather than calling the C++ one directly, so a
    // replacement set in the module is used by all simple plugins.
    return g("get_simple_string_transformation_code")(self, str(row.method));
}

void set_columns(Obj self, Obj column_names) {
    require_type("column_names", column_names, &PyList_Type);
    self.attr("columns_input").attr("value") = column_names;
}

void set_columns_and_suffix(Obj self, Obj column_names, Obj suffix) {
    // Both checks precede both assignments: a wrong suffix leaves the column choice untouched too.
    require_type("column_names", column_names, &PyList_Type);
    require_type("suffix", suffix, &PyUnicode_Type);
    self.attr("columns_input").attr("value") = column_names;
    self.attr("new_column_name_suffix_input").attr("value") = suffix;
}

// ------------------------------------------------------------------ SplitString

handle SplitString;

void split_init(Obj self, nb::args args, Obj options, nb::kwargs kwargs) {
    // These three attributes must be set before the parent constructor runs, because that
    // constructor calls split_init_string_transformation, which reads them to fill the widgets.
    // Setting them afterwards would fail there on a missing attribute.
    self.attr("selected_column_name") = option(options, "selected_column_name", none());
    self.attr("selected_pattern") = option(options, "selected_pattern", nb::str(""));
    self.attr("focus_after_init") = option(options, "focus_column_input_after_init", nb::bool_(true));
    super(SplitString, self).attr("__init__")(*args, **kwargs);
}

// Shared by the split and the find and replace forms. It starts unticked, so text is matched
// literally unless the user asks otherwise.
Obj regular_expression_checkbox(const char* description) {
    Obj checkbox = g("widgets").attr("Checkbox")("description"_a = description, "value"_a = false);
    checkbox.attr("add_class")("quorvex-checkbox");
    return checkbox;
}

void split_init_string_transformation(Obj self) {
    // A preset column name arrives here as the starting value; without one it is None, meaning no
    // choice yet.
    self.attr("column_input") =
        g("Singleselect")("options"_a = self.attr("string_columns"), "value"_a = self.attr("selected_column_name"),
                          "placeholder"_a = "Choose column", "focus_after_init"_a = self.attr("focus_after_init"),
                          "width"_a = "lg");
    self.attr("pattern_input") = g("Text")("description"_a = "Separator", "value"_a = self.attr("selected_pattern"),
                                           "placeholder"_a = "", "execute"_a = self, "width"_a = "lg");
    self.attr("use_regular_expression") = regular_expression_checkbox("Use regular expression in Separator");
    // A free text field, so anything can be typed; the conversion to a number waits until
    // split_code.
    self.attr("max_number_of_splits") =
        g("Text")("description"_a = "Max number of splits, empty for no limit",
                  "placeholder"_a = "Max number of splits, optional", "execute"_a = self, "width"_a = "lg");
}

void split_render(Obj self) {
    self.attr("set_title")("Split string");
    self.attr("set_content")(self.attr("column_input"), self.attr("pattern_input"), self.attr("use_regular_expression"),
                             self.attr("max_number_of_splits"));
}

Obj split_description(Obj self) {
    // Both values are escaped here because the description builder only joins its pieces around
    // fixed HTML.
    return from_utf8(quillap::split_description(shown(value_of(self, "column_input")),
                                                shown(value_of(self, "pattern_input"))));
}

// The separator is matched literally unless the box is ticked; either way it is
// written as a literal whose value is the pattern the split receives.
Obj split_code(Obj self) {
    // Order matters: escape for the regular expression first, quote as a Python literal last. An
    // unticked "." becomes the two characters \. and then the literal '\\.', which Python reads
    // back as \. so that the split matches a real dot.
    Obj separator = value_of(self, "pattern_input");
    // Calls _escape through the object, so an override in a child applies to the generated code as
    // well.
    if (!truthy(value_of(self, "use_regular_expression"))) separator = self.attr("_escape")(separator);
    // 0 is passed as the default for text that is not a whole number, and 0 stands for no limit
    // below.
    Obj limit = g("safe_cast")(value_of(self, "max_number_of_splits"), builtin("int"), 0);
    // Compared as Python integers, so a typed number too large for a C++ int is still handled. The
    // result is 1, 0 or, on an error, -1.
    int positive = PyObject_RichCompareBool(limit.ptr(), nb::int_(0).ptr(), Py_GT);
    // Without this check the -1 would count as true in the next line and the pending Python error
    // would be left behind.
    if (positive < 0) throw nb::python_error();
    // "2" gives n=2 and thus at most three parts; 0 and negative numbers leave the argument out
    // altogether.
    std::string splits = positive ? utf8(nb::str(limit)) : std::string();
    // Needs the frame's own name, so that the variable for the parts cannot replace the frame
    // before it is joined with them.
    std::string parts = quillap::split_parts_name(utf8(nb::str(self.attr("_get_old_df_name")())));
    return from_utf8(quillap::split_code(df_old(), name_literal(value_of(self, "column_input")),
                                         text_literal(separator), splits, parts));
}

// The first parameter is the object itself, unused because the result depends on the text alone.
Obj split_escape(Obj, Obj string) { return from_utf8(quillap::escape_separator(utf8(string))); }

// The limit is passed as text, like the field it fills; its default "0" means no limit. The
// checkbox value is handed on without a type check.
void split_set_input(Obj self, Obj column_name, Obj separator, Obj use_regular_expression, Obj max_number_of_splits) {
    require_type("column_name", column_name, &PyUnicode_Type);
    require_type("separator", separator, &PyUnicode_Type);
    require_type("max_number_of_splits", max_number_of_splits, &PyUnicode_Type);
    self.attr("column_input").attr("value") = column_name;
    self.attr("pattern_input").attr("value") = separator;
    self.attr("use_regular_expression").attr("value") = use_regular_expression;
    self.attr("max_number_of_splits").attr("value") = max_number_of_splits;
}

// ------------------------------------------------------------------ FindAndReplaceText

handle FindAndReplaceText;

void find_replace_init(Obj self, nb::args args, Obj options, nb::kwargs kwargs) {
    // Set before the parent constructor for the same reason as in split_init: that call already
    // builds the widgets from these values.
    self.attr("selected_column_name") = option(options, "selected_column_name", none());
    self.attr("find") = option(options, "find", nb::str(""));
    self.attr("focus_after_init") = option(options, "focus_column_input_after_init", nb::bool_(true));
    super(FindAndReplaceText, self).attr("__init__")(*args, **kwargs);
}

// No column (None) is the empty name, so the new column name field stays text.
void user_changed_column_input(Obj self, Obj column) {
    // Reached both from the widget's change callback and once from the init hook, so the two paths
    // treat a missing column alike.
    self.attr("set_column")(column.is_none() ? Obj(nb::str("")) : column);
}

// Takes the widget, not the value, and passes its current value on through the object, so an
// override of user_changed_column_input also sees changes made by the user.
Obj on_column_change(Obj self, Obj dropdown) {
    return self.attr("user_changed_column_input")(dropdown.attr("value"));
}

void find_replace_init_string_transformation(Obj self) {
    // The callback is bound to this object in advance, so the widget supplies only itself as the
    // remaining argument.
    self.attr("column_input") = g("Singleselect")(
        "options"_a = self.attr("string_columns"), "placeholder"_a = "Choose column",
        "value"_a = self.attr("selected_column_name"), "focus_after_init"_a = self.attr("focus_after_init"),
        "on_change"_a = partial("on_column_change", &on_column_change, self), "width"_a = "lg");
    self.attr("find_input") = g("Text")("description"_a = "Find", "value"_a = self.attr("find"), "placeholder"_a = "",
                                        "execute"_a = self);
    self.attr("replace_input") =
        g("Text")("description"_a = "and replace with", "value"_a = "", "placeholder"_a = "", "execute"_a = self);
    self.attr("use_regular_expression") = regular_expression_checkbox("Use regular expression in find");
    // Called once by hand for the starting column, which may be preset through the options. It has
    // to follow the creation of column_input, whose value it reads.
    self.attr("user_changed_column_input")(value_of(self, "column_input"));
}

void find_replace_render(Obj self) {
    self.attr("set_title")("Find and replace text");
    // rename_column_group is not built by this class's init hook, so it must already be on the
    // object when the form is rendered.
    self.attr("set_content")(self.attr("column_input"), self.attr("find_input"), self.attr("replace_input"),
                             self.attr("use_regular_expression"), self.attr("rename_column_group"));
}

Obj find_replace_description(Obj self) {
    return from_utf8(quillap::find_and_replace_description(
        shown(value_of(self, "column_input")), shown(value_of(self, "find_input")), shown(value_of(self, "replace_input"))));
}

Obj find_replace_code(Obj self) {
    // Unlike the split, the find text is never escaped: the checkbox is written out as regex=True
    // or regex=False and pandas decides. Unticked, "." finds only dots; ticked, it finds any
    // character except a line break.
    return from_utf8(quillap::find_and_replace_line(
        df_old(), name_literal(value_of(self, "new_column_name_input")), name_literal(value_of(self, "column_input")),
        text_literal(value_of(self, "find_input")), text_literal(value_of(self, "replace_input")),
        truthy(value_of(self, "use_regular_expression"))));
}

bool find_replace_is_valid(Obj self) {
    // Only a missing column is refused, with an exception rather than a false result. Empty find
    // or replace texts pass.
    if (value_of(self, "column_input").is_none()) raise(g("QuorvexError"), NO_COLUMN_MESSAGE);
    return true;
}

void find_replace_set_input(Obj self, Obj column_name, Obj find_string, Obj replace_string,
                            Obj use_regular_expression) {
    // All three texts are checked before the first widget is touched, so a refused call leaves the
    // form as it was.
    require_type("column_name", column_name, &PyUnicode_Type);
    require_type("find_string", find_string, &PyUnicode_Type);
    require_type("replace_string", replace_string, &PyUnicode_Type);
    self.attr("column_input").attr("value") = column_name;
    self.attr("find_input").attr("value") = find_string;
    self.attr("replace_input").attr("value") = replace_string;
    self.attr("use_regular_expression").attr("value") = use_regular_expression;
}

// ------------------------------------------------------------------ ExtractText

Obj on_extract_column_change(Obj self, Obj dropdown) {
    // Does the same None to "" step as the find and replace form, but calls set_column directly
    // because this class has no user_changed_column_input.
    Obj column = dropdown.attr("value");
    return self.attr("set_column")(column.is_none() ? Obj(nb::str("")) : column);
}

void extract_init_string_transformation(Obj self) {
    self.attr("column_input") =
        g("Singleselect")("options"_a = self.attr("string_columns"), "placeholder"_a = "Choose column",
                          "focus_after_init"_a = true,
                          "on_change"_a = partial("on_column_change", &on_extract_column_change, self),
                          "width"_a = "lg");
    // Both position fields are given no starting value. Left empty, they mean an open end, which
    // the placeholders tell the user.
    self.attr("start_position") = g("Text")("description"_a = "Start position", "placeholder"_a = "from the beginning",
                                            "execute"_a = self, "width"_a = "lg");
    self.attr("stop_position") = g("Text")("description"_a = "Stop position", "placeholder"_a = "until the end",
                                           "execute"_a = self, "width"_a = "lg");
    // Applies the starting column once, since the callback above serves later changes.
    Obj column = value_of(self, "column_input");
    self.attr("set_column")(column.is_none() ? Obj(nb::str("")) : column);
}

void extract_render(Obj self) {
    self.attr("set_title")("Extract text based on position");
    self.attr("set_content")(self.attr("column_input"), self.attr("start_position"), self.attr("stop_position"),
                             self.attr("rename_column_group"));
}

// None for the exact empty text, else the whole number typed (the conversion
// error of a text that is none goes to the caller).
Obj extract_position_value(Obj, Obj position_text_field) {
    // The parameter is the widget, not its text. "5" gives 5 and "-3" gives -3, while a single
    // blank is not the empty text and makes int() raise ValueError.
    Obj value = position_text_field.attr("value");
    if (equal(value, nb::str(""))) return none();
    return builtin("int")(value);
}

// Both getters go through _get_position_value on the object, so description and code share one
// conversion and one override point.
Obj extract_start(Obj self) { return self.attr("_get_position_value")(self.attr("start_position")); }
Obj extract_stop(Obj self) { return self.attr("_get_position_value")(self.attr("stop_position")); }

// The caller picks the word for an open end: "beginning" or "end" for people, "None" for the code.
// Position 0 is not None and stays "0".
std::string position_text(Obj position, const char* open_end) {
    return position.is_none() ? std::string(open_end) : utf8(nb::str(position));
}

Obj extract_description(Obj self) {
    // The positions need no HTML escaping: each is either a fixed word or the decimal text of an
    // integer.
    std::string start = position_text(self.attr("_get_start_position")(), "beginning");
    std::string stop = position_text(self.attr("_get_stop_position")(), "end");
    return from_utf8(quillap::extract_description(shown(value_of(self, "column_input")), start, stop));
}

Obj extract_code(Obj self) {
    // The fields are converted again here, so unusable text raises before any code is returned.
    // Start empty and stop "3" give slice(start=None, stop=3), the first three characters.
    std::string start = position_text(self.attr("_get_start_position")(), "None");
    std::string stop = position_text(self.attr("_get_stop_position")(), "None");
    return from_utf8(quillap::extract_line(df_old(), name_literal(value_of(self, "new_column_name_input")),
                                           name_literal(value_of(self, "column_input")), start, stop));
}

// ------------------------------------------------------------------ classes

Obj plugin_description(std::string_view middle) { return str(quillap::plugin_description(middle)); }

// Returns a class that is still open: the caller adds its methods and must end the chain with
// finish(). StringTransformation comes first among the bases so that its __init__ and render win
// over those of TransformationPlugin.
Class plugin_class(const quillap::PluginRow& row) {
    Class cls(mod, std::string(row.class_name).c_str(), {StringTransformation, g("TransformationPlugin")});
    cls.attr("name", str(row.name)).attr("description", plugin_description(row.middle));
    // An empty doc, as in the SPLIT row, sets no __doc__ at all instead of an empty one.
    if (!row.doc.empty()) cls.attr("__doc__", str(row.doc));
    return cls;
}

// Builds one complete class from a table row; the four methods differ between classes only through
// the row they point to.
void simple_plugin_class(const SimplePlugin& row) {
    Class cls(mod, std::string(row.class_name).c_str(), {StringTransformation, g("TransformationPlugin")});
    cls.attr("name", str(row.name)).attr("description", plugin_description(row.middle));
    if (!row.doc.empty()) cls.attr("__doc__", str(row.doc));
    const SimplePlugin* r = &row;  // rows are static: the methods keep a pointer
    cls.def("init_string_transformation", [r](Obj self) { simple_init(*r, self); })
        .def("render_string_transformation", [r](Obj self) { simple_render(*r, self); })
        .def("get_description", [r](Obj self) { return simple_description(*r, self); })
        .def("get_code", [r](Obj self) { return simple_code(*r, self); });
    // Copied to get a terminated C string, which a string_view does not promise.
    std::string setter(row.test_setter);
    // Three cases: ToLowercase gets a filler with a suffix argument, four rows get one for the
    // columns alone, and LengthOfString, with an empty setter name, gets none.
    if (row.setter_takes_suffix)
        cls.def(setter.c_str(), &set_columns_and_suffix, "column_names"_a, "suffix"_a = str(row.default_suffix));
    else if (!setter.empty())
        cls.def(setter.c_str(), &set_columns, "column_names"_a);
    cls.finish();
}

}  // namespace

NB_MODULE(quillap, m) {
    // Has to come first: the lines below store the globals that g() finds, and the class
    // definitions further down already look some of them up.
    mod = init_module(m);
    mod.set("html", import("html"));
    mod.set("np", import("numpy"));
    mod.set("pd", import("pandas"));
    mod.set("widgets", import("ipywidgets"));
    for (const char* name : {"TransformationPlugin", "DF_OLD", "Text", "Singleselect", "Multiselect"})
        mod.set(name, import_from("quorvex.plugins", name));
    for (const char* name :
         {"Transformation", "safe_cast", "notification", "list_to_string", "string_to_code", "QuorvexError"})
        mod.set(name, import_from("quorvex.helper", name));

    // Published for Python readers only: the plugin descriptions are built from the C++ constants,
    // so changing these two globals does not alter them.
    mod.set("STRING_TRANSFORMATION_DESCRIPTION_PREFIX", str(quillap::DESCRIPTION_PREFIX));
    mod.set("STRING_TRANSFORMATION_DESCRIPTION_SUFFIX", str(quillap::DESCRIPTION_SUFFIX));
    // Unlike the two above, this one and the next are read through g() whenever a simple form is
    // built, so a changed value shows up in new forms.
    mod.set("NEW_COLUMN_NAME_SUFFIX_INPUT_DESCRIPTION", str(quillap::SUFFIX_INPUT_DESCRIPTION));
    mod.set("NEW_COLUMN_NAME_SUFFIX_INPUT_PLACEHOLDER", str(quillap::SUFFIX_INPUT_PLACEHOLDER));

    mod.def("get_simple_string_transformation_code", &get_simple_string_transformation_code,
            "string_transformation_object"_a, "string_function_name"_a);

    // Must be assigned before the first plugin class is made, which takes it as a base, and before
    // any instance exists, since the constructor passes this handle to super().
    StringTransformation = Class(mod, "StringTransformation", {g("Transformation")})
        .doc(STRING_TRANSFORMATION_DOC)
        .def("init_string_transformation", &string_transformation_hook, HOOK_DOC)
        .def("render_string_transformation", &string_transformation_hook, HOOK_DOC)
        .def("__init__", &string_transformation_init, "args"_a, "kwargs"_a)
        .def("render", &string_transformation_render)
        .def("has_string_columns", &string_transformation_has_string_columns)
        .finish()
        .release();  // kept for the interpreter's lifetime

    nb::dict no_options;  // one shared mapping, only ever read
    // The handle is kept because split_init needs the class itself for its super() call.
    SplitString = plugin_class(quillap::SPLIT)
        .def("__init__", &split_init, "args"_a, "default_manipulation_options"_a = no_options, "kwargs"_a)
        .def("init_string_transformation", &split_init_string_transformation)
        .def("render_string_transformation", &split_render)
        .def("get_description", &split_description)
        .def("get_code", &split_code)
        .def("_escape", &split_escape, "string"_a)
        .def("test_set_split_string_input", &split_set_input, "column_name"_a, "separator"_a,
             "use_regular_expression"_a = false, "max_number_of_splits"_a = "0")
        .finish()
        .release();

    for (const SimplePlugin& row : quillap::SIMPLE_PLUGINS) simple_plugin_class(row);

    // Kept for the super() call in find_replace_init, as with SplitString.
    FindAndReplaceText = plugin_class(quillap::FIND_AND_REPLACE)
        .def("__init__", &find_replace_init, "args"_a, "default_manipulation_options"_a = no_options, "kwargs"_a)
        .def("user_changed_column_input", &user_changed_column_input, "column"_a)
        .def("init_string_transformation", &find_replace_init_string_transformation)
        .def("render_string_transformation", &find_replace_render)
        .def("get_description", &find_replace_description)
        .def("get_code", &find_replace_code)
        .def("is_valid_transformation", &find_replace_is_valid)
        .def("test_set_find_replace_input", &find_replace_set_input, "column_name"_a, "find_string"_a,
             "replace_string"_a, "use_regular_expression"_a)
        .finish()
        .release();

    // No handle is kept: this class defines no __init__ of its own and so never names itself in a
    // super() call.
    plugin_class(quillap::EXTRACT)
        .def("init_string_transformation", &extract_init_string_transformation)
        .def("render_string_transformation", &extract_render)
        .def("_get_position_value", &extract_position_value, "position_text_field"_a)
        .def("_get_start_position", &extract_start)
        .def("_get_stop_position", &extract_stop)
        .def("get_description", &extract_description)
        .def("get_code", &extract_code)
        .finish();
}
