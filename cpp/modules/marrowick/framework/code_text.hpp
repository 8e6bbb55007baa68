// Code text of the result renderer. Plain C++: no Python objects.
#pragma once

#include <string>
#include <string_view>

namespace marrowick {

// The code as a fenced Markdown block of Python: "```python\n" + code + "\n```". A code
// that itself holds a run of three or more backticks gets a fence one backtick longer
// than its longest run, so that no line of the code can close the block.
std::string python_code_block(std::string_view code);

}  // namespace marrowick
