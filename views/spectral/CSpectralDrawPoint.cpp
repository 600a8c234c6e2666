/*
 * Sizes and zeroes the per-point arrays of a drawn trace, and thins a polyline before it is drawn.
 * Prepare grows all nine parallel arrays together to the count plus 100, so an index valid in one
 * is valid in all. ClearPoints zeroes only the first m_Count entries. DecimatePolyline walks runs
 * of points that share one x and keeps at most four per run.
 */
#include "views/spectral/CSpectralDrawPoint.h"

#include <algorithm>

namespace orv {

namespace {
constexpr int32_t kSpareRoom = 100;
}

CSpectralDrawPoint::CSpectralDrawPoint(int32_t count) {
    Prepare(count);
}

CSpectralDrawPoint::~CSpectralDrawPoint() = default;

void CSpectralDrawPoint::Prepare(int32_t count) {
    // A negative count becomes zero, so the capacity is always at least 100.
    m_Count = std::max(count, 0);
    const auto capacity = static_cast<size_t>(m_Count) + kSpareRoom;
    // Only the positions array is checked, because all nine arrays grow together here. The arrays
    // never shrink.
    if (m_Positions.size() >= capacity) {
        return;
    }
    m_Positions.resize(capacity);
    m_Amplitudes.resize(capacity);
    m_Frequencies.resize(capacity);
    m_Rows.resize(capacity);
    m_Columns.resize(capacity);
    m_PointIndexes.resize(capacity);
    m_PeakFlags.resize(capacity);
    m_PeakFrequencies.resize(capacity);
    m_LogPositions.resize(capacity);
}

void CSpectralDrawPoint::ClearPoints() {
    const auto count = static_cast<ptrdiff_t>(m_Count);
    std::fill_n(m_Positions.begin(), count, QPoint());
    std::fill_n(m_Amplitudes.begin(), count, 0.0F);
    std::fill_n(m_Frequencies.begin(), count, 0.0F);
    std::fill_n(m_Rows.begin(), count, uint16_t{0});
    std::fill_n(m_Columns.begin(), count, uint16_t{0});
    std::fill_n(m_PointIndexes.begin(), count, 0);
    std::fill_n(m_PeakFlags.begin(), count, uint8_t{0});
    std::fill_n(m_PeakFrequencies.begin(), count, 0.0F);
    std::fill_n(m_LogPositions.begin(), count, QPoint());
}

std::vector<QPoint> DecimatePolyline(const QPoint* points, int32_t count) {
    std::vector<QPoint> out;
    DecimatePolyline(points, count, out);
    return out;
}

void DecimatePolyline(const QPoint* points, int32_t count, std::vector<QPoint>& out) {
    out.clear();
    if (count <= 0) {
        return;
    }
    // The output never exceeds count, but the reservation is capped at 8192 entries; beyond that,
    // push_back grows the vector.
    out.reserve(static_cast<size_t>(std::min(count, 8192)));
    int32_t i = 0;
    while (i < count) {
        const int x = points[i].x();
        int32_t lowest = i;
        int32_t highest = i;
        int32_t j = i + 1;
        // A run is made only of adjacent points. Equal x values with another x between them form
        // separate runs.
        for (; j < count && points[j].x() == x; ++j) {
            if (points[j].y() < points[lowest].y()) {
                lowest = j;
            }
            if (points[j].y() > points[highest].y()) {
                highest = j;
            }
        }
        const int32_t last = j - 1;
        // The four in their order along the trace, each once.
        int32_t picks[4] = {i, std::min(lowest, highest), std::max(lowest, highest), last};
        // Skipping only repeats of the previous pick is enough, because picks ascend (i <= min <=
        // max <= last). For example, a run at one x with y 10, 3, 8 gives lowest 1 and highest 0,
        // so the picks {0, 0, 1, 2} emit the points at indices 0, 1 and 2.
        int32_t previous = -1;
        for (int32_t pick : picks) {
            if (pick != previous) {
                out.push_back(points[pick]);
                previous = pick;
            }
        }
        i = j;
    }
}

} // namespace orv
