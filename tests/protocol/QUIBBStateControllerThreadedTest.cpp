/*
 * Drives QUIBBStateController from several threads and checks the commands it writes, the state it
 * ends in, the boxes it asks, the log and the main frame's lines. A recording subclass logs which
 * overridable steps and acknowledgements run and skips their base behaviour. The real controller
 * is wired to a QCommLayer whose command thread reads frames from a CTransferPipe and dispatches
 * acknowledgements back to it. Tests set the state by hand, call acknowledgement handlers directly
 * or write encoded replies into the pipe, then poll with Eventually because replies are served off
 * the test thread. Some tests replace the scripted pipe with a full CEngineObjects or an SCPI
 * simulator process, and shared global registries are filled and emptied within each test.
 */
#include "protocol/QUIBBStateController.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CInstrumentInfo.h"
#include "core/QManagers.h"
#include "core/QScannerContext.h"
#include "engine/CDeviceManager.h"
#include "engine/CEngineDevices.h"
#include "engine/CEngineObjects.h"
#include "engine/CTransferPipe.h"
#include "engine/RunScan.h"
#include "platform/clock/FakeClock.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/ScriptedPrompt.h"
#include "platform/ui/WaitCursor.h"
#include "protocol/QCommLayer.h"
#include "protocol/QScanEngineLinkOverController.h"
#include "protocol/channels/thrdCommandSocketThread.h"
#include "protocol/packets/QQueryScanHeadCommand.h"
#include "protocol/packets/QResetSpectrumAnalyzerCommand.h"
#include "protocol/packets/QScanCommandError.h"
#include "protocol/packets/QScanningEngineVersionCheckCommand.h"
#include "protocol/packets/QSetSpectrumAnalyzerDriverCommand.h"
#include "protocol/packets/QStopCommand.h"
#include "scandata/scans/QScanProgressIndicator.h"
#include "tests/engine/support/EngineLinkFixture.h"
#include "tests/engine/support/EngineTestScopes.h"
#include "tests/platform/support/Eventually.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/protocol/support/CommLayerFakes.h"
#include "tests/protocol/support/PacketBytes.h"
#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <functional>
#include <optional>
#include <thread>

namespace orv {
namespace {

using packettest::Bytes;
using packettest::FrameOf;
using test::Eventually;
using test::FakeMainFrame;
using test::LogCapture;

// The controller with the run's steps recorded (the run completes the class).
class RecordingController final : public QUIBBStateController {
public:
    using QUIBBStateController::QUIBBStateController;

    // Returns a copy taken under the lock, so a test can inspect it while the UI pump, the command
    // thread or the queue worker keeps recording.
    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(m_callLock);
        return m_calls;
    }
    // What RunNode reports. A test sets it to false between a run's version query and its answer,
    // and the controller then empties the command queue instead of detecting the scanner.
    bool runNodeAnswer = true;

    // The send overrides record the step and its flag instead of writing a command. A Stop the
    // queue's worker serves therefore shows up in Calls as "SendStop 1", never as a frame in the
    // pipe.
    void SendSetupScan(uint8_t flag) override { Record("SendSetupScan " + std::to_string(flag)); }
    void SendGo(uint8_t flag) override { Record("SendGo " + std::to_string(flag)); }
    void SendStop(uint8_t flag) override { Record("SendStop " + std::to_string(flag)); }
    // These acknowledgement overrides record a label and do not call the base class, so such
    // acknowledgements leave the controller's state as the test set it.
    void SetupScanCommandAck(QSetupScanCommand& /*reply*/) override { Record("Ack 1"); }
    void GoCommandAck(QGoCommand& /*reply*/) override { Record("Ack 2"); }
    void StopCommandAck(QStopCommand& /*reply*/) override { Record("Ack 3"); }
    void CalibrateCommandAck(QCalibrateSpectrumAnalyzerCommand& /*reply*/) override { Record("Ack 6"); }
    void ResetCommandAck(QResetSpectrumAnalyzerCommand& /*reply*/) override { Record("Ack 7"); }
    void CalibrationStopCommandAck(QStopCalibrationCommand& /*reply*/) override { Record("Ack 9"); }

protected:
    // The version acknowledgement of a run calls this; outside a run it is not called, which keeps
    // Calls empty in those tests.
    bool RunNode() override {
        Record("RunNode");
        return runNodeAnswer;
    }
    // Counts as a pass sent and reports success without queueing anything. A scanner answer in a
    // run that may go on reaches it.
    bool SendNextPass() override {
        Record("SendNextPass");
        return true;
    }
    void ScanFinished() override { Record("ScanFinished"); }
    // A null packet is recorded with -1 in place of its count. For example, a packet with m_Done 7
    // and code 0 records "ShowScanProgress 7 0".
    void ShowScanProgress(std::unique_ptr<QScanProgressIndicator> packet, int64_t code) override {
        Record("ShowScanProgress " + std::to_string(packet != nullptr ? packet->m_Done : -1) + " " +
               std::to_string(code));
    }

private:
    // Overrides run on the UI pump, the command thread and the worker, so each append takes the
    // lock.
    void Record(std::string call) {
        std::lock_guard<std::mutex> lock(m_callLock);
        m_calls.push_back(std::move(call));
    }
    // Declared mutable so the const Calls can lock it.
    mutable std::mutex m_callLock;
    std::vector<std::string> m_calls;
};

// The controller and its layer wired to each other, to the frame and to the engine's command pipe.
void WireControllerToLayer(QUIBBStateController& controller, FakeMainFrame& frame, QCommLayer& layer,
                           CTransferPipe& commandPipe) {
    // The instrument info's analyser table is global, and it is built before anything is wired so
    // each test starts from a filled table.
    GetInstrumentInfo().BuildSupportedAnalyzerTable();
    // The wiring goes both ways. The controller sends through the layer, and the layer dispatches
    // replies and frame updates back. Only the command pipe is set, so no data channel exists
    // here.
    controller.SetMainFrame(&frame);
    controller.AttachCommLayer(&layer);
    layer.SetStateController(&controller);
    layer.SetMainFrame(&frame);
    layer.SetCommandTransferPipe(&commandPipe);
}

// A controller tied to a layer whose command pipe has nothing on the engine side. Tests read what
// was written and call the acknowledgements themselves.
class ControllerTest : public ::testing::Test {
protected:
    // This runs in the constructor body, after every member is built in declaration order, so the
    // frame, pipe and layer all exist when they are linked.
    ControllerTest() { WireControllerToLayer(controller, frame, *layer, commandPipe); }
    // The layer is destroyed in the destructor's body, before any member goes. Its command thread
    // therefore cannot dispatch into a controller or frame being torn down.
    ~ControllerTest() override { layer.reset(); }

    // What the controller wrote to the engine, cut into frames.
    std::vector<test::ReplyFrame> Sent() {
        // Reads all the pipe's client side holds, up to its queue size, in one call. The read
        // consumes the bytes, so a later call sees only newer frames, and calling it just to
        // discard earlier frames is common here.
        std::vector<test::ReplyFrame> frames;
        Bytes bytes(CTransferPipe::kQueueBytes);
        const std::size_t n = commandPipe.ReadFromClient(bytes.data(), bytes.size());
        std::size_t at = 0;
        // Each frame is a 9-byte header followed by its payload. A header with size 4 means the
        // next frame starts 13 bytes on. Fewer than 9 remaining bytes end the loop.
        while (at + 9 <= n) {
            uint16_t id = 0;
            uint32_t size = 0;
            // The id is 2 bytes at offset 3 and the size is 4 bytes at offset 5. memcpy copies
            // them into the integers in host byte order without an unaligned read.
            std::memcpy(&id, &bytes[at + 3], 2);
            std::memcpy(&size, &bytes[at + 5], 4);
            frames.push_back({id, Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at + 9),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(at + 9 + size))});
            at += 9 + size;
        }
        return frames;
    }
    // What the controller wrote once `count` frames are there (bounded): a step on the command
    // thread shows its state before its frame is written.
    std::vector<test::ReplyFrame> SentOnce(std::size_t count) {
        // Frames gather across polls, because each Sent consumes what it read. If the bound
        // expires first, the shorter list is returned, so callers assert the size themselves.
        std::vector<test::ReplyFrame> frames;
        // Eventually's result is ignored here; the size check is left to the caller.
        Eventually([&] {
            for (test::ReplyFrame& frame : Sent()) {
                frames.push_back(std::move(frame));
            }
            return frames.size() >= count;
        });
        return frames;
    }
    // A failed ASSERT in this helper returns only from Connect, and the calling test goes on after
    // recording the failure.
    void Connect() { ASSERT_TRUE(controller.CreateDriverConnection()); }

    // Member order matters. The prompt is installed before anything can ask, and the UI thread
    // exists before the frame and controller that post to it.
    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall promptInstall{prompt};
    LogCapture log;
    MessageThread ui;
    FakeMainFrame frame{ui};
    CTransferPipe commandPipe;
    // The controller takes the UI thread it posts notifications to. Constructing it makes it the
    // instance GetInstance returns.
    RecordingController controller{ui};
    std::unique_ptr<QCommLayer> layer = std::make_unique<QCommLayer>();
};

TEST_F(ControllerTest, IsTheInstanceAndAllowsCommandsByState) {
    // Constructing the fixture's controller made it the global instance.
    EXPECT_EQ(QUIBBStateController::GetInstance(), &controller);
    // The loop encodes the rule. Command 0 is allowed only in state 0, command 1 in every state
    // but 0, command 3 only in state 12, commands 2 and 4 to 9 only in state 2, and command 10
    // never. For example, state 2 with command 3 is refused.
    for (int32_t state = 0; state <= 15; ++state) {
        controller.SetState(state);
        for (uint32_t command = 0; command <= 10; ++command) {
            bool expected = false;
            if (command == 0) {
                expected = state == 0;
            } else if (command == 1) {
                expected = state != 0;
            } else if (command == 3) {
                expected = state == 12;
            } else if (command <= 9) {
                expected = state == 2;
            }
            EXPECT_EQ(controller.IsCommandAllowed(command), expected)
                << "state " << state << " command " << command;
        }
    }
    // The link answers both queries from the controller's current state, so changing that state
    // changes its answers.
    QScanEngineLinkOverController link(*layer, controller);
    controller.SetState(2);
    EXPECT_TRUE(link.IsCommandAllowed(2));
    EXPECT_EQ(link.GetWorkflowState(), 2);
    controller.SetState(12);
    EXPECT_FALSE(link.IsCommandAllowed(2));
    EXPECT_EQ(link.GetWorkflowState(), 12);
}

std::size_t CountOf(const std::vector<std::string>& calls, const std::string& call) {
    // Counts exact matches only, so "SendStop 1" does not match "SendStop 0".
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

// No fixture here. The fake clock is installed so that pauses are recorded instead of slept, and
// the controller has no frame or pipe.
TEST(ControllerWorkflow, EndWorkflowByState) {
    FakeClock clock;
    ScopedClockInstall install(clock);
    LogCapture log;
    MessageThread ui;
    RecordingController controller(ui);
    QCommLayer layer;
    layer.SetStateController(&controller);
    controller.AttachCommLayer(&layer);
    // The state before EndWorkflow, the state after it, whether the command channel is reset, and
    // whether a Stop is queued.
    struct Case {
        int32_t state;
        int32_t ends;
        bool channelsReset;
        bool stopSent;
    };
    // States 0 and 15 are left as they are with the channel up; 7 stays 7; 13 and 14 end at 15;
    // every other state listed ends at 0. Only 12 also queues a Stop.
    const Case cases[] = {
        {0, 0, false, false},  {15, 15, false, false}, {1, 0, true, false}, {2, 0, true, false},
        {3, 0, true, false},   {8, 0, true, false},    {7, 7, true, false}, {13, 15, true, false},
        {14, 15, true, false}, {12, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Each case starts from a running command channel, because the previous case ended with a
        // reset.
        ASSERT_TRUE(layer.StartCommandChannel());
        // Recorded calls accumulate across cases, so the Stop check compares against this
        // baseline.
        const std::size_t stopsBefore = CountOf(controller.Calls(), "SendStop 1");
        // The pauses are cleared so that the 500 ms check sees only this case's pauses.
        clock.ClearPauses();
        controller.SetState(c.state);
        controller.EndWorkflow(0);
        EXPECT_EQ(controller.GetState(), c.ends);
        EXPECT_EQ(layer.IsCommandChannelUp(), !c.channelsReset);
        // The Stop is served asynchronously by the queue's worker, so the test polls for its
        // record instead of checking at once.
        if (c.stopSent) {
            // Queued with flag 1 and signalled: the worker serves it.
            ASSERT_TRUE(
                Eventually([&] { return CountOf(controller.Calls(), "SendStop 1") == stopsBefore + 1; }));
            EXPECT_TRUE(log.Has("Trying to stop the scan by sending down the 'Stop' command."));
            const auto pauses = clock.Pauses();
            // The end of the workflow waits 500 ms on the clock after queueing the Stop, and the
            // fake clock only records that wait.
            EXPECT_NE(std::find(pauses.begin(), pauses.end(), std::chrono::milliseconds(500)), pauses.end());
        }
        layer.ResetChannels();
    }
    // Across all ten cases exactly one Stop went, which shows that only state 12 queues one.
    EXPECT_EQ(CountOf(controller.Calls(), "SendStop 1"), 1U);
}

// A disconnect during the set-up tells the engine to stop it while the channel is still there, so
// that its wait for the analyser does not hold the next connection's commands; in other states no
// stop goes.
TEST_F(ControllerTest, EndingTheWorkflowDuringASetUpSendsTheEngineAStop) {
    // stops is the number of frames with id 3 (Stop) expected in the pipe after EndWorkflow, and
    // ends is the state it leaves.
    struct Row {
        int32_t state;
        // The user pressed Stop first: the set-up's own stop waits in the queue (recorded here, never
        // sent), and the end of the workflow must not leave the engine without one.
        bool stoppedFirst;
        std::ptrdiff_t stops;
        int32_t ends;
    };
    // A set-up ended without a Stop, a set-up whose user Stop is already queued, and Ready, which
    // sends none.
    for (const Row& row : {Row{QUIBBStateController::kSettingUp, false, 1, QUIBBStateController::kIdle},
                           Row{QUIBBStateController::kSettingUp, true, 1, QUIBBStateController::kStopped},
                           Row{QUIBBStateController::kReady, false, 0, QUIBBStateController::kIdle}}) {
        const auto [state, stoppedFirst, stops, ends] = row;
        SCOPED_TRACE(std::to_string(state) + (stoppedFirst ? " stopped first" : ""));
        // Each row connects again, because the previous row's EndWorkflow left the command channel
        // down, as its last check shows.
        Connect();
        controller.SetState(state);
        if (stoppedFirst) {
            // StopScan during the set-up moves to Stopping and queues a Stop. The worker's
            // SendStop is the recording override, so no frame is written for it. The one Stop
            // frame counted below comes from EndWorkflow.
            ASSERT_TRUE(controller.StopScan());
            ASSERT_EQ(controller.GetState(), QUIBBStateController::kStopping);
            ASSERT_TRUE(Eventually([&] { return CountOf(controller.Calls(), "SendStop 1") == 1; }));
        }
        controller.EndWorkflow(0);
        // Reading consumes the frames, so the next row counts only its own.
        const std::vector<test::ReplyFrame> sent = Sent();
        EXPECT_EQ(
            std::count_if(sent.begin(), sent.end(), [](const test::ReplyFrame& f) { return f.id == 3; }),
            stops);
        EXPECT_EQ(controller.GetState(), ends);
        EXPECT_FALSE(layer->IsCommandChannelUp());
    }
}

TEST_F(ControllerTest, ScanErrorMessagesShowTheirText) {
    // Registers a message for code 4714, so that this code's box shows the registered text instead
    // of the generic one.
    GetSystemMessageManager().Insert(std::make_unique<QSystemMessage>("The scanner lost a probe.", 4714));
    // A case gives an error code, the boxes it should show, the reason passed with it, lines
    // logged beforehand, and an error code when the global one differs from the code.
    struct Case {
        int32_t code;
        std::vector<std::string> shown;
        // The reason the scan's end carried.
        std::string reason = {};
        // What was logged meanwhile (an analyser line of another step is no reason).
        std::vector<std::string> logged = {};
        // The error the run ends with (a Cancel at the analyser's question is none).
        std::optional<int32_t> error = std::nullopt;
    };
    const std::string cut = "Spectrum analyzer: the trace is not a block of known length.";
    // Code 0 shows nothing. The registered code shows its text. Other failures show the Error#308
    // line plus the passed reason, and nothing from the log. A cancel shows nothing and leaves
    // error 0. Code 5000 shows an empty box, and 12000 shows none.
    const Case cases[] = {
        {0, {}},
        {4714, {"The scanner lost a probe."}},
        // The reason is the failed step's, as the scan's end carried it.
        {700,
         {" Error#308: occurred while performing the scan.\n\n" + cut},
         cut,
         {"Spectrum analyzer: the reply ':Trace? trace1;' is still owed."}},
        // A cell the scanner could not switch to names the scanner, whatever the analyser logged.
        {static_cast<int32_t>(RunScan::kStatusCellSwitchFailed),
         {std::string(" Error#308: occurred while performing the scan.\n\n") +
          RunScan::kCellSwitchFailureReason},
         RunScan::kCellSwitchFailureReason,
         {cut}},
        // A failure with no reason shows none, not a line the log holds.
        {999, {" Error#308: occurred while performing the scan."}, "", {cut}},
        // The user's Cancel at the analyser's question ends the run as a Stop: no box, no error.
        {static_cast<int32_t>(RunScan::kStatusCancelled), {}, "", {}, 0},
        {5000, {""}},
        {12000, {}},
    };
    // Prompt requests accumulate over the cases, so this index marks where the current case's
    // boxes begin.
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each case starts from state 12, and every case, cancel included, leaves state 13.
        controller.SetState(12);
        // These lines are logged before the error, so the check can show that they are not taken
        // as its reason.
        for (const std::string& line : c.logged) {
            AddInformationMessage(1, line);
        }
        // SendScanError posts its box to the UI thread, so the pump below is needed before the
        // prompt has seen it.
        controller.SendScanError(c.code, c.reason);
        ui.Pump();
        EXPECT_EQ(controller.GetState(), 13);
        // The global error is the case's code unless the case names another. For the cancel this
        // is 0.
        EXPECT_EQ(QUIBBStateController::GetGlobalScanErrorCode(), c.error.value_or(c.code));
        const std::vector<PromptRequest> requests = prompt->Requests();
        std::vector<std::string> shown;
        for (std::size_t i = before; i < requests.size(); ++i) {
            shown.push_back(requests[i].text);
            EXPECT_EQ(requests[i].caption, "Error ");
            EXPECT_EQ(requests[i].icon, PromptIcon::Warning);
        }
        before = requests.size();
        EXPECT_EQ(shown, c.shown);
    }
    // The message manager is global, so the code is removed again for later tests.
    GetSystemMessageManager().Remove(4714);
}

TEST_F(ControllerTest, ProgressMessagesReachTheMainFrameAndTheRun) {
    // 3 of 8 reaches the frame as "Fraction 37.500000", since 3/8 is 0.375, shown as a percentage.
    controller.GetNotificationTarget()->Post(QUIBBStateController::kMsgScanProgress, 3, 8);
    // A status of -3 is shown as "ScanStatus -3". The following status of 0 adds no line, as the
    // expected list shows.
    controller.GetNotificationTarget()->Post(QUIBBStateController::kMsgScanProgress, 1, -3);
    controller.GetNotificationTarget()->Post(QUIBBStateController::kMsgScanProgress, 1, 0);
    // The finish is posted behind the progress messages, so ScanFinished is recorded during the
    // same pump.
    controller.PostScanFinished();
    ui.Pump();
    EXPECT_EQ(frame.Shown(), (std::vector<std::string>{"Fraction 37.500000", "ScanStatus -3"}));

    auto packet = std::make_unique<QScanProgressIndicator>();
    packet->m_Done = 7;
    // The send waits until the UI thread has handled its packet, so it runs on its own thread
    // while this thread pumps.
    std::thread sender([&] { controller.SendScanProgressIndicator(std::move(packet), {}); });
    // The pump waits until the post is pending. Otherwise it could find nothing, and join would
    // block on a send no one serves.
    ASSERT_TRUE(Eventually([&] { return ui.GetPendingCount() == 1; }));
    ui.Pump();
    sender.join();
    // ScanFinished came from the earlier pump; the packet's 7 and code 0 came from this one.
    EXPECT_EQ(controller.Calls(), (std::vector<std::string>{"ScanFinished", "ShowScanProgress 7 0"}));

    // A send the stop ends first frees its packet itself (the sanitizer tree sees a leak otherwise).
    std::stop_source stop;
    // Here the stop is requested while the post is still pending. The send returns without the UI
    // running it, and the pump afterwards records nothing, so two calls remain.
    std::thread stopped([&] {
        controller.SendScanProgressIndicator(std::make_unique<QScanProgressIndicator>(), stop.get_token());
    });
    ASSERT_TRUE(Eventually([&] { return ui.GetPendingCount() == 1; }));
    stop.request_stop();
    stopped.join();
    ui.Pump();
    EXPECT_EQ(controller.Calls().size(), 2U);
}

// EID 12 and firmware 2003004 are fixed. The firmware is shown dotted as 2.3.4, because 2003004 is
// (2·1000+3)·1000+4. The version is packed the same way, so 1002003 reads 1.2.3.
QScanningEngineVersionCheckCommand VersionReply(int32_t status, int32_t version) {
    QScanningEngineVersionCheckCommand reply;
    reply.SetStatus(status);
    reply.SetVersion(version);
    reply.SetAdaptorEid(12);
    reply.SetFirmwareVersion(2003004);
    return reply;
}

TEST_F(ControllerTest, EngineVersionIsDetectedAndShownDotted) {
    Connect();
    // Outside a run the query is written at once, the state becomes 8, and a wait cursor is shown
    // until the answer.
    controller.DetectEngineVersion(0);
    ASSERT_EQ(Sent().size(), 1U);
    EXPECT_EQ(controller.GetState(), 8);
    EXPECT_TRUE(controller.HasWaitCursor());

    // Status 100 with version 1002003 is a readable answer; the log shows it as 1.2.3.
    QScanningEngineVersionCheckCommand reply = VersionReply(100, 1002003);
    controller.ScanningEngineVersionCheckCommandAck(reply);
    EXPECT_FALSE(controller.HasWaitCursor());
    EXPECT_EQ(controller.GetState(), 2);
    // The context's firmware version takes the reply's version field, while its firmware text
    // comes from the reply's firmware field.
    EXPECT_EQ(GetScannerContext().GetFirmwareVersion(), 1002003);
    // The about box reads the scanner's identity as the reply gave it.
    EXPECT_EQ(GetScannerContext().GetAdaptorIdText(), "12");
    EXPECT_EQ(GetScannerContext().GetFirmwareVersionText(), "2.3.4");
    EXPECT_TRUE(log.Has("Get acknowledgement for detecting the scan engine version: 1.2.3,  EID=12,  "
                        "FirmwareVersion=2.3.4"));
    // Outside a run the answer neither prepares a node nor sends a pass.
    EXPECT_TRUE(controller.Calls().empty());

    // Asked for by a run: the run goes on to its scanner's detection, and is not idle (Ready) in
    // between, where a Scan pressed would start a second run. The queue's worker may take the
    // scanner's step as soon as the answer signals it, so only what holds either way is looked at.
    controller.DetectEngineVersion(1);
    // Queues the scanner step as a run would, with run flag 1, so the answer can release it to the
    // worker.
    layer->QueueCommand(QCommLayer::kStepScannerId, 1, 0);
    controller.ScanningEngineVersionCheckCommandAck(reply);
    EXPECT_EQ(controller.Calls(), (std::vector<std::string>{"RunNode"}));
    // The worker may already have taken the scanner step, so either detecting state is accepted.
    EXPECT_TRUE(controller.GetState() == QUIBBStateController::kDetectingEngineVersion ||
                controller.GetState() == QUIBBStateController::kDetectingScanner)
        << controller.GetState();
    // Two frames in all: the version query written above, then the scan head query the worker
    // served.
    const std::vector<test::ReplyFrame> sent = SentOnce(2);
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].id, QScanningEngineVersionCheckCommand().GetTypeID());
    EXPECT_EQ(sent[1].id, QQueryScanHeadCommand().GetTypeID()) << "the run's scanner step was served";
    EXPECT_TRUE(Eventually([&] { return controller.GetState() == QUIBBStateController::kDetectingScanner; }));
}

TEST_F(ControllerTest, ARunWhoseNodeCannotBePreparedEmptiesTheQueueAtTheEnginesVersion) {
    Connect();
    controller.DetectEngineVersion(1);
    // Set after the query and before its answer, so only the answer's RunNode sees false.
    controller.runNodeAnswer = false;
    layer->QueueCommand(QCommLayer::kStepScannerId, 1, 0);
    QScanningEngineVersionCheckCommand reply = VersionReply(100, 1002003);
    controller.ScanningEngineVersionCheckCommandAck(reply);
    EXPECT_EQ(controller.Calls(), (std::vector<std::string>{"RunNode"}));
    // The scanner step queued by the run is dropped, and the controller falls back to Ready (2).
    EXPECT_TRUE(layer->IsCommandQueueEmpty());
    EXPECT_EQ(controller.GetState(), 2);
    const std::vector<test::ReplyFrame> sent = Sent();
    ASSERT_EQ(sent.size(), 1U) << "no scanner detection goes out for a run that ended";
    EXPECT_EQ(sent[0].id, QScanningEngineVersionCheckCommand().GetTypeID());
}

TEST_F(ControllerTest, UnreadableEngineVersionEmptiesTheQueueAndReminds) {
    // Both run flags are checked; each must empty the queue and show the reminder.
    for (uint8_t run : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(run));
        // No connection here, so the detection writes nothing and the waiting state is set by
        // hand.
        controller.SetState(8);
        controller.DetectEngineVersion(run);
        // A queued scanner step shows that the unreadable answer empties the queue.
        layer->QueueCommand(QCommLayer::kStepScannerId, 0, 0);
        // The identity texts are cleared, so the check below can tell whether this reply wrote the
        // EID.
        GetScannerContext().SetIdentityTexts("", "");
        // Version -1 is the unreadable answer; the EID 12 it carries must not be taken.
        QScanningEngineVersionCheckCommand reply = VersionReply(100, -1);
        controller.ScanningEngineVersionCheckCommandAck(reply);
        EXPECT_EQ(GetScannerContext().GetAdaptorIdText(), "") << "an unreadable version names no scanner";
        EXPECT_TRUE(layer->IsCommandQueueEmpty());
        ASSERT_FALSE(prompt->Requests().empty());
        EXPECT_EQ(prompt->Requests().back().text,
                  "There are errors when reading the scanner's version. Please try again!");
        EXPECT_EQ(prompt->Requests().back().caption, "Reminder ");
        // Outside a run the frame gets a status line; in a run the state returns to Ready.
        if (run == 0) {
            EXPECT_EQ(frame.Shown().back(), "StatusText 'Failed in reading the scanner's version.'");
        } else {
            EXPECT_EQ(controller.GetState(), 2);
        }
    }
    // Neither flag prepared a node or sent a pass.
    EXPECT_TRUE(controller.Calls().empty());
}

// Registers scan heads 255 and 256 ("Virtual Head") in the global manager for a scope and removes
// both at its end. Copying is deleted so each removal runs once.
class ScanHeads {
public:
    ScanHeads() {
        auto& heads = GetScanHeadInfoManager();
        heads.Insert(std::make_unique<QScanHeadInfo>("Head255", 255, 10.0F, 1500.0F, 29, 42, 0, 0, 100U));
        heads.Insert(std::make_unique<QScanHeadInfo>("Virtual Head", 256, 10.0F, 1500.0F, 2, 2, 0, 0, 100U));
    }
    ~ScanHeads() {
        GetScanHeadInfoManager().Remove(255);
        GetScanHeadInfoManager().Remove(256);
    }
    ScanHeads(const ScanHeads&) = delete;
    ScanHeads& operator=(const ScanHeads&) = delete;
};

TEST_F(ControllerTest, ConnectAfterALetGoConnectionDetectsTheEngineAndScanHeadAgainUntilReady) {
    ScanHeads heads;
    // Marks the analyser driver as set, as the other scanner tests do before a detection.
    GetInstrumentInfo().SetAnalyzerDriverSet(true);
    Connect();
    controller.DetectEngineVersion(0);
    ASSERT_TRUE(controller.HasWaitCursor());
    // Discards the version query written above.
    Sent();
    // Let go while a step waited: no reply comes over reset channels, so its cursor goes too.
    controller.DestroyDriverConnection();
    EXPECT_EQ(controller.GetState(), QUIBBStateController::kIdle);
    EXPECT_FALSE(controller.HasWaitCursor());

    // ConnectAndDetect queues the version step, which the worker serves, so the state and frame
    // are polled.
    ASSERT_TRUE(controller.ConnectAndDetect());
    ASSERT_TRUE(
        Eventually([&] { return controller.GetState() == QUIBBStateController::kDetectingEngineVersion; }));
    std::vector<test::ReplyFrame> sent = SentOnce(1);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].id, QScanningEngineVersionCheckCommand().GetTypeID());
    QScanningEngineVersionCheckCommand version = VersionReply(100, 1002003);
    controller.ScanningEngineVersionCheckCommandAck(version);
    // The scan head is asked next, and its answer leaves the controller Ready with no cursor.
    ASSERT_TRUE(Eventually([&] { return controller.GetState() == QUIBBStateController::kDetectingScanner; }));
    sent = SentOnce(1);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].id, QQueryScanHeadCommand().GetTypeID());
    QQueryScanHeadCommand head;
    head.SetScanHeadId(255);
    controller.QueryScanHeadCommandAck(head);
    // A known head answered outside a run leaves Ready with no cursor.
    EXPECT_EQ(controller.GetState(), QUIBBStateController::kReady);
    EXPECT_FALSE(controller.HasWaitCursor());
}

TEST_F(ControllerTest, ScannerDetectionByTheIdTheEngineAnswers) {
    ScanHeads heads;
    // The head id the engine answers, the detection's run flag, the scripted prompt answers, and
    // the expected boxes, state, new calls and whether a head is kept.
    struct Case {
        const char* name;
        int32_t id;
        uint8_t run;
        std::vector<PromptAnswer> answers;
        std::vector<std::string> prompts;
        int32_t state;
        std::vector<std::string> calls;
        bool headKept;
    };
    const std::string unknown = "Error#365: Unknown scanner module detected.  Using \"Unchecked\" scanner "
                                "module.Would you like to continue "
                                "the scan?";
    // 255 is known: Ready alone, or a next pass in a run. 4242 is unknown and asks; Yes goes on,
    // No falls back without a head. 0 is Generic, 256 is Virtual and warns but keeps its head, and
    // -1 reports no module.
    const Case cases[] = {
        {"known", 255, 0, {}, {}, 2, {}, true},
        {"known in a run", 255, 1, {}, {}, 7, {"SendNextPass"}, true},
        {"unknown, Yes", 4242, 1, {PromptAnswer::Yes}, {unknown}, 7, {"SendNextPass"}, true},
        {"unknown, No", 4242, 1, {PromptAnswer::No}, {unknown}, 2, {}, false},
        {"Generic", 0, 1, {}, {"No correct scanner ID is detected."}, 2, {}, false},
        {"Virtual", 256, 0, {}, {"Error#365: Unknown scanner module detected.  Using "}, 2, {}, true},
        {"none in a run", -1, 1, {}, {"No scanner module is currently attached."}, 2, {}, false},
    };
    GetInstrumentInfo().SetAnalyzerDriverSet(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh prompt per case, scoped over the fixture's, makes Texts hold only this case's
        // boxes.
        auto casePrompt = std::make_shared<ScriptedPrompt>();
        for (PromptAnswer answer : c.answers) {
            casePrompt->Script(answer);
        }
        ScopedPromptInstall scoped(casePrompt);
        // Calls accumulate across cases, so only the ones after this mark are compared.
        const std::size_t callsBefore = controller.Calls().size();
        // With no connection the detection writes nothing and leaves state 0. The answer is then
        // judged in state 7, set by hand, and carries the run flag given here.
        controller.SetState(0);
        controller.DetectScannerId(c.run);
        controller.SetState(7);
        QQueryScanHeadCommand reply;
        reply.SetScanHeadId(c.id);
        controller.QueryScanHeadCommandAck(reply);
        EXPECT_EQ(casePrompt->Texts(), c.prompts);
        EXPECT_EQ(controller.GetState(), c.state);
        const auto all = controller.Calls();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(callsBefore), all.end()),
                  c.calls);
        // The frame gets the answered id in every case, known or not.
        EXPECT_EQ(frame.GetScannerId(), c.id);
        // A head the registry knows is the one in use for everything that names it.
        if (c.id == 255) {
            EXPECT_EQ(GetScannerContext().GetScannerId(), 255);
        }
        if (c.headKept) {
            EXPECT_TRUE(controller.GetScanHeadInfo().has_value());
        }
    }
    EXPECT_TRUE(log.Has("Get acknowledgement for detecting the scanner;  ID: 255,   Name: 'Head255'"));
    EXPECT_TRUE(log.Has("can't find the Scanner Info with the scanner ID = 4242"));
    // The Generic head's reminder is logged once, by its box.
    const std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("No correct scanner ID is detected.") != std::string::npos;
                            }),
              1);
    EXPECT_TRUE(log.Has("Message box \"Reminder \": No correct scanner ID is detected."));
    EXPECT_EQ(controller.GetAnalyzerOptions().GetStoredScannerId(), -10);
}

// Two detections of a kind owed at once, one of a connection and one of a run, in either order: the
// engine answers them in the order they went, so each answer goes on as the step it answers asks
// (the run's goes on with the run, the connection's does not), never as the step sent last.
TEST_F(ControllerTest, EachDetectionAnswerIsJudgedByTheStepItAnswers) {
    // Head 255 is registered, so each scanner answer is a known head and asks nothing.
    ScanHeads heads;
    GetInstrumentInfo().SetAnalyzerDriverSet(true);
    Connect();
    // A kind gives its detection call, an answer for it, and the call a run's answer makes.
    struct Kind {
        const char* name;
        std::function<void(uint8_t)> detect;
        std::function<void()> answer;
        std::string runGoesOn;
    };
    const Kind kinds[] = {
        {"engine version", [&](uint8_t run) { controller.DetectEngineVersion(run); },
         [&] {
             QScanningEngineVersionCheckCommand reply = VersionReply(100, 1002003);
             controller.ScanningEngineVersionCheckCommandAck(reply);
         },
         "RunNode"},
        {"scanner", [&](uint8_t run) { controller.DetectScannerId(run); },
         [&] {
             QQueryScanHeadCommand reply;
             reply.SetScanHeadId(255);
             controller.QueryScanHeadCommandAck(reply);
         },
         "SendNextPass"},
    };
    // Both kinds, each with the connection's query sent first and then with the run's sent first.
    for (const Kind& kind : kinds) {
        for (const std::array<uint8_t, 2> runs :
             {std::array<uint8_t, 2>{0, 1}, std::array<uint8_t, 2>{1, 0}}) {
            SCOPED_TRACE(std::string(kind.name) + ", sent with " + std::to_string(runs[0]) + " then " +
                         std::to_string(runs[1]));
            // Ready with the pipe emptied, so the count below holds only these two queries.
            controller.SetState(QUIBBStateController::kReady);
            Sent();
            kind.detect(runs[0]);
            kind.detect(runs[1]);
            // Both queries went out, so two answers are owed in send order.
            ASSERT_EQ(Sent().size(), 2U);
            // Answers come in the order sent. Each must go on by its own run flag, not by the flag
            // of the last query sent.
            for (const uint8_t run : runs) {
                const std::size_t before = controller.Calls().size();
                // The state is reset to waiting before each answer, since an answer that goes on
                // can change it.
                controller.SetState(7);
                kind.answer();
                const std::vector<std::string> calls = controller.Calls();
                EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before),
                                                   calls.end()),
                          run != 0 ? std::vector<std::string>{kind.runGoesOn} : std::vector<std::string>{})
                    << "the answer to the step sent with " << static_cast<int>(run);
            }
        }
    }
}

TEST_F(ControllerTest, StateChangedWhileTheUnknownScannerQuestionWasOpenEndsTheAcknowledgement) {
    ScanHeads heads;
    // Moves the controller to state 12 while its box is open and answers Yes. The acknowledgement
    // must notice the change and neither send a pass nor touch the state.
    class ChangingPrompt final : public Prompt {
    public:
        explicit ChangingPrompt(QUIBBStateController& controller) : m_controller(controller) {}
        PromptAnswer Ask(const PromptRequest& /*request*/, std::stop_token /*stop*/,
                         PromptAnswer /*answer*/) override {
            m_controller.SetState(12);
            return PromptAnswer::Yes;
        }

    private:
        QUIBBStateController& m_controller;
    };
    ScopedPromptInstall scoped(std::make_shared<ChangingPrompt>(controller));
    // The run flag is 1, so without the state change Yes would have sent the next pass.
    controller.DetectScannerId(1);
    QQueryScanHeadCommand reply;
    reply.SetScanHeadId(4242);
    controller.QueryScanHeadCommandAck(reply);
    EXPECT_EQ(controller.GetState(), 12);
    EXPECT_TRUE(controller.Calls().empty());
}

TEST_F(ControllerTest, AnalyserDriverIsLoadedOnlyWhenTheEngineTookIt) {
    Connect();
    // This call is refused before anything is written: it returns false and the pipe stays empty.
    EXPECT_FALSE(controller.SetSpectrumAnalyzerDriver(nullptr, 12345, 0, nullptr));
    EXPECT_TRUE(Sent().empty());

    struct Case {
        const char* name;
        int32_t driverId;
        int32_t status;
        int32_t error;
        bool loaded;
    };
    // Only a reply naming driver 900 with status 0 and error 0 loads it. An error word, another
    // driver, or a status word leaves no driver loaded.
    const Case cases[] = {
        {"taken", 900, 0, 0, true},
        {"an error word", 900, 0, 3, false},
        {"another driver named", -1, 0, 0, false},
        {"a status word", 900, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from state 0, which the refused cases keep.
        controller.SetState(0);
        ASSERT_TRUE(controller.SetSpectrumAnalyzerDriver(nullptr, 900, 900, nullptr));
        // The reply flag is cleared by the send and set by the acknowledgement, so it shows that
        // this reply arrived.
        EXPECT_FALSE(controller.IsDriverReplyReceived());
        const auto sent = Sent();
        ASSERT_EQ(sent.size(), 1U);
        // The driver command goes out as frame id 4.
        EXPECT_EQ(sent[0].id, 4);
        QSetSpectrumAnalyzerDriverCommand reply(c.driverId, 900);
        reply.SetStatus(c.status);
        reply.SetError(c.error);
        controller.SetSpectrumAnalyzerDriverCommandAck(reply);
        EXPECT_TRUE(controller.IsDriverReplyReceived());
        const QAnalyzerOptions options = controller.GetAnalyzerOptions();
        EXPECT_EQ(options.IsDriverLoaded(), c.loaded);
        EXPECT_EQ(options.GetLoadedDriverId(), c.loaded ? 900 : -1);
        EXPECT_FALSE(options.IsCalibrated());
        // A loaded driver moves the controller to Ready (2); otherwise it stays at 0.
        EXPECT_EQ(controller.GetState(), c.loaded ? 2 : 0);
        EXPECT_EQ(frame.Shown().back(), "StatusText ''");
    }
    EXPECT_TRUE(log.Has("Trying to set the spectrum analyzer:  Null."));
}

TEST_F(ControllerTest, CommandsAreNotSentWithoutAConnection) {
    controller.DetectEngineVersion(0);
    controller.DetectScannerId(0);
    // Without a connection neither detection writes, changes state or shows a cursor.
    EXPECT_EQ(controller.GetState(), 0);
    EXPECT_FALSE(controller.HasWaitCursor());
    EXPECT_TRUE(Sent().empty());
}

} // namespace
} // namespace orv

namespace orv {
namespace {

// The program's engine with the no-scanner driver and the placeholder analyser ("-NoSA"), as the
// start-up connects them, and the controller's connection and queries as the connection thread
// queues them.
TEST(ControllerEngine, ConnectionIdentifiesThePlaceholderAndDetectsVersionAndScanner) {
    // The driver flag is cleared so that the connection's steps must identify and load the
    // analyser themselves.
    GetInstrumentInfo().BuildSupportedAnalyzerTable();
    GetInstrumentInfo().SetAnalyzerDriverSet(false);
    // Registers id 255 as "No Scanner", the head this connection reports, so the detection finds a
    // named head.
    GetScanHeadInfoManager().Insert(
        std::make_unique<QScanHeadInfo>("No Scanner", 255, 10.0F, 1500.0F, 1, 1, 0, 0, 100U));
    // The user data folder and both VISA variables are scoped to this test. The no-analyser switch
    // is set until the end.
    test::TemporaryUserDataFolder folder("orv-controller-engine");
    test::ScopedEnvironment libraries("ORV_VISA_LIBRARIES", std::string());
    test::ScopedEnvironment resources("ORV_VISA_RESOURCES", std::string());
    SetNoAnalyzerSwitch(true);
    LogCapture log;
    MessageThread ui;
    FakeMainFrame frame(ui);
    {
        CEngineObjects engine;
        ASSERT_TRUE(engine.GetSetupScan().ConnectScanner(eProbeType::NoScanner));
        ASSERT_TRUE(engine.GetSetupScan().ConnectAnalyzer());
        RecordingController controller(ui);
        QCommLayer layer;
        controller.SetMainFrame(&frame);
        controller.AttachCommLayer(&layer);
        layer.SetStateController(&controller);
        layer.SetMainFrame(&frame);
        layer.SetCommandTransferPipe(&engine.GetCommandPipe());
        layer.SetDataTransferPipe(&engine.GetDataPipe());
        QScanEngineLinkOverController link(layer, controller);
        // The state is set to 1 before the link's connection is made, as the start-up has it.
        controller.SetState(1);
        ASSERT_TRUE(link.CreateDriverConnection());

        // Three steps are queued in order and the event is signalled once. The worker serves them
        // one after another.
        layer.QueueCommand(QCommLayer::kStepAnalyzerIdentity, 0, 0);
        layer.QueueCommand(QCommLayer::kStepEngineVersion, 0, 0);
        layer.QueueCommand(QCommLayer::kStepScannerId, 0, 0);
        layer.SignalCommandEvent();

        // Bounded by the hang guard. A failure prints the log, the queue's size and the state.
        ASSERT_TRUE(Eventually([&] { return controller.IsDriverReplyReceived(); }, orv::test::kHangGuard))
            << ::testing::PrintToString(log.Lines()) << " queued " << layer.GetQueuedCommandCount()
            << " state " << controller.GetState();
        EXPECT_TRUE(Eventually([&] { return layer.IsCommandQueueEmpty(); }));
        EXPECT_TRUE(log.Has("Matched AnalyzerID = 900;  AnalyzerDriverID = 900"));
        // The engine answers with the program version, packed like the firmware. For example,
        // 1.2.3 is (1·1000+2)·1000+3.
        const std::array<uint16_t, 4> version = GetInstrumentInfo().GetProgramVersion();
        const std::string dotted =
            std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]);
        const std::vector<std::string> lines = log.Lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind("Get acknowledgement for detecting the scan engine version: " + dotted +
                                  ",  EID=",
                              0) == 0;
        })) << dotted;
        EXPECT_EQ(GetScannerContext().GetFirmwareVersion(),
                  (version[0] * 1000 + version[1]) * 1000 + version[2]);
        EXPECT_EQ(frame.GetScannerId(), 255);
        EXPECT_TRUE(log.Has("Get acknowledgement for detecting the scanner;  ID: 255,   Name: 'No Scanner'"));
        EXPECT_TRUE(GetInstrumentInfo().IsAnalyzerDriverSet());
        const QAnalyzerOptions options = controller.GetAnalyzerOptions();
        EXPECT_TRUE(options.IsDriverLoaded());
        EXPECT_EQ(options.GetLoadedDriverId(), 900);
        // The manual driver id equals the loaded one, 900, after this connection.
        EXPECT_EQ(options.GetManualDriverId(), 900);
        EXPECT_EQ(controller.GetState(), 2);
        // The connection's steps ran with no run, so no node or pass was recorded.
        EXPECT_TRUE(controller.Calls().empty());
    }
    // The switch and head are global and are reset for later tests.
    SetNoAnalyzerSwitch(false);
    GetScanHeadInfoManager().Remove(255);
}

// The SCPI simulator as the engine's VISA resource: its identity picks its row and the engine loads
// that row's driver for the controller.
TEST(ControllerEngine, ASimulatedAnalyserIsIdentifiedAndItsDriverLoaded) {
    // One simulated resource whose identity string the analyser step matches against the table.
    // The resources variable names it, followed by ";".
    test::ScpiSimulatorProcess sim;
    sim.AddResource("A");
    sim.SetIdentity("A", "Rohde&Schwarz,FSV-7,101234/007,2.30");
    GetInstrumentInfo().BuildSupportedAnalyzerTable();
    GetInstrumentInfo().SetAnalyzerDriverSet(false);
    test::TemporaryUserDataFolder folder("orv-controller-simulator");
    test::ScopedEnvironment libraries("ORV_VISA_LIBRARIES", std::string());
    test::ScopedEnvironment resources("ORV_VISA_RESOURCES", sim.ResourceName("A") + ";");
    SetNoAnalyzerSwitch(false);
    LogCapture log;
    MessageThread ui;
    FakeMainFrame frame(ui);
    CEngineObjects engine;
    // The engine connects the analyser before the controller is wired to its pipes.
    ASSERT_TRUE(engine.GetSetupScan().ConnectAnalyzer());
    RecordingController controller(ui);
    QCommLayer layer;
    controller.SetMainFrame(&frame);
    controller.AttachCommLayer(&layer);
    layer.SetStateController(&controller);
    layer.SetMainFrame(&frame);
    layer.SetCommandTransferPipe(&engine.GetCommandPipe());
    layer.SetDataTransferPipe(&engine.GetDataPipe());
    ASSERT_TRUE(controller.CreateDriverConnection());

    // Only the analyser's identity step is queued; it ends with the driver reply.
    layer.QueueCommand(QCommLayer::kStepAnalyzerIdentity, 0, 0);
    layer.SignalCommandEvent();
    ASSERT_TRUE(Eventually([&] { return controller.IsDriverReplyReceived(); }, orv::test::kHangGuard))
        << ::testing::PrintToString(log.Lines());
    // "FSV": R&S FSV, analyser 84 on driver 38.
    EXPECT_TRUE(log.Has("Matched AnalyzerID = 84;  AnalyzerDriverID = 38"));
    EXPECT_EQ(GetInstrumentInfo().GetSelectedAnalyzerID(), 84);
    EXPECT_TRUE(log.Has("Trying to set the spectrum analyzer:  R&S FSV."));
    const QAnalyzerOptions options = controller.GetAnalyzerOptions();
    EXPECT_TRUE(options.IsDriverLoaded());
    EXPECT_EQ(options.GetLoadedDriverId(), 38);
    EXPECT_EQ(controller.GetState(), 2);
    // The channels are reset while the controller and engine still exist, since locals are
    // destroyed in reverse order.
    layer.ResetChannels();
}

} // namespace
} // namespace orv

namespace orv {
namespace {

TEST(ControllerEngine, TheEngineAsksTheControllerWhetherASecondInterleavedPassRuns) {
    MessageThread ui;
    RecordingController controller(ui);
    CEngineStartup startup;
    // The engine's startup gets the controller's second-pass source, so the device manager reads
    // what the controller last set.
    startup.secondPass = controller.GetSecondPassSource();
    CEngineObjects engine(std::move(startup));
    CDeviceManager* devices = engine.GetSetupScan().GetDeviceManager();
    ASSERT_NE(devices, nullptr);
    struct Case {
        uint8_t interleavedPass;
        uint32_t passNumber;
        uint8_t switchMode;
    };
    // The switch mode is 1 only when the pass is interleaved and its number is 1. Every other pair
    // gives 0.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 0}, Case{0, 1, 0}, Case{1, 1, 1}}) {
        QSetupScanCommand setup;
        setup.SetInterleavedPass(c.interleavedPass);
        setup.SetPassNumber(c.passNumber);
        // Setting the set-up updates the source's flag and value, and the device manager's switch
        // mode follows.
        controller.SetCurrentSetupScan(setup);
        EXPECT_EQ(controller.GetSecondPassSource()->GetSecondPassFlag(), c.interleavedPass == 1);
        EXPECT_EQ(controller.GetSecondPassSource()->GetSecondPassValue(), static_cast<int32_t>(c.passNumber));
        EXPECT_EQ(devices->GetSwitchModeValue(), c.switchMode);
        EXPECT_EQ(controller.GetCurrentSetupScan().GetPassNumber(), c.passNumber);
    }
}

} // namespace
} // namespace orv

namespace orv {
namespace {

TEST(ControllerChannels, AResetOfTheChannelsAnswersABoxOfAnAcknowledgement) {
    ScanHeads heads;
    auto prompt = std::make_shared<ScriptedPrompt>();
    // The box stays up until its stop is requested.
    prompt->ScriptHold();
    ScopedPromptInstall install(prompt);
    MessageThread ui;
    RecordingController controller(ui);
    CTransferPipe commandPipe;
    QCommLayer layer;
    layer.SetStateController(&controller);
    controller.AttachCommLayer(&layer);
    layer.SetCommandTransferPipe(&commandPipe);
    ASSERT_TRUE(layer.StartCommandChannel());
    // Run flag 1, then the waiting state set by hand, so an answer could send a pass.
    controller.DetectScannerId(1);
    controller.SetState(7);
    QQueryScanHeadCommand reply;
    // Head 4242 is unknown, so its answer asks the question and holds the command thread's step.
    reply.SetScanHeadId(4242); // unknown: the question waits for an answer
    const Bytes frame = FrameOf(reply);
    commandPipe.WriteToClient(frame.data(), frame.size());
    // The box is up once the prompt has its one request.
    ASSERT_TRUE(Eventually([&] { return prompt->Requests().size() == 1; }));

    // The box is held until its stop: only the reset's stop of the box ends the reset.
    test::RunsToItsEnd([&] { layer.ResetChannels(); }, "the reset did not close the box");
    // No thread is left active on the command endpoint after the reset.
    EXPECT_EQ(layer.GetCommandEndpoint().GetActiveCount(), 0);
    // Answered as a closed box (No): no next pass. The step goes on from the box's own thread.
    EXPECT_TRUE(Eventually([&] { return controller.GetState() == 2 && layer.GetPrompts().BoxesUp() == 0; }));
    EXPECT_TRUE(controller.Calls().empty());
    // The channel can start again after the reset.
    EXPECT_TRUE(layer.StartCommandChannel());
}

// Boxes that stay up until the test answers them, or until their stop withdraws them.
class AnsweringPrompt final : public Prompt {
public:
    // Records the text, wakes waiters, then waits until the test answers or the stop is requested.
    // A stop counts as a withdrawal and returns the answer the caller gave for it.
    PromptAnswer Ask(const PromptRequest& request, std::stop_token stop,
                     PromptAnswer answerIfStopped) override {
        std::unique_lock<std::mutex> lock(m_lock);
        m_texts.push_back(request.text);
        m_changed.notify_all();
        // The stop-token wait returns false only when the stop came before an answer.
        if (!m_changed.wait(lock, stop, [this] { return m_answer.has_value(); })) {
            ++m_withdrawn;
            return answerIfStopped;
        }
        // The answer is consumed, so the next box waits for a new one.
        return *std::exchange(m_answer, std::nullopt);
    }
    // One slot only: a second Answer before the next Ask replaces the first.
    void Answer(PromptAnswer answer) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answer = answer;
        m_changed.notify_all();
    }
    std::vector<std::string> Texts() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_texts;
    }
    int Withdrawn() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_withdrawn;
    }

private:
    // Mutable so the const readers can lock.
    mutable std::mutex m_lock;
    std::condition_variable_any m_changed;
    std::vector<std::string> m_texts;
    std::optional<PromptAnswer> m_answer;
    int m_withdrawn = 0;
};

// The controller's own acknowledgements, with the run's next pass recorded instead of queued.
class PassRecordingController final : public QUIBBStateController {
public:
    using QUIBBStateController::QUIBBStateController;
    // Atomic, because the command or box thread increments it while the test reads it.
    std::atomic<int> passes{0};

protected:
    // Counts the pass instead of queueing it, and reports success.
    bool SendNextPass() override {
        passes.fetch_add(1);
        return true;
    }
};

// The engine's command channel as a scripted pipe, read by the layer's command thread, with the boxes
// left up until the test answers.
class CommandChannel {
public:
    // Wires the controller and starts the command thread. EXPECT is used because an ASSERT cannot
    // return from a constructor.
    CommandChannel() {
        WireControllerToLayer(controller, frame, *layer, commandPipe);
        EXPECT_TRUE(layer->StartCommandChannel());
    }
    // The layer goes first, so its command thread and boxes end while the controller and prompt
    // still exist.
    ~CommandChannel() { layer.reset(); }
    CommandChannel(const CommandChannel&) = delete;
    CommandChannel& operator=(const CommandChannel&) = delete;

    // WriteToClient returns how many bytes it took, so the loop writes the rest until the whole
    // frame is in the pipe.
    void Reply(const QSerializable& packet) {
        const Bytes bytes = FrameOf(packet);
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            sent += commandPipe.WriteToClient(bytes.data() + sent, bytes.size() - sent);
        }
    }
    // The box for `reply` is up, and a reply the engine sends meanwhile (the Stop's acknowledgement,
    // which the controller logs) is read and dispatched under it.
    void ReplyAndReadOnUnderItsBox(const QSerializable& reply) {
        // The prompt's text count before this reply. One more text means the reply's box is up.
        const std::size_t asked = prompt->Texts().size();
        Reply(reply);
        ASSERT_TRUE(Eventually([&] { return prompt->Texts().size() == asked + 1; }));
        // A Stop acknowledgement is sent while the box is up. The log line it produces shows that
        // the command thread kept reading and dispatching.
        Reply(QStopCommand());
        EXPECT_TRUE(Eventually([&] {
            return log.Has("Get acknowledgement for sending down the 'Stop' command.");
        })) << "the command channel is held by the box";
        EXPECT_EQ(layer->GetPrompts().BoxesUp(), 1U) << "the box is still up";
    }
    // True if any line the frame showed equals this one, not only the last.
    bool Shown(const std::string& line) const {
        const std::vector<std::string> shown = frame.Shown();
        return std::find(shown.begin(), shown.end(), line) != shown.end();
    }

    // Declared before the controller and layer, so the prompt is installed before either can ask.
    std::shared_ptr<AnsweringPrompt> prompt = std::make_shared<AnsweringPrompt>();
    ScopedPromptInstall promptInstall{prompt};
    LogCapture log;
    MessageThread ui;
    FakeMainFrame frame{ui};
    CTransferPipe commandPipe;
    PassRecordingController controller{ui};
    std::unique_ptr<QCommLayer> layer = std::make_unique<QCommLayer>();
};

// Every box an acknowledgement tells on the command thread: while it is up the channel reads and
// dispatches the engine's next reply, and the acknowledgement's step has gone on as an OK would have.
TEST(ControllerChannels, EveryNoticeOfAnAcknowledgementLeavesTheCommandChannelReading) {
    ScanHeads heads;
    // arrange sets the step up, reply sends the answer under its box, text is the box's only text,
    // and wentOn tells that the step moved on.
    struct Row {
        const char* name;
        std::function<void(CommandChannel&)> arrange;
        std::function<void(CommandChannel&)> reply;
        std::string text;
        std::function<bool(CommandChannel&)> wentOn;
    };
    // Each answer returns a callable that replies with the given head under its box.
    const auto scanHead = [](int32_t id) {
        return [id](CommandChannel& channel) {
            QQueryScanHeadCommand reply;
            reply.SetScanHeadId(id);
            channel.ReplyAndReadOnUnderItsBox(reply);
        };
    };
    // Marks the driver as set, then detects with the given run flag.
    const auto detectScanner = [](uint8_t run) {
        return [run](CommandChannel& channel) {
            GetInstrumentInfo().SetAnalyzerDriverSet(true);
            channel.controller.DetectScannerId(run);
        };
    };
    const auto ready = [](CommandChannel& channel) { return channel.controller.GetState() == 2; };
    // An unreadable version, a Generic head, a Virtual head, no head in a run, the analyser's
    // reset reply, and a set-up refused with code 701. Each shows one box.
    const Row rows[] = {
        {"an unreadable engine version",
         [](CommandChannel& channel) { channel.controller.DetectEngineVersion(0); },
         [](CommandChannel& channel) { channel.ReplyAndReadOnUnderItsBox(VersionReply(100, -1)); },
         "There are errors when reading the scanner's version. Please try again!",
         [](CommandChannel& channel) {
             return channel.Shown("StatusText 'Failed in reading the scanner's version.'");
         }},
        {"the Generic scanner", detectScanner(1), scanHead(0), "No correct scanner ID is detected.", ready},
        {"a Virtual scanner", detectScanner(0), scanHead(256),
         "Error#365: Unknown scanner module detected.  Using ", ready},
        {"no scanner module in a run", detectScanner(1), scanHead(-1),
         "No scanner module is currently attached.", ready},
        {"the analyser's reset", [](CommandChannel& channel) { channel.controller.SetState(0); },
         [](CommandChannel& channel) {
             QResetSpectrumAnalyzerCommand reply;
             reply.SetValue(0);
             channel.ReplyAndReadOnUnderItsBox(reply);
         },
         "Spectrum analyzer reset successfully.", ready},
        {"a refused set-up",
         [](CommandChannel& channel) { channel.controller.SetState(QUIBBStateController::kSettingUp); },
         [](CommandChannel& channel) {
             QSetupScanCommand reply;
             reply.m_FailureCode = 701;
             channel.ReplyAndReadOnUnderItsBox(reply);
         },
         QUIBBStateController::kRbwOutOfRangeText,
         [](CommandChannel& channel) {
             // The refused set-up falls back to Ready and reports status -6 to the frame.
             return channel.controller.GetState() == 2 && channel.Shown("ScanStatus -6");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new channel per row. Its destruction at the end of the iteration withdraws the box no
        // one answered.
        CommandChannel channel;
        row.arrange(channel);
        row.reply(channel);
        EXPECT_EQ(channel.prompt->Texts(), std::vector<std::string>{row.text});
        // The step goes on while the box is still up, not after it closes.
        EXPECT_TRUE(Eventually([&] { return row.wentOn(channel); })) << "the step waited for the box";
        EXPECT_EQ(channel.layer->GetPrompts().BoxesUp(), 1U);
        // Nobody answered: the layer's end withdraws the box.
    }
}

// The unknown scanner's question in a run: the channel reads on under it, each answer carries the
// step on as it always did, and the run's Stop, a reset of the channels or the layer's end withdraws
// the box and ends the step.
TEST(ControllerChannels, TheUnknownScannerQuestionLeavesTheCommandChannelReading) {
    ScanHeads heads;
    struct Row {
        const char* name;
        std::function<void(CommandChannel&)> act;
        int withdrawn;
        int passes;
        std::function<bool(CommandChannel&)> ended;
    };
    const auto stateIs = [](int32_t state) {
        return [state](CommandChannel& channel) { return channel.controller.GetState() == state; };
    };
    // Yes sends one pass and keeps detecting. No falls back to Ready. The run's Stop and a reset
    // each withdraw the box, and the Stop also reports status -7 and logs that the run ended.
    const Row rows[] = {
        {"Yes", [](CommandChannel& channel) { channel.prompt->Answer(PromptAnswer::Yes); }, 0, 1,
         stateIs(QUIBBStateController::kDetectingScanner)},
        {"No", [](CommandChannel& channel) { channel.prompt->Answer(PromptAnswer::No); }, 0, 0, stateIs(2)},
        {"the run's Stop", [](CommandChannel& channel) { EXPECT_TRUE(channel.controller.StopScan()); }, 1, 0,
         [](CommandChannel& channel) {
             return channel.controller.GetState() == 2 && channel.Shown("ScanStatus -7") &&
                    channel.log.Has("The run has ended before its scan began.");
         }},
        {"a reset of the channels", [](CommandChannel& channel) { channel.layer->ResetChannels(); }, 1, 0,
         stateIs(2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CommandChannel channel;
        // A run's detection, so Yes goes on to a pass.
        channel.controller.DetectScannerId(1);
        QQueryScanHeadCommand reply;
        reply.SetScanHeadId(4242);
        channel.ReplyAndReadOnUnderItsBox(reply);
        // The step waits for the answer before it changes state.
        EXPECT_EQ(channel.controller.GetState(), QUIBBStateController::kDetectingScanner)
            << "the step waits for the answer";
        row.act(channel);
        // Whatever ends it, the box must close.
        EXPECT_TRUE(Eventually([&] { return channel.layer->GetPrompts().BoxesUp() == 0; }));
        EXPECT_TRUE(row.ended(channel));
        EXPECT_EQ(channel.prompt->Withdrawn(), row.withdrawn);
        EXPECT_EQ(channel.controller.passes.load(), row.passes);
    }
    // The layer's end withdraws the question too, and the step ends as a closed box's No.
    CommandChannel channel;
    // Outside a run: the question is still asked for the unknown head.
    channel.controller.DetectScannerId(0);
    QQueryScanHeadCommand reply;
    reply.SetScanHeadId(4242);
    channel.ReplyAndReadOnUnderItsBox(reply);
    // Bounded: the layer's destruction must withdraw the box, and the step ends as a No.
    test::RunsToItsEnd([&] { channel.layer.reset(); }, "the layer's end did not withdraw the question");
    EXPECT_EQ(channel.prompt->Withdrawn(), 1);
    // The closed box's No falls back to Ready.
    EXPECT_EQ(channel.controller.GetState(), 2);
}

// The engine's command error (151) during a scan, as a scripted engine writes it: the command thread
// ends the workflow itself, queues the stop, pauses, and the controller and layer go afterwards with
// nothing left waiting.
TEST(ControllerChannels, ACommandErrorDuringAScanEndsTheWorkflowOnTheCommandThread) {
    FakeClock clock;
    ScopedClockInstall clockInstall(clock);
    LogCapture log;
    MessageThread ui;
    FakeMainFrame frame(ui);
    CTransferPipe commandPipe;
    // The data pipe is set as well, so the reset here covers both channels.
    CTransferPipe dataPipe;
    // Every pause is the fake clock's, so nothing the workflow's end or the teardown waits for is time:
    // a wait left behind would be one for an event that never comes.
    test::RunsToItsEnd(
        [&] {
            // Everything lives inside the bounded call, so the controller's and layer's
            // destruction is bounded as well.
            RecordingController controller(ui);
            QCommLayer layer;
            controller.SetMainFrame(&frame);
            controller.AttachCommLayer(&layer);
            layer.SetStateController(&controller);
            layer.SetMainFrame(&frame);
            layer.SetCommandTransferPipe(&commandPipe);
            layer.SetDataTransferPipe(&dataPipe);
            ASSERT_TRUE(controller.CreateDriverConnection());
            // The controller is put into the scanning state; the error then arrives during a scan.
            controller.SetState(QUIBBStateController::kScanning);

            // A command error frame with code 701, as the engine writes it, read by the command
            // thread.
            const Bytes error = FrameOf(QScanCommandError(701));
            commandPipe.WriteToClient(error.data(), error.size());
            ASSERT_TRUE(Eventually(
                [&] { return log.Has("Trying to stop the scan by sending down the 'Stop' command."); }));
            // No node runs a worker: the workflow ends idle, the channels reset from their own thread.
            ASSERT_TRUE(Eventually([&] {
                // The workflow ends idle, and the channel is reset from its own thread with no
                // active reader left.
                return controller.GetState() == QUIBBStateController::kIdle && !layer.IsCommandChannelUp() &&
                       layer.GetCommandEndpoint().GetActiveCount() == 0;
            }));
            EXPECT_FALSE(controller.HasWaitCursor());
            // The stop's pause is recorded in the clock's duration, so kStopPause is converted
            // before the search.
            const std::vector<Clock::Duration> pauses = clock.Pauses();
            EXPECT_NE(
                std::find(pauses.begin(), pauses.end(),
                          std::chrono::duration_cast<Clock::Duration>(QUIBBStateController::kStopPause)),
                pauses.end());
        },
        "the workflow's end or the teardown waited");
}

} // namespace
} // namespace orv
