// A stop sent while the running engine waits for the analyser on a long command: the simulated FSL
// is frozen (SIGSTOP) with a reply owed for a day, so the command surely waits, and only the stop can
// end it within the test's waits. Once the analyser answers again, the next set-up takes the instrument's
// values. A Stop that comes while the run waits for nothing of the analyser's (its sweep set going,
// its trace not yet asked for) is not lost on the sweep: the engine's end of the stopped run ends it.

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CInstrumentInfo.h"
#include "analyzers/CVisaConnection.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSL.h"
#include "engine/RunScan.h"
#include "platform/sync/Event.h"
#include "tests/engine/support/EngineCommandRig.h"
#include "tests/engine/support/EngineLinkFixture.h"
#include "tests/engine/support/EngineTestScopes.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/sim/scpi/support/HeldScpiSimulator.h"
#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr uint16_t kSetup = 1;
constexpr uint16_t kGo = 2;
constexpr uint16_t kStop = 3;
constexpr uint16_t kDriver = 4;
constexpr uint16_t kIdentity = 4003;
constexpr uint16_t kStepReport = 4004;
constexpr uint32_t kFslDriver = 23;
constexpr uint16_t kSweepingScan = 205;
// The reply owed is waited for a day: a command the stop did not reach never ends within the test's
// waits, however loaded the machine; how long the stop took is not judged.
constexpr int64_t kOwedForADayMs = 24LL * 60 * 60 * 1000;
// How long the test waits for a reply: the hang guard.
constexpr auto kReplyWait = kHangGuard;

// Sets the analyser's sweep going and holds the run before its trace is asked for, until released:
// the moment between two exchanges, where a Stop finds no wait of the analyser's to end.
class SweepThenHoldRunner final : public RunScan {
public:
    SweepThenHoldRunner(const CEngineContext& context, Event& swept, Event& release)
        : RunScan(context), m_swept(swept), m_release(release) {}
    void RunScanStart() override {
        if (CSpectrumAnalyzer* analyzer = Context().devices->GetAnalyzer()) {
            analyzer->TriggeredSweep();
        }
        m_swept.Set();
        m_release.Wait();
    }

private:
    Event& m_swept;
    Event& m_release;
};

class CommandStopTest : public ::testing::Test {
protected:
    CommandStopTest() : m_folder("orv-command-stop") {
        GetInstrumentInfo().BuildSupportedAnalyzerTable();
        SetNoAnalyzerSwitch(false);
        m_sim.AddResource("A");
        m_sim.SetIdentity("A", kIdentityText);
        m_sim.SetCommandSet("A", "rs");
        m_resources.emplace("ORV_VISA_RESOURCES", m_sim.ResourceName("A") + ";");
        m_rig.CreateManager();
        m_rig.manager->SetDriverChangeApplySource([] { return true; });
        m_rig.runners.Register(kSweepingScan, [this](const CEngineContext& context) {
            return std::make_unique<SweepThenHoldRunner>(context, m_swept, m_runRelease);
        });
        m_rig.StartEngine();
    }
    ~CommandStopTest() override { m_runRelease.Set(); }

    // The FSL bound through the engine, which then runs its own threads.
    void BindFslAndStart() {
        ASSERT_TRUE(m_rig.setup.ConnectAnalyzer());
        const std::vector<ReplyFrame> replies = m_rig.Exchange(DriverCommand(kFslDriver));
        ASSERT_EQ(replies.size(), 1U);
        ASSERT_EQ(ValueAt<uint32_t>(replies[0].body, 0), kFslDriver);
        ASSERT_NE(dynamic_cast<CSpectrumAnalyzerFSL*>(m_rig.setup.GetAnalyzer()), nullptr);
        m_rig.engine->Start();
    }

    // A reply the analyser still owes, as a read that timed out leaves it: the next exchange first
    // waits for the session to be in step again, for a day at most.
    void OweAReply() {
        auto* visa = dynamic_cast<CVisaConnection*>(m_rig.manager->GetConnection());
        ASSERT_NE(visa, nullptr);
        visa->GetSessionStep()->outOfStep = true;
        visa->GetSessionStep()->owedBoundMs = kOwedForADayMs;
    }

    // Frames until one of `id` came (bounded); all of them, in order.
    std::vector<ReplyFrame> FramesUntil(uint16_t id, std::chrono::milliseconds bound = kReplyWait) {
        std::vector<ReplyFrame> frames;
        const auto deadline = SteadyClock::now() + bound;
        while (SteadyClock::now() < deadline) {
            for (ReplyFrame& frame : ReadFrames(m_rig.pipe, m_rig.pending)) {
                frames.push_back(std::move(frame));
            }
            if (std::any_of(frames.begin(), frames.end(), [id](const ReplyFrame& f) { return f.id == id; })) {
                break;
            }
            m_rig.pipe.WaitForEngineBytes(50ms);
        }
        return frames;
    }

    // A set-up sent while the analyser owes a reply and is frozen: it has reported its first step and
    // waits at the analyser until the returned process thaws.
    std::unique_ptr<HeldScpiSimulator> HoldASetUp() {
        OweAReply();
        auto frozen = std::make_unique<HeldScpiSimulator>(m_sim);
        WriteAll(m_rig.pipe, Frame(kSetup, AnalyzerSetupBody(0.001F, 150.0F, 10.0F)));
        EXPECT_TRUE(Has(FramesUntil(kStepReport), kStepReport));
        return frozen;
    }

    static bool Has(const std::vector<ReplyFrame>& frames, uint16_t id) {
        return std::any_of(frames.begin(), frames.end(), [id](const ReplyFrame& f) { return f.id == id; });
    }

    // A set-up asking for 150 MHz, a 10 MHz span and a 1 kHz RBW; its reply.
    std::optional<Bytes> SetUpTheAnalyser() {
        WriteAll(m_rig.pipe, Frame(kSetup, AnalyzerSetupBody(0.001F, 150.0F, 10.0F)));
        const std::vector<ReplyFrame> frames = FramesUntil(kSetup);
        if (frames.empty() || frames.back().id != kSetup) {
            return std::nullopt;
        }
        return frames.back().body;
    }

    void ExpectTheInstrumentsValues(const Bytes& reply) {
        const std::size_t tail = SetupTail(2, 3);
        EXPECT_EQ(ValueAt<uint32_t>(reply, tail + kFailureCode), 0U);
        EXPECT_FLOAT_EQ(ValueAt<float>(reply, tail + kCentre), 150.0F);
        EXPECT_FLOAT_EQ(ValueAt<float>(reply, tail + kSpan), 10.0F);
        EXPECT_FLOAT_EQ(ValueAt<float>(reply, tail + kRbw), 0.001F);
    }

    static constexpr const char* kIdentityText = "Rohde&Schwarz,FSL-6,100123/006,1.60";

    Event m_swept{Event::Reset::Manual};
    Event m_runRelease{Event::Reset::Manual};
    TemporaryUserDataFolder m_folder;
    ScopedEnvironment m_libraries{"ORV_VISA_LIBRARIES", std::string()};
    std::optional<ScopedEnvironment> m_resources;
    ScpiSimulatorProcess m_sim;
    // Last: the engine goes first, it points at everything else here.
    EngineCommandRig m_rig;
};

struct LongCommand {
    const char* name;
    uint16_t id;
    Bytes frame;
    // A report the command sends once it is at the analyser, if it has one.
    std::optional<uint16_t> atTheAnalyser;
};

TEST_F(CommandStopTest, AStopEndsEveryLongCommandWaitingForTheAnalyserAndTheAnalyserIsNotLost) {
    BindFslAndStart();
    const std::vector<LongCommand> commands{
        {"set-up", kSetup, Frame(kSetup, AnalyzerSetupBody(0.001F, 150.0F, 10.0F)), kStepReport},
        {"analyser identity", kIdentity, Frame(kIdentity), std::nullopt},
        {"analyser driver", kDriver, DriverCommand(kFslDriver), std::nullopt},
    };
    for (const LongCommand& command : commands) {
        SCOPED_TRACE(command.name);
        OweAReply();
        HeldScpiSimulator frozen(m_sim);
        WriteAll(m_rig.pipe, command.frame);
        std::vector<ReplyFrame> frames;
        if (command.atTheAnalyser) {
            frames = FramesUntil(*command.atTheAnalyser);
            ASSERT_TRUE(Has(frames, *command.atTheAnalyser));
        }
        WriteAll(m_rig.pipe, Frame(kStop));
        for (ReplyFrame& frame : FramesUntil(command.id)) {
            frames.push_back(std::move(frame));
        }
        ASSERT_TRUE(Has(frames, command.id))
            << "the stop did not end the command: no reply within " << kReplyWait.count() << " s";
        if (!Has(frames, kStop)) {
            for (ReplyFrame& frame : FramesUntil(kStop)) {
                frames.push_back(std::move(frame));
            }
        }
        EXPECT_TRUE(Has(frames, kStop)) << "the stop was not acknowledged";
        if (command.id == kSetup) {
            const auto reply = std::find_if(frames.begin(), frames.end(),
                                            [](const ReplyFrame& f) { return f.id == kSetup; });
            EXPECT_NE(ValueAt<uint32_t>(reply->body, SetupTail(2, 3) + kFailureCode), 0U)
                << "a set-up cut short is not reported as applied";
        }

        // The analyser answers the marker it was sent: the session is in step again.
        frozen.Release();
        const std::optional<Bytes> reply = SetUpTheAnalyser();
        ASSERT_TRUE(reply.has_value());
        ExpectTheInstrumentsValues(*reply);
        EXPECT_NE(dynamic_cast<CSpectrumAnalyzerFSL*>(m_rig.setup.GetAnalyzer()), nullptr);
    }
}

// Commands sent behind a set-up that waits are answered after it, in their order; the stop sent
// with them is answered at once.
TEST_F(CommandStopTest, CommandsBehindAWaitingSetUpAreAnsweredAfterItAndTheStopAtOnce) {
    BindFslAndStart();
    const std::unique_ptr<HeldScpiSimulator> frozen = HoldASetUp();
    constexpr uint16_t kVersion = 8;
    constexpr uint16_t kSetCell = 10;
    Bytes behind = Frame(kVersion);
    for (const Bytes& more : {Frame(kSetCell, {1, 0, 2, 0}), Frame(kStop)}) {
        behind.insert(behind.end(), more.begin(), more.end());
    }
    WriteAll(m_rig.pipe, behind);
    std::vector<ReplyFrame> frames = FramesUntil(kSetCell);
    frozen->Release();
    std::vector<uint16_t> replies;
    for (const ReplyFrame& frame : frames) {
        if (frame.id != kStepReport) {
            replies.push_back(frame.id);
        }
    }
    EXPECT_EQ(replies, (std::vector<uint16_t>{kStop, kSetup, kVersion, kSetCell}));
}

// The engine's end while a set-up waits for the frozen analyser: its command thread ends with it.
TEST_F(CommandStopTest, TheEnginesEndEndsAWaitingSetUp) {
    BindFslAndStart();
    const std::unique_ptr<HeldScpiSimulator> frozen = HoldASetUp();
    RunsToItsEnd([&] { m_rig.engine.reset(); }, "the engine's end did not end the waiting set-up");
}

TEST_F(CommandStopTest, AStopSentBeforeASetUpDoesNotCutIt) {
    BindFslAndStart();
    // Read in one go: the stop acts at once, the set-up after it in its turn.
    Bytes both = Frame(kStop);
    const Bytes setup = Frame(kSetup, AnalyzerSetupBody(0.001F, 150.0F, 10.0F));
    both.insert(both.end(), setup.begin(), setup.end());
    WriteAll(m_rig.pipe, both);
    const std::vector<ReplyFrame> frames = FramesUntil(kSetup);
    ASSERT_TRUE(Has(frames, kStop));
    ASSERT_EQ(frames.back().id, kSetup);
    ExpectTheInstrumentsValues(frames.back().body);
}

// The Stop reaches the engine while the run has set the analyser's sweep going and asks nothing of
// it yet (the window side's signal ends no wait of the analyser's): the sweep, which never ends by
// itself here, is ended with the abort as the stopped run ends, before anything of the next run; the
// next set-up sends no second abort and reads the instrument's own values.
TEST_F(CommandStopTest, TheEndOfAStoppedRunAbortsTheSweepThatNoWaitEnded) {
    using Lines = std::vector<std::string>;
    const auto aborts = [](Lines::const_iterator from, Lines::const_iterator to) {
        return std::count(from, to, std::string("ABOR"));
    };
    BindFslAndStart();
    m_sim.SetSweepTime("A", ScpiSimulatorProcess::kNeverDoneMs);
    WriteAll(m_rig.pipe, Frame(kSetup, SetupBody({.scanType = kSweepingScan})));
    ASSERT_TRUE(Has(FramesUntil(kSetup), kSetup));
    WriteAll(m_rig.pipe, Frame(kGo, {0}));
    ASSERT_TRUE(Has(FramesUntil(kGo), kGo));
    ASSERT_TRUE(m_swept.Wait(kHangGuard));
    const Lines swept = m_sim.Commands("A");
    const auto sweep = std::find(swept.begin(), swept.end(), ":INIT; *WAI;");
    ASSERT_NE(sweep, swept.end()) << ::testing::PrintToString(swept);
    EXPECT_EQ(aborts(swept.begin(), swept.end()), 0);

    WriteAll(m_rig.pipe, Frame(kStop));
    ASSERT_TRUE(Has(FramesUntil(kStop), kStop));
    m_runRelease.Set();
    ASSERT_TRUE(m_rig.engine->WaitForScanEnd(kHangGuard));
    // Sent by the time the run ended; only its way over loopback is waited for.
    Lines ended = m_sim.Commands("A");
    const auto deadline = SteadyClock::now() + kHangGuard;
    while (aborts(ended.begin(), ended.end()) == 0 && SteadyClock::now() < deadline) {
        ended = m_sim.WaitForCommands("A", ended.size() + 1, 500ms);
    }
    ASSERT_EQ(aborts(ended.begin(), ended.end()), 1)
        << "no abort at the stopped run's end, before the next run" << ::testing::PrintToString(ended);
    EXPECT_GT(std::find(ended.begin(), ended.end(), "ABOR") - ended.begin(), sweep - swept.begin());

    // A sweep time the next set-up takes (the never-ending one is beyond any analyser's range).
    m_sim.SetSweepTime("A", 100);
    const std::optional<Bytes> reply = SetUpTheAnalyser();
    ASSERT_TRUE(reply.has_value());
    ExpectTheInstrumentsValues(*reply);
    const Lines next = m_sim.Commands("A");
    ASSERT_GT(next.size(), ended.size());
    EXPECT_EQ(aborts(next.begin() + static_cast<std::ptrdiff_t>(ended.size()), next.end()), 0)
        << ::testing::PrintToString(next);
}

} // namespace
} // namespace orv::test
