// The marks of CSpectralView: frequency markers (single points and ranges) shared with the spatial
// pane of the frame, the delta marker, the peak circles and the hover read-out.

#include "app/QtConversions.h"
#include "app/controls/FillGradientRect.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "core/UnitConversion.h"
#include "platform/CLocale.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "scandata/display/LevelUnit.h"
#include "views/spectral/CPointReadout.h"
#include "views/spectral/CSpectralView.h"
#include "views/spectral/QLinkedSpatialPane.h"
#include "views/spectral/SpectralPainting.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <utility>

namespace orv {

using namespace spectral_painting;

// --- The shown scan and its marker list ---

CScanData* CSpectralView::FindShownScanData() const {
    if (m_pScanData != nullptr) {
        return m_pScanData;
    }
    if (m_pMediator == nullptr) {
        return nullptr;
    }
    // The scan bound to this view always wins. Only when none is bound does the mediator supply
    // the current scan, chosen by display mode and, in comparison and overlay modes, by the tab
    // shown. Any other mode yields null.
    switch (m_nDisplayMode) {
    case kModeSpectral:
        return m_pMediator->GetCurrentSpectralScanData();
    case kModeSpectralSpatial:
    case kModeLinkedSpectralSpatial:
        return m_pMediator->GetCurrentSpectralSpatialScanData();
    case kModeHandHeld:
        return m_pMediator->GetCurrentHandHeldScanData();
    case kModeComparison:
        // Comparison tab 2 shows the compared result. Tab 1 asks for GetComparedScan(true), and
        // every other tab asks for GetComparedScan(false).
        if (m_nComparisonTab == 2) {
            return m_pMediator->GetComparedResult();
        }
        return m_pMediator->GetComparedScan(m_nComparisonTab == 1);
    case kModeOverlay: {
        // Both traces (tab 2) are marked on the test scan's.
        CScanData* test = m_pMediator->GetComparedScan(false);
        // Overlay tab 1 takes GetComparedScan(true). Tab 2 falls back to it only when there is no
        // test scan. Any other tab returns the test scan, which may be null.
        if (m_nOverlayTab == 1 || (m_nOverlayTab == 2 && test == nullptr)) {
            return m_pMediator->GetComparedScan(true);
        }
        return test;
    }
    default:
        return nullptr;
    }
}

// Markers live in one of two places. A user composite node keeps them on the mediator, so they are
// shared through it. Every other node keeps them on the scan it shows, so they follow that scan.
// The mediator is checked first, so a view without one has no list even when a scan is bound.
std::vector<_FrequencyMarkerPoint>* CSpectralView::GetSelectedFrequencyList() {
    if (m_pMediator == nullptr) {
        return nullptr;
    }
    if (m_nNodeKind == kTypeSpectralSpatialUserCompositeNode) {
        return &m_pMediator->GetSelectedFrequencyMarkers();
    }
    CScanData* data = FindShownScanData();
    return data != nullptr ? &data->m_FrequencyMarkers : nullptr;
}

void CSpectralView::GetSelectedFrequencies(std::vector<_FrequencyMarkerPoint>& out) {
    // Emptied first, so a caller always gets an empty vector when there is no list to copy.
    out.clear();
    if (const std::vector<_FrequencyMarkerPoint>* list = GetSelectedFrequencyList()) {
        out = *list;
    }
}

void CSpectralView::SetSelectedFrequencies(std::vector<_FrequencyMarkerPoint> markers) {
    // With no list the markers are dropped without any notice.
    if (std::vector<_FrequencyMarkerPoint>* list = GetSelectedFrequencyList()) {
        *list = std::move(markers);
    }
}

void CSpectralView::UpdateLinkedSpatialPane() {
    QSpatialViewInterface* spatial = m_pFrame != nullptr ? m_pFrame->GetSpatialView() : nullptr;
    // Only a QLinkedSpatialPane is told. A frame without a spatial view, or one of another type,
    // is skipped.
    if (auto* pane = dynamic_cast<QLinkedSpatialPane*>(spatial)) {
        pane->UpdateSelectedFrequencies();
    }
}

void CSpectralView::ToggleSelectedFrequency(int32_t index) {
    std::vector<_FrequencyMarkerPoint>* list = GetSelectedFrequencyList();
    // An out-of-range index leaves the list untouched, yet the view is still relaid out whenever a
    // scan is shown.
    if (list != nullptr && index >= 0 && static_cast<size_t>(index) < list->size()) {
        // Taken out and put back, so that whoever holds the list sees one change.
        const auto at = list->begin() + index;
        _FrequencyMarkerPoint marker = *at;
        list->erase(at);
        // Any nonzero value counts as selected, and the result is always 0 or 1.
        marker.m_Selected = marker.m_Selected != 0 ? 0 : 1;
        list->insert(list->begin() + index, marker);
        UpdateLinkedSpatialPane();
    }
    if (FindShownScanData() != nullptr) {
        PostRelayout();
    }
}

void CSpectralView::SetDeltaMarker(int32_t drawIndex) {
    CScanData* data = FindShownScanData();
    if (data == nullptr) {
        return;
    }
    // drawIndex counts draw points, not scan points. In spectral/spatial mode on composite tab 2,
    // with second points loaded, the second trace is the one clicked.
    const CSpectralDrawPoint* set = m_pTrace.get();
    if (m_nDisplayMode == kModeSpectralSpatial && !m_pSecondPoints.empty() && m_nCompositeTab == 2) {
        set = m_pSecondTrace.get();
    }
    if (!ValidIndex(set, drawIndex)) {
        return;
    }
    const auto k = static_cast<size_t>(drawIndex);
    const float frequency = set->m_Frequencies[k];
    // Frequencies are compared exactly. Clicking the point that carries the active marker's
    // frequency toggles the marker off.
    if (data->m_DeltaMarkerActive != 0 && frequency == data->m_DeltaMarkerFrequency) {
        // Cleared: a later click on the same point sets it again.
        data->m_DeltaMarkerActive = 0;
        data->m_DeltaMarkerFrequency = -1.0F;
    } else {
        data->m_DeltaMarkerActive = 1;
        data->m_DeltaMarkerFrequency = frequency;
        data->m_DeltaMarkerAmplitude = set->m_Amplitudes[k];
        // Every set is drawn from the first visible point of its trace on.
        const std::vector<TracePoint>& points = set == m_pSecondTrace.get() ? m_pSecondPoints : m_pPoints;
        // Draw points start at the first visible point, so with m_nFirstVisible 40 a click on draw
        // point 3 marks point 43. The point, its scan and both frequencies are kept so
        // RefreshDeltaAmplitude can find the same point after a reload.
        const int32_t point = m_nFirstVisible + drawIndex;
        if (point >= 0 && static_cast<size_t>(point) < points.size()) {
            m_nDeltaPoint = point;
            m_pDeltaPointScan = data;
            m_fDeltaPointFrequency = points[static_cast<size_t>(point)].m_Frequency;
            m_fDeltaMarkerFrequency = frequency;
        } else {
            m_nDeltaPoint = -1;
            m_pDeltaPointScan = nullptr;
        }
    }
    // The index is stored on both paths, including when the marker is cleared.
    data->m_DeltaMarkerIndex = drawIndex;
    PostRelayout();
}

void CSpectralView::AddOrRemoveFrequencyMarker(int32_t drawIndex) {
    // The clicked draw point is turned into its point index p. All marker comparisons below use
    // point indexes, so markers stay put across zooms.
    if (FindShownScanData() == nullptr || !ValidIndex(m_pTrace.get(), drawIndex)) {
        return;
    }
    std::vector<_FrequencyMarkerPoint>* list = GetSelectedFrequencyList();
    if (list == nullptr) {
        return;
    }
    const CSpectralDrawPoint& set = *m_pTrace;
    const auto k = static_cast<size_t>(drawIndex);
    const int32_t p = set.m_PointIndexes[k];
    // A click inside a range marker does nothing. Ranges are the markers whose m_LastIndex is not
    // -1, and both of their ends are inclusive.
    const bool inRange = std::any_of(list->begin(), list->end(), [p](const _FrequencyMarkerPoint& marker) {
        return marker.m_LastIndex != -1 && marker.m_FirstIndex <= p && p <= marker.m_LastIndex;
    });
    if (inRange) {
        return;
    }
    // A range that starts at p was already caught above, so this match can only be a single marker
    // at p. Clicking it again removes it.
    const auto existing = std::find_if(list->begin(), list->end(), [p](const _FrequencyMarkerPoint& marker) {
        return marker.m_FirstIndex == p;
    });
    if (existing != list->end()) {
        list->erase(existing);
    } else {
        _FrequencyMarkerPoint marker;
        marker.m_FirstIndex = p;
        // A point flagged by DrawPeakCircles gets the peak's own frequency rather than the grid
        // frequency.
        marker.m_Frequency = set.m_PeakFlags[k] != 0 ? set.m_PeakFrequencies[k] : set.m_Frequencies[k];
        marker.m_Selected = 1;
        marker.m_LastIndex = -1;
        if (m_bSingleMarker != 0) {
            // In single-marker mode the new marker replaces all others, ranges included.
            list->clear();
        }
        // The marker goes before the first marker with a larger index, so a list already ordered
        // by m_FirstIndex stays ordered.
        const auto before = std::find_if(list->begin(), list->end(), [p](const _FrequencyMarkerPoint& other) {
            return other.m_FirstIndex > p;
        });
        list->insert(before, marker);
    }
    UpdateLinkedSpatialPane();
    PostRelayout();
}

// --- Drawing the marks ---

const char* CSpectralView::ShownLevelUnit() const {
    // The comparison result tab shows a difference, so it ignores the correction and display-unit
    // settings.
    if (m_nDisplayMode == kModeComparison && m_nComparisonTab == 2) {
        return "dB"; // a difference of levels
    }
    return LevelUnitText(m_bCorrectionApplied != 0, DisplayUnit());
}

std::string CSpectralView::AmplitudeText(double level) const {
    // The level is left-aligned with two decimals and padded to six characters, so 3.5 becomes
    // "3.50" followed by two spaces, then a space and the unit.
    return FormatC("%-6.2f %s", level, ShownLevelUnit());
}

int32_t CSpectralView::DrawValueBox(QPainter& painter, int32_t left, int32_t width, int32_t valueOffset,
                                    const std::string& label, const std::string& amplitude,
                                    const std::string& frequency) {
    // Font and pen changes are undone by restore, so the caller's painter state survives.
    painter.save();
    painter.setFont(ArialFont(13, 400));
    const QFontMetrics metrics(painter.font());
    auto advance = [&](const std::string& text) {
        return metrics.horizontalAdvance(CodePageToQString(text));
    };
    // The values stand at their offset unless the label reaches it; the box holds them whole.
    const int valueX = std::max(valueOffset, 2 + advance(label) + 4);
    // The box grows but never shrinks below the width asked for. With valueOffset 70 and a label
    // 80 pixels wide, valueX is max(70, 86) = 86. The returned width lets callers place a
    // following box after this one.
    width = std::max(width, valueX + std::max(advance(amplitude), advance(frequency)) + 4);
    // The box always spans y 4 to 34, which holds two text rows at y 6 and 18.
    FillGradientRect(painter, left, 4, left + width, 34, kDeltaBoxColour, true);
    painter.setPen(Qt::black);
    TextAt(painter, left + 2, 6, label);
    TextAt(painter, left + valueX, 6, amplitude);
    TextAt(painter, left + valueX, 18, frequency);
    painter.restore();
    return width;
}

const std::vector<QPoint>& CSpectralView::DrawPositions(const CSpectralDrawPoint& set) const {
    // Each set carries both layouts. The log-axis flag picks which one is read, for drawing and
    // for hit-testing alike.
    return m_bLogAxis ? set.m_LogPositions : set.m_Positions;
}

void CSpectralView::RefreshDeltaAmplitude(CScanData& data, bool userComposite) {
    // The user composite tab reads the second trace's full point list, and every other case reads
    // the first.
    const std::vector<TracePoint>& points = userComposite ? m_pSecondPoints : m_pPoints;
    // The point this view marked, else the point of the marker's frequency (set by another view of
    // the scan); a marker on a peak carries the peak's own frequency, which only its point knows.
    // The point is the marked one only while the marker is still the one set here and the point still
    // has its frequency: the scan may have been replaced, shortened or freed since (another may now
    // live at its address), and its marker may have been moved by another view.
    const bool ownMarker =
        &data == m_pDeltaPointScan && data.m_DeltaMarkerFrequency == m_fDeltaMarkerFrequency;
    // A marker set elsewhere, or one since moved, drops the remembered point, so the search below
    // runs by frequency alone.
    if (!ownMarker) {
        m_nDeltaPoint = -1;
        m_pDeltaPointScan = nullptr;
    }
    const float frequency = ownMarker ? m_fDeltaPointFrequency : data.m_DeltaMarkerFrequency;
    // The remembered point is trusted only while it exists and still carries the remembered
    // frequency.
    if (ownMarker && m_nDeltaPoint >= 0 && static_cast<size_t>(m_nDeltaPoint) < points.size() &&
        points[static_cast<size_t>(m_nDeltaPoint)].m_Frequency == frequency) {
        data.m_DeltaMarkerAmplitude = points[static_cast<size_t>(m_nDeltaPoint)].m_Amplitude;
        return;
    }
    // A linear search with exact float equality. If nothing matches, the stored amplitude keeps
    // its last value.
    const auto at = std::find_if(points.begin(), points.end(), [frequency](const TracePoint& point) {
        return point.m_Frequency == frequency;
    });
    if (at == points.end()) {
        return;
    }
    data.m_DeltaMarkerAmplitude = at->m_Amplitude;
    // The index found is remembered, so the next refresh takes the direct path.
    if (ownMarker) {
        m_nDeltaPoint = static_cast<int32_t>(at - points.begin());
    }
}

void CSpectralView::DrawDeltaMarker(QPainter& painter) {
    // Only a scan bound to the view is drawn. The mediator fallback of FindShownScanData is not
    // used here.
    CScanData* data = m_pScanData;
    if (data == nullptr || data->m_DeltaMarkerActive == 0) {
        return;
    }
    const CSpectralDrawPoint* set = m_pTrace.get();
    // The second trace is marked only on composite tab 2 in the spectral/spatial, hand-held or
    // linked modes, and only when it exists.
    const bool userComposite = (m_nDisplayMode == kModeSpectralSpatial || m_nDisplayMode == kModeHandHeld ||
                                m_nDisplayMode == kModeLinkedSpectralSpatial) &&
                               m_pSecondTrace != nullptr && m_nCompositeTab == 2;
    if (userComposite) {
        set = m_pSecondTrace.get();
    }
    // The points were just loaded in the unit shown now: the marked one may lie outside the window.
    RefreshDeltaAmplitude(*data, userComposite);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (set != nullptr) {
        const std::vector<QPoint>& positions = DrawPositions(*set);
        // Only the first draw point whose frequency equals the marker's gets the triangle. If the
        // marker lies outside the window, no triangle is drawn but the box below still is.
        for (int32_t j = 0; j < set->m_Count; ++j) {
            const auto k = static_cast<size_t>(j);
            if (set->m_Frequencies[k] != data->m_DeltaMarkerFrequency) {
                continue;
            }
            // The amplitude in the unit drawn now (the unit may have changed since it was set).
            data->m_DeltaMarkerAmplitude = set->m_Amplitudes[k];
            const int x = positions[k].x();
            const int y = positions[k].y();
            // The polyline returns to its start, which closes an open triangle. Its apex is on the
            // point and its base runs 7 pixels above, 5 either side.
            const std::array<QPoint, 4> triangle{QPoint(x, y), QPoint(x - 5, y - 7), QPoint(x + 5, y - 7),
                                                 QPoint(x, y)};
            painter.setPen(SolidPen(kDeltaMarkerColour));
            painter.drawPolyline(triangle.data(), static_cast<int>(triangle.size()));
            break;
        }
    }
    // A frequency of -1 means no marker was placed, so no box is drawn.
    if (data->m_DeltaMarkerFrequency != -1.0F) {
        // The offset and width are stored because DrawReadout places its "Delta:" box just right
        // of this one.
        m_nDeltaBoxOffset = m_nNodeKind == kTypeSpectralSpatialScanNode ? 70 : 10;
        m_deltaBoxAmplitude = AmplitudeText(static_cast<double>(data->m_DeltaMarkerAmplitude));
        m_nDeltaBoxWidth = DrawValueBox(
            painter, m_nAxisLeft + m_nDeltaBoxOffset, 150, 70, "Delta Marker:", m_deltaBoxAmplitude,
            FormatC("%-8.3f MHz", static_cast<double>(data->m_DeltaMarkerFrequency)));
    }
    painter.restore();
}

void CSpectralView::DrawFrequencyMarkers(QPainter& painter) {
    if (m_pScanData == nullptr || m_pTrace == nullptr || m_pTrace->m_Count < 1) {
        return;
    }
    const QSpectralDisplayOptions* options = NodeOptions();
    if (options != nullptr && options->HidesMarkers()) {
        return;
    }
    const std::vector<_FrequencyMarkerPoint>* list = GetSelectedFrequencyList();
    if (list == nullptr || list->empty()) {
        return;
    }
    const CSpectralDrawPoint& set = *m_pTrace;
    const std::vector<QPoint>& positions = DrawPositions(set);
    const int32_t count = set.m_Count;
    const int32_t firstDrawn = set.m_PointIndexes[0];
    const int32_t lastDrawn = set.m_PointIndexes[static_cast<size_t>(count - 1)];
    // The draw points hold the visible points in order, one each.
    auto drawIndexOf = [&](int32_t pointIndex) -> int32_t {
        // This assumes the visible point indexes are consecutive. With firstDrawn 100, point 103
        // maps to draw index 3, but only if m_PointIndexes[3] really is 103; otherwise -1.
        const int64_t j = static_cast<int64_t>(pointIndex) - firstDrawn;
        if (j < 0 || j >= count || set.m_PointIndexes[static_cast<size_t>(j)] != pointIndex) {
            return -1;
        }
        return static_cast<int32_t>(j);
    };
    // The exclude flag comes from the mediator for a user composite and from the scan otherwise,
    // matching where GetSelectedFrequencyList keeps the list.
    const uint8_t exclude = m_nNodeKind == kTypeSpectralSpatialUserCompositeNode && m_pMediator != nullptr
                                ? m_pMediator->GetMarkerFlag()
                                : m_pScanData->m_MarkerFlag;
    const int top = m_nAxisTop;
    const int height = m_nAxisHeight;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const _FrequencyMarkerPoint& marker : *list) {
        const bool selected = marker.m_Selected != 0;
        // A single marker is an X of two 8-pixel diagonals, 2 pixels wide, and only when its point
        // is drawn.
        if (marker.m_LastIndex == -1) {
            const int32_t j = drawIndexOf(marker.m_FirstIndex);
            if (j < 0) {
                continue;
            }
            const QPoint at = positions[static_cast<size_t>(j)];
            painter.setPen(SolidPen(selected ? kSelectedMarkerColour : kMarkerColour, 2));
            painter.drawLine(at.x() - 4, at.y() - 4, at.x() + 4, at.y() + 4);
            painter.drawLine(at.x() + 4, at.y() - 4, at.x() - 4, at.y() + 4);
            continue;
        }
        const int32_t js = drawIndexOf(marker.m_FirstIndex);
        const int32_t je = drawIndexOf(marker.m_LastIndex);
        int xs = 0;
        int xe = 0;
        // When one end is drawn, the band is clipped at the edge of the drawn set on the other
        // side. With range 90..105 and firstDrawn 100, js is -1 and je is 5, so the band runs from
        // the first drawn point to draw point 5.
        if (js >= 0 || je >= 0) {
            xs = positions[static_cast<size_t>(js >= 0 ? js : 0)].x();
            xe = positions[static_cast<size_t>(je >= 0 ? je : count - 1)].x();
        } else if (marker.m_FirstIndex <= firstDrawn && lastDrawn <= marker.m_LastIndex) {
            xs = positions.front().x();
            xe = positions[static_cast<size_t>(count - 1)].x();
        } else {
            continue;
        }
        // Unselected bands share one colour. Selected bands take the excluded colour whenever the
        // exclude flag is set.
        const uint32_t argb = !selected ? kBandArgb : exclude != 0 ? kExcludedBandArgb : kSelectedBandArgb;
        // A range whose ends fall on the same column draws nothing.
        if (xe > xs) {
            painter.fillRect(QRect(xs, top, xe - xs, height), QColor::fromRgba(argb));
        }
    }
    painter.restore();
}

bool CSpectralView::DrawPeakCircles(QPainter& painter, CScanData* scan) {
    // False only when there is nothing drawn. Every other early exit still returns true, with the
    // flags cleared.
    if (m_pTrace == nullptr || m_pTrace->m_Count < 1 || m_nVisibleCount < 1) {
        return false;
    }
    CSpectralDrawPoint& set = *m_pTrace;
    // The flags are reset on every call, because AddOrRemoveFrequencyMarker and DrawReadout read
    // them and must not see peaks from an earlier draw.
    std::fill(set.m_PeakFlags.begin(), set.m_PeakFlags.end(), uint8_t{0});
    const QSpectralDisplayOptions* options = NodeOptions();
    if (scan == nullptr || m_pMediator == nullptr || options == nullptr || !options->MarksPeaks()) {
        return true;
    }
    bool eligible = false;
    // Difference, composite and both-traces tabs never get circles. Neither does any mode not
    // listed here.
    switch (m_nDisplayMode) {
    case kModeSpectral:
        eligible = true;
        break;
    case kModeSpectralSpatial:
        eligible = m_nCompositeTab != 2;
        break;
    case kModeComparison:
        eligible = m_nComparisonTab != 2;
        break;
    case kModeOverlay:
        eligible = m_nOverlayTab != 2;
        break;
    default:
        break;
    }
    if (!eligible || scan->GetCount() == 0) {
        return true;
    }
    std::vector<uint32_t> indexes;
    std::vector<float> frequencies;
    m_pMediator->FindPeaks(*scan, indexes, frequencies);
    if (indexes.empty()) {
        return true;
    }
    // Point index -> the peak's frequency (the first peak listed at an index wins).
    std::vector<std::pair<uint32_t, float>> peaks;
    peaks.reserve(indexes.size());
    // Indexes and frequencies are paired by position. An index without a frequency is given 0.
    for (size_t i = 0; i < indexes.size(); ++i) {
        peaks.emplace_back(indexes[i], i < frequencies.size() ? frequencies[i] : 0.0F);
    }
    // The stable sort keeps equal indexes in their found order, so lower_bound lands on the first
    // peak listed for an index.
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto findPeak = [&](int32_t pointIndex) -> const std::pair<uint32_t, float>* {
        if (pointIndex < 0) {
            return nullptr;
        }
        const auto at = std::lower_bound(peaks.begin(), peaks.end(), static_cast<uint32_t>(pointIndex),
                                         [](const auto& peak, uint32_t value) { return peak.first < value; });
        return at != peaks.end() && at->first == static_cast<uint32_t>(pointIndex) ? &*at : nullptr;
    };
    const uint32_t colour =
        m_nDisplayMode == kModeOverlay && m_nOverlayTabShown == 1 ? kSecondTraceColour : kTraceColour;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(SolidPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    const std::vector<QPoint>& positions = DrawPositions(set);
    bool previousIsPeak = false;
    // Only the first of a run of adjacent peak points is flagged. With peaks at draw points 4, 5
    // and 6, only 4 gets a circle.
    for (int32_t j = 0; j < set.m_Count; ++j) {
        const auto k = static_cast<size_t>(j);
        const auto* peak = findPeak(set.m_PointIndexes[k]);
        if (peak != nullptr && !previousIsPeak) {
            set.m_PeakFlags[k] = 1;
            set.m_PeakFrequencies[k] = peak->second;
            // The grid frequency is overwritten too, so markers, the delta marker and the readout
            // all use the peak's frequency.
            set.m_Frequencies[k] = peak->second;
            // The flag is set even when the circle is skipped because the point lies above a fixed
            // amplitude axis.
            if (m_bAmpAuto != 0 || set.m_Amplitudes[k] <= static_cast<float>(m_nAmpAxisMax) + 1.0F) {
                painter.drawEllipse(positions[k], 7, 7);
            }
        }
        previousIsPeak = peak != nullptr;
    }
    painter.restore();
    return true;
}

// --- The hover read-out ---

bool CSpectralView::FindHoverPoint(int32_t x, int32_t /*y*/, int32_t& minIndex, int32_t& maxIndex,
                                   int32_t& firstIndex, int32_t& lastIndex) const {
    // All four outputs are draw indexes. minIndex is the lowest-amplitude point touched, maxIndex
    // is the point read, and firstIndex and lastIndex bound every point touched.
    minIndex = -1;
    maxIndex = -1;
    firstIndex = -1;
    lastIndex = -1;
    if (m_pTrace == nullptr || m_pTrace->m_Count < 1) {
        return false;
    }
    const CSpectralDrawPoint& set = *m_pTrace;
    const std::vector<QPoint>& positions = DrawPositions(set);
    const auto count = static_cast<size_t>(set.m_Count);
    // What the user sees under the pointer is every point drawn in its column and every line drawn
    // through it: at any zoom the line up to a narrow spike fills columns short of the spike's own,
    // and a click there means the spike. So the mark is the point whose drawing reaches highest in
    // the column, a line counting for its higher end; a point drawn in the column itself is kept
    // over a line that stands less than a couple of pixels above it, so that at a close zoom the
    // point under the pointer is read rather than a neighbour up a gentle slope. A pixel of slack
    // either side takes the pen's width and an unsteady hand.
    constexpr int32_t kSlack = 1;
    constexpr int32_t kSameSpot = 2;
    const int32_t left = x - kSlack;
    const int32_t right = x + kSlack;
    int32_t bestTop = std::numeric_limits<int32_t>::max();
    float highest = -1000.0F;
    float lowest = 1000.0F;
    // Smaller y means higher on screen. Amplitudes at or below -1000 are never offered, and a tie
    // in height goes to the larger amplitude.
    const auto offer = [&](size_t k, int32_t top) {
        const float amplitude = set.m_Amplitudes[k];
        if (amplitude <= -1000.0F) {
            return;
        }
        if (top < bestTop || (top == bestTop && amplitude > highest)) {
            bestTop = top;
            highest = amplitude;
            maxIndex = static_cast<int32_t>(k);
        }
    };
    const auto take = [&](size_t k) {
        const auto j = static_cast<int32_t>(k);
        firstIndex = firstIndex < 0 ? j : std::min(firstIndex, j);
        lastIndex = std::max(lastIndex, j);
        if (set.m_Amplitudes[k] < lowest) {
            lowest = set.m_Amplitudes[k];
            minIndex = j;
        }
    };
    // The draw points run left to right: the search starts at the line that reaches the columns
    // from their left.
    const auto end = positions.begin() + static_cast<ptrdiff_t>(count);
    // partition_point relies on x ascending. It finds the first point at or right of left, and
    // stepping back one takes in the line that enters from the left. Take x 50 and points at x 40,
    // 45 and 52: the search starts at 45, whose line crosses columns 49 to 51.
    size_t k = static_cast<size_t>(
        std::partition_point(positions.begin(), end, [left](const QPoint& p) { return p.x() < left; }) -
        positions.begin());
    k = k > 0 ? k - 1 : 0;
    for (; k < count; ++k) {
        const QPoint& at = positions[k];
        if (at.x() >= left && at.x() <= right) {
            take(k);
            // The point is offered kSameSpot pixels higher than drawn. A point at y 100 offers 98,
            // so a line must reach y 97 to beat it, and a line at 98 ties and is settled by
            // amplitude.
            offer(k, at.y() - kSameSpot);
        }
        if (k + 1 >= count) {
            break;
        }
        const QPoint& next = positions[k + 1];
        // This point lies right of the columns. Any later point and line lies further right, so
        // the search ends.
        if (at.x() > right) {
            break;
        }
        const int32_t from = std::max(left, at.x());
        const int32_t to = std::min(right, next.x());
        if (from > to) {
            continue;
        }
        // The line's highest pixel within the columns lies at one of its ends there.
        const auto yAt = [&](int32_t column) {
            if (next.x() == at.x()) {
                return std::min(at.y(), next.y());
            }
            const int64_t dy = static_cast<int64_t>(next.y()) - at.y();
            return static_cast<int32_t>(at.y() + dy * (column - at.x()) / (next.x() - at.x()));
        };
        const bool nextIsHigher =
            next.y() < at.y() || (next.y() == at.y() && set.m_Amplitudes[k + 1] > set.m_Amplitudes[k]);
        take(k);
        take(k + 1);
        // The line is offered as whichever end is drawn higher. Both ends count as touched even if
        // only the line's middle crosses the columns.
        offer(nextIsHigher ? k + 1 : k, std::min(yAt(from), yAt(to)));
    }
    return firstIndex >= 0;
}

QRect CSpectralView::PlaceReadoutBox(const QFont& font, int32_t x, int32_t y, int32_t scrollX,
                                     int32_t scrollY, const std::string& text) const {
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance(CodePageToQString(text));
    const int h = metrics.height();
    // The box goes 15 pixels right of the pointer while it ends before 35 pixels past the plot's
    // right edge. Otherwise it goes 12 pixels to its left. With plot right 600 and a box 120 wide,
    // x 400 goes right (535 < 635) and x 500 goes left.
    if (x + 15 + w < m_rcPlot.right() + 35) {
        // The pointer position is in bitmap coordinates, so the scroll is subtracted to place the
        // box in the viewport.
        return {x - scrollX + 15, y - scrollY - 15, w, h};
    }
    return {x - scrollX - 12 - w, y - scrollY - 15, w, h};
}

std::string CSpectralView::ReadoutText(const CSpectralDrawPoint& set, int32_t k) const {
    const auto i = static_cast<size_t>(k);
    CPointReadout::Point point;
    point.amplitude = set.m_Amplitudes[i];
    float frequency = set.m_Frequencies[i];
    const int32_t tab = m_nDisplayMode == kModeComparison ? m_nComparisonTab
                        : m_nDisplayMode == kModeOverlay  ? m_nOverlayTab
                                                          : 0;
    const CPointReadout::Cell cell = CPointReadout::CellFieldFor(m_nNodeKind, tab, false);
    // On the comparison result tab, the grid frequency start + index × step is compared exactly
    // with each measured peak of the test scan. The first match supplies the frequency shown.
    if (m_nDisplayMode == kModeComparison && m_nComparisonTab == 2) {
        // A peak of the test scan shows the frequency found for it rather than the grid's.
        const auto* test = m_pMediator != nullptr
                               ? dynamic_cast<const CSpectralScanData*>(m_pMediator->GetComparedScan(false))
                               : nullptr;
        if (test != nullptr) {
            for (const QMeasuredFrequencyData::Entry& peak : test->m_MeasuredFrequencies) {
                if (test->m_StartFrequency + static_cast<float>(peak.m_Index) * test->m_FrequencyStep ==
                    frequency) {
                    frequency = peak.m_Frequency;
                    break;
                }
            }
        }
    }
    point.frequency = static_cast<double>(frequency);
    point.row = set.m_Rows[i];
    point.column = set.m_Columns[i];
    // Without a preferences mediator, the readout text is built with null spatial options.
    QNodeMediator* preferences = m_pMediator != nullptr ? m_pMediator->GetPreferencesMediator() : nullptr;
    return CPointReadout::Text(cell, point,
                               preferences != nullptr ? preferences->GetSpatialDisplayOptions() : nullptr);
}

void CSpectralView::DrawReadout(int32_t x, int32_t y) {
    // These two modes never show a hover readout.
    if (m_nDisplayMode == kModeSpectralSpatial || m_nDisplayMode == kModeHandHeld) {
        return;
    }
    CScanData* data = FindShownScanData();
    if (data == nullptr || m_pTrace == nullptr || m_pTrace->m_Count < 1 || x <= m_nMarginLeft) {
        return;
    }
    int32_t minIndex = -1;
    int32_t maxIndex = -1;
    int32_t firstIndex = -1;
    int32_t lastIndex = -1;
    if (!FindHoverPoint(x, y, minIndex, maxIndex, firstIndex, lastIndex) || maxIndex < 0) {
        return;
    }
    // The point read is the highest drawing under the pointer, not the nearest in x.
    const int32_t k = maxIndex;
    const auto ki = static_cast<size_t>(k);
    const CSpectralDrawPoint& set = *m_pTrace;
    m_ptLastReadout = QPoint(x, y);
    m_ptHover = QPoint(x, y);
    m_nHoverIndex = k;

    // The difference from the delta marker is painted into the plot image itself. It sits after
    // the box DrawDeltaMarker drew, using the offset and width that method stored.
    if (data->m_DeltaMarkerActive != 0 && data->m_DeltaMarkerFrequency != -1.0F && !m_bmpPlot.isNull()) {
        // Drawn into the plot image, just right of the delta marker's box: it stays until the next
        // render.
        QPainter image(&m_bmpPlot);
        m_deltaReadoutAmplitude =
            AmplitudeText(static_cast<double>(set.m_Amplitudes[ki] - data->m_DeltaMarkerAmplitude));
        DrawValueBox(
            image, m_nMarginLeft + m_nDeltaBoxOffset + m_nDeltaBoxWidth + 5, 110, 35,
            "Delta:", m_deltaReadoutAmplitude,
            FormatC("%-8.3f MHz", static_cast<double>(set.m_Frequencies[ki] - data->m_DeltaMarkerFrequency)));
    }

    // The readout is rebuilt from scratch on every move, so nothing from an earlier point lingers.
    m_bBandShown = false;
    m_readout = Readout{};
    const int sx = horizontalScrollBar()->value();
    const int sy = verticalScrollBar()->value();
    // Bitmap to client: the header above, the scroll position off.
    const QPoint shift(-sx, m_nHeaderHeight - sy);
    const std::vector<QPoint>& positions = DrawPositions(set);
    m_readout.shown = true;
    m_readout.axis = QRect(m_nAxisLeft, m_nAxisTop, m_nAxisWidth, m_nAxisHeight).translated(shift);
    m_readout.point = positions[ki] + shift;
    const bool bothTraces = m_nDisplayMode == kModeOverlay && m_nOverlayTab == 2 && m_nBothTracesShown != 0;
    // Equal steps do not make the two sets equally long: the second needs a point k of its own.
    const bool second = bothTraces && ValidIndex(m_pSecondTrace.get(), k);
    if (second) {
        m_readout.hasSecond = true;
        m_readout.secondPoint = DrawPositions(*m_pSecondTrace)[ki] + shift;
    }
    m_nReadoutIndex = k;

    // Bitmaps wider than 800 pixels get a larger font, and PaintReadout reuses this size.
    m_readout.fontSize = m_nBitmapWidth > 800 ? 16 : 14;
    const QFont font = ArialFont(m_readout.fontSize, 400);
    m_readout.text = ReadoutText(set, k);
    if (m_nDisplayMode == kModeOverlay && m_nOverlayTab == 1) {
        m_readout.textColour = kReadoutReferenceTextColour;
    }
    // The peak background depends on the flags DrawPeakCircles set during the last render.
    if (set.m_PeakFlags[ki] != 0) {
        m_readout.background = kReadoutPeakBackground;
    }
    m_readout.secondTextColour = m_readout.textColour;
    m_readout.secondBackground = m_readout.background;
    m_readout.box = PlaceReadoutBox(font, x, y, sx, sy, m_readout.text);
    if (second) {
        m_readout.secondText = ReadoutText(*m_pSecondTrace, k);
        // The second box sits 13 pixels lower, so the two lines stack.
        m_readout.secondBox = PlaceReadoutBox(font, x, y + 13, sx, sy, m_readout.secondText);
    }
    RequestOverlayRepaint();
}

void CSpectralView::PaintReadout(QPainter& painter) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The drag band spans the plot's full height, shifted by the vertical scroll only.
    if (m_bBandShown && m_nBandRight > m_nBandLeft) {
        const int sy = verticalScrollBar()->value();
        painter.fillRect(
            QRect(m_nBandLeft, m_rcPlot.top() - sy, m_nBandRight - m_nBandLeft, m_rcPlot.height()),
            QColor::fromRgba(kDragBandArgb));
    }
    if (m_readout.shown) {
        const QRect& axis = m_readout.axis;
        // A solid horizontal line across the axis, a dotted vertical line and a circle of radius 6
        // on the point.
        auto crossHair = [&](QPoint at) {
            painter.setPen(SolidPen(kCrossHairColour));
            painter.drawLine(axis.left(), at.y(), axis.right(), at.y());
            QPen dotted = SolidPen(kCrossHairColour);
            dotted.setStyle(Qt::DotLine);
            painter.setPen(dotted);
            painter.drawLine(at.x(), axis.top(), at.x(), axis.bottom());
            painter.setPen(SolidPen(kCrossHairCircleColour));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(at, 6, 6);
        };
        if (m_readout.hasPrimary) {
            crossHair(m_readout.point);
        }
        if (m_readout.hasSecond) {
            crossHair(m_readout.secondPoint);
        }
        painter.setFont(ArialFont(m_readout.fontSize, 400));
        auto line = [&](const QRect& box, const std::string& text, uint32_t colour, uint32_t background) {
            painter.fillRect(box, ColorRefToQColor(background));
            painter.setPen(ColorRefToQColor(colour));
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             CodePageToQString(text));
        };
        // The text boxes are painted after the crosshairs, so the text stays readable where they
        // cross.
        if (m_readout.hasPrimary) {
            line(m_readout.box, m_readout.text, m_readout.textColour, m_readout.background);
        }
        // The second line is drawn whenever it has text, whatever hasSecond holds.
        if (!m_readout.secondText.empty()) {
            line(m_readout.secondBox, m_readout.secondText, m_readout.secondTextColour,
                 m_readout.secondBackground);
        }
    }
    painter.restore();
}

void CSpectralView::RequestOverlayRepaint() {
    // A request made while painting is skipped, so painting never queues another repaint.
    if (!m_bPainting) {
        viewport()->update();
    }
}

void CSpectralView::BlitPlot() {
    // Both overlays are dropped before the repaint, so the plot shows bare until the next hover.
    m_readout.shown = false;
    m_bBandShown = false;
    RequestOverlayRepaint();
}

} // namespace orv
