/*
 * Reads the levels and the module value into a temporary, then assigns them together.
 */
#include "scandata/scans/QGeneralModuleScan.h"

namespace orv {

void QGeneralModuleScan::ReadBody(QDataReader& reader) {
    LevelsAndModule read = ReadLevelsAndModule(reader);
    Assign(read);
}

} // namespace orv
