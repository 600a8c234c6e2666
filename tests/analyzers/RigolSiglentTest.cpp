// The RIGOL DSA and RSA and the SIGLENT SSA3075X-R on the simulated analyser answering the RIGOL and
// SIGLENT command sets: each class's command lines, the RIGOL status check, whole-Hz frequencies, the
// RSA's measured wait mode and mode selection, their tables and the traces with their failures.

#include "analyzers/CVisaConnection.h"
#include "analyzers/drivers/rigol/CSpectrumAnalyzerDSA.h"
#include "analyzers/drivers/rigol/CSpectrumAnalyzerRSA.h"
#include "analyzers/drivers/siglent/CSpectrumAnalyzerSSA3075XR.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/analyzers/support/AnalyzerTestFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <map>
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
using Pauses = std::vector<Clock::Duration>;
using std::chrono::milliseconds;

// Opened derives from a driver class only to reach its m_vi table of VISA entry points, so a test
// can replace one function pointer, such as viPrintf in the RSA set-up test, and put it back
// afterwards.
template <class Driver> class Opened : public Driver {
public:
    // The reference lets a write through Vi() change the driver's own table rather than a copy.
    visa::VisaEntryPoints& Vi() { return this->m_vi; }
};

// Model holds what one analyser needs here: the identity the simulator reports, the code passed to
// FindVisaConnection, the simulator's command-set name, and a factory for the driver.
struct Model {
    const char* identity;
    int32_t code;
    const char* commandSet;
    // The factory returns CSpectrumAnalyzerDSA for all three models, so the RSA and SSA3075XR
    // classes must convert to that base; Bind and Vi() use dynamic_cast to get the concrete class
    // back.
    std::function<std::unique_ptr<CSpectrumAnalyzerDSA>()> make;
};

// The table is a function-local static, built once on the first call. Only "DSA", "RSA" and "SSA"
// are keys, and at() throws std::out_of_range for any other name.
const std::map<std::string, Model>& Models() {
    static const std::map<std::string, Model> models = {
        {"DSA",
         {"RIGOL TECHNOLOGIES,DSA875,DSA8A123400001,00.01.19", 52, "rigol",
          [] { return std::make_unique<Opened<CSpectrumAnalyzerDSA>>(); }}},
        {"RSA",
         {"RIGOL TECHNOLOGIES,RSA5065,RSA5B123400002,00.01.06", 53, "rigol",
          [] { return std::make_unique<Opened<CSpectrumAnalyzerRSA>>(); }}},
        {"SSA",
         {"Siglent Technologies,SSA3075X-R,SSA3XRBX1R0001,3.2.2.5.1", 71, "siglent",
          [] { return std::make_unique<Opened<CSpectrumAnalyzerSSA3075XR>>(); }}},
    };
    return models;
}

// A VISA write that takes time on the fake clock, as an instrument holding its input does.
FakeClock* g_clock = nullptr;
// The time each forwarded write adds to the fake clock, set per case before SlowPrintf is
// installed.
Clock::Duration g_writeTime{};
// The driver's own viPrintf, saved so SlowPrintf can forward to it and the test can restore it.
// These are globals because a plain function pointer cannot capture state.
visa::ViPrintfFn g_realPrintf = nullptr;

// SlowPrintf expects exactly one variadic argument, a const char* command. It takes that argument
// first, because a va_list cannot be passed on to a variadic function. It forwards the format and
// command to the saved viPrintf, then advances the fake clock by g_writeTime. A driver timing its
// own write therefore sees 250 ms or 249 ms pass.
visa::Status SlowPrintf(visa::Session session, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* command = va_arg(args, const char*);
    va_end(args);
    const visa::Status status = g_realPrintf(session, format, command);
    // The clock moves only after the write returns, so the measured span includes the write.
    g_clock->Advance(g_writeTime);
    return status;
}

// The fixture connects one simulated resource, "A", once in SetUp. Bind then attaches a fresh
// driver of any model to that same connection, so a test can run several models in turn.
class RigolSiglentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The identity given here is only the starting one; Bind overwrites it with the model's
        // own before each driver looks for its connection.
        m_bench.AddResources({{"A", Models().at("DSA").identity}});
        ASSERT_TRUE(m_connection.DetectAndConnect());
        // Every reply that comes has seconds, beyond any scheduling delay of a loaded machine (a
        // sanitizer build beside a parallel suite). A wait that must run out is given kFailingReadMs:
        // a loaded machine can only make it end later.
        m_connection.SetTimeout(kOnTimeMs);
    }
    // Replies that must arrive are allowed 10 s.
    static constexpr int32_t kOnTimeMs = 10000;
    // Reads that are meant to time out get 60 ms, so the failing path ends quickly.
    static constexpr int32_t kFailingReadMs = 60;
    // The simulator is given the model's identity, command set and mode before FindVisaConnection,
    // so the driver meets the right instrument. Commands and clock pauses are cleared last, so
    // checks see only what the test itself calls. Assigning m_driver destroys the previous driver.
    // The cast to a reference throws std::bad_cast if the model's class is not Driver, as in
    // Bind<CSpectrumAnalyzerRSA>("SSA").
    template <class Driver = CSpectrumAnalyzerDSA> Driver& Bind(const std::string& model) {
        const Model& m = Models().at(model);
        Sim().SetIdentity("A", m.identity);
        Sim().SetCommandSet("A", m.commandSet);
        // With "SA" as the mode, the RSA set-up sends no mode selection unless a test sets another
        // mode.
        Sim().SetMode("A", "SA");
        m_driver = m.make();
        EXPECT_TRUE(m_driver->FindVisaConnection(&m_connection, m.code));
        m_driver->SetScanSetup(&m_setup);
        // A 10 ms poll floor keeps waits short; some tests set their own value after binding.
        m_driver->SetMinimumPollBoundMs(10);
        Sim().ClearCommands("A");
        m_bench.m_clock.ClearPauses();
        return dynamic_cast<Driver&>(*m_driver);
    }
    // The loops below expect each call to return only the lines sent since the previous call or
    // since Bind.
    Lines Commands() { return SentCommands(*m_driver, Sim()); }
    // Each Opened type is tried in turn. The last cast is to a reference, so a driver of none of
    // the three throws instead of yielding null.
    visa::VisaEntryPoints& Vi() {
        if (auto* dsa = dynamic_cast<Opened<CSpectrumAnalyzerDSA>*>(m_driver.get())) {
            return dsa->Vi();
        }
        if (auto* rsa = dynamic_cast<Opened<CSpectrumAnalyzerRSA>*>(m_driver.get())) {
            return rsa->Vi();
        }
        return dynamic_cast<Opened<CSpectrumAnalyzerSSA3075XR>&>(*m_driver).Vi();
    }
    test::ScpiSimulatorProcess& Sim() { return m_bench.m_sim; }

    // m_bench owns the simulator and the fake clock. It is declared before the connection and the
    // driver, so it is destroyed after both.
    AnalyzerSimulatorBench m_bench;
    CVisaConnection m_connection;
    std::unique_ptr<CSpectrumAnalyzerDSA> m_driver;
    FakeAnalyzerScanSetup m_setup;
    // Every question a driver puts to the user is answered Cancel unless a test scripts otherwise.
    // m_promptInstall is declared after m_prompt, so it is built from an existing prompt and
    // installed for the fixture's whole lifetime.
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>(PromptAnswer::Cancel);
    ScopedPromptInstall m_promptInstall{m_prompt};
};

using Run = std::function<bool(CSpectrumAnalyzerDSA&)>;
// One expected exchange: the model, a label for the trace, a call that returns true on success,
// and the exact lines the simulator must have received, in order.
struct LineCase {
    const char* model;
    const char* what;
    Run run;
    Lines lines;
};

// Each case binds a fresh driver, so no state carries over from one case to the next. Some cases
// fix how values map to lines: 1218 given as a float sweep time becomes "Sweep:Time 1.000000"; DSA
// point counts of 0, 5000 and -5 become 101, 3001 and 3001; and MHz are sent as Hz, so a span of
// 10.0 becomes 10000000.
TEST_F(RigolSiglentTest, CommandLinesByClass) {
    const std::vector<LineCase> cases = {
        // The DSA: bare line feeds, Hz as "%f".
        {"DSA",
         "set-up",
         [](auto& d) { return d.SetupSpectrumAnalyzer(); },
         {"*CLS", "*RST", ":CONFigure:SANalyzer", ":DISP:ENAB ON", ":CAL:AUTO OFF",
          ":TRIGger:SEQuence:SOURce Immediate", ":Initiate:Continuous on"}},
        {"DSA",
         "pre-amplifier on, read back",
         [](auto& d) { return d.SetPreAmp(true) && d.GetPreAmpState() == 1; },
         {":SENSe:POWer:RF:GAIN:STATe ON", ":SENSe:POWer:RF:GAIN:STATe?"}},
        {"DSA",
         "pre-amplifier off",
         [](auto& d) { return d.SetPreAmp(false) && d.GetPreAmpState() == 0; },
         {":SENSe:POWer:RF:GAIN:STATe OFF"}},
        {"DSA",
         "trigger, whatever the argument",
         [](auto& d) { return d.SetInternalTriger(0); },
         {":TRIGger:SEQuence:SOURce Immediate", ":Initiate:Continuous on"}},
        {"DSA",
         "auto sweep",
         [](auto& d) { return d.SetAutoSweep(0) && d.SetAutoSweep(1); },
         {":Sweep:Time:Auto on", ":Initiate:Continuous on"}},
        {"DSA", "sweep time in ms", [](auto& d) { return d.SetSweepTimeMs(250); }, {"Sweep:Time 0.250000"}},
        {"DSA",
         "sweep time 1218 is a second",
         [](auto& d) { return d.SetSweepTimeFloat(1218.0f); },
         {"Sweep:Time 1.000000"}},
        {"DSA", "sweep time read", [](auto& d) { return d.ReadSweepTime() == 100; }, {":Sweep:Time?"}},
        {"DSA",
         "detector",
         [](auto& d) { return d.SetDetectorPositive(false) && d.SetDetectorPositive(true); },
         {"DET POS"}},
        {"DSA", "attenuation", [](auto& d) { return d.SetAttenuation(10.7f); }, {":POW:Attenuation 10"}},
        {"DSA",
         "points 0 give the minimum",
         [](auto& d) { return d.SetSweepPoints(0) && d.GetSweepPointCount() == 101; },
         {":Sweep:Points 101", ":Sweep:Points?"}},
        {"DSA",
         "points beyond the maximum",
         [](auto& d) { return d.SetSweepPoints(5000) && d.GetSweepPointCount() == 3001; },
         {":Sweep:Points 3001", ":Sweep:Points?"}},
        {"DSA",
         "negative points",
         [](auto& d) { return d.SetSweepPoints(-5); },
         {":Sweep:Points 3001", ":Sweep:Points?"}},
        {"DSA",
         "spectral points",
         [](auto& d) { return d.SetSpectralSweepPoints(400); },
         {":Sweep:Points 5", ":Sweep:Points?"}},
        {"DSA", "span in Hz", [](auto& d) { return d.SetSpan(10.0f); }, {":Frequency:Span 10000000.000000"}},
        {"DSA",
         "resolution and video in single-precision Hz",
         [](auto& d) { return d.SetResolution(0.0001f); },
         {":SENSe:BANDwidth:RESolution 100.000000", ":Bandwidth:Video 100.000000"}},
        {"DSA",
         "centre",
         [](auto& d) { return d.SetCenterFrequency(150.0f); },
         {":Frequency:Center 150000000.000000"}},
        {"DSA",
         "reference level",
         [](auto& d) { return d.SetReferenceLevel(97.0f); },
         {":Display:Window:Trace:y:RLevel 97.000000 "}},
        {"DSA", "unit", [](auto& d) { return d.SetUnit("DBUV"); }, {":UNIT:POWER DBUV"}},
        {"DSA",
         "trace format",
         [](auto& d) { return d.SetTraceFormat(); },
         {":FORMAT:DATA REAL,32", ":FORMAT:BORD SWAP"}},
        {"DSA",
         "single sweep",
         [](auto& d) { return d.SetContinuousSweep(false) && d.SetContinuousSweep(true); },
         {":Initiate:Continuous off"}},
        {"DSA",
         "marker count",
         [](auto& d) { return d.SetMarkerCount(true) && d.SetMarkerCount(false); },
         {":Calculate:Marker:FCount on", ":Calculate:Marker:FCount off"}},
        {"DSA", "peak", [](auto& d) { return d.MarkPeak(); }, {":CALCulate:MARKer1:MAXimum:MAX"}},
        {"DSA",
         "marker frequency",
         [](auto& d) { return d.ReadMarkerFrequency(1) == 1000.0f; },
         {":Calculate:Marker1:X?"}},
        {"DSA",
         "peak amplitude",
         [](auto& d) { return d.ReadPeakAmplitude() == -10.0f; },
         {":Calculate:Marker1:Y?"}},
        {"DSA",
         "reads",
         [](auto& d) {
             // The expected values are the simulator's defaults: span 100, resolution 0.1, centre
             // 1000 and reference level 0.
             return d.ReadSpan() == 100.0f && d.ReadResolution() == 0.1f &&
                    d.ReadCenterFrequency() == 1000.0f && d.ReadReferenceLevel() == 0.0f;
         },
         {":Frequency:Span?", "SENSe:BANDwidth:RESolution?", ":Frequency:Center?",
          ":Display:Window:Trace:y:RLevel?"}},
        {"DSA",
         "sweep",
         [](auto& d) { return d.SweepAndWait() && d.TriggeredSweep(); },
         {":Initiate:Continuous off", ":INIT; *WAI", ":Initiate:Continuous off", ":INIT; *WAI"}},
        // The RSA: ";" and a line feed, whole Hz.
        {"RSA",
         "pre-amplifier",
         [](auto& d) { return d.SetPreAmp(true) && d.GetPreAmpState() == 1 && d.SetPreAmp(false); },
         {":SENSe:POWer:RF:GAIN:STATe 1;", ":SENSe:POWer:RF:GAIN:STATe 0;"}},
        {"RSA",
         "trigger",
         [](auto& d) { return d.SetInternalTriger(0); },
         {":TRIGger:SEQuence:SOURce Immediate;"}},
        {"RSA", "auto sweep", [](auto& d) { return d.SetAutoSweep(1); }, {":Sweep:Time:Auto on;"}},
        {"RSA",
         "sweep time",
         [](auto& d) { return d.SetSweepTimeMs(250) && d.SetSweepTimeFloat(1218.0f); },
         {"Sweep:Time 0.250000;"}},
        {"RSA",
         "FSL forms",
         [](auto& d) { return d.ReadSweepTime() == 100 && d.SetDetectorPositive(true) && d.SetUnit("DBUV"); },
         {":Sweep:Time?;", "DET POS;", ":UNIT:POWER DBUV ;"}},
        {"RSA", "attenuation", [](auto& d) { return d.SetAttenuation(10.0f); }, {":POW:Attenuation 10;"}},
        {"RSA",
         "points",
         [](auto& d) { return d.SetSweepPoints(20000) && d.GetSweepPointCount() == 10001; },
         {":Sweep:Points 10001;", ":Sweep:Points?;"}},
        {"RSA",
         "spectral points",
         [](auto& d) { return d.SetSpectralSweepPoints(7); },
         {":Sweep:Points 5;", ":Sweep:Points?;"}},
        {"RSA",
         "centre in whole Hz",
         [](auto& d) { return d.SetCenterFrequency(1000.0f); },
         {":SENSe:FREQuency:CENTer 1000000000;"}},
        {"RSA",
         "centre beyond 32 bits",
         [](auto& d) { return d.SetCenterFrequency(6000.0f); },
         {":SENSe:FREQuency:CENTer 6000000000;"}},
        {"RSA",
         "resolution 100 Hz twice",
         [](auto& d) { return d.SetResolution(0.0001f); },
         {":SENSe:BANDwidth:RESolution 100;", ":Bandwidth:Video 100;"}},
        {"RSA", "span", [](auto& d) { return d.SetSpan(0.5f); }, {":Frequency:Span 500000;"}},
        {"RSA",
         "reads",
         [](auto& d) {
             // The RSA queries the reference level in a spelling that differs from the one it uses
             // to set it.
             return d.ReadSpan() == 100.0f && d.ReadResolution() == 0.1f &&
                    d.ReadCenterFrequency() == 1000.0f && d.ReadReferenceLevel() == 0.0f;
         },
         {":Frequency:Span?;", "SENSe:BANDwidth:RESolution?;", ":Frequency:Center?;",
          ":DISPlay:WINdow:TRACe:Y:RLevel?;"}},
        {"RSA",
         "reference level",
         [](auto& d) { return d.SetReferenceLevel(97.0f); },
         {":Display:Window:Trace:y:RLevel 97.000000 ;"}},
        {"RSA",
         "trace format",
         [](auto& d) { return d.SetTraceFormat(); },
         {":FORMAT:DATA REAL, 32;", ":FORMAT:BORD SWAP;"}},
        {"RSA",
         "markers",
         [](auto& d) {
             // ReadMarkerFrequency(0) still sends the Marker1 query.
             return d.SetMarkerCount(true) && d.SetMarkerCount(false) && d.MarkPeak() &&
                    d.ReadMarkerFrequency(0) == 1000.0f && d.ReadPeakAmplitude() == -10.0f;
         },
         {":Calculate:Marker1:FCount on;", ":Calculate:Marker1:FCount off;",
          ":CALCulate:MARKer1:MAXimum:MAX;", ":Calculate:Marker1:X?;", ":Calculate:Marker1:Y?;"}},
        {"RSA",
         "sweep",
         [](auto& d) { return d.SetContinuousSweep(true) && d.SweepAndWait(); },
         {"INIT", "*WAI"}},
        // The SSA3075X-R: the DSA with its own forms.
        {"SSA",
         "set-up",
         [](auto& d) { return d.SetupSpectrumAnalyzer(); },
         {"*CLS", "*RST", ":INST:SEL SA", ":DISP:ENAB ON", ":Initiate:Continuous on"}},
        {"SSA",
         "pre-amplifier leaves the flag",
         [](auto& d) { return d.SetPreAmp(true) && d.GetPreAmpState() == 0 && d.SetPreAmp(false); },
         {"POW:GAIN ON", "POW:GAIN OFF"}},
        {"SSA",
         "tracking output",
         [](auto& d) { return d.SetTrackingGeneration(true) && d.SetTrackingGeneration(false); },
         {":OUTPUT ON", ":OUTPUT OFF"}},
        {"SSA",
         "trigger",
         [](auto& d) { return d.SetInternalTriger(0); },
         {":TRIG:SOUR IMM", ":Initiate:Continuous on"}},
        {"SSA",
         "fixed points",
         [](auto& d) {
             // The expected list is empty, so for the SSA these calls send nothing, and 751 comes
             // back without a query.
             return d.SetSweepPoints(1001) && d.SetSpectralSweepPoints(3) && d.ReadSweepPoints() == 751 &&
                    d.GetSweepPointCount() == 751;
         },
         {}},
        {"SSA", "peak", [](auto& d) { return d.MarkPeak(); }, {":CALCulate:MARKer1:MAX"}},
        {"SSA",
         "DSA forms",
         [](auto& d) { return d.SetSpan(0.0001f) && d.SetAttenuation(0.0f); },
         {":Frequency:Span 100.000000", ":POW:Attenuation 0"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::string(c.model) + ": " + c.what);
        CSpectrumAnalyzerDSA& d = Bind(c.model);
        EXPECT_TRUE(c.run(d));
        EXPECT_TRUE(d.IsCommandValid());
        EXPECT_TRUE(d.IsQueryValid());
        // The comparison is exact, including the trailing spaces, semicolons and letter case.
        EXPECT_EQ(Commands(), c.lines);
    }
}

// WholeHz turns MHz into 64-bit whole Hz: 0.0001 MHz gives 100 Hz, and 3000 MHz gives 3000000000,
// above the int32 maximum of 2147483647. NaN gives 0.
TEST_F(RigolSiglentTest, WholeHzAreFormedInSinglePrecisionAndKept64Bits) {
    EXPECT_EQ(CSpectrumAnalyzerRSA::WholeHz(0.0001f), 100);
    EXPECT_EQ(CSpectrumAnalyzerRSA::WholeHz(3000.0f), 3000000000LL);
    EXPECT_EQ(CSpectrumAnalyzerRSA::WholeHz(std::nanf("")), 0);
    Bind("RSA");
    // A read-back of 6000000000 Hz, more than 32 bits hold, must come back as 6000.0 MHz.
    Sim().SetReply("A", ":Frequency:Center?;", "6000000000\n");
    EXPECT_EQ(m_driver->ReadCenterFrequency(), 6000.0f);
    EXPECT_TRUE(m_driver->IsQueryValid());
    // A reply that is no whole number is a failed read.
    Sim().SetReply("A", ":Frequency:Center?;", "abc\n");
    m_driver->ReadCenterFrequency();
    EXPECT_FALSE(m_driver->IsQueryValid());
}

// Without ScopedLogErrors, CheckStatus passes and sends no line at all. With it on, the driver
// asks SYST:ERR? and logs only the first line of a reply that reports an error.
TEST_F(RigolSiglentTest, RigolStatusCheckLogsTheFirstLineOfAFailedReply) {
    Bind("DSA");
    EXPECT_TRUE(m_driver->CheckStatus());
    EXPECT_EQ(Commands(), Lines{});
    ScopedLogErrors on(true);
    // The log shows a long reply cut to 64 characters: the '-' and 63 x's.
    const std::string longText(3000, 'x');
    const std::vector<std::tuple<std::string, bool, std::string>> replies = {
        {"0,\"No error\"\n", true, ""},
        {"-113,\"Undefined header\"\n", false,
         "The spectrum analyser failed a status check, with error code -113,\"Undefined header\"."},
        {"-222,\"Data out of range\"\n-113,\"Undefined header\"\n", false,
         "The spectrum analyser failed a status check, with error code -222,\"Data out of range\"."},
        // No error-queue reply: refused, and the session brought in step before the next query.
        {"-" + longText + "\n", false,
         "Spectrum analyzer: the reply '-" + longText.substr(0, 63) + "' to 'SYST:ERR?' is no usable value."},
        {"0junk\n", false, "Spectrum analyzer: the reply '0junk' to 'SYST:ERR?' is no usable value."},
    };
    for (const auto& [reply, passes, logged] : replies) {
        SCOPED_TRACE(reply.substr(0, 40));
        AnalyzerLogLines log;
        Sim().SetReply("A", "SYST:ERR?", reply);
        EXPECT_EQ(m_driver->CheckStatus(), passes);
        // FlushBuffers drains the second queued line of the two-line reply, so the next pass gets
        // its own answer.
        m_driver->FlushBuffers();
        // rfind(..., 0) == 0 tests whether the text starts with the prefix. A reply that is not a
        // usable error-queue reply is followed by "*IDN?;*ESE?", which brings the session back in
        // step before the next query.
        const bool refused = logged.rfind("Spectrum analyzer:", 0) == 0;
        EXPECT_EQ(Commands(), refused ? (Lines{"SYST:ERR?", "*IDN?;*ESE?"}) : Lines{"SYST:ERR?"});
        EXPECT_EQ(log.Texts(), logged.empty() ? Lines{} : Lines{logged});
    }
    // An error queued by a set fails it, after its own command.
    Sim().SetReply("A", "SYST:ERR?", "");
    // With one error queued, a set fails and the SYST:ERR? comes right after the set's own
    // command.
    Sim().SetErrorCount("A", 1);
    EXPECT_FALSE(m_driver->SetAttenuation(10.0f));
    EXPECT_FALSE(m_driver->IsCommandValid());
    EXPECT_EQ(Commands(), (Lines{":POW:Attenuation 10", "SYST:ERR?"}));
    // The SIGLENT never asks.
    Bind("SSA");
    EXPECT_TRUE(m_driver->CheckStatus());
    EXPECT_EQ(Commands(), Lines{});
}

// The RSA set-up times its own probe writes. At 250 ms per write, wait mode is on; at 249 ms, it
// is off. A mode of "SA", quoted or bare, needs no selection. "VSA" adds INST:SEL and *OPC?, and
// one 4000 ms pause on the clock.
TEST_F(RigolSiglentTest, RsaSetUpMeasuresTheWaitModeAndSelectsTheMode) {
    struct Case {
        const char* what;
        milliseconds writeTime;
        const char* mode;
        bool waitMode;
        Lines selection; // between "*CLS;" and ":CONFigure:SANalyzer;"
        Pauses pauses;
    };
    // These lines come before the mode query in every case, whatever the write time or mode.
    const Lines head{"FREQ:CENTER 200 MHz",
                     "FREQ:SPAN 100 MHz",
                     "BAND 120 kHz",
                     "SWE:TIME 0.5",
                     "INIT; *WAI",
                     "*RST",
                     "*CLS;",
                     "INST?"};
    // These lines follow the mode query, or the selection when there is one, in every case.
    const Lines tail{":CONFigure:SANalyzer;", ":DISP:ENAB ON;", ":CAL:AUTO OFF;",
                     ":TRIGger:SEQuence:SOURce Immediate;"};
    const Case cases[] = {
        {"waiting, already SA", milliseconds(250), "SA", true, {}, {}},
        {"not waiting, already SA", milliseconds(249), "SA", false, {}, {}},
        {"quoted SA", milliseconds(0), "\"SA\"", false, {}, {}},
        {"another mode",
         milliseconds(0),
         "VSA",
         false,
         {"INST:SEL \"SA\"; *WAI;", "*OPC?"},
         {milliseconds(4000)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& rsa = Bind<CSpectrumAnalyzerRSA>("RSA");
        Sim().SetMode("A", c.mode);
        // The globals are set before SlowPrintf is installed, because it reads them on its first
        // call.
        g_clock = &m_bench.m_clock;
        g_writeTime = c.writeTime;
        g_realPrintf = Vi().viPrintf;
        Vi().viPrintf = &SlowPrintf;
        const bool ok = rsa.SetupSpectrumAnalyzer();
        // The real viPrintf is restored straight after the set-up, so later binds and writes are
        // not slowed.
        Vi().viPrintf = g_realPrintf;
        EXPECT_TRUE(ok);
        EXPECT_TRUE(rsa.IsCommandValid());
        EXPECT_EQ(rsa.IsWaitMode(), c.waitMode);
        EXPECT_EQ(m_bench.m_clock.Pauses(), c.pauses);
        Lines expected = head;
        expected.insert(expected.end(), c.selection.begin(), c.selection.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(Commands(), expected);
    }
}

// The mode switch never completes, and each read gives up after 60 ms. Exactly one question
// reaches the user, who answers Cancel; the set-up then fails and logs that the *OPC? wait ended.
TEST_F(RigolSiglentTest, RsaModeSelectionThatNeverCompletesEndsAtTheBound) {
    auto& rsa = Bind<CSpectrumAnalyzerRSA>("RSA");
    Sim().SetMode("A", "VSA");
    rsa.SetMinimumPollBoundMs(10);
    Sim().SetOperationTime("A", test::ScpiSimulatorProcess::kNeverDoneMs);
    m_connection.SetTimeout(kFailingReadMs);
    m_prompt->Script(PromptAnswer::Cancel);
    AnalyzerLogLines log;
    EXPECT_FALSE(rsa.SetupSpectrumAnalyzer());
    EXPECT_FALSE(rsa.IsCommandValid());
    EXPECT_EQ(m_prompt->Requests().size(), 1U);
    EXPECT_TRUE(log.Has("Spectrum analyzer: waiting for '*OPC?\n' ended."));
}

// The RSA's switch to the spectrum analyser is reported done only once the driver's wait has ended
// (the simulator holds the "1" of every "*OPC?" until the test releases it): the wait ends within one
// read of the connection's time-out on the scan's stop, or on the user's Cancel at the question that
// comes once five time-outs have passed. The "1" the instrument then owes must never be read as the
// centre frequency (1 Hz, valid): a centre read gives the instrument's centre or fails, run after run.
class RsaOwedReplyTest : public RigolSiglentTest {
protected:
    // Twenty runs give a timing-dependent misread of the owed "1" many chances to show. With
    // byStop, a pause hook requests the scan's stop at the first pause on the fake clock.
    // Otherwise the 1 ms poll floor lets the five-time-out question, and its Cancel, end the wait.
    void EndTheModeSwitchEarly(bool byStop) {
        constexpr float kCentreAfterPreset = 1000.0f;
        for (int run = 0; run < 20; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            auto& rsa = Bind<CSpectrumAnalyzerRSA>("RSA");
            Sim().SetMode("A", "VSA");
            // The simulator withholds the "1" for *OPC? until ReleaseReplies is called.
            Sim().HoldReply("A", "*OPC?");
            // Both waits run out however loaded the machine: the reply comes only when released.
            m_connection.SetTimeout(byStop ? 300 : kFailingReadMs);
            // A fresh stop_source is needed each run, because a std::stop_source cannot withdraw a
            // stop once it has been requested.
            m_setup.m_stop = std::stop_source();
            if (byStop) {
                m_bench.m_clock.SetPauseHook([this](Clock::TimePoint) { m_setup.m_stop.request_stop(); });
            } else {
                // No floor of the poll's own: the question is put once five time-outs have passed,
                // and Cancel comes a read later.
                rsa.SetMinimumPollBoundMs(1);
            }
            EXPECT_FALSE(rsa.SetupSpectrumAnalyzer());
            // The hook is removed so that pauses in later reads do not request another stop.
            m_bench.m_clock.SetPauseHook(nullptr);
            // Ended early, not lost: the connection thread, which asks the driver, reconnects nothing.
            EXPECT_TRUE(rsa.IsAnswering());
            if (byStop) {
                // The stop still in force: the centre is not asked for at all.
                rsa.SetQueryValid(true);
                EXPECT_EQ(rsa.ReadCenterFrequency(), 0.0f);
                EXPECT_FALSE(rsa.IsQueryValid());
                m_setup.m_stop = std::stop_source(); // the next scan
            }
            // The switch is done now, after the wait: the "1" comes late.
            Sim().ReleaseReplies("A");
            m_connection.SetTimeout(kOnTimeMs);
            bool valid = false;
            // Up to ten reads are made, stopping at the first valid one. Every read must either
            // fail or return 1000; a valid 1 would be the owed reply taken as the centre.
            for (int read = 0; read < 10 && !valid; ++read) {
                rsa.SetQueryValid(true);
                const float centre = rsa.ReadCenterFrequency();
                valid = rsa.IsQueryValid();
                EXPECT_TRUE(!valid || centre == kCentreAfterPreset) << centre;
            }
            EXPECT_TRUE(valid) << "the owed reply was read and dropped, then the centre asked";
        }
    }
};

TEST_F(RsaOwedReplyTest, AModeSwitchEndedByTheStopNeverAnswersTheCentreRead) {
    EndTheModeSwitchEarly(true);
}

TEST_F(RsaOwedReplyTest, AModeSwitchTheUserGaveUpNeverAnswersTheCentreRead) {
    EndTheModeSwitchEarly(false);
}

// A long operation stopped at once: the analyser still counts as answering, and the next scan's first
// read, once the operation has ended, takes the owed reply, then gives the centre.
TEST_F(RigolSiglentTest, AStopDuringALongOperationIsNoLostAnalyser) {
    auto& rsa = Bind<CSpectrumAnalyzerRSA>("RSA");
    Sim().SetMode("A", "VSA");
    Sim().SetOperationTime("A", test::ScpiSimulatorProcess::kNeverDoneMs);
    // An 8000 ms poll floor keeps the fake clock pausing inside the wait, and the hook's stop ends
    // it on the first pause.
    rsa.SetMinimumPollBoundMs(8000);
    m_bench.m_clock.SetPauseHook([this](Clock::TimePoint) { m_setup.m_stop.request_stop(); });
    EXPECT_FALSE(rsa.SetupSpectrumAnalyzer());
    m_bench.m_clock.SetPauseHook(nullptr);
    EXPECT_TRUE(rsa.IsAnswering());
    // IsOutOfStep reports a reply still owed from the stopped operation.
    EXPECT_TRUE(rsa.IsOutOfStep());
    m_setup.m_stop = std::stop_source(); // the next scan
    // EndOperation ends the held operation, and an operation time of 0 lets later operations
    // finish at once.
    Sim().EndOperation("A");
    Sim().SetOperationTime("A", 0);
    rsa.SetQueryValid(true);
    // One ordinary centre read takes the owed reply first and then returns the real centre, 1000.
    EXPECT_EQ(rsa.ReadCenterFrequency(), 1000.0f);
    EXPECT_TRUE(rsa.IsQueryValid());
    EXPECT_TRUE(rsa.IsAnswering());
}

// Each row gives an RBW in MHz and the values each timing getter must return for it; for instance,
// the DSA at 0.0003 gives A 500, B 21 and gate length 500. Every row binds afresh, so the gate
// delay checked is the one left by that row's own GetGateLength call.
TEST_F(RigolSiglentTest, TablesWaitsAndConstantsByClass) {
    struct Row {
        float rbw;
        int32_t a;
        int32_t b;
        int32_t gate;
        int32_t valueB;
    };
    const std::map<std::string, std::vector<Row>> tables = {
        {"DSA",
         {{1.0f, 0, 440, 10, 100},
          {0.3f, 0, 440, 10, 100},
          {0.003f, 2, 3, 80, 2},
          {0.001f, 10, 10, 80, 2},
          {0.0003f, 500, 21, 500, 2},
          {0.0001f, 250, 50, 5000, 2},
          {0.0002f, 1, 440, 10, 2}}},
        {"RSA",
         {{1.0f, 0, 0, 10, 100},
          {0.003f, 0, 5, 80, 2},
          {0.0003f, 0, 51, 2500, 2},
          {0.0001f, 0, 50, 5000, 2}}},
        {"SSA", {{1.0f, 0, 0, 0, 100}, {0.0003f, 0, 0, 0, 2}}},
    };
    for (const auto& [model, rows] : tables) {
        for (const Row& row : rows) {
            SCOPED_TRACE(model + " " + std::to_string(row.rbw));
            CSpectrumAnalyzerDSA& d = Bind(model);
            EXPECT_EQ(d.GetRbwTimingA(row.rbw), row.a);
            EXPECT_EQ(d.GetRbwTimingB(row.rbw), row.b);
            EXPECT_EQ(d.GetGateLength(row.rbw), row.gate);
            EXPECT_EQ(d.GetRbwValueB(row.rbw), row.valueB);
            // The DSA's gate delay is the gate length just chosen; the RSA's the gate hold.
            EXPECT_EQ(d.GetGateDelay(), model == "RSA" ? 0 : row.gate);
        }
    }
    // Pauses: the FSV3's A table at 1 kHz, the RSA's 100 ms before every A value, the settling.
    struct Wait {
        const char* model;
        std::function<void(CSpectrumAnalyzerDSA&)> run;
        Pauses pauses;
    };
    // Bind clears the recorded pauses, so each list holds only the pauses of its own call.
    // WaitSettle(1.0) pauses 1000 ms on the DSA and RSA but 100 ms on the SSA.
    const Wait waits[] = {
        {"DSA", [](auto& d) { d.GetRbwTimingA(0.001f); }, {milliseconds(100)}},
        {"RSA", [](auto& d) { d.GetRbwTimingA(1.0f); }, {milliseconds(100)}},
        {"DSA", [](auto& d) { d.WaitSettle(1.0f); }, {milliseconds(1000)}},
        {"RSA", [](auto& d) { d.WaitSettle(1.0f); }, {milliseconds(1000)}},
        {"SSA", [](auto& d) { d.WaitSettle(1.0f); }, {milliseconds(100)}},
    };
    for (const Wait& w : waits) {
        CSpectrumAnalyzerDSA& d = Bind(w.model);
        w.run(d);
        EXPECT_EQ(m_bench.m_clock.Pauses(), w.pauses) << w.model;
    }
    struct Constants {
        const char* model;
        const char* sweepMode;
        int32_t points;
    };
    for (const Constants& c :
         {Constants{"DSA", "", 601}, Constants{"RSA", "GatedSweep", 801}, Constants{"SSA", "", 401}}) {
        SCOPED_TRACE(c.model);
        CSpectrumAnalyzerDSA& d = Bind(c.model);
        EXPECT_EQ(d.GetSweepMode(), c.sweepMode);
        EXPECT_EQ(d.GetSweepPointCount(), c.points);
        EXPECT_EQ(d.GetPointsPerCell(), 1);
        EXPECT_TRUE(d.IsNarrowRbw());
        // Five of the twelve cells in the 3×4 grid are 1, and every model's GetCellsPerSweep(1.0f)
        // gives 5 for this grid.
        m_setup.m_rows = 3;
        m_setup.m_columns = 4;
        m_setup.m_cells = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0};
        EXPECT_EQ(d.GetCellsPerSweep(1.0f), 5);
        // The driver keeps a pointer to m_setup, so assigning a default keeps the address and
        // clears the grid for the next model.
        m_setup = FakeAnalyzerScanSetup();
    }
}

// A reply of -20 is returned as 86.9897, 106.9897 above the reply.
TEST_F(RigolSiglentTest, SsaReferenceLevelIsGivenInDbuv) {
    Bind("SSA");
    Sim().SetReply("A", ":Display:Window:Trace:y:RLevel?", "-20\n");
    EXPECT_FLOAT_EQ(m_driver->ReadReferenceLevel(), 86.9897f);
    EXPECT_TRUE(m_driver->IsQueryValid());
}

// For the DSA and RSA, a 1001-point binary block must read exactly as the simulator's trace. A
// block one value short returns the trace kept from the last read and clears the flag; kept[0] is
// the earlier trace's first value. The next query still gets its own answer, so no part of the
// short block is left over.
TEST_F(RigolSiglentTest, RigolTracesAndTheKeptTrace) {
    for (const char* model : {"DSA", "RSA"}) {
        SCOPED_TRACE(model);
        CSpectrumAnalyzerDSA& d = Bind(model);
        ASSERT_TRUE(d.SetTraceFormat());
        ASSERT_TRUE(d.SetSweepPoints(1001));
        const float* trace = d.QueryScan();
        ASSERT_NE(trace, nullptr);
        EXPECT_TRUE(d.IsQueryValid());
        EXPECT_EQ(std::vector<float>(trace, trace + 1001), SimulatedTrace(1001));
        // A short block keeps the trace with the flag cleared; the next query reads its own reply.
        const std::string query = std::string(model) == "DSA" ? ":Trace? trace1" : "TRACE? trace1";
        Sim().SetReply("A", query, Block(LittleEndian(std::vector<float>(1000, 1.0f))));
        const float* kept = d.QueryScan();
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(d.IsQueryValid());
        EXPECT_EQ(kept[0], SimulatedTrace(1)[0]);
        EXPECT_EQ(d.ReadSweepPoints(), 1001);
        EXPECT_TRUE(d.IsQueryValid());
        Sim().SetReply("A", query, "");
        // The lines sent so far are taken and dropped, so the final check sees only the next
        // read's lines.
        Commands();
        // Under "-LogSAErrors" a queued error is not asked for by the read: only the flag counts.
        ScopedLogErrors on(true);
        // With one error queued and logging on, QueryScan sends only the trace query and stays
        // valid.
        Sim().SetErrorCount("A", 1);
        EXPECT_NE(d.QueryScan(), nullptr);
        EXPECT_TRUE(d.IsQueryValid());
        EXPECT_EQ(Commands(), (Lines{query}));
    }
    // Nothing kept before the first read: null.
    CSpectrumAnalyzerDSA& fresh = Bind("DSA");
    Sim().SetReply("A", ":Trace? trace1", "1,2,3\n");
    EXPECT_EQ(fresh.QueryScan(), nullptr);
    EXPECT_FALSE(fresh.IsQueryValid());
}

// The SSA reads its 751 points as raw little-endian floats with no block header. In the first
// reply a line feed follows them.
TEST_F(RigolSiglentTest, SsaTraceIsReadRawAndWhole) {
    CSpectrumAnalyzerDSA& d = Bind("SSA");
    ASSERT_EQ(d.ReadSweepPoints(), 751);
    const float* trace = d.QueryScan();
    ASSERT_NE(trace, nullptr);
    EXPECT_TRUE(d.IsQueryValid());
    EXPECT_EQ(std::vector<float>(trace, trace + 751), SimulatedTrace(751));

    // Values whose bytes are line feeds come whole, and the next text query reads its own reply.
    float lineFeeds = 0.0f;
    // Each byte of 0x0A0A0A0A is a line feed, so a raw read that stopped at the first line feed
    // would cut the values short.
    const uint32_t word = 0x0A0A0A0A;
    std::memcpy(&lineFeeds, &word, 4);
    Sim().SetReply("A", ":Trace? trace1", LittleEndian(std::vector<float>(751, lineFeeds)) + "\n");
    trace = d.QueryScan();
    ASSERT_NE(trace, nullptr);
    EXPECT_TRUE(d.IsQueryValid());
    EXPECT_EQ(std::vector<float>(trace, trace + 751), std::vector<float>(751, lineFeeds));
    // The trailing line feed was taken with the trace, so the span read gets its own reply.
    EXPECT_EQ(d.ReadSpan(), 100.0f);
    EXPECT_TRUE(d.IsQueryValid());

    // A short reply: the flag cleared, the values that came and zeros after them.
    m_prompt->Script(PromptAnswer::Cancel);
    // Only ten values and no line feed arrive; the read waits 60 ms for the rest and then fails.
    Sim().SetReply("A", ":Trace? trace1", LittleEndian(SimulatedTrace(10)));
    m_connection.SetTimeout(kFailingReadMs);
    trace = d.QueryScan();
    ASSERT_NE(trace, nullptr);
    EXPECT_FALSE(d.IsQueryValid());
    EXPECT_EQ(std::vector<float>(trace, trace + 10), SimulatedTrace(10));
    // Points that never arrived read as zero, up to the last index, 750.
    EXPECT_EQ(trace[10], 0.0f);
    EXPECT_EQ(trace[750], 0.0f);
    // FlushBuffers and the restored 10 s time-out come before the span read, which must then
    // succeed.
    d.FlushBuffers();
    m_connection.SetTimeout(kOnTimeMs);
    EXPECT_EQ(d.ReadSpan(), 100.0f);

    // A dropped connection.
    Sim().SetReply("A", ":Trace? trace1", LittleEndian(SimulatedTrace(300)));
    // The connection drops after 300 values: those are kept, and index 300 onward stays zero.
    Sim().SetDropAfterReply("A", ":Trace? trace1");
    m_connection.SetTimeout(kFailingReadMs);
    trace = d.QueryScan();
    ASSERT_NE(trace, nullptr);
    EXPECT_FALSE(d.IsQueryValid());
    EXPECT_EQ(trace[299], SimulatedTrace(300)[299]);
    EXPECT_EQ(trace[300], 0.0f);
}

} // namespace
} // namespace orv
