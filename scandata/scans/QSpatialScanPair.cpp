/*
 * Gives the pair its grid size from the pattern and its cell frequencies from the first source.
 */
#include "scandata/scans/QSpatialScanPair.h"

#include "core/QProbeScanPattern.h"

namespace orv {

int16_t SpatialLevelOrNoValue(const QSpatialScanInterface& source, uint32_t row, uint32_t column) {
    // The pair's grid is the pattern's, so a cell may lie outside a source's own grid; it then
    // reads as kNoValue.
    if (row >= source.GetRowCount() || column >= source.GetColumnCount()) {
        return QSpatialScanPair::kNoValue;
    }
    return source.GetAmplitude(static_cast<uint16_t>(row), static_cast<uint16_t>(column));
}

uint16_t QSpatialScanPair::GetRowCount() const {
    return m_Pattern->GetRows();
}

uint16_t QSpatialScanPair::GetColumnCount() const {
    return m_Pattern->GetColumns();
}

float QSpatialScanPair::GetFrequency(uint16_t row, uint16_t column) const {
    return m_First->GetFrequency(row, column);
}

} // namespace orv
