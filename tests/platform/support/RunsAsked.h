#pragma once

// How many times a real-time demonstration repeats itself. The suite runs each such case a few times;
// a hand run asks for more through a variable of its own, so that the counts quoted for the program
// come from the very test the suite runs.

#include <algorithm>
#include <cstdlib>

namespace orv::test {

// The count asked in `variable` (from 1 to `most`), else `usual`.
inline int RunsAsked(const char* variable, int usual, long most = 100) {
    const char* asked = std::getenv(variable);
    if (asked == nullptr) {
        return usual;
    }
    return static_cast<int>(std::clamp(std::strtol(asked, nullptr, 10), 1L, most));
}

} // namespace orv::test
