// Shared pieces of the colour, style, hint and range configurations: the callbacks and
// tests they hand to their widgets, and the text form of an editor's value in code.
// The class bodies are defined in colour_configs.cpp and style_configs.cpp.
#pragma once

#include "../catalogue.hpp"

namespace marrowick::style {

// A callback `callback(widget)` that asks the configuration's plot creator for a new figure.
Obj update_callback(Obj self);

// The predicates handed to list and dictionary editors: true for every value / for every
// value other than the empty text.
Obj accept_all();
Obj not_empty();

// The keywords of a text entry: empty at first, `placeholder`, width "lg"; Enter asks for a
// new figure.
nb::dict text_kwargs(Obj self, const char* placeholder);

// The text form of a value in code: a text stands as it is (a theme's code, a variable's
// name); a list or dictionary of entered texts is written as a literal (string_to_code).
Obj value_code(Obj value);

// `<kwarg>=<value code>` as a code record with that one keyword entry.
Obj keyword_code(const char* kwarg, Obj value);

// Whether a typed text is a finite number written as a literal that the code reads as it
// stands (the midpoint is written unchanged).
bool is_finite_number(Obj typed);

}  // namespace marrowick::style

namespace marrowick {

// Class bodies for the rows of style_rows.cpp.
void color_discrete_theme_body(Class& cls);             // colour_configs.cpp
void color_style_for_discrete_value_body(Class& cls);   // colour_configs.cpp
void line_type_theme_body(Class& cls);                  // style_configs.cpp
void mark_theme_body(Class& cls);
void line_type_style_for_value_body(Class& cls);
void mark_style_for_value_body(Class& cls);
void figure_column_labels_body(Class& cls);
void figure_category_orders_body(Class& cls);
void html_hint_body(Class& cls);
void fake_door_demand_test_body(Class& cls);
void min_max_range_body(Class& cls);

}  // namespace marrowick
