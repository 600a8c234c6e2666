#pragma once

#include "core/drawing/DrawingRecords.h"
#include "overlay/COverlayDrawList.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

// A project overlay's board drawing as the heat map's board layer paints it: the overlay control's
// records read in place, turned by the placement's signed quarter turns (as the overlay editor turns
// them), painted in runs that each stand on their own, with a hairline black pen. Mirroring is the
// layer's: its window runs from the placement extent's first corner to its second.
//
// The list shares the records, so the project may drop or replace the control while the list lives;
// no copy of the drawing is made.
class COverlayControlDrawList : public COverlayDrawList {
public:
    COverlayControlDrawList(const DrawRecordView& drawing, int32_t quarterTurns);

    // Whether this list is made from the records the drawing reads (the very ones a control handed
    // out) with those turns.
    bool IsMadeFrom(const DrawRecordView& drawing, int32_t quarterTurns) const;

    size_t GetPrimitiveCount() const override { return m_runStarts.size(); }
    void PaintPrimitive(QPainter& painter, size_t index) const override;

private:
    DrawRecordView m_turned;
    int32_t m_quarterTurns = 0;
    std::vector<size_t> m_runStarts;
};

} // namespace orv
