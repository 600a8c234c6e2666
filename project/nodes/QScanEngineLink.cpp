/*
 * Gives the abstract engine link its defaulted virtual destructor.
 */
#include "project/nodes/QScanEngineLink.h"

namespace orv {

QScanEngineLink::~QScanEngineLink() = default;

} // namespace orv
