// The Signal Hound BB60 driver over the fake bb_api library: what it records, the push in its order
// with its arguments, the fetch, the trace and the peak.

#include "analyzers/drivers/signalhound/CSpectrumAnalyzerBB60.h"
#include "analyzers/CBB60Connection.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/analyzers/support/AnalyzerTestFixtures.h"
#include "tests/sim/devicelib/FakeBbApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace orv::test {
namespace {

using sim::FakeBbApi;

// kHandle is the handle the fake is expected to pass back into every call: 100 + 4321 % 100 = 100
// + 21 = 121. Each pushed call's first argument is compared with it.
constexpr int32_t kSerial = 4321;
constexpr double kHandle = 100 + kSerial % 100;

// Takes a copy of everything the fake recorded and uses erase-remove to keep only the calls with
// this name, in recorded order. The result is empty when there are none, which the abort and fetch
// checks rely on.
std::vector<sim::FakeCall> CallsNamed(const std::string& name) {
    std::vector<sim::FakeCall> calls = FakeBbApi::Script().Calls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [&name](const sim::FakeCall& call) { return call.name != name; }),
                calls.end());
    return calls;
}

class CSpectrumAnalyzerBB60Test : public ::testing::Test {
protected:
    // Resets the fake's shared script and the connection's run warnings so no test sees another's
    // state. It then gives the fake one serial and a five-point trace, 1000 Hz apart from 1e6 Hz,
    // in dBm. It binds the driver to the connected device. Last, it clears the recorded calls so
    // each test sees only its own.
    CSpectrumAnalyzerBB60Test() {
        FakeBbApi::Reset();
        CBB60Connection::ResetRunWarnings();
        FakeBbApi::SetSerials({kSerial});
        FakeBbApi::SetTraceInfo(5, 1000.0, 1.0e6);
        FakeBbApi::SetTrace({-50.0F, -40.0F, -20.0F, -20.0F, -60.0F});
        m_connection = std::make_unique<CBB60Connection>();
        EXPECT_TRUE(m_connection->DetectAndConnect());
        EXPECT_TRUE(m_driver.FindVisaConnection(m_connection.get(), 106));
        m_driver.SetScanSetup(&m_setup);
        FakeBbApi::Script().ClearCalls();
    }

    // Members are built in declaration order, so the variable naming the fake library is set
    // before the driver member is built and before the constructor body connects.
    ScopedEnvironment m_names{"ORV_BB_API_LIBRARIES", ORV_FAKE_BB_API_PATH};
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>();
    // Routes every box the driver raises into m_prompt's Texts(), which the error tests compare.
    ScopedPromptInstall m_promptInstall{m_prompt};
    AnalyzerLogLines m_log;
    FakeAnalyzerScanSetup m_setup;
    // The driver gets this connection as a raw pointer. Members are destroyed in reverse order, so
    // m_driver goes before the connection it points to.
    std::unique_ptr<CBB60Connection> m_connection;
    CSpectrumAnalyzerBB60 m_driver;
};

// Setters only store values, and the fake sees nothing until SweepAndWait. The sweep then pushes
// the configuration in a fixed order, starts the device, asks the trace length and fetches.
TEST_F(CSpectrumAnalyzerBB60Test, SettersOnlyRecordUntilTheSweepPushesInOrder) {
    EXPECT_FLOAT_EQ(m_driver.ReadCenterFrequency(), 3000.0044F);
    EXPECT_FLOAT_EQ(m_driver.ReadSpan(), 100.0F);
    // The identity carries the fake's serial 4321, and the point count is the 5 the fake's trace
    // info reports.
    EXPECT_EQ(m_driver.QueryIdentity(), "SignalHound,BB60C,4321,0");
    EXPECT_EQ(m_driver.GetSweepMode(), "Probes");
    EXPECT_EQ(m_driver.ReadSweepPoints(), 5);
    // Drops whatever the reads above recorded, so the empty check after the setters covers only
    // them.
    FakeBbApi::Script().ClearCalls();

    ASSERT_TRUE(m_driver.SetupSpectrumAnalyzer());
    ASSERT_TRUE(m_driver.SetCenterFrequency(150.0F));
    ASSERT_TRUE(m_driver.SetSpan(10.0F));
    ASSERT_TRUE(m_driver.SetResolution(0.1F));
    ASSERT_TRUE(m_driver.SetReferenceLevel(0.0F));
    ASSERT_TRUE(m_driver.SetAttenuation(10.0F));
    ASSERT_TRUE(m_driver.SetPreAmp(true));
    ASSERT_TRUE(m_driver.SetUnit("DBM"));
    EXPECT_TRUE(FakeBbApi::Script().Calls().empty());
    EXPECT_FLOAT_EQ(m_driver.ReadCenterFrequency(), 150.0F);
    EXPECT_FLOAT_EQ(m_driver.ReadResolution(), 0.1F);

    ASSERT_TRUE(m_driver.SweepAndWait());
    const std::vector<sim::FakeCall> calls = FakeBbApi::Script().Calls();
    std::vector<std::string> names;
    for (const sim::FakeCall& call : calls) {
        names.push_back(call.name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"bbConfigureAcquisition", "bbConfigureCenterSpan", "bbConfigureLevel",
                                        "bbConfigureGain", "bbConfigureSweepCoupling", "bbConfigureProcUnits",
                                        "bbInitiate", "bbQueryTraceInfo", "bbFetchTrace_32f"}));
    EXPECT_EQ(calls[0].arguments, (std::vector<double>{kHandle, 0, 0}));
    // Centre 150 and span 10 are MHz, sent as Hz: 150 × 1e6 and 10 × 1e6.
    EXPECT_EQ(calls[1].arguments, (std::vector<double>{kHandle, 150e6, 10e6}));
    // 0 dBuV goes out as -107 dBm.
    EXPECT_EQ(calls[2].arguments, (std::vector<double>{kHandle, -107.0, 10.0}));
    // SetPreAmp(true) reaches the gain call as -1.
    EXPECT_EQ(calls[3].arguments, (std::vector<double>{kHandle, -1}));
    EXPECT_EQ(calls[4].arguments[0], kHandle);
    // The expected value widens 0.1F to double before scaling, as the driver must. 0.1F is not
    // exactly 0.1, and the gap after × 1e6 is far beyond EXPECT_DOUBLE_EQ's few-ulp tolerance.
    EXPECT_DOUBLE_EQ(calls[4].arguments[1], static_cast<double>(0.1F) * 1e6);
    EXPECT_DOUBLE_EQ(calls[4].arguments[2], static_cast<double>(0.1F) * 1e6);
    EXPECT_EQ(std::vector<double>(calls[4].arguments.begin() + 3, calls[4].arguments.end()),
              (std::vector<double>{0.001, 1, 0}));
    EXPECT_EQ(calls[5].arguments, (std::vector<double>{kHandle, 0}));
    EXPECT_EQ(calls[6].arguments, (std::vector<double>{kHandle, 0, 0}));
    // The fetch has no minimum trace and gets the point count the device reported.
    EXPECT_EQ(calls[8].arguments, (std::vector<double>{kHandle, 5, 0}));

    // Unchanged: the next sweep only fetches.
    FakeBbApi::Script().ClearCalls();
    // Nothing changed since the last push, so no configure, initiate or trace-info call is
    // repeated.
    ASSERT_TRUE(m_driver.SweepAndWait());
    EXPECT_EQ(FakeBbApi::Script().Names(), (std::vector<std::string>{"bbFetchTrace_32f"}));
}

TEST_F(CSpectrumAnalyzerBB60Test, SpanAndRbwGoOutAsTheDeviceNeedsThem) {
    struct Case {
        float span;
        float rbw;
        double spanHz;
        double rbwHz;
    };
    // Traced, case one: span 0 takes the RBW, 10 Hz, raised to 20 Hz, so the RBW sent is min(20,
    // 10) = 10 Hz. Case three: span 50000 Hz, and the RBW of 100000 Hz is cut to 50000. Case four:
    // span 0.1 Hz is raised to 20 Hz, and min(20, 1e6) = 20.
    const std::vector<Case> cases{
        // Span 0: the RBW, raised to 20 Hz; the RBW sent is the smaller of that span and the RBW.
        {0.0F, 0.00001F, 20.0, static_cast<double>(0.00001F) * 1e6},
        {0.0F, 0.1F, static_cast<double>(0.1F) * 1e6, static_cast<double>(0.1F) * 1e6},    // span 0: the RBW
        {0.05F, 0.1F, static_cast<double>(0.05F) * 1e6, static_cast<double>(0.05F) * 1e6}, // RBW above span
        {0.0000001F, 1.0F, 20.0, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        // Each case changes the span or the RBW from the one before, so each sweep pushes again
        // and exactly one configure call of each kind is recorded.
        m_driver.SetSpan(c.span);
        m_driver.SetResolution(c.rbw);
        FakeBbApi::Script().ClearCalls();
        ASSERT_TRUE(m_driver.SweepAndWait());
        const std::vector<sim::FakeCall> centreSpan = CallsNamed("bbConfigureCenterSpan");
        const std::vector<sim::FakeCall> coupling = CallsNamed("bbConfigureSweepCoupling");
        ASSERT_EQ(centreSpan.size(), 1U);
        ASSERT_EQ(coupling.size(), 1U);
        EXPECT_DOUBLE_EQ(centreSpan[0].arguments[2], c.spanHz);
        EXPECT_DOUBLE_EQ(coupling[0].arguments[1], c.rbwHz);
        EXPECT_DOUBLE_EQ(coupling[0].arguments[2], c.rbwHz);
    }
}

TEST_F(CSpectrumAnalyzerBB60Test, TheTraceComesBackInDbuvAndItsPeakIsFound) {
    // Before any sweep, MarkPeak still succeeds, giving marker 0 and the sentinel amplitude
    // -10000.
    EXPECT_EQ(m_driver.QueryScan(), nullptr); // no sweep yet
    EXPECT_FALSE(m_driver.IsQueryValid());
    ASSERT_TRUE(m_driver.MarkPeak());
    EXPECT_FLOAT_EQ(m_driver.ReadMarkerFrequency(1), 0.0F);
    EXPECT_FLOAT_EQ(m_driver.ReadPeakAmplitude(), -10000.0F);

    ASSERT_TRUE(m_driver.SweepAndWait());
    ASSERT_EQ(m_driver.ReadSweepPoints(), 5);
    const float* trace = m_driver.QueryScan();
    ASSERT_NE(trace, nullptr);
    // dBm becomes dBuV by adding 107: -50 → 57, -40 → 67, -20 → 87, -60 → 47.
    EXPECT_EQ(std::vector<float>(trace, trace + 5), (std::vector<float>{57.0F, 67.0F, 87.0F, 87.0F, 47.0F}));
    ASSERT_TRUE(m_driver.MarkPeak());
    // Ties keep the earlier point: index 2 of start 1 MHz, 1 kHz apart.
    EXPECT_FLOAT_EQ(m_driver.ReadMarkerFrequency(1), 1.002F);
    // 87 dBuV is the -20 dBm the earlier of the two equal points holds.
    EXPECT_FLOAT_EQ(m_driver.ReadPeakAmplitude(), 87.0F);
}

TEST_F(CSpectrumAnalyzerBB60Test, APendingFetchIsTriedTenTimesThenReported) {
    // Twelve pending results are more than the driver tries, so its limit of ten, not the script,
    // ends the loop. The error text then goes to both the box and the log.
    FakeBbApi::Script().Script("bbFetchTrace_32f", std::vector<int32_t>(12, 8));
    FakeBbApi::SetErrorText(8, "Sweep not finished");
    EXPECT_FALSE(m_driver.SweepAndWait());
    EXPECT_EQ(CallsNamed("bbFetchTrace_32f").size(), 10U);
    EXPECT_EQ(m_prompt->Texts(),
              (std::vector<std::string>{"There was an error in the BB60A/C driver: Sweep not finished"}));
    EXPECT_TRUE(m_log.Has("There was an error in the BB60A/C driver: Sweep not finished"));
    EXPECT_EQ(m_driver.QueryScan(), nullptr);

    // Not finished twice (either way), then done.
    FakeBbApi::Script().ClearCalls();
    // The third fetch returns 0 and the sweep succeeds. The retry count starts afresh per sweep,
    // since the failed sweep used all ten.
    FakeBbApi::Script().Script("bbFetchTrace_32f", {8, 2, 0});
    EXPECT_TRUE(m_driver.SweepAndWait());
    EXPECT_EQ(CallsNamed("bbFetchTrace_32f").size(), 3U);
}

// A Stop while the sweep is not finished (its fetch pending) ends it with the library's abort
// (bbAbort), once, rather than fetching on; no box. The next sweep starts the device anew (the whole
// push, bbInitiate) and its trace comes; nothing is aborted where the trace was taken.
TEST_F(CSpectrumAnalyzerBB60Test, AStopEndsAnUnfinishedSweepWithTheLibrarysAbort) {
    FakeBbApi::Script().Script("bbFetchTrace_32f", std::vector<int32_t>(12, vendor::kBbFetchPending));
    // The stop is requested before the sweep begins, so the driver meets it before its first
    // fetch.
    m_setup.m_stop.request_stop();
    EXPECT_FALSE(m_driver.SweepAndWait());
    EXPECT_TRUE(CallsNamed("bbFetchTrace_32f").empty());
    const std::vector<sim::FakeCall> aborts = CallsNamed("bbAbort");
    ASSERT_EQ(aborts.size(), 1U);
    EXPECT_EQ(aborts[0].arguments, std::vector<double>{kHandle});
    EXPECT_TRUE(m_log.Has(CDeviceLibrarySpectrumAnalyzer::kDeviceSweepEndedLogLine));
    // A sweep already aborted is not aborted a second time here.
    m_driver.EndSweepLeftRunning();
    EXPECT_EQ(CallsNamed("bbAbort").size(), 1U) << "ended once";
    EXPECT_EQ(m_prompt->Texts(), std::vector<std::string>{});

    // A requested std::stop_source cannot be un-requested, so the setup gets a fresh one.
    m_setup.m_stop = std::stop_source();
    // An empty script leaves the fetch to the fake's default, which the success below shows is not
    // pending.
    FakeBbApi::Script().Script("bbFetchTrace_32f", {});
    FakeBbApi::Script().ClearCalls();
    ASSERT_TRUE(m_driver.SweepAndWait());
    EXPECT_EQ(CallsNamed("bbInitiate").size(), 1U) << "the device started anew";
    EXPECT_NE(m_driver.QueryScan(), nullptr);
    m_driver.EndSweepLeftRunning();
    EXPECT_TRUE(CallsNamed("bbAbort").empty()) << "the trace was taken: no sweep left running";
}

TEST_F(CSpectrumAnalyzerBB60Test, AFailedPushIsRepeatedOnTheNextSweep) {
    // Only the level push fails. The sweep stops before any fetch and the configuration stays
    // marked changed.
    FakeBbApi::Script().Script("bbConfigureLevel", {-3});
    FakeBbApi::SetErrorText(-3, nullptr); // no text from the library reads as empty
    EXPECT_FALSE(m_driver.SweepAndWait());
    EXPECT_EQ(m_prompt->Texts(), (std::vector<std::string>{"There was an error in the BB60A/C driver: "}));
    EXPECT_TRUE(m_driver.IsConfigurationChanged());
    EXPECT_TRUE(CallsNamed("bbFetchTrace_32f").empty());

    FakeBbApi::Script().ClearCalls();
    // Because the configuration is still marked changed, the whole push runs again from the
    // acquisition call, and the trace is fetched.
    EXPECT_TRUE(m_driver.SweepAndWait());
    EXPECT_EQ(CallsNamed("bbConfigureAcquisition").size(), 1U);
    EXPECT_EQ(CallsNamed("bbFetchTrace_32f").size(), 1U);
    EXPECT_NE(m_driver.QueryScan(), nullptr);
}

TEST_F(CSpectrumAnalyzerBB60Test, TraceLengthsOutsideTheEnginesBufferGiveNoTrace) {
    ASSERT_TRUE(m_driver.SweepAndWait());
    for (const int32_t length : {-1, 0, CSpectrumAnalyzer::kMaxTracePoints + 1}) {
        SCOPED_TRACE(length);
        FakeBbApi::SetTraceInfo(length, 1000.0, 1.0e6);
        FakeBbApi::Script().ClearCalls();
        // Changing the centre frequency forces a push and a fresh trace-info query on each sweep.
        // Without it the sweep would only fetch and would never see the new length.
        m_driver.SetCenterFrequency(200.0F);
        EXPECT_FALSE(m_driver.SweepAndWait());
        EXPECT_TRUE(CallsNamed("bbFetchTrace_32f").empty());
        EXPECT_EQ(m_driver.QueryScan(), nullptr);
        // The earlier good trace is not kept: the peak falls back to the -10000 sentinel.
        ASSERT_TRUE(m_driver.MarkPeak());
        EXPECT_FLOAT_EQ(m_driver.ReadPeakAmplitude(), -10000.0F);
    }
    // The largest trace the engine holds is fetched whole.
    FakeBbApi::SetTraceInfo(CSpectrumAnalyzer::kMaxTracePoints, 1.0, 0.0);
    FakeBbApi::SetTrace(std::vector<float>(CSpectrumAnalyzer::kMaxTracePoints, -7.0F));
    ASSERT_TRUE(m_driver.SweepAndWait());
    const float* trace = m_driver.QueryScan();
    ASSERT_NE(trace, nullptr);
    EXPECT_FLOAT_EQ(trace[CSpectrumAnalyzer::kMaxTracePoints - 1], 100.0F);
}

// No fixture, so no connection exists. A null connection is accepted but leaves the driver
// unbound. Every later call fails or returns its empty value (-1 points, empty identity), and no
// library call is made.
TEST(CSpectrumAnalyzerBB60Unbound, WithoutADeviceNothingIsCalledAndTheSweepFails) {
    FakeBbApi::Reset();
    CSpectrumAnalyzerBB60 driver;
    EXPECT_TRUE(driver.FindVisaConnection(nullptr, 106));
    EXPECT_FALSE(driver.OpenConnection("USB"));
    EXPECT_FALSE(driver.SweepAndWait());
    EXPECT_EQ(driver.ReadSweepPoints(), -1);
    EXPECT_EQ(driver.QueryScan(), nullptr);
    EXPECT_EQ(driver.QueryIdentity(), "");
    EXPECT_TRUE(FakeBbApi::Script().Calls().empty());
}

} // namespace
} // namespace orv::test
