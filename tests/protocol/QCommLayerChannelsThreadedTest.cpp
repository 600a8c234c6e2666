/*
 * Tests the client's communication layer by driving its command and data channels against an
 * in-process engine's transfer pipes, or against bare pipes the test writes itself. LinkedEngine
 * wires a layer to the engine's pipes through a fake controller and main frame that record calls
 * and messages on a message thread. EngineWithAnalyzer and InterleavedRunThroughTheEngine put an
 * analyser connection and a full scan run on top of it. ScriptedPipes injects raw frames so tests
 * can feed replies, broken frames and errors. Results are read by polling the recorded call
 * strings with Eventually, popping the layer's transport queue, or ending the layer under
 * RunsToItsEnd to prove that blocked sends and held prompts finish.
 */
#include "protocol/QCommLayer.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CInstrumentInfo.h"
#include "analyzers/drivers/none/CSpectrumAnalyzerNone.h"
#include "core/NoScannerFallback.h"
#include "core/QException.h"
#include "core/QManagers.h"
#include "engine/CDeviceManager.h"
#include "engine/CEngineDevices.h"
#include "engine/CEngineObjects.h"
#include "engine/CSocketDataEngine.h"
#include "engine/CTransferPipe.h"
#include "platform/debug/DebugOutput.h"
#include "platform/ui/ScriptedPrompt.h"
#include "protocol/channels/thrdCommandSocketThread.h"
#include "protocol/channels/thrdDataSocketThread.h"
#include "protocol/packets/QGoCommand.h"
#include "protocol/packets/QScanCommandError.h"
#include "protocol/packets/QScanError.h"
#include "protocol/packets/QSetSpectrumAnalyzerDriverCommand.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/scans/QSetupScanCommand.h"
#include "scandata/scans/QSpectralSpatialScanComponent.h"
#include "scandata/scans/QTerminator.h"
#include "tests/engine/support/EngineLinkFixture.h"
#include "tests/engine/support/EngineTestScopes.h"
#include "tests/platform/support/Eventually.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/protocol/support/CommLayerFakes.h"
#include "tests/protocol/support/PacketBytes.h"
#include "tests/sim/scpi/support/ScpiSimulatorProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace orv {
namespace {

using packettest::Bytes;
using packettest::FrameAround;
using packettest::FrameOf;
using test::Eventually;
using test::FakeController;
using test::FakeEngineDevices;
using test::FakeMainFrame;
using test::LogCapture;

// Takes one copy of the recorded calls and looks for an exact string match, so "Ack 2" does not
// match "Ack 20".
bool HasCall(const FakeController& controller, const std::string& call) {
    const std::vector<std::string> calls = controller.Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Counts exact matches in one copy of the calls. Command compares this count before and after a
// send, so acknowledgements left over from earlier commands are not taken for new ones.
std::size_t CountCalls(const FakeController& controller, const std::string& call) {
    const std::vector<std::string> calls = controller.Calls();
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

// The client's layer on the in-process engine's pipes, linked as the main frame links them.
class LinkedEngine {
public:
    // The supported-analyser table is built before the engine. The controller, main frame and both
    // pipes are set before the channels are connected, reset and started, data channel first, so
    // each channel's thread finds its pipe and its handlers in place.
    explicit LinkedEngine(std::unique_ptr<CEngineDevices> devices) {
        GetInstrumentInfo().BuildSupportedAnalyzerTable();
        CEngineStartup startup;
        startup.devices = std::move(devices);
        engine = std::make_unique<CEngineObjects>(std::move(startup));
        layer->SetStateController(&controller);
        layer->SetMainFrame(&frame);
        layer->SetCommandTransferPipe(&engine->GetCommandPipe());
        layer->SetDataTransferPipe(&engine->GetDataPipe());
        layer->ConnectCommandChannel("127.0.0.1", 5005);
        layer->ConnectDataChannel("127.0.0.1", 6006);
        layer->ResetChannels();
        EXPECT_TRUE(layer->StartDataChannel());
        EXPECT_TRUE(layer->StartCommandChannel());
    }
    // The layer holds raw pointers to pipes that the engine owns, so it is destroyed first. Its
    // channel threads then stop while those pipes still exist.
    ~LinkedEngine() {
        layer.reset();
        engine.reset();
    }
    LinkedEngine(const LinkedEngine&) = delete;
    LinkedEngine& operator=(const LinkedEngine&) = delete;

    // Queues the identity step with both arguments zero, then signals the command event so the
    // layer's worker runs it. The outcome shows up only as controller calls.
    void QueryIdentity() {
        layer->QueueCommand(QCommLayer::kStepAnalyzerIdentity, 0, 0);
        layer->SignalCommandEvent();
    }

    // Declared before the controller and frame, which take it by reference; members are built in
    // declaration order, so the order of these fields matters.
    MessageThread ui;
    FakeController controller{ui};
    FakeMainFrame frame{ui};
    std::unique_ptr<CEngineObjects> engine;
    // Built at declaration, so it exists before the constructor body calls its setters.
    std::unique_ptr<QCommLayer> layer = std::make_unique<QCommLayer>();
};

// Checks that ResetChannels takes both channels down, and that a send is then refused with false
// rather than queued.
TEST(CommLayerEngine, ChannelsRecordTheirAddressAndComeUp) {
    LinkedEngine link(std::make_unique<FakeEngineDevices>());
    EXPECT_EQ(link.layer->GetCommandEndpoint().GetHost(), "127.0.0.1");
    EXPECT_EQ(link.layer->GetCommandEndpoint().GetPort(), 5005);
    EXPECT_EQ(link.layer->GetDataChannelHost(), "127.0.0.1");
    EXPECT_EQ(link.layer->GetDataChannelPort(), 6006);
    EXPECT_TRUE(link.layer->IsCommandChannelUp());
    EXPECT_TRUE(link.layer->IsDataChannelUp());
    link.layer->ResetChannels();
    EXPECT_FALSE(link.layer->IsCommandChannelUp());
    EXPECT_FALSE(link.layer->IsDataChannelUp());
    EXPECT_FALSE(link.layer->SendCommand(QGoCommand()));
}

// The client reads part of a long frame, then the workflow ends and the scan's stop cuts the frame's
// send. The frame's body holds whole terminator frames, '*' and all, as binary data may: a reader that
// begins anywhere in it but on its boundary takes them for frames. After the client connects anew,
// the first thing it reads is the engine's next frame, whole.
TEST(CommLayerEngine, ANewConnectionStartsOnAFrameBoundaryAfterAFrameCutByTheStop) {
    // The next line writes 0x55 filler of twice the pipe's queue, with a terminator frame copied
    // in every 4096 bytes starting at 1000. The loop condition stops each copy before the body's
    // end.
    LinkedEngine link(std::make_unique<FakeEngineDevices>());
    LogCapture log;
    CTransferPipe& pipe = link.engine->GetDataPipe();
    CSocketDataEngine& data = link.engine->GetDataEngine();
    const Bytes inside = FrameOf(QTerminator(666));
    Bytes body(2 * CTransferPipe::kQueueBytes, 0x55);
    for (std::size_t at = 1000; at + inside.size() < body.size(); at += 4096) {
        std::copy(inside.begin(), inside.end(), body.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const Bytes cut = FrameAround(0x7777, body);

    // The old connection's reader: it takes the frame's front, then reads no more.
    link.layer->ResetChannels();
    std::stop_source scanStop;
    auto sending = std::async(std::launch::async,
                              [&] { return data.Send(cut.data(), cut.size(), scanStop.get_token()); });
    // The send blocks once the client-bound queue holds exactly one queue's worth of bytes; this
    // wait proves the frame is cut at that point.
    ASSERT_TRUE(Eventually([&] { return pipe.ClientBoundFill() == CTransferPipe::kQueueBytes; }));
    Bytes front(100000);
    ASSERT_EQ(pipe.ReadFromEngine(front.data(), front.size()), front.size());
    EXPECT_EQ(sending.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "waiting for room";
    scanStop.request_stop();
    ASSERT_EQ(sending.wait_for(orv::test::kHangGuard), std::future_status::ready);
    EXPECT_FALSE(sending.get());
    // The send stopped after one queue's worth had gone into the pipe, so the engine keeps the
    // rest of the frame as unfinished bytes.
    ASSERT_EQ(data.GetUnfinishedBytes(), cut.size() - CTransferPipe::kQueueBytes) << "the rest is kept";

    // The new connection, then the engine's next frame.
    ASSERT_TRUE(link.layer->StartDataChannel());
    // Starting the new data channel drops those kept bytes, so the new reader never receives the
    // tail of a frame whose head it never saw.
    EXPECT_EQ(data.GetUnfinishedBytes(), 0U) << "the old connection's rest is owed to no one";
    const Bytes next = FrameOf(QTerminator(7));
    ASSERT_TRUE(data.Send(next.data(), next.size()));
    ASSERT_TRUE(
        Eventually([&] { return link.layer->GetTransportQueueLength() > 0 && pipe.ClientBoundFill() == 0; }));
    std::vector<int32_t> codes;
    // Any container that is not a terminator is recorded as -1, so a stray frame parsed from the
    // cut body would show up in codes.
    while (std::unique_ptr<QTransportContainer> container = link.layer->PopTransportContainer()) {
        codes.push_back(container->GetTerminator() != nullptr ? container->GetTerminator()->GetErrorCode()
                                                              : -1);
    }
    EXPECT_EQ(codes, std::vector<int32_t>{7});
    // A reader that had to resynchronise would log "skipping"; no such line may appear.
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("skipping"), std::string::npos) << line;
    }
}

// The engine with its own device manager; the analyser connected as the start-up connects it, with
// the VISA resources of the test's own (none, or the simulator).
class EngineWithAnalyzer {
public:
    // Sets the no-analyser switch before ConnectAnalyzer. The folder and environment members are
    // declared before link, so they exist before its engine is built and are destroyed after it.
    explicit EngineWithAnalyzer(bool noAnalyzer, const std::string& resources = std::string())
        : m_resources("ORV_VISA_RESOURCES", resources) {
        SetNoAnalyzerSwitch(noAnalyzer);
        connected = link.engine->GetSetupScan().ConnectAnalyzer();
    }
    // Clears the switch in the body, which runs before the members are destroyed, so the engine
    // still exists when the switch is cleared.
    ~EngineWithAnalyzer() { SetNoAnalyzerSwitch(false); }
    EngineWithAnalyzer(const EngineWithAnalyzer&) = delete;
    EngineWithAnalyzer& operator=(const EngineWithAnalyzer&) = delete;

private:
    test::TemporaryUserDataFolder m_folder{"orv-comm-layer"};
    // VISA libraries are set to an empty string for the whole life of the engine.
    test::ScopedEnvironment m_libraries{"ORV_VISA_LIBRARIES", std::string()};
    test::ScopedEnvironment m_resources;

public:
    // Gives the engine no devices object; ConnectAnalyzer in the constructor body runs after this
    // member is built.
    LinkedEngine link{nullptr};
    bool connected = false;
};

// With the switch set, the identity is the placeholder text, matched to analyser and driver 900.
// The main frame must receive exactly one analyser-connected message.
TEST(CommLayerEngine, PlaceholderIdentityMatchesItsRowAndLoadsItsDriver) {
    LogCapture log;
    EngineWithAnalyzer engine(true);
    ASSERT_TRUE(engine.connected);
    LinkedEngine& link = engine.link;
    link.QueryIdentity();
    ASSERT_TRUE(Eventually(
        [&] { return HasCall(link.controller, "ManualDriver 900") && HasCall(link.controller, "State 2"); }));
    EXPECT_TRUE(HasCall(link.controller, "SetSpectrumAnalyzerDriver 900 0"));
    EXPECT_EQ(GetInstrumentInfo().GetAnalyzerIdentityText(), "Null,Null,Null,Null");
    EXPECT_EQ(GetInstrumentInfo().GetSelectedAnalyzerID(), 900);
    EXPECT_TRUE(log.Has("Matched AnalyzerID = 900;  AnalyzerDriverID = 900"));
    ASSERT_TRUE(Eventually([&] {
        // The main-frame messages are delivered through the message thread, so it is pumped on
        // each poll.
        link.ui.Pump();
        return link.frame.target.MessagesWithId(CMainFrameLink::kMsgAnalyzerConnected).size() == 1U;
    }));
}

// The simulator answers identity queries for resource "A" with a fixed vendor string, which is
// passed to the engine as its VISA resource list with a trailing ';'.
TEST(CommLayerEngine, SimulatedAnalyserIdentityMatchesItsRow) {
    test::ScpiSimulatorProcess sim;
    sim.AddResource("A");
    sim.SetIdentity("A", "Rohde&Schwarz,FSV-7,101234/007,2.30");
    // The table is built again here, before the engine is constructed with the simulator's
    // resource.
    GetInstrumentInfo().BuildSupportedAnalyzerTable();
    EngineWithAnalyzer engine(false, sim.ResourceName("A") + ";");
    ASSERT_TRUE(engine.connected);
    LinkedEngine& link = engine.link;
    link.QueryIdentity();
    // "FSV" (R&S FSV, analyser 84, driver 38).
    ASSERT_TRUE(Eventually(
        [&] { return HasCall(link.controller, "ManualDriver 84") && HasCall(link.controller, "State 2"); }));
    EXPECT_TRUE(HasCall(link.controller, "SetSpectrumAnalyzerDriver 38 0"));
    EXPECT_EQ(link.layer->GetLastAnalyzerID(), "Rohde&Schwarz,FSV-7,101234/007,2.30");
}

// With the switch off and no resources, ConnectAnalyzer fails; the identity query must still
// finish, reporting State 0 with no analyser marked connected.
TEST(CommLayerEngine, EmptyIdentityFromAnEngineWithoutAnalyser) {
    EngineWithAnalyzer engine(false);
    EXPECT_FALSE(engine.connected);
    LinkedEngine& link = engine.link;
    link.QueryIdentity();
    ASSERT_TRUE(Eventually([&] { return HasCall(link.controller, "State 0"); }));
    EXPECT_FALSE(GetInstrumentInfo().IsAnalyzerConnected());
}

// Builds a set-up command for a head of rows by columns with scan kind 99, leaving every other
// field at its default.
QSetupScanCommand SetupOf(uint16_t rows, uint16_t columns) {
    QSetupScanCommand setup;
    setup.m_ScanKind = 99;
    setup.SetProbeScanPattern(QProbeScanPattern(rows, columns, 1, 0));
    return setup;
}

// A 29 x 42 head (1218 cells) gives a 3763-byte frame, which must be sent whole. The fake devices
// report two set-up steps, giving two progress messages.
TEST(CommLayerEngine, SetupOfTheLargestHeadGoesWholeAndItsStepsReportProgress) {
    auto devices = std::make_unique<FakeEngineDevices>();
    devices->setupSteps = {"Preset", "Span"};
    LinkedEngine link(std::move(devices));
    const QSetupScanCommand setup = SetupOf(29, 42);
    ASSERT_EQ(FrameOf(setup).size(), 3763U);
    link.layer->SetCurrentSetupScanCommand(setup);
    ASSERT_TRUE(link.layer->SendCommand(setup));
    ASSERT_TRUE(Eventually([&] { return HasCall(link.controller, "Ack 1"); }));
    EXPECT_EQ(link.controller.LastSetupReply().GetRows(), 29);
    EXPECT_EQ(link.controller.LastSetupReply().GetColumns(), 42);
    // Steps 1 and 2 of 19: (1 + 2) x 100 / 21 and (2 + 2) x 100 / 21.
    link.ui.Pump();
    std::vector<int64_t> percents;
    for (const auto& message : link.frame.target.MessagesWithId(CMainFrameLink::kMsgAnalyzerSetupProgress)) {
        percents.push_back(message.lParam);
    }
    // The percentages come from integer division: 300 / 21 = 14 and 400 / 21 = 19.
    EXPECT_EQ(percents, (std::vector<int64_t>{14, 19}));

    // A 64 x 64 head (4096 cells) is too large for one frame; SendCommand throws instead of
    // returning false.
    EXPECT_THROW(link.layer->SendCommand(SetupOf(64, 64)), QIOException);
}

// A send needs both a started command channel and a pipe; each missing piece must refuse it.
TEST(CommLayerSend, IsRefusedWithoutPipeOrConnection) {
    CTransferPipe pipe;
    QCommLayer layer;
    EXPECT_FALSE(layer.SendCommand(QGoCommand())); // neither pipe nor channel
    ASSERT_TRUE(layer.StartCommandChannel());
    EXPECT_FALSE(layer.SendCommand(QGoCommand())); // no pipe
    // A raw send of the first 10 bytes of a frame is refused as well while no pipe is set.
    EXPECT_FALSE(layer.GetCommandEndpoint().SendUnchecked(FrameOf(QGoCommand()).data(), 10));
    layer.SetCommandTransferPipe(&pipe);
    EXPECT_TRUE(layer.SendCommand(QGoCommand()));
    // An accepted send puts exactly one whole frame into the engine-bound queue.
    EXPECT_EQ(pipe.EngineBoundFill(), FrameOf(QGoCommand()).size());
    layer.ResetChannels();
    EXPECT_FALSE(layer.SendCommand(QGoCommand())); // channel down
    // The fill has not changed, so the refused send wrote nothing into the pipe.
    EXPECT_EQ(pipe.EngineBoundFill(), FrameOf(QGoCommand()).size());
}

// A layer on two bare pipes: the test writes what the engine never sends.
class ScriptedPipes : public ::testing::Test {
protected:
    // Starts both channels on bare pipes; no engine reads the engine-bound queues, and only the
    // test writes the client-bound ones.
    ScriptedPipes() {
        layer->SetStateController(&controller);
        layer->SetMainFrame(&frame);
        layer->SetCommandTransferPipe(&commandPipe);
        layer->SetDataTransferPipe(&dataPipe);
        EXPECT_TRUE(layer->StartDataChannel());
        EXPECT_TRUE(layer->StartCommandChannel());
    }
    // Ends the layer and its channel threads before the pipes they read are destroyed.
    ~ScriptedPipes() override { layer.reset(); }

    // WriteToClient returns how many bytes it took; the loop adds that count and retries with the
    // rest until the whole buffer is in the pipe.
    static void Write(CTransferPipe& pipe, const Bytes& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            sent += pipe.WriteToClient(bytes.data() + sent, bytes.size() - sent);
        }
    }
    // Fills the engine-bound command queue with one queue's worth of zeros. Nothing reads it, so
    // any later send toward the engine waits for room.
    void FillEngineBound() {
        const Bytes filler(CTransferPipe::kQueueBytes, 0);
        commandPipe.WriteToEngine(filler.data(), filler.size());
    }

    MessageThread ui;
    FakeController controller{ui};
    FakeMainFrame frame{ui};
    CTransferPipe commandPipe;
    CTransferPipe dataPipe;
    std::unique_ptr<QCommLayer> layer = std::make_unique<QCommLayer>();
};

// The callback resets the channels from inside EndWorkflow, which runs on the command thread, so
// the thread must survive taking down its own channel.
TEST_F(ScriptedPipes, ScanErrorReplyEndsTheWorkflowOnTheCommandThreadWhichRestartsAfterwards) {
    controller.onEndWorkflow = [this] { layer->ResetChannels(); };
    Write(commandPipe, FrameOf(QScanCommandError(4712)));
    ASSERT_TRUE(Eventually([&] { return HasCall(controller, "EndWorkflow 0"); }));
    // The error reply yields exactly these two calls, in this order.
    EXPECT_EQ(controller.Calls(), (std::vector<std::string>{"State 12", "EndWorkflow 0"}));
    EXPECT_FALSE(layer->IsCommandChannelUp());
    // The command endpoint's active count falling to zero shows that its thread has finished
    // before the channels are restarted.
    ASSERT_TRUE(Eventually([&] { return layer->GetCommandEndpoint().GetActiveCount() == 0; }));

    ASSERT_TRUE(layer->StartCommandChannel());
    ASSERT_TRUE(layer->StartDataChannel());
    // A Go reply after the restart is acknowledged, proving that the restarted command thread
    // dispatches again.
    Write(commandPipe, FrameOf(QGoCommand()));
    EXPECT_TRUE(Eventually([&] { return HasCall(controller, "Ack 2"); }));
}

// Mixes four good frames on each channel with garbage, oversized size fields and frames too short
// for their fields. Every good frame after a broken one must still be delivered.
TEST_F(ScriptedPipes, BrokenFramesNeverHideLaterOnes) {
    LogCapture log;
    const Bytes go = FrameOf(QGoCommand());
    const Bytes end = FrameOf(QTerminator(7));
    // Builds an empty frame of the given id, then overwrites the four bytes at offset 5 in native
    // byte order with the given size.
    auto withSize = [](uint16_t id, uint32_t size) {
        Bytes frame = FrameAround(id, Bytes{});
        std::memcpy(&frame[5], &size, 4);
        return frame;
    };
    Bytes commands = {'x', 'y'};
    // Command stream: two stray bytes, then Go, stray bytes, a huge declared size, Go, a short
    // frame, Go, 60000 unframed bytes, Go.
    for (const Bytes& part :
         {go, Bytes{'#', '#', '#'}, withSize(2, 0xFFFFFFF7U), go,
          FrameAround(4, Bytes(8, 0)) /* shorter than its fields */, go, Bytes(60000, 'g'), go}) {
        commands.insert(commands.end(), part.begin(), part.end());
    }
    Bytes data = {'z'};
    // Data stream: one stray byte, then terminators alternating with a huge size, a short body and
    // a size just over 64 MiB.
    for (const Bytes& part : {end, withSize(103, 0xFFFFFFF7U), end, FrameAround(103, Bytes{1, 2}), end,
                              withSize(103, (64U << 20) + 1), end}) {
        data.insert(data.end(), part.begin(), part.end());
    }
    // In small pieces, so that frames and headers are split between reads.
    for (std::size_t at = 0; at < std::max(commands.size(), data.size()); at += 997) {
        if (at < commands.size()) {
            Write(commandPipe,
                  Bytes(commands.begin() + static_cast<std::ptrdiff_t>(at),
                        commands.begin() + static_cast<std::ptrdiff_t>(std::min(at + 997, commands.size()))));
        }
        if (at < data.size()) {
            Write(dataPipe,
                  Bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                        data.begin() + static_cast<std::ptrdiff_t>(std::min(at + 997, data.size()))));
        }
    }
    // The 60000 bytes without a frame overflow the command buffer, taking the frames held with them;
    // the last frame after them still arrives.
    EXPECT_TRUE(Eventually([&] { return CountCalls(controller, "Ack 2") >= 3; }));
    // All four terminators arrive, each with code 7.
    EXPECT_TRUE(Eventually([&] { return layer->GetTransportQueueLength() == 4; }));
    while (auto container = layer->PopTransportContainer()) {
        ASSERT_NE(container->GetTerminator(), nullptr);
        EXPECT_EQ(container->GetTerminator()->GetErrorCode(), 7);
    }
    // The broken input must have been reported in the log.
    EXPECT_FALSE(log.Lines().empty());
}

// A consumer thread drains the queue while the data thread fills it. Every terminator code from 0
// to 2999 must arrive once, in order.
TEST_F(ScriptedPipes, ConsumerTakesEveryContainerOnceWhileTheDataThreadQueues) {
    constexpr int kCount = 3000;
    std::vector<int32_t> taken;
    // Waits on the data event for up to 20 ms per round, so a missed signal only delays it, and
    // gives up at the hang guard. taken is read by the main thread only after join.
    std::thread consumer([&] {
        const auto deadline = std::chrono::steady_clock::now() + orv::test::kHangGuard;
        while (static_cast<int>(taken.size()) < kCount && std::chrono::steady_clock::now() < deadline) {
            layer->GetDataEvent().Wait(std::chrono::milliseconds(20));
            while (std::unique_ptr<QTransportContainer> container = layer->PopTransportContainer()) {
                taken.push_back(
                    container->GetTerminator() != nullptr ? container->GetTerminator()->GetErrorCode() : -1);
            }
        }
    });
    Bytes stream;
    for (int i = 0; i < kCount; ++i) {
        const Bytes frame = FrameOf(QTerminator(i));
        stream.insert(stream.end(), frame.begin(), frame.end());
        // Frames are written in batches of just over 4000 bytes, with the final batch flushed at
        // the last frame, so reads and pops interleave.
        if (stream.size() > 4000 || i == kCount - 1) {
            Write(dataPipe, stream);
            stream.clear();
        }
    }
    consumer.join();
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(taken[static_cast<std::size_t>(i)], i);
    }
    // Nothing is left over, so no container was queued twice.
    EXPECT_EQ(layer->PopTransportContainer(), nullptr);
}

// Two prompts are held open, one per channel, while the worker's send waits on a full pipe. Ending
// the layer must end all three.
TEST_F(ScriptedPipes, StoppingEndsAPromptOnEachChannelAndASendOnAFullPipe) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    prompt->ScriptHold();
    prompt->ScriptHold();
    ScopedPromptInstall install(prompt);
    // Registers text for code 4713 so that both error prompts show "Engine error"; it is removed
    // at the end of the test.
    GetSystemMessageManager().Insert(std::make_unique<QSystemMessage>("Engine error", 4713));

    // The worker sends into a pipe the engine never empties.
    FillEngineBound();
    // Starts at -1, so a send that never returned would be told apart from a refused one (0).
    std::atomic<int> sendResult{-1};
    std::atomic<bool> sending{false};
    QCommLayer* raw = layer.get();
    // Runs on the layer's worker when it performs the set-up step, so the blocked send happens on
    // the worker thread.
    controller.onSetupStep = [&] {
        sending = true;
        sendResult = raw->SendCommand(QGoCommand()) ? 1 : 0;
    };
    layer->QueueCommand(QCommLayer::kStepSetupScan, 1, 0);
    layer->SignalCommandEvent();
    Write(commandPipe, FrameOf(QScanCommandError(4713)));
    Write(dataPipe, FrameOf(QScanError(4713)));
    // Both prompts are up and the worker has entered its send before the layer is ended.
    ASSERT_TRUE(Eventually([&] { return prompt->Requests().size() == 2 && sending.load(); }));

    // The engine never empties its pipe: only the layer's end ends the send, and withdraws both boxes.
    test::RunsToItsEnd([&] { layer.reset(); }, "the layer's end did not end the worker's send");
    // The send ended by the layer's end reports failure.
    EXPECT_EQ(sendResult.load(), 0);
    GetSystemMessageManager().Remove(4713);
}

// The layer's own boxes (the engine's command error, a scan error on the data channel) are up while
// their channel reads on: a reply sent under the box is dispatched, and the command error ends the
// workflow at once, not once a person has answered.
TEST_F(ScriptedPipes, ABoxOfEitherChannelHoldsNeitherChannel) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    prompt->ScriptHold();
    prompt->ScriptHold();
    ScopedPromptInstall install(prompt);
    GetSystemMessageManager().Insert(std::make_unique<QSystemMessage>("Engine error", 4714));
    // Each row names a channel, the frame that raises its box, a frame sent while the box is up,
    // and a check that this frame was dispatched.
    struct Row {
        const char* channel;
        CTransferPipe& pipe;
        Bytes raising;
        Bytes meanwhile;
        // The effect of the reply sent under the box.
        std::function<bool()> dispatched;
    };
    const Row rows[] = {
        {"command", commandPipe, FrameOf(QScanCommandError(4714)), FrameOf(QGoCommand()),
         [&] { return HasCall(controller, "Ack 2"); }},
        {"data", dataPipe, FrameOf(QScanError(4714)), FrameOf(QTerminator(0, "")),
         [&] { return layer->GetTransportQueueLength() == 1; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.channel);
        // Counts the prompts asked so far, so each row waits only for its own box.
        const std::size_t asked = prompt->Requests().size();
        Write(row.pipe, row.raising);
        ASSERT_TRUE(Eventually([&] { return prompt->Requests().size() == asked + 1; }));
        Write(row.pipe, row.meanwhile);
        EXPECT_TRUE(Eventually(row.dispatched));
        // The reply was dispatched while the box was still held, so the channel kept reading.
        EXPECT_EQ(layer->GetPrompts().BoxesUp(), asked + 1) << "the box is still up";
    }
    EXPECT_EQ(prompt->Texts(), (std::vector<std::string>{"Engine error", "Engine error"}));
    const std::vector<std::string> calls = controller.Calls();
    // The command error ended the workflow while its box was still up.
    ASSERT_GE(calls.size(), 2U);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 2),
              (std::vector<std::string>{"State 12", "EndWorkflow 0"}));
    test::RunsToItsEnd([&] { layer.reset(); }, "the layer's end did not withdraw the boxes");
    GetSystemMessageManager().Remove(4714);
}

// A progress-indicator frame makes the data thread hand a call to the controller's message thread
// and wait for it; nothing pumps that thread.
TEST_F(ScriptedPipes, ProgressIndicatorWaitingInItsSendEndsWithTheLayer) {
    Write(dataPipe, FrameOf(QScanProgressIndicator()));
    // Nobody pumps the controller's thread: the data thread waits in its send.
    ASSERT_TRUE(Eventually([&] { return ui.GetPendingCount() == 1; }));
    // Nobody pumps: only the layer's end ends the data thread's send.
    test::RunsToItsEnd([&] { layer.reset(); }, "the layer's end did not end the data thread's send");
    // The controller records that the indicator was dropped when the layer ended the wait.
    EXPECT_TRUE(HasCall(controller, "ProgressIndicator dropped"));
    // Pumps the message still pending on the message thread before the fixture is destroyed.
    ui.Pump();
}

} // namespace
} // namespace orv

namespace orv {
namespace {

// A level-1 spectral/spatial scan of a 2 x 2 board through the running engine (no-scanner driver,
// placeholder analyser with a fixed seed): four components per cell from the engine's own writer,
// reassembled by the layer.
class InterleavedRunThroughTheEngine {
public:
    // The switch and the fallback reset come before the engine is built. All three scanner makers
    // are cleared, and every analyser comes from a factory whose fixed seed makes both runs
    // produce the same trace values.
    InterleavedRunThroughTheEngine() {
        SetNoAnalyzerSwitch(true);
        ResetNoScannerFallback();
        link = std::make_unique<LinkedEngine>(nullptr);
        SetupScan& setup = link->engine->GetSetupScan();
        CDeviceManager* manager = setup.GetDeviceManager();
        for (const eProbeType type :
             {eProbeType::UsbScannerBoard, eProbeType::RobotArm, eProbeType::ExternalAdapter}) {
            manager->SetScannerMaker(type, nullptr);
        }
        // The factory ignores its argument and always builds the placeholder analyser.
        manager->SetAnalyzerFactory([](int32_t) -> std::unique_ptr<CSpectrumAnalyzer> {
            auto analyzer = std::make_unique<CSpectrumAnalyzerNone>();
            analyzer->SetSeedSource([] { return 4711U; });
            return analyzer;
        });
        // Short-circuits: the scanner is not connected if the analyser fails to connect.
        connected = setup.ConnectAnalyzer() && setup.ConnectScanner(eProbeType::NoScanner);
    }
    // Ends the engine link before clearing the fallback and the switch that it was built with.
    ~InterleavedRunThroughTheEngine() {
        link.reset();
        ResetNoScannerFallback();
        SetNoAnalyzerSwitch(false);
    }
    InterleavedRunThroughTheEngine(const InterleavedRunThroughTheEngine&) = delete;
    InterleavedRunThroughTheEngine& operator=(const InterleavedRunThroughTheEngine&) = delete;

    // Sends and waits for the acknowledgement.
    bool Command(const QCommand& command, const std::string& ack) {
        // The wait runs only if the send was accepted, and succeeds only on an acknowledgement
        // newer than the count taken here.
        const std::size_t before = CountCalls(link->controller, ack);
        return link->layer->SendCommand(command) &&
               Eventually([&] { return CountCalls(link->controller, ack) > before; });
    }

    // One run: the components handed on, up to the terminator.
    std::vector<std::unique_ptr<QTransportContainer>> Run() {
        std::vector<std::unique_ptr<QTransportContainer>> components;
        EXPECT_TRUE(Command(QGoCommand(), "Ack 2"));
        const auto deadline = std::chrono::steady_clock::now() + orv::test::kHangGuard;
        while (std::chrono::steady_clock::now() < deadline) {
            link->layer->GetDataEvent().Wait(std::chrono::milliseconds(20));
            while (std::unique_ptr<QTransportContainer> container = link->layer->PopTransportContainer()) {
                if (container->GetTerminator() != nullptr) {
                    EXPECT_EQ(container->GetTerminator()->GetErrorCode(), 0);
                    return components;
                }
                if (container->GetSpectralSpatialScanComponent() != nullptr) {
                    components.push_back(std::move(container));
                }
            }
        }
        ADD_FAILURE() << "no terminator";
        return components;
    }

    test::TemporaryUserDataFolder folder{"orv-interleaved-run"};
    test::ScopedEnvironment libraries{"ORV_VISA_LIBRARIES", std::string()};
    test::ScopedEnvironment resources{"ORV_VISA_RESOURCES", std::string()};
    std::unique_ptr<LinkedEngine> link;
    bool connected = false;
};

// A 2 x 2 board at spatial level 1 gives four sub-positions per cell: 2 x 2 x 4 = 16 components
// per run.
TEST(CommLayerEngine, LevelOneSpectralSpatialRunAssemblesOneBlockPerCellAndSubPosition) {
    InterleavedRunThroughTheEngine run;
    ASSERT_TRUE(run.connected);
    // Selects analyser and driver 900, the placeholder analyser, before the set-up.
    ASSERT_TRUE(run.Command(QSetSpectrumAnalyzerDriverCommand(900, 900), "Ack 4"));
    QSetupScanCommand setup;
    setup.m_ScanKind = 101;
    setup.SetProbeScanPattern(QProbeScanPattern(2, 2, 1, 0));
    setup.SetFrequencyRange(100.0F, 200.0F);
    setup.m_ResolutionBandwidth = 0.12F;
    setup.m_CenterFrequency = 150.0F;
    setup.m_Span = 100.0F;
    setup.SetSpatialLevel(1);
    run.link->layer->SetCurrentSetupScanCommand(setup);
    ASSERT_TRUE(run.Command(setup, "Ack 1"));
    const QSetupScanCommand reply = run.link->controller.LastSetupReply();
    // The trace length per cell comes from the engine's set-up reply and must be non-zero.
    const uint32_t points = reply.GetTracePointsPerCell();
    ASSERT_GT(points, 0U);
    EXPECT_EQ(reply.GetSpatialLevel(), 1);

    std::vector<std::vector<float>> firstRun;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Each run is prepared by its own set-up reply.
        if (round == 1) {
            ASSERT_TRUE(run.Command(setup, "Ack 1"));
        }
        const std::vector<std::unique_ptr<QTransportContainer>> components = run.Run();
        ASSERT_EQ(components.size(), 16U);
        // Components arrive cell by cell, row-major, with each cell's four sub-positions in order
        // k = 0..3, so at counts 0..15 through them.
        std::size_t at = 0;
        for (uint16_t r = 0; r < 2; ++r) {
            for (uint16_t c = 0; c < 2; ++c) {
                for (uint32_t k = 0; k < 4; ++k, ++at) {
                    const QSpectralSpatialScanComponent& component =
                        *components[at]->GetSpectralSpatialScanComponent();
                    int32_t s = 0;
                    int32_t t = 0;
                    // Maps the index k on a level with 2 sub-positions per side to the
                    // sub-position pair that the block position must carry.
                    QCommLayer::SubPositionOf(k, 2, s, t);
                    EXPECT_EQ(
                        component.GetBlockPosition(),
                        (std::array<uint16_t, 4>{r, c, static_cast<uint16_t>(s), static_cast<uint16_t>(t)}));
                    EXPECT_EQ(component.GetBlockPointCount(), points);
                    // Each component carries its running count (at + 1) out of the 16 expected for
                    // the run.
                    EXPECT_EQ(component.GetReceivedPackets(), at + 1);
                    EXPECT_EQ(component.GetExpectedPackets(), 16);
                    std::vector<float> values(points);
                    for (uint32_t i = 0; i < points; ++i) {
                        values[i] = component.GetBlockPoint(i);
                    }
                    if (round == 0) {
                        firstRun.push_back(std::move(values));
                    } else {
                        // The fixed seed makes the second run's values equal the first run's at
                        // the same index.
                        EXPECT_EQ(values, firstRun[at]) << at;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace orv
