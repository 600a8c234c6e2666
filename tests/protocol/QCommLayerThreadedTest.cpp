/*
 * Exercises QCommLayer against fakes of the controller, main frame, prompt and message thread. The
 * tests cover commands queued for its worker, replies framed and fed through HandleCommandReply,
 * analyser identification, set-up text reports and data packets handed to HandleDataPacket. The
 * worker serves one queued entry per signal. Tests that need a step to run therefore signal until
 * the queue drains, then wait with Eventually for the step's effect on the controller. Replies are
 * handled on the test thread and answer through the controller's recorded calls, the frame's
 * posted messages, the log or a scripted prompt. Anything posted to the UI thread appears only
 * once the test pumps it.
 */
#include "protocol/QCommLayer.h"

#include "analyzers/CInstrumentInfo.h"
#include "core/QManagers.h"
#include "engine/CEngineDevices.h"
#include "engine/CTransferPipe.h"
#include "platform/clock/FakeClock.h"
#include "platform/ui/ScriptedPrompt.h"
#include "protocol/CMainFrameLink.h"
#include "protocol/packets/CQueryAnalyzerIDCommand.h"
#include "protocol/packets/QCalibrateSpectrumAnalyzerCommand.h"
#include "protocol/packets/QGoCommand.h"
#include "protocol/packets/QQueryScanHeadCommand.h"
#include "protocol/packets/QResetSpectrumAnalyzerCommand.h"
#include "protocol/packets/QScanCommandError.h"
#include "protocol/packets/QScanError.h"
#include "protocol/packets/QScanningEngineVersionCheckCommand.h"
#include "protocol/packets/QSetSpectrumAnalyzerDriverCommand.h"
#include "protocol/packets/QStopCommand.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QMeasuredFrequencyData.h"
#include "scandata/scans/QSpectralScan.h"
#include "scandata/scans/QTerminator.h"
#include "tests/engine/support/EngineLinkFixture.h"
#include "tests/platform/support/Eventually.h"
#include "tests/protocol/support/CommLayerFakes.h"
#include "tests/protocol/support/PacketBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace orv {
namespace {

using packettest::Bytes;
using packettest::FrameAround;
using packettest::FrameOf;
using test::Eventually;
using test::FakeController;
using test::FakeMainFrame;
using test::LogCapture;

// Frames a set-up text report under id 4004. The body holds two 16-bit words, the step then the
// step count, copied in host byte order, followed by the text with no terminator.
Bytes TextReport(int16_t step, int16_t count, const std::string& text = "step") {
    Bytes body(4);
    std::memcpy(&body[0], &step, 2);
    std::memcpy(&body[2], &count, 2);
    body.insert(body.end(), text.begin(), text.end());
    return FrameAround(4004, body);
}

// Builds the supported-analyser table, which the identification tests match against, then wires
// the layer to the controller and main frame fakes.
class CommLayerTest : public ::testing::Test {
protected:
    CommLayerTest() {
        GetInstrumentInfo().BuildSupportedAnalyzerTable();
        layer->SetStateController(&controller);
        layer->SetMainFrame(&frame);
    }
    // Resetting in the body removes the layer before any fake it was wired to is destroyed.
    ~CommLayerTest() override { layer.reset(); }

    void Reply(const Bytes& frameBytes) { layer->HandleCommandReply(frameBytes.data(), frameBytes.size()); }
    // Serialises the packet into its frame and feeds that in as the engine's reply.
    void Reply(const QSerializable& packet) { Reply(FrameOf(packet)); }

    // Queues code 1 behind whatever waits and serves everything: the worker's step 1 runs only once
    // every entry before it has been served, so what it sees is what they left.
    int32_t LastCodeSeenByNextStep() {
        // -99 marks that the hook has not yet run.
        std::atomic<int32_t> seen{-99};
        const std::ptrdiff_t setupStepsBefore = SetupStepCalls();
        controller.onSetupStep = [&] { seen.store(layer->GetLastCommandCode()); };
        layer->QueueCommand(QCommLayer::kStepSetupScan, 1, 0);
        // One signal serves one entry. So: signal, wait until the count drops below what it was,
        // and repeat until only code 1 is left; its signal then runs the step.
        while (true) {
            const std::size_t waiting = layer->GetQueuedCommandCount();
            layer->SignalCommandEvent();
            if (waiting <= 1) {
                break;
            }
            EXPECT_TRUE(Eventually([&] { return layer->GetQueuedCommandCount() < waiting; }));
        }
        EXPECT_TRUE(Eventually([&] { return seen.load() != -99; }));
        // The fake records the step only once the hook has returned: clearing the hook earlier would
        // destroy it while the worker still runs it.
        EXPECT_TRUE(Eventually([&] { return SetupStepCalls() == setupStepsBefore + 1; }));
        controller.onSetupStep = nullptr;
        return seen.load();
    }

    // Counts the recorded set-up steps for code 1, so a caller can wait for the one it queued even
    // when earlier ones exist.
    std::ptrdiff_t SetupStepCalls() const {
        const std::vector<std::string> calls = controller.Calls();
        return std::count(calls.begin(), calls.end(), "SendSetupScan 1");
    }

    MessageThread ui;
    FakeController controller{ui};
    FakeMainFrame frame{ui};
    // Outlives the layer's threads.
    CTransferPipe pipe;
    std::unique_ptr<QCommLayer> layer = std::make_unique<QCommLayer>();
};

// ---- queue ----

TEST(CommLayerQueue, OneSignalServesOneEntryWhateverIsQueued) {
    FakeClock clock;
    ScopedClockInstall install(clock);
    MessageThread ui;
    FakeController controller(ui);
    {
        // Scoped so the layer is destroyed before the controller, message thread and clock
        // declared above it.
        QCommLayer layer;
        layer.SetStateController(&controller);
        layer.QueueCommand(QCommLayer::kStepScannerId, 0, 0);
        layer.QueueCommand(QCommLayer::kStepEngineVersion, 0, 0);
        layer.QueueCommand(QCommLayer::kStepGo, 1, 0);
        layer.SignalCommandEvent();
        ASSERT_TRUE(controller.WaitForCalls(1));
        // The worker goes on waiting in 200 ms rounds without looking at the queue.
        const auto waited = clock.TotalPaused();
        // Two seconds, i.e. ten such rounds, pass on the fake clock while only the first entry has
        // been served.
        ASSERT_TRUE(Eventually([&] { return clock.TotalPaused() >= waited + std::chrono::seconds(2); }));
        EXPECT_EQ(controller.Calls(), (std::vector<std::string>{"DetectScannerId 0"}));
        EXPECT_EQ(layer.GetQueuedCommandCount(), 2U);
        EXPECT_EQ(layer.GetLastCommandCode(), QCommLayer::kStepScannerId);
        // Serving an entry stamps its code and a time.
        EXPECT_GT(layer.GetLastCommandTime(), 0);

        // Each further signal serves the next entry, in the order they were queued.
        layer.SignalCommandEvent();
        ASSERT_TRUE(controller.WaitForCalls(2));
        layer.SignalCommandEvent();
        ASSERT_TRUE(controller.WaitForCalls(3));
        EXPECT_EQ(controller.Calls(),
                  (std::vector<std::string>{"DetectScannerId 0", "DetectEngineVersion 0", "SendGo 1"}));
        EXPECT_TRUE(layer.IsCommandQueueEmpty());
    }
}

// Codes 6, 7, 9, 4004 and -1 have no step. They are served without a call and without a stamp, so
// step 1 still sees the initial -1.
TEST_F(CommLayerTest, CodesWithoutAStepAreDroppedWithoutAStamp) {
    for (int32_t code : {6, 7, 9, 4004, -1}) {
        layer->QueueCommand(code, 0, 0);
    }
    EXPECT_EQ(LastCodeSeenByNextStep(), -1);
    EXPECT_EQ(controller.Calls(), (std::vector<std::string>{"SendSetupScan 1"}));
    // The hook saw -1, yet the code ends as the set-up step, so the stamp is set only after the
    // controller's step returns.
    EXPECT_TRUE(Eventually([&] { return layer->GetLastCommandCode() == QCommLayer::kStepSetupScan; }));
}

// ClearCommandQueue drops both entries before any signal, so neither reaches the controller nor
// stamps a code.
TEST_F(CommLayerTest, ClearedQueueServesNothing) {
    layer->QueueCommand(QCommLayer::kStepGo, 1, 0);
    layer->QueueCommand(QCommLayer::kStepStop, 1, 0);
    layer->ClearCommandQueue();
    EXPECT_TRUE(layer->IsCommandQueueEmpty());
    EXPECT_EQ(LastCodeSeenByNextStep(), -1);
    EXPECT_EQ(controller.Calls(), (std::vector<std::string>{"SendSetupScan 1"}));
}

// The driver step always makes the driver call. It stamps its code and sets the manual driver to
// the matched analyser only when the controller reports the command as sent.
TEST_F(CommLayerTest, DriverStepStampsOnlyWhenTheDriverCommandWasSent) {
    struct Case {
        bool sent;
        int32_t expectedCode;
        int32_t expectedManualDriver;
    };
    for (const Case& c : {Case{false, -1, 0}, Case{true, QCommLayer::kStepAnalyzerDriver, 73}}) {
        SCOPED_TRACE(c.sent);
        controller.driverSent = c.sent;
        // The manual driver and the selected analyser are reset so that both cases start alike.
        controller.manualDriver = 0;
        GetInstrumentInfo().SetSelectedAnalyzerID(-1);
        layer->MatchAnalyzerID("Agilent Technologies,N9000A,MY1234,A.05.01"); // row 4: analyser 73, driver 27
        // The first case leaves -1. The second shows the driver step's stamp, even though the
        // first case had left the set-up step's code.
        EXPECT_EQ(LastCodeSeenByNextStep(), c.expectedCode);
        EXPECT_EQ(GetInstrumentInfo().GetSelectedAnalyzerID(), 73);
        EXPECT_EQ(controller.manualDriver.load(), c.expectedManualDriver);
        const std::vector<std::string> calls = controller.Calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "SetSpectrumAnalyzerDriver 27 0"), calls.end());
    }
}

// With the command channel not yet started, the identity step still stamps its code but writes
// nothing to the pipe.
TEST_F(CommLayerTest, IdentityQueryGoesOutOnlyWhileTheCommandChannelIsUp) {
    layer->SetCommandTransferPipe(&pipe);

    layer->QueueCommand(QCommLayer::kStepAnalyzerIdentity, 0, 0);
    layer->SignalCommandEvent();
    ASSERT_TRUE(Eventually([&] { return layer->GetLastCommandCode() == QCommLayer::kStepAnalyzerIdentity; }));
    EXPECT_EQ(pipe.EngineBoundFill(), 0U);

    ASSERT_TRUE(layer->StartCommandChannel());
    layer->QueueCommand(QCommLayer::kStepAnalyzerIdentity, 0, 0);
    layer->SignalCommandEvent();
    // Once the channel is up, the identity query's 13-byte frame reaches the engine side of the
    // pipe.
    ASSERT_TRUE(Eventually([&] { return pipe.EngineBoundFill() == 13U; }));
    Bytes sent(13);
    ASSERT_EQ(pipe.ReadFromClient(sent.data(), sent.size()), 13U);
    EXPECT_EQ(sent, FrameOf(CQueryAnalyzerIDCommand()));
}

// ---- replies ----

QSetupScanCommand HeldSetup() {
    // Sets the fields the engine's echo leaves out to values that tell them apart, and also sets
    // three fields the echo carries itself.
    QSetupScanCommand held;
    held.m_ScanKind = 100;
    held.SetProbeScanPattern(QProbeScanPattern(2, 2, 1, 10));
    held.m_CenterFrequency = 123.5F;
    held.m_Span = 20.25F;
    held.m_StartFrequency = 113.375F;
    held.m_StopFrequency = 133.625F;
    held.m_InternalPreAmp = 1;
    held.m_TrackingGeneration = 1;
    held.m_AnalyzerFlag = 7;
    held.m_ScanBytes[0] = 9;
    held.m_ScanBytes[3] = 0;
    held.SetBlindSpotReduction(1);
    held.SetInterleaveSkip(5);
    held.SetAttenuatorExtras(6, 0, 0x1234, -12.5F);
    held.m_ResolutionBandwidth = 0.125F;
    held.m_NumberOfFrequencyBuckets = 11;
    return held;
}

// The echo carries its own bandwidth, bucket count and first scan byte; the other checked fields
// of the reply come from the held command.
TEST_F(CommLayerTest, SetupReplyTakesExactlyTheHeldFieldsItCarriesNot) {
    const QSetupScanCommand held = HeldSetup();
    layer->SetCurrentSetupScanCommand(held);
    QSetupScanCommand echo;
    echo.m_ScanKind = 100;
    echo.SetProbeScanPattern(QProbeScanPattern(2, 2, 1, 10));
    echo.m_ResolutionBandwidth = 0.5F;
    echo.m_NumberOfFrequencyBuckets = 4001;
    echo.m_ScanBytes[0] = 3;
    Reply(echo);

    // The merged reply reaches the controller as the acknowledgement of code 1.
    ASSERT_EQ(controller.Calls(), (std::vector<std::string>{"Ack 1"}));
    const QSetupScanCommand reply = controller.LastSetupReply();
    EXPECT_EQ(reply.m_CenterFrequency, held.m_CenterFrequency);
    EXPECT_EQ(reply.m_Span, held.m_Span);
    EXPECT_EQ(reply.m_StartFrequency, held.m_StartFrequency);
    EXPECT_EQ(reply.m_StopFrequency, held.m_StopFrequency);
    EXPECT_EQ(reply.m_InternalPreAmp, 1);
    EXPECT_EQ(reply.m_TrackingGeneration, 1);
    EXPECT_EQ(reply.m_AnalyzerFlag, 7);
    EXPECT_EQ(reply.GetSpatialLevel(), 0);
    EXPECT_EQ(reply.GetBlindSpotReduction(), 1);
    EXPECT_EQ(reply.GetInterleaveSkip(), 5U);
    EXPECT_EQ(reply.GetAttenuatorByte6(), 6);
    EXPECT_EQ(reply.GetAttenuatorByte7(), 0);
    EXPECT_EQ(reply.GetAttenuatorWord(), 0x1234);
    EXPECT_EQ(reply.GetAttenuation(), -12.5F);
    // What the engine answered stays.
    EXPECT_EQ(reply.m_ResolutionBandwidth, 0.5F);
    EXPECT_EQ(reply.m_NumberOfFrequencyBuckets, 4001U);
    EXPECT_EQ(reply.m_ScanBytes[0], 3);
    // Handling a reply stamps no command code.
    EXPECT_EQ(layer->GetLastCommandCode(), -1);

    // The scan's next container carries a copy of the reply.
    layer->DispatchDataPacket(std::make_unique<QTerminator>(0));
    const std::unique_ptr<QTransportContainer> container = layer->PopTransportContainer();
    ASSERT_NE(container, nullptr);
    ASSERT_NE(container->GetSetupScanCommand(), nullptr);
    EXPECT_EQ(container->GetSetupScanCommand()->m_CenterFrequency, held.m_CenterFrequency);
    EXPECT_EQ(container->GetSetupScanCommand()->m_NumberOfFrequencyBuckets, 4001U);
}

// With nothing held, the echo's own frequencies reach the controller unchanged.
TEST_F(CommLayerTest, SetupReplyWithoutAHeldCommandPassesAsTheEngineSentIt) {
    QSetupScanCommand echo;
    echo.m_CenterFrequency = 77.0F;
    echo.m_StartFrequency = 60.0F;
    echo.m_StopFrequency = 94.0F;
    Reply(echo);
    const QSetupScanCommand reply = controller.LastSetupReply();
    EXPECT_EQ(reply.m_CenterFrequency, 77.0F);
    EXPECT_EQ(reply.m_StartFrequency, 60.0F);
    EXPECT_EQ(reply.m_StopFrequency, 94.0F);
}

// Each command reply is acknowledged with its own code, 2 to 9 in the order sent.
TEST_F(CommLayerTest, EachReplyReachesItsAcknowledgement) {
    Reply(QGoCommand());
    Reply(QStopCommand());
    Reply(QSetSpectrumAnalyzerDriverCommand(27, 73));
    Reply(QQueryScanHeadCommand());
    Reply(QCalibrateSpectrumAnalyzerCommand());
    Reply(QResetSpectrumAnalyzerCommand());
    Reply(QScanningEngineVersionCheckCommand());
    Reply(QStopCalibrationCommand());
    // No command: a data record's id, an unknown id.
    Reply(FrameAround(99, Bytes(4, 0)));
    Reply(FrameAround(777, Bytes{}));
    EXPECT_EQ(controller.Calls(), (std::vector<std::string>{"Ack 2", "Ack 3", "Ack 4", "Ack 5", "Ack 6",
                                                            "Ack 7", "Ack 8", "Ack 9"}));
}

TEST_F(CommLayerTest, ReplyTooShortForItsCommandIsDroppedWithALogLine) {
    LogCapture log;
    Reply(FrameAround(4, Bytes(8, 0))); // the driver reply has four words
    // The dropped reply leaves nothing behind: the next Go reply is acknowledged as usual.
    Reply(QGoCommand());
    EXPECT_EQ(controller.Calls(), (std::vector<std::string>{"Ack 2"}));
    EXPECT_FALSE(log.Lines().empty());
}

// The texts of a set-up that are no progress (no step count): a failed set-up's reason goes to the
// controller for the box its reply brings, what the set-up waits for to the status pane; neither moves
// the progress, and a closing frame is told nothing.
TEST_F(CommLayerTest, TextReportsThatAreNoProgressGoWhereTheySay) {
    const std::string reason =
        "Spectrum analyzer: the reply '1xyz' to ':INP:GAIN:STAT?;' is no usable value.";
    const std::string waiting =
        "Waiting for the spectrum analyzer to end the sweep it is still busy with ......";
    // Both reports carry a step count of 0, the case that posts no progress.
    Reply(TextReport(static_cast<int16_t>(CSetupStepReporter::kFailureReasonStep), 0, reason));
    Reply(TextReport(static_cast<int16_t>(CSetupStepReporter::kWaitingStep), 0, waiting));
    ui.Pump();
    EXPECT_EQ(controller.Calls(), std::vector<std::string>{"Reason '" + reason + "'"});
    EXPECT_EQ(frame.Shown(), std::vector<std::string>{"StatusText '" + waiting + "'"});
    EXPECT_TRUE(frame.target.MessagesWithId(CMainFrameLink::kMsgAnalyzerSetupProgress).empty());
    // While the frame is closing, a waiting text is no longer shown.
    frame.closing = true;
    Reply(TextReport(static_cast<int16_t>(CSetupStepReporter::kWaitingStep), 0, waiting));
    ui.Pump();
    EXPECT_EQ(frame.Shown().size(), 1U);
}

// Progress is (step + 2) x 100 / (count + 2), truncated, and is posted as lParam to the main
// frame. A count of 0 or -2, or a body too short for the two words, posts nothing.
TEST_F(CommLayerTest, TextReportsPostTheSetupProgress) {
    struct Case {
        Bytes frame;
        std::vector<int64_t> posted;
    };
    const Case cases[] = {
        {TextReport(3, 10), {41}}, // (3 + 2) x 100 / 12 = 41.67
        {TextReport(10, 10), {100}},
        {TextReport(-1, 2), {25}},
        {TextReport(1, 0), {}},                  // no step count
        {TextReport(1, -2), {}},                 // a zero divisor
        {FrameAround(4004, Bytes{1, 0, 2}), {}}, // no room for the two words
    };
    for (const Case& c : cases) {
        Reply(c.frame);
        ui.Pump();
        std::vector<int64_t> posted;
        for (const auto& message : frame.target.MessagesWithId(CMainFrameLink::kMsgAnalyzerSetupProgress)) {
            posted.push_back(message.lParam);
        }
        EXPECT_EQ(posted, c.posted);
        // Cleared after each case so the next sees only its own messages.
        frame.target.Clear();
    }
    // Text reports leave the controller alone and stamp no command code.
    EXPECT_TRUE(controller.Calls().empty());
    EXPECT_EQ(layer->GetLastCommandCode(), -1);

    // A closing frame is sent no progress at all.
    frame.closing = true;
    Reply(TextReport(3, 10));
    ui.Pump();
    EXPECT_TRUE(frame.target.Messages().empty());
}

// Registers a message text under a code in the system message manager and removes it on
// destruction. Copying is deleted so the code is removed exactly once.
class RegisteredMessage {
public:
    RegisteredMessage(int32_t code, const std::string& text) : m_code(code) {
        GetSystemMessageManager().Insert(std::make_unique<QSystemMessage>(text, code));
    }
    ~RegisteredMessage() { GetSystemMessageManager().Remove(m_code); }
    RegisteredMessage(const RegisteredMessage&) = delete;
    RegisteredMessage& operator=(const RegisteredMessage&) = delete;

private:
    int32_t m_code;
};

TEST_F(CommLayerTest, ScanErrorReplyPromptsItsRegisteredTextAndEndsTheWorkflow) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall install(prompt);
    RegisteredMessage registered(4711, "The probe array did not answer.");
    LogCapture log;

    // A registered code is prompted as a warning with its text, and the controller is set to state
    // 12 and told to end the workflow.
    Reply(QScanCommandError(4711));
    ASSERT_EQ(prompt->Requests().size(), 1U);
    EXPECT_EQ(prompt->Requests()[0].text, "The probe array did not answer.");
    EXPECT_EQ(prompt->Requests()[0].caption, "ERROR ");
    EXPECT_EQ(prompt->Requests()[0].icon, PromptIcon::Warning);
    EXPECT_EQ(controller.Calls(), (std::vector<std::string>{"State 12", "EndWorkflow 0"}));
    EXPECT_TRUE(log.Has("Get the scan error packet(4711). "));

    // An unregistered code brings no prompt, but the state change and workflow end happen again.
    Reply(QScanCommandError(4712));
    EXPECT_EQ(prompt->Requests().size(), 1U);
    EXPECT_EQ(controller.Calls(),
              (std::vector<std::string>{"State 12", "EndWorkflow 0", "State 12", "EndWorkflow 0"}));
}

// ---- identification ----

TEST_F(CommLayerTest, IdentificationIsMatchedAgainstTheTableInItsOrder) {
    struct Case {
        std::string text;
        int32_t analyzerId; // 0: no match
        int32_t driverId;
    };
    const Case cases[] = {
        // "FSV" (row 29) comes before "FSV4" (row 31): the shorter key wins by its place.
        {"Rohde&Schwarz,FSV4-13,101234/013,3.40", 84, 38},
        {"Keysight Technologies,N9020B,MY5712,A.26.05", 77, 54},
        // "DSA" (row 2) and "RSA" (row 1): the first row wins, whichever key comes first in the text.
        {"Tektronix,DSA-RSA 306B,B0101,1.0", 99, 53},
        {"Null,Null,Null,Null", 900, 900},
        {"ACME Instruments,XYZ-1,0,1.0", 0, 0},
    };
    // Each case resets the analyser flags, status text and queue, replies with one identification
    // text, and checks the calls, the instrument info and the frame's messages.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        CInstrumentInfo& instruments = GetInstrumentInfo();
        instruments.SetAnalyzerQueryPending(true);
        instruments.SetAnalyzerDriverSet(false);
        instruments.SetStatusText("before");
        // Counting calls beforehand lets each case look only at what its own reply brought.
        layer->ClearCommandQueue();
        const std::size_t callsBefore = controller.Calls().size();

        Reply(CQueryAnalyzerIDCommand(c.text));
        ui.Pump();
        EXPECT_EQ(layer->GetLastAnalyzerID(), c.text);
        EXPECT_EQ(instruments.GetAnalyzerIdentityText(), c.text);
        EXPECT_TRUE(log.Has("Queried Analyzer ID String = " + c.text + " "));
        if (c.analyzerId != 0) {
            // Code 4 was queued with both ids and signalled: the worker serves it beside the reply.
            ASSERT_TRUE(controller.WaitForCalls(callsBefore + 3));
            const std::vector<std::string> all = controller.Calls();
            std::vector<std::string> calls(all.begin() + static_cast<std::ptrdiff_t>(callsBefore), all.end());
            // The worker's driver call and the reply's own calls can interleave in any order, so
            // they are compared sorted.
            std::sort(calls.begin(), calls.end());
            EXPECT_EQ(calls,
                      (std::vector<std::string>{
                          "ManualDriver " + std::to_string(c.analyzerId),
                          "SetSpectrumAnalyzerDriver " + std::to_string(c.driverId) + " 0", "State 2"}));
            EXPECT_TRUE(log.Has("Matched AnalyzerID = " + std::to_string(c.analyzerId) +
                                ";  AnalyzerDriverID = " + std::to_string(c.driverId)));
            EXPECT_TRUE(instruments.IsAnalyzerDriverSet());
            EXPECT_FALSE(instruments.IsAnalyzerQueryPending());
            // A match leaves the status text as it was.
            EXPECT_EQ(instruments.GetStatusText(), "before");
            EXPECT_EQ(frame.target.MessagesWithId(CMainFrameLink::kMsgAnalyzerConnected).size(), 1U);
        } else {
            EXPECT_TRUE(
                log.Has("No matched analyzer can be found in the pool. No support for this analyzer."));
            EXPECT_FALSE(instruments.IsAnalyzerDriverSet());
            EXPECT_TRUE(instruments.IsAnalyzerQueryPending());
            // No match clears the status text and posts that change, sends manual driver -1 and
            // state 0 to the controller, and queues no step.
            EXPECT_EQ(instruments.GetStatusText(), "");
            const std::vector<std::string> all = controller.Calls();
            const std::vector<std::string> calls(all.begin() + static_cast<std::ptrdiff_t>(callsBefore),
                                                 all.end());
            EXPECT_EQ(calls, (std::vector<std::string>{"ManualDriver -1", "State 0"}));
            EXPECT_EQ(frame.target.MessagesWithId(CMainFrameLink::kMsgStatusTextChanged).size(), 1U);
            EXPECT_TRUE(layer->IsCommandQueueEmpty());
        }
        frame.target.Clear();
    }
}

// An empty identification is logged as NULL, marks the analyser neither connected nor pending,
// sets state 0 and queues nothing.
TEST_F(CommLayerTest, EmptyIdentificationClearsTheAnalyserFlags) {
    LogCapture log;
    CInstrumentInfo& instruments = GetInstrumentInfo();
    instruments.SetAnalyzerConnected(true);
    instruments.SetAnalyzerQueryPending(true);
    Reply(CQueryAnalyzerIDCommand(""));
    EXPECT_FALSE(instruments.IsAnalyzerConnected());
    EXPECT_FALSE(instruments.IsAnalyzerQueryPending());
    EXPECT_EQ(controller.Calls(), (std::vector<std::string>{"State 0"}));
    EXPECT_TRUE(log.Has("Queried Analyzer ID String = NULL. "));
    EXPECT_TRUE(layer->IsCommandQueueEmpty());
}

// ---- data dispatch ----

TEST_F(CommLayerTest, DispatchQueuesOneContainerPerPacketInItsSlot) {
    // Each packet becomes one container queued in arrival order, and the data event is set.
    LogCapture log;
    layer->HandleDataPacket(std::make_unique<QSpectralScan>());
    layer->HandleDataPacket(std::make_unique<QMeasuredFrequencyData>());
    layer->HandleDataPacket(std::make_unique<QTerminator>(99998));
    layer->HandleDataPacket(std::make_unique<QTerminator>(10000));
    // Id 104 yields a packet of no known kind; it still gets a container, with neither a spectral
    // scan nor a terminator set.
    layer->HandleDataPacket(QPacketFactory().CreateDataPacket(104));
    EXPECT_TRUE(layer->GetDataEvent().IsSet());
    EXPECT_EQ(layer->GetTransportQueueLength(), 5U);

    auto first = layer->PopTransportContainer();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->GetSpectralScan(), nullptr);
    EXPECT_NE(layer->PopTransportContainer()->GetMeasuredFrequencyData(), nullptr);
    EXPECT_EQ(layer->PopTransportContainer()->GetTerminator()->GetErrorCode(), 99998);
    EXPECT_NE(layer->PopTransportContainer()->GetTerminator(), nullptr);
    auto unknown = layer->PopTransportContainer();
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->GetSpectralScan(), nullptr);
    EXPECT_EQ(unknown->GetTerminator(), nullptr);
    EXPECT_EQ(layer->PopTransportContainer(), nullptr);

    // The log shows the 99998 terminator as -2, while its container keeps 99998.
    EXPECT_TRUE(log.Has("Get the terminator packet(-2). The scan has failed."));
    EXPECT_TRUE(log.Has("Get the terminator packet(10000). The scan has failed."));
    EXPECT_TRUE(log.Has("Get the unknown packet."));

    layer->HandleDataPacket(std::make_unique<QSpectralScan>());
    // Clearing drops the queued containers, including the one just handed in.
    layer->ClearTransportQueue();
    EXPECT_EQ(layer->PopTransportContainer(), nullptr);
}

// The end record's log line says how the run ended: the engine ends a stopped run as a finished one,
// so the user's Stop and the workflow's end are the client's own to tell.
TEST_F(CommLayerTest, TheEndRecordsLogLineSaysHowTheRunEnded) {
    struct Row {
        const char* ending;
        int32_t value;
        std::string reason;
        bool stopRequested;
        bool workflowEnded;
        const char* line;
    };
    const Row rows[] = {
        {"completed", 0, {}, false, false, "Get the terminator packet(0). The scan has completed."},
        {"stopped by the user", 0, {}, true, false, "Get the terminator packet(0). The scan was stopped."},
        {"cancelled at the analyser's question",
         702,
         {},
         true,
         false,
         "Get the terminator packet(702). The scan was stopped at the question whether to keep waiting for "
         "the analyzer."},
        {"failed with a reason", 700, "Analyzer: the trace was not read.", false, false,
         "Get the terminator packet(700). The scan has failed: Analyzer: the trace was not read."},
        {"failed with a reason while a stop was on its way", 700, "Analyzer: the sweep failed.", true, false,
         "Get the terminator packet(700). The scan has failed: Analyzer: the sweep failed."},
        {"the scanner did not switch",
         507,
         {},
         false,
         false,
         "Get the terminator packet(507). The scan has failed: Scanner: the scanner could not switch to a "
         "probe cell."},
        {"ended by a disconnect",
         0,
         {},
         true,
         true,
         "Get the terminator packet(0). The scan was ended as the connection to the scan engine was closed."},
    };
    // Each row sets the fake's stop and workflow flags, hands in one end record and expects
    // exactly one log line. Value 0 reads as completed, stopped or ended by a disconnect,
    // depending on those two flags alone.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ending);
        LogCapture log;
        controller.stopRequested.store(row.stopRequested);
        controller.workflowEnded.store(row.workflowEnded);
        layer->HandleDataPacket(std::make_unique<QTerminator>(row.value, row.reason));
        EXPECT_EQ(log.Lines(), std::vector<std::string>{row.line});
        // The container keeps the value whatever the log line said.
        EXPECT_EQ(layer->PopTransportContainer()->GetTerminator()->GetErrorCode(), row.value);
    }
    // Puts the shared flags back as they were before the loop.
    controller.stopRequested.store(false);
    controller.workflowEnded.store(false);
}

TEST_F(CommLayerTest, ProgressIndicatorsGoToTheControllerAndScanErrorsToAPrompt) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall install(prompt);
    RegisteredMessage registered(5150, "The analyser lost its reference.");

    // Sent from another thread: the indicator reaches the controller only through the UI thread's
    // queue, which is pumped before the sender is joined.
    std::thread sender([&] { layer->HandleDataPacket(std::make_unique<QScanProgressIndicator>()); });
    ASSERT_TRUE(Eventually([&] { return ui.GetPendingCount() == 1; }));
    ui.Pump();
    sender.join();
    EXPECT_EQ(controller.ProgressIndicators(), 1U);
    // An indicator sends nothing to the main frame.
    EXPECT_EQ(frame.target.Messages().size(), 0U);

    layer->HandleDataPacket(std::make_unique<QScanError>(5150));
    layer->HandleDataPacket(std::make_unique<QScanError>(5151));
    // A registered scan error shows its text, an unregistered one a fixed fallback; the caption
    // here has two trailing spaces, against one for the command error.
    EXPECT_EQ(prompt->Texts(),
              (std::vector<std::string>{"The analyser lost its reference.", "Unknown scan error !"}));
    EXPECT_EQ(prompt->Requests()[1].caption, "ERROR  ");
    // Scan errors and indicators queue no container.
    EXPECT_EQ(layer->GetTransportQueueLength(), 0U);
}

} // namespace
} // namespace orv
