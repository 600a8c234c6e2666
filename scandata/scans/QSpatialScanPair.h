#pragma once

#include "scandata/scans/QSpatialScanInterface.h"

#include <cstdint>

namespace orv {

class QProbeScanPattern;

// Two heat maps shown as one through the spatial interface without storing anything: the grid is
// the common probe scan pattern's and a cell's frequency the first source's. The sources and the
// pattern are not owned and must outlive it. The kinds say how a cell's two levels become one.
class QSpatialScanPair : public QSpatialScanInterface {
public:
    // A cell that a source does not hold a value for (or that lies outside its grid).
    static constexpr int16_t kNoValue = 30000;

    uint16_t GetRowCount() const override;
    uint16_t GetColumnCount() const override;
    float GetFrequency(uint16_t row, uint16_t column) const override;

    const QSpatialScanInterface& GetFirst() const { return *m_First; }
    const QSpatialScanInterface& GetSecond() const { return *m_Second; }

protected:
    QSpatialScanPair(const QSpatialScanInterface& first, const QSpatialScanInterface& second,
                     const QProbeScanPattern& pattern)
        : m_First(&first), m_Second(&second), m_Pattern(&pattern) {}

    const QSpatialScanInterface* m_First;
    const QSpatialScanInterface* m_Second;
    const QProbeScanPattern* m_Pattern;
};

// A source's level of a cell, or kNoValue outside its grid.
int16_t SpatialLevelOrNoValue(const QSpatialScanInterface& source, uint32_t row, uint32_t column);

} // namespace orv
