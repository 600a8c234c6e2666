/*
 * Defines the out-of-line virtual destructor of the abstract report document interface.
 */
#include "project/report/QReportDocument.h"

namespace orv {

QReportDocument::~QReportDocument() = default;

} // namespace orv
