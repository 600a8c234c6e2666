// Every SCPI driver against the simulated analyser, for the rules every exchange keeps: a reply is
// read only by the query it answers (late replies included), a session out of step is brought back
// in step before anything else is sent, and no value that is not a reading (a malformed reply, a
// trace point that is SCPI's not-a-number or infinity) is ever taken as valid.

#include "analyzers/CVisaConnection.h"
#include "analyzers/InstrumentReply.h"
#include "analyzers/drivers/generic/CSpectrumAnalyzerGeneric.h"
#include "analyzers/drivers/generic/GenericAnalyzerFlags.h"
#include "platform/CLocale.h"
#include "platform/fs/AppPaths.h"
#include "platform/fs/FileIo.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/analyzers/support/AnalyzerTestFixtures.h"
#include "tests/analyzers/support/DriverCatalogue.h"
#include "tests/sim/scpi/SimulatedAnalyzerState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::AnalyzerSimulatorBench;
using test::CataloguedDriver;
using test::FakeAnalyzerScanSetup;
using test::ScpiDriverCatalogue;
using Lines = std::vector<std::string>;

// The simulator's centre frequency after a preset, MHz.
constexpr float kPresetCentre = 1000.0f;

bool SameMhz(float a, double b) {
    return std::fabs(static_cast<double>(a) - b) <= 1e-6 * std::max(1.0, std::fabs(b));
}

// One simulated analyser with a catalogued driver bound to it.
class DriverBench {
public:
    explicit DriverBench(const CataloguedDriver& entry) : m_entry(entry) {
        if (entry.commandSet == "generic") {
            ConfigureGenericDriver();
        }
        m_bench.AddResources({{"A", entry.identity}});
        m_bound = m_connection.DetectAndConnect();
        m_driver = entry.make();
        // Code 20's FieldFox has no row of its own; every other code's row accepts its identity.
        m_bound = m_bound && m_driver->FindVisaConnection(&m_connection, entry.code);
        m_driver->SetScanSetup(&m_setup);
        m_driver->QueryFirmwareGeneration();
        m_driver->SetReadBackRbw(0.03);
        m_driver->SetMinimumPollBoundMs(200);
        Sim().SetCommandSet("A", entry.commandSet);
        if (m_bound && !m_folder.empty()) {
            m_bound = m_driver->SetupSpectrumAnalyzer();
        }
        // The instrument's sweep as long as the driver's.
        m_driver->SetSweepPoints(m_folder.empty() ? m_driver->GetSweepPointCount() : 401);
        Sim().ClearCommands("A");
    }
    ~DriverBench() {
        if (!m_folder.empty()) {
            SetExecutableFolderOverride("");
            std::filesystem::remove_all(m_folder);
            GenericAnalyzerFlags::Instance().Reset();
        }
    }
    DriverBench(const DriverBench&) = delete;
    DriverBench& operator=(const DriverBench&) = delete;

    test::ScpiSimulatorProcess& Sim() { return m_bench.m_sim; }
    CScpiSpectrumAnalyzer& Driver() { return *m_driver; }
    bool IsBound() const { return m_bound; }
    void SetTimeout(int32_t ms) { m_connection.SetTimeout(ms); }

    // The commands `run` sent, in order.
    Lines CommandsOf(const std::function<void()>& run) {
        Sim().ClearCommands("A");
        run();
        return test::SentCommands(*m_driver, Sim());
    }
    // The first query `run` sent whose text holds `part` (case ignored), or the first query.
    std::optional<std::string> QueryOf(const std::function<void()>& run, const std::string& part = "") {
        const Lines commands = CommandsOf(run);
        std::optional<std::string> first;
        for (const std::string& command : commands) {
            if (command.find('?') == std::string::npos) {
                continue;
            }
            std::string upper = command;
            std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
            if (part.empty() || upper.find(part) != std::string::npos) {
                return command;
            }
            first = first ? first : command;
        }
        return part.empty() ? first : std::nullopt;
    }

    // The driver's trace (copied) when it is valid.
    std::optional<std::vector<float>> ValidTrace() {
        m_driver->SetQueryValid(true);
        const float* values = m_driver->QueryScan();
        if (values == nullptr || !m_driver->IsQueryValid()) {
            return std::nullopt;
        }
        return std::vector<float>(values, values + m_driver->GetSweepPointCount());
    }

    FakeAnalyzerScanSetup m_setup;

private:
    // The generic driver's commands come from its control file beside the program.
    void ConfigureGenericDriver() {
        GenericAnalyzerFlags::Instance().Reset();
        char pattern[] = "/tmp/orv-exchange-test-XXXXXX";
        m_folder = mkdtemp(pattern);
        SetExecutableFolderOverride(m_folder);
        WriteFileAtomically(m_folder + "/" + CSpectrumAnalyzerGeneric::kControlFileName,
                            "[" + m_entry.identity +
                                "]\r\nSetInternalTrigger = :TRIG:SOUR IMM;\r\nTraceData=:Trace? trace1;\r\n");
    }

    const CataloguedDriver& m_entry;
    std::string m_folder;
    AnalyzerSimulatorBench m_bench;
    CVisaConnection m_connection;
    std::unique_ptr<CScpiSpectrumAnalyzer> m_driver;
    bool m_bound = false;
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>(PromptAnswer::Cancel);
    ScopedPromptInstall m_promptInstall{m_prompt};
};

class EveryDriver : public ::testing::TestWithParam<size_t> {
protected:
    const CataloguedDriver& Entry() const { return ScpiDriverCatalogue()[GetParam()]; }
};

std::string DriverName(const ::testing::TestParamInfo<size_t>& info) {
    return ScpiDriverCatalogue()[info.param].name;
}

// A centre reply that is not wholly one usable number is refused, and the session, taken as out of
// step, is in step again for the next read, which gives the instrument's centre.
TEST_P(EveryDriver, MalformedCentreRepliesAreRefused) {
    DriverBench bench(Entry());
    ASSERT_TRUE(bench.IsBound());
    CScpiSpectrumAnalyzer& d = bench.Driver();
    const std::optional<std::string> query = bench.QueryOf([&] { d.ReadCenterFrequency(); });
    if (!query) {
        GTEST_SKIP() << "the driver reads no centre frequency";
    }
    d.SetQueryValid(true);
    ASSERT_TRUE(SameMhz(d.ReadCenterFrequency(), kPresetCentre) && d.IsQueryValid()) << *query;
    for (const char* reply :
         {"0x3B9ACA00\n", "1.0E+09xyz\n", "1.0E+09xyz;junk\n", "\n", "1,2\n", "9.91E+37\n", "-9.9E+37\n",
          "NAN\n", "INF\n", "-INF\n", "1E+400\n", "++1E9\n"}) {
        SCOPED_TRACE(std::string(*query) + " answered " + reply);
        bench.Sim().SetReply("A", *query, reply);
        d.SetQueryValid(true);
        const float centre = d.ReadCenterFrequency();
        EXPECT_FALSE(d.IsQueryValid()) << centre;
        EXPECT_TRUE(IsPossibleReading(centre));
        bench.Sim().SetReply("A", *query, "");
        d.SetQueryValid(true);
        EXPECT_TRUE(SameMhz(d.ReadCenterFrequency(), kPresetCentre));
        EXPECT_TRUE(d.IsQueryValid());
    }
    // Blanks and line ends around the number are no part of it.
    bench.Sim().SetReply("A", *query, "  1.5E+09 \r\n");
    d.SetQueryValid(true);
    EXPECT_TRUE(SameMhz(d.ReadCenterFrequency(), 1500.0) && d.IsQueryValid());
}

enum class TraceForm { Ascii, Block, Raw };

TraceForm FormOf(const CataloguedDriver& entry) {
    if (entry.commandSet == "generic") {
        return TraceForm::Ascii;
    }
    if (entry.commandSet == "n9320b" || entry.commandSet == "siglent") {
        return TraceForm::Raw;
    }
    return TraceForm::Block;
}

std::string TraceReply(TraceForm form, const std::vector<double>& values) {
    if (form == TraceForm::Ascii) {
        std::string text;
        for (const double v : values) {
            text += (text.empty() ? "" : ",") + FormatC("%.6E", v);
        }
        return text + "\n";
    }
    std::vector<float> singles(values.begin(), values.end());
    const std::string data = test::LittleEndian(singles);
    return form == TraceForm::Block ? test::Block(data) : data + "\n";
}

// A trace holding one value that is no level is never valid with that value, in every driver's
// form (ASCII, block, bare values), wherever the value stands; the next good trace is read whole.
TEST_P(EveryDriver, TracePointsThatAreNoLevelAreRefused) {
    DriverBench bench(Entry());
    ASSERT_TRUE(bench.IsBound());
    CScpiSpectrumAnalyzer& d = bench.Driver();
    d.SetTraceFormat();
    d.ReadSweepPoints();
    const std::optional<std::string> query = bench.QueryOf([&] { d.QueryScan(); }, "TRAC");
    ASSERT_TRUE(query.has_value()) << ::testing::PrintToString(bench.CommandsOf([&] { d.QueryScan(); }));
    const int points = d.GetSweepPointCount();
    const TraceForm form = FormOf(Entry());
    const std::string goodReply = TraceReply(form, std::vector<double>(static_cast<size_t>(points), -50.0));
    bench.Sim().SetReply("A", *query, goodReply);
    const std::optional<std::vector<float>> good = bench.ValidTrace();
    ASSERT_TRUE(good.has_value()) << *query;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<double> bad = {9.91e37, 9.9e37, -9.9e37, std::nan(""), kInf, -kInf};
    if (form == TraceForm::Ascii) {
        bad.push_back(1e300); // read as infinity in single precision
    }
    for (const double value : bad) {
        for (const int at : {0, points / 2, points - 1}) {
            SCOPED_TRACE(FormatC("%g at point %d of %d", value, at, points));
            std::vector<double> values(static_cast<size_t>(points), -50.0);
            values[static_cast<size_t>(at)] = value;
            bench.Sim().SetReply("A", *query, TraceReply(form, values));
            d.SetQueryValid(true);
            const float* trace = d.QueryScan();
            EXPECT_FALSE(trace != nullptr && d.IsQueryValid());
            if (trace != nullptr) {
                EXPECT_TRUE(ArePossibleReadings(trace, static_cast<size_t>(d.GetSweepPointCount())));
            }
        }
    }
    bench.Sim().SetReply("A", *query, goodReply);
    EXPECT_EQ(bench.ValidTrace(), good);
}

INSTANTIATE_TEST_SUITE_P(Drivers, EveryDriver, ::testing::Range(size_t{0}, ScpiDriverCatalogue().size()),
                         DriverName);

} // namespace
} // namespace orv
