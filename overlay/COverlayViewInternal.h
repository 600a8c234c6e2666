#pragma once

// Shared by the source files of the overlay editor's view.

#include <cstdint>

namespace orv::overlay_view_detail {

inline int32_t Truncate(double value) {
    if (!(value > -2147483648.0)) {
        return value != value ? 0 : INT32_MIN;
    }
    if (!(value < 2147483647.0)) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

} // namespace orv::overlay_view_detail
