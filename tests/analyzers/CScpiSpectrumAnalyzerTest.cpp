#include "analyzers/drivers/scpi/CScpiSpectrumAnalyzer.h"

#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9010A.h"
#include "analyzers/drivers/scpi/ScpiBlockData.h"

#include "analyzers/CVisaConnection.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/analyzers/support/AnalyzerTestFixtures.h"
#include "tests/analyzers/support/ReleasingPrompt.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/sim/scpi/support/HeldScpiSimulator.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::AnalyzerSimulatorBench;
using test::FakeAnalyzerScanSetup;

const std::string kFsv = "Rohde&Schwarz,FSV-7,101234/007,2.30";

// The shared pieces opened up for the tests.
class SharedScpiDriver : public CScpiSpectrumAnalyzer {
public:
    using CScpiSpectrumAnalyzer::PollUntilOne;
    using CScpiSpectrumAnalyzer::QueryDouble;
    using CScpiSpectrumAnalyzer::QueryInt;
    using CScpiSpectrumAnalyzer::ReadRawBlock;
    using CScpiSpectrumAnalyzer::ReadRawCount;
    using CScpiSpectrumAnalyzer::ReadSweepReply;
    using CScpiSpectrumAnalyzer::ReadSweepTimeFrom;
    using CScpiSpectrumAnalyzer::SendStatusOnly;
    using CScpiSpectrumAnalyzer::SendVerified;
    using CScpiSpectrumAnalyzer::SendVerifiedAll;

    void SetVisaTimeout(uint32_t ms) { m_vi.viSetAttribute(m_session, visa::kAttrTimeoutValue, ms); }
    uint32_t GetVisaTimeout() {
        uint32_t ms = 0;
        m_vi.viGetAttribute(m_session, visa::kAttrTimeoutValue, &ms);
        return ms;
    }
    visa::Status ScanInt(int32_t& value) { return m_vi.viScanf(m_session, "%d", &value); }
    visa::Status ScanBlockRaw(unsigned char* out, int32_t& count) {
        return m_vi.viScanf(m_session, "%#b", &count, out);
    }
    bool TermCharEnabled() {
        uint16_t enabled = 0;
        m_vi.viGetAttribute(m_session, visa::kAttrTermCharEnabled, &enabled);
        return enabled != 0;
    }
};

class ScpiDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bench.AddResources({{"A", kFsv}});
        ASSERT_TRUE(m_connection.DetectAndConnect());
        ASSERT_TRUE(m_driver.FindVisaConnection(&m_connection, 38));
        m_driver.SetScanSetup(&m_setup);
        m_bench.m_sim.ClearCommands("A");
    }
    std::vector<std::string> Commands(size_t count) { return m_bench.m_sim.WaitForCommands("A", count); }
    // The next query's reply, read as a line: proves nothing of an earlier reply was left behind.
    std::string NextReply() {
        m_bench.m_sim.SetReply("A", "NEXT?", "next\n");
        uint32_t got = 0;
        std::vector<unsigned char> buffer(64);
        m_driver.SendStatusOnly("NEXT?\n");
        m_driver.ReadSweepReply(buffer.data(), 64, got);
        return std::string(buffer.begin(), buffer.begin() + got);
    }

    AnalyzerSimulatorBench m_bench;
    CVisaConnection m_connection;
    SharedScpiDriver m_driver;
    FakeAnalyzerScanSetup m_setup;
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>(PromptAnswer::Ok);
    ScopedPromptInstall m_promptInstall{m_prompt};
};

TEST_F(ScpiDriverTest, SendPatternsAndTheirFlags) {
    EXPECT_TRUE(m_driver.SendVerified(":Frequency:Span 1.000000 MHZ;\n"));
    EXPECT_TRUE(m_driver.IsCommandValid());
    m_bench.m_sim.SetErrorCount("A", 1);
    EXPECT_FALSE(m_driver.SendVerified("BAD;\n"));
    EXPECT_FALSE(m_driver.IsCommandValid());
    // Status-only ignores the instrument's errors.
    m_driver.SetCommandValid(true);
    EXPECT_TRUE(m_driver.SendStatusOnly("DISP ON;\n"));
    EXPECT_TRUE(m_driver.IsCommandValid());
    // The first failure of a list ends it.
    EXPECT_FALSE(m_driver.SendVerifiedAll({"ONE;\n", "TWO;\n"}));
    m_bench.m_sim.SetErrorCount("A", 0);
    // A '%' in a command is data, never a conversion.
    EXPECT_TRUE(m_driver.SendVerified("LABEL 100%s%n;\n"));
    EXPECT_EQ(Commands(9), (std::vector<std::string>{":Frequency:Span 1.000000 MHZ;", "ERR?", "BAD;", "ERR?",
                                                     "DISP ON;", "ONE;", "ERR?", "LABEL 100%s%n;", "ERR?"}));
}

TEST_F(ScpiDriverTest, GuardedReads) {
    m_bench.m_sim.SetReply("A", "POIN?", "401\n");
    m_bench.m_sim.SetReply("A", "FREQ?", "1.5E+9\n");
    m_bench.m_sim.SetReply("A", "JUNK?", "abc\n");
    int32_t points = 0;
    EXPECT_TRUE(m_driver.QueryInt("POIN?\n", points));
    EXPECT_EQ(points, 401);
    double hz = 0;
    EXPECT_TRUE(m_driver.QueryDouble("FREQ?\n", hz));
    EXPECT_DOUBLE_EQ(hz, 1.5e9);
    EXPECT_TRUE(m_driver.IsQueryValid());
    EXPECT_FALSE(m_driver.QueryInt("JUNK?\n", points));
    EXPECT_EQ(points, 0);
    EXPECT_FALSE(m_driver.IsQueryValid());
    m_driver.FlushBuffers();
    // The read succeeds but the instrument reports an error: query-valid cleared, the value kept.
    m_bench.m_sim.SetErrorCount("A", 2);
    EXPECT_FALSE(m_driver.QueryInt("POIN?\n", points));
    EXPECT_EQ(points, 401);
    EXPECT_FALSE(m_driver.IsQueryValid());
}

TEST_F(ScpiDriverTest, PollAsksOncePerBound) {
    m_driver.SetMinimumPollBoundMs(10);
    EXPECT_TRUE(m_driver.PollUntilOne("*OPC?\n", false));
    EXPECT_TRUE(m_prompt->Requests().empty());
    m_driver.FlushBuffers();

    // Never 1 within the bound: asked once per bound; OK waits on, Cancel fails. Each round's read
    // ends at the 1 ms time-out and its pause is 1 ms, and the bound counts both alike; the poll goes
    // on while a question waits for its answer.
    m_driver.SetVisaTimeout(1);
    m_bench.m_sim.SetOperationTime("A", test::ScpiSimulatorProcess::kNeverDoneMs);
    m_prompt->Script(PromptAnswer::Ok);
    m_prompt->Script(PromptAnswer::Cancel);
    m_bench.m_clock.ClearPauses();
    EXPECT_FALSE(m_driver.PollUntilOne("*OPC?\n", false));
    EXPECT_EQ(m_prompt->Requests().size(), 2u);
    EXPECT_GE(m_bench.m_clock.Pauses().size(), 20u); // 1 ms each, two bounds of 10 ms
    EXPECT_FALSE(m_driver.IsCommandValid());
    m_driver.FlushBuffers();

    // The scan's stop fails it without a prompt.
    m_driver.SetCommandValid(true);
    m_setup.m_stop.request_stop();
    EXPECT_FALSE(m_driver.PollUntilOne("*OPC?\n", false));
    EXPECT_EQ(m_prompt->Requests().size(), 2u);
    EXPECT_FALSE(m_driver.IsCommandValid());
}

// The X-series trigger poll opened up for the tests.
class TriggerPollDriver : public CSpectrumAnalyzerN9010A {
public:
    using CSpectrumAnalyzerN9010A::PollForTriggerArmed;
};

// A reply that has not come and a session time-out of a minute: the stop, coming while the poll
// waits between its reads (after one read has waited), is seen within a slice, not after the whole
// time-out; the reply stays owed, the time-out is put back, and once the reply came the next
// exchange gets its own reply.
TEST_F(ScpiDriverTest, EveryPollSeesTheStopWithinASliceOfItsTimeOut) {
    TriggerPollDriver n9010a;
    m_bench.m_sim.SetIdentity("A", "Keysight Technologies,N9010A,MY51170142,A.14.16");
    ASSERT_TRUE(n9010a.FindVisaConnection(&m_connection, 25));
    m_bench.m_sim.SetReply("A", ":Status:Operation:Condition?;", "8\n");
    struct Row {
        const char* name;
        std::function<bool()> poll;
        // The reply is held back by the simulator's process being stopped (else by an operation that
        // does not end until the row ends it).
        bool holdSimulator;
        // The pause at which the stop comes; 0: before the call (a read with no pause of its own).
        int stopAtPause;
    };
    const Row rows[] = {
        {"poll until one", [this] { return m_driver.PollUntilOne("*OPC?\n", false); }, false, 2},
        {"wait for *OPC?", [this] { return m_driver.WaitForOpc(600); }, false, 2},
        {"N9010A trigger armed", [&n9010a] { return n9010a.PollForTriggerArmed(); }, true, 2},
        {"read retrying time-outs",
         [this] {
             std::vector<unsigned char> buffer(64);
             uint32_t got = 0;
             return m_driver.SendStatusOnly("*OPC?\n") && m_driver.ReadSweepReply(buffer.data(), 64, got);
         },
         false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeAnalyzerScanSetup setup;
        m_driver.SetScanSetup(&setup);
        n9010a.SetScanSetup(&setup);
        m_driver.SetVisaTimeout(test::kTimeoutBeyondTheHangGuardMs);
        m_bench.m_sim.SetOperationTime("A", row.holdSimulator ? 0 : test::ScpiSimulatorProcess::kNeverDoneMs);
        int pauses = 0;
        m_bench.m_clock.SetPauseHook([&](Clock::TimePoint) {
            if (++pauses == row.stopAtPause) {
                setup.m_stop.request_stop();
            }
        });
        if (row.stopAtPause == 0) {
            setup.m_stop.request_stop();
        }
        std::optional<test::HeldScpiSimulator> held;
        if (row.holdSimulator) {
            held.emplace(m_bench.m_sim);
        }
        // Only the stop ends the poll within the hang guard: nothing answers, its session time-out is
        // beyond the guard.
        test::RunsToItsEnd([&] { EXPECT_FALSE(row.poll()); }, "the stop did not end the poll");
        held.reset();
        m_bench.m_clock.SetPauseHook({});
        EXPECT_GE(pauses, row.stopAtPause) << "the stop came while the poll waited";
        EXPECT_TRUE(m_driver.IsOutOfStep());
        EXPECT_EQ(m_driver.GetVisaTimeout(), static_cast<uint32_t>(test::kTimeoutBeyondTheHangGuardMs));
        m_driver.SetScanSetup(&m_setup);
        n9010a.SetScanSetup(&m_setup);
        // The sweep ends: the owed reply is dropped before the next exchange.
        m_bench.m_sim.EndOperation("A");
        m_driver.SetVisaTimeout(2000);
        EXPECT_EQ(NextReply(), "next\n");
    }
}

// The reads a scan makes, each with a session time-out of ten minutes and a reply that surely has not
// come (the simulator's process is stopped): the scan's stop ends the read within a slice, the value
// is not valid, the reply stays owed and is not taken as the next query's.
TEST_F(ScpiDriverTest, EveryQuerysReadEndsOnTheStopWithinASliceOfItsTimeOut) {
    TriggerPollDriver n9010a;
    m_bench.m_sim.SetIdentity("A", "Keysight Technologies,N9010A,MY51170142,A.14.16");
    ASSERT_TRUE(n9010a.FindVisaConnection(&m_connection, 25));
    struct Row {
        const char* name;
        // False when the read gave no valid value.
        std::function<bool()> read;
    };
    const Row rows[] = {
        {"centre frequency",
         [&n9010a] { return n9010a.ReadCenterFrequency() != 0.0f && n9010a.IsQueryValid(); }},
        {"span", [&n9010a] { return n9010a.ReadSpan() != 0.0f && n9010a.IsQueryValid(); }},
        {"identity", [&n9010a] { return !n9010a.QueryIdentity().empty() && n9010a.IsQueryValid(); }},
        {"error status", [this] { return m_driver.CheckStatus() && m_driver.IsQueryValid(); }},
        {"instrument mode",
         [&n9010a] { return !n9010a.QueryInstrumentMode().empty() && n9010a.IsQueryValid(); }},
        {"REAL,32 trace", [&n9010a] { return n9010a.QueryScan() != nullptr && n9010a.IsQueryValid(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeAnalyzerScanSetup setup;
        m_driver.SetScanSetup(&setup);
        n9010a.SetScanSetup(&setup);
        // One read short of a lost analyser: the stopped read must not be the one that counts.
        m_driver.SetVisaTimeout(20);
        double unanswered = 0.0;
        for (int32_t failed = 1; failed < CSpectrumAnalyzer::kFailedReadsBeforeLost; ++failed) {
            EXPECT_FALSE(m_driver.QueryDouble("SILENT?\n", unanswered));
        }
        ASSERT_TRUE(m_driver.SendStatusOnly("DISP ON;\n")); // back in step, the count kept
        n9010a.SetQueryValid(true);
        m_driver.SetQueryValid(true);
        m_driver.SetVisaTimeout(test::kTimeoutBeyondTheHangGuardMs);
        test::ExpectReadEndsOnTheStop(m_bench.m_sim, setup, n9010a, row.read);
        EXPECT_EQ(m_driver.GetVisaTimeout(), static_cast<uint32_t>(test::kTimeoutBeyondTheHangGuardMs));
        m_driver.SetScanSetup(&m_setup);
        n9010a.SetScanSetup(&m_setup);
        m_driver.SetVisaTimeout(2000);
        EXPECT_EQ(NextReply(), "next\n");
    }
}

// A reply whose second piece comes after several slices is read whole, as one read with the
// session's time-out would read it.
TEST_F(ScpiDriverTest, AReplyInPiecesIsReadWholeAcrossSlices) {
    m_driver.SetVisaTimeout(60000);
    m_bench.m_sim.SetReply("A", "PIECES?", "-1.25E+6\n");
    m_bench.m_sim.SetReplyInPieces("A", "PIECES?", 350);
    double value = 0.0;
    EXPECT_TRUE(m_driver.QueryDouble("PIECES?\n", value));
    EXPECT_DOUBLE_EQ(value, -1.25e6);
    EXPECT_TRUE(m_driver.IsQueryValid());
    EXPECT_FALSE(m_driver.IsOutOfStep());
    EXPECT_EQ(m_driver.GetVisaTimeout(), 60000u);
    EXPECT_EQ(NextReply(), "next\n");
}

TEST_F(ScpiDriverTest, PollEndsAtOnceOnADroppedConnection) {
    m_driver.SetMinimumPollBoundMs(1000000);
    m_bench.m_sim.SetDropOn("A", "*OPC?");
    EXPECT_FALSE(m_driver.PollUntilOne("*OPC?\n", true));
    EXPECT_TRUE(m_prompt->Requests().empty());
    EXPECT_FALSE(m_driver.IsCommandValid());
}

// The question's bound is the sweep as read back and five of the session's time-outs: a sweep of
// 30 s with a time-out of 5 s is asked about after 55 s, one of 60 s after 85 s.
TEST_F(ScpiDriverTest, TheQuestionsBoundIsTheSweepAndTheSessionsTimeOuts) {
    EXPECT_EQ(m_driver.SweepWaitBoundMs(5000), 25000);
    m_driver.SetLastSweepTimeMs(30000);
    EXPECT_EQ(m_driver.SweepWaitBoundMs(5000), 55000);
    m_driver.SetLastSweepTimeMs(60000);
    EXPECT_EQ(m_driver.SweepWaitBoundMs(5000), 85000);
    EXPECT_EQ(m_driver.SweepWaitBoundMs(20), 60100);
    // A time-out beyond any wait gives a bound that is still a time.
    EXPECT_GT(m_driver.SweepWaitBoundMs(std::numeric_limits<int64_t>::max()), 0);
    m_driver.SetLastSweepTimeMs(-5);
    EXPECT_EQ(m_driver.SweepWaitBoundMs(0), 5);
}

// A sweep time read back that no supported analyser sweeps (24 days, from a broken reply that fits)
// is taken as the longest one, 16000 s, and the log says so once, naming the value read back:
// the still-scanning question comes within 16000 s and the time-outs, not after weeks.
TEST_F(ScpiDriverTest, ASweepTimeBeyondAnyAnalysersIsToldOnceAndBounded) {
    constexpr const char* kQuery = ":SWE:TIME?";
    InformationLog& log = InformationLog::Instance();
    constexpr const char* kTold = "Spectrum analyzer: a sweep time of ";
    // 24 days, and just beyond the longest sweep.
    for (const char* reply : {"2097152\n", "16001\n"}) {
        SCOPED_TRACE(reply);
        m_bench.m_sim.SetReply("A", kQuery, reply);
        const uint64_t mark = log.GetLineCount();
        m_driver.SetQueryValid(true);
        const int32_t read = m_driver.ReadSweepTimeFrom(std::string(kQuery) + "\n");
        EXPECT_GT(read, 16000000);
        EXPECT_EQ(m_driver.SweepWaitBoundMs(5000), 16000000 + 25000);
        const std::optional<std::string> told = log.FindLastLineSince(mark, kTold);
        ASSERT_TRUE(told.has_value());
        EXPECT_NE(told->find(std::to_string(read) + " ms"), std::string::npos) << *told;
        // Read back again: told no more.
        const uint64_t again = log.GetLineCount();
        m_driver.ReadSweepTimeFrom(std::string(kQuery) + "\n");
        EXPECT_EQ(log.FindLastLineSince(again, kTold), std::nullopt);
        EXPECT_EQ(m_driver.SweepWaitBoundMs(5000), 16000000 + 25000);
    }
    // The longest sweep itself is taken as it is, and told nothing.
    m_bench.m_sim.SetReply("A", kQuery, "15000\n");
    const uint64_t mark = log.GetLineCount();
    const int32_t read = m_driver.ReadSweepTimeFrom(std::string(kQuery) + "\n");
    EXPECT_LE(read, 16000000);
    EXPECT_EQ(m_driver.SweepWaitBoundMs(5000), read + 25000);
    EXPECT_EQ(log.FindLastLineSince(mark, kTold), std::nullopt);
}

TEST_F(ScpiDriverTest, TimedOutReadGoesOnAndAsksAfterFiveInARow) {
    m_driver.SetVisaTimeout(20);
    // Nothing ever comes: five time-outs, one prompt, Cancel ends it.
    m_prompt->Script(PromptAnswer::Cancel);
    std::vector<unsigned char> buffer(64);
    uint32_t got = 99;
    m_driver.SendStatusOnly("SILENT?\n");
    EXPECT_FALSE(m_driver.ReadSweepReply(buffer.data(), 64, got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(m_prompt->Requests().size(), 1u);

    // A late reply (held until the question): the user keeps waiting (OK) and the reply is read whole.
    m_bench.m_sim.SetReply("A", "LATE?", "1,2,3\n");
    m_bench.m_sim.HoldReply("A", "LATE?");
    {
        const auto releasing = std::make_shared<test::ReleasingPrompt>(m_bench.m_sim, "A");
        ScopedPromptInstall install(releasing);
        m_driver.SendStatusOnly("LATE?\n");
        EXPECT_TRUE(m_driver.ReadSweepReply(buffer.data(), 64, got));
        EXPECT_EQ(releasing->Asked(), 1);
    }
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got), "1,2,3\n");

    // A reply in pieces: the part that came before the time-out is kept and the rest appended.
    m_bench.m_sim.SetReply("A", "PIECES?", "-1.5,-2.5,-3.5,-4.5\n");
    m_bench.m_sim.SetReplyInPieces("A", "PIECES?", 100);
    m_driver.SendStatusOnly("PIECES?\n");
    EXPECT_TRUE(m_driver.ReadSweepReply(buffer.data(), 64, got));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got), "-1.5,-2.5,-3.5,-4.5\n");
    EXPECT_EQ(NextReply(), "next\n");
}

// The question does not hold up the read: unanswered, the read goes on, and the late reply (held
// until the question is shown) is taken and withdraws the box (an unwithdrawn held box would hang the
// read's end).
TEST_F(ScpiDriverTest, AReplyComingWhileTheQuestionIsShownIsReadAndWithdrawsIt) {
    m_driver.SetVisaTimeout(20);
    const auto releasing =
        std::make_shared<test::ReleasingPrompt>(m_bench.m_sim, "A", test::ReleasingPrompt::Answer::Hold);
    ScopedPromptInstall install(releasing);
    m_bench.m_sim.SetReply("A", "LATE?", "4,5,6\n");
    m_bench.m_sim.HoldReply("A", "LATE?");
    std::vector<unsigned char> buffer(64);
    uint32_t got = 0;
    m_driver.SendStatusOnly("LATE?\n");
    EXPECT_TRUE(m_driver.ReadSweepReply(buffer.data(), 64, got));
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got), "4,5,6\n");
    EXPECT_EQ(releasing->Asked(), 1);
    EXPECT_EQ(NextReply(), "next\n");
}

// One byte every half time-out: each read times out with bytes, and every such time-out counts, so
// the read comes to the prompt (Cancel ends it) or ends on the scan's stop, long before the reply is in.
TEST_F(ScpiDriverTest, ATricklingReplyCountsEveryTimeOut) {
    m_driver.SetVisaTimeout(20);
    m_bench.m_sim.SetReply("A", "SLOW?", std::string(400, '7') + "\n");
    m_bench.m_sim.SetReplyTrickle("A", "SLOW?", 10);
    std::vector<unsigned char> buffer(512);
    uint32_t got = 0;
    m_prompt->Script(PromptAnswer::Cancel);
    m_driver.SendStatusOnly("SLOW?\n");
    EXPECT_FALSE(m_driver.ReadSweepReply(buffer.data(), 512, got));
    EXPECT_EQ(m_prompt->Requests().size(), 1u);
    EXPECT_GT(got, 0u);
    EXPECT_LT(got, 100u) << "five time-outs of 20 ms bring about ten bytes";

    m_driver.FlushBuffers();
    m_setup.m_stop.request_stop();
    m_driver.SendStatusOnly("SLOW?\n");
    EXPECT_FALSE(m_driver.ReadSweepReply(buffer.data(), 512, got));
    EXPECT_EQ(m_prompt->Requests().size(), 1u) << "the stop ends it without asking";
    EXPECT_LT(got, 20u);
}

// Four floats with a line feed byte (0x0A) among them, as a REAL,32 trace can carry.
std::string FloatBytes() {
    const float values[] = {-20.0f, std::bit_cast<float>(0x0A0A0A0Au), 1.5f, -107.0f};
    std::string bytes;
    for (const float v : values) {
        const uint32_t word = std::bit_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<char>(word >> (8 * i)));
        }
    }
    return bytes;
}

TEST_F(ScpiDriverTest, RawBlockReads) {
    m_driver.SetVisaTimeout(50);
    m_prompt->Script(PromptAnswer::Cancel); // a short block is not waited for
    struct Case {
        const char* name;
        std::string reply;
        size_t capacity;
        bool ok;
        std::string data;
    };
    const std::string floats = FloatBytes();
    const Case cases[] = {
        {"good", "#216" + floats + "\n", 64, true, floats},
        {"no line feed after", "#216" + floats, 64, true, floats},
        {"indefinite", "#0" + floats + "\n", 64, false, ""},
        {"non-digit length", "#2x6" + floats + "\n", 64, false, ""},
        {"beyond capacity", "#216" + floats + "\n", 15, false, ""},
        {"not a block", "-20.0,-30.0\n", 64, false, ""},
        {"short", "#216" + floats.substr(0, 10), 64, false, floats.substr(0, 10)},
    };
    for (const Case& c : cases) {
        m_bench.m_sim.SetReply("A", "TRAC?", c.reply);
        ASSERT_TRUE(m_driver.SendStatusOnly("TRAC?\n")) << c.name;
        std::vector<unsigned char> buffer(64, 0);
        size_t length = 99;
        EXPECT_EQ(m_driver.ReadRawBlock(buffer.data(), c.capacity, length), c.ok) << c.name;
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), c.data) << c.name;
        EXPECT_TRUE(m_driver.TermCharEnabled()) << c.name;
        m_driver.FlushBuffers();
        EXPECT_EQ(NextReply(), "next\n") << c.name;
    }
}

TEST_F(ScpiDriverTest, FixedCountAndScannedBlocks) {
    m_bench.m_sim.SetReply("A", "RAW?", FloatBytes() + "\n");
    m_driver.SendStatusOnly("RAW?\n");
    std::vector<unsigned char> buffer(16);
    size_t got = 0;
    EXPECT_TRUE(m_driver.ReadRawCount(buffer.data(), 16, got));
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), FloatBytes());
    EXPECT_TRUE(m_driver.TermCharEnabled());
    m_driver.FlushBuffers();
    EXPECT_EQ(NextReply(), "next\n");

    m_bench.m_sim.SetBlockReply("A", "BLK?", 1000);
    m_driver.SendStatusOnly("BLK?\n");
    std::vector<unsigned char> block(1000);
    size_t count = 0;
    EXPECT_TRUE(m_driver.ReadRawBlock(block.data(), block.size(), count));
    EXPECT_EQ(count, 1000U);
    EXPECT_EQ(std::string(block.begin(), block.end()), test::ScpiSimulatorProcess::BlockPattern(1000));
    m_driver.FlushBuffers();
    EXPECT_EQ(NextReply(), "next\n");
    // A block longer than the room for it is refused and read past: the next reply is its own.
    m_driver.SendStatusOnly("BLK?\n");
    EXPECT_FALSE(m_driver.ReadRawBlock(block.data(), 10, count));
    EXPECT_EQ(NextReply(), "next\n");
}

// The connection sets flush-on-access on its session: what a scan leaves of a reply is dropped.
TEST_F(ScpiDriverTest, ScanningLeavesNothingOfTheReplyBehind) {
    int32_t number = -1;
    m_driver.SendStatusOnly(":SYST:ERR?;\n");
    EXPECT_GE(m_driver.ScanInt(number), 0);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(NextReply(), "next\n");
    // A block whose last data byte is a line feed, then its own line feed.
    m_bench.m_sim.SetReply("A", "BLK?", std::string("#14abc\n\n"));
    m_driver.SendStatusOnly("BLK?\n");
    unsigned char block[8] = {};
    int32_t count = 8;
    EXPECT_GE(m_driver.ScanBlockRaw(block, count), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), "abc\n");
    EXPECT_EQ(NextReply(), "next\n");
    // After a time-out nothing is dropped: the late reply (held until the read timed out) is read by
    // the retry, which has seconds.
    m_driver.SetVisaTimeout(30);
    m_bench.m_sim.SetReply("A", "SLOW?", "42\n");
    m_bench.m_sim.HoldReply("A", "SLOW?");
    m_driver.SendStatusOnly("SLOW?\n");
    EXPECT_EQ(m_driver.ScanInt(number), visa::kErrorTimeout);
    m_bench.m_sim.ReleaseReplies("A");
    m_driver.SetVisaTimeout(10000);
    EXPECT_GE(m_driver.ScanInt(number), 0);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(NextReply(), "next\n");
}

TEST_F(ScpiDriverTest, Real32BlocksFromTheSimulatedState) {
    m_bench.m_sim.SetCommandSet("A", "generic");
    ASSERT_TRUE(m_driver.SendVerifiedAll({":Sweep:Points 1001 ;\n", ":FORMAT:DATA REAL,32;\n"}));
    std::vector<unsigned char> bytes(4004);
    std::vector<float> values(1001);
    size_t length = 0;
    ASSERT_TRUE(m_driver.SendStatusOnly(":Trace:Data?;\n"));
    ASSERT_TRUE(m_driver.ReadRawBlock(bytes.data(), bytes.size(), length));
    ASSERT_EQ(length, 4004u);
    ASSERT_EQ(DecodeLittleEndianSingles(bytes.data(), length, values.data(), values.size()), 1001u);
    EXPECT_FLOAT_EQ(values[0], -80.0f);
    EXPECT_FLOAT_EQ(values[1000], -70.0f);
    // Network byte order: the same value with its bytes reversed.
    ASSERT_TRUE(m_driver.SendStatusOnly(":FORMAT:BORDER NORM;\n"));
    ASSERT_TRUE(m_driver.SendStatusOnly(":Trace:Data?;\n"));
    std::vector<unsigned char> network(4004);
    ASSERT_TRUE(m_driver.ReadRawBlock(network.data(), network.size(), length));
    EXPECT_EQ(std::vector<unsigned char>(network.rbegin() + 4000, network.rend()),
              std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4));
    EXPECT_EQ(NextReply(), "next\n");
}

} // namespace
} // namespace orv
