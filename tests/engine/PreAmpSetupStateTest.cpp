// The pre-amplifier state the engine puts in the set-up reply, read as the engine reads it (the
// device manager, through the analyser's base), after each driver that reads the state back switched
// it on against the simulated analyser: the instrument's word, not the wish, and nothing of a reply
// that is no whole state.

#include "engine/CDeviceManager.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CInstrumentInfo.h"
#include "analyzers/CSpectrumAnalyzer.h"
#include "platform/clock/FakeClock.h"
#include "tests/engine/support/EngineTestScopes.h"
#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace orv {
namespace {

class PreAmpSetupStateTest : public ::testing::Test {
protected:
    PreAmpSetupStateTest() : m_clockInstall(m_clock) {
        GetInstrumentInfo().BuildSupportedAnalyzerTable();
        SetNoAnalyzerSwitch(false);
        m_sim.AddResource("A");
        m_resources.emplace("ORV_VISA_RESOURCES", m_sim.ResourceName("A") + ";");
    }

    test::TemporaryUserDataFolder m_folder{"orv-preamp-state"};
    FakeClock m_clock;
    ScopedClockInstall m_clockInstall;
    test::ScopedEnvironment m_libraries{"ORV_VISA_LIBRARIES", std::string()};
    std::optional<test::ScopedEnvironment> m_resources;
    test::ScpiSimulatorProcess m_sim;
};

TEST_F(PreAmpSetupStateTest, TheSetupReplyCarriesTheStateTheInstrumentReported) {
    struct Driver {
        const char* name;
        int32_t code;
        std::string identity;
        const char* commandSet;
        const char* stateQuery; // as the simulator logs it
    };
    const auto keysight = [](const char* model) {
        return std::string("Keysight Technologies,") + model + ",MY55150123,A.14.16";
    };
    const Driver drivers[] = {
        {"N9000A", 27, keysight("N9000A"), "xseries", ":POW:GAIN:STAT?;"},
        {"N9000B", 50, keysight("N9000B"), "xseries", ":POW:GAIN:STAT?;"},
        {"N9010A", 25, keysight("N9010A"), "xseries", ":POW:GAIN:STAT?;"},
        {"N9010B", 24, keysight("N9010B"), "xseries", ":POW:GAIN:STAT?;"},
        {"N9040B", 44, keysight("N9040B"), "xseries", ":POW:GAIN:STAT?;"},
        {"N9320B", 69, keysight("N9320B"), "n9320b", ":POW:GAIN:STAT?;"},
        {"N9324C", 70, keysight("N9324C"), "n9324c", ":POW:GAIN:STAT?;"},
        {"DSA", 52, "RIGOL TECHNOLOGIES,DSA875,DSA8A123400001,00.01.19", "rigol",
         ":SENSe:POWer:RF:GAIN:STATe?"},
        {"FSW", 41, "Rohde&Schwarz,FSW-8,100123/006,1.60", "rs", ":INP:GAIN:STAT?;"},
    };
    struct Reply {
        const char* bytes; // empty: the instrument's own
        bool switched;
        uint8_t reported;
    };
    const Reply replies[] = {{"", true, 1}, {"0\n", true, 0}, {"1xyz\n", false, 0}, {"", true, 1}};
    for (const Driver& d : drivers) {
        SCOPED_TRACE(d.name);
        m_sim.SetIdentity("A", d.identity);
        m_sim.SetCommandSet("A", d.commandSet);
        CDeviceManager manager;
        ASSERT_TRUE(manager.ConnectVisa());
        std::array<uint32_t, 4> words{static_cast<uint32_t>(d.code), 0, 0, 0};
        ASSERT_TRUE(manager.SetAnalyzerDriver(words));
        CSpectrumAnalyzer* analyzer = manager.GetAnalyzer();
        ASSERT_NE(analyzer, nullptr);
        for (const Reply& r : replies) {
            SCOPED_TRACE(r.bytes);
            m_sim.SetReply("A", d.stateQuery, r.bytes);
            // As the set-up sequence switches it: the wish first, then the switch.
            analyzer->SetPreAmpState(1);
            analyzer->SetCommandValid(true);
            EXPECT_EQ(analyzer->SetPreAmp(true), r.switched);
            EXPECT_EQ(manager.GetAnalyzerSetupState().preAmpOn, r.reported);
        }
    }
}

} // namespace
} // namespace orv
