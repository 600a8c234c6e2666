/*
 * Checks that SetupScan's spatial, spectral and peak preparations send the analyzer commands in
 * the expected order, stop at the first failing command with its logged message and failure
 * reason, and end with code 700 when a query comes back invalid. A RecordingAnalyzer writes every
 * command and its argument into a shared Journal. It fails any command whose bare name is in the
 * journal's failing set. The fixture installs this analyzer through the device manager's factory,
 * catches log lines through a swapped InformationLog sink, and runs time on a FakeClock whose
 * pauses the tests compare.
 */
#include "engine/SetupScan.h"

#include "analyzers/CSpectrumAnalyzer.h"
#include "engine/CDeviceManager.h"
#include "platform/clock/FakeClock.h"
#include "platform/log/InformationLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;

// Formats with %g so recorded arguments are short and exact: 12.0 gives "12", 1.0F gives "1", and
// 0.26F, which widens to about 0.2599999905, rounds to "0.26" at %g's six significant digits.
std::string Num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// State shared by a test and its analyzer. calls is the ordered command record, and each name in
// failing makes that command return false. sweepMode, pointsRead and sweepTimeRead are what the
// matching getters return, and readFails marks the points query invalid.
struct Journal {
    std::vector<std::string> calls;
    std::set<std::string> failing;
    std::string sweepMode;
    int32_t pointsRead = 0;
    int32_t sweepTimeRead = 0;
    bool readFails = false;
};

class RecordingAnalyzer final : public CSpectrumAnalyzer {
public:
    explicit RecordingAnalyzer(Journal& journal) : m_journal(journal) {}

    std::string GetSweepMode() override { return m_journal.sweepMode; }
    // Depends only on whether rbw exceeds 0.5, so the fixture's RBW of 1.0 gives 20 and any RBW of
    // 0.5 or below gives 0.
    int32_t GetGateLength(float rbw) override { return rbw > 0.5F ? 20 : 0; }
    bool SetDisplayOn(bool on) override { return Call("SetDisplayOn", on ? 1 : 0); }
    bool SetContinuousSweep(bool on) override { return Call("SetContinuousSweep", on ? 1 : 0); }
    bool SetTraceFormat() override { return Call("SetTraceFormat"); }
    bool SetAutoSweep(int32_t value) override { return Call("SetAutoSweep", value); }
    bool SetInternalTriger(int32_t value) override { return Call("SetInternalTriger", value); }
    bool SetSweepTimeFloat(float ms) override { return Call("SetSweepTimeFloat", ms); }
    bool SetSweepPoints(int32_t count) override { return Call("SetSweepPoints", count); }
    bool SetSpectralSweepPoints(int32_t count) override { return Call("SetSpectralSweepPoints", count); }
    bool TriggeredSweep() override { return Call("TriggeredSweep"); }
    int32_t ReadSweepPoints() override {
        Call("ReadSweepPoints");
        // The call is recorded before validity is set, so a failed read still appears in calls;
        // pointsRead is returned whatever the validity.
        SetQueryValid(!m_journal.readFails);
        return m_journal.pointsRead;
    }
    int32_t ReadSweepTime() override {
        Call("ReadSweepTime");
        return m_journal.sweepTimeRead;
    }
    void WaitSettle(float rbw) override { Call("WaitSettle", rbw); }

private:
    // The name is recorded before the failing check, so a failing command is always the last entry
    // in calls; the tests rely on this to prove the sequence stopped there.
    bool Call(const std::string& name) {
        m_journal.calls.push_back(name);
        return !m_journal.failing.contains(name);
    }
    // Bools and ints arrive here as doubles; failing is matched on the bare name, so the argument
    // never affects success.
    bool Call(const std::string& name, double argument) {
        m_journal.calls.push_back(name + " " + Num(argument));
        return !m_journal.failing.contains(name);
    }

    Journal& m_journal;
};

class SetupScanPreparationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetSink hands back the sink it replaces, which TearDown restores. Each line is stored
        // with its kind byte so Lines() can compare both.
        m_previousSink = InformationLog::Instance().SetSink(
            [this](uint8_t kind, const std::string& line) { m_lines.emplace_back(kind, line); });
        CDeviceManager* devices = m_setup.CreateDeviceManager();
        // The factory must be in place before CreateAnalyzer(1), so that the analyzer the setup
        // works with records into m_journal.
        devices->SetAnalyzerFactory([this](int32_t) -> std::unique_ptr<CSpectrumAnalyzer> {
            return std::make_unique<RecordingAnalyzer>(m_journal);
        });
        m_analyzer = devices->CreateAnalyzer(1);
        // A 3 x 4 grid is 12 cells, which the non-gated spatial paths send as
        // "SetSpectralSweepPoints 12".
        m_setup.SetRows(3);
        m_setup.SetColumns(4);
        m_setup.SetRBW(1.0F);
        // These are the values the spatial tests expect back as 13 frequency buckets and a sweep
        // time of 260.
        m_journal.pointsRead = 13;
        m_journal.sweepTimeRead = 260;
    }
    void TearDown() override { InformationLog::Instance().SetSink(m_previousSink); }

    // Drops the time stamp by cutting through the 5-character " --- " marker and puts the kind
    // number in front, e.g. "1 Can not ...". A line with no marker is kept whole.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& [kind, line] : m_lines) {
            // The log stamps each line with the time; the text follows the stamp.
            const size_t text = line.find(" --- ");
            lines.push_back(std::to_string(kind) + " " +
                            (text == std::string::npos ? line : line.substr(text + 5)));
        }
        return lines;
    }

    FakeClock m_clock;
    // Declared after m_clock, so the clock already exists when it is installed.
    ScopedClockInstall m_clockInstall{m_clock};
    InformationLog::Sink m_previousSink;
    std::vector<std::pair<uint8_t, std::string>> m_lines;
    // Declared before m_setup, so it is destroyed after the setup whose recording analyzer refers
    // to it.
    Journal m_journal;
    SetupScan m_setup;
    // Non-owning; used to mark a query invalid directly.
    CSpectrumAnalyzer* m_analyzer = nullptr;
};

// Each mode has its own order. Only the gated mode switches the display off, sets two sweep
// points, triggers a sweep and pauses twice for 100 ms. The other three read points and time, and
// they differ in where the trigger and continuous-sweep steps fall.
TEST_F(SetupScanPreparationTest, SpatialPreparationFollowsTheSweepMode) {
    struct Case {
        const char* mode;
        std::vector<std::string> calls;
        std::vector<Clock::Duration> pauses;
    };
    const std::vector<Case> cases{
        {"gatedVIDEO",
         {"SetDisplayOn 0", "SetContinuousSweep 0", "SetInternalTriger 0", "SetTraceFormat",
          "SetSweepTimeFloat 0.1", "SetSweepPoints 2", "TriggeredSweep"},
         {100ms, 100ms}},
        {"",
         {"SetTraceFormat", "SetSpectralSweepPoints 12", "ReadSweepPoints", "SetInternalTriger 0",
          "SetSweepTimeFloat 0.26", "ReadSweepTime", "SetContinuousSweep 0", "WaitSettle 1"},
         {}},
        {"MultipleGatedSweep",
         {"SetTraceFormat", "SetSpectralSweepPoints 12", "ReadSweepPoints", "SetSweepTimeFloat 0.26",
          "ReadSweepTime", "SetContinuousSweep 1", "SetInternalTriger 0", "WaitSettle 1"},
         {}},
        {"Probes",
         {"SetTraceFormat", "SetSpectralSweepPoints 12", "ReadSweepPoints", "SetInternalTriger 0",
          "SetSweepTimeFloat 0.26", "ReadSweepTime", "SetContinuousSweep 1", "WaitSettle 1"},
         {}},
    };
    // One m_setup serves every case, so calls and pauses are cleared before each run to compare
    // that run alone.
    for (const Case& c : cases) {
        m_journal.sweepMode = c.mode;
        m_journal.calls.clear();
        m_clock.ClearPauses();
        EXPECT_TRUE(m_setup.SetupSpatialScan()) << c.mode;
        EXPECT_EQ(m_journal.calls, c.calls) << c.mode;
        EXPECT_EQ(m_clock.Pauses(), c.pauses) << c.mode;
        // The gated path makes no reads, so buckets and sweep time are checked only for the other
        // modes.
        if (std::string(c.mode) != "gatedVIDEO") {
            EXPECT_EQ(m_setup.GetNumberOfFrequencyBuckets(), 13U) << c.mode;
            EXPECT_EQ(m_setup.GetSweepTime(), 260U) << c.mode;
        }
    }
    EXPECT_TRUE(m_lines.empty());
    EXPECT_EQ(m_setup.GetFailureCode(), 0U);
}

// Each case fails one named command. The run must return false, that command must be the last one
// recorded, and the logged line must also be the failure reason, or there must be no line and an
// empty reason.
TEST_F(SetupScanPreparationTest, EachSpatialStepStopsTheSequenceWithItsMessage) {
    struct Case {
        const char* mode;
        const char* failing;
        const char* line; // null: the mode logs nothing
    };
    const std::vector<Case> cases{
        {"Probes", "SetTraceFormat", "Can not set Real Format to spectrum analyzer for Spatial scan."},
        {"Probes", "SetSpectralSweepPoints",
         "Can not set Sweep Points to spectrum analyzer for Spatial scan."},
        {"Probes", "SetSweepTimeFloat", "Can not set sweep time to spectrum analyzer for Spatial scan."},
        {"Probes", "SetContinuousSweep", "Can not set Single Sweep to spectrum analyzer for Spatial scan."},
        {"Probes", "SetInternalTriger", "Can not set sweep points to spectrum analyzer for Spatial scan."},
        {"MultipleGatedSweep", "SetInternalTriger",
         "Can not set sweep points to spectrum analyzer for Spatial scan."},
        {"MultipleGatedSweep", "SetContinuousSweep",
         "Can not set Single Sweep to spectrum analyzer for Spatial scan."},
        {"", "SetSweepTimeFloat", nullptr},
        {"GatedVideo", "TriggeredSweep", nullptr},
    };
    for (const Case& c : cases) {
        m_journal.sweepMode = c.mode;
        // failing is replaced, not added to, so each case breaks exactly one step.
        m_journal.failing = {c.failing};
        m_journal.calls.clear();
        m_lines.clear();
        EXPECT_FALSE(m_setup.SetupSpatialScan()) << c.mode << " " << c.failing;
        ASSERT_FALSE(m_journal.calls.empty());
        // rfind with position 0 is a prefix test, so "SetSweepTimeFloat 0.26" matches the name
        // "SetSweepTimeFloat".
        EXPECT_EQ(m_journal.calls.back().rfind(c.failing, 0), 0U) << c.mode << " " << c.failing;
        EXPECT_EQ(Lines(), c.line != nullptr ? std::vector<std::string>{std::string("1 ") + c.line}
                                             : std::vector<std::string>{})
            << c.mode << " " << c.failing;
        // The step's line is the reason the scan it ends carries.
        EXPECT_EQ(m_setup.GetFailureReason(), c.line != nullptr ? c.line : "") << c.mode << " " << c.failing;
    }
}

// readFails makes ReadSweepPoints leave the query invalid, and the test expects code 700 with the
// read message in place of a step message.
TEST_F(SetupScanPreparationTest, AFailedReadEndsTheSpatialPreparationWith700) {
    m_journal.sweepMode = "Probes";
    m_journal.readFails = true;
    EXPECT_FALSE(m_setup.SetupSpatialScan());
    EXPECT_EQ(m_setup.GetFailureCode(), 700U);
    EXPECT_EQ(m_setup.GetFailureReason(), "Can not read data from spectrum analyzer.");
    // A preparation that goes through leaves no reason from the one before.
    m_journal.readFails = false;
    EXPECT_TRUE(m_setup.SetupSpatialScan());
    EXPECT_EQ(m_setup.GetFailureReason(), "");
}

// The first run's calls are the whole sequence; the failure loop does not clear calls because it
// checks only the logs and reasons.
TEST_F(SetupScanPreparationTest, SpectralPreparationAndItsFailures) {
    ASSERT_TRUE(m_setup.SetupSpectralScan());
    EXPECT_EQ(m_journal.calls,
              (std::vector<std::string>{"SetDisplayOn 1", "SetContinuousSweep 1", "SetTraceFormat"}));
    const std::vector<std::pair<const char*, const char*>> cases{
        {"SetDisplayOn", "Can not set display on to spectrum analyzer for Spectral scan."},
        {"SetContinuousSweep", "Can not set Single Sweep to spectrum analyzer for Spectral scan."},
        {"SetTraceFormat", "Can not set Real Format to spectrum analyzer for Spectral scan."},
    };
    for (const auto& [failing, line] : cases) {
        m_journal.failing = {failing};
        m_lines.clear();
        EXPECT_FALSE(m_setup.SetupSpectralScan()) << failing;
        EXPECT_EQ(Lines(), std::vector<std::string>{std::string("1 ") + line});
        EXPECT_EQ(m_setup.GetFailureReason(), line);
    }
    m_journal.failing.clear();
    m_lines.clear();
    // Marked invalid by hand because none of the spectral steps calls the recording analyzer's
    // read.
    m_analyzer->SetQueryValid(false);
    EXPECT_FALSE(m_setup.SetupSpectralScan());
    EXPECT_EQ(m_setup.GetFailureCode(), 700U);
    EXPECT_EQ(Lines(), std::vector<std::string>{"1 Can not read data from spectrum analyzer."});
    EXPECT_EQ(m_setup.GetFailureReason(), "Can not read data from spectrum analyzer.");
}

TEST_F(SetupScanPreparationTest, PeakPreparationAndItsFailures) {
    ASSERT_TRUE(m_setup.SetupPeakScan());
    EXPECT_EQ(m_journal.calls,
              (std::vector<std::string>{"SetAutoSweep 1", "SetInternalTriger 1", "SetContinuousSweep 1"}));
    const std::vector<std::pair<const char*, const char*>> cases{
        {"SetAutoSweep", "Can not set Auto Sweep to spectrum analyzer for Peak scans."},
        {"SetInternalTriger", "Can not set Internal Trigger to spectrum analyzer for Peak scans."},
        {"SetContinuousSweep", "Can not set Single Sweep to spectrum analyzer for Peak scans."},
    };
    for (const auto& [failing, line] : cases) {
        m_journal.failing = {failing};
        m_lines.clear();
        EXPECT_FALSE(m_setup.SetupPeakScan()) << failing;
        EXPECT_EQ(Lines(), std::vector<std::string>{std::string("1 ") + line});
        EXPECT_EQ(m_setup.GetFailureReason(), line);
    }
}

// A bare SetupScan has no device manager, and after CreateDeviceManager it still has no analyzer;
// the test expects every preparation to refuse in both states.
TEST_F(SetupScanPreparationTest, WithoutAnAnalyserNothingIsPrepared) {
    SetupScan bare;
    EXPECT_FALSE(bare.SetupSpatialScan());
    bare.CreateDeviceManager();
    EXPECT_FALSE(bare.SetupSpectralScan());
    EXPECT_FALSE(bare.SetupPeakScan());
    EXPECT_FALSE(bare.SetupSpatialScan());
}

} // namespace
} // namespace orv
