/*
 * Point difference A − B from stored levels and the mean of both frequencies.
 */
#include "scandata/scans/QSpectralComparisonScan.h"

#include "scandata/scans/RecordCodec.h"

namespace orv {

int16_t QSpectralComparisonScan::GetAmplitude(uint32_t index) const {
    if (index >= m_First->GetPointCount() || index >= m_Second->GetPointCount()) {
        return 0;
    }
    // Subtracting in 32 bits keeps 30000 − (−10000) = 40000 from wrapping before it is held to the
    // 16-bit range.
    const int32_t difference =
        int32_t{m_First->GetStoredAmplitude(index)} - int32_t{m_Second->GetStoredAmplitude(index)};
    return SaturateToInt16(difference);
}

float QSpectralComparisonScan::GetFrequency(uint32_t index) const {
    return (m_First->GetFrequency(index) + m_Second->GetFrequency(index)) * 0.5f;
}

} // namespace orv
