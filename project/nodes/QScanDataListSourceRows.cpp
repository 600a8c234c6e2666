// The fixed rows of a two-scan node name its compared scans, which only the node's mediator knows:
// they are built here, beside the mediator, so that the list itself never reads a node.
#include "project/nodes/QNodeMediator.h"
#include "project/windowinterfaces/QScanDataList.h"
#include "scandata/display/CScanData.h"

namespace orv {

void QScanDataList::AddSourceRows(QNodeMediator& mediator, const char* first, const char* second) {
    if (const CScanData* scan = mediator.GetComparedScan(true)) {
        AddSourceRow(first, kFirstSourceRow, *scan);
    }
    if (const CScanData* scan = mediator.GetComparedScan(false)) {
        AddSourceRow(second, kSecondSourceRow, *scan);
    }
}

void QScanDataList::AddSpectralComparisonRows(QNodeMediator& mediator) {
    AddSourceRows(mediator, "Reference", "Test");
}

void QScanDataList::AddSpectralOverlayRows(QNodeMediator& mediator) {
    AddSourceRows(mediator, "Reference", "Test");
}

void QScanDataList::AddSpatialComparisonRows(QNodeMediator& mediator) {
    AddSourceRows(mediator, "Reference", "Test");
}

void QScanDataList::AddBlindSpotReductionRows(QNodeMediator& mediator) {
    AddSourceRows(mediator, "Lower", "Upper");
}

} // namespace orv
