// A probe marker module as a broken install may hold one: built for another interface version, or
// of this version with an entry that makes no detection.

#include "overlay/camera/markers/CProbeMarkerDetection.h"
#include "platform/vendor/ProgramModule.h"

extern "C" __attribute__((visibility("default"))) uint32_t OrvilantModuleInterfaceVersion() {
    return orv::kProgramModuleInterfaceVersion + ORV_TEST_VERSION_OFFSET;
}

extern "C" __attribute__((visibility("default"))) orv::CProbeMarkerDetection*
OrvilantMakeProbeMarkerDetection() {
    return nullptr;
}
