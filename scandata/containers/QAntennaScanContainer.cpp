/*
 * Passes the seven list widths to the antenna list base with false, so the point count is not
 * stored.
 */
#include "scandata/containers/QAntennaScanContainer.h"

#include <iterator>

namespace orv {

QAntennaScanContainer::QAntennaScanContainer()
    : QAntennaListScanContainer(std::vector<uint32_t>(std::begin(kListWidths), std::end(kListWidths)),
                                false) {}

} // namespace orv
