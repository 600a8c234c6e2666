#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// A floating value taken to a whole number type as a C cast takes it (towards zero), but without the
// undefined behaviour of a value the type cannot hold: such a value stops at the type's end, and NaN
// becomes the given fallback.
namespace orv {

template <typename Int> Int SaturatingCast(double value, Int ifNaN = 0) {
    static_assert(std::numeric_limits<Int>::is_integer && sizeof(Int) <= 4,
                  "every value of the type must be exact in a double");
    if (std::isnan(value)) {
        return ifNaN;
    }
    constexpr double lowest = std::numeric_limits<Int>::min();
    constexpr double highest = std::numeric_limits<Int>::max();
    return static_cast<Int>(std::clamp(std::trunc(value), lowest, highest));
}

inline int32_t SaturateInt(double value) {
    return SaturatingCast<int32_t>(value);
}

} // namespace orv
