// Plain rules of the GUI base framework, without Python objects: the texts of
// its user-facing errors and notices and the choice of the tab that takes over when the
// active one is closed.
#pragma once

#include <cstddef>
#include <string>

namespace seldane {

// "<Class> only accepts keyword arguments, e.g. <Class>(df=df)"
std::string keyword_only_message(const std::string& class_name);

// The HTML message of an invalid new frame name; `escaped_name` is already
// HTML-escaped by the caller.
std::string invalid_df_name_message(const std::string& escaped_name);

// The HTML message when the new frame's name holds a variable of the user that a
// loader would replace; `escaped_name` is already HTML-escaped by the caller.
std::string taken_df_name_message(const std::string& escaped_name);

// The HTML message when an earlier step of the history is executed again.
std::string earlier_step_message();

// The HTML message when the last step is edited but the frame before it was
// dropped from the undo window.
std::string dropped_input_message();

// The HTML sentences with which a step's form and a loader's form say that the kernel's
// Interrupt stopped their execution (their classes' `stopped_message`).
inline constexpr const char* STEP_STOPPED_MESSAGE =
    "The step stopped: the kernel's Interrupt ended it before it finished. The data frame is unchanged.";
inline constexpr const char* LOADER_STOPPED_MESSAGE =
    "The loader stopped: the kernel's Interrupt ended it before it finished.";

// Position, as a Python list index, of the window that becomes active when the
// active window at `closed_index` of `count` windows is closed: its right
// neighbour, or the one before it when it is the last. With a single window the
// answer is -2, which the caller's list lookup rejects.
std::ptrdiff_t next_active_tab_index(std::ptrdiff_t closed_index, std::ptrdiff_t count);

}  // namespace seldane
