#include "views/spatial/CSpatialComparisonView.h"

#include "platform/CLocale.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CSpatialScanData.h"

#include <QPainter>

#include <algorithm>

namespace orv {

void CSpatialComparisonView::DrawLegend(QPainter& painter) {
    if (m_nComparisonPane != 2) {
        CSpatialViewZeltp::DrawLegend(painter);
        return;
    }
    m_legendTexts.clear();
    if (!painter.isActive() || m_bInitialised == 0 || m_pMediator == nullptr ||
        m_nDisplayMode != kModeComparison || !BothComparedScansSet() ||
        m_pMediator->GetComparedResult() == nullptr) {
        return;
    }
    // Whether the difference drawn was taken between compensated levels, as the map stored it when
    // the comparison was made.
    const bool compensated = IsCompensationApplied();
    const int legendWidth = m_bReportRender ? m_nExportWidth - m_nRightMargin : width();
    m_crLegendBackground = m_bReportRender ? m_crWhite : m_crBackground;
    // A difference of levels: dB whatever the node's unit.
    m_legendTexts = {
        {compensated ? kCompensatedTitle : kTitle, QRect(0, 0, legendWidth, 18)},
        {FormatC("      Comparison Amplitude[%-6.2f  to  %-6.2f %s]      ",
                 static_cast<double>(m_fMeasuredMin), static_cast<double>(m_fMeasuredMax), ScaleUnit()),
         QRect(0, 20, legendWidth, 15)},
    };
    PaintLegendLines(painter, legendWidth);

    SetCombinedPaneRectangles(legendWidth);
}

} // namespace orv
