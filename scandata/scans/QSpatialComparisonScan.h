#pragma once

#include "scandata/scans/QSpatialScanPair.h"

#include <cstdint>

namespace orv {

// The difference of two heat maps (A - B) over a common probe scan pattern.
class QSpatialComparisonScan : public QSpatialScanPair {
public:
    QSpatialComparisonScan(const QSpatialScanInterface& first, const QSpatialScanInterface& second,
                           const QProbeScanPattern& pattern)
        : QSpatialScanPair(first, second, pattern) {}

    // A's level minus B's as the sources show them. A cell without a value in either source stays
    // kNoValue; the difference is held to the 16-bit range and below kNoValue, never wrapped.
    int16_t GetAmplitude(uint16_t row, uint16_t column) const override;
};

} // namespace orv
