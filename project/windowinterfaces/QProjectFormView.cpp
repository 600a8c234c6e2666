/*
 * Gives the abstract project form view its defaulted virtual destructor, defined out of line.
 */
#include "project/windowinterfaces/QProjectFormView.h"

namespace orv {

QProjectFormView::~QProjectFormView() = default;

} // namespace orv
