#pragma once

#include <cstddef>
#include <string>

namespace orv::testing {

// How many times `part` stands in `text`, overlapping ones counted each (a log's line, a box's word).
inline size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace orv::testing
