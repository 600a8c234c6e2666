/*
 * Implements the shared analyser test helpers, most of them scoped: each one changes a global (the
 * log sink, a switch, the user-data folder, environment values, the clock) and puts it back in its
 * destructor, so nested ones must end innermost first, as locals do. The bench ties the simulator
 * to the built-in VISA layer through environment values. The encoders turn the simulated trace
 * into the bytes and block form a driver reads. The last two helpers drive a real driver against
 * the simulator and check what reached it.
 */
#include "tests/analyzers/support/AnalyzerTestFixtures.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CInstrumentInfo.h"
#include "platform/fs/AppPaths.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/sim/scpi/SimulatedAnalyzerState.h"
#include "tests/sim/scpi/support/HeldScpiSimulator.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>

#include <cstdlib>
#include <filesystem>
#include <stdlib.h>

namespace orv::test {

AnalyzerLogLines::AnalyzerLogLines() {
    // The sink appends each raw line and keeps the sink it replaced; the lambda captures this, so
    // the object must outlive any logging done while it is installed.
    m_previous = InformationLog::Instance().SetSink(
        [this](uint8_t, const std::string& line) { m_lines.push_back(line); });
}

AnalyzerLogLines::~AnalyzerLogLines() {
    // Only the sink that was in place at construction is put back, so an outer capture ending
    // first would later be reinstalled by this one.
    InformationLog::Instance().SetSink(m_previous);
}

std::vector<std::string> AnalyzerLogLines::Texts() const {
    std::vector<std::string> texts;
    for (const std::string& line : m_lines) {
        // The message is the text after the first " --- ", so "<stamp> --- Ready" gives "Ready"; a
        // line without that separator is kept whole.
        const size_t mark = line.find(" --- ");
        // The offset of 5 skips the five characters of " --- ".
        texts.push_back(mark == std::string::npos ? line : line.substr(mark + 5));
    }
    return texts;
}

bool AnalyzerLogLines::Has(const std::string& text) const {
    // Whole texts are compared, not substrings, so "Ready" does not match "Ready now"; Texts() is
    // rebuilt on each call.
    for (const std::string& t : Texts()) {
        if (t == text) {
            return true;
        }
    }
    return false;
}

AnalyzerSimulatorBench::AnalyzerSimulatorBench()
    : m_clockInstall(m_clock), m_libraries("ORV_VISA_LIBRARIES", std::string()) {
    // mkdtemp rewrites the six X characters in place, so the pattern must be a writable array
    // rather than a string literal.
    char pattern[] = "/tmp/orv-analyzer-test-XXXXXX";
    m_folder = mkdtemp(pattern);
    SetUserDataFolderOverride(m_folder);
    GetInstrumentInfo().BuildSupportedAnalyzerTable();
    SetNoAnalyzerSwitch(false);
}

AnalyzerSimulatorBench::~AnalyzerSimulatorBench() {
    // The folder override is cleared and the folder removed with all a test wrote there; the
    // members' destructors then restore the environment and the clock.
    SetNoAnalyzerSwitch(false);
    SetUserDataFolderOverride("");
    std::filesystem::remove_all(m_folder);
}

void AnalyzerSimulatorBench::AddResources(const std::vector<std::pair<std::string, std::string>>& resources) {
    std::string list;
    // Each name is added with its identity, and its full simulator name is appended with a ';'
    // after it, so A then B gives "<name of A>;<name of B>;".
    for (const auto& [name, identity] : resources) {
        m_sim.AddResource(name);
        m_sim.SetIdentity(name, identity);
        list += m_sim.ResourceName(name) + ";";
    }
    // emplace destroys an engaged value first, restoring the old value, so a second call lists
    // only its own resources while the simulator keeps the earlier ones.
    m_resources.emplace("ORV_VISA_RESOURCES", list);
}

// The previous state is read in the initialiser, before the body changes it, so the destructor can
// put it back.
ScopedLogErrors::ScopedLogErrors(bool on) : m_previous(IsLogAnalyzerErrorsSwitchSet()) {
    SetLogAnalyzerErrorsSwitch(on);
}

ScopedLogErrors::~ScopedLogErrors() {
    SetLogAnalyzerErrorsSwitch(m_previous);
}

std::vector<float> SimulatedTrace(int points, float offset) {
    // Zero points gives an empty vector.
    std::vector<float> values(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        values[static_cast<size_t>(i)] = sim::SimulatedAnalyzerState::TraceValue(i) + offset;
    }
    return values;
}

std::string LittleEndian(const std::vector<float>& values) {
    std::string bytes;
    for (const float v : values) {
        const auto word = std::bit_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) {
            // Shifts of 0, 8, 16 and 24 emit the least significant byte first, so 1.0f
            // (0x3F800000) becomes 00 00 80 3F.
            bytes.push_back(static_cast<char>(word >> (8 * i)));
        }
    }
    return bytes;
}

std::string Block(const std::string& data) {
    const std::string length = std::to_string(data.size());
    // A 1000-byte payload gives "#41000": the 4 is the digit count of "1000".
    return "#" + std::to_string(length.size()) + length + data + "\n";
}

std::vector<std::string> SentCommands(CSpectrumAnalyzer& driver, ScpiSimulatorProcess& sim,
                                      const std::string& resource) {
    // Commands reach the simulator in order, so once "*IDN?" is the last one received, every
    // earlier command has arrived too.
    driver.QueryIdentity();
    std::vector<std::string> all = sim.WaitForCommands(resource, 1);
    // Each wait asks for one more command than seen so far; after 200 rounds the list is returned
    // as it stands.
    for (int round = 0; round < 200 && (all.empty() || all.back() != "*IDN?"); ++round) {
        all = sim.WaitForCommands(resource, all.size() + 1);
    }
    if (!all.empty()) {
        // The marker is dropped so only the commands under test are returned.
        all.pop_back();
    }
    // Clearing means the next call sees only commands sent after this one.
    sim.ClearCommands(resource);
    return all;
}

void ExpectReadEndsOnTheStop(ScpiSimulatorProcess& sim, FakeAnalyzerScanSetup& setup,
                             const CSpectrumAnalyzer& analyzer, const std::function<bool()>& read) {
    const HeldScpiSimulator held(sim);
    // The stop is requested before the read starts, so the read must notice a token that is
    // already stopped.
    setup.m_stop.request_stop();
    RunsToItsEnd([&] { EXPECT_FALSE(read()); }, "the stop did not end the read");
    EXPECT_TRUE(analyzer.IsOutOfStep());
    EXPECT_TRUE(analyzer.IsAnswering()) << "a stopped read says nothing of the instrument";
}

} // namespace orv::test
