/*
 * Serves a point list to the views with one correction factor per point: GetAmplitude raises
 * levels above a noise bound by the factor, GetFrequency interpolates from the owner's range and
 * frequency table, and only the count and points are stored.
 */
#include "scandata/containers/QSSSpectralSnapshot.h"

#include "core/QCorrectionData.h"
#include "scandata/scans/AmplitudeStatistics.h"

#include <cmath>
#include <span>

namespace orv {

QSSSpectralSnapshot::QSSSpectralSnapshot(uint32_t pointCount)
    : m_Points(pointCount), m_Corrections(pointCount, 0.0F) {}

int16_t QSSSpectralSnapshot::GetAmplitude(uint32_t index) const {
    // No bounds check here, unlike the two word getters.
    const int16_t amplitude = m_Points[index].m_Amplitude;
    if (!QCorrectionData::IsSpectralCompensationOn()) {
        return amplitude;
    }
    // Example: floor -300 and threshold 5 give a bound of -250; a level of -200 with factor 1.5
    // reads -200 + 15 = -185.
    if (static_cast<float>(amplitude) > static_cast<float>(m_NoiseFloor) + 10.0F * m_Threshold) {
        const int32_t scaled = static_cast<int32_t>(std::trunc(10.0F * m_Corrections[index]));
        return static_cast<int16_t>(amplitude + scaled);
    }
    return amplitude;
}

uint16_t QSSSpectralSnapshot::GetPointWord1(uint32_t index) const {
    return index < m_Points.size() ? m_Points[index].m_Row : 0;
}

uint16_t QSSSpectralSnapshot::GetPointWord2(uint32_t index) const {
    return index < m_Points.size() ? m_Points[index].m_Column : 0;
}

float QSSSpectralSnapshot::GetFrequency(uint32_t index) const {
    return InterpolatePointFrequency(index, GetPointCount(), m_StartFrequency, m_StopFrequency,
                                     m_MeasuredFrequencies);
}

int16_t QSSSpectralSnapshot::EstimateNoiseFloor() {
    if (m_Points.empty()) {
        return 0;
    }
    // The levels are copied out because the estimator takes a plain span of them.
    std::vector<int16_t> amplitudes(m_Points.size());
    for (size_t i = 0; i < m_Points.size(); ++i) {
        amplitudes[i] = m_Points[i].m_Amplitude;
    }
    m_NoiseFloor = EstimateNoiseFloorOf(std::span<const int16_t>(amplitudes));
    return m_NoiseFloor;
}

void QSSSpectralSnapshot::WriteBody(QDataWriter& writer) const {
    writer.WriteU32(GetPointCount());
    WriteSpectralPoints(writer, m_Points);
}

void QSSSpectralSnapshot::ReadBody(QDataReader& reader) {
    const uint32_t count = reader.ReadU32();
    std::vector<QSpectralPoint> points = ReadSpectralPoints(reader, count);
    m_Points.swap(points);
    // One zero factor per new point keeps GetAmplitude's index into the corrections valid.
    m_Corrections.assign(count, 0.0F);
}

} // namespace orv
