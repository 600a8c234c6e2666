// A spectral scan end to end on a device-library analyser: the engine the program makes, its scan
// thread and the fake device library, from the connect to the terminator.

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CBB60Connection.h"
#include "analyzers/CInstrumentInfo.h"
#include "analyzers/CTekRSAConnection.h"
#include "core/NoScannerFallback.h"
#include "engine/CDeviceManager.h"
#include "engine/CEngineObjects.h"
#include "engine/SetupScan.h"
#include "platform/ui/ScriptedPrompt.h"
#include "scandata/scans/QSpectralScan.h"
#include "tests/engine/support/EngineLinkFixture.h"
#include "tests/engine/support/EngineTestScopes.h"
#include "tests/engine/support/LockProbingPrompt.h"
#include "tests/engine/support/PacketReadBack.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/sim/devicelib/FakeBbApi.h"
#include "tests/sim/devicelib/FakeRsaApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace orv::test {
namespace {

using namespace std::chrono_literals;
using sim::FakeBbApi;
using sim::FakeRsaApi;

// These are offsets from SetupTail(2, 3) into the analyser part of the set-up body. kFailureCode
// is also read from the set-up reply.
constexpr std::size_t kRbw = 5;
constexpr std::size_t kCentre = 9;
constexpr std::size_t kSpan = 17;
constexpr std::size_t kFailureCode = 60;

// name becomes the test-name suffix, code is the driver ID sent in the driver command, and bb60
// picks which fake library is scripted.
struct DeviceCase {
    const char* name;
    uint32_t code;
    bool bb60;
};

class DeviceLibraryScan : public ::testing::TestWithParam<DeviceCase> {
protected:
    DeviceLibraryScan() {
        SetNoAnalyzerSwitch(false);
        ResetNoScannerFallback();
        FakeBbApi::Reset();
        FakeRsaApi::Reset();
        CBB60Connection::ResetRunWarnings();
        CTekRSAConnection::ResetRunWarnings();
        // Five points in dBm; the scan must carry them in dBuV.
        const std::vector<float> trace{-50.0F, -40.0F, -20.5F, -20.0F, -60.0F};
        // Only the chosen fake is given a device. In the RSA case the BB library path is also
        // empty, so the RSA is the analyser that connects.
        if (GetParam().bb60) {
            FakeBbApi::SetSerials({4321});
            FakeBbApi::SetTraceInfo(5, 2.5e6, 145e6);
            FakeBbApi::SetTrace(trace);
        } else {
            FakeRsaApi::SetDevices({{3, "B0003", "RSA306B"}});
            FakeRsaApi::SetLimits({.maxSpan = 40e6, .minSpan = 100.0, .maxRbw = 10e6, .minRbw = 10.0});
            FakeRsaApi::SetTraceShape(5, 145e6, 2.5e6);
            FakeRsaApi::SetTrace(trace);
        }
    }
    // The no-scanner fallback is reset here as well as in the constructor, so its state does not
    // carry into later tests.
    ~DeviceLibraryScan() override { ResetNoScannerFallback(); }

    TemporaryUserDataFolder m_folder{"orv-devicelib-scan"};
    ScopedEnvironment m_visaLibraries{"ORV_VISA_LIBRARIES", ""};
    ScopedEnvironment m_visaResources{"ORV_VISA_RESOURCES", ""};
    ScopedEnvironment m_bbNames{"ORV_BB_API_LIBRARIES", GetParam().bb60 ? ORV_FAKE_BB_API_PATH : ""};
    ScopedEnvironment m_rsaNames{"ORV_RSA_API_LIBRARIES", ORV_FAKE_RSA_API_PATH};
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall m_promptInstall{m_prompt};

    // Connects the engine the program makes to the fake device, binds its driver, sets up a spectral
    // scan of 145-155 MHz and starts it; answers the scan's data frames up to the terminator.
    std::vector<ReplyFrame> RunSpectralScan(CEngineObjects& objects) {
        const DeviceCase& device = GetParam();
        SetupScan& setup = objects.GetSetupScan();
        CDeviceManager* manager = setup.GetDeviceManager();
        EXPECT_NE(manager, nullptr);
        // With no scanner makers, ConnectScanner(NoScanner) cannot find a board. It must still
        // succeed, so the scan runs without a scanner.
        for (const eProbeType type :
             {eProbeType::UsbScannerBoard, eProbeType::RobotArm, eProbeType::ExternalAdapter}) {
            manager->SetScannerMaker(type, nullptr);
        }
        EXPECT_TRUE(setup.ConnectAnalyzer());
        EXPECT_TRUE(setup.ConnectScanner(eProbeType::NoScanner));
        CTransferPipe& pipe = objects.GetCommandPipe();
        Bytes pending;

        WriteAll(pipe, Frame(4003));
        const std::vector<ReplyFrame> identity = WaitForFrames(pipe, 1, orv::test::kHangGuard, pending);
        EXPECT_EQ(identity.size(), 1U);
        if (!identity.empty()) {
            // The first four bytes are the text length, and the rest is the identity. It must name
            // the fake that was scripted.
            EXPECT_NE(std::string(identity[0].body.begin() + 4, identity[0].body.end())
                          .find(device.bb60 ? "BB60" : "tektronix_sa"),
                      std::string::npos);
        }

        // The driver command body is 16 bytes: the code little-endian in the first four, then
        // zeros.
        Bytes driver = LittleEndian32(device.code);
        driver.resize(16, 0);
        WriteAll(pipe, Frame(4, driver));
        const std::vector<ReplyFrame> bound = WaitForFrames(pipe, 1, orv::test::kHangGuard, pending);
        EXPECT_EQ(bound.size(), 1U);
        if (!bound.empty()) {
            EXPECT_EQ(ValueAt<uint32_t>(bound[0].body, 0), device.code);
        }

        // Scan type 99 is also the id of the spectrum frame the test later looks for on the data
        // pipe.
        Bytes body = SetupBody({.scanType = 99});
        const std::size_t tail = SetupTail(2, 3);
        const auto put = [&body, tail](std::size_t offset, float value) {
            std::memcpy(body.data() + tail + offset, &value, sizeof value);
        };
        // RBW 1, centre 150 and span 10 are written as floats into the body in place. Centre 150
        // with span 10 covers 145 to 155 MHz.
        put(kRbw, 1.0F);
        put(kCentre, 150.0F);
        put(kSpan, 10.0F);
        WriteAll(pipe, Frame(1, body));
        const std::vector<ReplyFrame> steps = WaitForFrames(pipe, 21, orv::test::kHangGuard, pending);
        EXPECT_EQ(steps.size(), 21U);
        // 20 step reports precede the set-up reply, matching the 21 replies of the connect test.
        EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const ReplyFrame& f) { return f.id == 4004; }),
                  20);
        if (!steps.empty()) {
            EXPECT_EQ(steps.back().id, 1);
            EXPECT_EQ(ValueAt<uint32_t>(steps.back().body, tail + kFailureCode), 0U);
        }

        // The go command gets one reply on the command pipe. The scan's output then arrives on the
        // data pipe.
        WriteAll(pipe, Frame(2, {0}));
        EXPECT_EQ(WaitForFrames(pipe, 1, orv::test::kHangGuard, pending).size(), 1U);
        Bytes dataPending;
        std::vector<ReplyFrame> data;
        // The data pipe is polled one second at a time until a terminator (id 103) arrives or the
        // hang guard runs out. Whatever was collected is returned, so the caller's checks report a
        // missing terminator rather than hanging.
        const auto deadline = std::chrono::steady_clock::now() + orv::test::kHangGuard;
        while (std::none_of(data.begin(), data.end(), [](const ReplyFrame& f) { return f.id == 103; }) &&
               std::chrono::steady_clock::now() < deadline) {
            for (ReplyFrame& frame : WaitForFrames(objects.GetDataPipe(), 1, 1s, dataPending)) {
                data.push_back(std::move(frame));
            }
        }
        return data;
    }
};

TEST_P(DeviceLibraryScan, ASpectralScanCarriesTheDevicesTraceInDbuvAndEndsWithZero) {
    CEngineObjects objects;
    const std::vector<ReplyFrame> data = RunSpectralScan(objects);
    // Progress for each of the three active cells, the spectrum, and the terminator.
    ASSERT_FALSE(data.empty());
    ASSERT_EQ(data.back().id, 103);
    // The terminator's body is a single 32-bit zero.
    EXPECT_EQ(data.back().body, LittleEndian32(0));
    const auto spectrum =
        std::find_if(data.begin(), data.end(), [](const ReplyFrame& f) { return f.id == 99; });
    ASSERT_NE(spectrum, data.end());
    const auto scan = ReadBack<QSpectralScan>(Frame(spectrum->id, spectrum->body));
    ASSERT_EQ(scan->GetPointCount(), 5U);
    std::vector<int16_t> amplitudes;
    for (uint32_t i = 0; i < scan->GetPointCount(); ++i) {
        amplitudes.push_back(scan->GetAmplitude(i));
    }
    // Each value is dBm plus 107 to give dBuV, stored in tenths. For example -50 dBm gives 57
    // dBuV, stored as 570, and -20.5 dBm gives 86.5 dBuV, stored as 865.
    EXPECT_EQ(amplitudes, (std::vector<int16_t>{570, 670, 865, 870, 470}));
    EXPECT_TRUE(m_prompt->Texts().empty());
}

// The device fails every measurement of the scan: its error box comes once the scan thread has let go
// of the devices, never while it holds them, and the same error of each cell is not a box per cell.
TEST_P(DeviceLibraryScan, AMeasurementsErrorBoxComesWithTheDevicesFree) {
    CEngineObjects objects;
    // The probing prompt is built over the engine's device manager. It records, for each box, its
    // text and whether the devices were free when it was shown.
    const auto prompt = std::make_shared<LockProbingPrompt>(*objects.GetSetupScan().GetDeviceManager());
    const ScopedPromptInstall install(prompt);
    constexpr int32_t kDeviceError = -4;
    // The first 64 trace fetches return device error -4.
    const std::vector<int32_t> failures(64, kDeviceError);
    if (GetParam().bb60) {
        FakeBbApi::Script().Script("bbFetchTrace_32f", failures);
    } else {
        FakeRsaApi::Script().Script("SPECTRUM_AcquireTrace", failures);
    }
    const std::vector<ReplyFrame> data = RunSpectralScan(objects);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.back().id, 103);
    const auto asked = prompt->AskedSoFar();
    // At least one error box must have been shown, and every box must report the devices free.
    ASSERT_FALSE(asked.empty());
    for (const auto& box : asked) {
        EXPECT_TRUE(box.devicesFree) << box.text << " was shown under the device lock";
    }
}

// The name lambda makes the test names end in BB60 or RSA.
INSTANTIATE_TEST_SUITE_P(Devices, DeviceLibraryScan,
                         ::testing::Values(DeviceCase{"BB60", 106, true}, DeviceCase{"RSA", 107, false}),
                         [](const ::testing::TestParamInfo<DeviceCase>& info) { return info.param.name; });

} // namespace
} // namespace orv::test
