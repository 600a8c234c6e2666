/*
 * These tests drive the generic analyser driver against a simulated instrument bench, reading its
 * command tables from a control file and a candidate file. SetUp gives each test a fresh temporary
 * folder as the executable folder, where those files are written. It connects to simulator
 * resource "A", whose identity matches the section header the control file uses. Commands()
 * gathers what the instrument received by sending a marker command and waiting for it to arrive.
 * GenericAnalyzerFlags is a process-wide instance holding the dBm-offset switch, so it is reset
 * before and after each test. The cases cover candidate trial, configuration, mode check, point
 * and time rules, dBm conversion, ASCII trace parsing, stops during reads and read-back checks.
 */
#include "analyzers/drivers/generic/CSpectrumAnalyzerGeneric.h"

#include "analyzers/CVisaConnection.h"
#include "analyzers/drivers/generic/GenericAnalyzerFlags.h"
#include "platform/fs/AppPaths.h"
#include "platform/fs/FileIo.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/analyzers/support/AnalyzerTestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::AnalyzerLogLines;
using test::AnalyzerSimulatorBench;
using test::FakeAnalyzerScanSetup;
using Key = CSpectrumAnalyzerGeneric;

// The generic driver serves what the table's catch-all row names.
const std::string kIdentity = "Acme Instruments,Null SA 3000,4711,1.0";

class GenericDriverTest : public ::testing::Test {
protected:
    // The flags are reset first because the dBm offset outlives a test. The default point reply of
    // 101 answers read-backs until a test sets its own. Commands are cleared so only the test's
    // own are seen.
    void SetUp() override {
        GenericAnalyzerFlags::Instance().Reset();
        // mkdtemp replaces the X's in place, so the pattern must be a writable array, not a
        // literal.
        char pattern[] = "/tmp/orv-generic-test-XXXXXX";
        m_folder = mkdtemp(pattern);
        SetExecutableFolderOverride(m_folder);
        m_bench.AddResources({{"A", kIdentity}});
        ASSERT_TRUE(m_connection.DetectAndConnect());
        ASSERT_TRUE(m_driver.FindVisaConnection(&m_connection, 1));
        ASSERT_EQ(m_connection.GetIdentityText(), kIdentity);
        m_driver.SetScanSetup(&m_setup);
        m_bench.m_sim.SetReply("A", ":Sweep:Points?;", "101\n");
        m_bench.m_sim.ClearCommands("A");
    }
    void TearDown() override {
        // The override is cleared before the folder goes, so nothing later reads files from a
        // removed path.
        SetExecutableFolderOverride("");
        std::filesystem::remove_all(m_folder);
        GenericAnalyzerFlags::Instance().Reset();
    }
    void WriteIni(const char* name, const std::string& text) {
        ASSERT_TRUE(WriteFileAtomically(m_folder + "/" + name, text));
    }
    // Returns the commands sent since the last clear, in arrival order, without the marker. It
    // then clears them, so consecutive calls do not overlap.
    std::vector<std::string> Commands() {
        // A marker command, so that every command sent before it has arrived.
        m_driver.SetSweepTimeMs(0);
        std::vector<std::string> all = m_bench.m_sim.WaitForCommands("A", 1);
        // Each round waits for one more command than already seen, stopping when the last one is
        // the marker "Sweep:Time 0 MS;" or after 100 rounds.
        for (int round = 0; round < 100 && (all.empty() || all.back() != "Sweep:Time 0 MS;"); ++round) {
            all = m_bench.m_sim.WaitForCommands("A", all.size() + 1);
        }
        all.pop_back();
        m_bench.m_sim.ClearCommands("A");
        return all;
    }
    // A control file configuring every key for the simulator's analyser.
    void Configure(const std::string& extra = "") {
        // The first of two equal keys wins: the extra keys go first.
        WriteIni(Key::kControlFileName, "[" + kIdentity + "]\r\n" + extra +
                                            "SetInternalTrigger = :TRIG:SOUR IMM;\r\n"
                                            "SetUnit=:UNIT:POW %s;\r\n"
                                            "SetReferenceLevel=:RLEV %f;\r\n"
                                            "SetAttenuation=:ATT %d DB;\r\n"
                                            "SetDisplayOn=:DISP ON;\r\n"
                                            "TraceData=:TRAC?;\r\n"
                                            "ReadPeak=:MARK:X?;\r\n");
        // The set-up reads the section written above, and IsConfigured confirms the section took
        // effect. The set-up's own commands are then cleared.
        ASSERT_TRUE(m_driver.SetupSpectrumAnalyzer());
        ASSERT_TRUE(m_driver.IsConfigured());
        m_bench.m_sim.ClearCommands("A");
    }

    std::string m_folder;
    AnalyzerSimulatorBench m_bench;
    CVisaConnection m_connection;
    CSpectrumAnalyzerGeneric m_driver;
    FakeAnalyzerScanSetup m_setup;
    // Answers Ok when asked. The fixture never installs it, so only a test that scopes its own
    // install, as WrongModeWarnsAndFails does, sees boxes here.
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>(PromptAnswer::Ok);
};

// Before set-up the lists hold built-in candidates. With no candidate file, set-up empties them
// all and leaves the driver unconfigured, so SetDisplayOn sends only "*CLS;" and still returns
// true.
TEST_F(GenericDriverTest, WithoutTheCandidateFileEveryListIsEmpty) {
    // Built-in candidates until the file is read.
    EXPECT_EQ(m_driver.GetCandidates(Key::kSetDisplayOn),
              (std::vector<std::string>{":SYST:DISP:UPD ON;", ":DISP:ENAB ON;"}));
    EXPECT_EQ(m_driver.GetCandidates(Key::kMarkPeak).size(), 3u);
    ASSERT_TRUE(m_driver.SetupSpectrumAnalyzer());
    EXPECT_FALSE(m_driver.IsConfigured());
    // Walks every key by its integer value up to kCommandKeyCount, printing the key on failure.
    for (int key = 0; key < Key::kCommandKeyCount; ++key) {
        EXPECT_TRUE(m_driver.GetCandidates(static_cast<Key::CommandKey>(key)).empty()) << key;
    }
    const std::vector<std::string> setup = Commands();
    EXPECT_NE(std::find(setup.begin(), setup.end(), ":System:Preset:Mode;*WAI"), setup.end());
    // Set-up opens with "*CLS;" and "INST?" and ends with "*IDN?", with the mode preset somewhere
    // between.
    EXPECT_EQ(setup.front(), "*CLS;");
    EXPECT_EQ(setup[1], "INST?");
    EXPECT_EQ(setup.back(), "*IDN?");
    EXPECT_TRUE(m_driver.SetDisplayOn(true));
    EXPECT_EQ(Commands(), std::vector<std::string>{"*CLS;"});
    // Each set-up presets the mode again while no section configures the driver.
    ASSERT_TRUE(m_driver.SetupSpectrumAnalyzer());
    const std::vector<std::string> again = Commands();
    EXPECT_NE(std::find(again.begin(), again.end(), ":System:Preset:Mode;*WAI"), again.end());
}

// Items are read from Item1 upward and end at the first missing number, so SetUnit's Item3 is
// never reached. Values are trimmed of surrounding spaces, and a 128-character value counts as
// missing. That missing value ends MarkPeak's list at once despite its Item2.
TEST_F(GenericDriverTest, TrialSelectsTheFirstCandidateTheAnalyserAccepts) {
    WriteIni(Key::kCandidateFileName,
             "; candidates\r\n[SetDisplayOn]\r\nItem1 = :DISP:BAD;  \r\nItem2=:DISP:GOOD;\r\n"
             "[SetUnit]\r\nItem1=:U %s;\r\nItem3=:never;\r\n"
             "[MarkPeak]\r\nItem1=" +
                 std::string(128, 'M') + "\r\nItem2=:MAX;\r\n");
    // The simulator refuses this command, so its error check reports a fault and the trial moves
    // on.
    m_bench.m_sim.SetRefused("A", ":DISP:BAD;");
    AnalyzerLogLines log;
    ASSERT_TRUE(m_driver.SetupSpectrumAnalyzer());
    EXPECT_EQ(m_driver.GetSelected(Key::kSetDisplayOn), ":DISP:GOOD;");
    EXPECT_TRUE(log.Has("SetDisplayOn failed:  ':DISP:BAD;' "));
    EXPECT_TRUE(log.Has("SetDisplayOn passed:  ':DISP:GOOD;' "));
    EXPECT_EQ(m_driver.GetCandidates(Key::kSetUnit),
              std::vector<std::string>{":U %s;"});               // Item2 absent ends it
    EXPECT_TRUE(m_driver.GetCandidates(Key::kMarkPeak).empty()); // a 128-character value is absent
    const std::vector<std::string> sent = Commands();
    const auto bad = std::find(sent.begin(), sent.end(), ":DISP:BAD;");
    ASSERT_NE(bad, sent.end());
    // Trial order: a candidate, then its error query. On refusal "*CLS;" clears the fault before
    // the next candidate is tried the same way.
    EXPECT_EQ(std::vector<std::string>(bad, bad + 5),
              (std::vector<std::string>{":DISP:BAD;", ":SYST:ERR?;", "*CLS;", ":DISP:GOOD;", ":SYST:ERR?;"}));
}

TEST_F(GenericDriverTest, ControlFileSectionConfiguresTheDriverOnce) {
    // "default" and a 128-character value both leave their key selected as empty. Because the
    // trigger key is present, the section still configures the driver.
    Configure("SetDetectorPositive=default\r\nSetAutoSweep=" + std::string(128, 'x') + "\r\n");
    EXPECT_EQ(m_driver.GetSelected(Key::kSetInternalTrigger), ":TRIG:SOUR IMM;");
    EXPECT_EQ(m_driver.GetSelected(Key::kSetDetectorPositive), "");
    EXPECT_EQ(m_driver.GetSelected(Key::kSetAutoSweep), "");
    // "default" leaves the string empty: the operation sends a bare line end before its check.
    EXPECT_TRUE(m_driver.SetDetectorPositive(true));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"", ":SYST:ERR?;"}));
    // Later set-ups skip the files and the preset.
    std::filesystem::remove(m_folder + "/" + Key::kControlFileName);
    ASSERT_TRUE(m_driver.SetupSpectrumAnalyzer());
    const std::vector<std::string> again = Commands();
    EXPECT_EQ(std::find(again.begin(), again.end(), ":System:Preset:Mode;*WAI"), again.end());
    EXPECT_NE(std::find(again.begin(), again.end(), ":DISP ON;"), again.end());
    EXPECT_TRUE(m_driver.IsConfigured());
}

TEST_F(GenericDriverTest, SectionWithoutTheTriggerKeyIsIgnored) {
    // Without SetInternalTrigger the section is not taken: the driver is unconfigured and SetUnit
    // selects nothing.
    WriteIni(Key::kControlFileName, "[" + kIdentity + "]\nSetUnit=:UNIT:POW %s;\nSetDisplayOn=:DISP ON;\n");
    ASSERT_TRUE(m_driver.SetupSpectrumAnalyzer());
    EXPECT_FALSE(m_driver.IsConfigured());
    EXPECT_EQ(m_driver.GetSelected(Key::kSetUnit), "");
}

TEST_F(GenericDriverTest, WrongModeWarnsAndFails) {
    m_bench.m_sim.SetMode("A", "SAN");
    {
        // The prompt is installed only inside this block, so the second set-up below runs with
        // none.
        ScopedPromptInstall install(m_prompt);
        EXPECT_FALSE(m_driver.SetupSpectrumAnalyzer());
    }
    EXPECT_EQ(m_prompt->Texts(), std::vector<std::string>{Key::kModeWarning});
    EXPECT_EQ(m_setup.m_failureCode, 801);
    // No prompt installed (no main window): nothing is shown, the set-up still fails.
    m_setup.m_failureCode = 0;
    EXPECT_FALSE(m_driver.SetupSpectrumAnalyzer());
    EXPECT_EQ(m_prompt->Texts().size(), 1u);
    EXPECT_EQ(m_setup.m_failureCode, 801);
}

TEST_F(GenericDriverTest, SweepPointsTimesCellsAndWaits) {
    // Traced: 0 is sent as 0. Counts of 50 and 101 both go out as 101, and 40000 and -1 both go
    // out as 32001. Each set is followed by a read-back query.
    const std::pair<int32_t, std::string> points[] = {
        {0, "0"}, {50, "101"}, {101, "101"}, {40000, "32001"}, {-1, "32001"}};
    for (const auto& [asked, sent] : points) {
        EXPECT_TRUE(m_driver.SetSweepPoints(asked));
        EXPECT_EQ(Commands(), (std::vector<std::string>{":Sweep:Points " + sent + " ;", ":Sweep:Points?;"}))
            << asked;
    }
    const std::pair<double, std::string> times[] = {
        {0.003, "0.020000"},  {0.0029, "0.020000"},  {0.001, "0.050000"},  {0.00029, "0.050000"},
        {0.0001, "3.000000"}, {0.00009, "3.000000"}, {0.00003, "5.000000"}};
    // The 123 passed in is not what is sent: the time comes from the applied RBW. For example,
    // 0.003 and 0.0029 give 0.02 ms, and 0.00003 gives 5 ms.
    for (const auto& [rbw, ms] : times) {
        m_setup.m_appliedRbw = rbw;
        EXPECT_TRUE(m_driver.SetSweepTimeFloat(123.0f));
        EXPECT_EQ(Commands(), std::vector<std::string>{"Sweep:Time " + ms + " MS;"}) << rbw;
    }
    EXPECT_EQ(Key::SweepSecondsToMs(0.1), 100);
    // 0.0123 s is 12.3 ms, which comes out as 13, so the conversion rounds up.
    EXPECT_EQ(Key::SweepSecondsToMs(0.0123), 13);
    EXPECT_EQ(Key::SweepSecondsToMs(2.0), 2000);
    m_bench.m_sim.SetReply("A", ":Sweep:Time?;", "1.000000E-01\n");
    // The reply is in seconds, "1.000000E-01", read back as 100 ms.
    EXPECT_EQ(m_driver.ReadSweepTime(), 100);

    m_setup.m_rows = 10;
    m_setup.m_columns = 10;
    m_setup.m_cells.assign(100, 0);
    std::fill_n(m_setup.m_cells.begin(), 10, 1);
    // On a 10 × 10 grid, 10 set cells give 51 per sweep and 60 set cells give 60.
    EXPECT_EQ(m_driver.GetCellsPerSweep(0.1f), 51);
    std::fill_n(m_setup.m_cells.begin(), 60, 1);
    EXPECT_EQ(m_driver.GetCellsPerSweep(0.1f), 60);

    m_bench.m_clock.ClearPauses();
    for (const float rbw : {0.001f, 0.0003f, 0.0001f, 0.00003f, 0.00001f}) {
        m_driver.WaitForRbw(rbw);
    }
    using std::chrono::milliseconds;
    // Five RBWs give only four pauses, so one of them waits not at all.
    EXPECT_EQ(m_bench.m_clock.Pauses(),
              (std::vector<Clock::Duration>{milliseconds(100), milliseconds(100), milliseconds(1000),
                                            milliseconds(2000)}));
}

TEST_F(GenericDriverTest, RefusedUnitSwitchesToDbm) {
    Configure();
    m_bench.m_sim.SetRefused("A", ":UNIT:POW DBUV;");
    // The refused dBuV unit still returns true but turns the dBm offset on. From then on, levels
    // go out minus 107 and readings come back plus 107.
    EXPECT_TRUE(m_driver.SetUnit("DBUV"));
    EXPECT_TRUE(GenericAnalyzerFlags::Instance().m_dBmOffset);
    m_bench.m_sim.ClearCommands("A");
    EXPECT_TRUE(m_driver.SetReferenceLevel(50.0f));
    // 50 dBuV goes out as 50 - 107 = -57 dBm.
    EXPECT_EQ(Commands(), (std::vector<std::string>{":RLEV -57.000000;", ":SYST:ERR?;"}));
    EXPECT_FLOAT_EQ(m_driver.ReadReferenceLevel(), 50.0f);

    m_bench.m_sim.SetReply("A", ":TRAC?;", "-60.5,-70,-80,-90,-100\n");
    // The trace length comes from the read-back count, so the reply is fixed at 5 to match the
    // five-value trace, whatever SetSweepPoints sent.
    m_driver.SetSweepPoints(5);
    m_bench.m_sim.SetReply("A", ":Sweep:Points?;", "5\n");
    EXPECT_EQ(m_driver.ReadSweepPoints(), 5);
    const float* trace = m_driver.QueryScan();
    ASSERT_NE(trace, nullptr);
    // -60.5 + 107 = 46.5, and the last value gives -100 + 107 = 7.
    EXPECT_FLOAT_EQ(trace[0], 46.5f);
    EXPECT_FLOAT_EQ(trace[4], 7.0f);

    // The marker is read before its check; the fall-back marker when the first is refused.
    m_bench.m_sim.SetReply("A", ":Calculate:Marker:Y?;", "-40.25\n");
    EXPECT_FLOAT_EQ(m_driver.ReadPeakAmplitude(), 66.75f);
    EXPECT_TRUE(m_driver.IsQueryValid());
    m_bench.m_sim.SetRefused("A", ":Calculate:Marker:Y?;");
    m_bench.m_sim.SetReply("A", ":Calculate:Marker1:Y?;", "-50\n");
    // The fall-back marker's -50 dBm reads as -50 + 107 = 57 dBuV.
    EXPECT_FLOAT_EQ(m_driver.ReadPeakAmplitude(), 57.0f);
}

TEST_F(GenericDriverTest, RefusedTemplatesAreNotSent) {
    // Each template's format markers do not fit its value: two %d for one attenuation, and %d
    // where the unit needs %s. Neither template is sent.
    Configure("SetAttenuation=:ATT %d%d;\r\nSetUnit=:U %d;\r\n");
    AnalyzerLogLines log;
    EXPECT_FALSE(m_driver.SetAttenuation(10.0f));
    // The failed step's line is the reason the set-up's box names.
    EXPECT_EQ(m_driver.GetFailureReason(), "SetAttenuation() failed:  ':ATT %d%d;' ");
    EXPECT_TRUE(m_driver.SetUnit("DBUV")); // lenient, but switched to dBm
    EXPECT_TRUE(GenericAnalyzerFlags::Instance().m_dBmOffset);
    EXPECT_EQ(Commands(), std::vector<std::string>{"*CLS;"});
    EXPECT_TRUE(log.Has("SetAttenuation() failed:  ':ATT %d%d;' "));
}

TEST_F(GenericDriverTest, AsciiTraces) {
    Configure();
    m_bench.m_sim.SetReply("A", ":Sweep:Points?;", "5\n");
    ASSERT_EQ(m_driver.ReadSweepPoints(), 5);
    struct Case {
        const char* name;
        std::string reply;
        bool ok;
    };
    // A reply is a trace only with exactly the read-back count of numbers. Spaces, a trailing
    // comma, CRLF and exponents are tolerated. A wrong count, a non-number or an empty piece fails
    // the read and clears query-valid.
    const Case cases[] = {
        {"five", "1,2,3,4,5\n", true},
        {"five and a trailing comma", " 1, 2 ,3,4,-5.5E+1,\r\n", true},
        {"four", "1,2,3,4\n", false},
        {"six", "1,2,3,4,5,6\n", false},
        {"not a number", "1,2,x,4,5\n", false},
        {"empty piece", "1,,3,4,5\n", false},
    };
    for (const Case& c : cases) {
        m_bench.m_sim.SetReply("A", ":TRAC?;", c.reply);
        const float* trace = m_driver.QueryScan();
        EXPECT_EQ(trace != nullptr, c.ok) << c.name;
        EXPECT_EQ(m_driver.IsQueryValid(), c.ok) << c.name;
        if (trace != nullptr) {
            EXPECT_FLOAT_EQ(trace[0], 1.0f) << c.name;
        }
    }
    // Longer than five values can be: drained, so the next query reads its own answer.
    std::string longReply;
    for (int i = 0; i < 200; ++i) {
        longReply += "-100.5,";
    }
    // Two hundred values against a count of five are rejected. The rest is drained, which the next
    // reply, read whole as 9,8,7,6,5, shows.
    m_bench.m_sim.SetReply("A", ":TRAC?;", longReply + "\n");
    EXPECT_EQ(m_driver.QueryScan(), nullptr);
    m_bench.m_sim.SetReply("A", ":TRAC?;", "9,8,7,6,5\n");
    const float* trace = m_driver.QueryScan();
    ASSERT_NE(trace, nullptr);
    EXPECT_FLOAT_EQ(trace[0], 9.0f);

    // The largest trace.
    std::string full;
    for (int i = 0; i < 32001; ++i) {
        full += i == 0 ? "-1.23456789E+01" : ",-1.23456789E+01";
    }
    m_bench.m_sim.SetReply("A", ":TRAC?;", full + "\n");
    m_bench.m_sim.SetReply("A", ":Sweep:Points?;", "32001\n");
    ASSERT_EQ(m_driver.ReadSweepPoints(), 32001);
    trace = m_driver.QueryScan();
    ASSERT_NE(trace, nullptr);
    // 32001 values fit, and "-1.23456789E+01" parses to -12.3456789.
    EXPECT_FLOAT_EQ(trace[32000], -12.3456789f);

    // A whole reply and then a dropped connection: the trace is read, the next query fails.
    m_bench.m_sim.SetReply("A", ":Sweep:Points?;", "5\n");
    ASSERT_EQ(m_driver.ReadSweepPoints(), 5);
    m_bench.m_sim.SetReply("A", ":TRAC?;", "1,2,3,4,5\n");
    // The reply arrives whole before the link drops, so the first query gets its trace and only
    // the next one fails.
    m_bench.m_sim.SetDropAfterReply("A", ":TRAC?;");
    EXPECT_NE(m_driver.QueryScan(), nullptr);
    EXPECT_EQ(m_driver.QueryScan(), nullptr);
}

// Hostile trace replies, each on a session whose only reads before were large ones (the trace read
// reads past the session's buffer): none is a trace, none is read past its end, and the query after
// each one reads its own answer.
TEST_F(GenericDriverTest, HostileTraceRepliesAreFailedReadsAndLeaveNothingBehind) {
    Configure();
    m_bench.m_sim.SetReply("A", ":Sweep:Points?;", "8000\n");
    ASSERT_EQ(m_driver.ReadSweepPoints(), 8000);
    // Builds 8000 values, each ending in a comma, then turns the last comma into the line feed.
    // "One value short" drops the first value.
    const std::string value = "-1.23456789E+01,";
    std::string whole;
    for (int i = 0; i < 8000; ++i) {
        whole += value;
    }
    whole.back() = '\n';
    struct Case {
        const char* name;
        std::string reply;
        bool trace;
    };
    const Case cases[] = {
        {"a lone line feed", "\n", false},
        {"no reply", "", false},
        {"not-a-number values", std::string(8000 * 9 - 1, 'x') + "\n", false},
        {"longer than the count allows, no line feed", std::string(200000, '9'), false},
        {"a whole trace", whole, true},
        {"one value short", whole.substr(value.size()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_bench.m_sim.SetReply("A", ":TRAC?;", c.reply);
        // Only a read that must fail ends at a short time-out; a whole reply, and the next query's,
        // have seconds, beyond any scheduling delay of a loaded machine.
        m_connection.SetTimeout(c.trace ? 10000 : 100);
        EXPECT_EQ(m_driver.QueryScan() != nullptr, c.trace);
        EXPECT_EQ(m_driver.IsQueryValid(), c.trace);
        // After each case the buffers are flushed. The centre-frequency read must then get its own
        // "2.0E+08" Hz, which is 200 MHz, not leftovers of the trace.
        m_driver.FlushBuffers();
        m_connection.SetTimeout(10000);
        m_bench.m_sim.SetReply("A", ":Frequency:Center?;", "2.0E+08\n");
        EXPECT_FLOAT_EQ(m_driver.ReadCenterFrequency(), 200.0f);
    }
    // A session of its own whose first read is the trace: read past the session's empty buffer.
    ASSERT_TRUE(m_driver.OpenConnection(m_bench.Name("A")));
    m_bench.m_sim.SetReply("A", ":TRAC?;", whole);
    EXPECT_NE(m_driver.QueryScan(), nullptr);
}

// An ASCII trace and a number whose replies surely have not come (the simulator's process is
// stopped), with a session time-out of a minute: the scan's stop ends the read within a slice, and
// the owed reply is not taken as the next query's.
TEST_F(GenericDriverTest, TraceAndNumberReadsEndOnTheStop) {
    Configure();
    m_bench.m_sim.SetReply("A", ":Sweep:Points?;", "5\n");
    ASSERT_EQ(m_driver.ReadSweepPoints(), 5);
    m_bench.m_sim.SetReply("A", ":TRAC?;", "1,2,3,4,5\n");
    m_bench.m_sim.SetReply("A", ":Frequency:Center?;", "2.0E+08\n");
    struct Row {
        const char* name;
        std::function<bool()> read;
    };
    const Row rows[] = {
        {"ASCII trace", [this] { return m_driver.QueryScan() != nullptr && m_driver.IsQueryValid(); }},
        {"centre frequency",
         [this] { return m_driver.ReadCenterFrequency() != 0.0f && m_driver.IsQueryValid(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeAnalyzerScanSetup setup;
        // Each row gets its own scan setup, whose stop the helper triggers. SetQueryValid(true)
        // makes the row's result depend on this read alone.
        m_driver.SetScanSetup(&setup);
        m_driver.SetQueryValid(true);
        // A time-out beyond the hang guard means only the stop can end the read.
        m_connection.SetTimeout(test::kTimeoutBeyondTheHangGuardMs);
        test::ExpectReadEndsOnTheStop(m_bench.m_sim, setup, m_driver, row.read);
        m_connection.SetTimeout(0);
        m_driver.SetScanSetup(&m_setup);
        m_bench.m_sim.SetReply("A", ":Sweep:Points?;", "7\n");
        // Reading 7 right after the stopped read shows the owed reply was not taken as this
        // query's answer. Reading 5 after it does the same for the next query.
        EXPECT_EQ(m_driver.ReadSweepPoints(), 7);
        m_bench.m_sim.SetReply("A", ":Sweep:Points?;", "5\n");
        ASSERT_EQ(m_driver.ReadSweepPoints(), 5);
    }
}

TEST_F(GenericDriverTest, ImplausibleReadBackKeepsTheCount) {
    m_bench.m_sim.SetReply("A", ":Sweep:Points?;", "401\n");
    EXPECT_EQ(m_driver.ReadSweepPoints(), 401);
    // Read-backs of 102401, -1 and 99999999999 are all rejected: the count stays 401 and
    // query-valid is cleared.
    for (const char* reply : {"102401\n", "-1\n", "99999999999\n"}) {
        m_bench.m_sim.SetReply("A", ":Sweep:Points?;", reply);
        EXPECT_EQ(m_driver.ReadSweepPoints(), 401) << reply;
        EXPECT_FALSE(m_driver.IsQueryValid()) << reply;
        // The failed read's own line (the driver's or the number rule's) is the reason a box names.
        const std::string number(reply, std::string_view(reply).size() - 1);
        EXPECT_NE(m_driver.GetFailureReason().find(number), std::string::npos) << m_driver.GetFailureReason();
        m_driver.ClearFailureReason();
        m_driver.FlushBuffers();
    }
}

TEST_F(GenericDriverTest, FixedCommandsAndReadsInInstrumentUnits) {
    Configure("SetPrAmpOn=:PRE ON;\r\nSetPrAmpOff=:PRE OFF;\r\nSetMarkOn=:MC ON;\r\nMarkPeak=:MAX;\r\n");
    // Replies come in Hz and are read in MHz: 1e7 → 10, 3e4 → 0.03, 1.5e8 → 150, and the marker
    // 2.5e8 → 250.
    m_bench.m_sim.SetReply("A", ":Frequency:Span?;", "1.000000E+07\n");
    m_bench.m_sim.SetReply("A", ":Bandwidth?;", "3.0E+4\n");
    m_bench.m_sim.SetReply("A", ":Frequency:Center?;", "+1.5E+08\n");
    m_bench.m_sim.SetReply("A", ":MARK:X?;", "2.5E+8\n");
    EXPECT_TRUE(m_driver.SetSpan(10.0f));
    EXPECT_FLOAT_EQ(m_driver.ReadSpan(), 10.0f);
    EXPECT_TRUE(m_driver.SetResolution(0.03f));
    EXPECT_FLOAT_EQ(m_driver.ReadResolution(), 0.03f);
    EXPECT_TRUE(m_driver.SetCenterFrequency(150.0f));
    EXPECT_FLOAT_EQ(m_driver.ReadCenterFrequency(), 150.0f);
    EXPECT_TRUE(m_driver.IsQueryValid());
    EXPECT_FLOAT_EQ(m_driver.ReadMarkerFrequency(0), 250.0f);
    EXPECT_TRUE(m_driver.SetInternalTriger(0)); // nothing sent
    EXPECT_TRUE(m_driver.SetPreAmp(true));
    EXPECT_TRUE(m_driver.SetPreAmp(false));
    EXPECT_TRUE(m_driver.SetMarkerCount(true));
    EXPECT_TRUE(m_driver.MarkPeak());
    EXPECT_TRUE(m_driver.SweepAndWait());
    EXPECT_TRUE(m_driver.SetTraceFormat());
    EXPECT_TRUE(m_driver.SetSpectralSweepPoints(400));
    EXPECT_TRUE(m_driver.SetInputCoupling(true));
    bool dc = false;
    EXPECT_TRUE(m_driver.IsDcCoupled(dc));
    EXPECT_TRUE(dc);
    // Setters follow with their read-back query, and the RBW also sets the video bandwidth. The
    // pre-amp commands get an error check, while the marker and peak commands do not. The sweep
    // turns continuous mode off before ":INIT; *WAI;".
    EXPECT_EQ(Commands(), (std::vector<std::string>{":Frequency:Span 10.000000 MHZ;",
                                                    ":Frequency:Span?;",
                                                    ":Bandwidth 0.030000 MHZ;",
                                                    ":Bandwidth:Video 0.030000 MHZ;",
                                                    ":Bandwidth?;",
                                                    ":Frequency:Center 150.000000 MHZ;",
                                                    ":Frequency:Center?;",
                                                    ":MARK:X?;",
                                                    ":PRE ON;",
                                                    ":SYST:ERR?;",
                                                    ":PRE OFF;",
                                                    ":SYST:ERR?;",
                                                    ":MC ON;",
                                                    ":MAX;",
                                                    ":Initiate:Continuous off;",
                                                    ":INIT; *WAI;",
                                                    ":FORMAT:DATA ASCII;",
                                                    ":Sweep:Points 5 ;",
                                                    ":Sweep:Points?;",
                                                    ":INP:COUP DC;"}));
    EXPECT_EQ(m_driver.GetRbwValueA(0.0003f), 12);
    EXPECT_EQ(m_driver.GetRbwValueA(0.001f), 6);
    m_setup.m_appliedRbw = 10.0;
    // A value of exactly 10.0 counts as narrow and 10.1 does not, so the bound is inclusive.
    EXPECT_TRUE(m_driver.IsNarrowRbw());
    m_setup.m_appliedRbw = 10.1;
    EXPECT_FALSE(m_driver.IsNarrowRbw());
    // A read that fails gives the unscaled value and clears query-valid.
    m_bench.m_sim.SetReply("A", ":Frequency:Span?;", "junk\n");
    EXPECT_FLOAT_EQ(m_driver.ReadSpan(), 0.0f);
    EXPECT_FALSE(m_driver.IsQueryValid());
}

TEST_F(GenericDriverTest, DrivesTheSimulatedStateInInstrumentUnits) {
    // The generic command set keeps state in the simulator, so reads return what the setters
    // stored.
    m_bench.m_sim.SetCommandSet("A", "generic");
    m_bench.m_sim.SetReply("A", ":Sweep:Points?;", ""); // the fixture's fixed count gives way to the state
    Configure("TraceData=:Trace? trace1;\r\nSetUnit=:UNIT:POWER %s;\r\n");
    // The simulator accepts dBuV here, so the dBm offset stays off and the trace values are the
    // simulator's own.
    EXPECT_TRUE(m_driver.SetUnit("DBUV"));
    EXPECT_FALSE(GenericAnalyzerFlags::Instance().m_dBmOffset);
    EXPECT_TRUE(m_driver.SetCenterFrequency(150.0f));
    EXPECT_TRUE(m_driver.SetSpan(10.0f));
    EXPECT_TRUE(m_driver.SetResolution(0.03f));
    EXPECT_TRUE(m_driver.SetSweepPoints(401));
    EXPECT_TRUE(m_driver.SetSweepTimeMs(250));
    EXPECT_FLOAT_EQ(m_driver.ReadCenterFrequency(), 150.0f);
    EXPECT_FLOAT_EQ(m_driver.ReadSpan(), 10.0f);
    EXPECT_FLOAT_EQ(m_driver.ReadResolution(), 0.03f);
    EXPECT_EQ(m_driver.ReadSweepPoints(), 401);
    EXPECT_EQ(m_driver.ReadSweepTime(), 250);
    EXPECT_TRUE(m_driver.SetTraceFormat());
    const float* trace = m_driver.QueryScan();
    ASSERT_NE(trace, nullptr);
    EXPECT_FLOAT_EQ(trace[0], -80.0f);
    EXPECT_FLOAT_EQ(trace[400], -76.0f);
    // A command the analyser does not know queues -113: the configured attenuation fails its check.
    EXPECT_FALSE(m_driver.SetAttenuation(10.0f));
}

} // namespace
} // namespace orv
