#pragma once

// Where the spectral view's axis box lies in its viewport and on the screen. The box is given in the
// plot's coordinates: the plot lies below the view's header and moves with the view's scroll bars,
// so a check that reads the box's pixels off the screen without this looks at the header instead.

#include "views/spectral/CSpectralView.h"

#include <QPoint>
#include <QRect>
#include <QScrollBar>

namespace orv::testing {

// What a point of the axis box's coordinates is moved by to lie in the view's viewport.
inline QPoint AxisBoxShift(const CSpectralView& view) {
    return {-view.horizontalScrollBar()->value(),
            view.GetPlotRect().top() - view.GetAxisBox().top() - view.verticalScrollBar()->value()};
}

// A point of the axis box's coordinates on the screen.
inline QPoint AxisPointOnScreen(const CSpectralView& view, const QPoint& point) {
    return view.viewport()->mapToGlobal(point + AxisBoxShift(view));
}

// The axis box on the screen.
inline QRect AxisBoxOnScreen(const CSpectralView& view) {
    const QRect box = view.GetAxisBox();
    return {AxisPointOnScreen(view, box.topLeft()), box.size()};
}

} // namespace orv::testing
