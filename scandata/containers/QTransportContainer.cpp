/*
 * Each setter passes its slot to Replace, so a record is freed either when a different non-null
 * record is stored over it or when the container is destroyed. A record that was taken out and
 * detached by storing null is no longer reachable from the container, so neither path frees it.
 */
#include "scandata/containers/QTransportContainer.h"

#include "core/QDescription.h"
#include "scandata/scans/QHandHeldProbeScan.h"
#include "scandata/scans/QMeasuredFrequencyData.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpatialScan.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "scandata/scans/QTerminator.h"

namespace orv {

namespace {

// The old record is freed only when the new one is non-null and different. For example, slot A and
// record B frees A and then holds B. Slot A and record A changes nothing, which avoids freeing a
// record that is still being stored. Slot A and record null holds null and leaves A untouched.
template <typename T> void Replace(T*& slot, T* record) {
    if (record != nullptr && record != slot) {
        delete slot;
    }
    slot = record;
}

} // namespace

// Each slot is deleted directly, and deleting a null slot does nothing.
QTransportContainer::~QTransportContainer() {
    delete m_SetupScanCommand;
    delete m_SpatialScan;
    delete m_SpectralScan;
    delete m_SpectralSpatialScanComponent;
    delete m_MeasuredFrequencyData;
    delete m_Description;
    delete m_Terminator;
    delete m_HandHeldProbeScan;
}

void QTransportContainer::SetSpatialScan(QSpatialScan* record) {
    Replace(m_SpatialScan, record);
}

void QTransportContainer::SetSpectralScan(QDataPacket* record) {
    Replace(m_SpectralScan, record);
}

void QTransportContainer::SetSpectralSpatialScanComponent(QSpectralSpatialScanComponent* record) {
    Replace(m_SpectralSpatialScanComponent, record);
}

void QTransportContainer::SetHandHeldProbeScan(QHandHeldProbeScan* record) {
    Replace(m_HandHeldProbeScan, record);
}

void QTransportContainer::SetSetupScanCommand(QSetupScanCommand* command) {
    Replace(m_SetupScanCommand, command);
}

void QTransportContainer::SetMeasuredFrequencyData(QMeasuredFrequencyData* record) {
    Replace(m_MeasuredFrequencyData, record);
}

void QTransportContainer::SetDescription(QDescription* description) {
    Replace(m_Description, description);
}

void QTransportContainer::SetTerminator(QTerminator* record) {
    Replace(m_Terminator, record);
}

} // namespace orv
