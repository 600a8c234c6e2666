/*
 * Defines the defaulted virtual destructors of the scan worker and its host.
 */
#include "project/nodes/QScanThread.h"

namespace orv {

QScanThread::~QScanThread() = default;
QScanThreadHost::~QScanThreadHost() = default;

} // namespace orv
