// A stop sent while the running engine waits for the analyser on a long command: the simulated FSL
// is frozen (SIGSTOP) with a reply owed for a day, so the command surely waits, and only the stop can
// end it within the test's waits. Once the analyser answers again, the next set-up takes the instrument's
// values.

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CInstrumentInfo.h"
#include "analyzers/CVisaConnection.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSL.h"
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
constexpr uint16_t kStop = 3;
constexpr uint16_t kDriver = 4;
constexpr uint16_t kIdentity = 4003;
constexpr uint16_t kStepReport = 4004;
constexpr uint32_t kFslDriver = 23;
// The reply owed is waited for a day: a command the stop did not reach never ends within the test's
// waits, however loaded the machine; how long the stop took is not judged.
constexpr int64_t kOwedForADayMs = 24LL * 60 * 60 * 1000;
// How long the test waits for a reply: the hang guard.
constexpr auto kReplyWait = kHangGuard;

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
        m_rig.StartEngine();
    }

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

} // namespace
} // namespace orv::test
