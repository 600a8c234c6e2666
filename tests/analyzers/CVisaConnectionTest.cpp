/*
 * Tests CVisaConnection against a separate simulator process reached through the built-in VISA
 * layer, with the offered resources taken from ORV_VISA_RESOURCES. Each test adds resources to the
 * simulator, builds a connection and calls DetectAndConnect. Some connections get a loader that
 * returns altered entry points, or no library at all. The tests then check the captured log lines,
 * the priority file in the per-user folder, the commands the simulator received and the session
 * state. The fixture installs a fake clock for every test and uses a temporary folder that is
 * deleted afterwards.
 */
#include "analyzers/CVisaConnection.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CInstrumentInfo.h"
#include "platform/clock/FakeClock.h"
#include "platform/fs/AppPaths.h"
#include "platform/fs/FileIo.h"
#include "platform/log/InformationLog.h"
#include "platform/visa/BuiltinVisa.h"
#include "tests/platform/support/ScopedEnvironment.h"
#include "tests/sim/scpi/support/LoopbackRelay.h"
#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace orv {
namespace {

using test::ScopedEnvironment;
using test::ScpiSimulatorProcess;

// The tests connect only to resources that answer with this identity, which the supported-analyser
// table built in the fixture accepts.
const std::string kFsv = "Rohde&Schwarz,FSV-7,101234/007,2.30";
// A resource answering with this identity is opened and queried, is logged as not supported, and
// detection moves on to the next resource.
const std::string kUnknown = "ACME,Widget 3000,1,1.0";

// Catches every InformationLog line while it exists by installing its own sink, and puts the
// previous sink back on destruction. Copying is deleted because the sink lambda captures this.
class LogLines {
public:
    LogLines() {
        m_previous = InformationLog::Instance().SetSink(
            [this](uint8_t, const std::string& line) { m_lines.push_back(line); });
    }
    ~LogLines() { InformationLog::Instance().SetSink(m_previous); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The texts of the lines, without their time stamps.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const std::string& line : m_lines) {
            // The time stamp ends at " --- ", so "T --- text" yields "text". A line without that
            // mark is kept whole.
            const size_t mark = line.find(" --- ");
            texts.push_back(mark == std::string::npos ? line : line.substr(mark + 5));
        }
        return texts;
    }
    bool Has(const std::string& text) const {
        for (const std::string& t : Texts()) {
            if (t == text) {
                return true;
            }
        }
        return false;
    }
    // The resources of the "Start to open connection" lines, in order.
    std::vector<std::string> OpenedResources() const {
        const std::string head = "Start to open connection to VISA by using Connection id = '";
        std::vector<std::string> resources;
        for (const std::string& t : Texts()) {
            // A prefix test: a match is accepted only at position 0.
            if (t.rfind(head, 0) == 0) {
                // The resource is whatever lies between the head and the last two characters of
                // the text.
                resources.push_back(t.substr(head.size(), t.size() - head.size() - 2));
            }
        }
        return resources;
    }

private:
    InformationLog::Sink m_previous;
    std::vector<std::string> m_lines;
};

// Only the tearing-down flag varies. The grid is empty, and the default stop token has no stop
// state, so it can never be stopped.
class FakeSetup : public AnalyzerScanSetup {
public:
    bool IsTearingDown() const override { return m_tearingDown; }
    int16_t GetGridRows() const override { return 0; }
    int16_t GetGridColumns() const override { return 0; }
    std::vector<uint8_t> GetActiveCells() const override { return {}; }
    std::stop_token GetScanStopToken() const override { return {}; }
    bool m_tearingDown = false;
};

// The simulator, the built-in VISA layer listing the simulator's resources, a per-user folder of
// the test's own and a clock that never really pauses.
class VisaConnectionTest : public ::testing::Test {
protected:
    // m_clock is declared before m_clockInstall, so it exists before the install takes it. The
    // folder override is set before any connection reads the priority file. The switch is cleared
    // so that every test connects for real.
    VisaConnectionTest() : m_clockInstall(m_clock) {
        // mkdtemp writes the generated name into this array, so the array must be writable.
        char pattern[] = "/tmp/orv-visa-connection-XXXXXX";
        m_folder = mkdtemp(pattern);
        SetUserDataFolderOverride(m_folder);
        GetInstrumentInfo().BuildSupportedAnalyzerTable();
        SetNoAnalyzerSwitch(false);
    }
    // Both global settings are restored before the folder is removed, so no later test sees this
    // test's folder or switch.
    ~VisaConnectionTest() override {
        SetNoAnalyzerSwitch(false);
        SetUserDataFolderOverride("");
        std::filesystem::remove_all(m_folder);
    }

    // Resources named by letters; each answers with its identity.
    void AddResources(const std::vector<std::pair<std::string, std::string>>& resources) {
        std::string list;
        for (const auto& [name, identity] : resources) {
            m_sim.AddResource(name);
            m_sim.SetIdentity(name, identity);
            list += m_sim.ResourceName(name) + ";";
        }
        // The list ends with ";". Emplacing over an existing value destroys the old
        // ScopedEnvironment first, so a second call replaces the listing instead of extending it.
        m_resources.emplace("ORV_VISA_RESOURCES", list);
    }
    std::string Name(const std::string& resource) const { return m_sim.ResourceName(resource); }
    std::string PriorityText() const {
        // "<missing>" lets a test tell a file that could not be read from an empty one.
        return ReadWholeFile(CVisaConnection::PriorityFilePath()).value_or("<missing>");
    }

    FakeClock m_clock;
    ScopedClockInstall m_clockInstall;
    // ORV_VISA_LIBRARIES is empty for the test's life, and the connections below then load the
    // built-in layer.
    ScopedEnvironment m_libraries{"ORV_VISA_LIBRARIES", std::string()};
    std::optional<ScopedEnvironment> m_resources;
    std::string m_folder;
    ScpiSimulatorProcess m_sim;
};

TEST_F(VisaConnectionTest, TriesNewResourcesFirstThenTheRememberedOnes) {
    // With the listing A;B;C, the new resources B and A are tried before the remembered C.
    AddResources({{"A", kUnknown}, {"B", kUnknown}, {"C", kFsv}});
    // The file holds a resource the simulator does not offer, CRLF and LF line ends, and blank
    // lines. All of these must be tolerated.
    ASSERT_TRUE(WriteFileAtomically(CVisaConnection::PriorityFilePath(),
                                    "TCPIP0::127.0.0.1::1::SOCKET\r\n" + Name("C") + "\n\n"));
    LogLines log;
    CVisaConnection connection;
    ASSERT_TRUE(connection.IsLibraryLoaded());
    ASSERT_TRUE(connection.DetectAndConnect());
    // Each of the three resources is opened exactly once, and the remembered one is opened last.
    EXPECT_EQ(log.OpenedResources(), (std::vector<std::string>{Name("B"), Name("A"), Name("C")}));
    EXPECT_TRUE(
        log.Has("Connection '" + Name("B") + "' ID is '" + kUnknown + "'. Not supported instrument "));
    EXPECT_TRUE(log.Has("VISA connection configuration:  " + Name("A")));
    EXPECT_EQ(connection.GetIdentityText(), kFsv);
    EXPECT_TRUE(connection.IsTcpip());
    EXPECT_EQ(connection.GetNetworkAddress(), "127.0.0.1");
    EXPECT_NE(connection.GetSession(), visa::kNoSession);
    // The winner first, the others in the order they were tried; the resource not found now is gone.
    EXPECT_EQ(PriorityText(), Name("C") + "\n" + Name("B") + "\n" + Name("A") + "\n");
    // Exactly what the connection sent: the identity query, and the unsupported ones were closed.
    EXPECT_EQ(m_sim.WaitForCommands("C", 1), std::vector<std::string>{"*IDN?"});
    EXPECT_EQ(m_sim.Commands("A"), std::vector<std::string>{"*IDN?"});
    // The next start tries the winner first.
    LogLines again;
    CVisaConnection second;
    ASSERT_TRUE(second.DetectAndConnect());
    // The rewritten file puts C first, so the second detection stops at its first resource.
    EXPECT_EQ(again.OpenedResources(), std::vector<std::string>{Name("C")});
}

TEST_F(VisaConnectionTest, NoSupportedAnalyserLeavesTheFileAlone) {
    AddResources({{"A", kUnknown}});
    ASSERT_TRUE(WriteFileAtomically(CVisaConnection::PriorityFilePath(), "kept\n"));
    CVisaConnection connection;
    // Detection fails, so the file keeps its exact bytes rather than being rewritten empty.
    EXPECT_FALSE(connection.DetectAndConnect());
    EXPECT_EQ(connection.GetSession(), visa::kNoSession);
    EXPECT_EQ(connection.GetIdentityText(), "");
    EXPECT_EQ(PriorityText(), "kept\n");
}

TEST_F(VisaConnectionTest, KeepsAtMostFifteenResources) {
    m_sim.AddResource("A");
    m_sim.SetIdentity("A", kUnknown);
    // Keeps everything after the host, so every name built below differs only in its board number
    // and reaches the same simulated resource.
    const std::string port = Name("A").substr(std::string("TCPIP0::127.0.0.1::").size());
    std::string list;
    for (int board = 0; board < 17; ++board) {
        list += "TCPIP" + std::to_string(board) + "::127.0.0.1::" + port + ";";
    }
    const ScopedEnvironment resources("ORV_VISA_RESOURCES", list);
    CVisaConnection connection;
    EXPECT_FALSE(connection.DetectAndConnect());
    const std::vector<std::string> detected = connection.GetDetectedResources();
    // Seventeen names are offered and fifteen are kept, in listing order: boards 0 to 14 are kept
    // and boards 15 and 16 are dropped.
    ASSERT_EQ(detected.size(), 15u);
    EXPECT_EQ(detected.front(), "TCPIP0::127.0.0.1::" + port);
    EXPECT_EQ(detected.back(), "TCPIP14::127.0.0.1::" + port);
}

TEST_F(VisaConnectionTest, NoAnalyserSwitch) {
    struct Case {
        bool library;
        bool noAnalyzer;
        bool connects;
    };
    // Each row is {library loads, no-analyzer switch, connects}. With the switch on, a connection
    // succeeds even without a library. With the switch off and no resources, it fails in both
    // cases.
    const Case cases[] = {
        {false, true, true}, {true, true, true}, {false, false, false}, {true, false, false}};
    // No resources at all, so the rows with the switch off have nothing to find.
    const ScopedEnvironment none("ORV_VISA_RESOURCES", std::string());
    for (const Case& c : cases) {
        SetNoAnalyzerSwitch(c.noAnalyzer);
        LogLines log;
        std::unique_ptr<CVisaConnection> connection =
            c.library ? std::make_unique<CVisaConnection>()
                      : std::make_unique<CVisaConnection>([](std::string_view) { return nullptr; });
        EXPECT_EQ(connection->IsLibraryLoaded(), c.library);
        EXPECT_EQ(log.Has("Failed in loading agvisa32.dll."), !c.library);
        EXPECT_EQ(connection->DetectAndConnect(), c.connects);
        EXPECT_EQ(connection->GetSession(),
                  c.connects ? CVisaConnection::kPlaceholderSession : visa::kNoSession);
        EXPECT_EQ(connection->QueryIdentity(), c.connects ? "Null,Null,Null,Null" : "");
        EXPECT_FALSE(connection->CheckStatus());
        if (!c.library) {
            EXPECT_TRUE(log.Has("CVisaConnection::DetectAndConnect():: Failed in creating VISA connection."));
        } else {
            EXPECT_TRUE(log.Has("No Analyzer configurations are detected in VISA IO engine."));
        }
    }
}

TEST_F(VisaConnectionTest, IdentityRepliesKeepTheirFirstLine) {
    AddResources({{"A", kFsv}});
    CVisaConnection connection;
    ASSERT_TRUE(connection.DetectAndConnect());
    // The reply without a line end waits this long; the others come well within it, however loaded
    // the machine.
    connection.SetTimeout(1000);
    struct Case {
        std::string reply;
        std::string identity;
    };
    const Case cases[] = {
        {"X\r\n", "X"},  {"X\n", "X"},
        {"a\nb\n", "a"}, {std::string(3000, 'Z') + "\n", std::string(2560, 'Z')},
        {"\n", ""},      {"X", "X"}, // last: its line end may still come
    };
    for (const Case& c : cases) {
        m_sim.SetReply("A", "*IDN?", c.reply);
        EXPECT_EQ(connection.QueryIdentity(), c.identity) << c.reply.size();
        EXPECT_EQ(connection.GetIdentityText(), c.identity);
    }
    // A reply whose end did not come leaves the session owing it: the connection asks nothing more
    // on it, so no later reply is read as an answer it is not.
    EXPECT_EQ(connection.QueryIdentity(), "");
    EXPECT_FALSE(connection.CheckStatus());
    // Each query paused 100 ms on the clock, never really.
    EXPECT_GE(m_clock.TotalPaused(), std::chrono::milliseconds(700));
}

TEST_F(VisaConnectionTest, StatusQueryAndTimeOutBracket) {
    AddResources({{"A", kFsv}});
    CVisaConnection connection;
    ASSERT_TRUE(connection.DetectAndConnect());
    // Two errors are queued, and each status check sends one error query.
    m_sim.SetErrorCount("A", 2);
    EXPECT_TRUE(connection.CheckStatus()); // the error number itself is not judged
    EXPECT_TRUE(connection.CheckStatus());
    const visa::VisaEntryPoints& vi = connection.GetEntryPoints();
    uint32_t timeout = 0;
    connection.SetTimeout(3000);
    // Reads the attribute straight through the entry points to see the value the session really
    // holds.
    vi.viGetAttribute(connection.GetSession(), visa::kAttrTimeoutValue, &timeout);
    EXPECT_EQ(timeout, 3000u);
    connection.SetTimeout(0);
    vi.viGetAttribute(connection.GetSession(), visa::kAttrTimeoutValue, &timeout);
    // A requested time-out of 0 leaves the session at 5000 ms.
    EXPECT_EQ(timeout, 5000u);
    EXPECT_EQ(m_sim.WaitForCommands("A", 3),
              (std::vector<std::string>{"*IDN?", ":SYST:ERR?;", ":SYST:ERR?;"}));
    // The instrument drops the link on the status query, so the check fails instead of hanging.
    m_sim.SetDropOn("A", ":SYST:ERR?;");
    EXPECT_FALSE(connection.CheckStatus());
}

// The termination character's switching, seen through a layer over the built-in one (which has it on
// from the start).
std::optional<visa::AttrState> g_termCharSet;

// Records only the term-char-enabled value and passes every call on to the built-in layer
// unchanged.
visa::Status RecordingSetAttribute(visa::Session session, visa::Attribute attribute, visa::AttrState value) {
    if (attribute == visa::kAttrTermCharEnabled) {
        g_termCharSet = value;
    }
    return visa::BuiltinVisaEntryPoints().viSetAttribute(session, attribute, value);
}

struct NameCase {
    std::string resource;
    std::string address;
};

// The name's interface, host and class read as VISA reads them: without regard to case, an IPv6 host
// out of its brackets; every SOCKET name reads to the line feed.
TEST_F(VisaConnectionTest, ResourceNamesOfAnyCaseAndFamily) {
    const std::string v4 = std::to_string(m_sim.AddResource("A"));
    const std::string v6 = std::to_string(m_sim.AddIpv6Resource("B"));
    m_sim.SetIdentity("A", kFsv);
    m_sim.SetIdentity("B", kFsv);
    const NameCase cases[] = {
        {"TCPIP0::127.0.0.1::" + v4 + "::SOCKET", "127.0.0.1"},
        {"tcpip0::127.0.0.1::" + v4 + "::socket", "127.0.0.1"},
        {"TCPIP0::[::1]::" + v6 + "::SOCKET", "::1"},
        {"TCPIP::localhost::" + v4 + "::Socket", "localhost"},
    };
    visa::VisaEntryPoints entryPoints = visa::BuiltinVisaEntryPoints();
    entryPoints.viSetAttribute = &RecordingSetAttribute;
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.resource);
        ScopedEnvironment resources("ORV_VISA_RESOURCES", c.resource);
        // Cleared for each case so that a value recorded in an earlier case cannot satisfy the
        // check.
        g_termCharSet.reset();
        CVisaConnection connection(
            [&](std::string_view) { return visa::VisaLibrary::FromEntryPoints(entryPoints); });
        ASSERT_TRUE(connection.DetectAndConnect());
        EXPECT_EQ(connection.GetIdentityText(), kFsv);
        EXPECT_TRUE(connection.IsTcpip());
        EXPECT_EQ(connection.GetNetworkAddress(), c.address);
        // The built-in layer already has the character on, so this proves the connection itself
        // set it to 1.
        EXPECT_EQ(g_termCharSet, visa::AttrState{1});
    }
}

// Every attribute read fails, so the connection cannot learn the session's current time-out.
visa::Status FailingGetAttribute(visa::Session, visa::Attribute, void*) {
    return visa::kErrorUnsupportedAttribute;
}

TEST_F(VisaConnectionTest, UnreadableTimeOutRestoresTenSeconds) {
    AddResources({{"A", kFsv}});
    visa::VisaEntryPoints entryPoints = visa::BuiltinVisaEntryPoints();
    entryPoints.viGetAttribute = &FailingGetAttribute;
    CVisaConnection connection(
        [&](std::string_view) { return visa::VisaLibrary::FromEntryPoints(entryPoints); });
    ASSERT_TRUE(connection.DetectAndConnect());
    connection.SetTimeout(3000);
    // With the current time-out unreadable, -1 puts the session at 10000 ms instead of the 3000
    // set just before.
    connection.SetTimeout(-1);
    uint32_t timeout = 0;
    // The unpatched entry points are used because the patched read always fails.
    visa::BuiltinVisaEntryPoints().viGetAttribute(connection.GetSession(), visa::kAttrTimeoutValue, &timeout);
    EXPECT_EQ(timeout, 10000u);
}

TEST_F(VisaConnectionTest, SessionsCloseOnlyOutsideTheTeardown) {
    AddResources({{"A", kFsv}});
    FakeSetup setup;
    CVisaConnection connection;
    connection.SetScanSetup(&setup);
    ASSERT_TRUE(connection.DetectAndConnect());
    const visa::Session session = connection.GetSession();
    setup.m_tearingDown = true;
    // While the setup is tearing down, CloseSessions leaves the session untouched.
    connection.CloseSessions();
    EXPECT_EQ(connection.GetSession(), session);
    setup.m_tearingDown = false;
    connection.CloseSessions();
    EXPECT_EQ(connection.GetSession(), visa::kNoSession);
    EXPECT_EQ(connection.GetResourceManagerSession(), visa::kNoSession);
    // Closed: the built-in layer no longer knows the session.
    EXPECT_EQ(visa::BuiltinVisaEntryPoints().viPrintf(session, "*IDN?\n"), visa::kErrorInvalidObject);
    EXPECT_EQ(connection.QueryIdentity(), "");
}

// The identity is waited for as long as an analyser may take to answer it (one still booting), not
// the session's time-out; and every way no identity came is told as what happened, never as an
// instrument not supported. The waits are made short here: the identification wait 2 s, the
// session's time-out 300 ms.
TEST_F(VisaConnectionTest, AnIdentityIsWaitedForAndEveryFailureIsToldInTrueWords) {
    using namespace std::chrono_literals;
    const uint16_t port = m_sim.AddResource("A");
    m_sim.SetIdentity("A", kFsv);
    // The relay sits between the connection and the simulator so that it can reset, close, refuse
    // or hold the link on demand.
    test::LoopbackRelay relay(port);
    const std::string name = relay.ResourceName();
    m_resources.emplace("ORV_VISA_RESOURCES", name + ";");
    struct Row {
        const char* what;
        std::function<void()> arrange;
        bool connects;
        std::string line;
    };
    // In the first row, a 400 ms delay is longer than the 300 ms session time-out but shorter than
    // the 2 s identification wait, so the connection is still made.
    const Row rows[] = {
        {"answered after the session's time-out", [&] { m_sim.SetDelay("A", "*IDN?", 400); }, true, ""},
        {"reset as it is asked", [&] { relay.ResetAt("*IDN?", 1); }, false,
         "Connection '" + name +
             "' was reset as its identity was asked: the link was dropped, no analyzer answered there now."},
        {"closed by the instrument as it is asked", [&] { relay.CloseAt("*IDN?", 1); }, false,
         "Connection '" + name +
             "' was closed by the instrument as its identity was asked: no analyzer answered there now."},
        {"refused", [&] { relay.Cut(); }, false,
         "No analyzer answered at '" + name + "': nothing there accepted the connection."},
        {"never answered", [&] { relay.HoldRepliesAfter("*IDN?"); }, false,
         "Connection '" + name +
             "' did not answer its identity query within 2 s: no analyzer answered there."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from a relay in its normal state and an undelayed simulator before
        // arranging its own fault.
        m_sim.SetDelay("A", "*IDN?", 0);
        relay.Restore();
        row.arrange();
        LogLines log;
        CVisaConnection connection;
        connection.SetTimeouts(2s, 300);
        EXPECT_EQ(connection.DetectAndConnect(), row.connects);
        if (row.connects) {
            EXPECT_EQ(connection.GetIdentityText(), kFsv);
        } else {
            EXPECT_TRUE(log.Has(row.line)) << ::testing::PrintToString(log.Texts());
        }
        // No row, whether connected or not, may log the resource as not supported.
        for (const std::string& text : log.Texts()) {
            EXPECT_EQ(text.find("Not supported"), std::string::npos) << text;
        }
        // The analyser answers again: it is connected at the next attempt.
        m_sim.SetDelay("A", "*IDN?", 0);
        // Held replies are released before Restore so that the "never answered" row leaves nothing
        // held for the next attempt.
        relay.ReleaseReplies();
        relay.Restore();
        CVisaConnection again;
        again.SetTimeouts(2s, 300);
        EXPECT_TRUE(again.DetectAndConnect());
    }
}

} // namespace
} // namespace orv
