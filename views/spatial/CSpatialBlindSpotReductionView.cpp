/*
 * Draws the legend of the blind-spot reduction view. Panes other than 2 fall back to the base
 * spatial legend. For pane 2, the compared result, four lines are built: the title, the amplitude
 * range with the centre frequency, the resolution bandwidth followed by the result's adjustment
 * text, and the scanner module. These lines are painted, and then the header and map rectangles of
 * the combined pane are set.
 */
#include "views/spatial/CSpatialBlindSpotReductionView.h"

#include "core/UnitConversion.h"
#include "platform/CLocale.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CSpatialScanData.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace orv {

void CSpatialBlindSpotReductionView::DrawLegend(QPainter& painter) {
    if (m_nBlindSpotPane != 2) {
        CSpatialViewZeltp::DrawLegend(painter);
        return;
    }
    // Cleared before the checks, so a legend that cannot be drawn leaves no lines over from the
    // last paint.
    m_legendTexts.clear();
    if (!painter.isActive() || m_bInitialised == 0 || m_pMediator == nullptr ||
        m_nDisplayMode != kModeBlindSpot || !BothComparedScansSet()) {
        return;
    }
    auto* result = dynamic_cast<CSpatialScanData*>(m_pMediator->GetComparedResult());
    if (result == nullptr) {
        return;
    }
    // The map's own decision and unit, as it drew the result's levels.
    const bool compensated = IsCompensationApplied();
    // A report render lays the lines out over the export width less the right margin, instead of
    // the widget's width.
    const int legendWidth = m_bReportRender ? m_nExportWidth - m_nRightMargin : width();
    m_crLegendBackground = m_bReportRender ? m_crWhite : m_crBackground;

    const auto low = static_cast<double>(m_fMeasuredMin);
    const auto high = static_cast<double>(m_fMeasuredMax);
    const auto frequency = static_cast<double>(result->m_CenterFrequency);
    const char* unit = ScaleUnit();
    // What the result's scan was measured through, as its description names it.
    std::string bandwidth = FormatC("     Resolution Bandwidth: %8.3f MHz     ",
                                    static_cast<double>(result->m_ResolutionBandwidth));
    bandwidth += result->FormatAdjustment();
    // The lines are stacked at y 0, 20, 35 and 50: an 18-pixel title row, then three 15-pixel
    // rows.
    m_legendTexts = {
        {compensated ? kCompensatedTitle : kTitle, QRect(0, 0, legendWidth, 18)},
        {FormatC("      Amp[%-5.1f to %-5.1f %s]  Freq: %-8.3f MHz      ", low, high, unit, frequency),
         QRect(0, 20, legendWidth, 15)},
        {bandwidth, QRect(0, 35, legendWidth, 15)},
        {FormatC("     Scanner Module: %s     ", result->m_ModuleText.c_str()),
         QRect(0, 50, legendWidth, 15)},
    };
    PaintLegendLines(painter, legendWidth);

    SetCombinedPaneRectangles(legendWidth);
}

} // namespace orv
