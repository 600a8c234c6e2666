// The plot of CSpectralView: which points are loaded and in which unit, the visible range, points to
// pixels, axes, grid, captions, traces, header and the empty-view hint.

#include "app/QtConversions.h"
#include "app/controls/FittedText.h"
#include "core/QSpectralDisplayOptions.h"
#include "core/TypeIds.h"
#include "core/UnitConversion.h"
#include "platform/CLocale.h"
#include "platform/sync/CriticalSection.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "scandata/display/LevelUnit.h"
#include "views/spectral/CSpectralView.h"
#include "views/spectral/SpectralPainting.h"
#include "views/spectral/TruncatedProduct.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orv {

using namespace spectral_painting;

namespace {

// A GDI Rectangle from (left, top) to (right, bottom), the right and bottom edges outside it.
void DrawBox(QPainter& painter, int left, int top, int right, int bottom, uint32_t pen, uint32_t brush) {
    // Qt's outline covers one pixel more than the width and height it is given, so subtracting 1
    // keeps the right and bottom edges outside the box: left 10 and right 20 give drawRect(10, …,
    // 9, …), covering pixels 10 to 19. An inverted box is drawn at zero size.
    painter.setPen(SolidPen(pen));
    painter.setBrush(ColorRefToQColor(brush));
    painter.drawRect(left, top, std::max(0, right - 1 - left), std::max(0, bottom - 1 - top));
    // The brush is reset so that later shapes drawn with this painter are not filled with the
    // box's colour.
    painter.setBrush(Qt::NoBrush);
}

// Draw3dRect in one colour: the outline of the rectangle.
void DrawFrame(QPainter& painter, int left, int top, int width, int height, uint32_t colour) {
    // Nothing is drawn for an empty or negative size. The inner frame of a picture 1 pixel wide
    // asks for width - 2 = -1.
    if (width < 1 || height < 1) {
        return;
    }
    painter.setPen(SolidPen(colour));
    painter.setBrush(Qt::NoBrush);
    // With width - 1, the outline covers exactly `width` pixels, from left to left + width - 1.
    painter.drawRect(left, top, width - 1, height - 1);
}

} // namespace

// --- Painting and rendering ---

void CSpectralView::PaintView(QPainter& painter) {
    UpdatePlotRect();
    // The header describes the scan, not a place on the plot: it spans the width shown, also while
    // a view narrower than the plot scrolls it sideways.
    m_rcHeader =
        QRect(0, 0, viewport()->width(), m_nDisplayMode == kModeSpectralSpatial ? 70 : m_nHeaderHeight);
    // The scroll values shift the plot bitmap. The header below follows only the vertical one.
    const int sx = horizontalScrollBar()->value();
    const int sy = verticalScrollBar()->value();
    painter.fillRect(viewport()->rect(), ColorRefToQColor(m_crBackground));
    if (!m_bmpPlot.isNull()) {
        // The bitmap sits below the header, shifted by the scroll offsets. With sx 50, sy 0 and a
        // header of 80, it is drawn at (-50, 80).
        painter.drawImage(-sx, m_nHeaderHeight - sy, m_bmpPlot);
    }
    // The read-out is redrawn at the hover point only while one is pending and a scan is running,
    // and only for a continuous run or the spectral-spatial mode.
    if (m_bReadoutPending != 0 && m_pMediator->IsScanInProgress() &&
        (m_pMediator->IsContinuousRun() || m_nDisplayMode == kModeSpectralSpatial)) {
        DrawReadout(m_ptHover.x(), m_ptHover.y());
    }
    // What GDI drew straight onto the window: the read-out and the drag band.
    PaintReadout(painter);
    // The header is painted last, over the bitmap. Translating by -sy moves it with vertical
    // scrolling only, and save/restore keep the translation from reaching later painting.
    painter.save();
    painter.translate(0, -sy);
    DrawHeader(painter);
    painter.restore();
}

void CSpectralView::RenderPlot(QPainter& painter, bool /*forCopy*/) {
    // A view that is not ready paints nothing, not even the background or frame.
    if (m_bReady == 0) {
        return;
    }
    ++m_nRenderCount;
    // A copy render uses the copy size. Storing the size in m_nRenderWidth/Height lets the
    // frequency labels, captions and empty hint fit the same picture.
    const int width = m_bCopyRender != 0 ? m_nCopyWidth : m_nBitmapWidth;
    const int height = m_bCopyRender != 0 ? m_nCopyHeight : m_nBitmapHeight;
    m_nRenderWidth = width;
    m_nRenderHeight = height;
    // The background goes first, then two nested frames one pixel apart, each in its own colour.
    painter.fillRect(0, 0, width, height, ColorRefToQColor(m_crWhite));
    DrawFrame(painter, 0, 0, width, height, 0xA6A6A6);
    DrawFrame(painter, 1, 1, width - 2, height - 2, 0x747474);

    bool needsData = false;
    // Passing true makes the load forget its scan pointers and pick them again, so each render
    // follows the tab and scan current now. needsData is set only when a test or reference tab
    // still waits for its scan.
    if (!LoadTraceData(true, needsData)) {
        // Nothing is drawn: no drawn point of an earlier render stays to be looked up.
        m_pTrace.reset();
        m_pSecondTrace.reset();
        if (needsData) {
            DrawEmptyHint(painter);
        }
        return;
    }
    // The axis box comes from the margins. A picture 800 wide with left margin 60 and right margin
    // 40 gives an axis width of 700.
    m_nAxisLeft = m_nMarginLeft;
    m_nAxisTop = m_nMarginTop;
    m_nAxisWidth = width - m_nMarginRight - m_nMarginLeft;
    m_nAxisHeight = height - m_nMarginBottom - m_nMarginTop;
    // If the margins leave no room, only the background and frames remain.
    if (m_nAxisWidth < 1 || m_nAxisHeight < 1) {
        return;
    }
    // The box is outlined in the axis colour and filled with m_crWhite. Its right edge is a fixed
    // 33 pixels in from the picture's width rather than at m_nMarginRight.
    DrawBox(painter, m_nAxisLeft, m_nAxisTop, width - 33, height - m_nMarginBottom, kAxisColour, m_crWhite);

    bool hasData = false;
    // Each mode checks the data it draws from. An overlay needs either of its two scans, and
    // scripting always draws.
    switch (m_nDisplayMode) {
    case kModeSpectral:
    case kModeComparison:
        hasData = m_pSpectralData != nullptr;
        break;
    case kModeSpectralSpatial:
    case kModeLinkedSpectralSpatial:
        hasData = m_pSSData != nullptr;
        break;
    case kModeHandHeld:
        hasData = m_pHandHeldData != nullptr;
        break;
    case kModeOverlay:
        hasData = m_pSpectralData != nullptr || m_pSecondData != nullptr;
        break;
    case kModeScripting:
        hasData = true;
        break;
    default:
        break;
    }
    // The order sets the stacking: traces first, peak circles over them, and axes and markers on
    // top.
    if (hasData) {
        DrawTraces(painter);
        DrawPeakCircles(painter, m_pScanData);
        DrawAxesAndMarkers(painter);
    }
    // The form view's fields are refreshed only for renders that got past loading and the
    // axis-size check. DrawTraces has then set the auto flags and ranges anew through
    // ComputeVisibleRange.
    if (m_pFormView != nullptr) {
        m_pFormView->UpdateScaleOptionFields();
        m_pFormView->UpdatePeakOptionFields();
    }
}

// --- Loading ---

bool CSpectralView::CopyPointsOf(CSpectralScanData& scan, bool comparisonResult, bool correction, int unit) {
    // A comparison result keeps its stored levels. For any other scan, SpectrumLevelsCompensated
    // decides whether the asked-for correction can apply to it.
    if (!comparisonResult) {
        correction = SpectrumLevelsCompensated(scan, correction);
    }
    // The format picks which of the scan's two point lists is copied, and sets the count.
    const uint8_t format = scan.GetPointFormat();
    const float offset = scan.m_LevelOffset;
    // The lambda makes one pass: it copies each point, converts its level, and tracks the lowest
    // and highest level. It returns false only when a compensated value cannot be had.
    auto fill = [&](bool correct) {
        const std::vector<QSpectralPoint>& mirt = scan.GetMirtPoints();
        const std::vector<CFloatSpectralPoint>& floats = scan.GetFloatPoints();
        const size_t count = format == CSpectralScanData::kMirtPoints ? mirt.size() : floats.size();
        m_pPoints.assign(count, TracePoint{});
        // The starting extremes are ±100000. With no points, m_fAmpMin stays 100000 and m_fAmpMax
        // stays -100000.
        float lowest = 100000.0F;
        float highest = -100000.0F;
        // When correcting, the conversion below is given kAmplitudeUnitDbuV instead of the display
        // unit.
        const int pointUnit = correct ? kAmplitudeUnitDbuV : unit;
        for (size_t i = 0; i < count; ++i) {
            TracePoint& point = m_pPoints[i];
            float value = 0.0F;
            if (format == CSpectralScanData::kMirtPoints) {
                value = static_cast<float>(mirt[i].m_Amplitude);
                // Points in this format carry no sub-row or sub-column, so both words are 0.
                point.m_Words = {mirt[i].m_Row, mirt[i].m_Column, 0, 0};
            } else {
                const CFloatSpectralPoint& source = floats[i];
                // Float amplitudes pass through FiniteAmplitude first. Only scans that are not
                // comparison results are then clamped to ±kValueLimit.
                value = FiniteAmplitude(source.m_Amplitude);
                if (!comparisonResult) {
                    value = std::clamp(value, -kValueLimit, kValueLimit);
                }
                point.m_Words = {source.m_Row, source.m_Column, source.m_SubRow, source.m_SubColumn};
            }
            // Comparison-result values are kept as stored: no compensation, no unit conversion and
            // no level offset.
            if (!comparisonResult) {
                if (correct) {
                    int32_t corrected = 0;
                    // The compensation lookup takes the level as a saturated integer and the
                    // point's index.
                    if (!scan.GetCompensatedValue(SaturateInt(value), static_cast<uint32_t>(i), corrected)) {
                        // Every point is drawn in one unit: start again without the correction.
                        return false;
                    }
                    value = static_cast<float>(corrected);
                }
                // The scan's level offset is added after the unit conversion.
                value = ConvertAmplitudeToUnit(value, pointUnit) + offset;
            }
            point.m_Amplitude = value;
            point.m_Frequency = scan.GetFrequency(static_cast<int32_t>(i));
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        if (count > 0) {
            // The last point's frequency is set to the scan's stop frequency, so the trace ends
            // exactly there.
            m_pPoints.back().m_Frequency = scan.m_StopFrequency;
        }
        // These extremes drive the auto amplitude axis and the header's amplitude range.
        m_fAmpMin = lowest;
        m_fAmpMax = highest;
        return true;
    };
    // The scan worker changes the points under the first section: hold it only for the copy.
    std::unique_lock<CriticalSection> guard;
    if (m_pMediator != nullptr) {
        guard = std::unique_lock<CriticalSection>(m_pMediator->GetFirstCriticalSection());
    }
    // A failed corrected pass is repeated without correction. That pass cannot fail, because false
    // is returned only inside the correcting branch.
    if (!fill(correction)) {
        correction = false;
        fill(false);
    }
    // The return value tells whether correction was in the end applied to the copied points.
    return correction;
}

bool CSpectralView::LoadTraceData(bool reset, bool& needsData) {
    // needsData starts false and is set only where a test or reference scan is missing.
    needsData = false;
    if (m_pMediator == nullptr) {
        return false;
    }
    // The preference and unit are read once, so a single load uses one unit throughout.
    const bool correction = CorrectionPreference();
    const int unit = DisplayUnit();
    if (reset) {
        ForgetScanPointers();
    }
    if (m_nDisplayMode == kModeSpectral) {
        m_pSpectralData = m_pMediator->GetCurrentSpectralScanData();
        m_pScanData = m_pSpectralData;
    } else if (m_nDisplayMode == kModeComparison) {
        auto* test = dynamic_cast<CSpectralScanData*>(m_pMediator->GetComparedScan(false));
        auto* reference = dynamic_cast<CSpectralScanData*>(m_pMediator->GetComparedScan(true));
        CScanData* chosen = nullptr;
        // Comparison tab 0 shows the test scan and tab 1 the reference. Any other tab shows the
        // difference result.
        if (m_nComparisonTab == 0) {
            chosen = test;
        } else if (m_nComparisonTab == 1) {
            chosen = reference;
        } else {
            // The result is rebuilt only when both scans exist and the mediator flags a change.
            // The flag is cleared first, so other views reuse this result instead of building
            // their own.
            if (test != nullptr && reference != nullptr && m_pMediator->IsComparedResultChanged()) {
                m_pMediator->ClearComparedResultChanged();
                // Decided as the comparison decides it: the test scan's factors applied when asked.
                const bool corrected = SpectrumLevelsCompensated(*test, correction);
                // Null when the two cannot be compared: the tab then shows the empty box.
                m_pMediator->SetComparedResult(test->CreateComparisonWith(*reference, correction ? 1 : 0),
                                               corrected);
            }
            // The result may have been built by another view, or may be null after a failed
            // comparison.
            chosen = m_pMediator->GetComparedResult();
        }
        if (chosen == nullptr) {
            // A missing result leaves the difference tab blank, while a missing test or reference
            // scan shows the drag-and-drop hint.
            needsData = m_nComparisonTab != 2;
            return false;
        }
        // The chosen scan is prepared before its fields are read, and the tab it was taken for is
        // recorded.
        chosen->Prepare();
        m_nComparisonTabShown = m_nComparisonTab;
        m_pScanData = chosen;
        // The cast yields null for a result that is not spectral. The check below then stops the
        // load.
        m_pSpectralData = dynamic_cast<CSpectralScanData*>(chosen);
    } else if (m_nDisplayMode == kModeOverlay) {
        // The overlay view puts its own data in place for the tab of both scans; the test and
        // reference tabs show one scan each.
        if (m_pScanData == nullptr && (m_nOverlayTab == 0 || m_nOverlayTab == 1)) {
            auto* chosen = dynamic_cast<CSpectralScanData*>(m_pMediator->GetComparedScan(m_nOverlayTab == 1));
            if (chosen == nullptr) {
                needsData = true;
                return false;
            }
            chosen->Prepare();
            m_nOverlayTabShown = m_nOverlayTab;
            m_pScanData = chosen;
            m_pSpectralData = chosen;
        }
    } else {
        return false;
    }
    if (m_pScanData == nullptr) {
        return false;
    }
    // The zoom state follows the scan, so every view of the scan shows the same zoom.
    m_bZoomed = m_pScanData->m_SpectralZoomed;
    // Spectral and comparison modes need spectral points. The overlay's tab 2 stops here because
    // that tab's own data draws it. Scripting succeeds without copying points.
    switch (m_nDisplayMode) {
    case kModeSpectral:
    case kModeComparison:
        if (m_pSpectralData == nullptr) {
            return false;
        }
        break;
    case kModeOverlay:
        if (m_pSpectralData == nullptr || m_nOverlayTab == 2) {
            return false;
        }
        break;
    case kModeScripting:
        return true;
    default:
        return false;
    }
    // Points are copied again only when m_bReload is set. Otherwise the earlier points, extremes
    // and zoom window stay.
    if (m_bReload == 0) {
        return true;
    }
    m_bReload = 0;
    m_pPoints.clear();
    m_pSecondPoints.clear();
    // Only the comparison's difference tab counts as a comparison result.
    const bool comparisonResult = m_nDisplayMode == kModeComparison && m_nComparisonTab == 2;
    const bool corrected = CopyPointsOf(*m_pSpectralData, comparisonResult, correction, unit);
    // The difference tab stands for how its difference was taken, whatever the switch says now and
    // whichever view took it.
    m_bCorrectionApplied =
        (comparisonResult ? m_pMediator->IsComparedResultCompensated() : corrected) ? 1 : 0;
    const auto count = static_cast<int32_t>(m_pPoints.size());
    CScanData& scan = *m_pScanData;
    bool windowKept = false;
    // The scan's zoom window is clamped into the point range. With 500 points, first 480 and last
    // 600 become 480 to 499.
    if (m_bZoomed != 0 && count > 0) {
        const int32_t first = std::clamp(scan.m_SpectralZoomFirst, 0, count - 1);
        const int32_t last = std::clamp(scan.m_SpectralZoomLast, 0, count - 1);
        if (first <= last) {
            m_nZoomFirst = first;
            m_nZoomLast = last;
            // The view's history follows the scan's, so that both step back alike.
            m_zoomHistory = scan.m_SpectralZoomHistory;
            windowKept = true;
        }
    }
    // Without a usable window, the zoom is cleared on both the scan and the view, and the whole
    // range 0 to count - 1 is shown. With no points that is 0 to -1.
    if (!windowKept) {
        if (m_bZoomed != 0) {
            scan.m_SpectralZoomed = 0;
            m_bZoomed = 0;
        }
        m_zoomHistory.clear();
        scan.m_SpectralZoomHistory.clear();
        m_nZoomFirst = 0;
        m_nZoomLast = count - 1;
    }
    return true;
}

// --- Range ---

bool CSpectralView::FindPointIndex(bool lower, int32_t& index, float frequency) const {
    // The search walks the points in order and returns the first exact match, or the first point
    // above the frequency that follows one below it. For frequencies 10, 20 and 30 and a limit of
    // 25, a lower limit gives index 0 (one point of margin) and an upper limit gives index 1.
    const auto count = static_cast<int32_t>(m_pPoints.size());
    index = -1;
    if (count == 0) {
        return false;
    }
    // Limits beyond either end settle on the first or last point.
    if (lower && frequency <= m_pPoints.front().m_Frequency) {
        index = 0;
        return true;
    }
    if (!lower && frequency >= m_pPoints.back().m_Frequency) {
        index = count - 1;
        return true;
    }
    int32_t lastBelow = -1;
    for (int32_t i = 0; i < count; ++i) {
        const float f = m_pPoints[static_cast<size_t>(i)].m_Frequency;
        if (f == frequency) {
            index = i;
            return true;
        }
        if (f < frequency) {
            lastBelow = i;
        } else if (f > frequency && lastBelow >= 0) {
            // One point of margin below a lower limit; -1 is raised by the zoom window.
            index = lower ? lastBelow - 1 : lastBelow;
            return true;
        }
    }
    // When every point lies below the frequency, the last one is taken.
    if (lastBelow >= 0) {
        index = lastBelow;
        return true;
    }
    return false;
}

void CSpectralView::ComputeVisibleRange() {
    // The mediator's range-changed flag is consumed here, because the range is recomputed below
    // anyway.
    if (m_pMediator != nullptr && m_pMediator->IsRangeChanged()) {
        m_pMediator->SetRangeChanged(false);
    }
    const QSpectralDisplayOptions* options = NodeOptions();
    const CScanData* scan = m_pScanData;
    // Node options rule when there is no scan, when the options say so, or when the mediator
    // reports node settings applied. Otherwise the scan's own settings rule, and with neither both
    // axes are auto.
    const bool useNode =
        options != nullptr && (scan == nullptr || options->UsesNodeSettings() ||
                               (m_pMediator != nullptr && m_pMediator->AreNodeSettingsApplied()));
    if (useNode) {
        m_bFreqAuto = options->IsFrequencyAuto() ? 1 : 0;
        m_bAmpAuto = options->IsAmplitudeAuto() ? 1 : 0;
    } else if (scan != nullptr) {
        // Only a byte of exactly 1 counts as auto.
        m_bFreqAuto = scan->m_FrequencyAutoByte == 1 ? 1 : 0;
        m_bAmpAuto = scan->m_LevelAutoByte == 1 ? 1 : 0;
    } else {
        m_bFreqAuto = 1;
        m_bAmpAuto = 1;
    }
    // With auto frequency or a zoom, the limits are ±1000000, so only the zoom window bounds the
    // visible points.
    if (m_bFreqAuto != 0 || m_bZoomed != 0) {
        m_nLimitFirst = -1000000;
        m_nLimitLast = 1000000;
    } else {
        float minimum = 0.0F;
        float maximum = 0.0F;
        if (useNode) {
            minimum = options->GetFixedFrequencyLow();
            maximum = options->GetFixedFrequencyHigh();
            if (scan != nullptr) {
                // The node's fixed range is narrowed to the scan's start and stop frequencies.
                minimum = std::max(scan->m_StartFrequency, minimum);
                maximum = std::min(scan->m_StopFrequency, maximum);
            }
        } else {
            minimum = scan->m_FrequencyWindowLow;
            maximum = scan->m_FrequencyWindowHigh;
        }
        // An empty, inverted or NaN range shows nothing. It returns before the amplitude axis is
        // computed, so that axis keeps its earlier values.
        if (!(minimum < maximum)) {
            m_nFirstVisible = -1;
            m_nLastVisible = -1;
            m_nVisibleCount = 0;
            return;
        }
        // The results are not checked: a failed search leaves the limit at -1, which the zoom
        // window then raises.
        FindPointIndex(true, m_nLimitFirst, minimum);
        FindPointIndex(false, m_nLimitLast, maximum);
    }
    // The visible points are where the zoom window and the limits overlap. Zoom 0 to 499 with
    // limits 120 to 300 gives 120 to 300, which is 181 points.
    m_nFirstVisible = std::max(m_nZoomFirst, m_nLimitFirst);
    m_nLastVisible = std::min(m_nZoomLast, m_nLimitLast);
    m_nVisibleCount = std::max(0, m_nLastVisible - m_nFirstVisible + 1);
    // A range that starts below 0 or ends past the points is treated as empty.
    if (m_nVisibleCount == 0 || m_nFirstVisible < 0 ||
        m_nLastVisible >= static_cast<int32_t>(m_pPoints.size())) {
        m_nFirstVisible = -1;
        m_nLastVisible = -1;
        m_nVisibleCount = 0;
    }

    if (m_bAmpAuto != 0) {
        // An auto axis adds a tenth of the span plus 1 on each side. Levels from -80 to -20 have a
        // margin of 6, giving an axis from -87 to -13.
        const double margin = (static_cast<double>(m_fAmpMax) - m_fAmpMin) / 10.0;
        m_nAmpAxisMin = SaturateInt(static_cast<double>(m_fAmpMin) - margin - 1.0);
        m_nAmpAxisMax = SaturateInt(static_cast<double>(m_fAmpMax) + margin + 1.0);
    } else {
        // A fixed axis takes its range from the node options or from the scan's marker levels.
        const float low = useNode ? options->GetFixedAmplitudeLow() : scan->m_MarkerLow;
        const float high = useNode ? options->GetFixedAmplitudeHigh() : scan->m_MarkerHigh;
        m_nAmpAxisMin = SaturateInt(low);
        m_nAmpAxisMax = SaturateInt(high);
    }
    if (m_nAmpAxisMax <= m_nAmpAxisMin) {
        // An empty fixed range is drawn over one unit above its minimum.
        m_nAmpAxisMin = std::min(m_nAmpAxisMin, std::numeric_limits<int32_t>::max() - 1);
        m_nAmpAxisMax = m_nAmpAxisMin + 1;
    }
}

// --- Traces ---

void CSpectralView::DrawTraces(QPainter& painter) {
    if (m_nAxisWidth < 1 || m_nAxisHeight < 1) {
        return;
    }
    // The range is recomputed on each draw, so the auto flags, the visible points and the
    // amplitude axis reflect the current settings.
    ComputeVisibleRange();
    // The log flag is cleared first, so an early return leaves the captions and axes linear.
    m_bLogAxis = false;
    if (m_nVisibleCount < 1) {
        m_pTrace.reset();
        m_pSecondTrace.reset();
        return;
    }
    const QSpectralDisplayOptions* options = NodeOptions();
    const float firstFrequency = m_pPoints[static_cast<size_t>(m_nFirstVisible)].m_Frequency;
    const float lastFrequency = m_pPoints[static_cast<size_t>(m_nLastVisible)].m_Frequency;
    // A logarithmic axis needs a start above 0 MHz; below it the axis is linear.
    m_bLogAxis = options != nullptr && options->IsLogFrequencyAxis() && firstFrequency > 0.0F;
    const double origin = AxisValue(firstFrequency, m_bLogAxis);
    const double denominator = AxisValue(lastFrequency, m_bLogAxis) - origin;
    // A zero or non-finite span releases both traces, so nothing drawn remains to be looked up.
    if (denominator == 0.0 || !std::isfinite(denominator)) {
        m_pTrace.reset();
        m_pSecondTrace.reset();
        return;
    }
    const double top = m_nAxisTop;
    const double height = m_nAxisHeight;
    const double axisMin = m_nAmpAxisMin;
    const double axisMax = m_nAmpAxisMax;
    const bool clampAmplitude = m_bAmpAuto == 0;
    // A point's pixel is the truncated quotient; the quotients by the axis spans are taken as
    // products with their inverses wherever that truncates alike, a division a coordinate less.
    const double xFactor = m_nAxisWidth / denominator;
    const double yFactor = height / (axisMax - axisMin);
    auto xOf = [&](float frequency) {
        const double value = AxisValue(frequency, m_bLogAxis);
        double pixel = 0.0;
        if (!TruncateProduct((value - origin) * xFactor, 0.0, pixel)) {
            pixel = std::trunc((value - origin) * m_nAxisWidth / denominator);
        }
        // x starts one pixel right of the axis's left edge, just inside the box outline. The first
        // visible point lands at left + 1.
        return m_nAxisLeft + 1 + SaturatePixel(pixel);
    };
    auto yOf = [&](float amplitude) {
        // A fixed axis clamps levels into its range so the trace stays inside the box. An auto
        // axis already spans every loaded level.
        double a = FiniteAmplitude(amplitude);
        if (clampAmplitude) {
            a = std::clamp(a, axisMin, axisMax);
        }
        double pixel = 0.0;
        if (!TruncateProduct((axisMax - a) * yFactor + top, top, pixel)) {
            // The axis maximum maps to the top. On an axis from -100 to 0, 400 pixels high with
            // top 20, the level -25 maps to 25 × 4 + 20 = 120.
            pixel = std::trunc((axisMax - a) / (axisMax - axisMin) * height + top);
        }
        return SaturatePixel(pixel);
    };
    auto fill = [&](CSpectralDrawPoint& set, const std::vector<TracePoint>& points,
                    const CSpectralDrawPoint* xs) {
        // The j-th entry is point m_nFirstVisible + j. If the points run out early, the set's
        // count is cut to the points written.
        for (int32_t j = 0; j < m_nVisibleCount; ++j) {
            const size_t i = static_cast<size_t>(m_nFirstVisible) + static_cast<size_t>(j);
            if (i >= points.size()) {
                set.m_Count = j;
                break;
            }
            const TracePoint& point = points[i];
            const auto k = static_cast<size_t>(j);
            // Given xs, the second trace reuses the first trace's x positions index by index, so
            // its own frequencies do not place it.
            const int x = xs != nullptr ? xs->m_Positions[k].x() : xOf(point.m_Frequency);
            set.m_Positions[k] = QPoint(x, yOf(point.m_Amplitude));
            set.m_Amplitudes[k] = point.m_Amplitude;
            set.m_Frequencies[k] = point.m_Frequency;
            set.m_Rows[k] = point.m_Words[0];
            set.m_Columns[k] = point.m_Words[1];
            set.m_PointIndexes[k] = static_cast<int32_t>(i);
            // Peak flags and peak frequencies are reset to zero for each point drawn.
            set.m_PeakFlags[k] = 0;
            set.m_PeakFrequencies[k] = 0.0F;
            // Log positions are copied only on a logarithmic axis.
            if (m_bLogAxis) {
                set.m_LogPositions[k] = set.m_Positions[k];
            }
        }
    };
    // The sets keep their arrays from draw to draw: every point drawn is written again below.
    auto prepare = [this](std::unique_ptr<CSpectralDrawPoint>& set) {
        if (set == nullptr) {
            set = std::make_unique<CSpectralDrawPoint>(m_nVisibleCount);
        } else {
            set->Prepare(m_nVisibleCount);
        }
    };
    prepare(m_pTrace);
    fill(*m_pTrace, m_pPoints, nullptr);
    // Without second points the second trace is released. On composite tab 0 it is kept, but with
    // no points.
    if (m_pSecondPoints.empty()) {
        m_pSecondTrace.reset();
    } else {
        prepare(m_pSecondTrace);
        if (m_nCompositeTab != 0) {
            fill(*m_pSecondTrace, m_pSecondPoints, m_pTrace.get());
        } else {
            m_pSecondTrace->ClearPoints();
        }
    }
    auto polyline = [&](CSpectralDrawPoint& set) {
        // m_bFullPolylines draws every point. Otherwise DecimatePolyline reduces the points into
        // m_Decimated first.
        if (m_bFullPolylines) {
            painter.drawPolyline(set.m_Positions.data(), set.m_Count);
            return;
        }
        DecimatePolyline(set.m_Positions.data(), set.m_Count, set.m_Decimated);
        painter.drawPolyline(set.m_Decimated.data(), static_cast<int>(set.m_Decimated.size()));
    };
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Composite tab 2 draws only the second trace, tab 0 only the first, and tab 1 both with a
    // legend. The overlay's reference tab draws its single trace in the second trace's colour.
    if (m_nCompositeTab != 2) {
        const bool green = m_nDisplayMode == kModeOverlay && m_nOverlayTab == 1;
        painter.setPen(SolidPen(green ? kSecondTraceColour : kTraceColour));
        polyline(*m_pTrace);
    }
    if (m_pSecondTrace != nullptr && m_nCompositeTab != 0) {
        painter.setPen(SolidPen(kSecondTraceColour));
        polyline(*m_pSecondTrace);
    }
    // The legend's place is counted from the axis width alone, not from the axis's left edge.
    if (m_nCompositeTab == 1) {
        const int w = m_nAxisWidth;
        painter.setFont(ArialFont(14, 500));
        painter.setPen(SolidPen(kTraceColour, 2));
        painter.drawLine(w - 45, 11, w - 25, 11);
        painter.setPen(Qt::black);
        TextAt(painter, w - 20, 4, "Full Composite");
        painter.setPen(SolidPen(kSecondTraceColour, 2));
        painter.drawLine(w - 45, 26, w - 25, 26);
        painter.setPen(Qt::black);
        TextAt(painter, w - 20, 19, "User Composite");
    }
}

// --- Axes ---

void CSpectralView::BuildLogGrid(float minimum, float maximum, std::vector<_XAxisGrid>& out) {
    out.clear();
    // A span over 50 puts lines at 1 to 9 times each decade from 10 to 10000, skipping values
    // within 0.001 of either end. A span of 30 to 200 gives 40, 50, 60, 70, 80, 90 and 100.
    if (maximum - minimum > 50.0F) {
        for (const float decade : {10.0F, 100.0F, 1000.0F, 10000.0F}) {
            for (int k = 1; k <= 9; ++k) {
                const float value = decade * static_cast<float>(k);
                if (value >= minimum + 0.001F && value <= maximum - 0.001F) {
                    out.push_back(_XAxisGrid{value, 0, 0});
                }
            }
        }
        return;
    }
    // A narrower span gets four lines at fifths of the span, marked with 1 in the third field. A
    // span of 10 to 20 gives 12, 14, 16 and 18.
    for (int k = 1; k <= 4; ++k) {
        out.push_back(_XAxisGrid{minimum + static_cast<float>(k) * (maximum - minimum) / 5.0F, 0, 1});
    }
}

std::string CSpectralView::GetFrequencyCaption() const {
    std::string text = m_bFreqAuto != 0 ? "Frequency(MHz)  Auto" : "Frequency(MHz)  Fixed";
    if (m_bLogAxis) {
        text += "  LogScale";
    }
    return text;
}

std::string CSpectralView::GetAmplitudeCaption() const {
    std::string text = std::string("Amplitude(") + ShownLevelUnit() + ")";
    text += m_bAmpAuto != 0 ? "  Auto" : "  Fixed";
    // PeakHold is named only for the two scan-node kinds, and only when the scan's byte is exactly
    // 1.
    if ((m_nNodeKind == kTypeSpectralScanNode || m_nNodeKind == kTypeSpatialScanNode) &&
        m_pScanData != nullptr && m_pScanData->m_PeakHold == 1) {
        text += "  PeakHold";
    }
    return text;
}

void CSpectralView::DrawAxesAndMarkers(QPainter& painter) {
    if (m_nVisibleCount < 1) {
        return;
    }
    const int left = m_nAxisLeft;
    const int top = m_nAxisTop;
    const int width = m_nAxisWidth;
    const int height = m_nAxisHeight;
    // Wide axes get 10 vertical divisions (over 700 pixels) and tall ones get 12 horizontal
    // divisions (over 500 pixels). Smaller axes get 5 and 6.
    const int verticalDivisions = width > 700 ? 10 : 5;
    const int horizontalDivisions = height > 500 ? 12 : 6;
    const float xStep = static_cast<float>(width) / static_cast<float>(verticalDivisions);
    const float yStep = static_cast<float>(height) / static_cast<float>(horizontalDivisions);
    // The level per division: an axis from -100 to 0 in 6 divisions steps by about 16.67.
    const float ampStep =
        static_cast<float>(m_nAmpAxisMax - m_nAmpAxisMin) / static_cast<float>(horizontalDivisions);

    const QFont amplitudeFont = ArialFont(14, 500);
    painter.setPen(Qt::black);
    // Each label whole in the margin: it ends short of the tick marks (the 7 pixels left of the
    // axis) and starts right of the axis's upright caption, a long one ("-1234.5") in a smaller size.
    const int labelLeft = AmplitudeCaptionRight() + 2;
    const QRect labelBand(labelLeft, 0, std::max(left - kAmplitudeLabelGap - labelLeft, 1),
                          QFontMetrics(amplitudeFont).height());
    m_amplitudeLabels.clear();
    // Labels run from the axis minimum at the bottom upwards, each set 8 pixels above its line.
    // Each one's text and box are kept in m_amplitudeLabels.
    for (int k = 0; k <= horizontalDivisions; ++k) {
        const float value = static_cast<float>(k) * ampStep + static_cast<float>(m_nAmpAxisMin);
        const int y = SaturatePixel(
            std::trunc(static_cast<float>(top + height) - static_cast<float>(k) * yStep - 8.0F));
        const std::string text = FormatC("%6.1f", static_cast<double>(value));
        const QString shown = CodePageToQString(text).trimmed();
        // A label's font steps down until the label fits the band's width, but never below
        // kSmallestAmplitudeLabelPixels.
        painter.setFont(FitLineFont(amplitudeFont, shown, labelBand.width(), kSmallestAmplitudeLabelPixels));
        const QRect box = labelBand.translated(0, y);
        painter.drawText(box, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, shown);
        // The stored text is the padded "%6.1f" form, while the drawn text is trimmed.
        m_amplitudeLabels.push_back({text, box});
    }
    painter.setFont(amplitudeFont);
    painter.setPen(SolidPen(kAxisColour));
    // Tick marks run 7 pixels left of the axis at each division line above the bottom one.
    for (int k = 1; k <= horizontalDivisions; ++k) {
        const int y =
            SaturatePixel(std::trunc(static_cast<float>(top + height) - static_cast<float>(k) * yStep));
        painter.drawLine(left - 7, y, left - 1, y);
    }

    const float firstFrequency = m_pPoints[static_cast<size_t>(m_nFirstVisible)].m_Frequency;
    const float lastFrequency = m_pPoints[static_cast<size_t>(m_nLastVisible)].m_Frequency;
    m_logGrid.clear();
    // Frequency labels sit 4 pixels below the axis box.
    const int labelY = top + height + 4;
    painter.setPen(Qt::black);
    // A label stays whole inside the picture's frame: the last one, set 20 pixels left of the axis's
    // end, runs past a right margin narrower than a label of three digits before the point.
    const QFontMetrics labelMetrics(painter.font());
    m_frequencyLabels.clear();
    const auto frequencyLabel = [&](int x, float value) {
        const std::string text = FormatC("%8.2f", static_cast<double>(value));
        const int w = labelMetrics.horizontalAdvance(CodePageToQString(text)) + 2;
        // A label is moved left only when it would otherwise end closer than 3 pixels to the
        // render width.
        const int at = std::min(x, m_nRenderWidth - 3 - w);
        TextAt(painter, at, labelY, text);
        m_frequencyLabels.push_back({text, QRect(at, labelY, w, labelMetrics.height())});
    };
    if (!m_bLogAxis) {
        for (int k = 0; k <= verticalDivisions; ++k) {
            // Linear labels are spaced evenly from the first to the last visible frequency, each
            // 20 pixels left of its division. With left 60 and a step of 70, label 2 starts at
            // 180.
            const float value = firstFrequency + static_cast<float>(k) * (lastFrequency - firstFrequency) /
                                                     static_cast<float>(verticalDivisions);
            const int x =
                SaturatePixel(std::trunc(static_cast<float>(left) + static_cast<float>(k) * xStep - 20.0F));
            frequencyLabel(x, value);
        }
    } else {
        BuildLogGrid(firstFrequency, lastFrequency, m_logGrid);
        // The label candidates are the first frequency, every grid line, and the last frequency,
        // in that order.
        std::vector<float> values{firstFrequency};
        for (const _XAxisGrid& line : m_logGrid) {
            values.push_back(line.m_Frequency);
        }
        values.push_back(lastFrequency);
        const double logFirst = std::log10(static_cast<double>(firstFrequency));
        const double logSpan = std::log10(static_cast<double>(lastFrequency)) - logFirst;
        auto xOf = [&](float f) {
            return SaturatePixel(left + (std::log10(static_cast<double>(f)) - logFirst) * width / logSpan);
        };
        const int lastX = xOf(lastFrequency);
        int written = -1000;
        for (size_t i = 0; i < values.size(); ++i) {
            const int x = xOf(values[i]);
            const bool isLast = i + 1 == values.size();
            // The last label is always written. Any other is written only when it is more than 45
            // pixels past the previous written label and more than 45 before the last. The -1000
            // start lets the first value through.
            if (isLast || (x > written + 45 && x < lastX - 45)) {
                frequencyLabel(x - 20, values[i]);
                written = x;
            }
        }
    }

    const QSpectralDisplayOptions* options = NodeOptions();
    // The grid is drawn when there are no node options or when the options ask for it. Horizontal
    // lines skip the box's top and bottom edges.
    if (options == nullptr || options->ShowsGrid()) {
        QPen dotted(ColorRefToQColor(kGridColour));
        dotted.setWidth(1);
        dotted.setStyle(Qt::DotLine);
        painter.setPen(dotted);
        for (int k = 1; k < horizontalDivisions; ++k) {
            const int y = SaturatePixel(std::trunc(static_cast<float>(top) + static_cast<float>(k) * yStep));
            painter.drawLine(left, y, left + width, y);
        }
        // On a log axis the vertical lines stand at the grid frequencies. On a linear axis they
        // stand at the inner division marks.
        if (m_bLogAxis) {
            const double logFirst = std::log10(static_cast<double>(firstFrequency));
            const double logSpan = std::log10(static_cast<double>(lastFrequency)) - logFirst;
            for (const _XAxisGrid& line : m_logGrid) {
                const int x = SaturatePixel(
                    left + (std::log10(static_cast<double>(line.m_Frequency)) - logFirst) * width / logSpan);
                painter.drawLine(x, top, x, top + height);
            }
        } else {
            for (int k = 1; k < verticalDivisions; ++k) {
                const int x = SaturatePixel(std::trunc(static_cast<float>(k) * xStep)) + left;
                painter.drawLine(x, top, x, top + height);
            }
        }
    }

    // Both captions need a scan, because the amplitude caption reads the scan's peak-hold byte.
    if (m_pScanData != nullptr) {
        DrawAxisCaption(painter, false, GetFrequencyCaption());
        DrawAxisCaption(painter, true, GetAmplitudeCaption());
    }
    // In spectral-spatial and hand-held modes, the tab showing only the second trace has no
    // markers while that trace is missing.
    if ((m_nDisplayMode == kModeSpectralSpatial || m_nDisplayMode == kModeHandHeld) &&
        m_pSecondTrace == nullptr && m_nCompositeTab == 2) {
        return;
    }
    DrawDeltaMarker(painter);
    DrawFrequencyMarkers(painter);
}

int CSpectralView::AmplitudeCaptionRight() {
    // The upright caption reads upwards from its x: its line's height lies right of that.
    return kAmplitudeCaptionX + QFontMetrics(AmplitudeCaptionFont()).height();
}

QFont CSpectralView::AmplitudeCaptionFont() {
    return ArialFont(12, 500);
}

void CSpectralView::DrawAxisCaption(QPainter& painter, bool vertical, const std::string& text) {
    const QString string = CodePageToQString(text);
    painter.save();
    painter.setPen(Qt::black);
    if (!vertical) {
        painter.setFont(ArialFont(14, 400));
        const QFontMetrics metrics(painter.font());
        const int textWidth = metrics.horizontalAdvance(string);
        // The frequency caption is centred across the render width, 20 pixels above the bottom.
        TextAt(painter, m_nRenderWidth / 2 - textWidth / 2, m_nRenderHeight - 20, text);
    } else {
        painter.setFont(AmplitudeCaptionFont());
        const QFontMetrics metrics(painter.font());
        const int textWidth = metrics.horizontalAdvance(string);
        // Reads upwards from its start point.
        const int start = textWidth / 2 + m_nRenderHeight / 2; // whole pixels, as the text is placed
        painter.translate(QPoint(kAmplitudeCaptionX, start));
        painter.rotate(-90.0);
        TextAt(painter, 0, 0, text);
    }
    painter.restore();
}

void CSpectralView::DrawEmptyHint(QPainter& painter) {
    painter.save();
    painter.setFont(ArialFont(20, 400));
    painter.setPen(ColorRefToQColor(kHintColour));
    const std::string text =
        FormatC(" %s ", "Drag and drop, or copy/paste the spectral scan data into this view.  ");
    // The hint is centred in the whole render area on one line.
    painter.drawText(QRect(0, 0, m_nRenderWidth, m_nRenderHeight), Qt::AlignCenter | Qt::TextSingleLine,
                     CodePageToQString(text));
    painter.restore();
}

// --- Header ---

std::vector<std::string> CSpectralView::BuildHeaderLines() {
    std::vector<std::string> lines;
    // No lines means DrawHeader paints nothing, leaving the header's area as the view painted it.
    if (m_bReady == 0 || m_pMediator == nullptr) {
        return lines;
    }
    CScanData* data = nullptr;
    CSpectralScanData* spectral = nullptr;
    CSpectralSpatialScanData* composite = nullptr;
    // Comparison and overlay modes have header lines only for their test and reference tabs. The
    // difference tab and the tab of both scans get none.
    switch (m_nDisplayMode) {
    case kModeSpectral:
        spectral = m_pMediator->GetCurrentSpectralScanData();
        data = spectral;
        break;
    case kModeSpectralSpatial:
    case kModeLinkedSpectralSpatial:
        composite = m_pMediator->GetCurrentSpectralSpatialScanData();
        data = composite;
        break;
    case kModeHandHeld:
        composite = m_pMediator->GetCurrentHandHeldScanData();
        data = composite;
        break;
    case kModeComparison:
    case kModeOverlay: {
        const int32_t tab = m_nDisplayMode == kModeComparison ? m_nComparisonTab : m_nOverlayTab;
        if (tab == 0 || tab == 1) {
            spectral = dynamic_cast<CSpectralScanData*>(m_pMediator->GetComparedScan(tab == 1));
            data = spectral;
        }
        break;
    }
    default:
        break;
    }
    if (data == nullptr) {
        return lines;
    }
    // The header describes the trace drawn: its levels and their unit come from the same load.
    const bool compensated = m_bCorrectionApplied != 0;
    const char* unit = ShownLevelUnit();
    const double start = data->m_StartFrequency;
    const double stop = data->m_StopFrequency;
    // What the scan was measured through, as its description names it.
    const std::string adjustment = data->FormatAdjustment();
    // A negative attenuation value only changes the padding after the adjustment text.
    const bool amplifies = data->GetAttenuationValue() < 0.0F;
    lines.emplace_back(compensated ? " Spectral(Compensated) " : "             Spectral             ");
    // Non-composite scans show the extremes of the loaded points.
    if (composite == nullptr) {
        lines.push_back(FormatC("      Amp [%-5.1f to %-5.1f %s]    Freq [%-8.3f to %-8.3f MHz]      ",
                                static_cast<double>(m_fAmpMin), static_cast<double>(m_fAmpMax), unit, start,
                                stop));
        std::string line =
            FormatC("Resolution Bandwidth: %8.6f MHz", static_cast<double>(data->m_ResolutionBandwidth));
        line += "     " + adjustment + (amplifies ? "        " : "     ");
        lines.push_back(line);
    } else {
        double low = m_fAmpMin;
        double high = m_fAmpMax;
        // Composite tab 0 shows the full range and tab 2 the user range. Tab 1 shows the loaded
        // extremes.
        if (m_nCompositeTab == 0) {
            low = m_fAmpMinFull;
            high = m_fAmpMaxFull;
        } else if (m_nCompositeTab == 2) {
            low = m_fAmpMinUser;
            high = m_fAmpMaxUser;
        }
        lines.push_back(FormatC("      Amp[%-5.1f to %-5.1f %s]  Freq[%-8.3f to %-8.3f MHz]      ", low, high,
                                unit, start, stop));
        std::string line = FormatC("   Resolution Bandwidth: %8.6f MHz   ",
                                   static_cast<double>(data->m_ResolutionBandwidth));
        line += "   " + adjustment + "   ";
        lines.push_back(line);
    }
    // With data, there are always five lines, one for each strip.
    lines.push_back(FormatC("      Scanner Module: %s      ", data->m_ModuleText.c_str()));
    lines.push_back(FormatC("   Date: %s   ", data->m_DateText.c_str()));
    return lines;
}

void CSpectralView::DrawHeader(QPainter& painter) {
    if (m_bReady == 0) {
        return;
    }
    // A copy render uses the copy width and a white background in place of the view's.
    const int width = m_bCopyRender != 0 ? m_nCopyWidth : viewport()->width();
    const uint32_t background = m_bCopyRender != 0 ? m_crWhite : m_crBackground;
    const std::vector<std::string> lines = BuildHeaderLines();
    if (lines.empty()) {
        return;
    }
    // Each pair is a strip's top and bottom in pixels. Line i goes to strip i, and lines beyond
    // the fifth are not drawn.
    static constexpr std::array<std::pair<int, int>, 5> kStrips{
        {{0, 18}, {20, 35}, {35, 50}, {50, 65}, {65, 80}}};
    painter.save();
    // The background is filled down to the last strip's bottom, 80 pixels, covering the gap
    // between the first two strips.
    painter.fillRect(0, 0, width, kStrips.back().second, ColorRefToQColor(background));
    painter.setPen(Qt::black);
    for (size_t i = 0; i < lines.size() && i < kStrips.size(); ++i) {
        const QRect strip(0, kStrips[i].first, width, kStrips[i].second - kStrips[i].first);
        // Whole on a narrow pane: the line's font steps down until it fits.
        DrawFittedLine(painter, strip, CodePageToQString(lines[i]), ArialFont(i == 0 ? 16 : 14, 400),
                       kSmallestHeaderPixels);
    }
    painter.restore();
}

} // namespace orv
