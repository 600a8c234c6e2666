/*
 * Checks how SetupScan connects and lets go of the analyser and the scanner through the device
 * manager it creates, with the no-analyser switch on. The fixture sets the switch, resets the
 * no-scanner fallback, creates the manager and removes the makers of the three hardware scanners;
 * its destructor puts the switches back. The tests check that the set-up and the manager point at
 * the same connection and devices, that a release is refused while a scan runs and a reconnect
 * works after it, that a failed scanner connect leaves none, and that nothing connects without a
 * manager.
 */
#include "engine/SetupScan.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CInstrumentInfo.h"
#include "analyzers/CVisaConnection.h"
#include "analyzers/drivers/none/CSpectrumAnalyzerNone.h"
#include "core/NoScannerFallback.h"
#include "core/QAnalyzerOptions.h"
#include "engine/CDeviceManager.h"
#include "engine/scanners/CNoScannerBoard.h"
#include "platform/clock/FakeClock.h"
#include "tests/engine/support/EngineTestScopes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orv {
namespace {

// No analyser and no scanner: the program started with "-NoSA" and only the no-scanner driver answers.
class SetupScanConnectTest : public ::testing::Test {
protected:
    // m_clock is declared before m_clockInstall, so it exists when the install takes it; the body
    // runs only after every member, m_setup included, is built.
    SetupScanConnectTest() : m_clockInstall(m_clock) {
        GetInstrumentInfo().BuildSupportedAnalyzerTable();
        SetNoAnalyzerSwitch(true);
        ResetNoScannerFallback();
        CDeviceManager* manager = m_setup.CreateDeviceManager();
        for (const eProbeType type :
             {eProbeType::UsbScannerBoard, eProbeType::RobotArm, eProbeType::ExternalAdapter}) {
            manager->SetScannerMaker(type, nullptr);
        }
    }
    ~SetupScanConnectTest() override {
        ResetNoScannerFallback();
        SetNoAnalyzerSwitch(false);
    }

    // Declared before m_setup, so the folder and the environment scopes are built before it and
    // end after it.
    test::TemporaryUserDataFolder m_folder{"orv-setup-connect"};
    FakeClock m_clock;
    ScopedClockInstall m_clockInstall;
    test::ScopedEnvironment m_libraries{"ORV_VISA_LIBRARIES", ""};
    test::ScopedEnvironment m_resources{"ORV_VISA_RESOURCES", ""};
    SetupScan m_setup;
};

TEST_F(SetupScanConnectTest, ThePlaceholderAnalyserAndTheNoScannerDriverAreKept) {
    CDeviceManager* const manager = m_setup.GetDeviceManager();
    ASSERT_NE(manager, nullptr);
    // Creating again hands back the same manager.
    EXPECT_EQ(m_setup.CreateDeviceManager(), manager);

    ASSERT_TRUE(m_setup.ConnectAnalyzer());
    EXPECT_EQ(m_setup.GetAnalyzerConnection(), manager->GetConnection());
    std::array<uint32_t, 4> words{900, 0, 0, 0};
    ASSERT_TRUE(manager->SetAnalyzerDriver(words));
    const auto* placeholder = dynamic_cast<const CSpectrumAnalyzerNone*>(manager->GetAnalyzer());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetSession(), CVisaConnection::kPlaceholderSession);

    ASSERT_TRUE(m_setup.ConnectScanner(eProbeType::NoScanner));
    EXPECT_EQ(m_setup.GetScanner(), manager->GetScanner());
    ASSERT_NE(dynamic_cast<CNoScannerBoard*>(m_setup.GetScanner()), nullptr);
    EXPECT_EQ(GetInstrumentInfo().GetProbeType(), eProbeType::NoScanner);
    EXPECT_EQ(QAnalyzerOptions().GetScannerId(), 255);
}

TEST_F(SetupScanConnectTest, ALetGoAnalyserIsSearchedAgainButNotWhileAScanRuns) {
    CDeviceManager* const manager = m_setup.GetDeviceManager();
    ASSERT_TRUE(m_setup.ConnectAnalyzer());
    std::array<uint32_t, 4> words{900, 0, 0, 0};
    ASSERT_TRUE(manager->SetAnalyzerDriver(words));
    // Gives the set-up the manager's analyser, so a release has one to drop.
    m_setup.SetAnalyzer(manager->GetAnalyzer());
    // A held connection is kept: connecting again is refused.
    EXPECT_FALSE(m_setup.ConnectAnalyzer());

    // While a scan runs the release is refused and keeps both the connection and the analyser.
    manager->SetScanRunning(true);
    EXPECT_FALSE(m_setup.ReleaseAnalyzer());
    EXPECT_NE(manager->GetConnection(), nullptr);
    EXPECT_NE(m_setup.GetAnalyzer(), nullptr);
    manager->SetScanRunning(false);

    ASSERT_TRUE(m_setup.ReleaseAnalyzer());
    EXPECT_EQ(manager->GetConnection(), nullptr);
    EXPECT_EQ(manager->GetAnalyzer(), nullptr);
    EXPECT_EQ(m_setup.GetAnalyzer(), nullptr);
    EXPECT_EQ(m_setup.GetAnalyzerConnection(), nullptr);
    ASSERT_TRUE(m_setup.ConnectAnalyzer());
    EXPECT_EQ(m_setup.GetAnalyzerConnection(), manager->GetConnection());
    ASSERT_TRUE(manager->SetAnalyzerDriver(words));
    EXPECT_NE(manager->GetAnalyzer(), nullptr);
}

TEST_F(SetupScanConnectTest, AFailedScannerConnectLeavesNoScannerInUse) {
    ASSERT_TRUE(m_setup.ConnectScanner(eProbeType::NoScanner));
    ASSERT_NE(m_setup.GetScanner(), nullptr);

    // Without the fallback the USB board, which has no maker, cannot connect.
    ClearNoScannerFallback();
    EXPECT_FALSE(m_setup.ConnectScanner(eProbeType::UsbScannerBoard));
    // The old scanner is gone; the set-up never keeps a pointer to it.
    EXPECT_EQ(m_setup.GetScanner(), nullptr);
    EXPECT_EQ(m_setup.GetDeviceManager()->GetScanner(), nullptr);
}

TEST(SetupScanConnect, WithoutADeviceManagerNothingConnects) {
    SetupScan setup;
    EXPECT_FALSE(setup.ConnectAnalyzer());
    EXPECT_FALSE(setup.ConnectScanner(eProbeType::NoScanner));
    EXPECT_FALSE(setup.ReleaseAnalyzer());
    EXPECT_EQ(setup.GetScanner(), nullptr);
}

} // namespace
} // namespace orv
