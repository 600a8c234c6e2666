/*
 * Exercises two basic Keysight spectrum-analyser drivers against a simulated SCPI instrument. Each
 * test builds a BsaBench, which registers a simulated resource, connects a CVisaConnection and
 * binds the model's driver to it, then clears the simulator's command log. Tests then run driver
 * operations and compare the exact lines sent, the values read back, how trace blocks are parsed
 * and how they fail, the time-out prompts, status checks and pauses on the simulated clock. The
 * N9324C driver is held through the N9320B type, so both models go through one set of calls and
 * differ only in what is expected.
 */
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9320B.h"
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9324C.h"

#include "analyzers/CVisaConnection.h"
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9020A.h"
#include "platform/clock/Clock.h"
#include "platform/ui/ScriptedPrompt.h"
#include "platform/visa/BuiltinVisa.h"
#include "tests/analyzers/support/AnalyzerTestFixtures.h"
#include "tests/analyzers/support/ReleasingPrompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::AnalyzerLogLines;
using test::AnalyzerSimulatorBench;
using test::Block;
using test::FakeAnalyzerScanSetup;
using test::LittleEndian;
using test::ScopedLogErrors;
using test::SentCommands;
using test::SimulatedTrace;
using Lines = std::vector<std::string>;
using std::chrono::milliseconds;
using Driver = CSpectrumAnalyzerN9320B;

// Number of trace points both drivers report and every trace comparison reads; at 4 bytes a float,
// a whole raw trace is 1844 bytes.
constexpr int32_t kPoints = 461;

// Per-model facts the bench needs: the model name in the identity reply, the code given to
// FindVisaConnection, the simulator command set to load, and which driver class to build.
struct Model {
    const char* name;
    // Passed to FindVisaConnection to select this model; the values are used as given.
    int32_t code;
    const char* commandSet;
    // Picks the N9324C driver and, in the tables below, the n9324c column of expected lines.
    bool n9324c;
};
// The two models that every looped test runs through, in this order.
constexpr Model kN9320B{"N9320B", 69, "n9320b", false};
constexpr Model kN9324C{"N9324C", 70, "n9324c", true};

// A simulated basic analyser and its driver bound to it.
class BsaBench {
public:
    // Order matters: the resource must exist before DetectAndConnect runs, and the command log is
    // cleared last so lines sent while detecting and binding never appear in Commands().
    explicit BsaBench(const Model& model) {
        if (model.n9324c) {
            m_driver = std::make_unique<CSpectrumAnalyzerN9324C>();
        } else {
            m_driver = std::make_unique<CSpectrumAnalyzerN9320B>();
        }
        // The resource answers with an identity string naming this model; the other fields are
        // fixed test values.
        m_bench.AddResources({{"A", std::string("Keysight Technologies,") + model.name + ",CN123,A.01.02"}});
        // True only if detection and binding both succeed; && skips binding when detection fails,
        // and tests assert this flag before using the driver.
        m_bound = m_connection.DetectAndConnect() && m_driver->FindVisaConnection(&m_connection, model.code);
        // The driver is handed a pointer to m_setup, which ActiveCells later changes in place, so
        // the bench must outlive the driver's use of it.
        m_driver->SetScanSetup(&m_setup);
        m_bench.m_sim.SetCommandSet("A", model.commandSet);
        m_bench.m_sim.ClearCommands("A");
    }

    // Lines sent since the constructor cleared the log, collected by the fixture from the driver
    // and simulator.
    Lines Commands() { return SentCommands(*m_driver, Sim()); }
    test::ScpiSimulatorProcess& Sim() { return m_bench.m_sim; }
    // Reads the attribute straight from the driver's session through the built-in VISA layer; if
    // the read fails, enabled stays 0 and this reports false.
    bool TermCharEnabled() const {
        uint16_t enabled = 0;
        visa::BuiltinVisaEntryPoints().viGetAttribute(m_driver->GetSession(), visa::kAttrTermCharEnabled,
                                                      &enabled);
        return enabled != 0;
    }
    // A text query after a trace: its reply must be its own, read to its line feed.
    bool NextQueryIsAligned() {
        // Only a reply read from this query alone gives 250 (0.25 seconds as milliseconds); a byte
        // left over from an earlier reply would change the value or fail the query.
        Sim().SetReply("A", ":Sweep:Time?;", "0.25\n");
        const int32_t ms = m_driver->ReadSweepTime();
        return TermCharEnabled() && ms == 250 && m_driver->IsQueryValid();
    }
    // One row of count cells, each set to 1, so GetCellsPerSweep sees count active cells.
    void ActiveCells(int16_t count) {
        m_setup.m_rows = 1;
        m_setup.m_columns = count;
        m_setup.m_cells.assign(static_cast<size_t>(count), 1);
    }

    AnalyzerSimulatorBench m_bench;
    CVisaConnection m_connection;
    std::unique_ptr<Driver> m_driver;
    FakeAnalyzerScanSetup m_setup;
    bool m_bound = false;
    // Every bench installs a prompt answering Ok; tests rescript it or install another.
    // m_promptInstall is declared after m_prompt, so it is built from it and destroyed before it.
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>(PromptAnswer::Ok);
    ScopedPromptInstall m_promptInstall{m_prompt};
};

// Each case runs on a fresh bench for each model and compares the exact lines sent; an empty list
// means the operation must succeed without sending anything.
TEST(KeysightBsa, OperationsSendTheirLines) {
    struct Case {
        const char* what;
        // Adjusts the simulator before run, for replies the loaded command set does not give.
        std::function<void(BsaBench&)> prepare;
        std::function<bool(Driver&)> run;
        Lines n9320b;
        Lines n9324c;
    };
    const auto none = [](BsaBench&) {};
    // Shared by both internal-trigger cases and by the N9324C's external-trigger case.
    const Lines trigger{":Trigger:Source Immediate", ":Initiate:Continuous on;"};
    // Expected on both models for the triggered sweep: two rounds of source, initiate and one
    // condition query each.
    const Lines triggered{":Trigger:Source External1;", ":INIT;", ":Status:Operation:Condition?;",
                          ":Trigger:Source Immediate;", ":INIT;", ":Status:Operation:Condition?;"};
    // Where the columns differ, the models take different forms: the N9324C skips the
    // display-enable line, sends a fixed -10 reference level followed by *CLS, uses CALCulate
    // marker forms and queries the sweep time before sweeping. SetSweepTimeFloat,
    // SetDetectorPositive and SetAttenuation send lines that do not follow their arguments, e.g.
    // 10.7 becomes 10 DB.
    const std::vector<Case> cases = {
        {"set-up",
         none,
         [](Driver& d) { return d.SetupSpectrumAnalyzer(); },
         {"*CLS;", "*RST;", ":DISP:ENAB ON;"},
         {"*CLS;", "*RST;"}},
        {"nothing sent",
         none,
         [](Driver& d) {
             // Every call must succeed with nothing sent; after SetSweepPoints(10) and
             // SetSweepPoints(9000), both point readers still give the fixed 461.
             return d.SetDisplayOn(false) && d.ResetAfterScan(0) && d.SetTrackingGeneration(true) &&
                    d.SetInputCoupling(true) && d.IsFrequencyAllowed(1.0f) && d.SetAutoSweep(0) &&
                    d.SetSweepPoints(10) && d.SetSweepPoints(9000) && d.SetSpectralSweepPoints(100) &&
                    d.ReadSweepPoints() == kPoints && d.GetSweepPointCount() == kPoints;
         },
         {},
         {}},
        {"pre-amplifier on",
         none,
         [](Driver& d) { return d.SetPreAmp(true) && d.GetPreAmpState() == 1 && d.GetPreAmpReadBack() == 1; },
         {":POW:GAIN ON;", ":POW:GAIN:STAT?;"},
         {":POW:GAIN ON;", ":POW:GAIN:STAT?;"}},
        {"pre-amplifier off",
         none,
         [](Driver& d) { return d.SetPreAmp(false) && d.GetPreAmpState() == 0; },
         {"POW:GAIN OFF;"},
         {"POW:GAIN OFF;"}},
        {"internal trigger", none, [](Driver& d) { return d.SetInternalTriger(1); }, trigger, trigger},
        {"external trigger",
         none,
         [](Driver& d) { return d.SetInternalTriger(0); },
         {":Trigger:Source Immediate;"},
         trigger},
        {"auto sweep",
         none,
         [](Driver& d) { return d.SetAutoSweep(1); },
         {":Sweep:Time:Auto on", ":Initiate:Continuous on"},
         {":Sweep:Time:Auto on", ":Initiate:Continuous on"}},
        {"sweep time",
         none,
         [](Driver& d) { return d.SetSweepTimeMs(20); },
         {"Sweep:Time 20 MS;"},
         {"Sweep:Time 20 MS;"}},
        {"sweep time, narrow always",
         none,
         [](Driver& d) { return d.SetSweepTimeFloat(55.5f); },
         {"Sweep:Time 0.010000 MS;"},
         {"Sweep:Time 0.010000 MS;"}},
        {"detector, either argument",
         none,
         [](Driver& d) { return d.SetDetectorPositive(false); },
         {"DET POS;"},
         {"DET POS;"}},
        {"attenuation out of auto",
         none,
         [](Driver& d) { return d.SetAttenuation(10.7f); },
         {"POW:ATT:AUTO 0", "POW:ATT 10 DB"},
         {"POW:ATT:AUTO 0", "POW:ATT 10 DB"}},
        {"span",
         none,
         [](Driver& d) { return d.SetSpan(2.5f); },
         {":Frequency:Span 2.500000 MHZ;"},
         {":Frequency:Span 2.500000 MHZ;"}},
        {"resolution",
         none,
         [](Driver& d) { return d.SetResolution(0.1f); },
         {":Bandwidth 0.100000 MHZ;", ":Bandwidth:Video 0.100000 MHZ;"},
         {":Bandwidth 0.100000 MHZ;", ":Bandwidth:Video 0.100000 MHZ;"}},
        {"centre",
         none,
         [](Driver& d) { return d.SetCenterFrequency(100.0f); },
         {":Frequency:Center 100.000000 MHZ;"},
         {":Frequency:Center 100.000000 MHZ;"}},
        {"reference level",
         none,
         [](Driver& d) { return d.SetReferenceLevel(97.0f); },
         {":Display:Window:Trace:Y:RLEV 97.000000;"},
         {":Display:Window:Trace:Y:RLEV -10.000000;", "*CLS;"}},
        {"unit",
         none,
         [](Driver& d) { return d.SetUnit("DBUV"); },
         {":UNIT:POWER DBUV ;"},
         {":UNIT:POWER DBUV ;"}},
        {"trace format",
         none,
         [](Driver& d) { return d.SetTraceFormat(); },
         {":FORMAT:DATA REAL;"},
         {":FORMAT:DATA REAL;"}},
        {"single and continuous",
         none,
         [](Driver& d) { return d.SetContinuousSweep(true) && d.SetContinuousSweep(false); },
         {":Initiate:Continuous off;", ":Initiate:Continuous on;"},
         {":Initiate:Continuous off;", ":Initiate:Continuous on;"}},
        {"marker count",
         none,
         [](Driver& d) { return d.SetMarkerCount(true) && d.SetMarkerCount(false); },
         {":Calculate:Marker1:FCount on;", ":Calculate:Marker1:FCount off;"},
         {":CALCulate:MARKer1:STATe 1;", ":CALCulate:MARKer1:STATe 0;"}},
        {"peak",
         none,
         [](Driver& d) { return d.MarkPeak(); },
         {":Calculate:Marker1:MAX;"},
         {":CALCulate:MARKer1:MAXimum;"}},
        {"sweep and wait",
         none,
         [](Driver& d) { return d.SweepAndWait(); },
         {":Initiate:Continuous off;", "INIT", "*OPC?;"},
         {":Initiate:Continuous off;", ":Sweep:Time?;", "INIT", "*OPC?;"}},
        {"triggered sweep",
         [](BsaBench& b) {
             // The condition query takes the next reply in order each time it is asked: 56 first,
             // then 24.
             b.Sim().SetReplySequence("A", ":Status:Operation:Condition?;", {"56\n", "24\n"});
         },
         [](Driver& d) { return d.TriggeredSweep(); }, triggered, triggered},
    };
    for (const Model& model : {kN9320B, kN9324C}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(model.name) + ": " + c.what);
            // A new bench per case keeps one case's sent lines and scripted replies out of the
            // next.
            BsaBench bench(model);
            ASSERT_TRUE(bench.m_bound);
            c.prepare(bench);
            EXPECT_TRUE(c.run(*bench.m_driver));
            // The whole list must match, in order and including each trailing semicolon or its
            // absence.
            EXPECT_EQ(bench.Commands(), model.n9324c ? c.n9324c : c.n9320b);
            // The command flag must still be set afterwards, so no case may leave a failed send
            // behind.
            EXPECT_TRUE(bench.m_driver->IsCommandValid());
        }
    }
}

TEST(KeysightBsa, ReadsUseTheirFormsAndLevels) {
    for (const Model& model : {kN9320B, kN9324C}) {
        SCOPED_TRACE(model.name);
        BsaBench bench(model);
        Driver& d = *bench.m_driver;
        // Sets a known level first; the level read and the peak read below both follow from it.
        ASSERT_TRUE(d.SetReferenceLevel(97.0f));
        EXPECT_FLOAT_EQ(d.ReadReferenceLevel(), 97.0f);
        // The simulated peak is 10 below the reference level.
        EXPECT_FLOAT_EQ(d.ReadPeakAmplitude(), 87.0f);
        // Marker 1 and marker 0 both read 1000, though the N9320B asks for them in different
        // forms.
        EXPECT_FLOAT_EQ(d.ReadMarkerFrequency(1), 1000.0f);
        EXPECT_FLOAT_EQ(d.ReadMarkerFrequency(0), 1000.0f);
        EXPECT_FLOAT_EQ(d.ReadSpan(), 100.0f);
        EXPECT_FLOAT_EQ(d.ReadResolution(), 0.1f);
        EXPECT_FLOAT_EQ(d.ReadCenterFrequency(), 1000.0f);
        // The sweep time comes back as whole milliseconds.
        EXPECT_EQ(d.ReadSweepTime(), 100);
        EXPECT_TRUE(d.IsQueryValid());
        const Lines sent = bench.Commands();
        // The last four reads take the same forms on both models, so only this tail is compared in
        // place.
        const Lines tail{":Frequency:Span?;", ":Bandwidth?;", ":Frequency:Center?;", ":Sweep:Time?;"};
        ASSERT_GE(sent.size(), tail.size());
        // sent.end() - 4 starts the tail; the ASSERT_GE above keeps that iterator in range.
        EXPECT_EQ(Lines(sent.end() - 4, sent.end()), tail);
        // The level and marker reads differ by model and only have to appear as one contiguous run
        // somewhere in sent. The N9320B uses the frequency-count form for marker 1 and the plain
        // form for 0; the N9324C sends one form for both.
        const Lines markers = model.n9324c ? Lines{":Display:Window:Trace:y:RLEV?;", ":CALCulate:MARKer1:Y?",
                                                   ":CALCulate:MARKer1:X?", ":CALCulate:MARKer1:X?"}
                                           : Lines{":Display:Window:Trace:y:RLEV?;", ":Calculate:Marker1:Y?;",
                                                   ":Calculate:Marker1:FCount:X?;", ":Calculate:Marker1:X?;"};
        EXPECT_NE(std::search(sent.begin(), sent.end(), markers.begin(), markers.end()), sent.end());
    }
    // A failed level read on the N9324C still adds 107 to what was read (nothing).
    BsaBench bench(kN9324C);
    // The simulator drops the connection at the level query, so the read gets no value.
    bench.Sim().SetDropOn("A", ":Display:Window:Trace:y:RLEV?;");
    // Nothing read plus 107 gives 107, while the query flag records the failure.
    EXPECT_FLOAT_EQ(bench.m_driver->ReadReferenceLevel(), 107.0f);
    EXPECT_FALSE(bench.m_driver->IsQueryValid());
}

// The N9320B runs on the N9000B's generation-0 tables and the CXA's RBW waits and cell count; the
// N9324C on the MXA's tables and gate delays, with neither.
TEST(KeysightBsa, TablesCellsAndWaitsAreTheirFamilies) {
    CSpectrumAnalyzerN9320B n9320b;
    CSpectrumAnalyzerN9324C n9324c;
    CSpectrumAnalyzerN9000B cxa;
    CSpectrumAnalyzerN9020A mxa;
    // A spread of RBW values, including near-neighbour pairs and an out-of-order last entry; each
    // pair of drivers must agree at every one.
    for (const float rbw : {3.0f, 1.0f, 0.1f, 0.03f, 0.01f, 0.0091f, 0.009f, 0.003f, 0.001f, 0.0003f, 0.0001f,
                            0.00003f, 0.00001f, 0.002f}) {
        SCOPED_TRACE(rbw);
        EXPECT_EQ(n9320b.GetRbwTimingA(rbw), cxa.GetRbwTimingA(rbw));
        EXPECT_EQ(n9320b.GetRbwTimingB(rbw), cxa.GetRbwTimingB(rbw));
        EXPECT_EQ(n9320b.GetGateLength(rbw), cxa.GetGateLength(rbw));
        EXPECT_EQ(n9324c.GetRbwTimingA(rbw), mxa.GetRbwTimingA(rbw));
        EXPECT_EQ(n9324c.GetRbwTimingB(rbw), mxa.GetRbwTimingB(rbw));
        EXPECT_EQ(n9324c.GetGateLength(rbw), mxa.GetGateLength(rbw));
        // GetStoredGateLength takes no RBW, so this also requires the MXA's gate length to be the
        // same for every value in the list.
        EXPECT_EQ(n9324c.GetStoredGateLength(), mxa.GetGateLength(rbw));
    }
    // Fixed values tie the family comparisons to known numbers.
    EXPECT_EQ(n9320b.GetGateLength(0.003f), 2200);
    EXPECT_EQ(n9324c.GetGateLength(0.0001f), 5000);
    EXPECT_EQ(n9320b.GetFirmwareGeneration(), 0);
    // Both drivers through the base type: these answers are the same for both models.
    for (Driver* d : {static_cast<Driver*>(&n9320b), static_cast<Driver*>(&n9324c)}) {
        EXPECT_EQ(d->GetRbwValueA(0.1f), 10);
        EXPECT_EQ(d->GetRbwValueB(0.1f), 0);
        EXPECT_EQ(d->GetFirstProbeIndex(), 0);
        EXPECT_EQ(d->GetPointsPerCell(), 2);
        EXPECT_TRUE(d->IsNarrowRbw());
        EXPECT_EQ(d->GetSweepMode(), "");
        // Neither model gives a buffer from ReadTraceDataCount.
        EXPECT_EQ(d->ReadTraceDataCount(10), nullptr);
        EXPECT_EQ(d->GetSweepPointCount(), kPoints);
        EXPECT_DOUBLE_EQ(d->GetNarrowRbwThreshold(), 0.000031);
        EXPECT_DOUBLE_EQ(d->GetLowestFrequency(), 0.009);
        EXPECT_DOUBLE_EQ(d->GetHighestFrequency(), 3000.0);
        EXPECT_DOUBLE_EQ(d->GetSmallestRbw(), 0.00001);
        EXPECT_DOUBLE_EQ(d->GetLargestRbw(), 1.0);
    }

    // With 100 active cells the N9320B reports 231, and with 300 it reports 300; the standalone
    // N9324C, never given a setup, reports 0.
    BsaBench bench(kN9320B);
    bench.ActiveCells(100);
    EXPECT_EQ(bench.m_driver->GetCellsPerSweep(0.1f), 231);
    bench.ActiveCells(300);
    EXPECT_EQ(bench.m_driver->GetCellsPerSweep(0.1f), 300);
    EXPECT_EQ(n9324c.GetCellsPerSweep(0.1f), 0);
    EXPECT_EQ(bench.m_driver->GetGateDelay(), 0);
    // Drops pauses recorded while the bench was built, so only the waits below are compared.
    bench.m_bench.m_clock.ClearPauses();
    // Each RBW goes to both drivers; the recorded pauses must equal the expected list exactly and
    // in call order.
    for (const float rbw : {1.0f, 0.0003f, 0.00029f, 0.0001f, 0.00003f, 0.000029f, 0.00001f}) {
        bench.m_driver->WaitForRbw(rbw);
        n9324c.WaitForRbw(rbw);
    }
    EXPECT_EQ(bench.m_bench.m_clock.Pauses(),
              (std::vector<Clock::Duration>{milliseconds(100), milliseconds(100), milliseconds(500),
                                            milliseconds(500), milliseconds(1000), milliseconds(1000)}));

    // The N9324C's gate delay follows the RBW read back.
    BsaBench c(kN9324C);
    // The simulator answers the bandwidth query with 300.
    c.Sim().SetReply("A", ":Bandwidth?;", "300\n");
    EXPECT_EQ(c.m_driver->GetGateDelay(), 2000);
    // The gate delay costs exactly one query, the bandwidth read, and nothing else is sent.
    EXPECT_EQ(c.Commands(), Lines{":Bandwidth?;"});
}

TEST(KeysightBsa, TracesComeBackAsSent) {
    for (const Model& model : {kN9320B, kN9324C}) {
        SCOPED_TRACE(model.name);
        BsaBench bench(model);
        Driver& d = *bench.m_driver;
        ASSERT_TRUE(d.SetTraceFormat());
        // The returned pointer is read as kPoints floats below.
        const float* trace = d.QueryScan();
        ASSERT_NE(trace, nullptr);
        EXPECT_TRUE(d.IsQueryValid());
        // The expected trace is the simulator's, built with 107 as SimulatedTrace's second
        // argument for the N9324C and 0 for the N9320B.
        EXPECT_EQ(std::vector<float>(trace, trace + kPoints),
                  SimulatedTrace(kPoints, model.n9324c ? 107.0f : 0.0f));
        EXPECT_TRUE(bench.NextQueryIsAligned());
        const Lines sent = bench.Commands();
        // Index 1: the format command set above was not cleared from the log, so the trace query
        // is the second line sent.
        EXPECT_EQ(sent.at(1), "TRAC:DATA? trace1;");
    }
}

// The N9324C's block: its announced length between 4 x 461 and 4 x 461 + 999 bytes, the data read
// whole; anything else fails, keeps the previous trace and leaves the next reply its own.
TEST(KeysightBsa, N9324CBlockLengthsAndShortReadsFailCleanly) {
    // The raw little-endian trace, 4 x 461 = 1844 bytes; longest adds the 999 extra bytes still
    // accepted.
    const std::string data = LittleEndian(SimulatedTrace(kPoints));
    const std::string longest = data + std::string(999, '\x5A');
    struct Case {
        const char* what;
        std::string reply;
        bool ok;
    };
    // Each reply in turn replaces the trace query's answer. Failing cases include one byte short,
    // one byte past the 999-byte allowance, a header announcing 1844 bytes followed by only 1000,
    // and replies with no usable header or length digits.
    const std::vector<Case> cases = {
        {"exactly the data", Block(data), true},
        {"the most extra bytes", Block(longest), true},
        {"one byte short of the data", Block(data.substr(0, data.size() - 1)), false},
        {"below the data", Block(data.substr(0, 1000)), false},
        {"beyond the buffer", Block(longest + "x"), false},
        {"announced but never whole", "#41844" + data.substr(0, 1000), false},
        {"no header", data + "\n", false},
        {"no length digits", "#0" + data + "\n", false},
    };
    BsaBench bench(kN9324C);
    Driver& d = *bench.m_driver;
    // A short time-out keeps the waits on the never-whole block brief.
    bench.m_connection.SetTimeout(40);
    // Cancel answers every question in this test; m_prompt is repointed so the cancelling prompt's
    // requests can be counted at the end.
    bench.m_prompt = std::make_shared<ScriptedPrompt>(PromptAnswer::Cancel);
    ScopedPromptInstall cancel(bench.m_prompt);
    // The first good read gives the trace that every failing case must leave in place.
    ASSERT_NE(d.QueryScan(), nullptr);
    const std::vector<float> expected = SimulatedTrace(kPoints, 107.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bench.Sim().SetReply("A", "TRAC:DATA? trace1;", c.reply);
        const float* trace = d.QueryScan();
        ASSERT_NE(trace, nullptr);
        EXPECT_EQ(d.IsQueryValid(), c.ok);
        // Pass or fail, the trace is the first one, since the passing replies carry the same data.
        EXPECT_EQ(std::vector<float>(trace, trace + kPoints), expected);
        // After each case a text query must read only its own reply, so no block bytes may be left
        // unread.
        EXPECT_TRUE(bench.NextQueryIsAligned());
    }
    // The never-whole block waited five time-outs and was given up at the question.
    EXPECT_EQ(bench.m_prompt->Requests().size(), 1u);
}

TEST(KeysightBsa, N9320BShortRawTraceFailsCleanly) {
    BsaBench bench(kN9320B);
    Driver& d = *bench.m_driver;
    bench.m_connection.SetTimeout(40);
    // Cancel ends the wait for the missing bytes at the first question.
    bench.m_prompt->Script(PromptAnswer::Cancel);
    ASSERT_NE(d.QueryScan(), nullptr);
    // 100 floats, 400 bytes, where 1844 are expected, followed by a line feed.
    bench.Sim().SetReply("A", "TRAC:DATA? trace1;", LittleEndian(SimulatedTrace(100)) + "\n");
    const float* kept = d.QueryScan();
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(d.IsQueryValid());
    // The failed read leaves the first trace in place.
    EXPECT_EQ(std::vector<float>(kept, kept + kPoints), SimulatedTrace(kPoints));
    EXPECT_EQ(bench.m_prompt->Requests().size(), 1u);
    EXPECT_TRUE(bench.NextQueryIsAligned());
}

TEST(KeysightBsa, LateTracesAreReadWholeAndCancelKeepsThePrevious) {
    for (const Model& model : {kN9320B, kN9324C}) {
        SCOPED_TRACE(model.name);
        BsaBench bench(model);
        Driver& d = *bench.m_driver;
        const std::vector<float> expected = SimulatedTrace(kPoints, model.n9324c ? 107.0f : 0.0f);
        // Past one time-out: read whole, without a question. The question is seconds away, beyond any
        // scheduling delay of a loaded machine.
        bench.m_connection.SetTimeout(500);
        // A 600 ms delay against a 500 ms time-out: the reply arrives after one time-out but long
        // before the question.
        bench.Sim().SetDelay("A", "TRAC:DATA? trace1;", 600);
        const float* trace = d.QueryScan();
        ASSERT_NE(trace, nullptr);
        EXPECT_TRUE(d.IsQueryValid());
        EXPECT_EQ(std::vector<float>(trace, trace + kPoints), expected);
        EXPECT_TRUE(bench.m_prompt->Requests().empty());
        EXPECT_TRUE(bench.NextQueryIsAligned());
        // Past the sweep and five time-outs (held until the question): the question comes, OK keeps
        // waiting and the trace is read whole and aligned.
        bench.m_connection.SetTimeout(40);
        bench.Sim().SetDelay("A", "TRAC:DATA? trace1;", 0);
        // The reply stays held until released; the ReleasingPrompt installed next is handed the
        // simulator and resource to release it when asked.
        bench.Sim().HoldReply("A", "TRAC:DATA? trace1;");
        {
            const auto releasing = std::make_shared<test::ReleasingPrompt>(bench.Sim(), "A");
            ScopedPromptInstall install(releasing);
            trace = d.QueryScan();
            // At least once: the exact number of questions is not fixed.
            EXPECT_GE(releasing->Asked(), 1);
        }
        ASSERT_NE(trace, nullptr);
        EXPECT_TRUE(d.IsQueryValid());
        EXPECT_EQ(std::vector<float>(trace, trace + kPoints), expected);
        EXPECT_TRUE(bench.NextQueryIsAligned());
        // Never: Cancel at the question gives the previous trace with the flag cleared.
        bench.Sim().HoldReply("A", "TRAC:DATA? trace1;");
        // With Cancel nothing releases the held reply, so the read ends at the question.
        bench.m_prompt->Script(PromptAnswer::Cancel);
        const size_t asked = bench.m_prompt->Requests().size();
        const float* kept = d.QueryScan();
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(d.IsQueryValid());
        EXPECT_EQ(std::vector<float>(kept, kept + kPoints), expected);
        // Exactly one more question for this read.
        EXPECT_EQ(bench.m_prompt->Requests().size(), asked + 1);
        // Even after Cancel, the termination character is left on for later text queries.
        EXPECT_TRUE(bench.TermCharEnabled());
    }
}

TEST(KeysightBsa, ADroppedConnectionEndsTheReadAtOnceAndAFailedSendGivesNoTrace) {
    for (const Model& model : {kN9320B, kN9324C}) {
        SCOPED_TRACE(model.name);
        BsaBench bench(model);
        Driver& d = *bench.m_driver;
        bench.m_connection.SetTimeout(40);
        ASSERT_NE(d.QueryScan(), nullptr);
        // The simulator cuts the connection on the trace query.
        bench.Sim().SetDropOn("A", "TRAC:DATA? trace1;");
        const float* kept = d.QueryScan();
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(d.IsQueryValid());
        // Unlike a time-out, a dropped connection ends the read without any question.
        EXPECT_TRUE(bench.m_prompt->Requests().empty());
        EXPECT_TRUE(bench.TermCharEnabled());
        // The connection is gone: the send fails, no trace comes and the termination character stays on.
        EXPECT_EQ(d.QueryScan(), nullptr);
        EXPECT_FALSE(d.IsQueryValid());
        EXPECT_TRUE(bench.TermCharEnabled());
    }
}

TEST(KeysightBsa, CheckStatusReadsTheErrorTextOnlyWhenAsked) {
    struct Case {
        const char* what;
        std::string reply;
        bool ok;
        std::string logged; // the logged line, empty: nothing logged
    };
    const auto failed = [](const std::string& text) {
        return "The spectrum analyser failed a status check, with error code " + text + ".";
    };
    // A reply that is no error-queue reply is refused as any reply that is no number.
    const auto refused = [](const std::string& text) {
        return "Spectrum analyzer: the reply '" + text + "' to 'SYST:ERR?' is no usable value.";
    };
    // A reply far longer than the logged text: only its first 256 characters appear in the log
    // line.
    const std::string longText = "-222,\"" + std::string(2990, 'x') + "\"\n";
    const std::vector<Case> cases = {
        {"no error", "+0,\"No error\"\n", true, ""},
        {"undefined header", "-113,\"Undefined header\"\n", false, failed("-113,\"Undefined header\"")},
        {"empty", "\n", false, refused("")},
        {"no number", "No error\n", false, refused("No error")},
        {"starts with 0", "0junk\n", false, refused("0junk")},
        {"3000 bytes", longText, false, failed(longText.substr(0, 256))},
    };
    for (const Model& model : {kN9320B, kN9324C}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(model.name) + ": " + c.what);
            BsaBench bench(model);
            Driver& d = *bench.m_driver;
            bench.Sim().SetReply("A", "SYST:ERR?", c.reply);
            {
                // With error logging off, CheckStatus returns true and sends nothing, whatever the
                // scripted reply.
                ScopedLogErrors off(false);
                EXPECT_TRUE(d.CheckStatus());
                EXPECT_TRUE(bench.Commands().empty());
            }
            std::vector<std::string> lines;
            {
                ScopedLogErrors on(true);
                AnalyzerLogLines log;
                EXPECT_EQ(d.CheckStatus(), c.ok);
                // The error flag stays clear even when the check fails.
                EXPECT_FALSE(d.GetErrorFlag());
                lines = log.Texts();
            }
            if (c.ok) {
                EXPECT_TRUE(lines.empty());
            } else {
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_EQ(lines[0], c.logged);
            }
            // A refused reply may be another query's: the session is brought in step before the next.
            const bool refusedReply = c.logged.rfind("Spectrum analyzer:", 0) == 0;
            // After a refused reply *IDN?;*ESE? is sent to bring the session in step; a reply with
            // an error code needs no such step.
            EXPECT_EQ(bench.Commands(),
                      refusedReply ? (Lines{"SYST:ERR?", "*IDN?;*ESE?"}) : Lines{"SYST:ERR?"});
            EXPECT_TRUE(bench.NextQueryIsAligned());
        }
    }
    // A failed check stops the reference level before it is sent.
    BsaBench bench(kN9324C);
    ScopedLogErrors on(true);
    bench.Sim().SetReply("A", "SYST:ERR?", "-113,\"Undefined header\"\n");
    // The failed check makes SetReferenceLevel return false and clears the command flag, with only
    // the status query sent.
    EXPECT_FALSE(bench.m_driver->SetReferenceLevel(97.0f));
    EXPECT_FALSE(bench.m_driver->IsCommandValid());
    EXPECT_EQ(bench.Commands(), Lines{"SYST:ERR?"});
}

TEST(KeysightBsa, SweepWaitIsBounded) {
    BsaBench bench(kN9320B);
    // Sets a 20 ms minimum for the poll bound.
    bench.m_driver->SetMinimumPollBoundMs(20);
    // The bound is the sweep and five of the session's time-outs: short ones, as the bound is the same
    // rule at any length.
    bench.m_connection.SetTimeout(100);
    bench.m_prompt->Script(PromptAnswer::Cancel);
    std::string zeros;
    for (int i = 0; i < 100; ++i) {
        zeros += "0\n";
    }
    // Every *OPC? reply is 0, so the sweep never reports done and only the bound ends the wait.
    bench.Sim().SetReply("A", "*OPC?;", zeros);
    EXPECT_FALSE(bench.m_driver->SweepAndWait());
    EXPECT_FALSE(bench.m_driver->IsCommandValid());
    // The bound is reached once, the question asked once and cancelled.
    EXPECT_EQ(bench.m_prompt->Requests().size(), 1u);
}

TEST(KeysightBsa, OpenConnectionLogsItsName) {
    for (const Model& model : {kN9320B, kN9324C}) {
        BsaBench bench(model);
        AnalyzerLogLines log;
        const std::string name = model.name;
        EXPECT_TRUE(bench.m_driver->OpenConnection(bench.m_bench.Name("A")));
        // The log lines are matched verbatim, including their double colons and the double space
        // in the first.
        EXPECT_TRUE(log.Has("Start to open connection to spectrum analyzer::  " + name));
        EXPECT_TRUE(log.Has("Completed in opening connection to analyzer:: " + name));
        // An address other than the simulated resource must fail, and the failure is logged with
        // the model's name.
        EXPECT_FALSE(bench.m_driver->OpenConnection("TCPIP0::127.0.0.1::1::SOCKET"));
        EXPECT_TRUE(log.Has("Failed in opening connection to spectrum analyzer:: " + name));
    }
}

} // namespace
} // namespace orv
