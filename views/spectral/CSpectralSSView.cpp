/*
 * Builds the two traces this spectral pane plots from a spectral/spatial or hand-held scan: the
 * full composite, and the user composite over the cells picked in the linked spatial pane when the
 * scan holds one. Every amplitude is converted into one display unit, and each point is tagged
 * with the row/column cell words it came from. LoadTraceData fills m_pPoints and m_pSecondPoints,
 * sets the zoom window and writes the shown level range back to the scan. DrawReadout later maps
 * the hovered draw point back into those arrays through CellReadoutText to fill m_readout for the
 * overlay.
 */
#include "views/spectral/CSpectralSSView.h"

#include "core/UnitConversion.h"
#include "platform/CLocale.h"
#include "platform/sync/CriticalSection.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpectralDataAtom.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "scandata/display/LevelUnit.h"
#include "scandata/display/QCompositeSpectra.h"
#include "views/spectral/CPointReadout.h"
#include "views/spectral/CSpectralDrawPoint.h"
#include "views/spectral/QLinkedSpatialPane.h"
#include "views/spectral/SpectralPainting.h"

#include <QFont>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace orv {

namespace {

// Composite tab indexes as m_nCompositeTab holds them; any other tab value takes the branches
// meant for neither of these two.
constexpr int32_t kUserCompositeTab = 2;
constexpr int32_t kFullCompositeTab = 0;

using spectral_painting::ArialFont;
using spectral_painting::SaturateInt;

} // namespace

void CSpectralSSView::OnInitialUpdate() {
    CSpectralView::OnInitialUpdate();
    // Set after the base call, so any minimum width the base initialisation chose is replaced by
    // the pane's own.
    m_nMinWidth = kPaneMinWidth;
}

// Returns false only when there is no mediator or the display mode yields no scan, and true
// otherwise, even when nothing was rebuilt; needsData is always left false.
bool CSpectralSSView::LoadTraceData(bool reset, bool& needsData) {
    needsData = false;
    if (m_pMediator == nullptr) {
        return false;
    }
    const bool correction = CorrectionPreference();
    const int unit = DisplayUnit();
    if (reset) {
        // Pointers are forgotten before the lookup, so a reset with no current scan leaves none
        // held.
        ForgetScanPointers();
    }
    CSpectralSpatialScanData* data = nullptr;
    // Only the three named modes look up a scan; m_pHandHeldData is refreshed only in hand-held
    // mode.
    switch (m_nDisplayMode) {
    case kModeSpectralSpatial:
    case kModeLinkedSpectralSpatial:
        data = m_pMediator->GetCurrentSpectralSpatialScanData();
        break;
    case kModeHandHeld:
        m_pHandHeldData = m_pMediator->GetCurrentHandHeldScanData();
        data = m_pHandHeldData;
        break;
    default:
        break;
    }
    if (data == nullptr) {
        return false;
    }
    m_pSSData = data;
    m_pScanData = data;
    m_bZoomed = data->m_SpectralZoomed;
    // A hand-held probe's cells follow the probe: the latest reading of a point is the one shown.
    // So does every point of the user composite tab.
    const bool lastWins = m_nDisplayMode == kModeHandHeld || m_nCompositeTab == kUserCompositeTab;
    // Without a pending reload the scan pointers and zoom flag are refreshed but the existing
    // traces are kept. The flag is cleared before the rebuild, so the early returns below also use
    // up the reload.
    if (m_bReload == 0) {
        return true;
    }
    m_bReload = 0;

    std::vector<CScanPoint> selected;
    QSpatialViewInterface* spatial = m_pFrame != nullptr ? m_pFrame->GetSpatialView() : nullptr;
    if (auto* pane = dynamic_cast<QLinkedSpatialPane*>(spatial)) {
        pane->GetSelectedCells(selected);
    }
    CriticalSection& section = m_pMediator->GetSecondCriticalSection();
    // The composites are rebuilt under the mediator's second critical section; if no units were
    // read or the scan has no full composite, the previous traces stay as they were.
    QCompositeSpectra composites(*data, std::move(selected), data->m_PointFlag != 0, lastWins);
    const size_t unitsRead = composites.AddUnits(section);
    if (unitsRead == 0 || data->m_FullComposite == nullptr) {
        return true;
    }

    const CSpectralDataAtom& full = *data->m_FullComposite;
    const CSpectralDataAtom* user = data->m_UserComposite.get();
    const uint32_t count = full.GetPointCount();
    // lastIndex is -1 for an empty trace, and the zoom branch is then skipped.
    const auto lastIndex = static_cast<int32_t>(count) - 1;
    // Both ends are clamped before comparing. With 100 points a stored window of 20..500 is kept
    // as 20..99, and 150..160 becomes 99..99; a reversed window such as 50..10 is given up.
    if (m_bZoomed != 0 && count > 0 &&
        std::clamp(data->m_SpectralZoomFirst, 0, lastIndex) <=
            std::clamp(data->m_SpectralZoomLast, 0, lastIndex)) {
        m_nZoomFirst = std::clamp(data->m_SpectralZoomFirst, 0, lastIndex);
        m_nZoomLast = std::clamp(data->m_SpectralZoomLast, 0, lastIndex);
        m_zoomHistory = data->m_SpectralZoomHistory;
    } else {
        if (m_bZoomed != 0) {
            // A zoom window that no longer fits the trace is given up.
            data->m_SpectralZoomed = 0;
            m_bZoomed = 0;
        }
        m_zoomHistory.clear();
        data->m_SpectralZoomHistory.clear();
        m_nZoomFirst = 0;
        m_nZoomLast = lastIndex;
    }

    // The frequency table is rebuilt when the closing frequencies arrive, under the data lock.
    std::vector<float> frequencies(count);
    {
        // GetFrequency is read under the same section the composites were added under, so the
        // table is not read while it is being rebuilt.
        const CriticalSectionGuard guard(section);
        for (uint32_t i = 0; i < count; ++i) {
            frequencies[i] = data->GetFrequency(static_cast<int32_t>(i));
        }
    }
    const bool zelt = data->m_IsZeltData != 0;
    const float offset = data->m_LevelOffset;
    // Every point is drawn in one unit, the one the header, the axis and the side panel name.
    const bool correcting = SpectrumLevelsCompensated(*data, correction);
    auto convert = [&](const CSpectralDataAtom& atom, uint32_t i, TracePoint& point, float& lowest,
                       float& highest) {
        float value = atom.GetAmplitude(i);
        // Compensation takes an integer level, so the float is saturated to int first and the
        // compensated result is turned back into float.
        if (correcting) {
            int32_t out = 0;
            data->GetCompensatedSpectralValue(SaturateInt(value), i, out);
            value = static_cast<float>(out);
        }
        // Corrected levels are field strengths, converted as dBuV.
        point.m_Amplitude = ConvertAmplitudeToUnit(value, correcting ? kAmplitudeUnitDbuV : unit) + offset;
        point.m_Frequency = frequencies[i];
        // Sub-row and sub-column are only read for interleaved data; otherwise they are stored as
        // zero.
        const uint16_t subRow = zelt ? atom.GetSubRow(i) : 0;
        const uint16_t subColumn = zelt ? atom.GetSubColumn(i) : 0;
        point.m_Words = {atom.GetRow(i), atom.GetColumn(i), subRow, subColumn};
        lowest = std::min(lowest, point.m_Amplitude);
        highest = std::max(highest, point.m_Amplitude);
    };
    m_pPoints.assign(count, TracePoint{});
    m_pSecondPoints.clear();
    if (user != nullptr) {
        m_pSecondPoints.assign(count, TracePoint{});
    }
    // Sentinel extremes. With no user composite its pair stays at 10000/-10000, which drops out of
    // the combined min/max below; with no points at all every extreme stays at its sentinel.
    float minFull = 10000.0F;
    float maxFull = -10000.0F;
    float minUser = 10000.0F;
    float maxUser = -10000.0F;
    for (uint32_t i = 0; i < count; ++i) {
        convert(full, i, m_pPoints[i], minFull, maxFull);
        if (user != nullptr) {
            convert(*user, i, m_pSecondPoints[i], minUser, maxUser);
        }
    }
    m_bCorrectionApplied = correcting ? 1 : 0;
    if (!m_pPoints.empty()) {
        // The last point is pinned to the scan's stop frequency in both traces, whatever the
        // frequency table gave for it.
        m_pPoints.back().m_Frequency = data->m_StopFrequency;
    }
    if (!m_pSecondPoints.empty()) {
        m_pSecondPoints.back().m_Frequency = data->m_StopFrequency;
    }
    m_fAmpMinFull = minFull;
    m_fAmpMaxFull = maxFull;
    m_fAmpMinUser = minUser;
    m_fAmpMaxUser = maxUser;
    m_fAmpMin = std::min(minFull, minUser);
    m_fAmpMax = std::max(maxFull, maxUser);
    // The level range the views keep with the scan follows what the traces show, in stored units
    // (as the joined trace of a scripting module keeps its own); the measured extremes stay.
    {
        // The shown range is written back under the scan's own lock, converted out of the display
        // unit after removing the offset.
        const std::lock_guard<std::recursive_mutex> hold(data->m_Lock);
        data->m_MinLevelShown = ConvertAmplitudeFromUnit(m_fAmpMin - offset, unit);
        data->m_MaxLevelShown = ConvertAmplitudeFromUnit(m_fAmpMax - offset, unit);
    }

    // The composite source data is dropped only when complete, after every read above is done with
    // it.
    QCompositeSpectra::DropIfComplete(*data, unitsRead, section);
    return true;
}

// The frequency shown is the peak frequency when the draw point is flagged as a peak. Sub-cell
// words come from the trace point the draw point maps to; a negative or out-of-range index leaves
// them at the Point defaults.
std::string CSpectralSSView::CellReadoutText(const CSpectralDrawPoint& set,
                                             const std::vector<TracePoint>& points, int32_t k,
                                             bool subCells) const {
    const auto ki = static_cast<size_t>(k);
    CPointReadout::Point point;
    point.amplitude = set.m_Amplitudes[ki];
    point.frequency = set.m_PeakFlags[ki] != 0 ? set.m_PeakFrequencies[ki] : set.m_Frequencies[ki];
    point.row = set.m_Rows[ki];
    point.column = set.m_Columns[ki];
    const int32_t p = set.m_PointIndexes[ki];
    if (p >= 0 && static_cast<size_t>(p) < points.size()) {
        point.subRow = points[static_cast<size_t>(p)].m_Words[2];
        point.subColumn = points[static_cast<size_t>(p)].m_Words[3];
    }
    QNodeMediator* preferences = m_pMediator != nullptr ? m_pMediator->GetPreferencesMediator() : nullptr;
    return CPointReadout::Text(CPointReadout::CellFieldFor(m_nNodeKind, m_nCompositeTab, subCells), point,
                               preferences != nullptr ? preferences->GetSpatialDisplayOptions() : nullptr);
}

// Does nothing when there is no shown scan, when the user tab has no second trace, when the
// primary trace is empty, or when x lies inside the left margin.
void CSpectralSSView::DrawReadout(int32_t x, int32_t y) {
    CScanData* data = FindShownScanData();
    if (data == nullptr || (m_nCompositeTab == kUserCompositeTab && m_pSecondTrace == nullptr)) {
        return;
    }
    if (m_pTrace == nullptr || m_pTrace->m_Count < 1 || x <= m_nMarginLeft) {
        return;
    }
    int32_t minIndex = -1;
    int32_t maxIndex = -1;
    int32_t firstIndex = -1;
    int32_t lastIndex = -1;
    if (!FindHoverPoint(x, y, minIndex, maxIndex, firstIndex, lastIndex) || maxIndex < 0) {
        return;
    }
    // The readout follows the maxIndex that FindHoverPoint reports; second is only used when k is
    // a valid index into it.
    const int32_t k = maxIndex;
    const auto ki = static_cast<size_t>(k);
    const CSpectralDrawPoint& primary = *m_pTrace;
    const bool subCells = data->m_IsZeltData != 0;
    const CSpectralDrawPoint* second = ValidIndex(m_pSecondTrace.get(), k) ? m_pSecondTrace.get() : nullptr;

    // The delta box is painted straight into the plot bitmap, using the user set on the user tab.
    // It shows amplitude and frequency differences from the stored delta marker; -1 marks an unset
    // marker frequency.
    if (data->m_DeltaMarkerActive != 0 && data->m_DeltaMarkerFrequency != -1.0F && !m_bmpPlot.isNull()) {
        const CSpectralDrawPoint& set =
            m_nCompositeTab == kUserCompositeTab && second != nullptr ? *second : primary;
        QPainter image(&m_bmpPlot);
        DrawValueBox(
            image, m_nMarginLeft + m_nDeltaBoxOffset + m_nDeltaBoxWidth + 5, 110, 35,
            "Delta:", AmplitudeText(static_cast<double>(set.m_Amplitudes[ki] - data->m_DeltaMarkerAmplitude)),
            FormatC("%-8.3f MHz", static_cast<double>(set.m_Frequencies[ki] - data->m_DeltaMarkerFrequency)));
    }

    m_bBandShown = false;
    m_readout = Readout{};
    const int sx = horizontalScrollBar()->value();
    const int sy = verticalScrollBar()->value();
    // Turns plot coordinates into widget coordinates: the scroll offsets are subtracted and the
    // header height is added below.
    const QPoint shift(-sx, m_nHeaderHeight - sy);
    m_readout.shown = true;
    m_readout.axis = QRect(m_nAxisLeft, m_nAxisTop, m_nAxisWidth, m_nAxisHeight).translated(shift);
    // Wider bitmaps, above 800 pixels, get the larger font.
    m_readout.fontSize = m_nBitmapWidth > 800 ? 16 : 14;
    const QFont font = ArialFont(m_readout.fontSize);

    // On the user tab no primary text is shown, but the primary point is still placed.
    m_readout.hasPrimary = m_nCompositeTab != kUserCompositeTab;
    m_readout.point = DrawPositions(primary)[ki] + shift;
    if (m_readout.hasPrimary) {
        m_readout.text = CellReadoutText(primary, m_pPoints, k, subCells);
        m_readout.textColour = kReadoutTextColour;
        if (primary.m_PeakFlags[ki] != 0) {
            m_readout.background = kReadoutPeakBackground;
        }
        m_readout.box = PlaceReadoutBox(font, x, y, sx, sy, m_readout.text);
    }
    // The second line appears on every tab except the full composite tab, and only when user
    // points exist.
    if (second != nullptr && !m_pSecondPoints.empty() && m_nCompositeTab != kFullCompositeTab) {
        m_readout.hasSecond = true;
        m_readout.secondPoint = DrawPositions(*second)[ki] + shift;
        m_readout.secondText = CellReadoutText(*second, m_pSecondPoints, k, subCells);
        m_readout.secondTextColour = kReadoutReferenceTextColour;
        m_readout.secondBackground = kReadoutBackground;
        // Under the first line.
        m_readout.secondBox = PlaceReadoutBox(font, x, y, sx, sy, m_readout.secondText).translated(0, 13);
    }
    // The index is kept for the overlay paint, and the repaint is requested only after m_readout
    // is complete.
    m_nReadoutIndex = k;
    RequestOverlayRepaint();
}

} // namespace orv
