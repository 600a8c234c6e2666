// The probe marker module's entry: the program opens the module when a tracker first starts.

#include "overlay/camera/markers/CProbeMarkerDetector.h"
#include "platform/vendor/ProgramModule.h"

extern "C" __attribute__((visibility("default"))) orv::CProbeMarkerDetection*
OrvilantMakeProbeMarkerDetection() {
    return new orv::CProbeMarkerDetector(orv::SharedProbeMarkerDictionaries());
}

extern "C" __attribute__((visibility("default"))) uint32_t OrvilantModuleInterfaceVersion() {
    return orv::kProgramModuleInterfaceVersion;
}
