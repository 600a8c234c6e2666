// A stand-in for the Signal Hound bb_api library with the functions the program calls, each
// journalled with its arguments and answering the scripted statuses.

#include "tests/sim/devicelib/FakeBbApi.h"

#include "platform/vendor/BbApi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace orv::sim {

namespace {

// The scripted data that the C entry points answer from. Every setter and every entry point that
// reads or writes it does so under `lock`.
struct BbState {
    std::mutex lock;
    std::vector<int32_t> serials;
    // When set, bbGetSerialNumberList reports this value as the count instead of the list size, so
    // the count can differ from the serials actually written.
    std::optional<int32_t> reportedCount;
    int32_t traceLength = 0;
    double binSize = 0.0;
    double start = 0.0;
    std::vector<float> trace;
    // A status mapped to nullopt makes bbGetErrorString return null. A status with no entry at all
    // gets "Unscripted status".
    std::map<int32_t, std::optional<std::string>> errorTexts;
};

// A function-local static, so Reset, the Set* calls and every extern "C" function share one
// instance, which exists from its first use.
BbState& State() {
    static BbState state;
    return state;
}

// Taking the integer through a double parameter makes the conversion implicit, so the braced
// argument lists handed to Script().Call hold no narrowing int-to-double conversion. For example,
// serial 1234 is journalled as 1234.0.
double D(double value) {
    return value;
}

} // namespace

// One journal shared by every entry point below. It records the call names and arguments and
// supplies each call's scripted status.
FakeCallScript& FakeBbApi::Script() {
    static FakeCallScript script;
    return script;
}

// The script is reset before the state lock is taken. Every field returns to its zero or empty
// value, so a test can start from nothing.
void FakeBbApi::Reset() {
    Script().Reset();
    BbState& state = State();
    const std::lock_guard guard(state.lock);
    state.serials.clear();
    state.reportedCount.reset();
    state.traceLength = 0;
    state.binSize = 0.0;
    state.start = 0.0;
    state.trace.clear();
    state.errorTexts.clear();
}

void FakeBbApi::SetSerials(const std::vector<int32_t>& serials, std::optional<int32_t> reportedCount) {
    BbState& state = State();
    const std::lock_guard guard(state.lock);
    state.serials = serials;
    state.reportedCount = reportedCount;
}

void FakeBbApi::SetTraceInfo(int32_t length, double binSizeHz, double startHz) {
    BbState& state = State();
    const std::lock_guard guard(state.lock);
    state.traceLength = length;
    state.binSize = binSizeHz;
    state.start = startHz;
}

void FakeBbApi::SetTrace(const std::vector<float>& values) {
    BbState& state = State();
    const std::lock_guard guard(state.lock);
    state.trace = values;
}

void FakeBbApi::SetErrorText(int32_t status, const char* text) {
    BbState& state = State();
    const std::lock_guard guard(state.lock);
    // A null text is kept as nullopt rather than dropped, so bbGetErrorString can hand the null
    // back.
    state.errorTexts[status] = text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

} // namespace orv::sim

using orv::sim::FakeBbApi;

extern "C" {

// The call is journalled first, and the serials are written whatever status the script returns.
// For example, three serials with no reported count give a count of 3.
int32_t bbGetSerialNumberList(int32_t* serials, int32_t* count) {
    auto& state = orv::sim::State();
    const int32_t status = FakeBbApi::Script().Call("bbGetSerialNumberList");
    const std::lock_guard guard(state.lock);
    // At most kBbMaxDevices entries are copied, so a caller array of that size is not overrun even
    // when more serials are scripted.
    const size_t written = std::min<size_t>(state.serials.size(), orv::vendor::kBbMaxDevices);
    std::copy_n(state.serials.begin(), written, serials);
    *count = state.reportedCount.value_or(static_cast<int32_t>(state.serials.size()));
    return status;
}

// The handle is derived from the serial, and written only on a non-negative status. For example,
// serial 1234 gives 100 + 34 = 134.
int32_t bbOpenDeviceBySerialNumber(int32_t* device, int32_t serial) {
    const int32_t status = FakeBbApi::Script().Call("bbOpenDeviceBySerialNumber", {orv::sim::D(serial)});
    if (status >= 0) {
        *device = 100 + serial % 100;
    }
    return status;
}

int32_t bbCloseDevice(int32_t device) {
    return FakeBbApi::Script().Call("bbCloseDevice", {orv::sim::D(device)});
}

int32_t bbConfigureAcquisition(int32_t device, uint32_t detector, uint32_t scale) {
    return FakeBbApi::Script().Call("bbConfigureAcquisition",
                                    {orv::sim::D(device), orv::sim::D(detector), orv::sim::D(scale)});
}

int32_t bbConfigureCenterSpan(int32_t device, double centreHz, double spanHz) {
    return FakeBbApi::Script().Call("bbConfigureCenterSpan", {orv::sim::D(device), centreHz, spanHz});
}

int32_t bbConfigureLevel(int32_t device, double referenceDbm, double attenuationDb) {
    return FakeBbApi::Script().Call("bbConfigureLevel", {orv::sim::D(device), referenceDbm, attenuationDb});
}

int32_t bbConfigureGain(int32_t device, int32_t gain) {
    return FakeBbApi::Script().Call("bbConfigureGain", {orv::sim::D(device), orv::sim::D(gain)});
}

int32_t bbConfigureSweepCoupling(int32_t device, double rbwHz, double vbwHz, double sweepTimeS,
                                 uint32_t rbwShape, uint32_t rejection) {
    return FakeBbApi::Script().Call(
        "bbConfigureSweepCoupling",
        {orv::sim::D(device), rbwHz, vbwHz, sweepTimeS, orv::sim::D(rbwShape), orv::sim::D(rejection)});
}

int32_t bbConfigureProcUnits(int32_t device, uint32_t units) {
    return FakeBbApi::Script().Call("bbConfigureProcUnits", {orv::sim::D(device), orv::sim::D(units)});
}

int32_t bbInitiate(int32_t device, uint32_t mode, uint32_t flag) {
    return FakeBbApi::Script().Call("bbInitiate",
                                    {orv::sim::D(device), orv::sim::D(mode), orv::sim::D(flag)});
}

// The three outputs are filled from the state even when the scripted status is a failure.
int32_t bbQueryTraceInfo(int32_t device, int32_t* traceLength, double* binSizeHz, double* startHz) {
    auto& state = orv::sim::State();
    const int32_t status = FakeBbApi::Script().Call("bbQueryTraceInfo", {orv::sim::D(device)});
    const std::lock_guard guard(state.lock);
    *traceLength = state.traceLength;
    *binSizeHz = state.binSize;
    *startHz = state.start;
    return status;
}

#ifndef ORV_FAKE_BB_API_WITHOUT_FETCH
// The journal records the device, arraySize, and 1.0 or 0.0 for whether a min buffer was passed.
int32_t bbFetchTrace_32f(int32_t device, int32_t arraySize, float* minTrace, float* maxTrace) {
    auto& state = orv::sim::State();
    const int32_t status = FakeBbApi::Script().Call(
        "bbFetchTrace_32f", {orv::sim::D(device), orv::sim::D(arraySize), minTrace == nullptr ? 0.0 : 1.0});
    const std::lock_guard guard(state.lock);
    // A negative arraySize counts as 0. For example, a 5-value trace with arraySize 3 copies 3
    // floats into each non-null buffer; min and max receive the same values.
    const size_t count = std::min<size_t>(state.trace.size(), static_cast<size_t>(std::max(arraySize, 0)));
    if (maxTrace != nullptr && count > 0) {
        std::memcpy(maxTrace, state.trace.data(), count * sizeof(float));
    }
    if (minTrace != nullptr && count > 0) {
        std::memcpy(minTrace, state.trace.data(), count * sizeof(float));
    }
    return status;
}
#endif

int32_t bbAbort(int32_t device) {
    return FakeBbApi::Script().Call("bbAbort", {orv::sim::D(device)});
}

// The returned pointer points into the stored string. It stays valid until that status's text is
// set again or Reset clears the map.
const char* bbGetErrorString(int32_t status) {
    auto& state = orv::sim::State();
    FakeBbApi::Script().Call("bbGetErrorString", {orv::sim::D(status)});
    const std::lock_guard guard(state.lock);
    const auto text = state.errorTexts.find(status);
    if (text == state.errorTexts.end()) {
        return "Unscripted status";
    }
    return text->second ? text->second->c_str() : nullptr;
}

} // extern "C"
