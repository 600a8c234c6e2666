// Every SCPI driver against the simulated analyser, for the rules every exchange keeps: a reply is
// read only by the query it answers (late replies included), a session out of step is brought back
// in step before anything else is sent, and no value that is not a reading (a malformed reply, a
// trace point that is SCPI's not-a-number or infinity) is ever taken as valid.

#include "analyzers/CVisaConnection.h"
#include "analyzers/InstrumentReply.h"
#include "analyzers/drivers/generic/CSpectrumAnalyzerGeneric.h"
#include "analyzers/drivers/generic/GenericAnalyzerFlags.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSL.h"
#include "platform/CLocale.h"
#include "platform/clock/FakeClock.h"
#include "platform/fs/AppPaths.h"
#include "platform/fs/FileIo.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/analyzers/support/AnalyzerTestFixtures.h"
#include "tests/analyzers/support/DriverCatalogue.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/sim/scpi/SimulatedAnalyzerState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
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
// A session time-out longer than any test may run: a read that waits it out never ends.
constexpr int32_t kLongerThanTheTestMs = 3600 * 1000;
// The session time-out of a read whose reply is on time: far above any scheduling delay of a loaded
// machine, so that only a held reply makes a read time out.
constexpr int32_t kOnTimeMs = 10000;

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
        // The instrument's sweep as long as the driver's; a model whose sweep is fixed sets none, and
        // the instrument is given it here.
        m_driver->ReadSweepPoints();
        const int32_t points = m_folder.empty() ? m_driver->GetSweepPointCount() : 401;
        m_driver->SetSweepPoints(points);
        const visa::VisaEntryPoints& vi = m_connection.GetEntryPoints();
        vi.viPrintf(m_connection.GetSession(), "%s", FormatC(":SWEEP:POINTS %d\n", points).c_str());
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
    FakeClock& Clock() { return m_bench.m_clock; }
    ScriptedPrompt& Prompt() { return *m_prompt; }
    CScpiSpectrumAnalyzer& Driver() { return *m_driver; }
    CVisaConnection& Connection() { return m_connection; }
    // The driver made again and bound to the same connection, as a model switch does.
    bool Rebind() {
        m_driver = m_entry.make();
        m_driver->SetScanSetup(&m_setup);
        return m_driver->FindVisaConnection(&m_connection, m_entry.code);
    }
    bool IsBound() const { return m_bound; }
    void SetTimeout(int32_t ms) { m_connection.SetTimeout(ms); }
    // The sweep time the instrument holds (as its front panel would set it), for the driver to read.
    void SetInstrumentSweepMs(int32_t ms) {
        const visa::VisaEntryPoints& vi = m_connection.GetEntryPoints();
        vi.viPrintf(m_connection.GetSession(), "%s", FormatC(":SWEEP:TIME %.3f\n", ms / 1000.0).c_str());
    }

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

// Every driver that reads a sweep time reads the one the instrument holds, in its own command set,
// and keeps it as the sweep it waits out for a reply owed.
TEST_P(EveryDriver, TheSweepTimeIsReadFromTheInstrument) {
    DriverBench bench(Entry());
    ASSERT_TRUE(bench.IsBound());
    CScpiSpectrumAnalyzer& d = bench.Driver();
    if (!bench.QueryOf([&] { d.ReadSweepTime(); })) {
        GTEST_SKIP() << "the driver reads no sweep time";
    }
    for (const int32_t ms : {2500, 40, 30000}) {
        SCOPED_TRACE(ms);
        bench.SetInstrumentSweepMs(ms);
        d.SetQueryValid(true);
        EXPECT_EQ(d.ReadSweepTime(), ms);
        EXPECT_TRUE(d.IsQueryValid());
        EXPECT_EQ(d.OwedReplyBoundMs(), 2 * ms);
    }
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

// A refused reply puts the session out of step: what the instrument sent after it (here a second
// line that reads as a centre) is never read by the next query, which gets the instrument's own
// answer, whatever form the refused line had.
TEST_P(EveryDriver, NothingSentAfterARefusedReplyAnswersTheNextQuery) {
    DriverBench bench(Entry());
    ASSERT_TRUE(bench.IsBound());
    CScpiSpectrumAnalyzer& d = bench.Driver();
    const std::optional<std::string> query = bench.QueryOf([&] { d.ReadCenterFrequency(); });
    if (!query) {
        GTEST_SKIP() << "the driver reads no centre frequency";
    }
    for (const char* refused : {"abc\n", "1,2\n", "NAN\n", "1.0E+09xyz\n", "\n"}) {
        SCOPED_TRACE(*query + " answered " + refused);
        bench.Sim().SetReply("A", *query, std::string(refused) + "1.23E+08\n");
        d.SetQueryValid(true);
        d.ReadCenterFrequency();
        EXPECT_FALSE(d.IsQueryValid());
        bench.Sim().SetReply("A", *query, "");
        d.SetQueryValid(true);
        const float centre = d.ReadCenterFrequency();
        EXPECT_TRUE(SameMhz(centre, kPresetCentre) && d.IsQueryValid()) << centre;
    }
    EXPECT_TRUE(d.IsAnswering());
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

// A trace read while the instrument says nothing, with a session time-out of a minute: the scan's
// stop ends it within seconds in every driver's form, without a value and without counting against
// the instrument; once the instrument answers again, the next trace is its own.
TEST_P(EveryDriver, ATraceReadEndsOnTheStop) {
    DriverBench bench(Entry());
    ASSERT_TRUE(bench.IsBound());
    CScpiSpectrumAnalyzer& d = bench.Driver();
    d.SetTraceFormat();
    d.ReadSweepPoints();
    const std::optional<std::vector<float>> good = bench.ValidTrace();
    ASSERT_TRUE(good.has_value());
    bench.SetTimeout(test::kTimeoutBeyondTheHangGuardMs);
    d.SetQueryValid(true);
    test::ExpectReadEndsOnTheStop(bench.Sim(), bench.m_setup, d,
                                  [&d] { return d.QueryScan() != nullptr && d.IsQueryValid(); });
    bench.m_setup.m_stop = std::stop_source();
    bench.SetTimeout(2000);
    EXPECT_EQ(bench.ValidTrace(), good);
}

// How much of the soak a build runs: the sanitizer builds run fewer exchanges.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kSoakExchanges = 300;
#else
constexpr size_t kSoakExchanges = 1000;
#endif
constexpr int32_t kSoakTimeoutMs = 25;
constexpr int kSoakLatePercent = 4;
constexpr int kSoakLateMs = 70;

// A tagged trace's tag: how far its first value stands above the untagged trace's, in whole dB.
std::optional<int> TagOf(const std::vector<float>& trace, const std::vector<float>& untagged) {
    if (trace.size() != untagged.size() || trace.empty()) {
        return std::nullopt;
    }
    const double tag = std::round(static_cast<double>(trace[0]) - static_cast<double>(untagged[0]));
    for (size_t i = 0; i < trace.size(); ++i) {
        if (std::fabs(static_cast<double>(trace[i]) - static_cast<double>(untagged[i]) - tag) > 0.01) {
            return std::nullopt;
        }
    }
    return static_cast<int>(tag);
}

// Replies that come later than their query's time-out, at random, through the set-ups, reads and
// traces of a scan: every value a driver gives as valid is the reply to its own query (the centre
// is a centre, never a span; a trace carries the tag of the centre it was taken at), the session is
// back in step within its bound after each late reply, and the analyser never counts as lost.
TEST_P(EveryDriver, LateRepliesAreReadOnlyByTheirOwnQueries) {
    DriverBench bench(Entry());
    ASSERT_TRUE(bench.IsBound());
    CScpiSpectrumAnalyzer& d = bench.Driver();
    test::AnalyzerLogLines log;
    d.SetTraceFormat();
    d.ReadSweepPoints();
    // The untagged trace, then the tags on: at 1000 MHz the tag is 0.
    const std::optional<std::vector<float>> untagged = bench.ValidTrace();
    ASSERT_TRUE(untagged.has_value());
    const uint32_t seed = 1250 + static_cast<uint32_t>(GetParam());
    bench.Sim().SetLateReplies("A", seed, 0, 0);
    ASSERT_TRUE(d.SetCenterFrequency(kPresetCentre));
    ASSERT_EQ(TagOf(bench.ValidTrace().value_or(std::vector<float>{}), *untagged), 0);
    d.SetQueryValid(true);
    const bool readsCentre = SameMhz(d.ReadCenterFrequency(), kPresetCentre) && d.IsQueryValid();
    d.SetQueryValid(true);
    const float presetSpan = d.ReadSpan();
    const bool readsSpan = presetSpan > 0.0f && d.IsQueryValid();

    bench.SetTimeout(kSoakTimeoutMs);
    bench.Sim().ClearCommands("A");
    bench.Sim().SetLateReplies("A", seed, kSoakLatePercent, kSoakLateMs);
    const auto soakStart = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    const auto timed = [&longest](const auto& operation) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = operation();
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        return result;
    };
    size_t exchanges = 0;
    int rounds = 0;
    int invalid = 0;
    int lastCentre = static_cast<int>(kPresetCentre);
    bool lastCentreSet = true;
    for (; exchanges < kSoakExchanges; ++rounds) {
        SCOPED_TRACE("round " + std::to_string(rounds));
        const int centre = 1001 + rounds % 39;
        const int span = 10 + rounds % 7;
        const bool centreSet = timed([&] { return d.SetCenterFrequency(static_cast<float>(centre)); });
        const bool spanSet = timed([&] { return d.SetSpan(static_cast<float>(span)); });
        if (readsCentre) {
            d.SetQueryValid(true);
            const float read = timed([&] { return d.ReadCenterFrequency(); });
            if (d.IsQueryValid()) {
                EXPECT_TRUE(centreSet ? SameMhz(read, centre)
                                      : read >= 1000.0f && read < 1040.0f && SameMhz(read, std::round(read)))
                    << read;
            } else {
                ++invalid;
            }
        }
        if (readsSpan) {
            d.SetQueryValid(true);
            const float read = timed([&] { return d.ReadSpan(); });
            if (d.IsQueryValid()) {
                EXPECT_TRUE(spanSet ? SameMhz(read, span)
                                    : SameMhz(read, presetSpan) || (read >= 10.0f && read < 17.0f))
                    << read;
            } else {
                ++invalid;
            }
        }
        const std::optional<std::vector<float>> trace = timed([&] { return bench.ValidTrace(); });
        if (trace) {
            const std::optional<int> tag = TagOf(*trace, *untagged);
            ASSERT_TRUE(tag.has_value()) << "a trace that is no trace the instrument sent";
            if (centreSet) {
                EXPECT_EQ(*tag, centre % 40);
            } else if (lastCentreSet) {
                EXPECT_TRUE(*tag == centre % 40 || *tag == lastCentre % 40) << *tag;
            }
        } else {
            ++invalid;
        }
        lastCentre = centre;
        lastCentreSet = centreSet;
        if (rounds % 20 == 19) {
            exchanges = bench.Sim().Commands("A").size();
        }
    }
    const auto soakTime = std::chrono::steady_clock::now() - soakStart;
    // Back on time: the session is in step, and a read answers at once with the instrument's value.
    bench.Sim().SetLateReplies("A", seed, 0, 0);
    EXPECT_TRUE(d.IsAnswering());
    for (const std::string& line : log.Texts()) {
        EXPECT_EQ(line.find("did not answer"), std::string::npos) << line;
    }
    // A session not back in step within its bound is told as a loss ("did not answer"), which the
    // lines above would hold; the longest operation is printed, not judged, as load stretches it.
    if (readsCentre) {
        ASSERT_TRUE(d.SetCenterFrequency(1234.0f));
        d.SetQueryValid(true);
        EXPECT_TRUE(SameMhz(d.ReadCenterFrequency(), 1234.0) && d.IsQueryValid());
    }
    const auto ms = [](auto duration) {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
    };
    std::cout << Entry().name << ": " << exchanges << " commands in " << rounds << " rounds, " << invalid
              << " reads refused, longest operation " << ms(longest) << " ms, " << ms(soakTime) << " ms\n";
}

const CataloguedDriver& Catalogued(const std::string& name) {
    const std::vector<CataloguedDriver>& drivers = ScpiDriverCatalogue();
    return *std::find_if(drivers.begin(), drivers.end(),
                         [&name](const CataloguedDriver& entry) { return entry.name == name; });
}

// The centre answered only after its read timed out (held until then): the centre read fails, and
// the span read that follows gives the span (never the late centre), run after run; once the centre is
// on time again it is read as the centre. The reads that must succeed have seconds, so that no
// scheduling delay of a loaded machine fails them.
TEST(LateReply, ALateCentreNeverAnswersTheSpanRead) {
    for (const char* name : {"FSL", "DSA"}) {
        SCOPED_TRACE(name);
        DriverBench bench(Catalogued(name));
        ASSERT_TRUE(bench.IsBound());
        CScpiSpectrumAnalyzer& d = bench.Driver();
        const std::optional<std::string> centreQuery = bench.QueryOf([&] { d.ReadCenterFrequency(); });
        ASSERT_TRUE(centreQuery.has_value());
        d.SetQueryValid(true);
        const float span = d.ReadSpan();
        ASSERT_TRUE(d.IsQueryValid());
        ASSERT_FALSE(SameMhz(span, kPresetCentre));
        for (int run = 0; run < 20; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            bench.SetTimeout(100);
            bench.Sim().HoldReply("A", *centreQuery);
            d.SetQueryValid(true);
            d.ReadCenterFrequency();
            EXPECT_FALSE(d.IsQueryValid());
            bench.Sim().ReleaseReplies("A");
            bench.SetTimeout(kOnTimeMs);
            d.SetQueryValid(true);
            EXPECT_TRUE(SameMhz(d.ReadSpan(), span));
            EXPECT_TRUE(d.IsQueryValid());
            d.SetQueryValid(true);
            EXPECT_TRUE(SameMhz(d.ReadCenterFrequency(), kPresetCentre));
            EXPECT_TRUE(d.IsQueryValid());
        }
        EXPECT_TRUE(d.IsAnswering());
    }
}

// A reply one driver left owed is never read by the driver bound to the session after it, nor by
// the connection's own identity query: the session is brought back in step first.
TEST(LateReply, AReplyOwedByOneDriverIsNeverReadByTheNext) {
    DriverBench bench(Catalogued("FSL"));
    ASSERT_TRUE(bench.IsBound());
    const std::optional<std::string> centreQuery =
        bench.QueryOf([&] { bench.Driver().ReadCenterFrequency(); });
    ASSERT_TRUE(centreQuery.has_value());
    bench.SetTimeout(100);
    bench.Sim().HoldReply("A", *centreQuery);
    bench.Driver().SetQueryValid(true);
    bench.Driver().ReadCenterFrequency();
    EXPECT_FALSE(bench.Driver().IsQueryValid());
    bench.Sim().ReleaseReplies("A");
    bench.SetTimeout(kOnTimeMs);
    EXPECT_EQ(bench.Connection().QueryIdentity(), "");
    ASSERT_TRUE(bench.Rebind());
    CScpiSpectrumAnalyzer& d = bench.Driver();
    d.SetQueryValid(true);
    const float span = d.ReadSpan();
    EXPECT_TRUE(d.IsQueryValid());
    EXPECT_FALSE(SameMhz(span, kPresetCentre)) << span;
    EXPECT_EQ(bench.Connection().QueryIdentity(), Catalogued("FSL").identity);
}

// Looking for a close while a reply is owed reads none of it: an open connection whose owed reply
// arrived meanwhile stays open and in the driver's hands, and the next exchange drops that reply and
// reads its own.
TEST(ConnectionLoss, LookingAtASessionThatOwesAReplyLeavesTheReplyForTheNextExchange) {
    DriverBench bench(Catalogued("FSL"));
    ASSERT_TRUE(bench.IsBound());
    CScpiSpectrumAnalyzer& d = bench.Driver();
    const std::optional<std::string> centreQuery = bench.QueryOf([&] { d.ReadCenterFrequency(); });
    ASSERT_TRUE(centreQuery.has_value());
    bench.SetTimeout(100);
    bench.Sim().HoldReply("A", *centreQuery);
    d.ReadCenterFrequency();
    ASSERT_TRUE(d.IsOutOfStep());
    // Looked at while the reply is owed, then over and over once it has come in behind the time-out.
    d.LookForClosedConnection();
    ASSERT_EQ(d.GetLoss(), AnalyzerLoss::None);
    bench.Sim().ReleaseReplies("A");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < end) {
        d.LookForClosedConnection();
        ASSERT_EQ(d.GetLoss(), AnalyzerLoss::None);
    }
    EXPECT_TRUE(d.IsOutOfStep());
    bench.SetTimeout(kOnTimeMs);
    d.SetQueryValid(true);
    const float span = d.ReadSpan();
    EXPECT_TRUE(d.IsQueryValid());
    EXPECT_FALSE(SameMhz(span, kPresetCentre)) << span;
    EXPECT_FALSE(d.IsOutOfStep());
}

// The generic driver's peak read asks the numbered marker only when the instrument answered the
// first form: after a time-out the second form is not sent on the heels of the first.
TEST(LateReply, TheGenericPeakReadAsksNoSecondFormAfterATimeOut) {
    DriverBench bench(Catalogued("Generic"));
    ASSERT_TRUE(bench.IsBound());
    CScpiSpectrumAnalyzer& d = bench.Driver();
    bench.SetTimeout(100);
    bench.Sim().SetReply("A", ":Calculate:Marker:Y?;", "-42.5\n");
    bench.Sim().HoldReply("A", ":Calculate:Marker:Y?;");
    bench.Sim().ClearCommands("A");
    d.SetQueryValid(true);
    d.ReadPeakAmplitude();
    EXPECT_FALSE(d.IsQueryValid());
    // What was sent is told by the identity query behind it, answered once the held reply has gone.
    bench.Sim().ReleaseReplies("A");
    bench.SetTimeout(kOnTimeMs);
    const Lines sent = test::SentCommands(d, bench.Sim());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), ":Calculate:Marker1:Y?;"), 0)
        << ::testing::PrintToString(sent);
    d.SetQueryValid(true);
    EXPECT_FLOAT_EQ(d.ReadPeakAmplitude(), -42.5f);
    EXPECT_TRUE(d.IsQueryValid());
}

// An instrument that closes its connection is lost at once, by the one exchange that found it closed
// (not after three failed reads, nor a bound waited out for the in-step marker), whether the close
// comes during a read or while the program was idle; and idle, it is noticed without anything being
// written or read, also while the session still owes a reply (an instrument rebooted after a Stop).
TEST(ConnectionLoss, AClosedConnectionIsALossAtOnce) {
    const auto closedWithin = [](CSpectrumAnalyzer& d, std::chrono::seconds bound) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (d.GetLoss() == AnalyzerLoss::None && std::chrono::steady_clock::now() < end) {
            d.LookForClosedConnection();
        }
        return d.GetLoss() == AnalyzerLoss::ConnectionClosed;
    };
    struct Case {
        const char* name;
        // Closes the connection; true when the analyser must then be lost without another exchange.
        std::function<bool(DriverBench&, const std::string& centreQuery)> close;
    };
    const std::vector<Case> cases = {
        {"closed by the instrument as it got the query",
         [](DriverBench& bench, const std::string& centreQuery) {
             bench.Sim().SetDropOn("A", centreQuery);
             bench.Driver().SetQueryValid(true);
             bench.Driver().ReadCenterFrequency();
             EXPECT_FALSE(bench.Driver().IsQueryValid());
             return true;
         }},
        {"closed while idle, noticed without an exchange",
         [&closedWithin](DriverBench& bench, const std::string&) {
             bench.Sim().DropConnections("A");
             EXPECT_TRUE(closedWithin(bench.Driver(), test::kHangGuard));
             return true;
         }},
        {"closed while idle, found by the next read",
         [](DriverBench& bench, const std::string&) {
             bench.Sim().DropConnections("A");
             bench.Driver().SetQueryValid(true);
             bench.Driver().ReadSpan();
             EXPECT_FALSE(bench.Driver().IsQueryValid());
             return true;
         }},
        {"closed while idle, found by the connection's own identity query",
         [](DriverBench& bench, const std::string&) {
             bench.Sim().DropConnections("A");
             EXPECT_EQ(bench.Connection().QueryIdentity(), "");
             return true;
         }},
        {"closed while a reply is owed, noticed without an exchange",
         [&closedWithin](DriverBench& bench, const std::string& centreQuery) {
             bench.SetTimeout(100);
             bench.Sim().HoldReply("A", centreQuery);
             bench.Driver().ReadCenterFrequency();
             EXPECT_TRUE(bench.Driver().IsOutOfStep());
             bench.Sim().DropConnections("A");
             EXPECT_TRUE(closedWithin(bench.Driver(), test::kHangGuard));
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverBench bench(Catalogued("FSL"));
        ASSERT_TRUE(bench.IsBound());
        CScpiSpectrumAnalyzer& d = bench.Driver();
        test::AnalyzerLogLines log;
        const std::optional<std::string> centreQuery = bench.QueryOf([&] { d.ReadCenterFrequency(); });
        ASSERT_TRUE(centreQuery.has_value());
        d.LookForClosedConnection();
        ASSERT_EQ(d.GetLoss(), AnalyzerLoss::None) << "an open, idle connection is not closed";
        ASSERT_TRUE(c.close(bench, *centreQuery));
        EXPECT_EQ(d.GetLoss(), AnalyzerLoss::ConnectionClosed);
        // Nothing more is tried on it: no marker written, no bound waited (the bound is made longer
        // than the test's own time-out, so a read that waited it would never end).
        bench.SetTimeout(kLongerThanTheTestMs);
        d.SetQueryValid(true);
        d.ReadSpan();
        EXPECT_FALSE(d.IsQueryValid());
        const std::vector<std::string> lines = log.Texts();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.find(
                                               "Spectrum analyzer: the instrument closed the connection") !=
                                           std::string::npos;
                                }),
                  1)
            << ::testing::PrintToString(lines);
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find("did not answer"), std::string::npos) << line;
        }
    }
}

// The drivers that start a sweep with "*WAI" and then read its trace. A Stop early in a long sweep
// (30 s, scaled down here; the session's time-out far shorter than what is left of it) ends the
// trace read; the next set-up then waits for the reply still owed, within what the driver knows of
// the sweep, brings the session in step, reads its own values, and the analyser is not lost.
struct WaitedSweep {
    const char* driver;
    bool triggered; // the sweep is the triggered one (else SweepAndWait)
};

// The user's Stop, given on another thread once the instrument has been sent `query` (or after 10 s,
// so that a driver that never asks ends the test rather than hanging it).
std::jthread StopOnceAskedFor(DriverBench& bench, const std::string& query) {
    return std::jthread([&bench, query] {
        const auto end = std::chrono::steady_clock::now() + test::kHangGuard;
        std::vector<std::string> seen;
        while (std::find(seen.begin(), seen.end(), query) == seen.end() &&
               std::chrono::steady_clock::now() < end) {
            seen = bench.Sim().WaitForCommands("A", seen.size() + 1, std::chrono::milliseconds(500));
        }
        bench.m_setup.m_stop.request_stop();
    });
}

class WaitedSweepDriver : public ::testing::TestWithParam<WaitedSweep> {};

TEST_P(WaitedSweepDriver, AStopDuringALongSweepLeavesTheAnalyserInStep) {
    constexpr int kSweepMs = 2500;
    DriverBench bench(Catalogued(GetParam().driver));
    ASSERT_TRUE(bench.IsBound());
    CScpiSpectrumAnalyzer& d = bench.Driver();
    test::AnalyzerLogLines log;
    d.SetTraceFormat();
    d.ReadSweepPoints();
    const std::optional<std::vector<float>> good = bench.ValidTrace();
    ASSERT_TRUE(good.has_value());
    const std::optional<std::string> traceQuery = bench.QueryOf([&] { d.QueryScan(); }, "TRAC");
    ASSERT_TRUE(traceQuery.has_value());
    const auto sweep = [&] { return GetParam().triggered ? d.TriggeredSweep() : d.SweepAndWait(); };
    const Lines sweepCommands = bench.CommandsOf([&] { sweep(); });
    ASSERT_TRUE(std::any_of(sweepCommands.begin(), sweepCommands.end(), [](const std::string& c) {
        return c.find("*WAI") != std::string::npos;
    })) << ::testing::PrintToString(sweepCommands);

    // The sweep the instrument runs, read by the driver as a set-up reads it; the instrument holds the
    // trace's reply until it ends.
    bench.SetInstrumentSweepMs(kSweepMs);
    ASSERT_EQ(d.ReadSweepTime(), kSweepMs);
    bench.SetTimeout(100);
    bench.Sim().SetDelay("A", *traceQuery, kSweepMs);
    ASSERT_TRUE(sweep());
    // The Stop as soon as the trace was asked for: nearly the whole sweep is left.
    std::jthread stopper = StopOnceAskedFor(bench, *traceQuery);
    d.SetQueryValid(true);
    EXPECT_FALSE(d.QueryScan() != nullptr && d.IsQueryValid());
    stopper.join();
    EXPECT_TRUE(d.IsOutOfStep());
    EXPECT_TRUE(d.IsAnswering());

    // The next set-up.
    bench.m_setup.m_stop = std::stop_source();
    EXPECT_TRUE(d.SetCenterFrequency(1234.0f));
    d.SetQueryValid(true);
    EXPECT_TRUE(SameMhz(d.ReadCenterFrequency(), 1234.0) && d.IsQueryValid());
    EXPECT_TRUE(d.IsAnswering());
    EXPECT_FALSE(d.IsOutOfStep());
    bench.Sim().SetDelay("A", *traceQuery, 0);
    bench.SetTimeout(2000);
    const std::optional<std::vector<float>> after = bench.ValidTrace();
    EXPECT_TRUE(after.has_value() && after->size() == good->size());
    for (const std::string& line : log.Texts()) {
        EXPECT_EQ(line.find("did not answer"), std::string::npos) << line;
    }
}

// Whether a command sets a sweep going (":INIT; *WAI;", ":INIT;", "INIT:IMM"), not the continuous
// switch.
bool StartsSweep(std::string command) {
    std::transform(command.begin(), command.end(), command.begin(), ::toupper);
    const size_t init = command.find("INIT");
    return init != std::string::npos && command.find("INIT:CONT") == std::string::npos &&
           command.find("INITIATE:CONT") == std::string::npos;
}

// The user's Stop, given on another thread once the instrument has been told to sweep (or at the hang
// guard, so that a driver that never sweeps ends the test rather than hanging it).
std::jthread StopOnceSweeping(DriverBench& bench) {
    return std::jthread([&bench] {
        const auto end = std::chrono::steady_clock::now() + orv::test::kHangGuard;
        std::vector<std::string> seen;
        while (std::none_of(seen.begin(), seen.end(), StartsSweep) &&
               std::chrono::steady_clock::now() < end) {
            seen = bench.Sim().WaitForCommands("A", seen.size() + 1, std::chrono::milliseconds(500));
        }
        bench.m_setup.m_stop.request_stop();
    });
}

// How many of `commands` are the abort.
size_t Aborts(const Lines& commands) {
    return static_cast<size_t>(std::count(commands.begin(), commands.end(), "ABOR"));
}

// The commands the simulator received once it has the abort (or after 5 s): the abort is sent by the
// time the driver's call returns, and only its way over loopback is waited for here.
Lines CommandsOnceAborted(DriverBench& bench) {
    Lines commands = bench.Sim().Commands("A");
    for (int round = 0; round < 10 && Aborts(commands) == 0; ++round) {
        commands = bench.Sim().WaitForCommands("A", commands.size() + 1, std::chrono::milliseconds(500));
    }
    return commands;
}

// Every way a driver waits for its sweep's end: a trace read behind "*WAI", a poll of "*OPC?".
struct StoppedSweep {
    const char* driver;
    bool triggered; // the sweep is the triggered one (else SweepAndWait)
};

class StoppedSweepDriver : public ::testing::TestWithParam<StoppedSweep> {};

// A Stop during a sweep that would outlast anything the driver waits for (the instrument's never ends
// by itself here; the driver knows it as 2.5 s), in whichever wait it comes: the sweep is ended with
// the command set's abort at once, before the driver's call returns, not at the next exchange. The
// reply the sweep held is dropped, never read by the next set-up's query, and the abort is not sent a
// second time. Without the abort the owed reply never comes and the set-up fails.
TEST_P(StoppedSweepDriver, AStopEndsTheAnalysersOwnSweepAtOnceWithItsAbort) {
    DriverBench bench(Catalogued(GetParam().driver));
    ASSERT_TRUE(bench.IsBound());
    CScpiSpectrumAnalyzer& d = bench.Driver();
    test::AnalyzerLogLines log;
    d.SetTraceFormat();
    d.ReadSweepPoints();
    const auto sweep = [&] { return GetParam().triggered ? d.TriggeredSweep() : d.SweepAndWait(); };
    bench.Sim().SetSweepTime("A", test::ScpiSimulatorProcess::kNeverDoneMs);
    d.SetLastSweepTimeMs(2500);
    bench.SetTimeout(100);
    bench.Sim().ClearCommands("A");
    {
        std::jthread stopper = StopOnceSweeping(bench);
        d.SetQueryValid(true);
        const bool swept = sweep();
        EXPECT_FALSE(swept && d.QueryScan() != nullptr && d.IsQueryValid());
    }
    const Lines atStop = CommandsOnceAborted(bench);
    ASSERT_TRUE(std::any_of(atStop.begin(), atStop.end(), StartsSweep)) << ::testing::PrintToString(atStop);
    EXPECT_EQ(Aborts(atStop), 1U) << ::testing::PrintToString(atStop);
    ASSERT_TRUE(d.IsOutOfStep());
    const Lines lines = log.Texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), CSpectrumAnalyzer::kSweepAbortedLogLine), lines.end())
        << ::testing::PrintToString(lines);

    bench.m_setup.m_stop = std::stop_source();
    bench.Sim().ClearCommands("A");
    EXPECT_TRUE(d.SetCenterFrequency(1234.0f));
    d.SetQueryValid(true);
    EXPECT_TRUE(SameMhz(d.ReadCenterFrequency(), 1234.0) && d.IsQueryValid());
    const Lines next = bench.Sim().Commands("A");
    EXPECT_EQ(Aborts(next), 0U) << ::testing::PrintToString(next);
    EXPECT_FALSE(d.IsOutOfStep());
    EXPECT_TRUE(d.IsAnswering());
}

// An FSL whose command set had no abort.
class NoAbortFsl : public CSpectrumAnalyzerFSL {
public:
    void UseDeviceClear(visa::ViClearFn clear) { m_vi.viClear = clear; }

protected:
    const char* SweepAbortCommand() const override { return nullptr; }
};

std::atomic<int> g_deviceClears{0};
test::ScpiSimulatorProcess* g_clearedSimulator = nullptr;

// A VISA library's device clear of the simulated instrument: it ends the operation under way.
visa::Status ClearTheSimulatedInstrument(visa::Session /*session*/) {
    ++g_deviceClears;
    g_clearedSimulator->EndOperation("A");
    return visa::kSuccess;
}

// A driver with no abort in its command set: the Stop ends the sweep with the transport's device clear
// (viClear) where the VISA library has one, and writes nothing into the stream; where the connection
// has none (the built-in layer's raw socket), nothing is written either, the log says the sweep could
// not be ended, and the next set-up waits for the sweep's end. Either way the next set-up reads its own
// values, in step.
TEST(NoAbortDriver, AStopEndsTheSweepWithTheDeviceClearWhereTheConnectionHasOne) {
    struct Case {
        const char* name;
        bool deviceClear;
    };
    for (const Case& c :
         {Case{"a VISA library with a device clear", true}, Case{"a raw socket, which has none", false}}) {
        SCOPED_TRACE(c.name);
        CataloguedDriver entry = Catalogued("FSL");
        entry.make =
            +[]() -> std::unique_ptr<CScpiSpectrumAnalyzer> { return std::make_unique<NoAbortFsl>(); };
        DriverBench bench(entry);
        ASSERT_TRUE(bench.IsBound());
        auto& d = static_cast<NoAbortFsl&>(bench.Driver());
        if (c.deviceClear) {
            g_clearedSimulator = &bench.Sim();
            d.UseDeviceClear(&ClearTheSimulatedInstrument);
        }
        g_deviceClears = 0;
        test::AnalyzerLogLines log;
        d.SetTraceFormat();
        d.ReadSweepPoints();
        // Without a device clear the instrument's sweep ends by itself, 1.5 s after it started.
        bench.Sim().SetSweepTime("A", c.deviceClear ? test::ScpiSimulatorProcess::kNeverDoneMs : 1500);
        d.SetLastSweepTimeMs(1500);
        bench.SetTimeout(100);
        bench.Sim().ClearCommands("A");
        {
            std::jthread stopper = StopOnceSweeping(bench);
            d.SetQueryValid(true);
            const bool swept = d.TriggeredSweep();
            EXPECT_FALSE(swept && d.QueryScan() != nullptr && d.IsQueryValid());
        }
        EXPECT_EQ(g_deviceClears.load(), c.deviceClear ? 1 : 0);
        const Lines lines = log.Texts();
        const auto told = [&lines](const std::string& start) {
            return std::any_of(lines.begin(), lines.end(),
                               [&start](const std::string& line) { return line.rfind(start, 0) == 0; });
        };
        if (c.deviceClear) {
            EXPECT_TRUE(told(CSpectrumAnalyzer::kSweepClearedLogLine)) << ::testing::PrintToString(lines);
        } else {
            EXPECT_TRUE(
                told("Spectrum analyzer: the sweep a Stop left it busy with could not be ended (no abort, "
                     "and no device clear on this connection"))
                << ::testing::PrintToString(lines);
        }

        bench.m_setup.m_stop = std::stop_source();
        EXPECT_TRUE(d.SetCenterFrequency(1234.0f));
        d.SetQueryValid(true);
        EXPECT_TRUE(SameMhz(d.ReadCenterFrequency(), 1234.0) && d.IsQueryValid());
        EXPECT_FALSE(d.IsOutOfStep());
        EXPECT_TRUE(d.IsAnswering());
        const Lines sent = bench.Sim().Commands("A");
        EXPECT_EQ(Aborts(sent), 0U) << ::testing::PrintToString(sent);
        g_clearedSimulator = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, StoppedSweepDriver,
    ::testing::Values(StoppedSweep{"DSA", false}, StoppedSweep{"E4440A", false}, StoppedSweep{"E4440A", true},
                      StoppedSweep{"N9020A", true}, StoppedSweep{"N9020A", false},
                      StoppedSweep{"Generic", false}, StoppedSweep{"N9010A", false},
                      StoppedSweep{"N9010B", false}, StoppedSweep{"N9020B", true},
                      StoppedSweep{"N9000A", false}, StoppedSweep{"N9040B", true}, StoppedSweep{"FSQ", true},
                      StoppedSweep{"FSQ", false}, StoppedSweep{"ZND", false}, StoppedSweep{"FSL", true},
                      StoppedSweep{"FSL", false}, StoppedSweep{"FSV3", false}, StoppedSweep{"FSV3", true},
                      StoppedSweep{"FSW", false}, StoppedSweep{"FSW", true}, StoppedSweep{"FSH", false},
                      StoppedSweep{"SSA3075XR", false}, StoppedSweep{"N9000B", false},
                      StoppedSweep{"N9030A", true}, StoppedSweep{"N9030B", true},
                      StoppedSweep{"N9320B", false}, StoppedSweep{"RSA", false},
                      StoppedSweep{"N99xx", false}),
    [](const ::testing::TestParamInfo<StoppedSweep>& info) {
        return std::string(info.param.driver) + (info.param.triggered ? "Triggered" : "");
    });

INSTANTIATE_TEST_SUITE_P(
    Drivers, WaitedSweepDriver,
    ::testing::Values(WaitedSweep{"DSA", false}, WaitedSweep{"E4440A", false}, WaitedSweep{"E4440A", true},
                      WaitedSweep{"N9020A", true}, WaitedSweep{"Generic", false},
                      WaitedSweep{"N9010A", false}, WaitedSweep{"N9010B", false}, WaitedSweep{"N9020B", true},
                      WaitedSweep{"N9000A", false}, WaitedSweep{"N9040B", true}, WaitedSweep{"FSQ", true},
                      WaitedSweep{"ZND", false}, WaitedSweep{"FSL", true}, WaitedSweep{"FSW", false},
                      WaitedSweep{"FSW", true}, WaitedSweep{"SSA3075XR", false}, WaitedSweep{"N9000B", false},
                      WaitedSweep{"N9030A", true}, WaitedSweep{"N9030B", true}),
    [](const ::testing::TestParamInfo<WaitedSweep>& info) {
        return std::string(info.param.driver) + (info.param.triggered ? "Triggered" : "");
    });

// Every step of a scan that fails keeps why as the failure's reason, which the run's box names after
// its "Error#": a value reply slower than the session's time-outs (alone, and behind the sweep's
// "*WAI", as the peak detection reads it; held until the step failed), a trace that does not come, a
// reply that is no number, and a connection the instrument closed.
TEST_P(EveryDriver, EveryFailedStepKeepsItsReason) {
    DriverBench bench(Entry());
    ASSERT_TRUE(bench.IsBound());
    CScpiSpectrumAnalyzer& d = bench.Driver();
    d.SetTraceFormat();
    d.ReadSweepPoints();
    ASSERT_TRUE(bench.ValidTrace().has_value());
    const std::optional<std::string> peakQuery = bench.QueryOf([&] { d.ReadPeakAmplitude(); });
    const std::optional<std::string> traceQuery = bench.QueryOf([&] { d.QueryScan(); }, "TRAC");
    const std::optional<std::string> centreQuery = bench.QueryOf([&] { d.ReadCenterFrequency(); });
    ASSERT_TRUE(traceQuery.has_value());
    d.SetLastSweepTimeMs(0);
    struct Step {
        const char* name;
        std::optional<std::string> query;
        // Makes the step fail and runs it; false when it did not fail.
        std::function<bool(const std::string& query)> fail;
    };
    const std::vector<Step> steps = {
        {"a value reply slower than the time-outs", peakQuery,
         [&](const std::string& query) {
             bench.Sim().HoldReply("A", query);
             d.SetQueryValid(true);
             d.ReadPeakAmplitude();
             return !d.IsQueryValid();
         }},
        {"the peak's reply behind the sweep's wait, slower than the sweep and the time-outs", peakQuery,
         [&](const std::string& query) {
             bench.Sim().HoldReply("A", query);
             d.SweepAndWait();
             d.SetQueryValid(true);
             d.ReadPeakAmplitude();
             return !d.IsQueryValid();
         }},
        {"a trace that does not come", traceQuery,
         [&](const std::string& query) {
             bench.Sim().HoldReply("A", query);
             return !bench.ValidTrace().has_value();
         }},
        {"a reply that is no number", centreQuery,
         [&](const std::string& query) {
             bench.Sim().SetReply("A", query, "abc\n");
             d.SetQueryValid(true);
             d.ReadCenterFrequency();
             return !d.IsQueryValid();
         }},
        {"a connection the instrument closed", centreQuery,
         [&](const std::string& query) {
             bench.Sim().SetDropOn("A", query);
             d.SetQueryValid(true);
             d.ReadCenterFrequency();
             return !d.IsQueryValid();
         }},
    };
    bench.SetTimeout(50);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.query) {
            continue;
        }
        d.ClearFailureReason();
        ASSERT_TRUE(step.fail(*step.query));
        EXPECT_FALSE(d.GetFailureReason().empty()) << "a bare Error# for " << *step.query;
        bench.Sim().ReleaseReplies("A");
        bench.Sim().SetReply("A", *step.query, "");
    }
    // The connection closed (the last step) is the reason of every step that fails after it, the
    // sweep's wait included, and says the analyser is being connected again, as it then is.
    const std::string loss = d.GetFailureReason();
    EXPECT_NE(loss.find("closed the connection"), std::string::npos) << loss;
    EXPECT_NE(loss.find("; it is being connected again."), std::string::npos) << loss;
    d.ClearFailureReason();
    EXPECT_FALSE(d.SweepAndWait());
    EXPECT_EQ(d.GetFailureReason(), loss);
}

// The test's fake clock, counting the times the drivers read it and letting the test wait for a
// count: a wait that has read the clock twice since a moment has judged its bound at least once after
// it.
class ClockReads final : public Clock {
public:
    explicit ClockReads(FakeClock& clock) : m_clock(clock) {}
    TimePoint Now() override {
        const TimePoint now = m_clock.Now();
        {
            const std::lock_guard lock(m_mutex);
            ++m_reads;
        }
        m_read.notify_all();
        return now;
    }
    bool Sleep(Duration duration, std::stop_token stop) override { return m_clock.Sleep(duration, stop); }
    bool WaitFor(Event& event, Duration timeout, std::stop_token stop) override {
        return m_clock.WaitFor(event, timeout, stop);
    }
    // Waits (at most 20 s) until the clock was read `count` more times.
    bool AwaitReads(int64_t count) {
        std::unique_lock lock(m_mutex);
        const int64_t target = m_reads + count;
        return m_read.wait_for(lock, orv::test::kHangGuard, [&] { return m_reads >= target; });
    }

private:
    FakeClock& m_clock;
    std::mutex m_mutex;
    std::condition_variable m_read;
    int64_t m_reads = 0;
};

// How a scan's sweep ends: its reply comes before the bound; it does not, and the user keeps waiting
// (OK) until it comes; it does not, and the user cancels; the user stops the run 2 s before the
// sweep's end.
enum class SweepEnding { OnTime, LateKeptWaiting, LateCancelled, StoppedLate };

std::string EndingName(SweepEnding ending) {
    switch (ending) {
    case SweepEnding::OnTime:
        return "on time";
    case SweepEnding::LateKeptWaiting:
        return "late, kept waiting";
    case SweepEnding::LateCancelled:
        return "late, cancelled";
    case SweepEnding::StoppedLate:
        return "stopped 2 s before the end";
    }
    return "";
}

struct LongSweep {
    const char* driver;
    int32_t sweepMs;
};

class LongSweepDriver : public ::testing::TestWithParam<LongSweep> {};

// A scan's sweep as long as the sweep time read back (30 s, 60 s), over the fake clock: the driver's
// wait (a poll of "*OPC?", a trace or value behind "*WAI") asks nothing before the sweep and the
// session's time-outs have passed, and takes the reply that comes then; a reply held past them
// brings the still-scanning question, whose OK keeps waiting and whose Cancel ends the wait as the
// user's Stop; the scan's stop ends the wait within a slice, with no question.
TEST_P(LongSweepDriver, TheStillScanningQuestionComesOnlyOnceTheSweepAndTheTimeOutsHavePassed) {
    // Time-outs far shorter than the sweep (five of them pass, in real time, long before the sweep's
    // end, as they did in the 25 s after which a 30 s sweep was once asked about) and longer than
    // the 100 ms slice a read waits at most: a bound counted in slices would ask 1.5 s early.
    constexpr int32_t kTimeoutMs = 400;
    static_assert(kTimeoutMs > static_cast<int32_t>(CSpectrumAnalyzer::kInStepSliceMs));
    DriverBench bench(Catalogued(GetParam().driver));
    ASSERT_TRUE(bench.IsBound());
    CScpiSpectrumAnalyzer& d = bench.Driver();
    d.SetTraceFormat();
    d.ReadSweepPoints();
    ASSERT_TRUE(bench.ValidTrace().has_value());
    const int32_t sweepMs = GetParam().sweepMs;
    // The instrument's sweep takes its time, read back as the driver reads it (a driver that reads
    // none is given it as set).
    bench.Sim().SetSweepTime("A", sweepMs);
    if (bench.QueryOf([&] { d.ReadSweepTime(); })) {
        d.SetQueryValid(true);
        EXPECT_EQ(d.ReadSweepTime(), sweepMs);
    } else {
        d.SetLastSweepTimeMs(sweepMs);
    }
    bench.SetTimeout(kTimeoutMs);
    const int64_t bound = int64_t{sweepMs} + CSpectrumAnalyzer::kTimeoutsBeforeAsking * kTimeoutMs;
    EXPECT_EQ(d.SweepWaitBoundMs(kTimeoutMs), bound);
    ClockReads clock(bench.Clock());
    const ScopedClockInstall install(clock);
    for (const SweepEnding ending : {SweepEnding::OnTime, SweepEnding::LateKeptWaiting,
                                     SweepEnding::LateCancelled, SweepEnding::StoppedLate}) {
        SCOPED_TRACE(EndingName(ending));
        bench.m_setup.m_stop = std::stop_source();
        bench.m_setup.m_cancelledForUser = 0;
        const size_t asked = bench.Prompt().Requests().size();
        const size_t sent = bench.Sim().Commands("A").size();
        d.ClearFailureReason();
        std::atomic<bool> done{false};
        bool swept = false;
        std::optional<std::vector<float>> trace;
        std::jthread scan([&] {
            swept = d.SweepAndWait();
            if (swept) {
                trace = bench.ValidTrace();
            }
            done = true;
        });
        // The wait has begun once its reply was asked for (the trace, or the end of the operation)
        // and it has judged its bound.
        const auto waitedFor = [&](const std::vector<std::string>& commands) {
            return std::any_of(commands.begin() + static_cast<std::ptrdiff_t>(sent), commands.end(),
                               [](std::string command) {
                                   std::transform(command.begin(), command.end(), command.begin(), ::toupper);
                                   return command.find("TRAC") != std::string::npos ||
                                          command.find("*OPC?") != std::string::npos;
                               });
        };
        std::vector<std::string> commands = bench.Sim().Commands("A");
        for (const auto end = std::chrono::steady_clock::now() + test::kHangGuard;
             !waitedFor(commands) && std::chrono::steady_clock::now() < end;) {
            commands = bench.Sim().WaitForCommands("A", commands.size() + 1, std::chrono::milliseconds(500));
        }
        ASSERT_TRUE(waitedFor(commands)) << ::testing::PrintToString(commands);
        ASSERT_TRUE(clock.AwaitReads(3));
        EXPECT_FALSE(done) << "the reply is held until the sweep's end";

        if (ending == SweepEnding::StoppedLate) {
            bench.Clock().Advance(std::chrono::milliseconds(sweepMs - 2000));
            ASSERT_TRUE(clock.AwaitReads(3));
            // The instrument's sweep (30 s or more, in real time) has not ended: a wait that ended
            // with the sweep rather than with the stop would have its trace.
            bench.m_setup.m_stop.request_stop();
            scan.join();
            EXPECT_FALSE(swept && trace.has_value());
            EXPECT_EQ(bench.Prompt().Requests().size(), asked) << "no question before the stop";
            EXPECT_EQ(bench.m_setup.m_cancelledForUser, 0);
            bench.m_setup.m_stop = std::stop_source();
            bench.Sim().EndOperation("A");
            continue;
        }
        // Up to a second short of the bound (a poll's own pauses move the clock a little): no
        // question.
        bench.Clock().Advance(std::chrono::milliseconds(bound - 1000));
        ASSERT_TRUE(clock.AwaitReads(20));
        EXPECT_EQ(bench.Prompt().Requests().size(), asked)
            << "asked before the sweep and the time-outs passed";
        if (ending == SweepEnding::OnTime) {
            bench.Sim().EndOperation("A");
            scan.join();
            EXPECT_TRUE(swept);
            EXPECT_TRUE(trace.has_value());
            EXPECT_EQ(bench.Prompt().Requests().size(), asked);
            continue;
        }
        // Past the bound: asked once, while the wait goes on.
        bench.Prompt().Script(ending == SweepEnding::LateCancelled ? PromptAnswer::Cancel : PromptAnswer::Ok);
        bench.Clock().Advance(std::chrono::milliseconds(1001));
        for (int reads = 0; bench.Prompt().Requests().size() == asked && reads < 50; ++reads) {
            ASSERT_TRUE(clock.AwaitReads(1));
        }
        ASSERT_EQ(bench.Prompt().Requests().size(), asked + 1);
        EXPECT_NE(bench.Prompt().Requests().back().text.find("The Spectrum Analyzer is still scanning"),
                  std::string::npos);
        EXPECT_TRUE(bench.Prompt().Requests().back().stopKeyCancels) << "the Stop key answers it as Cancel";
        if (ending == SweepEnding::LateKeptWaiting) {
            ASSERT_TRUE(clock.AwaitReads(3));
            EXPECT_FALSE(done) << "OK keeps waiting";
            bench.Sim().EndOperation("A");
            scan.join();
            EXPECT_TRUE(swept);
            EXPECT_TRUE(trace.has_value());
        } else {
            scan.join();
            EXPECT_FALSE(swept && trace.has_value());
            EXPECT_EQ(bench.m_setup.m_cancelledForUser, 1) << "the Cancel ends the run as the user's Stop";
            EXPECT_FALSE(d.GetFailureReason().empty());
            bench.Sim().EndOperation("A");
        }
        EXPECT_EQ(bench.Prompt().Requests().size(), asked + 1);
    }
    // The analyser was never taken as lost, and its next trace is its own.
    bench.Sim().SetSweepTime("A", 0);
    EXPECT_TRUE(d.IsAnswering());
    EXPECT_TRUE(bench.ValidTrace().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, LongSweepDriver,
    ::testing::Values(LongSweep{"N9010A", 30000}, LongSweep{"N9010A", 60000}, LongSweep{"DSA", 30000},
                      LongSweep{"DSA", 60000}, LongSweep{"FSV3", 30000}, LongSweep{"FSV3", 60000},
                      LongSweep{"FSW", 30000}, LongSweep{"FSW", 60000}, LongSweep{"SSA3075XR", 30000},
                      LongSweep{"SSA3075XR", 60000}, LongSweep{"N9020A", 30000}, LongSweep{"ZND", 30000},
                      LongSweep{"Generic", 30000}, LongSweep{"N9918A", 30000}, LongSweep{"RSA", 30000}),
    [](const ::testing::TestParamInfo<LongSweep>& info) {
        return std::string(info.param.driver) + "_" + std::to_string(info.param.sweepMs / 1000) + "s";
    });

INSTANTIATE_TEST_SUITE_P(Drivers, EveryDriver, ::testing::Range(size_t{0}, ScpiDriverCatalogue().size()),
                         DriverName);

} // namespace
} // namespace orv
