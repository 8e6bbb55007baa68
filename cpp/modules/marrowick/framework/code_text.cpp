/*
 * One pass finds the longest backtick run, which sizes the fence: no backticks give 3, a run of 4
 * gives 5.
 */
#include "code_text.hpp"

#include <algorithm>

namespace marrowick {

std::string python_code_block(std::string_view code) {
    size_t longest = 0, run = 0;
    for (char c : code) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    std::string fence(std::max<size_t>(3, longest + 1), '`');
    return fence + "python\n" + std::string(code) + "\n" + fence;
}

}  // namespace marrowick
