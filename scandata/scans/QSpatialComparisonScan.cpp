#include "scandata/scans/QSpatialComparisonScan.h"

#include <algorithm>
#include <cstdint>

namespace orv {

int16_t QSpatialComparisonScan::GetAmplitude(uint16_t row, uint16_t column) const {
    const int16_t first = SpatialLevelOrNoValue(*m_First, row, column);
    const int16_t second = SpatialLevelOrNoValue(*m_Second, row, column);
    if (first == kNoValue || second == kNoValue) {
        return kNoValue;
    }
    // A real difference must never read as a cell without a value.
    const int32_t difference = int32_t{first} - int32_t{second};
    return static_cast<int16_t>(std::clamp<int32_t>(difference, INT16_MIN, kNoValue - 1));
}

} // namespace orv
