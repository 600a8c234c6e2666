#pragma once

#include "scandata/scans/QSpatialScanPair.h"

#include <cstdint>

namespace orv {

// Two passes of a blind-spot reduction scan combined: pass B was taken one row lower than pass A,
// so cell (r, c) combines A at (r, c) with B at (r + 1, c); the last row is A's alone.
class QBlindSpotReductionScan : public QSpatialScanPair {
public:
    QBlindSpotReductionScan(const QSpatialScanInterface& first, const QSpatialScanInterface& second,
                            const QProbeScanPattern& pattern)
        : QSpatialScanPair(first, second, pattern) {}

    // The two levels (tenths) combined as powers of ten, log10(10^a + 10^b), truncated: in effect the
    // higher level. Computed as max + log10(1 + 10^(min - max)), which gives the same values without
    // overflowing for any 16-bit level. A level without a value yields the other one.
    int16_t GetAmplitude(uint16_t row, uint16_t column) const override;

    // The combination rule on its own.
    static int16_t CombineLevels(int16_t a, int16_t b);
};

} // namespace orv
