// The probe marker module's entry: the program opens the module when a tracker first starts.

#include "overlay/camera/markers/CProbeMarkerDetector.h"

extern "C" __attribute__((visibility("default"))) orv::CProbeMarkerDetection*
OrvilantMakeProbeMarkerDetection() {
    return new orv::CProbeMarkerDetector(orv::SharedProbeMarkerDictionaries());
}
