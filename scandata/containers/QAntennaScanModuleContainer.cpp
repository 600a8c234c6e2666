/*
 * Passes the seven list widths to the antenna list base with true, as the point count is stored.
 */
#include "scandata/containers/QAntennaScanModuleContainer.h"

#include <iterator>

namespace orv {

QAntennaScanModuleContainer::QAntennaScanModuleContainer()
    : QAntennaListScanContainer(std::vector<uint32_t>(std::begin(kListWidths), std::end(kListWidths)), true) {
}

} // namespace orv
