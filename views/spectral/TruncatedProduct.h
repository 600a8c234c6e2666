#pragma once

#include <cmath>
#include <cstdint>

namespace orv {

// Truncation of a value that a plot maps a point with, computed as a multiplication where the exact
// formula divides: the product is truncated to the same whole number as the formula's value unless it
// lies within a few rounding steps of a whole number (or is not finite, or is beyond any pixel), and
// only then does the caller compute the formula itself. `offset` is what the caller added after the
// multiplication (its rounding counts towards the margin).
inline bool TruncateProduct(double product, double offset, double& truncated) {
    if (!(std::abs(product) < 1.0e12)) {
        return false;
    }
    const double whole = static_cast<double>(static_cast<int64_t>(product));
    const double fraction = std::abs(product - whole);
    const double margin = 1.0e-9 * (std::abs(product) + std::abs(offset) + 1.0);
    if (fraction < margin || fraction > 1.0 - margin) {
        return false;
    }
    truncated = whole;
    return true;
}

} // namespace orv
