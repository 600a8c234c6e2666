#include "overlay/COverlayControlDrawList.h"

#include "overlay/COverlayUtility.h"

#include <QPainter>

namespace orv {

COverlayControlDrawList::COverlayControlDrawList(const DrawRecordView& drawing, int32_t quarterTurns)
    : m_turned(drawing.Turned(quarterTurns)), m_quarterTurns(quarterTurns),
      m_runStarts(COverlayUtility::FindSelfContainedRuns(m_turned)) {}

bool COverlayControlDrawList::IsMadeFrom(const DrawRecordView& drawing, int32_t quarterTurns) const {
    // The list holds the records it was made from, so no records made since can share their address.
    return drawing.GetRecords() != nullptr && drawing.GetRecords() == m_turned.GetRecords() &&
           quarterTurns == m_quarterTurns;
}

void COverlayControlDrawList::PaintPrimitive(QPainter& painter, size_t index) const {
    if (index >= m_runStarts.size()) {
        return;
    }
    const size_t end = index + 1 < m_runStarts.size() ? m_runStarts[index + 1] : m_turned.End();
    // One pixel whatever the board's scale, as the overlay editor draws the drawing.
    painter.setPen(QPen(Qt::black, 0));
    // A walk of its own: the list may be painted by more than one thread at once.
    COverlayUtility::PaintDrawing(painter, DrawRecordView(m_turned), m_runStarts[index], end);
}

} // namespace orv
