// The Tektronix RSA driver over the fake RSA_API library: the calls that go at once, the clamped
// span and RBW, the push in its order, the trace read and the status boxes.

#include "analyzers/drivers/tektronix/CSpectrumAnalyzerTekRSA.h"
#include "analyzers/CTekRSAConnection.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/analyzers/support/AnalyzerTestFixtures.h"
#include "tests/sim/devicelib/FakeRsaApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace orv::test {
namespace {

using sim::FakeRsaApi;

// Copies the whole call log from the fake and keeps only the calls with this name, in the order
// they were made. The result is empty when no such call was made, so indexing it with [0] assumes
// at least one call.
std::vector<sim::FakeCall> CallsNamed(const std::string& name) {
    std::vector<sim::FakeCall> calls = FakeRsaApi::Script().Calls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [&name](const sim::FakeCall& call) { return call.name != name; }),
                calls.end());
    return calls;
}

// Each test starts with the fake device already found and bound as driver 107, with a scan set-up
// attached and the call log emptied, so the counts in a test cover only the calls that test makes.
class CSpectrumAnalyzerTekRSATest : public ::testing::Test {
protected:
    CSpectrumAnalyzerTekRSATest() {
        FakeRsaApi::Reset();
        CTekRSAConnection::ResetRunWarnings();
        // A single fake device. DetectAndConnect below needs it to succeed.
        FakeRsaApi::SetDevices({{7, "B010203", "RSA306B"}});
        // Span runs from 100 Hz to 40 MHz and RBW from 10 Hz to 10 MHz. In the driver's MHz these
        // are 0.0001 to 40 for span and 0.00001 to 10 for RBW.
        FakeRsaApi::SetLimits({.maxSpan = 40e6, .minSpan = 100.0, .maxRbw = 10e6, .minRbw = 10.0});
        // A trace of 4 points starting at 99 MHz, 0.5 MHz apart, so point i lies at 99 + 0.5·i
        // MHz.
        FakeRsaApi::SetTraceShape(4, 99e6, 0.5e6);
        // Values are in dBm. The driver hands them back in dBµV by adding 107, so -30 becomes 77,
        // -10 becomes 97 and -90 becomes 17.
        FakeRsaApi::SetTrace({-30.0F, -10.0F, -10.0F, -90.0F});
        m_connection = std::make_unique<CTekRSAConnection>();
        EXPECT_TRUE(m_connection->DetectAndConnect());
        EXPECT_TRUE(m_driver.FindVisaConnection(m_connection.get(), 107));
        m_driver.SetScanSetup(&m_setup);
        // Drops the calls made by the connect and the bind, so they are not counted in the tests.
        FakeRsaApi::Script().ClearCalls();
    }

    // Members are built in declaration order before the constructor body runs. The library list
    // therefore already points at the fake when the constructor creates the connection.
    ScopedEnvironment m_names{"ORV_RSA_API_LIBRARIES", ORV_FAKE_RSA_API_PATH};
    // The installed scripted prompt records each status box's text in Texts instead of showing it.
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall m_promptInstall{m_prompt};
    AnalyzerLogLines m_log;
    FakeAnalyzerScanSetup m_setup;
    std::unique_ptr<CTekRSAConnection> m_connection;
    CSpectrumAnalyzerTekRSA m_driver;
};

TEST_F(CSpectrumAnalyzerTekRSATest, PresetPreAmplifierAndAttenuatorGoAtOnce) {
    EXPECT_EQ(m_driver.QueryIdentity(), "Tektronix,RSA500,SERIAL,0");
    EXPECT_TRUE(m_driver.OpenConnection("USB"));
    ASSERT_TRUE(m_driver.SetupSpectrumAnalyzer());
    ASSERT_TRUE(m_driver.SetPreAmp(true));
    ASSERT_TRUE(m_driver.SetAttenuation(12.5F));
    const std::vector<sim::FakeCall> calls = FakeRsaApi::Script().Calls();
    // Exactly four calls: each of these setters reaches the library at once, without waiting for a
    // sweep.
    ASSERT_EQ(calls.size(), 4U);
    EXPECT_EQ(calls[0].name, "CONFIG_Preset");
    EXPECT_EQ(calls[1].name, "SPECTRUM_SetDefault");
    EXPECT_EQ(calls[2].name, "CONFIG_SetRFPreampEnable");
    // The preamp flag goes through as 1.
    EXPECT_EQ(calls[2].arguments, (std::vector<double>{1}));
    EXPECT_EQ(calls[3].name, "CONFIG_SetRFAttenuator");
    EXPECT_EQ(calls[3].arguments, (std::vector<double>{12.5}));
    ASSERT_TRUE(m_driver.SetMarkerCount(true));
    EXPECT_TRUE(m_driver.IsMarkerCounterOn());
}

TEST_F(CSpectrumAnalyzerTekRSATest, SpanAndRbwAreClampedToTheDevicesLimits) {
    struct Case {
        bool span;
        float asked;
        float recorded;
    };
    // Traced against the limits: a 10 Hz span rises to 100 Hz (0.0001), a 100 MHz span falls to
    // 40, a 1 Hz RBW rises to 10 Hz (0.00001), and a 20 MHz RBW falls to 10. Values inside the
    // range are kept.
    const std::vector<Case> cases{
        {true, 0.00001F, 0.0001F},    {true, 100.0F, 40.0F}, {true, 5.0F, 5.0F},
        {false, 0.000001F, 0.00001F}, {false, 20.0F, 10.0F}, {false, 0.1F, 0.1F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        ASSERT_TRUE(c.span ? m_driver.SetSpan(c.asked) : m_driver.SetResolution(c.asked));
        EXPECT_FLOAT_EQ(c.span ? m_driver.ReadSpan() : m_driver.ReadResolution(), c.recorded);
    }
    // Limits that cannot be read leave the value as asked.
    FakeRsaApi::Script().Script("SPECTRUM_GetLimits", {-2});
    // With the limits read failing, 1000 MHz is far above the 40 MHz maximum yet is kept as asked.
    ASSERT_TRUE(m_driver.SetSpan(1000.0F));
    EXPECT_FLOAT_EQ(m_driver.ReadSpan(), 1000.0F);
    EXPECT_TRUE(m_log.Has("The Tektronix device's spectrum limits could not be read (status -2)."));
    // A failed limits read is only logged; it raises no box.
    EXPECT_TRUE(m_prompt->Texts().empty());
}

TEST_F(CSpectrumAnalyzerTekRSATest, TheSweepPushesInOrderAndTheTraceComesBackInDbuv) {
    m_driver.SetCenterFrequency(100.0F);
    m_driver.SetReferenceLevel(0.0F);
    m_driver.SetSpan(2.0F);
    m_driver.SetResolution(0.01F);
    // The setters may have sent nothing yet. Clearing here makes the log below hold exactly the
    // push made by the sweep.
    FakeRsaApi::Script().ClearCalls();
    ASSERT_TRUE(m_driver.SweepAndWait());
    // The push stops the device, presets, and sets center and reference. It then reads, modifies
    // and writes the spectrum settings, reads them back, and only then runs and acquires.
    EXPECT_EQ(FakeRsaApi::Script().Names(),
              (std::vector<std::string>{"DEVICE_Stop", "CONFIG_Preset", "SPECTRUM_SetEnable",
                                        "CONFIG_SetCenterFreq", "CONFIG_SetReferenceLevel",
                                        "SPECTRUM_SetDefault", "SPECTRUM_GetSettings", "SPECTRUM_SetSettings",
                                        "SPECTRUM_GetSettings", "DEVICE_Run", "SPECTRUM_AcquireTrace"}));
    EXPECT_EQ(CallsNamed("SPECTRUM_SetEnable")[0].arguments, (std::vector<double>{1}));
    EXPECT_EQ(CallsNamed("CONFIG_SetCenterFreq")[0].arguments, (std::vector<double>{100e6}));
    // A 0 dBµV reference level is sent as 0 − 107 = -107 dBm.
    EXPECT_EQ(CallsNamed("CONFIG_SetReferenceLevel")[0].arguments, (std::vector<double>{-107.0}));
    const std::vector<double> settings = CallsNamed("SPECTRUM_SetSettings")[0].arguments;
    EXPECT_DOUBLE_EQ(settings[0], 2e6);
    // Compared against the widened float, because 0.01F is not exactly 0.01.
    EXPECT_DOUBLE_EQ(settings[1], static_cast<double>(0.01F) * 1e6);
    EXPECT_EQ(settings[2], 0.0);
    // The point count comes from the settings read back after the write, which match the fake's
    // 4-point shape.
    EXPECT_EQ(m_driver.ReadSweepPoints(), 4);

    FakeRsaApi::Script().ClearCalls();
    const float* trace = m_driver.QueryScan();
    ASSERT_NE(trace, nullptr);
    // Each value is the fake's dBm value plus 107: -30, -10, -10, -90 give 77, 97, 97, 17.
    EXPECT_EQ(std::vector<float>(trace, trace + 4), (std::vector<float>{77.0F, 97.0F, 97.0F, 17.0F}));
    EXPECT_EQ(CallsNamed("SPECTRUM_WaitForTraceReady")[0].arguments,
              (std::vector<double>{CSpectrumAnalyzerTekRSA::kTraceReadySliceMs}));
    // The read asks for the 4 points the sweep reported.
    EXPECT_EQ(CallsNamed("SPECTRUM_GetTrace")[0].arguments, (std::vector<double>{0, 4}));
    ASSERT_TRUE(m_driver.MarkPeak());
    // Points 1 and 2 tie at 97. The marker sits at point 1, 99 + 1 × 0.5 = 99.5 MHz, so the lower
    // index wins the tie.
    EXPECT_FLOAT_EQ(m_driver.ReadMarkerFrequency(1), 99.5F);
    EXPECT_FLOAT_EQ(m_driver.ReadPeakAmplitude(), 97.0F);

    // Unchanged: the next sweep only acquires.
    FakeRsaApi::Script().ClearCalls();
    ASSERT_TRUE(m_driver.SweepAndWait());
    // Settings unchanged since the last push, so nothing is sent again.
    EXPECT_EQ(FakeRsaApi::Script().Names(), (std::vector<std::string>{"SPECTRUM_AcquireTrace"}));
}

TEST_F(CSpectrumAnalyzerTekRSATest, StatusesShowTheirBoxes) {
    // The two statuses are answered to the next two preamp calls in turn. Status 101 raises the
    // connection-lost box and status 17 raises the unknown-error box.
    FakeRsaApi::Script().Script("CONFIG_SetRFPreampEnable", {101, 17});
    EXPECT_FALSE(m_driver.SetPreAmp(false));
    EXPECT_FALSE(m_driver.SetPreAmp(false));
    EXPECT_EQ(m_prompt->Texts(), (std::vector<std::string>{CSpectrumAnalyzerTekRSA::kConnectionLostText,
                                                           CSpectrumAnalyzerTekRSA::kUnknownErrorText}));
    EXPECT_EQ(std::string(CSpectrumAnalyzerTekRSA::kConnectionLostText),
              "Connection to the Tektronix has been lost!");
    EXPECT_EQ(std::string(CSpectrumAnalyzerTekRSA::kUnknownErrorText),
              "The Tektronix driver encountered an unknown error.");
}

TEST_F(CSpectrumAnalyzerTekRSATest, AFailedPushCallFailsTheSweepAndIsRepeated) {
    FakeRsaApi::Script().Script("CONFIG_SetCenterFreq", {101});
    // Only one failure is scripted, so later center-frequency calls succeed.
    EXPECT_FALSE(m_driver.SweepAndWait());
    EXPECT_TRUE(CallsNamed("SPECTRUM_AcquireTrace").empty());
    // The rest of the push still ran, in its order, as the device expects.
    EXPECT_EQ(CallsNamed("DEVICE_Run").size(), 1U);
    EXPECT_EQ(m_prompt->Texts(), (std::vector<std::string>{CSpectrumAnalyzerTekRSA::kConnectionLostText}));
    // The configuration stays marked changed, so the next sweep repeats the whole push, not only
    // the acquire.
    EXPECT_TRUE(m_driver.IsConfigurationChanged());
    // With no acquire made, no trace is returned.
    EXPECT_EQ(m_driver.QueryScan(), nullptr);

    FakeRsaApi::Script().ClearCalls();
    EXPECT_TRUE(m_driver.SweepAndWait());
    EXPECT_EQ(CallsNamed("CONFIG_SetCenterFreq").size(), 1U);
    EXPECT_EQ(CallsNamed("SPECTRUM_AcquireTrace").size(), 1U);
}

TEST_F(CSpectrumAnalyzerTekRSATest, ATraceNotReadyOrOfAnotherLengthIsNoTrace) {
    EXPECT_EQ(m_driver.QueryScan(), nullptr); // no sweep yet
    ASSERT_TRUE(m_driver.SweepAndWait());
    ASSERT_NE(m_driver.QueryScan(), nullptr);

    FakeRsaApi::SetTraceReady(false);
    // Both flags are reset so that the asserts below see only this read's outcome.
    m_driver.SetQueryValid(true);
    m_driver.ClearFailureReason();
    FakeRsaApi::Script().ClearCalls();
    EXPECT_EQ(m_driver.QueryScan(), nullptr);
    EXPECT_FALSE(m_driver.IsQueryValid());
    // 5000 ms is kTraceReadyTimeoutMs. The text is logged and also kept as the failure reason.
    EXPECT_TRUE(m_log.Has("The Tektronix trace was not ready within 5000 ms."));
    EXPECT_EQ(m_driver.GetFailureReason(), "The Tektronix trace was not ready within 5000 ms.");
    // The wait went in slices that add up to its bound.
    EXPECT_EQ(CallsNamed("SPECTRUM_WaitForTraceReady").size(),
              static_cast<size_t>(CSpectrumAnalyzerTekRSA::kTraceReadyTimeoutMs /
                                  CSpectrumAnalyzerTekRSA::kTraceReadySliceMs));
    // The scan's stop ends the wait before its next slice.
    m_setup.m_stop.request_stop();
    FakeRsaApi::Script().ClearCalls();
    EXPECT_EQ(m_driver.QueryScan(), nullptr);
    EXPECT_TRUE(CallsNamed("SPECTRUM_WaitForTraceReady").empty());
    EXPECT_EQ(m_driver.GetFailureReason(), "The wait for the Tektronix trace was stopped.");
    // A stop already requested cannot be withdrawn, so a new source replaces it.
    m_setup.m_stop = std::stop_source();
    ASSERT_TRUE(m_driver.MarkPeak());
    EXPECT_FLOAT_EQ(m_driver.ReadPeakAmplitude(), -10000.0F);

    FakeRsaApi::SetTraceReady(true);
    // Lengths 3 and 5 both differ from the 4 points asked, and each read is refused. The log text
    // is checked for 3.
    for (const int32_t reported : {3, 5}) {
        SCOPED_TRACE(reported);
        FakeRsaApi::SetTrace({-1.0F, -2.0F, -3.0F}, reported);
        m_driver.SetQueryValid(true);
        EXPECT_EQ(m_driver.QueryScan(), nullptr);
        EXPECT_FALSE(m_driver.IsQueryValid());
    }
    EXPECT_TRUE(m_log.Has("The Tektronix device gave a trace of 3 points where 4 were asked."));

    // A failed read status: its box, no trace.
    FakeRsaApi::Script().Script("SPECTRUM_GetTrace", {101});
    // Status 101 from the read shows the connection-lost box and gives no trace.
    EXPECT_EQ(m_driver.QueryScan(), nullptr);
    EXPECT_EQ(m_prompt->Texts(), (std::vector<std::string>{CSpectrumAnalyzerTekRSA::kConnectionLostText}));
}

// A Stop while the trace is waited for ends the device's acquisition at once with the library's own
// stop (DEVICE_Stop), once; the next sweep starts the device anew (the whole push, DEVICE_Run) and its
// trace comes. Nothing is stopped where the trace was taken.
TEST_F(CSpectrumAnalyzerTekRSATest, AStopInTheTraceWaitEndsTheAcquisitionWithTheLibrarysStop) {
    ASSERT_TRUE(m_driver.SweepAndWait());
    FakeRsaApi::SetTraceReady(false);
    FakeRsaApi::Script().ClearCalls();
    m_setup.m_stop.request_stop();
    EXPECT_EQ(m_driver.QueryScan(), nullptr);
    // The stopped wait sends the library's stop and nothing else, not even one wait slice.
    EXPECT_EQ(FakeRsaApi::Script().Names(), std::vector<std::string>{"DEVICE_Stop"});
    EXPECT_TRUE(m_log.Has(CDeviceLibrarySpectrumAnalyzer::kDeviceSweepEndedLogLine));
    // Ended once: the run's end asks again and nothing more is sent.
    m_driver.EndSweepLeftRunning();
    // The stop is still counted once, so ending the run after the stop sends no second
    // DEVICE_Stop.
    EXPECT_EQ(CallsNamed("DEVICE_Stop").size(), 1U);
    EXPECT_EQ(m_prompt->Texts(), std::vector<std::string>{});

    m_setup.m_stop = std::stop_source();
    FakeRsaApi::SetTraceReady(true);
    FakeRsaApi::Script().ClearCalls();
    ASSERT_TRUE(m_driver.SweepAndWait());
    // The earlier stop left the device stopped, so this sweep runs the full push again.
    EXPECT_EQ(CallsNamed("DEVICE_Run").size(), 1U) << "the device started anew";
    EXPECT_NE(m_driver.QueryScan(), nullptr);
    FakeRsaApi::Script().ClearCalls();
    m_driver.EndSweepLeftRunning();
    // After a trace was read nothing is left running, so ending the run sends no stop.
    EXPECT_TRUE(CallsNamed("DEVICE_Stop").empty()) << "the trace was taken: no acquisition left running";
}

TEST_F(CSpectrumAnalyzerTekRSATest, TraceLengthsOutsideTheEnginesBufferGiveNoTrace) {
    // The three lengths cover negative, zero, and one point beyond the engine's buffer.
    for (const int32_t length : {-1, 0, CSpectrumAnalyzer::kMaxTracePoints + 1}) {
        SCOPED_TRACE(length);
        FakeRsaApi::SetTraceShape(length, 0.0, 1.0);
        // A new center each pass makes every sweep push again and read the new length back.
        m_driver.SetCenterFrequency(200.0F);
        ASSERT_TRUE(m_driver.SweepAndWait());
        FakeRsaApi::Script().ClearCalls();
        EXPECT_EQ(m_driver.QueryScan(), nullptr);
        // The read is refused before any trace is requested from the library.
        EXPECT_TRUE(CallsNamed("SPECTRUM_GetTrace").empty());
    }
}

TEST(CSpectrumAnalyzerTekRSAUnbound, WithoutADeviceNoCallIsMade) {
    // Empties the fake's log, which this test has no fixture to clear.
    FakeRsaApi::Reset();
    CSpectrumAnalyzerTekRSA driver;
    // A null connection is still accepted, but leaves the driver without a device.
    EXPECT_TRUE(driver.FindVisaConnection(nullptr, 107));
    EXPECT_FALSE(driver.OpenConnection("TCPIP0::1.2.3.4::5025::SOCKET"));
    EXPECT_FALSE(driver.SetupSpectrumAnalyzer());
    EXPECT_FALSE(driver.SweepAndWait());
    EXPECT_EQ(driver.QueryScan(), nullptr);
    EXPECT_TRUE(driver.SetSpan(3.0F));
    // The span is only stored. With no device, no limits are read and no clamp is applied.
    EXPECT_FLOAT_EQ(driver.ReadSpan(), 3.0F);
    // The inherited VISA operations find no entry points and fail without a call.
    EXPECT_FALSE(driver.QueryGatedSweep());
    // None of the operations above reached the library.
    EXPECT_TRUE(FakeRsaApi::Script().Calls().empty());
}

} // namespace
} // namespace orv::test
