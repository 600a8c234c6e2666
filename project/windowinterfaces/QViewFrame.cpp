/*
 * Defines the defaulted destructors of the two abstract frame and view interfaces.
 */
#include "project/windowinterfaces/QViewFrame.h"

namespace orv {

QNodeView::~QNodeView() = default;
QViewFrame::~QViewFrame() = default;

} // namespace orv
