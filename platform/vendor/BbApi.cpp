/*
 * Binds the bb_api entry points out of a loaded shared library into one table of function pointers
 * and reports whether that table is usable. Resolve fills each slot by its exported name, then
 * leaves the verdict to IsComplete, so a library missing any one function yields an incomplete
 * table. LoadBbApiLibrary passes the configured library names to the generic device-library
 * loader, with this table as its function set.
 */
#include "platform/vendor/BbApi.h"

#include "platform/vendor/DeviceLibraryConfiguration.h"

namespace orv::vendor {

bool BbApiFunctions::IsComplete() const {
    // Each of the fourteen slots is checked, so a library that exports only part of the set reads
    // as incomplete.
    return bbGetSerialNumberList != nullptr && bbOpenDeviceBySerialNumber != nullptr &&
           bbCloseDevice != nullptr && bbConfigureAcquisition != nullptr &&
           bbConfigureCenterSpan != nullptr && bbConfigureLevel != nullptr && bbConfigureGain != nullptr &&
           bbConfigureSweepCoupling != nullptr && bbConfigureProcUnits != nullptr && bbInitiate != nullptr &&
           bbQueryTraceInfo != nullptr && bbFetchTrace_32f != nullptr && bbGetErrorString != nullptr &&
           bbAbort != nullptr;
}

bool BbApiFunctions::Resolve(const SharedLibrary& library) {
    // The indices must follow the order of kBbApiFunctionNames. A missing symbol leaves its slot
    // nullptr and the lookups go on, so the single IsComplete check at the end decides.
    library.Find(kBbApiFunctionNames[0], bbGetSerialNumberList);
    library.Find(kBbApiFunctionNames[1], bbOpenDeviceBySerialNumber);
    library.Find(kBbApiFunctionNames[2], bbCloseDevice);
    library.Find(kBbApiFunctionNames[3], bbConfigureAcquisition);
    library.Find(kBbApiFunctionNames[4], bbConfigureCenterSpan);
    library.Find(kBbApiFunctionNames[5], bbConfigureLevel);
    library.Find(kBbApiFunctionNames[6], bbConfigureGain);
    library.Find(kBbApiFunctionNames[7], bbConfigureSweepCoupling);
    library.Find(kBbApiFunctionNames[8], bbConfigureProcUnits);
    library.Find(kBbApiFunctionNames[9], bbInitiate);
    library.Find(kBbApiFunctionNames[10], bbQueryTraceInfo);
    library.Find(kBbApiFunctionNames[11], bbFetchTrace_32f);
    library.Find(kBbApiFunctionNames[12], bbGetErrorString);
    library.Find(kBbApiFunctionNames[13], bbAbort);
    return IsComplete();
}

std::shared_ptr<const BbApiLibrary> LoadBbApiLibrary() {
    return BbApiLibrary::Load(GetBbApiLibraryNames());
}

} // namespace orv::vendor
