/*
 * Gives the abstract main-frame interface its defaulted virtual destructor, defined out of line.
 */
#include "project/windowinterfaces/QMainFrame.h"

namespace orv {

QMainFrame::~QMainFrame() = default;

} // namespace orv
