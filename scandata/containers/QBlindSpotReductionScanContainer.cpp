/*
 * Adds only result making to the spatial comparison container: MakeResult builds a
 * QBlindSpotReductionScan from the two passes and the pattern. The owner is passed unchanged to
 * the base.
 */
#include "scandata/containers/QBlindSpotReductionScanContainer.h"

#include "scandata/scans/QBlindSpotReductionScan.h"

namespace orv {

QBlindSpotReductionScanContainer::QBlindSpotReductionScanContainer(QComparisonOwner* owner)
    : QSpatialComparisonScanContainer(owner) {}

QBlindSpotReductionScanContainer::~QBlindSpotReductionScanContainer() = default;

std::unique_ptr<QSpatialScanInterface>
QBlindSpotReductionScanContainer::MakeResult(const QSpatialScanInterface& first,
                                             const QSpatialScanInterface& second,
                                             const QProbeScanPattern& pattern) const {
    return std::make_unique<QBlindSpotReductionScan>(first, second, pattern);
}

} // namespace orv
