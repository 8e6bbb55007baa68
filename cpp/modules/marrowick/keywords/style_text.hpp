// Text rules of the colour, style, hint and range configurations. Plain C++: no Python objects.
#pragma once

#include <string>
#include <string_view>

namespace marrowick::style {

// Whether the typed text, as it stands, is a decimal number literal of generated code: an
// optional sign and a Python int or float literal in decimal notation (underscores between
// digits allowed), with blanks or tabs around it. Texts that a float conversion also accepts
// but that code cannot read ("inf", "nan", "01", full-width digits, other white space)
// are not literals.
bool is_number_literal(std::string_view text);

// The message of a feature that is not built yet: the feature's name in bold and a mail link
// to `address` whose subject and body name the feature. `name` arrives escaped for HTML.
std::string demand_text(std::string_view name, std::string_view address);

}  // namespace marrowick::style
