/*
 * Merges two spatial passes cell by cell, pairing row r of the first with row r + 1 of the second
 * and combining the two levels with CombineLevels.
 */
#include "scandata/scans/QBlindSpotReductionScan.h"

#include "scandata/scans/RecordCodec.h"

#include <algorithm>
#include <cmath>

namespace orv {

int16_t QBlindSpotReductionScan::CombineLevels(int16_t a, int16_t b) {
    if (a == kNoValue) {
        return b;
    }
    if (b == kNoValue) {
        return a;
    }
    const double high = std::max(a, b);
    const double low = std::min(a, b);
    // Example: 100 and 100 give 100 + log10(2) = 100.30, which is truncated to 100.
    return SaturateToInt16(high + std::log10(1.0 + std::pow(10.0, low - high)));
}

int16_t QBlindSpotReductionScan::GetAmplitude(uint16_t row, uint16_t column) const {
    const uint16_t rows = GetRowCount();
    if (rows == 0 || row >= rows) {
        return kNoValue;
    }
    const int16_t first = SpatialLevelOrNoValue(*m_First, row, column);
    if (row == rows - 1) {
        return first;
    }
    return CombineLevels(SpatialLevelOrNoValue(*m_Second, uint32_t{row} + 1, column), first);
}

} // namespace orv
