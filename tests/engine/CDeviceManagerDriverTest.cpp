/*
 * Exercises how the device manager switches analyser drivers over a connection double. A fixture
 * sets three things on the manager: a connection maker, a driver factory that builds journaling
 * doubles only for codes in a landed set, and an apply flag read at each switch. Each test sends a
 * four-word driver command through Switch and checks the reply word, the returned flag, the driver
 * held and the journal of makes, deletes and generation queries. The expected journals pin the
 * order of a switch: the held driver is deleted first, then the new one is made and, unless the
 * apply flag is set, checked against the connection. On refusal the previous model's driver is
 * made again.
 */
#include "engine/CDeviceManager.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CInstrumentInfo.h"
#include "analyzers/CSAConnection.h"
#include "analyzers/CSpectrumAnalyzer.h"
#include "analyzers/CVisaConnection.h"
#include "analyzers/drivers/none/CSpectrumAnalyzerNone.h"
#include "engine/AnalyzerFactoryTable.h"
#include "platform/clock/FakeClock.h"
#include "tests/engine/support/EngineTestScopes.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv {
namespace {

// The reply word the manager writes when no model is in effect: -1 cast to unsigned, so
// 0xFFFFFFFF.
constexpr uint32_t kNoCode = static_cast<uint32_t>(-1);

// What the driver doubles of one test did.
struct DriverJournal {
    std::set<int32_t> servedCodes; // the models whose driver reaches the connected analyser
    // Every make, delete and generation query in order, as "make N", "delete N" or "generation N";
    // tests compare the whole list.
    std::vector<std::string> events;
};

// A driver that finds its model on the connection when the journal says so.
class DriverDouble final : public CSpectrumAnalyzer {
public:
    // Logs its own construction so a test can see each time the factory was called.
    DriverDouble(int32_t code, DriverJournal& journal) : m_code(code), m_journal(journal) {
        m_journal.events.push_back("make " + std::to_string(code));
    }
    // Logs destruction so a test can tell a kept driver from one deleted and made again.
    ~DriverDouble() override { m_journal.events.push_back("delete " + std::to_string(m_code)); }

    // Keeps the connection it was offered whatever the answer, so tests can check the binding;
    // accepts only codes in the journal's served set as it stands at call time.
    bool FindVisaConnection(CSAConnection* connection, int32_t driverID) override {
        m_boundTo = connection;
        return m_journal.servedCodes.contains(driverID);
    }
    // Only logged; the tests expect it right after an accepted driver's "make".
    void QueryFirmwareGeneration() override {
        m_journal.events.push_back("generation " + std::to_string(m_code));
    }

    int32_t Code() const { return m_code; }
    CSAConnection* BoundTo() const { return m_boundTo; }

private:
    int32_t m_code;
    DriverJournal& m_journal;
    CSAConnection* m_boundTo = nullptr;
};

// A connection that always connects and has a fixed identity, so ConnectVisa succeeds without
// hardware.
class ConnectionDouble final : public CSAConnection {
public:
    std::string QueryIdentity() override { return "double"; }
    bool DetectAndConnect() override { return true; }
};

// The device manager over a connection double, making driver doubles for the codes whose class the
// table has a maker for or that the test lists as landed.
class DriverSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_manager.SetVisaConnectionMaker([] { return std::make_unique<ConnectionDouble>(); });
        ASSERT_TRUE(m_manager.ConnectVisa());
        // Any code outside m_landed gets nullptr, which is the "makes no driver" case; every
        // double writes to the fixture's one journal.
        m_manager.SetAnalyzerFactory([this](int32_t code) -> std::unique_ptr<CSpectrumAnalyzer> {
            if (!m_landed.contains(code)) {
                return nullptr;
            }
            return std::make_unique<DriverDouble>(code, m_journal);
        });
        // The lambda reads m_applying at each switch, so a test may set it after SetUp.
        m_manager.SetDriverChangeApplySource([this] { return m_applying; });
    }

    // Sends the driver command for `code`; returns the reply's first word.
    uint32_t Switch(int32_t code, bool& result) {
        // Only the first word carries the code; the manager overwrites it with the code now in
        // effect, or kNoCode.
        std::array<uint32_t, 4> words{static_cast<uint32_t>(code), 0, 0, 0};
        result = m_manager.SetAnalyzerDriver(words);
        return words[0];
    }

    // nullptr both when no analyser is held and when the held one is not a double.
    const DriverDouble* Driver() const { return dynamic_cast<const DriverDouble*>(m_manager.GetAnalyzer()); }

    DriverJournal m_journal;
    // 16 and 5 lie outside this set, so the factory makes nothing for them.
    std::set<int32_t> m_landed{26, 27, 41};
    bool m_applying = false;
    // Declared last, so it is destroyed before the journal and landed set that its factory lambda
    // and the doubles' destructors use.
    CDeviceManager m_manager;
};

TEST_F(DriverSwitchTest, AnAcceptedDriverIsBoundAndAskedForItsGeneration) {
    // Only 27 passes the driver's connection check.
    m_journal.servedCodes = {27};
    bool result = false;
    EXPECT_EQ(Switch(27, result), 27U);
    EXPECT_TRUE(result);
    ASSERT_NE(Driver(), nullptr);
    EXPECT_EQ(Driver()->Code(), 27);
    EXPECT_EQ(Driver()->BoundTo(), m_manager.GetConnection());
    EXPECT_EQ(m_manager.GetModelCode(), 27);
    // No delete comes first, because there was no driver to drop before the first switch.
    EXPECT_EQ(m_journal.events, (std::vector<std::string>{"make 27", "generation 27"}));
}

TEST_F(DriverSwitchTest, ARefusedDriverGivesWayToThePreviousModel) {
    m_journal.servedCodes = {41};
    bool result = false;
    ASSERT_EQ(Switch(41, result), 41U);
    // Drops the events of the setup switch so the loop's journals start from the refusal.
    m_journal.events.clear();

    // 26 does not reach the analyser, 16 makes no driver, 5's class has not landed: each is refused
    // and the previous model's driver is made again.
    for (const int32_t refused : {26, 16, 5}) {
        SCOPED_TRACE(refused);
        m_journal.events.clear();
        // The reply names the restored model, not the refused code, and the result is true because
        // a driver is in place again.
        EXPECT_EQ(Switch(refused, result), 41U);
        EXPECT_TRUE(result);
        ASSERT_NE(Driver(), nullptr);
        EXPECT_EQ(Driver()->Code(), 41);
        EXPECT_EQ(Driver()->BoundTo(), m_manager.GetConnection());
        EXPECT_EQ(m_manager.GetModelCode(), 41);
        std::vector<std::string> expected{"delete 41"};
        // Only a landed code reaches a made driver, so only 26 adds a make and delete of its own;
        // for 16 and 5 the journal goes straight from deleting 41 to making it again.
        if (m_landed.contains(refused)) {
            expected.push_back("make " + std::to_string(refused));
            expected.push_back("delete " + std::to_string(refused));
        }
        expected.insert(expected.end(), {"make 41", "generation 41"});
        EXPECT_EQ(m_journal.events, expected);
    }
}

TEST_F(DriverSwitchTest, ARefusedDriverWithNoPreviousModelLeavesNone) {
    for (const int32_t refused : {26, 16, 5}) {
        SCOPED_TRACE(refused);
        bool result = true;
        // With nothing to fall back on, the reply is kNoCode, the result false and the model code
        // -1.
        EXPECT_EQ(Switch(refused, result), kNoCode);
        EXPECT_FALSE(result);
        EXPECT_EQ(m_manager.GetAnalyzer(), nullptr);
        EXPECT_EQ(m_manager.GetModelCode(), -1);
    }
}

TEST_F(DriverSwitchTest, APreviousModelThatNoLongerAnswersLeavesNone) {
    m_journal.servedCodes = {41};
    bool result = false;
    ASSERT_EQ(Switch(41, result), 41U);
    // Now 41 fails the check as well, so the fallback to it is refused too.
    m_journal.servedCodes.clear();
    EXPECT_EQ(Switch(26, result), kNoCode);
    EXPECT_FALSE(result);
    EXPECT_EQ(m_manager.GetAnalyzer(), nullptr);
    EXPECT_EQ(m_manager.GetModelCode(), -1);
}

TEST_F(DriverSwitchTest, TheApplyFlagAcceptsWithoutTheCheck) {
    // With the flag set, 26 is taken although the served set is empty.
    m_applying = true;
    bool result = false;
    EXPECT_EQ(Switch(26, result), 26U);
    EXPECT_TRUE(result);
    ASSERT_NE(Driver(), nullptr);
    EXPECT_EQ(Driver()->BoundTo(), m_manager.GetConnection());
    // A code without a driver stays refused.
    EXPECT_EQ(Switch(16, result), 26U);
    EXPECT_EQ(Driver()->Code(), 26);
}

TEST_F(DriverSwitchTest, WhileAScanRunsTheDriverStays) {
    m_journal.servedCodes = {27, 41};
    bool result = false;
    ASSERT_EQ(Switch(27, result), 27U);
    const CSpectrumAnalyzer* const scanDriver = m_manager.GetAnalyzer();
    m_journal.events.clear();

    // While the scan flag is set, the switch is refused before anything is deleted or made: same
    // object, empty journal.
    m_manager.SetScanRunning(true);
    EXPECT_EQ(Switch(41, result), 27U);
    EXPECT_FALSE(result);
    EXPECT_EQ(m_manager.GetAnalyzer(), scanDriver);
    EXPECT_TRUE(m_journal.events.empty());
    m_manager.SetScanRunning(false);
}

// A manager that never connected refuses even the code the placeholder test below accepts, and
// holds no analyser.
TEST(DriverSwitchWithoutConnection, NoConnectionRefusesEveryDriver) {
    CDeviceManager manager;
    std::array<uint32_t, 4> words{900, 0, 0, 0};
    EXPECT_FALSE(manager.SetAnalyzerDriver(words));
    EXPECT_EQ(words[0], kNoCode);
    EXPECT_EQ(manager.GetAnalyzer(), nullptr);
}

TEST(DriverSwitchWithoutAnalyser, ThePlaceholderBindsToThePlaceholderSession) {
    FakeClock clock;
    const ScopedClockInstall install(clock);
    const test::TemporaryUserDataFolder folder("orv-driver-switch");
    // No factory is injected here; the manager works from the built supported-analyser table with
    // the no-analyser switch on.
    GetInstrumentInfo().BuildSupportedAnalyzerTable();
    SetNoAnalyzerSwitch(true);
    {
        // Empty VISA library and resource variables for the block's lifetime; ConnectVisa is still
        // expected to succeed under them.
        const test::ScopedEnvironment libraries("ORV_VISA_LIBRARIES", "");
        const test::ScopedEnvironment resources("ORV_VISA_RESOURCES", "");
        CDeviceManager manager;
        ASSERT_TRUE(manager.ConnectVisa());
        std::array<uint32_t, 4> words{900, 0, 0, 0};
        ASSERT_TRUE(manager.SetAnalyzerDriver(words));
        EXPECT_EQ(words[0], 900U);
        const auto* placeholder = dynamic_cast<const CSpectrumAnalyzerNone*>(manager.GetAnalyzer());
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->GetSession(), CVisaConnection::kPlaceholderSession);
    }
    // Turned off only after the block, once the manager has been destroyed.
    SetNoAnalyzerSwitch(false);
}

} // namespace
} // namespace orv
