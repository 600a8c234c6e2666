// Every pre-amplifier read-back and every status check of every SCPI driver, against the simulated
// analyser: a reply is taken only when it is wholly the number it must be ("1xyz", "0junk", an empty
// line and "1.5" are none, and the session is in step again for the next query), and the
// pre-amplifier state a driver applied is the one the engine reads through the base.

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CVisaConnection.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/analyzers/support/AnalyzerTestFixtures.h"
#include "tests/analyzers/support/DriverCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

using test::CataloguedDriver;
using test::ScpiDriverCatalogue;

// Replies that start like a number and are none, or are a number that no state or code is.
const char* const kNotWhole[] = {"1xyz\n", "0junk\n", "\n", "1.5\n"};

// A catalogued driver bound to a simulated analyser with its identity.
class ReadBackBench {
public:
    explicit ReadBackBench(const CataloguedDriver& entry) : m_entry(entry), m_driver(entry.make()) {
        m_bench.AddResources({{"A", entry.identity}});
        m_bound = m_connection.DetectAndConnect() && m_driver->FindVisaConnection(&m_connection, entry.code);
        m_driver->SetScanSetup(&m_setup);
        m_bench.m_sim.SetCommandSet("A", entry.commandSet);
        m_bench.m_sim.ClearCommands("A");
    }

    bool IsBound() const { return m_bound; }
    CScpiSpectrumAnalyzer& Driver() { return *m_driver; }
    // What the engine holds: the base.
    CSpectrumAnalyzer& Base() { return *m_driver; }
    test::ScpiSimulatorProcess& Sim() { return m_bench.m_sim; }

    // The queries `run` sent that hold `part` (case ignored), in order.
    std::vector<std::string> QueriesOf(const std::function<void()>& run, const std::string& part) {
        m_bench.m_sim.ClearCommands("A");
        run();
        std::vector<std::string> found;
        for (std::string command : test::SentCommands(*m_driver, m_bench.m_sim)) {
            std::string upper = command;
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            if (upper.find('?') != std::string::npos && upper.find(part) != std::string::npos &&
                upper.find("*IDN?") == std::string::npos) {
                found.push_back(command);
            }
        }
        return found;
    }
    // Nothing of a refused reply is left over: the next query reads its own answer.
    bool IsInStepAgain() { return m_driver->QueryIdentity() == m_entry.identity; }

private:
    const CataloguedDriver& m_entry;
    test::AnalyzerSimulatorBench m_bench;
    CVisaConnection m_connection;
    std::unique_ptr<CScpiSpectrumAnalyzer> m_driver;
    test::FakeAnalyzerScanSetup m_setup;
    bool m_bound = false;
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>(PromptAnswer::Cancel);
    ScopedPromptInstall m_promptInstall{m_prompt};
};

// The switch that makes the drivers ask their error queue, for one test.
class ErrorQueueAsked {
public:
    ErrorQueueAsked() { SetLogAnalyzerErrorsSwitch(true); }
    ~ErrorQueueAsked() { SetLogAnalyzerErrorsSwitch(false); }
    ErrorQueueAsked(const ErrorQueueAsked&) = delete;
    ErrorQueueAsked& operator=(const ErrorQueueAsked&) = delete;
};

class EveryDriver : public ::testing::TestWithParam<size_t> {
protected:
    const CataloguedDriver& Entry() const { return ScpiDriverCatalogue()[GetParam()]; }
};

// Switched on as the set-up sequence does it (the wish first, then the switch), the engine reads the
// state the driver applied. A driver that reads the state back takes only a whole 0 or 1: anything
// else fails the switch and leaves the pre-amplifier off in the base, and the instrument's own "0"
// (it kept it off) is what the engine reads.
TEST_P(EveryDriver, PreAmpStateReadBacksTakeOnlyAWholeState) {
    ReadBackBench bench(Entry());
    ASSERT_TRUE(bench.IsBound());
    CSpectrumAnalyzer& base = bench.Base();
    const auto switchTo = [&](bool on) {
        base.SetPreAmpState(on ? 1 : 0);
        return base.SetPreAmp(on);
    };
    const auto switchOn = [&] { return switchTo(true); };
    bool on = false;
    const std::vector<std::string> queries = bench.QueriesOf([&] { on = switchOn(); }, "GAIN");
    ASSERT_TRUE(on);
    EXPECT_EQ(base.GetPreAmpState(), 1);
    ASSERT_TRUE(switchTo(false));
    EXPECT_EQ(base.GetPreAmpState(), 0);
    if (queries.empty()) {
        return; // nothing read back: the state is the one applied
    }
    const std::string& state = queries.front();
    for (const char* reply : kNotWhole) {
        SCOPED_TRACE(state + " answered " + reply);
        bench.Sim().SetReply("A", state, reply);
        EXPECT_FALSE(switchOn());
        EXPECT_EQ(base.GetPreAmpState(), 0);
        EXPECT_FALSE(base.IsCommandValid());
        bench.Sim().SetReply("A", state, "");
        EXPECT_TRUE(bench.IsInStepAgain());
        base.SetCommandValid(true);
    }
    struct Whole {
        const char* reply;
        uint8_t state;
    };
    for (const Whole& w : {Whole{"0\n", 0}, Whole{"+1.00000000E+00\n", 1}, Whole{" 1 \r\n", 1}}) {
        SCOPED_TRACE(state + " answered " + w.reply);
        bench.Sim().SetReply("A", state, w.reply);
        EXPECT_TRUE(switchOn());
        EXPECT_EQ(base.GetPreAmpState(), w.state);
    }
    bench.Sim().SetReply("A", state, "");
}

// The read-back gain (the R&S FSW's) is read whole too, and within the signed byte the set-up
// reply carries.
TEST_P(EveryDriver, PreAmpGainReadBacksTakeOnlyAWholeGain) {
    ReadBackBench bench(Entry());
    ASSERT_TRUE(bench.IsBound());
    CSpectrumAnalyzer& base = bench.Base();
    const std::vector<std::string> queries = bench.QueriesOf([&] { base.SetPreAmp(true); }, "GAIN:VAL");
    if (queries.empty()) {
        GTEST_SKIP() << "the driver reads no gain back";
    }
    const std::string& gain = queries.front();
    struct Case {
        const char* reply;
        bool taken;
        int32_t readBack;
    };
    const Case cases[] = {
        {"1xyz\n", false, 0}, {"0junk\n", false, 0},    {"\n", false, 0},   {"1.5\n", false, 0},
        {"128\n", false, 0},  {"+2.0E+01\n", true, 20}, {"-3\n", true, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(gain + " answered " + c.reply);
        bench.Sim().SetReply("A", gain, c.reply);
        base.SetCommandValid(true);
        EXPECT_EQ(base.SetPreAmp(true), c.taken);
        EXPECT_EQ(base.GetPreAmpReadBack(), c.readBack);
        bench.Sim().SetReply("A", gain, "");
        EXPECT_TRUE(bench.IsInStepAgain());
    }
}

// A status check passes only on an error-queue reply whose whole code is 0: a reply that merely
// starts with '0' is no such reply.
TEST_P(EveryDriver, StatusChecksPassOnlyAWholeNoError) {
    ReadBackBench bench(Entry());
    ASSERT_TRUE(bench.IsBound());
    const ErrorQueueAsked asked;
    CSpectrumAnalyzer& base = bench.Base();
    bool passed = false;
    const std::vector<std::string> queries = bench.QueriesOf([&] { passed = base.CheckStatus(); }, "ERR");
    if (queries.empty()) {
        GTEST_SKIP() << "the driver's status check asks nothing";
    }
    EXPECT_TRUE(passed);
    EXPECT_FALSE(base.GetErrorFlag());
    const std::string& query = queries.front();
    for (const char* reply : kNotWhole) {
        // The ZND's firmware answers an empty queue with a lone line feed.
        const bool emptyQueue = Entry().name == "ZND" && std::string(reply) == "\n";
        SCOPED_TRACE(query + " answered " + reply);
        bench.Sim().SetReply("A", query, reply);
        EXPECT_EQ(base.CheckStatus(), emptyQueue);
        bench.Sim().SetReply("A", query, "");
        EXPECT_TRUE(bench.IsInStepAgain());
    }
}

std::string DriverName(const ::testing::TestParamInfo<size_t>& info) {
    return ScpiDriverCatalogue()[info.param].name;
}

INSTANTIATE_TEST_SUITE_P(Drivers, EveryDriver, ::testing::Range(size_t{0}, ScpiDriverCatalogue().size()),
                         DriverName);

} // namespace
} // namespace orv
