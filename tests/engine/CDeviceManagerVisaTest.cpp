#include "engine/CDeviceManager.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CInstrumentInfo.h"
#include "analyzers/CVisaConnection.h"
#include "engine/CEngineDevices.h"
#include "engine/SetupScan.h"
#include "platform/clock/FakeClock.h"
#include "tests/engine/support/EngineTestScopes.h"
#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orv {
namespace {

// The simulated analyser behind the built-in VISA layer, with a per-user folder of the test's own.
class DeviceManagerVisaTest : public ::testing::Test {
protected:
    DeviceManagerVisaTest() : m_clockInstall(m_clock) {
        GetInstrumentInfo().BuildSupportedAnalyzerTable();
        SetNoAnalyzerSwitch(false);
        m_sim.AddResource("A");
        m_sim.SetIdentity("A", kIdentity);
        m_resources.emplace("ORV_VISA_RESOURCES", m_sim.ResourceName("A") + ";");
    }
    static constexpr const char* kIdentity = "Rohde&Schwarz,FSV-7,101234/007,2.30";

    test::TemporaryUserDataFolder m_folder{"orv-device-manager"};
    FakeClock m_clock;
    ScopedClockInstall m_clockInstall;
    test::ScopedEnvironment m_libraries{"ORV_VISA_LIBRARIES", std::string()};
    std::optional<test::ScopedEnvironment> m_resources;
    test::ScpiSimulatorProcess m_sim;
};

TEST_F(DeviceManagerVisaTest, ConnectsTheSimulatedAnalyserAndKeepsItOnASecondConnect) {
    CDeviceManager manager;
    ASSERT_TRUE(manager.ConnectVisa());
    auto* const connection = dynamic_cast<CVisaConnection*>(manager.GetConnection());
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetIdentityText(), kIdentity);

    // The identity names exactly the row of a supported analyser.
    bool matched = false;
    for (const _SupportedAnalyzerInfo& row : GetInstrumentInfo().GetSupportedAnalyzers()) {
        if (!row.m_MatchKey.empty() &&
            connection->GetIdentityText().find(row.m_MatchKey) != std::string::npos) {
            matched = true;
        }
    }
    EXPECT_TRUE(matched);

    m_sim.ClearCommands("A");
    EXPECT_FALSE(manager.ConnectVisa());
    EXPECT_EQ(manager.GetConnection(), connection);
    EXPECT_NE(connection->GetSession(), visa::kNoSession);
    // The held connection was not disturbed by a second search.
    EXPECT_TRUE(m_sim.Commands("A").empty());
}

class SilentReporter final : public CSetupStepReporter {
public:
    bool SendSetupStep(uint16_t /*step*/, uint16_t /*stepCount*/, std::string_view /*text*/) override {
        return true;
    }
};

// The analyser closes its connection between two set-ups. The next set-up fails as one the driver
// has told about (the client shows no box of its own): the loss is the connection thread's to tell,
// in its one box. A run that the loss ended tells it in its error box instead: the loss is then
// marked as told, and the connection thread shows none.
TEST_F(DeviceManagerVisaTest, ASetUpEndedByAClosedConnectionLeavesTheLossToOneBox) {
    SetupScan setup;
    CDeviceManager* manager = setup.CreateDeviceManager();
    ASSERT_TRUE(setup.ConnectAnalyzer());
    std::array<uint32_t, 4> words{38, 0, 0, 0};
    ASSERT_TRUE(manager->SetAnalyzerDriver(words));
    SetupScanValues values;
    values.scanType = 99;
    values.rbw = 0.1F;
    values.centerFrequency = 50.0F;
    values.span = 10.0F;
    values.referenceLevel = 70.0F;
    setup.ApplySetup(values);
    EXPECT_EQ(manager->GetAnalyzerLoss(), AnalyzerLoss::None);

    m_sim.DropConnections("A");
    SilentReporter reporter;
    EXPECT_FALSE(manager->SetupInstrument(setup, reporter));
    EXPECT_EQ(setup.GetFailureCode(), SetupScan::kFailureDriverReported);
    EXPECT_EQ(manager->GetAnalyzerLoss(), AnalyzerLoss::ConnectionClosed);
    EXPECT_FALSE(manager->WasAnalyzerLossTold());
    manager->MarkAnalyzerLossTold();
    EXPECT_TRUE(manager->WasAnalyzerLossTold());
    // Let go and connected again, the new connection owes nothing and has told nothing.
    ASSERT_TRUE(setup.ReleaseAnalyzer());
    ASSERT_TRUE(setup.ConnectAnalyzer());
    ASSERT_TRUE(manager->SetAnalyzerDriver(words));
    EXPECT_EQ(manager->GetAnalyzerLoss(), AnalyzerLoss::None);
    EXPECT_FALSE(manager->WasAnalyzerLossTold());
}

} // namespace
} // namespace orv
