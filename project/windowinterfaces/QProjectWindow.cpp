#include "project/windowinterfaces/QProjectWindow.h"

namespace orv {

QProjectWindow::~QProjectWindow() = default;

} // namespace orv
