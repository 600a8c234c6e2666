/*
 * Builds command frames for the engine and wires a CSocketCommandEngine to the rig's setup, stop
 * flag, data channel, runners and device manager. CreateManager must run before StartEngine,
 * because the context takes the manager as it is at that moment. Exchange writes one request,
 * polls the engine until it has nothing more to do and cuts the replies it sent.
 */
#include "tests/engine/support/EngineCommandRig.h"

#include "engine/CEngineContext.h"

#include <cstring>

namespace orv::test {

// The code goes little-endian into the first four of sixteen body bytes, and the body is sent as
// frame 4.
Bytes DriverCommand(uint32_t code) {
    Bytes body = LittleEndian32(code);
    body.resize(16, 0);
    return Frame(4, body);
}

// A 2×3 body has its tail at 10 + 3·6 = 28. The three floats overwrite the defaults at fixed
// offsets from there.
Bytes AnalyzerSetupBody(float rbw, float centre, float span) {
    Bytes body = SetupBody({.scanType = 99});
    const std::size_t tail = SetupTail(2, 3);
    const auto put = [&body, tail](std::size_t offset, float value) {
        std::memcpy(body.data() + tail + offset, &value, sizeof value);
    };
    put(kRbw, rbw);
    put(kCentre, centre);
    put(kSpan, span);
    return body;
}

// The engine is destroyed first, while everything its context points at still exists.
EngineCommandRig::~EngineCommandRig() {
    engine.reset();
}

void EngineCommandRig::CreateManager() {
    data.SetChannel(&dataPipe);
    manager = setup.CreateDeviceManager();
}

void EngineCommandRig::StartEngine() {
    // As the program wires it: the analyser's waits end on the stop the engine is sent.
    setup.SetStopFlag(&stopFlag);
    CEngineContext context;
    context.setup = &setup;
    context.stopFlag = &stopFlag;
    context.data = &data;
    context.runners = &runners;
    context.devices = manager;
    engine = std::make_unique<CSocketCommandEngine>(context);
    engine->SetChannel(&pipe);
}

std::vector<ReplyFrame> EngineCommandRig::Exchange(const Bytes& bytes) {
    WriteAll(pipe, bytes);
    // Each Poll that returns true did some work, so polling until false handles the whole request.
    while (engine->Poll()) {
    }
    return ReadFrames(pipe, pending);
}

} // namespace orv::test
