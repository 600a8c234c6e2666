/*
 * Drives SetupScan::SetupInstrument against RecordingAnalyzer, a double whose answers, failures
 * and logged reasons come from a Script and which records each call with its argument, and
 * RecordingReporter, which keeps every step report. The fixture's SetUp makes the device manager,
 * gives it a factory that builds the double over the fixture's Script, and applies one fixed set
 * of values; Run clears the calls, reports and log before each set-up, so every check sees one run
 * only. The tests walk the order of calls and reports, the code, log line and reason of each
 * failing step, the checks made before any step, the values adopted from read-backs, and the
 * device manager's own entry point.
 */
#include "engine/SetupScan.h"

#include "analyzers/CSpectrumAnalyzer.h"
#include "engine/CDeviceManager.h"
#include "engine/CEngineDevices.h"

#include "support/EngineLinkFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv {
namespace {

// %g keeps six significant digits with no trailing zeros, so 0.1F prints as 0.1 and 70 as 70,
// matching the call strings the tests expect.
std::string Num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// What the analyser double answers and records.
struct Script {
    std::vector<std::string> calls;
    std::set<std::string> failing;   // set operations that return false
    std::set<std::string> readFails; // reads that clear query-valid
    float centre = 55.0F;
    float span = 10.0F;
    float referenceLevel = 80.0F;
    float rbw = 0.1F;
    std::optional<int32_t> points; // none: the count asked for
    int32_t sweepTime = 42;
    bool rbwAllowed = true;
    bool reportDriverCode = false; // a failing set-up command reports 801 through the set-up
    // -1 means the hook never ran; 0xFF plays the same part for the two flags below.
    double requestedRbwAtSetup = -1.0;
    double readBackRbwAtCheck = -1.0;
    uint8_t preAmpStateAtSwitch = 0xFF;
    uint8_t dcFlagAtSwitch = 0xFF;
    int32_t preAmpReadBack = 0; // what SetPreAmp reads back from the instrument
    // The line a failing operation's driver logs as its reason, by operation.
    std::map<std::string, std::string> reasons;
    // Said to the user while the driver's set-up command waits on the instrument.
    std::string waiting;
};

class RecordingAnalyzer final : public CSpectrumAnalyzer {
public:
    // Keeps a reference: the Script must outlive the double.
    explicit RecordingAnalyzer(Script& script) : m_script(script) {}

    // Logs a driver line between set-ups, standing for one an earlier, cut-short read left.
    void Tell(const std::string& line) { TellFailure(line); }
    // Sets the base class's detected and connected flags, which the set-up checks before its first
    // step.
    void SetFlags(bool detected, bool connected) {
        m_detected = detected ? 1 : 0;
        m_connected = connected ? 1 : 0;
    }

    // Records the requested RBW the set-up gave the driver before this call, tells the scripted
    // wait through the set-up, and on a scripted failure may set the driver's own code 801.
    bool SetupSpectrumAnalyzer() override {
        m_script.requestedRbwAtSetup = m_requestedRbw;
        if (!m_script.waiting.empty() && m_scanSetup != nullptr) {
            m_scanSetup->TellWaiting(m_script.waiting);
        }
        const bool done = Set("SetupSpectrumAnalyzer");
        if (!done && m_script.reportDriverCode && m_scanSetup != nullptr) {
            m_scanSetup->SetFailureCode(801);
        }
        return done;
    }
    bool SetAutoSweep(int32_t value) override { return Set("SetAutoSweep", value); }
    bool SetInternalTriger(int32_t value) override { return Set("SetInternalTriger", value); }
    bool SetDetectorPositive(bool on) override { return Set("SetDetectorPositive", on ? 1 : 0); }
    // Separate from Set because its argument is a string, recorded as it stands.
    bool SetUnit(const std::string& unit) override {
        m_script.calls.push_back("SetUnit " + unit);
        return !m_script.failing.contains("SetUnit");
    }
    // Captures the pre-amp and DC flags the set-up put on the driver before this call, and stores
    // the scripted read-back in the driver's field.
    bool SetPreAmp(bool on) override {
        m_script.preAmpStateAtSwitch = GetPreAmpState();
        m_script.dcFlagAtSwitch = GetDcCoupledFlag();
        m_preAmpReadBack = m_script.preAmpReadBack;
        return Set("SetPreAmp", on ? 1 : 0);
    }
    bool SetTrackingGeneration(bool on) override { return Set("SetTrackingGeneration", on ? 1 : 0); }
    bool SetInputCoupling(bool dc) override { return Set("SetInputCoupling", dc ? 1 : 0); }
    bool SetAttenuation(float dB) override { return Set("SetAttenuation", dB); }
    bool SetReferenceLevel(float level) override { return Set("SetReferenceLevel", level); }
    bool SetSpan(float mhz) override { return Set("SetSpan", mhz); }
    bool SetCenterFrequency(float mhz) override { return Set("SetCenterFrequency", mhz); }
    bool SetResolution(float mhz) override { return Set("SetResolution", mhz); }
    // m_asked lets ReadSweepPoints echo the count asked when Script.points is empty.
    bool SetSweepPoints(int32_t count) override {
        m_asked = count;
        return Set("SetSweepPoints", count);
    }
    bool SetSweepTimeMs(int32_t ms) override { return Set("SetSweepTimeMs", ms); }
    float ReadCenterFrequency() override { return Read("ReadCenterFrequency", m_script.centre); }
    float ReadSpan() override { return Read("ReadSpan", m_script.span); }
    float ReadReferenceLevel() override { return Read("ReadReferenceLevel", m_script.referenceLevel); }
    float ReadResolution() override { return Read("ReadResolution", m_script.rbw); }
    int32_t ReadSweepPoints() override { return Read("ReadSweepPoints", m_script.points.value_or(m_asked)); }
    int32_t ReadSweepTime() override { return Read("ReadSweepTime", m_script.sweepTime); }
    // Captures the read-back RBW the set-up stored on the driver before this check.
    bool IsFrequencyAllowed(float rbw) override {
        m_script.readBackRbwAtCheck = m_readBackRbw;
        m_script.calls.push_back("IsFrequencyAllowed " + Num(rbw));
        return m_script.rbwAllowed;
    }

private:
    bool Set(const std::string& name, double argument) {
        m_script.calls.push_back(name + " " + Num(argument));
        return Judge(name);
    }
    // An operation passes unless it is listed as failing; a failing one logs its scripted reason,
    // if any, as the driver's own line.
    bool Judge(const std::string& name) {
        if (!m_script.failing.contains(name)) {
            return true;
        }
        if (const auto reason = m_script.reasons.find(name); reason != m_script.reasons.end()) {
            TellFailure(reason->second);
        }
        return false;
    }
    bool Set(const std::string& name) {
        m_script.calls.push_back(name);
        return Judge(name);
    }
    // Each read sets query-valid; a failing read clears it, logs its scripted reason if any and
    // returns T{}, zero for the float and int reads here.
    template <typename T> T Read(const std::string& name, T value) {
        m_script.calls.push_back(name);
        const bool fails = m_script.readFails.contains(name);
        SetQueryValid(!fails);
        if (const auto reason = m_script.reasons.find(name); fails && reason != m_script.reasons.end()) {
            TellFailure(reason->second);
        }
        return fails ? T{} : value;
    }

    Script& m_script;
    int32_t m_asked = 0;
};

struct Report {
    uint16_t step;
    uint16_t count;
    std::string text;
    // Defaulted equality lets whole report lists be compared at once.
    bool operator==(const Report&) const = default;
};

class RecordingReporter final : public CSetupStepReporter {
public:
    // Always accepts, so the set-up never sees a refused report.
    bool SendSetupStep(uint16_t step, uint16_t stepCount, std::string_view text) override {
        reports.push_back({step, stepCount, std::string(text)});
        return true;
    }
    std::vector<uint16_t> Steps() const {
        std::vector<uint16_t> steps;
        for (const Report& report : reports) {
            steps.push_back(report.step);
        }
        return steps;
    }
    std::vector<Report> reports;
};

// Turns a braced list into a vector so it can fill a Case field.
std::vector<uint16_t> StepsUpTo(std::initializer_list<uint16_t> steps) {
    return steps;
}

class SetupScanInstrumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        CDeviceManager* devices = m_setup.CreateDeviceManager();
        devices->SetAnalyzerFactory([this](int32_t) -> std::unique_ptr<CSpectrumAnalyzer> {
            return std::make_unique<RecordingAnalyzer>(m_script);
        });
        // The factory's unique_ptr goes to the device manager; the fixture keeps only a raw
        // pointer to script the double.
        m_analyzer = static_cast<RecordingAnalyzer*>(devices->CreateAnalyzer(1));
        // Lets the double reach the set-up, for TellWaiting and SetFailureCode.
        m_analyzer->SetScanSetup(&m_setup);
        SetupScanValues values;
        values.scanType = 99;
        values.rbw = 0.1F;
        values.centerFrequency = 50.0F;
        values.span = 10.0F;
        values.referenceLevel = 70.0F;
        values.sweepTime = 250;
        values.internalPreAmp = 1;
        values.trackingGeneration = 0;
        values.analyzerFlag = 1;
        values.failureCode = 9; // whatever the client sent is cleared
        m_setup.ApplySetup(values);
    }

    bool Run() {
        m_script.calls.clear();
        m_reporter.reports.clear();
        m_log.Clear();
        return m_setup.SetupInstrument(&m_reporter);
    }

    test::LogCapture m_log;
    // Declared before m_setup, so the manager and the double it owns are destroyed while the
    // Script they reference still exists.
    Script m_script;
    SetupScan m_setup;
    RecordingAnalyzer* m_analyzer = nullptr;
    RecordingReporter m_reporter;
};

TEST_F(SetupScanInstrumentTest, TheSequenceRunsInOrderAndReportsEachStep) {
    ASSERT_TRUE(Run());
    // The read-backs follow the setters, the RBW check follows ReadResolution, and SetSweepPoints
    // asks 101 points, which agrees with ceil(10 / 0.1 + 0.1).
    EXPECT_EQ(m_script.calls, (std::vector<std::string>{
                                  "SetupSpectrumAnalyzer",   "SetAutoSweep 1",      "SetInternalTriger 1",
                                  "SetDetectorPositive 1",   "SetUnit DBUV",        "SetPreAmp 1",
                                  "SetTrackingGeneration 0", "SetInputCoupling 1",  "SetAttenuation 0",
                                  "SetReferenceLevel 70",    "SetSpan 10",          "SetCenterFrequency 50",
                                  "SetResolution 0.1",       "ReadCenterFrequency", "ReadSpan",
                                  "ReadReferenceLevel",      "ReadResolution",      "IsFrequencyAllowed 0.1",
                                  "SetSweepPoints 101",      "ReadSweepPoints",     "ReadSweepTime"}));
    // The requested RBW reaches the driver before its set-up command, the read-back one before the check.
    EXPECT_DOUBLE_EQ(m_script.requestedRbwAtSetup, static_cast<double>(0.1F));
    EXPECT_DOUBLE_EQ(m_script.readBackRbwAtCheck, static_cast<double>(0.1F));
    // The pre-amp and DC flags are already on the driver when SetPreAmp runs.
    EXPECT_EQ(m_script.preAmpStateAtSwitch, 1);
    EXPECT_EQ(m_script.dcFlagAtSwitch, 1);
    // Steps 10 and 9, and 12 and 11, are reported in call order, not number order; the count is 19
    // throughout and floats print with six decimals.
    const std::vector<Report> expected{
        {0, 19, "Setup Scan --- done in 'CheckStatus'."},
        {1, 19, "Setup Scan --- done in 'SetupSpectrumAnalyzer()'."},
        {2, 19, "Setup Scan --- done in 'SetAutoSweep()'."},
        {3, 19, "Setup Scan --- done in 'SetInternalTriger()'."},
        {4, 19, "Setup Scan --- done in 'SetDetectorPositive()'."},
        {5, 19, "Setup Scan --- done in 'SetUnit()'."},
        {6, 19, "Setup Scan --- done in 'SetPreAmp()'   1."},
        {7, 19, "Setup Scan --- done in 'SetTrackingGeneration()'   0."},
        {8, 19, "Setup Scan --- done in 'SetAttenuation()'."},
        {10, 19, "Setup Scan --- done in 'SetReferenceLevel()'   70.000000."},
        {9, 19, "Setup Scan --- done in 'SetSpan()'   10.000000."},
        {12, 19, "Setup Scan --- done in 'SetCenterFrequency()'   50.000000."},
        {11, 19, "Setup Scan --- done in 'SetResolution()'   0.100000."},
        {13, 19, "Setup Scan --- done in 'ReadCenterFrequency()'   55.000000."},
        {14, 19, "Setup Scan --- done in 'ReadSpan()'   10.000000."},
        {15, 19, "Setup Scan --- done in 'ReadReferenceLevel()'   80.000000."},
        {16, 19, "Setup Scan --- done in 'ReadResolution()'   0.100000."},
        {17, 19, "Setup Scan --- done in 'SetSweepPoints()'   101."},
        {18, 19, "Setup Scan --- done in 'ReadSweepPoints()'   101."},
        {19, 19, "Setup Scan --- done in 'ReadSweepTime()'   42."},
    };
    EXPECT_EQ(m_reporter.reports, expected);
    EXPECT_EQ(m_setup.GetFailureCode(), 0U);
    // The read-back values are adopted: centre 55 and reference level 80, not the 50 and 70
    // applied.
    EXPECT_FLOAT_EQ(m_setup.GetCenterFrequency(), 55.0F);
    EXPECT_FLOAT_EQ(m_setup.GetSpan(), 10.0F);
    EXPECT_FLOAT_EQ(m_setup.GetReferenceLevel(), 80.0F);
    EXPECT_FLOAT_EQ(m_setup.GetRBW(), 0.1F);
    EXPECT_EQ(m_setup.GetNumberOfFrequencyBuckets(), 101U);
    EXPECT_EQ(m_setup.GetSweepTime(), 42U); // manual time off: the one read back
    EXPECT_FLOAT_EQ(m_setup.GetFrequencyStep(), 0.1F);
    // A clean set-up logs nothing.
    EXPECT_TRUE(m_log.Lines().empty());
}

TEST_F(SetupScanInstrumentTest, EachFailingStepSetsItsCodeLogsItsTextAndKeepsTheReportsSent) {
    struct Case {
        const char* failing;
        bool read;
        uint32_t code;
        const char* line;
        std::vector<uint16_t> reports;
    };
    // The steps reported through SetResolution, in the order they are sent.
    const std::vector<uint16_t> beforeReads{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 12, 11};
    const auto then = [&](std::initializer_list<uint16_t> more) {
        std::vector<uint16_t> steps = beforeReads;
        steps.insert(steps.end(), more);
        return steps;
    };
    // Set commands fail with 510, the driver's set-up command and the reads with 700; the reports
    // are the steps done before the failing one, whose own report is never sent. SetInputCoupling
    // has no report of its own, so its case and SetAttenuation's both stop at step 7.
    const std::vector<Case> cases{
        {"SetupSpectrumAnalyzer", false, 700,
         "Can not send setup spectrum analyzer command to spectrum analyzer.", StepsUpTo({0})},
        {"SetAutoSweep", false, 510, "Can not send Auto Sweep command to spectrum analyzer.",
         StepsUpTo({0, 1})},
        {"SetInternalTriger", false, 510, "Can not send Internal Trigger command to spectrum analyzer.",
         StepsUpTo({0, 1, 2})},
        {"SetDetectorPositive", false, 510, "Can not send Detector Positive command to spectrum analyzer.",
         StepsUpTo({0, 1, 2, 3})},
        {"SetUnit", false, 510, "Can not send Set Unit command to spectrum analyzer.",
         StepsUpTo({0, 1, 2, 3, 4})},
        {"SetPreAmp", false, 510, "Can not set Pre-Amp to spectrum analyzer.", StepsUpTo({0, 1, 2, 3, 4, 5})},
        {"SetTrackingGeneration", false, 510, "Can not set Tracking Generation to spectrum analyzer.",
         StepsUpTo({0, 1, 2, 3, 4, 5, 6})},
        {"SetInputCoupling", false, 510, "Can not set Tracking Generation to spectrum analyzer.",
         StepsUpTo({0, 1, 2, 3, 4, 5, 6, 7})},
        {"SetAttenuation", false, 510, "Can not send Set Attenuation command to spectrum analyzer.",
         StepsUpTo({0, 1, 2, 3, 4, 5, 6, 7})},
        {"SetReferenceLevel", false, 510, "Can not send Set Reference Level command to spectrum analyzer.",
         StepsUpTo({0, 1, 2, 3, 4, 5, 6, 7, 8})},
        {"SetSpan", false, 510, "Can not send Set Span command to spectrum analyzer.",
         StepsUpTo({0, 1, 2, 3, 4, 5, 6, 7, 8, 10})},
        {"SetCenterFrequency", false, 510, "Can not send Set Center Frequency command to spectrum analyzer.",
         StepsUpTo({0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9})},
        {"SetResolution", false, 510, "Can not send Set Resolution Band Width command to spectrum analyzer.",
         StepsUpTo({0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 12})},
        {"ReadCenterFrequency", true, 700, "Can not read Center Frequency from spectrum analyzer.",
         beforeReads},
        {"ReadSpan", true, 700, "Can not read Span from spectrum analyzer.", then({13})},
        {"ReadReferenceLevel", true, 700, "Can not read Reference Level from spectrum analyzer.",
         then({13, 14})},
        {"ReadResolution", true, 700, "Can not read Resolution Band Width from spectrum analyzer.",
         then({13, 14, 15})},
        {"SetSweepPoints", false, 510, "Can not set Sweep Points to spectrum analyzer for Spectral scan.",
         then({13, 14, 15, 16})},
        {"ReadSweepPoints", true, 700, "Can not read Sweep Points from spectrum analyzer.",
         then({13, 14, 15, 16, 17})},
        {"ReadSweepTime", true, 700, "Can not read Sweep Time from spectrum analyzer.",
         then({13, 14, 15, 16, 17, 18})},
    };
    for (const Case& c : cases) {
        m_script.failing.clear();
        m_script.readFails.clear();
        (c.read ? m_script.readFails : m_script.failing).insert(c.failing);
        EXPECT_FALSE(Run()) << c.failing;
        EXPECT_EQ(m_setup.GetFailureCode(), c.code) << c.failing;
        EXPECT_EQ(m_log.Lines(), std::vector<std::string>{c.line}) << c.failing;
        EXPECT_EQ(m_reporter.Steps(), c.reports) << c.failing;
        ASSERT_FALSE(m_script.calls.empty());
        // rfind at 0 tests that the last call starts with the failing name: nothing ran after it.
        EXPECT_EQ(m_script.calls.back().rfind(c.failing, 0), 0U) << c.failing; // nothing after it
    }
}

// A failed set-up carries the reason of the step that failed: the driver's own line when it logged
// one during this set-up, else the set-up's line for the step; never a driver line from before it.
TEST_F(SetupScanInstrumentTest, AFailedSetUpCarriesTheReasonOfTheStepThatFailed) {
    const std::string preAmp =
        "Spectrum analyzer: the reply '1xyz' to ':INP:GAIN:STAT?;' is no usable value.";
    const std::string stale = "Spectrum analyzer: reading the reply to ':TRAC? TRACE1' was stopped.";
    struct Case {
        const char* failing;
        std::string driverLine; // empty: the driver logs none
        std::string reason;
    };
    for (const Case& c : {Case{"SetPreAmp", preAmp, preAmp},
                          Case{"SetUnit", "", "Can not send Set Unit command to spectrum analyzer."},
                          Case{"SetupSpectrumAnalyzer", "",
                               "Can not send setup spectrum analyzer command to spectrum analyzer."}}) {
        SCOPED_TRACE(c.failing);
        // Only this case's step fails; the reasons are scripted anew for each case.
        m_script.failing = {c.failing};
        m_script.reasons.clear();
        if (!c.driverLine.empty()) {
            m_script.reasons[c.failing] = c.driverLine;
        }
        // A line the driver logged before this set-up (a read a Stop cut short) is not its reason.
        m_analyzer->Tell(stale);
        ASSERT_FALSE(Run());
        EXPECT_EQ(m_setup.GetFailureReason(), c.reason);
    }
    m_script.failing.clear();
    ASSERT_TRUE(Run());
    // A set-up that succeeds leaves no reason.
    EXPECT_EQ(m_setup.GetFailureReason(), "");
}

// What a set-up waits for reaches its reporter as a text that is no progress step; outside a set-up
// it reaches none.
TEST_F(SetupScanInstrumentTest, AWaitDuringTheSetUpIsToldToItsReporterOnly) {
    // The double tells this text through the set-up while its set-up command runs.
    m_script.waiting = CSpectrumAnalyzer::kWaitingForOwedReplyText;
    ASSERT_TRUE(Run());
    // Between the first step's report and the driver's set-up command's.
    ASSERT_GE(m_reporter.reports.size(), 2U);
    EXPECT_EQ(m_reporter.reports[1],
              (Report{CSetupStepReporter::kWaitingStep, 0, CSpectrumAnalyzer::kWaitingForOwedReplyText}));
    m_reporter.reports.clear();
    // Once SetupInstrument has returned, the same call reaches no reporter.
    m_setup.TellWaiting("after the set-up");
    EXPECT_TRUE(m_reporter.reports.empty());
}

TEST_F(SetupScanInstrumentTest, AFailedReadKeepsTheValueTheSetUpHad) {
    m_script.readFails = {"ReadSpan"};
    EXPECT_FALSE(Run());
    EXPECT_FLOAT_EQ(m_setup.GetCenterFrequency(), 55.0F); // read back before the failure
    EXPECT_FLOAT_EQ(m_setup.GetSpan(), 10.0F);
    // The reference level keeps the 70 applied; the 80 the analyser would report is read only
    // after the span.
    EXPECT_FLOAT_EQ(m_setup.GetReferenceLevel(), 70.0F);
}

TEST_F(SetupScanInstrumentTest, TheDriversOwnCodeIsKeptWhenItsSetUpCommandFails) {
    m_script.failing = {"SetupSpectrumAnalyzer"};
    m_script.reportDriverCode = true;
    EXPECT_FALSE(Run());
    // The driver's 801 stands instead of the 700 the set-up gives a failed set-up command.
    EXPECT_EQ(m_setup.GetFailureCode(), 801U);
    // The next set-up starts from 0 again.
    m_script.failing.clear();
    EXPECT_TRUE(Run());
    EXPECT_EQ(m_setup.GetFailureCode(), 0U);
}

TEST_F(SetupScanInstrumentTest, AnRbwBelowTheMinimumFailsWith701AfterTheAnalyserHasIt) {
    m_script.rbw = 0.001F;
    m_script.rbwAllowed = false;
    EXPECT_FALSE(Run());
    EXPECT_EQ(m_setup.GetFailureCode(), 701U);
    EXPECT_EQ(m_log.Lines(),
              std::vector<std::string>{"The RBW selected by Analyzer is less than the supported min RBW."});
    EXPECT_DOUBLE_EQ(m_script.readBackRbwAtCheck, static_cast<double>(0.001F));
    // The check uses the 0.001 read back, and its failure comes before step 16, ReadResolution's
    // report, so that report is sent only once the check passes.
    EXPECT_EQ(m_reporter.Steps().back(), 15);
}

TEST_F(SetupScanInstrumentTest, ScanTypesOutsideTheRangeFailBeforeTheAnalyserIsTouched) {
    // 98 and 113 lie just outside the 99..112 accepted below; 0 and 65535 are the ends of the
    // range.
    for (const uint16_t type : {98, 113, 0, 65535}) {
        m_setup.SetScanType(type);
        EXPECT_FALSE(Run()) << type;
        EXPECT_EQ(m_setup.GetFailureCode(), 2000U) << type;
        EXPECT_TRUE(m_script.calls.empty()) << type;
        EXPECT_TRUE(m_reporter.reports.empty()) << type;
        EXPECT_EQ(m_log.Lines(), std::vector<std::string>{"Scan type is not available."});
    }
    for (const uint16_t type : {99, 112}) {
        m_setup.SetScanType(type);
        EXPECT_TRUE(Run()) << type;
    }
}

TEST_F(SetupScanInstrumentTest, AnAnalyserNotDetectedOrNotConnectedFailsBeforeAnyStep) {
    // Detection is checked first (501), then the connection (502), both before any step.
    m_analyzer->SetFlags(false, true);
    EXPECT_FALSE(Run());
    EXPECT_EQ(m_setup.GetFailureCode(), 501U);
    EXPECT_EQ(m_log.Lines(), std::vector<std::string>{"Can not detect spectrum analyzer."});
    m_analyzer->SetFlags(true, false);
    EXPECT_FALSE(Run());
    EXPECT_EQ(m_setup.GetFailureCode(), 502U);
    EXPECT_EQ(m_log.Lines(), std::vector<std::string>{"Can not connect to spectrum analyzer."});
    EXPECT_TRUE(m_script.calls.empty());
    EXPECT_TRUE(m_reporter.reports.empty());

    // No driver at all (a refused switch left none), or no device manager: not detected.
    m_setup.GetDeviceManager()->SetAnalyzerFactory(nullptr);
    m_setup.GetDeviceManager()->CreateAnalyzer(16);
    EXPECT_FALSE(Run());
    EXPECT_EQ(m_setup.GetFailureCode(), 501U);
    // A SetupScan with no device manager also fails as not detected.
    SetupScan bare;
    bare.SetScanType(99);
    EXPECT_FALSE(bare.SetupInstrument(&m_reporter));
    EXPECT_EQ(bare.GetFailureCode(), 501U);
}

TEST_F(SetupScanInstrumentTest, TheFrequencyStepFollowsThePointsTheAnalyserTook) {
    struct Case {
        int32_t points;
        float step;
    };
    // 101 points asked for over 10 MHz at 0.1 MHz.
    const std::vector<Case> cases{
        {101, 0.1F},
        {99, 0.1F},
        {103, 0.1F},
        {1, 0.1F},
        {401, static_cast<float>((10.0 - 1.0) / 400)},
        {98, static_cast<float>((10.0 - 1.0) / 97)},
    };
    for (const Case& c : cases) {
        // The count the double reads back, whatever was asked; the bucket count follows it in
        // every case.
        m_script.points = c.points;
        ASSERT_TRUE(Run()) << c.points;
        EXPECT_EQ(m_setup.GetNumberOfFrequencyBuckets(), static_cast<uint32_t>(c.points));
        EXPECT_FLOAT_EQ(m_setup.GetFrequencyStep(), c.step) << c.points;
    }
}

TEST_F(SetupScanInstrumentTest, ImplausiblePointsAndRbwsFailWith700) {
    // 0, negative and 102401 points are rejected; 102400 below is accepted, so that is the largest
    // count taken.
    for (const int32_t points : {0, -5, 102401}) {
        m_script.points = points;
        EXPECT_FALSE(Run()) << points;
        EXPECT_EQ(m_setup.GetFailureCode(), 700U) << points;
        EXPECT_EQ(m_log.Lines(),
                  std::vector<std::string>{"Can not read Sweep Points from spectrum analyzer."});
    }
    m_script.points = 102400;
    EXPECT_TRUE(Run());

    m_script.points.reset();
    // A zero, negative or vanishing RBW also fails with 700, after the RBW check and before
    // SetSweepPoints.
    for (const float rbw : {0.0F, -1.0F, 1e-30F}) {
        m_script.rbw = rbw;
        EXPECT_FALSE(Run()) << rbw;
        EXPECT_EQ(m_setup.GetFailureCode(), 700U) << rbw;
        EXPECT_EQ(m_script.calls.back(), "IsFrequencyAllowed " + Num(rbw)); // no SetSweepPoints
    }
}

TEST_F(SetupScanInstrumentTest, AManualSweepTimeIsSentAndTheTimeReadBackReported) {
    m_setup.SetUseManualSweepTime(1);
    ASSERT_TRUE(Run());
    // With manual time on, SetSweepTimeMs runs between ReadSweepPoints and ReadSweepTime, and the
    // time kept is still the 42 read back.
    const std::vector<std::string> tail(m_script.calls.end() - 3, m_script.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ReadSweepPoints", "SetSweepTimeMs 250", "ReadSweepTime"}));
    EXPECT_EQ(m_setup.GetSweepTime(), 42U);

    m_script.failing = {"SetSweepTimeMs"};
    m_setup.SetSweepTime(250);
    EXPECT_FALSE(Run());
    EXPECT_EQ(m_setup.GetFailureCode(), 510U);
    EXPECT_EQ(m_log.Lines(),
              std::vector<std::string>{"Can not send Use Manual Sweep Time command to spectrum analyzer."});
    // Step 18, ReadSweepPoints's report, is not sent either: it follows the sweep-time command.
    EXPECT_EQ(m_reporter.Steps().back(), 17);
}

// A sweep time read back beyond the longest any supported analyser sweeps, or none at all (SCPI's
// 9.9E37), ends the set-up with words the user reads in its box, and no scan starts; the longest
// itself is a sweep to wait for.
TEST_F(SetupScanInstrumentTest, ASweepTimeNoAnalyzerSweepsEndsTheSetUpWithItsWords) {
    const std::string infinite = "Spectrum analyzer: the reply '9.9E+37' to ':SWE:TIME?' is no usable value.";
    struct Case {
        int32_t readMs;
        std::string driverLine; // not empty: the read fails with this line
        std::string reason;     // empty: the set-up is done with the time read
    };
    // 16,000,000 ms, 16000 s, is the longest accepted; 16,000,001 ms shows as 16001 s, so the
    // seconds are rounded up in the words.
    const Case cases[] = {
        {16'000'000, "", ""},
        {16'000'001, "",
         "The spectrum analyzer reports a sweep time of 16001 s, longer than any supported analyzer sweeps "
         "(at most 16000 s); the scan is not started."},
        {1'000'000'000, "",
         "The spectrum analyzer reports a sweep time of 1000000 s, longer than any supported analyzer "
         "sweeps (at most 16000 s); the scan is not started."},
        {0, infinite, infinite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readMs);
        m_script.sweepTime = c.readMs;
        m_script.readFails.clear();
        m_script.reasons.clear();
        // A failing read passes the driver's own line through as the reason.
        if (!c.driverLine.empty()) {
            m_script.readFails.insert("ReadSweepTime");
            m_script.reasons["ReadSweepTime"] = c.driverLine;
        }
        EXPECT_EQ(Run(), c.reason.empty());
        EXPECT_EQ(m_setup.GetFailureReason(), c.reason);
        if (c.reason.empty()) {
            EXPECT_EQ(m_setup.GetSweepTime(), static_cast<uint32_t>(c.readMs));
        } else {
            // Every rejected time uses the read-failure code.
            EXPECT_EQ(m_setup.GetFailureCode(), SetupScan::kFailureRead);
        }
    }
}

TEST_F(SetupScanInstrumentTest, TheDeviceManagerRunsTheSequenceAndReportsTheSwitches) {
    CDeviceManager* devices = m_setup.GetDeviceManager();
    // 0x1F0's low byte is 0xF0, 240, which read as a signed byte is -16.
    m_script.preAmpReadBack = 0x1F0;
    ASSERT_TRUE(devices->SetupInstrument(m_setup, m_reporter));
    // The manager's path sends the same 20 reports as SetupInstrument.
    EXPECT_EQ(m_reporter.reports.size(), 20U);
    AnalyzerSetupState state = devices->GetAnalyzerSetupState();
    EXPECT_EQ(state.preAmpOn, 1);
    EXPECT_EQ(state.dcCoupled, 1);
    EXPECT_EQ(state.preAmpReadBack, -16); // the low byte, sign-extended
    m_script.preAmpReadBack = 0x17F;
    ASSERT_TRUE(devices->SetupInstrument(m_setup, m_reporter));
    state = devices->GetAnalyzerSetupState();
    // 0x17F's low byte, 0x7F, is positive as a signed byte, so it stays 127.
    EXPECT_EQ(state.preAmpReadBack, 127);
}

} // namespace
} // namespace orv
