/*
 * Constructs the container by handing its base the three stored list widths {6, 5, 3} and true.
 */
#include "scandata/containers/QDifferentRangeScanModuleContainer.h"

#include <iterator>

namespace orv {

QDifferentRangeScanModuleContainer::QDifferentRangeScanModuleContainer()
    : QAntennaListScanContainer(std::vector<uint32_t>(std::begin(kListWidths), std::end(kListWidths)), true) {
}

} // namespace orv
