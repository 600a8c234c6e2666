/*
 * Joins the spectral/spatial scans of a scripting node's child nodes into one spectrum trace, and
 * defers to the base spectral view in any other display mode. LoadTraceData finds the children's
 * scans, sizes the joined point array from each scan's first unit, settles the zoom window and
 * then calls JoinSegment once per non-empty scan, in child order. Each JoinSegment call keeps the
 * strongest level across that scan's units at every point, applies the optional field-strength
 * compensation and the attenuator, and writes its points after those of the segments before it. A
 * JoinState carries the running offset, the level range and the compensation state from one
 * segment to the next. DrawPeakCircles and BuildHeaderLines then read the joined points, the
 * measured-frequency lists and the overall span that the last load left behind.
 */
#include "views/spectral/CSpectralSpatialScriptingView.h"

#include "app/panes/CViewTreeWidget.h"
#include "core/QAttenuatorOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "core/UnitConversion.h"
#include "platform/CLocale.h"
#include "platform/sync/CriticalSection.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/containers/QSSSpectralSnapshot.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "views/spectral/SpectralPainting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace orv {

using namespace spectral_painting;

namespace {

int16_t SaturateStored(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int16_t>(std::clamp(value, -32768.0F, 32767.0F));
}

// Eight levels side by side: the join compares every unit with the strongest levels so far, and
// this is where its time goes.
using Lanes = int16_t __attribute__((vector_size(16)));
// Eight int16 lanes fit in one 16-byte vector.
constexpr size_t kLanes = sizeof(Lanes) / sizeof(int16_t);

// Where a unit is strictly stronger than the levels so far, its level and its number replace them:
// on equal levels the earlier unit keeps the point.
void TakeStrongerLevels(const int16_t* in, int16_t* best, int16_t* source, int16_t unit, size_t n) {
    // Adding the scalar to a zero vector broadcasts the unit number into every lane.
    const Lanes unitLanes = Lanes{} + unit;
    size_t i = 0;
    // Whole blocks of eight points take the vector path. With n = 20 the blocks start at 0 and 8,
    // and points 16 to 19 are left to the scalar loop below.
    for (; i + kLanes <= n; i += kLanes) {
        Lanes level;
        Lanes held;
        Lanes from;
        // The memcpy loads and stores put no alignment requirement on the three arrays.
        std::memcpy(&level, in + i, sizeof(Lanes));
        std::memcpy(&held, best + i, sizeof(Lanes));
        std::memcpy(&from, source + i, sizeof(Lanes));
        // The comparison sets all bits in a lane where the unit is strictly stronger and clears
        // them elsewhere, so the two masked blends below pick the new or the held value lane by
        // lane without branches.
        const Lanes stronger = level > held;
        held = (level & stronger) | (held & ~stronger);
        from = (unitLanes & stronger) | (from & ~stronger);
        std::memcpy(best + i, &held, sizeof(Lanes));
        std::memcpy(source + i, &from, sizeof(Lanes));
    }
    for (; i < n; ++i) {
        if (in[i] > best[i]) {
            best[i] = in[i];
            source[i] = unit;
        }
    }
}

// The strongest level at each point over units of one length, and the unit that gave it.
void FindStrongestUnits(const std::vector<const int16_t*>& units, size_t n, std::vector<int16_t>& levels,
                        std::vector<uint32_t>& sources) {
    // Every level starts at the int16 minimum and every source at unit 0. A point that no unit
    // beats therefore stays at that minimum with unit 0, and with no units at all the result is
    // all minima and zeros.
    levels.assign(n, std::numeric_limits<int16_t>::min());
    sources.assign(n, 0U);
    // The vector path carries unit numbers in int16 lanes, which works only while every unit
    // number fits in int16. More units than that take the scalar loop below with 32-bit numbers.
    if (units.size() <= static_cast<size_t>(std::numeric_limits<int16_t>::max())) {
        std::vector<int16_t> from(n, 0);
        for (size_t u = 0; u < units.size(); ++u) {
            TakeStrongerLevels(units[u], levels.data(), from.data(), static_cast<int16_t>(u), n);
        }
        // The int16 unit numbers widen into the caller's 32-bit sources.
        std::copy(from.begin(), from.end(), sources.begin());
        return;
    }
    for (size_t u = 0; u < units.size(); ++u) {
        for (size_t i = 0; i < n; ++i) {
            if (units[u][i] > levels[i]) {
                levels[i] = units[u][i];
                sources[i] = static_cast<uint32_t>(u);
            }
        }
    }
}

} // namespace

// The view owns the joined scan data and points m_pScanData at it from the start.
CSpectralSpatialScriptingView::CSpectralSpatialScriptingView(MessageThread& thread, QWidget* parent)
    : CSpectralView(thread, parent), m_pJoinedData(std::make_unique<CScanData>()) {
    m_pScanData = m_pJoinedData.get();
}

CSpectralSpatialScriptingView::~CSpectralSpatialScriptingView() = default;

// In scripting mode an already set scan pointer wins. Otherwise the joined data counts as shown
// only once a load has produced points.
CScanData* CSpectralSpatialScriptingView::FindShownScanData() const {
    if (m_nDisplayMode != kModeScripting) {
        return CSpectralView::FindShownScanData();
    }
    if (m_pScanData != nullptr) {
        return m_pScanData;
    }
    return m_pPoints.empty() ? nullptr : m_pJoinedData.get();
}

// Gives one pair per child node of this view's node, in the order the tree reports them, for each
// child whose first spectral/spatial scan ID has data. Any further IDs of a child are ignored.
// With no tree or no mediator the list is empty.
std::vector<std::pair<QNodeMediator*, CSpectralSpatialScanData*>>
CSpectralSpatialScriptingView::FindSegmentScans() const {
    std::vector<std::pair<QNodeMediator*, CSpectralSpatialScanData*>> scans;
    CViewTreeWidget* tree = GetTreeWidget();
    if (tree == nullptr || m_pMediator == nullptr) {
        return scans;
    }
    std::vector<QNodeMediator*> children;
    tree->GetChildNodeMediators(m_pMediator->GetNodeID(), children);
    for (QNodeMediator* child : children) {
        const std::vector<int32_t> ids = child->GetScanIDs(kTypeSpectralSpatialScanNode);
        if (ids.empty()) {
            continue;
        }
        if (CSpectralSpatialScanData* scan = child->FindSpectralSpatialScanData(ids.front())) {
            scans.emplace_back(child, scan);
        }
    }
    return scans;
}

// Resets the segment list and the overall start, stop and span that JoinSegment then builds up
// with min, max and sums.
void CSpectralSpatialScriptingView::ClearSegments() {
    m_segments.clear();
    m_fOverallStart = kStartReset;
    m_fOverallStop = kStopReset;
    m_fTotalSpan = 0.0F;
}

// Returns true when there is a joined trace to draw. On false, needsData is set so the caller
// shows the empty-view hint.
bool CSpectralSpatialScriptingView::LoadTraceData(bool reset, bool& needsData) {
    needsData = false;
    if (m_nDisplayMode != kModeScripting || m_pMediator == nullptr) {
        return CSpectralView::LoadTraceData(reset, needsData);
    }
    if (reset) {
        ForgetScanPointers();
    }
    JoinState state;
    const QAttenuatorOptions* attenuator = m_pMediator->GetAttenuatorOptions();
    // With no attenuator options the levels get no attenuation added.
    state.attenuation = attenuator != nullptr ? attenuator->m_value : 0.0F;
    const bool correction = CorrectionPreference();
    state.correcting = correction;
    state.unit = DisplayUnit();

    // The base view's refresh draws nothing in this mode and leaves the empty-view hint to the caller.
    const auto nothingToShow = [&needsData] {
        needsData = true;
        return false;
    };
    const std::vector<std::pair<QNodeMediator*, CSpectralSpatialScanData*>> scans = FindSegmentScans();
    if (scans.empty()) {
        return nothingToShow();
    }
    CScanData& joined = *m_pJoinedData;
    m_pScanData = &joined;
    m_bZoomed = joined.m_SpectralZoomed;
    // Without a pending reload the points from the last join are kept as they are, and the result
    // only says whether any exist.
    if (m_bReload == 0) {
        return m_pPoints.empty() ? nothingToShow() : true;
    }
    m_bReload = 0;
    ClearSegments();

    // A unit's length never changes once it arrived, so the first unit of each scan sizes it.
    std::vector<uint32_t> counts;
    counts.reserve(scans.size());
    size_t total = 0;
    for (const auto& [child, scan] : scans) {
        // The unit list is read under the same section that the scan worker writes it under.
        const CriticalSectionGuard guard(child->GetSecondCriticalSection());
        const uint32_t n =
            scan->m_Units.empty() ? 0U : scan->m_Units.front()->GetPointCount(scan->m_IsZeltData != 0);
        counts.push_back(n);
        total += n;
    }
    m_measuredIndexes.clear();
    m_measuredFrequencies.clear();
    if (total < 1) {
        m_pPoints.clear();
        return nothingToShow();
    }
    // Every point starts default-constructed, and each JoinSegment call overwrites its own slice.
    m_pPoints.assign(total, TracePoint{});

    // The last index is capped so that it fits the int32 zoom bounds.
    const auto last = static_cast<int32_t>(std::min<size_t>(total, std::numeric_limits<int32_t>::max()) - 1);
    bool windowKept = false;
    if (m_bZoomed != 0) {
        // A saved zoom is kept only if it still runs forward once clamped into the new points.
        // With 300 points, a saved 250 to 400 becomes 250 to 299, while 400 to 100 clamps to 299
        // to 100 and is dropped.
        const int32_t first = std::clamp(joined.m_SpectralZoomFirst, 0, last);
        const int32_t lastShown = std::clamp(joined.m_SpectralZoomLast, 0, last);
        if (first <= lastShown) {
            m_nZoomFirst = first;
            m_nZoomLast = lastShown;
            m_zoomHistory = joined.m_SpectralZoomHistory;
            windowKept = true;
        }
    }
    // Otherwise the whole trace is shown, and the zoom history is cleared in both the view and the
    // joined data, so neither can restore a window that no longer fits.
    if (!windowKept) {
        joined.m_SpectralZoomed = 0;
        m_bZoomed = 0;
        m_zoomHistory.clear();
        joined.m_SpectralZoomHistory.clear();
        m_nZoomFirst = 0;
        m_nZoomLast = last;
    }

    // Segments join in the order FindSegmentScans gave them. A scan whose first unit was missing
    // or empty adds no points.
    for (size_t k = 0; k < scans.size(); ++k) {
        if (counts[k] > 0) {
            JoinSegment(*scans[k].first, *scans[k].second, counts[k], state);
        }
    }
    // JoinSegment stops asking for compensation at the first failure and the first point is always
    // asked, so this flag is set only when every compensation asked for succeeded.
    m_bCorrectionApplied = correction && state.lastAnswer ? 1 : 0;
    // The amplitude axis range and its full range both start as the range of the joined levels.
    m_fAmpMin = state.lowest;
    m_fAmpMax = state.highest;
    m_fAmpMinFull = state.lowest;
    m_fAmpMaxFull = state.highest;
    joined.m_StartFrequency = m_fOverallStart;
    joined.m_StopFrequency = m_fOverallStop;
    // Only the joined trace's own data takes the range: the children's scans are shown, not changed.
    joined.m_MinLevelShown = ConvertAmplitudeFromUnit(state.lowest, state.unit);
    joined.m_MaxLevelShown = ConvertAmplitudeFromUnit(state.highest, state.unit);
    return true;
}

void CSpectralSpatialScriptingView::JoinSegment(QNodeMediator& child, CSpectralSpatialScanData& scan,
                                                uint32_t n, JoinState& state) {
    const size_t first = state.running;
    QSSSpectralSnapshot snapshot(n);
    {
        // The scan worker appends units and replaces the measured frequencies under this section.
        const CriticalSectionGuard guard(child.GetSecondCriticalSection());
        scan.Prepare();
        for (const QMeasuredFrequencyData::Entry& entry : scan.m_MeasuredFrequencies) {
            // Kept only where it names a point of this segment, moved to its place in the joined trace.
            if (entry.m_Index < n) {
                // With 200 points before this segment, an entry at index 15 is recorded at joined
                // index 215.
                m_measuredIndexes.push_back(static_cast<int32_t>(first + entry.m_Index));
                m_measuredFrequencies.push_back(entry.m_Frequency);
            }
        }
        const bool zelt = scan.m_IsZeltData != 0;
        std::vector<const _SpectralSpatialScanDataUnit*> units;
        std::vector<const int16_t*> levels;
        std::vector<int16_t> converted;
        units.reserve(scan.m_Units.size());
        for (const std::unique_ptr<_SpectralSpatialScanDataUnit>& unit : scan.m_Units) {
            // A unit of another length than the first has no place in this segment's points.
            if (unit != nullptr && unit->GetPointCount(zelt) == n) {
                units.push_back(unit.get());
            }
        }
        // Zelt units hold float levels. Each is saturated into one contiguous int16 buffer, with
        // unit u's points starting at u * n, so that all units can be compared as int16 arrays.
        if (zelt) {
            converted.resize(units.size() * n);
            for (size_t u = 0; u < units.size(); ++u) {
                std::transform(units[u]->m_ZeltAmplitudes.begin(), units[u]->m_ZeltAmplitudes.end(),
                               converted.begin() + static_cast<std::ptrdiff_t>(u * n), SaturateStored);
            }
        }
        levels.reserve(units.size());
        for (size_t u = 0; u < units.size(); ++u) {
            // levels[u] points into the buffer above for zelt data, or straight at the unit's own
            // amplitudes otherwise. These pointers are used only while the section is held.
            levels.push_back(zelt ? converted.data() + u * n : units[u]->m_Amplitudes.data());
        }
        std::vector<int16_t> strongest;
        std::vector<uint32_t> sources;
        FindStrongestUnits(levels, n, strongest, sources);
        // With no unit of length n, the snapshot's points are left as constructed.
        if (!units.empty()) {
            for (uint32_t i = 0; i < n; ++i) {
                // Each point keeps the row and column of the unit that gave its strongest level.
                const _SpectralSpatialScanDataUnit& source = *units[sources[i]];
                snapshot.SetPoint(i, strongest[i], source.m_Row, source.m_Column);
            }
        }
    }

    _SpectralSpatialScriptingScanPoint segment;
    segment.m_Points.assign(n, TracePoint{});
    segment.m_Count = static_cast<int32_t>(n);
    segment.m_StartFrequency = scan.m_StartFrequency;
    segment.m_StopFrequency = scan.m_StopFrequency;
    segment.m_FrequencyStep = scan.m_FrequencyStep;
    // The overall start and stop widen to cover every segment joined so far.
    m_fOverallStart = std::min(m_fOverallStart, scan.m_StartFrequency);
    m_fOverallStop = std::max(m_fOverallStop, scan.m_StopFrequency);

    const std::vector<QSpectralPoint>& points = snapshot.GetPoints();
    // The compensation may read its correction set from disk: asked with no section held.
    for (uint32_t i = 0; i < n; ++i) {
        float value = static_cast<float>(points[i].m_Amplitude);
        bool corrected = false;
        // Once a compensation fails, state.correcting goes false. Every later point, in this
        // segment and in the ones after, then keeps its uncorrected level in the display unit.
        if (state.correcting) {
            int32_t out = 0;
            state.lastAnswer = scan.GetCompensatedSpectralValue(points[i].m_Amplitude, i, out);
            if (state.lastAnswer) {
                value = static_cast<float>(out);
                corrected = true;
            } else {
                state.correcting = false;
            }
        }
        TracePoint& point = segment.m_Points[i];
        // Corrected levels are field strengths, converted as dBuV.
        point.m_Amplitude =
            ConvertAmplitudeToUnit(value, corrected ? kAmplitudeUnitDbuV : state.unit) + state.attenuation;
        // A start of 30 MHz, a step of 0.5 and n = 5 give 30, 30.5, 31 and 31.5 for the first four
        // points.
        point.m_Frequency = static_cast<float>(i) * scan.m_FrequencyStep + scan.m_StartFrequency;
        point.m_Words = {points[i].m_Row, points[i].m_Column, 0, 0};
        state.lowest = std::min(state.lowest, point.m_Amplitude);
        state.highest = std::max(state.highest, point.m_Amplitude);
    }
    // The last point takes the stop frequency exactly, whatever the step sum gives.
    segment.m_Points.back().m_Frequency = scan.m_StopFrequency;
    // The segment's points are kept both in the joined trace and in m_segments.
    std::copy(segment.m_Points.begin(), segment.m_Points.end(),
              m_pPoints.begin() + static_cast<std::ptrdiff_t>(first));
    state.running = first + n;
    m_fTotalSpan += scan.m_StopFrequency - scan.m_StartFrequency;
    m_segments.push_back(std::move(segment));
}

// Marks and circles up to the configured count of measured peaks above the threshold, strongest
// first. Returns false only when there is no drawn trace or no visible point.
bool CSpectralSpatialScriptingView::DrawPeakCircles(QPainter& painter, CScanData* scan) {
    if (m_nDisplayMode != kModeScripting) {
        return CSpectralView::DrawPeakCircles(painter, scan);
    }
    if (m_pTrace == nullptr || m_pTrace->m_Count < 1 || m_nVisibleCount < 1) {
        return false;
    }
    CSpectralDrawPoint& set = *m_pTrace;
    // Flags from the last draw are cleared first, so nothing stays marked once peak marking is
    // off.
    std::fill(set.m_PeakFlags.begin(), set.m_PeakFlags.end(), uint8_t{0});
    const QSpectralDisplayOptions* options = NodeOptions();
    if (options == nullptr || !options->MarksPeaks()) {
        return true;
    }
    const CScanData& data = scan != nullptr ? *scan : *m_pJoinedData;
    const bool own = options->UsesNodeSettings();
    // The threshold is in the display unit. It is the converted noise floor, plus the node's step
    // when the node uses its own settings or the data's display value otherwise, plus the data's
    // level offset.
    float threshold = ConvertAmplitudeToUnit(static_cast<float>(data.m_NoiseFloor), DisplayUnit()) +
                      (own ? options->m_step : data.m_DisplayValue);
    threshold += data.m_LevelOffset;
    const uint32_t limit = own ? options->m_count : data.m_DisplayCount;

    struct Peak {
        int32_t index;
        float frequency;
        float amplitude;
    };
    std::vector<Peak> peaks;
    // Measured entries whose index falls outside the joined points are skipped.
    for (size_t k = 0; k < m_measuredIndexes.size(); ++k) {
        const int32_t index = m_measuredIndexes[k];
        if (index < 0 || static_cast<size_t>(index) >= m_pPoints.size()) {
            continue;
        }
        const float amplitude = m_pPoints[static_cast<size_t>(index)].m_Amplitude;
        if (amplitude > threshold) {
            peaks.push_back(Peak{index, m_measuredFrequencies[k], amplitude});
        }
    }
    // The sort is stable, so peaks of equal level keep their measured order and the cut to the
    // limit gives the same result each time. A limit of 0 leaves no peaks.
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const Peak& a, const Peak& b) { return a.amplitude > b.amplitude; });
    if (peaks.size() > limit) {
        peaks.resize(limit);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(SolidPen(kPeakCircleColour, 2));
    painter.setBrush(Qt::NoBrush);
    const std::vector<QPoint>& positions = DrawPositions(set);
    // Each drawn point looks up the peak whose joined index it shows, by a linear search. A point
    // that shows no peak keeps its cleared flag.
    for (int32_t j = 0; j < set.m_Count; ++j) {
        const auto k = static_cast<size_t>(j);
        const auto peak = std::find_if(peaks.begin(), peaks.end(),
                                       [&](const Peak& p) { return p.index == set.m_PointIndexes[k]; });
        if (peak == peaks.end()) {
            continue;
        }
        set.m_PeakFlags[k] = 1;
        set.m_PeakFrequencies[k] = peak->frequency;
        set.m_Frequencies[k] = peak->frequency;
        // With a fixed amplitude axis, a peak more than 1 above the axis maximum is flagged but
        // not circled.
        if (m_bAmpAuto != 0 || set.m_Amplitudes[k] <= static_cast<float>(m_nAmpAxisMax) + 1.0F) {
            painter.drawEllipse(positions[k], 7, 7);
        }
    }
    painter.restore();
    return true;
}

// Gives nothing until the view is ready, has a mediator and is in scripting mode. Otherwise it
// gives three lines: a title, the amplitude range of the last load in the shown unit, and the
// overall span in MHz.
std::vector<std::string> CSpectralSpatialScriptingView::BuildHeaderLines() {
    std::vector<std::string> lines;
    if (m_bReady == 0 || m_pMediator == nullptr || m_nDisplayMode != kModeScripting) {
        return lines;
    }
    // The unit drawn: field strength only when the last load applied the correction.
    const bool compensated = m_bCorrectionApplied != 0;
    const char* unit = ShownLevelUnit();
    lines.emplace_back(compensated ? " Spectral/Spatial Scripting(Compensated) "
                                   : "             Spectral/Spatial Scripting            ");
    lines.push_back(FormatC("      Amplitude Level [%-5.1f  to  %-5.1f %s]      ",
                            static_cast<double>(m_fAmpMin), static_cast<double>(m_fAmpMax), unit));
    lines.push_back(FormatC("     Frequency Span [%-8.3f  to  %-8.3f MHz]      ",
                            static_cast<double>(m_fOverallStart), static_cast<double>(m_fOverallStop)));
    return lines;
}

} // namespace orv
