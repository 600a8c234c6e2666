/*
 * Checks that the device manager's driver command with code 1 binds the generic analyser driver
 * only while the apply source it is given returns true. The fixture builds the supported analyser
 * table and starts one simulated SCPI resource with a real analyser identity. That resource is
 * listed in the VISA resource variable, so ConnectVisa finds it.
 */
#include "engine/CDeviceManager.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CInstrumentInfo.h"
#include "analyzers/drivers/generic/CSpectrumAnalyzerGeneric.h"
#include "platform/clock/FakeClock.h"
#include "tests/engine/support/EngineTestScopes.h"
#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace orv {
namespace {

// No supported row names the generic driver, so its check looks for the catch-all row's key, which
// a real analyser's identity does not carry: the driver binds only while a change is applied.
class GenericDriverSwitchTest : public ::testing::Test {
protected:
    GenericDriverSwitchTest() : m_clockInstall(m_clock) {
        GetInstrumentInfo().BuildSupportedAnalyzerTable();
        SetNoAnalyzerSwitch(false);
        m_sim.AddResource("A");
        m_sim.SetIdentity("A", "Rohde&Schwarz,FSV-7,101234/007,2.30");
        // The optional is emplaced here because m_sim is declared after it, so m_sim's resource
        // name does not yet exist when the members are initialised.
        m_resources.emplace("ORV_VISA_RESOURCES", m_sim.ResourceName("A") + ";");
    }
    test::TemporaryUserDataFolder m_folder{"orv-generic-switch"};
    FakeClock m_clock;
    ScopedClockInstall m_clockInstall;
    test::ScopedEnvironment m_libraries{"ORV_VISA_LIBRARIES", std::string()};
    std::optional<test::ScopedEnvironment> m_resources;
    test::ScpiSimulatorProcess m_sim;
};

TEST_F(GenericDriverSwitchTest, CodeOneBindsOnlyUnderTheApplyFlag) {
    CDeviceManager manager;
    ASSERT_TRUE(manager.ConnectVisa());
    bool applying = false;
    // The lambda reads the local by reference, so setting it true below changes what the manager
    // sees.
    manager.SetDriverChangeApplySource([&applying] { return applying; });

    std::array<uint32_t, 4> words{1, 0, 0, 0};
    EXPECT_FALSE(manager.SetAnalyzerDriver(words));
    // When the code is refused, the reply's first word becomes all ones and no driver is bound.
    EXPECT_EQ(words[0], static_cast<uint32_t>(-1));
    EXPECT_EQ(manager.GetAnalyzer(), nullptr);

    applying = true;
    words = {1, 0, 0, 0};
    ASSERT_TRUE(manager.SetAnalyzerDriver(words));
    EXPECT_EQ(words[0], 1U);
    const auto* generic = dynamic_cast<const CSpectrumAnalyzerGeneric*>(manager.GetAnalyzer());
    ASSERT_NE(generic, nullptr);
    EXPECT_NE(generic->GetSession(), visa::kNoSession);
}

} // namespace
} // namespace orv
