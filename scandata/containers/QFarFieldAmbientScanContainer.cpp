/*
 * Binds the ambient family container to QFarFieldAmbientScan: MakeRecord builds records of that
 * type, CopyReceived copies a received spectrum's amplitudes into one, and AfterRecordTaken
 * reaches the node's options through the mediator.
 */
#include "scandata/containers/QFarFieldAmbientScanContainer.h"

#include "core/QSmallOptions.h"
#include "scandata/containers/QContainerNodeMediator.h"
#include "scandata/scans/QFarFieldAmbientScan.h"

namespace orv {

QFarFieldAmbientScanContainer::QFarFieldAmbientScanContainer() {
    // An empty record exists from the start, before anything is received.
    m_Record = MakeRecord(0);
}

std::unique_ptr<QSpectralFamilyScan> QFarFieldAmbientScanContainer::MakeRecord(uint32_t count) const {
    return std::make_unique<QFarFieldAmbientScan>(count);
}

void QFarFieldAmbientScanContainer::CopyReceived(QSpectralFamilyScan& target,
                                                 const QSpectralScan& source) const {
    // The cast relies on the target being a QFarFieldAmbientScan, the type MakeRecord builds.
    static_cast<QFarFieldAmbientScan&>(target).CopyAmplitudes(source);
}

void QFarFieldAmbientScanContainer::AfterRecordTaken() {
    // With no mediator or no options, nothing is flagged.
    if (QContainerNodeMediator* mediator = GetNodeMediator(); mediator != nullptr) {
        if (QFarFieldAmbientScanOptions* options = mediator->GetFarFieldAmbientScanOptions();
            options != nullptr) {
            options->SetResetFlag(true);
        }
    }
}

} // namespace orv
