// A node kind's scans go to and come from the project store by the kind's storage class. The store
// reads the nodes, so the node kinds reach it only here, beside the store.
#include "project/nodes/QNodeKinds.h"

#include "platform/ui/WaitCursor.h"
#include "project/nodes/QNodeKindTable.h"
#include "project/nodes/QNodeLockGuard.h"
#include "project/nodes/QNodeMediator.h"
#include "project/storage/QProjectStorageManager.h"
#include "scandata/containers/QSpatialScanContainer.h"

namespace orv {

using Traits = QNodeKindTraits;

void QKindNode::StoreScanData(QProjectStorageManager& storage) {
    QNodeMediator* mediator = GetNodeMediator();
    if (mediator == nullptr) {
        return;
    }
    switch (Traits()->storage) {
    case Traits::ScanStorage::Spectral:
        storage.StoreSpectralScanData(*mediator);
        break;
    case Traits::ScanStorage::Spatial:
        storage.StoreSpatialScanData(*mediator);
        break;
    case Traits::ScanStorage::SpectralSpatial:
        storage.StoreSpectralSpatialScanData(*mediator);
        break;
    case Traits::ScanStorage::Cable:
        storage.StoreCableScanData(*mediator);
        break;
    case Traits::ScanStorage::ClampModule:
    case Traits::ScanStorage::None:
        break;
    }
}

void QKindNode::LoadScanData(QProjectStorageManager& storage) {
    QNodeMediator* mediator = GetNodeMediator();
    switch (Traits()->storage) {
    case Traits::ScanStorage::Spectral:
        if (mediator != nullptr) {
            storage.LoadSpectralScanData(*mediator);
        }
        break;
    case Traits::ScanStorage::Spatial:
        if (mediator != nullptr) {
            storage.LoadSpatialScanData(*mediator);
            const QNodeLockGuard lock(*this);
            if (auto* spatial = dynamic_cast<QSpatialScanContainer*>(lock.Get())) {
                spatial->ReprocessSpatialScan();
            }
        }
        break;
    case Traits::ScanStorage::SpectralSpatial: {
        const WaitCursorGuard waitCursor;
        if (mediator != nullptr) {
            storage.LoadSpectralSpatialScanData(*mediator);
        }
        break;
    }
    case Traits::ScanStorage::Cable:
        if (mediator != nullptr) {
            storage.LoadCableScanData(*mediator);
        }
        break;
    case Traits::ScanStorage::ClampModule: {
        // The clamp's data came with the node body; the cursor still marks the step.
        const WaitCursorGuard waitCursor;
        break;
    }
    case Traits::ScanStorage::None:
        break;
    }
}

} // namespace orv
