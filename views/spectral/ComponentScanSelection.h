#pragma once

// Which component scan a result view shows: the node's current spectral/spatial scan data or its
// current hand-held probe data, as the mediator holds them now.
//
// User-interface thread only.

#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"

namespace orv {

// The view's scan pointers a selection sets.
struct ComponentScanPointers {
    CScanData*& scan;
    CSpectralSpatialScanData*& spectralSpatial;
    CHandHeldProbeScanData*& handHeld;
};

// Points `scan` at the mediator's current spectral/spatial data (and `spectralSpatial` with it) or,
// with `handHeld`, at its current hand-held probe data (and `handHeld` with it).
inline void SelectComponentScan(QNodeMediator& mediator, bool handHeld,
                                const ComponentScanPointers& pointers) {
    CSpectralSpatialScanData* data = nullptr;
    if (handHeld) {
        pointers.handHeld = mediator.GetCurrentHandHeldScanData();
        data = pointers.handHeld;
    } else {
        data = mediator.GetCurrentSpectralSpatialScanData();
        pointers.spectralSpatial = data;
    }
    pointers.scan = data;
}

} // namespace orv
