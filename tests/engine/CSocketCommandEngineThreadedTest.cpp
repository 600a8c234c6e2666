/*
 * Drives a CSocketCommandEngine through in-memory transfer pipes: command frames 1 (set-up), 2
 * (go) and 3 (stop) are written to the command pipe, and each run's terminator comes back on the
 * data pipe as frame 103. Test runners are registered under scan types 200 to 203. They share one
 * RunnerRecord, through which the test thread sees starts, destructions and stops and releases a
 * stuck run. The fixture links set-up, stop flag, data engine, runner table and fake devices into
 * one context before it starts the engine. Later tests check the data engine's send back-pressure
 * and receive-side dropping, and CEngineObjects start-up and teardown.
 */
#include "analyzers/CInstrumentInfo.h"
#include "engine/CEngineObjects.h"
#include "engine/CScanRunnerTable.h"
#include "engine/CSocketCommandEngine.h"
#include "engine/CSocketDataEngine.h"
#include "engine/RunScan.h"
#include "engine/ScanStopFlag.h"
#include "engine/SetupScan.h"
#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"
#include "tests/engine/support/EngineLinkFixture.h"
#include "tests/platform/support/Eventually.h"
#include "tests/platform/support/HangGuard.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace orv::test {
namespace {

using namespace std::chrono_literals;

// Scan types served only by the test runners below; any scan type with no registered runner fails
// its go with terminator status 700.
constexpr uint16_t kLongScan = 200;
constexpr uint16_t kStuckScan = 201;
constexpr uint16_t kProbeScan = 202;
constexpr uint16_t kEndingScan = 203;

// How an EndingRunner ends its scan.
enum class RunEnd { AnalyzerFailed, CellSwitchFailed, Stopped, CancelledByTheUser };

// Shared by every runner a fixture makes. The fields are atomic because runners count from the
// engine's scan thread while the test thread reads them. started and destroyed only grow over a
// test.
struct RunnerRecord {
    // Read by EndingRunner when its scan starts, so a test stores the wanted ending before it
    // sends the go.
    std::atomic<RunEnd> end{RunEnd::Stopped};
    std::atomic<int> started{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> stoppedAtStart{0};
    // Manual reset: once set it stays set, so a StuckRunner that waits after the release also
    // returns at once.
    Event release{Event::Reset::Manual};
};

// Scans until a stop is requested, pausing on the scan's stop token.
class LongRunner final : public RunScan {
public:
    LongRunner(const CEngineContext& context, RunnerRecord& record) : RunScan(context), m_record(record) {}
    // Counting destructions shows whether the engine dropped a runner after its scan ended or was
    // stopped.
    ~LongRunner() override { ++m_record.destroyed; }
    void RunScanStart() override {
        ++m_record.started;
        // Sleeping 1 ms per turn on the scan's stop token keeps the loop from spinning. The runner
        // ends soon after a stop reaches the token or the stop flag.
        while (!StopTest()) {
            ClockSleep(1ms, GetStopToken());
        }
    }

private:
    RunnerRecord& m_record;
};

// Ignores the stop flag until the test releases it.
class StuckRunner final : public RunScan {
public:
    StuckRunner(const CEngineContext& context, RunnerRecord& record) : RunScan(context), m_record(record) {}
    ~StuckRunner() override { ++m_record.destroyed; }
    void RunScanStart() override {
        ++m_record.started;
        // Blocks on the release event alone and never looks at the stop flag. Only the test or the
        // fixture's destructor ends this scan.
        m_record.release.Wait();
    }

private:
    RunnerRecord& m_record;
};

// Looks once whether a stop is pending when it starts.
class ProbeRunner final : public RunScan {
public:
    ProbeRunner(const CEngineContext& context, RunnerRecord& record) : RunScan(context), m_record(record) {}
    ~ProbeRunner() override { ++m_record.destroyed; }
    void RunScanStart() override {
        ++m_record.started;
        // Checked only once, at entry. A stop still pending from before the go would show here as
        // stoppedAtStart.
        if (StopTest()) {
            ++m_record.stoppedAtStart;
        }
    }

private:
    RunnerRecord& m_record;
};

// Ends its scan at once, as the record says.
class EndingRunner final : public RunScan {
public:
    // Unlike the other runners, it keeps no destruction count.
    EndingRunner(const CEngineContext& context, RunnerRecord& record) : RunScan(context), m_record(record) {}
    void RunScanStart() override {
        ++m_record.started;
        switch (m_record.end.load()) {
        case RunEnd::AnalyzerFailed:
            SetStatus(kStatusFailed);
            break;
        case RunEnd::CellSwitchFailed:
            SetStatus(kStatusCellSwitchFailed);
            break;
        case RunEnd::Stopped:
            // The stop is raised on the shared flag from inside the run, and StopTest then
            // observes it. The run therefore ends as a stop, which the table test expects as
            // kStatusDone with no reason.
            Context().stopFlag->RequestStop();
            StopTest();
            break;
        case RunEnd::CancelledByTheUser:
            // As a driver does at the Cancel of its "still scanning" question.
            Context().setup->CancelForUser();
            StopTest();
            break;
        }
    }

private:
    RunnerRecord& m_record;
};

// The factories capture the record by reference, so the record must outlive every runner the table
// creates.
void RegisterTestRunners(CScanRunnerTable& table, RunnerRecord& record) {
    table.Register(kEndingScan,
                   [&record](const CEngineContext& c) { return std::make_unique<EndingRunner>(c, record); });
    table.Register(kLongScan,
                   [&record](const CEngineContext& c) { return std::make_unique<LongRunner>(c, record); });
    table.Register(kStuckScan,
                   [&record](const CEngineContext& c) { return std::make_unique<StuckRunner>(c, record); });
    table.Register(kProbeScan,
                   [&record](const CEngineContext& c) { return std::make_unique<ProbeRunner>(c, record); });
}

// A set-up command (frame 1) whose body sets only the scan type.
Bytes SetupFrame(uint16_t scanType) {
    return Frame(1, SetupBody({.scanType = scanType}));
}

class ScanThread : public ::testing::Test {
protected:
    // The data engine gets its channel and starts, and the runners are registered, before the
    // command engine starts. That way the first go can already find its runner and write its
    // terminator.
    ScanThread() {
        m_data.SetChannel(&m_dataPipe);
        m_data.Start();
        RegisterTestRunners(m_runners, m_record);
        CEngineContext context;
        context.setup = &m_setup;
        context.stopFlag = &m_stopFlag;
        context.data = &m_data;
        context.runners = &m_runners;
        context.devices = &m_devices;
        m_engine = std::make_unique<CSocketCommandEngine>(context);
        m_engine->SetChannel(&m_pipe);
        m_engine->Start();
    }
    ~ScanThread() override {
        // The release comes first so that a StuckRunner's Wait returns. Otherwise resetting the
        // engine would wait on a scan that never ends.
        m_record.release.Set();
        m_engine.reset();
    }

    // m_pending keeps bytes read past the frames already returned, so a reply split across reads
    // is not lost between calls.
    std::vector<ReplyFrame> Send(const Bytes& bytes, std::size_t replies) {
        WriteAll(m_pipe, bytes);
        return WaitForFrames(m_pipe, replies, orv::test::kHangGuard, m_pending);
    }
    std::vector<ReplyFrame> DataFrames(std::size_t count) {
        return WaitForFrames(m_dataPipe, count, orv::test::kHangGuard, m_dataPending);
    }
    // The count is cumulative because started never resets, so callers pass the running total of
    // starts.
    bool WaitForStarts(int count) {
        return test::Eventually([&] { return m_record.started.load() >= count; }, orv::test::kHangGuard);
    }

    LogCapture m_log;
    CTransferPipe m_pipe;
    CTransferPipe m_dataPipe;
    SetupScan m_setup;
    ScanStopFlag m_stopFlag;
    CSocketDataEngine m_data;
    CScanRunnerTable m_runners;
    FakeEngineDevices m_devices;
    RunnerRecord m_record;
    std::unique_ptr<CSocketCommandEngine> m_engine;
    Bytes m_pending;
    Bytes m_dataPending;
};

TEST_F(ScanThread, APlainScanTypeWritesOnlyTerminatorZeroAndClearsBothStopBytes) {
    ASSERT_EQ(Send(SetupFrame(105), 1).size(), 1U);
    // A stale acknowledgement set before the go must be cleared by the run along with the stop
    // request.
    m_stopFlag.SetStopAcknowledged(1);
    const std::vector<ReplyFrame> replies = Send(Frame(2, {1}), 1);
    ASSERT_EQ(replies.size(), 1U);
    EXPECT_EQ(replies[0].id, 2);
    EXPECT_EQ(replies[0].body, Bytes{1});
    const std::vector<ReplyFrame> data = DataFrames(1);
    ASSERT_EQ(data.size(), 1U);
    EXPECT_EQ(data[0].id, 103);
    // The terminator is a 4-byte little-endian status, here 0. The empty read at the end shows it
    // is written only once.
    EXPECT_EQ(data[0].body, LittleEndian32(0));
    ASSERT_TRUE(m_engine->WaitForScanEnd(orv::test::kHangGuard));
    EXPECT_EQ(m_stopFlag.GetStopRequest(), 0);
    EXPECT_EQ(m_stopFlag.GetStopAcknowledged(), 0);
    EXPECT_EQ(m_devices.beginScans.load(), 1);
    EXPECT_EQ(m_devices.endScans.load(), 1);
    EXPECT_TRUE(ReadFrames(m_dataPipe, m_dataPending).empty());
}

// Each end of a run is told once. A failure's terminator carries its own step's reason (a cell switch
// the scanner's, never the analyser's line), and a loss behind it is the failure box's to tell. A run
// stopped, or cancelled by the user at the analyser's question (its own status, no reason), tells
// nothing: a loss at that moment is left to the connection thread.
TEST_F(ScanThread, EachRunEndCarriesItsReasonAndOnlyAFailureTellsTheLossBehindIt) {
    m_setup.SetStopFlag(&m_stopFlag);
    const std::string analyzer =
        "Spectrum analyzer: the instrument closed the connection (after ':TRAC? TRACE1').";
    m_devices.analyzerFailureReason = analyzer;
    // One row per way a run ends: the expected terminator status, its reason text (empty for
    // none), and how many losses the devices are told of.
    struct Row {
        RunEnd end;
        uint32_t status;
        std::string reason;
        int lossesTold;
    };
    int runs = 0;
    for (const Row& row : {Row{RunEnd::AnalyzerFailed, RunScan::kStatusFailed, analyzer, 1},
                           Row{RunEnd::CellSwitchFailed, RunScan::kStatusCellSwitchFailed,
                               RunScan::kCellSwitchFailureReason, 1},
                           Row{RunEnd::Stopped, RunScan::kStatusDone, "", 0},
                           Row{RunEnd::CancelledByTheUser, RunScan::kStatusCancelled, "", 0}}) {
        SCOPED_TRACE(row.status);
        m_record.end.store(row.end);
        // lossesTold accumulates across rows, so each row compares the change over its own run.
        const int told = m_devices.lossesTold.load();
        ASSERT_EQ(Send(SetupFrame(kEndingScan), 1).size(), 1U);
        ASSERT_EQ(Send(Frame(2, {1}), 1).size(), 1U);
        // ++runs because started keeps counting across rows.
        ASSERT_TRUE(WaitForStarts(++runs));
        const std::vector<ReplyFrame> data = DataFrames(1);
        ASSERT_EQ(data.size(), 1U);
        EXPECT_EQ(data[0].id, 103);
        // A reason follows the status as a 16-bit little-endian length and then the text. A
        // 300-byte reason, for example, adds the bytes 0x2C, 0x01 and then the 300 characters.
        Bytes expected = LittleEndian32(row.status);
        if (!row.reason.empty()) {
            expected.push_back(static_cast<uint8_t>(row.reason.size()));
            expected.push_back(static_cast<uint8_t>(row.reason.size() >> 8));
            expected.insert(expected.end(), row.reason.begin(), row.reason.end());
        }
        EXPECT_EQ(data[0].body, expected);
        ASSERT_TRUE(m_engine->WaitForScanEnd(orv::test::kHangGuard));
        EXPECT_EQ(m_devices.lossesTold.load() - told, row.lossesTold);
    }
}

TEST_F(ScanThread, ScanTypesWithoutTheirRunnerFailAtOnce) {
    // None of these types is in the test runner table. The go is still answered, then the run ends
    // at once with status 700 and a log line naming the type.
    for (const uint16_t type : {99, 100, 101, 112}) {
        SCOPED_TRACE(type);
        m_log.Clear();
        ASSERT_EQ(Send(SetupFrame(type), 1).size(), 1U);
        ASSERT_EQ(Send(Frame(2, {0}), 1).size(), 1U);
        const std::vector<ReplyFrame> data = DataFrames(1);
        ASSERT_EQ(data.size(), 1U);
        EXPECT_EQ(data[0].id, 103);
        EXPECT_EQ(data[0].body, LittleEndian32(700));
        ASSERT_TRUE(m_engine->WaitForScanEnd(orv::test::kHangGuard));
        EXPECT_TRUE(m_log.Has("RunScan --- no runner for scan type " + std::to_string(type) +
                              "; the scan is not run."));
    }
}

TEST_F(ScanThread, AStopSentWhileIdleDoesNotEndTheNextScan) {
    // A stop while idle still raises the stop request.
    ASSERT_EQ(Send(Frame(3), 1).size(), 1U);
    EXPECT_EQ(m_stopFlag.GetStopRequest(), 1);
    ASSERT_EQ(Send(SetupFrame(kProbeScan), 1).size(), 1U);
    ASSERT_EQ(Send(Frame(2, {0}), 1).size(), 1U);
    ASSERT_EQ(DataFrames(1).size(), 1U);
    ASSERT_TRUE(m_engine->WaitForScanEnd(orv::test::kHangGuard));
    // The probe saw no stop at its start, so the idle stop was not carried into the new scan. Its
    // one runner was also destroyed after the run.
    EXPECT_EQ(m_record.started.load(), 1);
    EXPECT_EQ(m_record.stoppedAtStart.load(), 0);
    EXPECT_EQ(m_record.destroyed.load(), 1);
}

// A stop ends the scan it was sent for: what talks to the devices after that scan has ended (the next
// set-up, whose analyser may still owe the stopped sweep's reply) runs its waits to their end.
TEST_F(ScanThread, AStopEndsOnlyTheScanItWasSentFor) {
    m_setup.SetStopFlag(&m_stopFlag);
    ASSERT_EQ(Send(SetupFrame(kLongScan), 1).size(), 1U);
    ASSERT_EQ(Send(Frame(2, {0}), 1).size(), 1U);
    ASSERT_TRUE(WaitForStarts(1));
    // Keeps the running scan's token. After the end, that token shows the stop while the set-up's
    // current token is a fresh, unstopped one.
    const std::stop_token running = m_setup.GetScanStopToken();
    ASSERT_EQ(Send(Frame(3), 1).size(), 1U);
    ASSERT_EQ(DataFrames(1).size(), 1U);
    ASSERT_TRUE(m_engine->WaitForScanEnd(orv::test::kHangGuard));
    EXPECT_TRUE(running.stop_requested());
    EXPECT_FALSE(m_setup.GetScanStopToken().stop_requested());
    ASSERT_EQ(Send(SetupFrame(kProbeScan), 1).size(), 1U);
    // A stop sent while idle, then a set-up.
    ASSERT_EQ(Send(Frame(3), 1).size(), 1U);
    ASSERT_EQ(Send(SetupFrame(kProbeScan), 1).size(), 1U);
    // Three set-ups reached the devices, including the one after an idle stop, and none of them
    // ran while a stop was in force.
    EXPECT_EQ(m_devices.setups.load(), 3);
    EXPECT_EQ(m_devices.setupsUnderStop.load(), 0);
}

TEST_F(ScanThread, AGoDuringALongScanStopsItAndStartsAnew) {
    ASSERT_EQ(Send(SetupFrame(kLongScan), 1).size(), 1U);
    ASSERT_EQ(Send(Frame(2, {1}), 1).size(), 1U);
    ASSERT_TRUE(WaitForStarts(1));
    // A second go while the first scan runs stops that scan (its runner is destroyed, terminator
    // 0) and starts another, which stays running until the stop below.
    ASSERT_EQ(Send(Frame(2, {1}), 1).size(), 1U);
    ASSERT_TRUE(WaitForStarts(2));
    std::vector<ReplyFrame> data = DataFrames(1);
    ASSERT_EQ(data.size(), 1U);
    EXPECT_EQ(data[0].body, LittleEndian32(0));
    EXPECT_EQ(m_record.destroyed.load(), 1);
    EXPECT_TRUE(m_engine->IsScanRunning());
    ASSERT_EQ(Send(Frame(3), 1).size(), 1U);
    data = DataFrames(1);
    ASSERT_EQ(data.size(), 1U);
    EXPECT_EQ(data[0].body, LittleEndian32(0));
    ASSERT_TRUE(m_engine->WaitForScanEnd(orv::test::kHangGuard));
    EXPECT_EQ(m_record.destroyed.load(), 2);
}

TEST_F(ScanThread, AScanThatDoesNotStopMakesTheGoFailWithTheRunsOneTerminator) {
    // A short bound lets the second go give up on the stuck scan after 50 ms instead of waiting
    // for it.
    m_engine->SetScanEndBound(50ms);
    ASSERT_EQ(Send(SetupFrame(kStuckScan), 1).size(), 1U);
    ASSERT_EQ(Send(Frame(2, {0}), 1).size(), 1U);
    ASSERT_TRUE(WaitForStarts(1));
    ASSERT_EQ(Send(Frame(2, {0}), 1).size(), 1U);
    std::vector<ReplyFrame> data = DataFrames(1);
    ASSERT_EQ(data.size(), 1U);
    // The refused go writes the stuck run's terminator, 700, itself. That is the run's one
    // terminator, as the empty read after the release confirms.
    EXPECT_EQ(data[0].body, LittleEndian32(700));
    EXPECT_TRUE(m_log.Has("commandID = 2 --- the running scan did not stop; the go is refused."));
    EXPECT_EQ(m_record.started.load(), 1);
    // A set-up meanwhile is refused: the set-up in force comes back marked failed.
    const std::vector<ReplyFrame> refused = Send(Frame(1, SetupBody({.scanType = kProbeScan})), 1);
    ASSERT_EQ(refused.size(), 1U);
    // The refused set-up's reply echoes the set-up still in force: its scan type, and its status
    // field marked 700.
    EXPECT_EQ(ValueAt<uint16_t>(refused[0].body, 0), kStuckScan);
    EXPECT_EQ(ValueAt<uint32_t>(refused[0].body, SetupTail(2, 3) + 60), 700U);
    EXPECT_EQ(m_setup.GetScanType(), kStuckScan);
    EXPECT_TRUE(m_log.Has("commandID = 1 --- set-up refused: a scan is running."));
    // The old scan's own end writes no second terminator.
    m_record.release.Set();
    ASSERT_TRUE(m_engine->WaitForScanEnd(orv::test::kHangGuard));
    EXPECT_TRUE(ReadFrames(m_dataPipe, m_dataPending).empty());
    // The next go runs again.
    ASSERT_EQ(Send(Frame(2, {0}), 1).size(), 1U);
    ASSERT_TRUE(WaitForStarts(2));
}

// The engine's end stops the running scan and waits for it: with a day for its bound, only the stop
// reaching the scan ends the engine within the hang guard.
TEST_F(ScanThread, DestroyingTheEngineMidScanStopsTheScan) {
    // With a one-day bound, only a stop that reaches the running scan can let the engine's reset
    // finish within the hang guard.
    m_engine->SetScanEndBound(24h);
    ASSERT_EQ(Send(SetupFrame(kLongScan), 1).size(), 1U);
    ASSERT_EQ(Send(Frame(2, {1}), 1).size(), 1U);
    ASSERT_TRUE(WaitForStarts(1));
    test::RunsToItsEnd([&] { m_engine.reset(); }, "the engine's end did not stop the scan");
    EXPECT_EQ(m_record.destroyed.load(), 1);
}

TEST_F(ScanThread, GoStopAndSetUpStressFromAClientThreadKeepsEveryFrameWhole) {
    std::atomic<bool> stepsDone{false};
    // Set-up steps arrive from another thread meanwhile, as the analyser set-up sends them.
    std::thread steps([this, &stepsDone] {
        // 200 text packets are sent from a second thread while the test thread sends commands.
        // Every frame must still arrive whole on the shared command pipe.
        for (uint16_t step = 1; step <= 200; ++step) {
            m_engine->SendTextPacket(step, 19, "Setting the span of the analyser");
        }
        stepsDone = true;
    });
    // A fixed seed makes the mix of set-ups, goes and stops the same on every run.
    std::mt19937 random(7);
    std::size_t expectedReplies = 0;
    std::vector<ReplyFrame> replies;
    for (int i = 0; i < 300; ++i) {
        switch (random() % 3) {
        case 0:
            WriteAll(m_pipe, SetupFrame(random() % 2 == 0 ? kLongScan : kProbeScan));
            break;
        case 1:
            WriteAll(m_pipe, Frame(2, {static_cast<uint8_t>(random() % 2)}));
            break;
        default:
            WriteAll(m_pipe, Frame(3));
            break;
        }
        ++expectedReplies;
        // Replies are drained as the test goes so they do not pile up unread in the client-bound
        // queue while 300 commands are written.
        for (ReplyFrame& frame : ReadFrames(m_pipe, m_pending)) {
            replies.push_back(std::move(frame));
        }
    }
    steps.join();
    for (ReplyFrame& frame :
         WaitForFrames(m_pipe, expectedReplies + 200 - replies.size(), orv::test::kHangGuard, m_pending)) {
        replies.push_back(std::move(frame));
    }
    ASSERT_TRUE(stepsDone);
    ASSERT_EQ(replies.size(), expectedReplies + 200);
    std::size_t textPackets = 0;
    for (const ReplyFrame& frame : replies) {
        ASSERT_TRUE(frame.id == 1 || frame.id == 2 || frame.id == 3 || frame.id == 4004) << frame.id;
        if (frame.id == 4004) {
            ++textPackets;
            // The first 4 bytes of a text packet's body are skipped, and the rest must be the sent
            // text exactly.
            EXPECT_EQ(std::string(frame.body.begin() + 4, frame.body.end()),
                      "Setting the span of the analyser");
        }
    }
    EXPECT_EQ(textPackets, 200U);
    // A last stop ends any long scan still running before the fixture tears down.
    Send(Frame(3), 1);
    EXPECT_TRUE(m_engine->WaitForScanEnd(orv::test::kHangGuard));
}

TEST(CSocketDataEngine, ASendWaitsForTheClientToMakeRoomAndGivesUpAtShutdown) {
    LogCapture log;
    CTransferPipe pipe;
    CSocketDataEngine data;
    data.SetChannel(&pipe);
    // The filler leaves 5 bytes of room. A frame with a 15-byte body needs more than that, so the
    // second Send must wait for the reader to drain the queue.
    const Bytes filler(CTransferPipe::kQueueBytes - 5, 0x11);
    ASSERT_TRUE(data.Send(filler.data(), filler.size()));
    const Bytes frame = Frame(105, Bytes(15, 0x22));
    std::atomic<bool> sent{false};
    std::thread sender([&] { sent = data.Send(frame.data(), frame.size()); });
    Bytes sink(100000);
    Bytes all;
    while (all.size() < filler.size() + frame.size()) {
        const std::size_t n = pipe.ReadFromEngine(sink.data(), sink.size());
        all.insert(all.end(), sink.begin(), sink.begin() + static_cast<std::ptrdiff_t>(n));
        // With nothing to read yet, the loop waits up to 200 ms for the engine to write more
        // instead of spinning.
        if (n == 0) {
            pipe.WaitForEngineBytes(200ms);
        }
    }
    sender.join();
    EXPECT_TRUE(sent);
    // The waiting frame arrives whole, after every filler byte.
    EXPECT_EQ(Bytes(all.end() - static_cast<std::ptrdiff_t>(frame.size()), all.end()), frame);

    // A client that stops reading: the send ends at shutdown and reports the failure.
    ASSERT_TRUE(data.Send(filler.data(), filler.size()));
    std::thread blocked([&] { sent = data.Send(frame.data(), frame.size()); });
    // The yield gives the sender a chance to block on the full queue before Shutdown. Shutdown
    // must then end the wait with a false result and a log line.
    std::this_thread::yield();
    data.Shutdown();
    blocked.join();
    EXPECT_FALSE(sent);
    EXPECT_TRUE(log.Has("sending packet failed."));
}

TEST(CSocketDataEngine, TheReceiveThreadDropsWholeFramesAndStrayBytes) {
    CTransferPipe pipe;
    CSocketDataEngine data;
    data.SetChannel(&pipe);
    data.Start();
    // One stream holds a stop frame, 5 stray bytes, a frame larger than the receive buffer, and a
    // last frame. The thread must get past each of them.
    Bytes stream = Frame(3);
    const Bytes junk{'n', 'o', 'i', 's', 'e'};
    stream.insert(stream.end(), junk.begin(), junk.end());
    const Bytes big = Frame(99, Bytes(30000, 1)); // longer than the receive buffer
    stream.insert(stream.end(), big.begin(), big.end());
    const Bytes last = Frame(105, Bytes(15, 0));
    stream.insert(stream.end(), last.begin(), last.end());
    std::size_t written = 0;
    while (written < stream.size()) {
        // WriteToEngine can take only part of the stream when the queue is full, so the loop
        // writes the remainder.
        written += pipe.WriteToEngine(stream.data() + written, stream.size() - written);
    }
    const auto deadline = std::chrono::steady_clock::now() + orv::test::kHangGuard;
    while (data.DroppedFrames() < 2 && std::chrono::steady_clock::now() < deadline) {
        pipe.WaitForEngineRead(50ms);
    }
    EXPECT_EQ(data.DroppedFrames(), 2U);
    // An empty engine-bound queue shows the receive thread consumed every byte, including the last
    // frame after the oversized one.
    EXPECT_EQ(pipe.EngineBoundFill(), 0U);
}

TEST(CEngineObjects, StartUpAnswersOnTheCommandPipeAndTeardownJoinsEveryThread) {
    RunnerRecord record;
    auto devices = std::make_unique<FakeEngineDevices>();
    FakeEngineDevices* fake = devices.get();
    // Only the devices are supplied; the other start-up parts are left null or empty.
    auto objects = std::make_unique<CEngineObjects>(CEngineStartup{std::move(devices), nullptr, nullptr, {}});
    // Registered after construction but before the first go, so the long scan type finds its
    // runner.
    RegisterTestRunners(objects->GetRunnerTable(), record);
    EXPECT_EQ(objects->GetDevices(), fake);
    EXPECT_EQ(GetInstrumentInfo().GetSupportedAnalyzers().size(), CInstrumentInfo::kSupportedAnalyzerCount);
    EXPECT_EQ(objects->GetSetupScan().GetTeardownFlag(), 0);
    Bytes pending;
    WriteAll(objects->GetCommandPipe(), SetupFrame(kLongScan));
    WriteAll(objects->GetCommandPipe(), Frame(2, {1}));
    const std::vector<ReplyFrame> replies =
        WaitForFrames(objects->GetCommandPipe(), 2, orv::test::kHangGuard, pending);
    ASSERT_EQ(replies.size(), 2U);
    // Not asserted itself: the ASSERT after it checks that exactly one runner started.
    test::Eventually([&] { return record.started.load() != 0; }, orv::test::kHangGuard);
    ASSERT_EQ(record.started.load(), 1);
    EXPECT_TRUE(objects->GetDataEngine().IsReceiving());
    // Teardown must stop the running long scan and join the threads. The destruction count of 1
    // shows its runner was destroyed before reset returned.
    objects.reset();
    EXPECT_EQ(record.destroyed.load(), 1);
}

} // namespace
} // namespace orv::test
