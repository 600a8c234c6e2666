/*
 * Binds the ambient family container to QNearFieldAmbientScan: MakeRecord builds records of that
 * type, CopyReceived fills one from a received spectrum, and AfterRecordTaken reaches the node's
 * near-field options through the mediator.
 */
#include "scandata/containers/QNearFieldAmbientScanContainer.h"

#include "core/QSmallOptions.h"
#include "scandata/containers/QContainerNodeMediator.h"
#include "scandata/scans/QNearFieldAmbientScan.h"

namespace orv {

QNearFieldAmbientScanContainer::QNearFieldAmbientScanContainer() {
    // A zero-point record is in place from the start, before any data is received.
    m_Record = MakeRecord(0);
}

std::unique_ptr<QSpectralFamilyScan> QNearFieldAmbientScanContainer::MakeRecord(uint32_t count) const {
    return std::make_unique<QNearFieldAmbientScan>(count);
}

void QNearFieldAmbientScanContainer::CopyReceived(QSpectralFamilyScan& target,
                                                  const QSpectralScan& source) const {
    // The cast relies on the target being a QNearFieldAmbientScan, the type MakeRecord builds.
    static_cast<QNearFieldAmbientScan&>(target).CopyFromSpectral(source);
}

void QNearFieldAmbientScanContainer::AfterRecordTaken() {
    // Without a mediator or near-field options, nothing is flagged.
    if (QContainerNodeMediator* mediator = GetNodeMediator(); mediator != nullptr) {
        if (QNearFieldAmbientScanOptions* options = mediator->GetNearFieldAmbientScanOptions();
            options != nullptr) {
            options->SetResetFlag(true);
        }
    }
}

} // namespace orv
