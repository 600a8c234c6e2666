/*
 * Checks the E4440A driver against a SCPI simulator: the exact lines each operation sends, what
 * its reads return, its per-RBW timing tables, its clock pauses, and how a failed trace read keeps
 * the last trace. Every test builds a PsaBench. The bench registers one simulated resource "A",
 * connects, binds the driver by model code, attaches a fake scan setup and clears the simulator's
 * log, so Commands() sees only what the test itself causes. A scripted prompt stays installed for
 * the bench's lifetime and answers Ok to any dialog unless a test scripts other answers.
 */
#include "analyzers/drivers/keysight/CSpectrumAnalyzerE4440A.h"

#include "analyzers/CVisaConnection.h"
#include "platform/clock/Clock.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/analyzers/support/AnalyzerTestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::AnalyzerLogLines;
using test::AnalyzerSimulatorBench;
using test::FakeAnalyzerScanSetup;
using test::LittleEndian;
using test::SentCommands;
using test::SimulatedTrace;
using Lines = std::vector<std::string>;
using std::chrono::milliseconds;

// Model code handed to FindVisaConnection when the bench binds the driver.
constexpr int32_t kE4440ACode = 29;

// A simulated PSA and the E4440A driver bound to it.
class PsaBench {
public:
    // Order matters here. The resource must exist before DetectAndConnect can find it, and
    // ClearCommands runs last, so lines sent while detecting, binding and choosing the "psa" reply
    // set never reach a test's expected list.
    PsaBench() {
        m_bench.AddResources({{"A", "Agilent Technologies,E4440A,US44300123,A.11.21"}});
        // m_bound is false when either detection or binding fails; the && skips binding when
        // detection has already failed, and every test asserts m_bound before going on.
        m_bound = m_connection.DetectAndConnect() && m_driver.FindVisaConnection(&m_connection, kE4440ACode);
        m_driver.SetScanSetup(&m_setup);
        m_bench.m_sim.SetCommandSet("A", "psa");
        m_bench.m_sim.ClearCommands("A");
    }

    // Returns the lines the simulator logged for resource A. Tests that call it only to discard
    // traffic rely on each call returning just what was sent since the previous call.
    Lines Commands() { return SentCommands(m_driver, Sim()); }
    test::ScpiSimulatorProcess& Sim() { return m_bench.m_sim; }
    // `count` cells of a grid, every one active.
    void ActiveCells(int16_t count) {
        m_setup.m_rows = 1;
        m_setup.m_columns = count;
        m_setup.m_cells.assign(static_cast<size_t>(count), 1);
    }

    // Members are built in this order before the constructor body runs, so the simulator exists
    // before the connection and driver, and m_prompt is built before m_promptInstall takes it.
    AnalyzerSimulatorBench m_bench;
    CVisaConnection m_connection;
    CSpectrumAnalyzerE4440A m_driver;
    FakeAnalyzerScanSetup m_setup;
    bool m_bound = false;
    // Answers Ok by default; tests queue further answers with Script before a call that asks.
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>(PromptAnswer::Ok);
    // Keeps the scripted prompt installed while the bench lives; being declared last, it is the
    // first member destroyed.
    ScopedPromptInstall m_promptInstall{m_prompt};
};

// Each case gets a fresh bench, so no state passes between cases. prepare adjusts the setup and
// run must return true. The sent lines must then match exactly and in order, and the command must
// still count as valid.
TEST(KeysightPsa, OperationsSendTheirLines) {
    using D = CSpectrumAnalyzerE4440A;
    struct Case {
        const char* what;
        std::function<void(PsaBench&)> prepare;
        std::function<bool(D&)> run;
        Lines lines;
    };
    const auto none = [](PsaBench&) {};
    // 0.1 is far above the narrow threshold, so the gated trigger sends the full gate sequence and
    // reads :Bandwidth? before sending the 500 US length its table gives.
    const auto wide = [](PsaBench& b) { b.m_setup.m_appliedRbw = 0.1; };
    // 0.00003 sits just under GetNarrowRbwThreshold's 0.000031. At this RBW gating is skipped, the
    // sweep time is fixed at 0.010000 MS whatever is passed, and spectral points drop to 5.
    const auto narrow = [](PsaBench& b) { b.m_setup.m_appliedRbw = 0.00003; };
    // Worked values in the table below. Attenuation 10.7 is sent as 10 DB, dropping the fraction.
    // 9000 and -1 points both become the 8192 maximum, while 10 passes unchanged. With 100 active
    // cells at RBW 0.1, the argument 7 is ignored and 301 is sent: three points for each of the
    // 100 cells, plus one.
    const std::vector<Case> cases = {
        {"set-up",
         none,
         [](D& d) { return d.SetupSpectrumAnalyzer(); },
         {":System:Preset;", "INST SA;", "*OPC?;", ":DISP:ENAB ON;", ":CAL:AUTO OFF;"}},
        {"display on", none, [](D& d) { return d.SetDisplayOn(true); }, {":DISP:ENAB ON;"}},
        {"display off",
         none,
         [](D& d) { return d.SetDisplayOn(false); },
         {":DISP:ENAB OFF;", ":Calibration:Auto OFF;", ":SYSTem:PORTs:IFVSweep:ENABle OFF"}},
        {"reset after scan",
         none,
         [](D& d) { return d.ResetAfterScan(0); },
         {":Calculate:Marker:Mode Position;", ":Calculate:Marker:x:Position 0;"}},
        {"pre-amplifier on", none, [](D& d) { return d.SetPreAmp(true); }, {":INP:GAIN:STAT ON;"}},
        {"pre-amplifier off", none, [](D& d) { return d.SetPreAmp(false); }, {":INP:GAIN:STAT OFF;"}},
        {"internal trigger",
         none,
         [](D& d) { return d.SetInternalTriger(1); },
         {":Trigger:Source Immediate; :Initiate:Continuous on;"}},
        {"gated, narrow RBW",
         narrow,
         [](D& d) { return d.SetInternalTriger(0); },
         {":Trigger:RF:Source Immediate;"}},
        {"gated, wide RBW",
         wide,
         [](D& d) { return d.SetInternalTriger(0); },
         {":Trigger:Source External1;", ":Sweep:Egate on;", ":Sweep:Egate:METH LO;",
          ":Sweep:Egate:POLarity Positive;", ":Sweep:Egate:External1:Level 2.5;", ":SWE:EGAT:Delay 0 US;",
          ":Bandwidth?;", ":SWE:EGAT:LENG 500 US;", ":SWE:EGAT?;"}},
        {"sweep time, narrow RBW",
         narrow,
         [](D& d) { return d.SetSweepTimeFloat(5.0f); },
         {"Sweep:Time 0.010000 MS;"}},
        {"attenuation", none, [](D& d) { return d.SetAttenuation(10.7f); }, {":Power:Attenuation 10 DB;"}},
        {"no minimum of points",
         none,
         [](D& d) { return d.SetSweepPoints(10); },
         {":Sweep:Points 10 ;", ":Sweep:Points?;"}},
        {"points above the maximum",
         none,
         [](D& d) { return d.SetSweepPoints(9000); },
         {":Sweep:Points 8192 ;", ":Sweep:Points?;"}},
        {"negative points",
         none,
         [](D& d) { return d.SetSweepPoints(-1); },
         {":Sweep:Points 8192 ;", ":Sweep:Points?;"}},
        {"spectral points, 100 cells",
         [](PsaBench& b) {
             b.m_setup.m_appliedRbw = 0.1;
             b.ActiveCells(100);
         },
         [](D& d) { return d.SetSpectralSweepPoints(7); },
         {":Sweep:Points 301 ;", ":Sweep:Points?;"}},
        {"spectral points, narrow RBW",
         narrow,
         [](D& d) { return d.SetSpectralSweepPoints(100); },
         {":Sweep:Points 5 ;", ":Sweep:Points?;"}},
        {"reference level",
         none,
         [](D& d) { return d.SetReferenceLevel(-10.0f); },
         {":Display:WIND:Trace:y:RLEV -10.000000 ;"}},
        {"unit", none, [](D& d) { return d.SetUnit("DBUV"); }, {"UNIT:POW DBUV "}},
        {"trace format",
         none,
         [](D& d) { return d.SetTraceFormat(); },
         {":FORMAT:DATA REAL, 32; :Format:Border Swapped;"}},
        {"single sweep",
         none,
         [](D& d) { return d.SetContinuousSweep(true); },
         {":Initiate:Continuous off;"}},
        {"continuous sweep",
         none,
         [](D& d) { return d.SetContinuousSweep(false); },
         {":Initiate:Continuous on;"}},
        {"counter on", none, [](D& d) { return d.SetMarkerCount(true); }, {":Calculate:Marker:FCount on;"}},
        {"counter off",
         none,
         [](D& d) { return d.SetMarkerCount(false); },
         {":Calculate:Marker:FCount off;"}},
        {"peak", none, [](D& d) { return d.MarkPeak(); }, {":Calculate:Marker:MAX;"}},
        {"sweep and wait", none, [](D& d) { return d.SweepAndWait(); }, {":INIT; *WAI;"}},
        {"triggered sweep",
         none,
         [](D& d) { return d.TriggeredSweep(); },
         {":Trigger:Source External1;", ":INIT; *WAI;"}},
        {"preset",
         none,
         [](D& d) {
             // PresetModel returns nothing, so the lambda supplies true to fit the case's bool
             // signature.
             d.PresetModel();
             return true;
         },
         {":System:Preset;", "INST SA;", ":DISP:ENAB ON;"}},
    };
    // SCOPED_TRACE names the case in any failure. The ASSERT on m_bound ends the whole test, not
    // just this case, if a bench fails to bind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PsaBench bench;
        ASSERT_TRUE(bench.m_bound);
        c.prepare(bench);
        EXPECT_TRUE(c.run(bench.m_driver));
        EXPECT_EQ(bench.Commands(), c.lines);
        EXPECT_TRUE(bench.m_driver.IsCommandValid());
    }
}

// The level set to 97 reads back as 97, and the peak amplitude and marker frequencies come from
// the simulator's fixed replies. Marker 1 asks for the counted frequency (FCount:X?), while marker
// 0 asks for the plain X.
TEST(KeysightPsa, ReadsUseTheirForms) {
    PsaBench bench;
    CSpectrumAnalyzerE4440A& d = bench.m_driver;
    ASSERT_TRUE(d.SetReferenceLevel(97.0f));
    EXPECT_FLOAT_EQ(d.ReadReferenceLevel(), 97.0f);
    EXPECT_FLOAT_EQ(d.ReadPeakAmplitude(), 87.0f);
    EXPECT_FLOAT_EQ(d.ReadMarkerFrequency(1), 1000.0f);
    EXPECT_FLOAT_EQ(d.ReadMarkerFrequency(0), 1000.0f);
    EXPECT_TRUE(d.IsQueryValid());
    // A reply of 0.25 s becomes 250, so ReadSweepTime reports milliseconds.
    bench.Sim().SetReply("A", ":Sweep:Time?;", "0.25\n");
    EXPECT_EQ(d.ReadSweepTime(), 250);
    EXPECT_EQ(bench.Commands(),
              (Lines{":Display:WIND:Trace:y:RLEV 97.000000 ;", ":Display:WIND:Trace:y:RLEV?;",
                     ":Calculate:Marker:Y?;", ":Calculate:Marker:FCount:X?;", ":Calculate:Marker:X?;",
                     ":Sweep:Time?;"}));
}

// 100 cells at a wide RBW: 301 points, and the sweep time is the gate length over 100 cells.
TEST(KeysightPsa, SweepTimeFollowsTheGateOverThreePointsPerCell) {
    PsaBench bench;
    bench.ActiveCells(100);
    bench.m_setup.m_appliedRbw = 0.001;
    bench.Sim().SetReply("A", ":Bandwidth?;", "1000\n");
    ASSERT_TRUE(bench.m_driver.SetSpectralSweepPoints(100));
    // The 0.0 argument never appears in what is sent. The driver re-reads the bandwidth and point
    // count, then sends 1200 µs × 100 cells = 120 ms, 1200 being the table's gate length for RBW
    // 0.001.
    ASSERT_TRUE(bench.m_driver.SetSweepTimeFloat(0.0f));
    EXPECT_EQ(bench.Commands(), (Lines{":Sweep:Points 301 ;", ":Sweep:Points?;", ":Bandwidth?;",
                                       ":Sweep:Points?;", "Sweep:Time 120.000000 MS;"}));
    // Computing the sweep time also stored the gate length it used.
    EXPECT_EQ(bench.m_driver.GetStoredGateLength(), 1200);
}

// TriggeredSweep makes one 100 ms pause instead of polling the operation status. It still returns
// true after the simulator has dropped the connection, so its result does not reveal a lost link.
TEST(KeysightPsa, TriggeredSweepNeverPollsAndAlwaysSucceeds) {
    PsaBench bench;
    // Discards pauses made during construction, so only the sweep's own pauses are counted.
    bench.m_bench.m_clock.ClearPauses();
    EXPECT_TRUE(bench.m_driver.TriggeredSweep());
    EXPECT_EQ(bench.m_bench.m_clock.Pauses(), std::vector<Clock::Duration>{milliseconds(100)});
    const Lines sent = bench.Commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), ":Status:Operation:Condition?;"), 0);
    bench.Sim().DropConnections("A");
    EXPECT_TRUE(bench.m_driver.TriggeredSweep());
}

// The mode switch never completes: the wait ends after 35 s of the clock and the set-up goes on.
TEST(KeysightPsa, SetupGoesOnAfterTheModeSwitchWait) {
    PsaBench bench;
    std::string zeros;
    for (int i = 0; i < 1000; ++i) {
        zeros += "0\n";
    }
    // A thousand zero replies leave every *OPC? poll answered 0 for the whole length of the wait.
    bench.Sim().SetReply("A", "*OPC?;", zeros);
    AnalyzerLogLines log;
    const Clock::TimePoint start = ClockNow();
    EXPECT_TRUE(bench.m_driver.SetupSpectrumAnalyzer());
    const int64_t waited = ElapsedMilliseconds(start);
    // The bounds bracket the 35 s wait plus a further 2 s, with 200 ms of slack.
    EXPECT_GT(waited, 35000 + 2000);
    EXPECT_LT(waited, 35000 + 2000 + 200);
    const Lines sent = bench.Commands();
    ASSERT_GE(sent.size(), 2u);
    // The set-up still returns true and sends its last two lines after the wait runs out.
    EXPECT_EQ(Lines(sent.end() - 2, sent.end()), (Lines{":DISP:ENAB ON;", ":CAL:AUTO OFF;"}));
}

// Expected timing A, timing B and gate length at one RBW.
struct RbwRow {
    float rbw;
    int32_t a;
    int32_t b;
    int32_t gate;
};

// Returns the next float toward zero, so each threshold is tested both at its value and just under
// it. For example, 0.0089 maps to the 500 row while Below(0.0089) already maps to 600, so each
// row's lower edge is inclusive.
float Below(float value) {
    return std::nextafter(value, 0.0f);
}

// The rows are not monotonic. 0.0003 has timing A 550 between neighbours of 1580, and just under
// 0.0001 the gate length is 0, while 0.00003 gives 80000.
TEST(KeysightPsa, RbwTablesAtEveryEdgeAndTheManualOverride) {
    const std::vector<RbwRow> rows = {
        {1.0f, 10, 10, 500},
        {0.0089f, 10, 10, 500},
        {Below(0.0089f), 30, 15, 600},
        {0.0029f, 30, 15, 600},
        {Below(0.0029f), 125, 55, 1200},
        {0.00099f, 125, 55, 1200},
        {Below(0.00099f), 1580, 85, 2700},
        {0.0005f, 1580, 85, 2700},
        {0.0003f, 550, 85, 2700},
        {Below(0.0003f), 1580, 285, 3500},
        {0.0001f, 1580, 285, 3500},
        {Below(0.0001f), 1500, 60, 0},
        {0.00003f, 1500, 60, 80000},
        {Below(0.00003f), 0, 60, 80000},
    };
    // No connection is needed here, because the table lookups use only the scan setup.
    CSpectrumAnalyzerE4440A driver;
    FakeAnalyzerScanSetup setup;
    setup.m_manualSwitchTime = 7;
    setup.m_manualSwitchWait = 8;
    setup.m_manualGateLength = 999;
    driver.SetScanSetup(&setup);
    // Flipping m_manualTiming after SetScanSetup changes the results, so the driver keeps the
    // setup pointer and reads it on each call. While manual timing is on, the manual 7, 8 and 999
    // replace every row.
    for (const bool manual : {false, true}) {
        setup.m_manualTiming = manual;
        for (const RbwRow& row : rows) {
            SCOPED_TRACE(std::to_string(row.rbw) + (manual ? " manual" : ""));
            EXPECT_EQ(driver.GetRbwTimingA(row.rbw), manual ? 7 : row.a);
            EXPECT_EQ(driver.GetRbwTimingB(row.rbw), manual ? 8 : row.b);
            EXPECT_EQ(driver.GetGateLength(row.rbw), manual ? 999 : row.gate);
        }
    }
    EXPECT_EQ(driver.GetRbwValueA(0.0001f), 18000);
    EXPECT_EQ(driver.GetRbwValueA(0.0003f), 0);
    // The remaining lookups are constants of this model: no gate delay, 3 points per cell, an
    // 8192-point sweep and a narrow threshold of 0.000031.
    EXPECT_EQ(driver.GetGateDelay(), 0);
    EXPECT_EQ(driver.GetPointsPerCell(), 3);
    EXPECT_EQ(driver.GetSweepPointCount(), 8192);
    EXPECT_DOUBLE_EQ(driver.GetNarrowRbwThreshold(), 0.000031);
}

// There are eight calls but seven expected pauses, so one RBW wait makes no pause. The listed
// pauses rise from 300 ms to 3500 ms as the RBW falls, and WaitSettle's 500 ms comes last.
TEST(KeysightPsa, WaitsAfterAnRbwChangeAndToSettle) {
    PsaBench bench;
    bench.m_bench.m_clock.ClearPauses();
    for (const float rbw : {1.0f, 0.0099f, Below(0.0099f), 0.00099f, 0.0001f, 0.00003f, 0.00001f}) {
        bench.m_driver.WaitForRbw(rbw);
    }
    bench.m_driver.WaitSettle(0.1f);
    EXPECT_EQ(bench.m_bench.m_clock.Pauses(),
              (std::vector<Clock::Duration>{milliseconds(300), milliseconds(300), milliseconds(1000),
                                            milliseconds(1500), milliseconds(2500), milliseconds(3500),
                                            milliseconds(500)}));
}

TEST(KeysightPsa, TracesAreReadVerifiedAndFailuresKeepTheTrace) {
    PsaBench bench;
    CSpectrumAnalyzerE4440A& d = bench.m_driver;
    // Good replies have seconds, beyond any scheduling delay of a loaded machine; only a read that
    // must fail ends at a short time-out.
    bench.m_connection.SetTimeout(10000);
    // Cancel is queued for a prompt that a failing read may raise, so the test is not held waiting
    // on it.
    bench.m_prompt->Script(PromptAnswer::Cancel);
    ASSERT_TRUE(d.SetTraceFormat());
    ASSERT_TRUE(d.SetSweepPoints(8192));
    // A full 8192-point read must match the simulator's trace exactly.
    const float* trace = d.QueryScan();
    ASSERT_NE(trace, nullptr);
    EXPECT_TRUE(d.IsQueryValid());
    EXPECT_EQ(std::vector<float>(trace, trace + 8192), SimulatedTrace(8192));

    ASSERT_TRUE(d.SetSweepPoints(101));
    ASSERT_NE(d.QueryScan(), nullptr);
    // The failed reads, and the queries after them that first wait out what is left of their replies.
    bench.m_connection.SetTimeout(50);
    // The replies are IEEE 488.2 definite-length blocks: '#', the digit count, the byte count,
    // then little-endian 32-bit floats. "#3400" announces 400 bytes, 100 floats, one short of 101;
    // "#3408" announces 102 floats.
    const std::vector<std::pair<const char*, std::string>> failing = {
        {"short block", "#3400" + LittleEndian(SimulatedTrace(100)) + "\n"},
        {"announced beyond the count", "#3408" + LittleEndian(SimulatedTrace(102)) + "\n"},
        {"not a block", "-1.0,-2.0\n"},
    };
    // After each failure QueryScan still returns the kept buffer, with element 100 from the last
    // good 101-point read, but marks the query invalid. FlushBuffers then lets the next query read
    // its own reply.
    for (const auto& [what, reply] : failing) {
        SCOPED_TRACE(what);
        bench.Sim().SetReply("A", ":Trace? Trace1;", reply);
        const float* kept = d.QueryScan();
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(d.IsQueryValid());
        EXPECT_EQ(kept[100], SimulatedTrace(101)[100]);
        d.FlushBuffers();
        EXPECT_EQ(d.ReadSweepPoints(), 101);
        EXPECT_TRUE(d.IsQueryValid());
    }
    // "#240" announces 40 bytes, which is ten floats.
    bench.Sim().SetReply("A", ":Trace? Trace1;", "#240" + LittleEndian(SimulatedTrace(10)) + "\n");
    const float* ten = d.ReadTraceDataCount(10);
    ASSERT_NE(ten, nullptr);
    EXPECT_TRUE(d.IsQueryValid());
    EXPECT_EQ(std::vector<float>(ten, ten + 10), SimulatedTrace(10));
    bench.Commands();
    // Counts of 0, -1 and 102401 are refused before anything is sent, as the empty log afterwards
    // shows.
    for (const int32_t refused : {0, -1, 102401}) {
        EXPECT_EQ(d.ReadTraceDataCount(refused), nullptr);
        EXPECT_FALSE(d.IsQueryValid());
    }
    EXPECT_TRUE(bench.Commands().empty());
    // A failed send: no trace.
    bench.Sim().SetDropOn("A", ":Trace? Trace1;");
    // The first query meets the dropped connection; the second then yields no trace at all.
    d.QueryScan();
    EXPECT_EQ(d.QueryScan(), nullptr);
    EXPECT_FALSE(d.IsQueryValid());
}

// OpenConnection logs its start and its success with the model's label. For a resource the
// simulator never registered, it returns false and logs a failure line.
TEST(KeysightPsa, OpenConnectionLogsItsName) {
    PsaBench bench;
    AnalyzerLogLines log;
    EXPECT_TRUE(bench.m_driver.OpenConnection(bench.m_bench.Name("A")));
    EXPECT_TRUE(log.Has("Start to open connection to spectrum analyzer::  E4440A PSA"));
    EXPECT_TRUE(log.Has("Completed in opening connection to analyzer:: E4440A PSA"));
    EXPECT_FALSE(bench.m_driver.OpenConnection("TCPIP0::127.0.0.1::1::SOCKET"));
    EXPECT_TRUE(log.Has("Failed in opening connection to spectrum analyzer:: E4440A PSA"));
}

} // namespace
} // namespace orv
