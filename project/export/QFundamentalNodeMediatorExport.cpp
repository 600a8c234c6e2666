// The node's export commands sit beside the exporters they run: the exporters read the node through
// its mediator, so the mediator itself never names an exporter.
#include "project/nodes/QFundamentalNodeMediator.h"

#include "project/export/QScanDataExportCommand.h"
#include "project/export/QSpatialScanDataExporter.h"
#include "project/export/QSpectralScanDataExporter.h"

namespace orv {

void QFundamentalNodeMediator::ExportSpectral() {
    ExportSpectralTo(0);
}

void QFundamentalNodeMediator::ExportSpatial() {
    ExportSpatialTo(0);
}

void QFundamentalNodeMediator::ExportSpectralTo(int32_t scanID) {
    QSpectralScanDataExporter exporter;
    RunScanDataExport(*this, exporter, scanID, false);
}

void QFundamentalNodeMediator::ExportSpatialTo(int32_t scanID) {
    QSpatialScanDataExporter exporter;
    RunScanDataExport(*this, exporter, scanID, true);
}

} // namespace orv
